#pragma once
// The header and footer lines printed on every page, written with the page-settings codes the
// program's users know: &w title, &u address, &d short date, &D long date, &p page number,
// &P page count, && an ampersand, and &b between the pieces of a line. One &b sets the rest of
// the line on the right; a second one makes the middle piece centred.
#include <QDate>
#include <QString>

namespace kv {

inline constexpr const char* kPrintHeaderCodes = "&w&bPage &p of &P";
inline constexpr const char* kPrintFooterCodes = "&u&b&d";
// Every side of the paper, as the page settings have always had it (three quarters of an inch).
inline constexpr double kPrintMarginMm = 19.05;

// What the codes of a print refer to.
struct PrintSubject {
    QString title;   // the page's title, or whatever names what is printed
    QString address; // where it came from
    QDate date;      // the day it was printed
};

// One header or footer line, cut into the pieces set on the left, in the centre and on the right.
struct PageBand {
    QString left;
    QString centre;
    QString right;
    bool operator==(const PageBand&) const = default;
};

PageBand expandPageBand(const QString& codes, const PrintSubject& subject, int page, int pageCount);

} // namespace kv
