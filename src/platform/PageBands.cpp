/*
 * Turns a line of text with & codes into the left, centre and right pieces of a page band. One
 * scan fills the last piece of a list, &b starts a new piece, and the number of pieces then
 * decides where each one goes.
 */
#include "platform/PageBands.h"

#include <QLocale>
#include <QStringList>

namespace kv {

PageBand expandPageBand(const QString& codes, const PrintSubject& subject, int page, int pageCount)
{
    QStringList pieces{QString()};
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QChar c = codes[i];
        // An & at the very end has no code after it and is printed as it is.
        if (c != u'&' || i + 1 == codes.size()) {
            pieces.last() += c;
            continue;
        }
        const QChar code = codes[++i];
        switch (code.unicode()) {
        case u'w': pieces.last() += subject.title; break;
        case u'u': pieces.last() += subject.address; break;
        case u'd': pieces.last() += QLocale().toString(subject.date, QLocale::ShortFormat); break;
        case u'D': pieces.last() += QLocale().toString(subject.date, QLocale::LongFormat); break;
        case u'p': pieces.last() += QString::number(page); break;
        case u'P': pieces.last() += QString::number(pageCount); break;
        case u'&': pieces.last() += u'&'; break;
        case u'b': pieces.append(QString()); break;
        default: // not a code: printed as typed
            pieces.last() += c;
            pieces.last() += code;
        }
    }
    PageBand band;
    band.left = pieces.value(0);
    // The second of two pieces goes right, but the second of three goes to the centre:
    // "a&bb&bc&bd" gives "a", "b" and "cd".
    if (pieces.size() == 2) {
        band.right = pieces[1];
    } else if (pieces.size() > 2) {
        band.centre = pieces[1];
        // Pieces past the third have no place of their own; they join the right one.
        band.right = pieces.mid(2).join(QString());
    }
    return band;
}

} // namespace kv
