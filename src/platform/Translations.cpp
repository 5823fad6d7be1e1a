/*
 * Tries the user's languages in order and stops at English or at the first one whose own texts
 * load from the translations folder, then adds Qt's texts to match.
 */
#include "platform/Translations.h"

#include "platform/ProgramFiles.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kv {

QString installTranslations(QCoreApplication& app, const QStringList& uiLanguages)
{
    const QString ownFolder = programFolder() + QStringLiteral("translations");
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& language : uiLanguages) {
        const QLocale locale(language);
        // QLocale falls back to C for a name it cannot parse, so such an entry also ends the
        // search.
        if (locale.language() == QLocale::English || locale.language() == QLocale::C)
            return {};
        auto* own = new QTranslator(&app);
        if (!own->load(QStringLiteral("kelvora_") + QLocale::languageToCode(locale.language()), ownFolder)) {
            delete own;
            continue;
        }
        app.installTranslator(own);
        // Qt's own texts (the buttons of message boxes, the print dialogs) in the same language.
        auto* qt = new QTranslator(&app);
        // Qt's texts are optional: when they fail to load, the program's own translation stays
        // installed.
        if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), qtFolder))
            app.installTranslator(qt);
        else
            delete qt;
        return QLocale::languageToCode(locale.language());
    }
    return {};
}

} // namespace kv
