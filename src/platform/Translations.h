#pragma once
#include <QStringList>

class QCoreApplication;

namespace kv {

// Installs the interface translation for the first of the user's languages (most wanted first,
// as QLocale::uiLanguages lists them) that the program has, with Qt's own texts in that
// language. The texts are written in English: an English entry ahead of a translated language
// keeps them as written. Returns the language installed, or "" for English.
QString installTranslations(QCoreApplication& app, const QStringList& uiLanguages);

} // namespace kv
