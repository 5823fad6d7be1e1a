#pragma once
// How to reach the maker, as this installation shows it in the About window. Kept in one place
// so that an installation for another distributor changes only this file.
#include <QString>
#include <QUrl>

namespace kv {

inline QString makerWebAddress() { return QStringLiteral("www.tarvex.example"); }
// The maker's page that the About window's link opens.
inline QUrl makerPageUrl() { return QUrl(QStringLiteral("http://") + makerWebAddress() + QStringLiteral("/main.htm")); }
inline QString makerTelephone() { return QStringLiteral("+44 (0)1632 960 410"); }
inline QString makerFax() { return QStringLiteral("+44 (0)1632 960 411"); }

} // namespace kv
