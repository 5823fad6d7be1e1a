/*
 * Holds the fixed table of processes and answers lookups in it by number and by page address. The
 * table is built on first use and stays unchanged for the rest of the run, so the row pointers
 * handed out remain valid. Its texts are kept in English and translated only when
 * processDisplayName or translatedStepHint is called, which lets the same rows serve any language.
 */
#include "info/ProcessCatalogue.h"

#include <QCoreApplication>

#include <array>

namespace kv {

namespace {

// Rows must stay in number order from 1 without gaps: processEntry finds a row by position, while
// processOfPage returns the number stored in it. Page names must be in capitals, because the
// address is raised to capitals before an exact comparison. QT_TRANSLATE_NOOP only marks a text
// for the translation tools, and its context has to match the one passed to translate below, or
// the lookup finds nothing.
const std::array<ProcessEntry, kProcessCount>& catalogue()
{
    static const std::array<ProcessEntry, kProcessCount> rows = {{
        {1, QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "extrusion"), "EXTRUDE.HTML", "Flash\\Extrusion.swf", {}},
        {2, QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "injection moulding"), "INJMOLD.HTML", "Flash\\Injection.swf",
         {QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Feed plastic granules into the machine"), QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Draw back the piston"),
          QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Move the piston forward to fill the mould"),
          QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Cool the plastic in the mould"), QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Open the mould")}},
        {3, QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "blow moulding"), "BLOWMOLD.HTML", "Flash\\BlowMould.swf",
         {QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Extrude the parison"), QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Close the mould"),
          QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Inflate the parison"), QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Open the mould")}},
        {4, QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "vacuum forming"), "VACFORM.HTML", "Flash\\Vacform.swf",
         {QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Heat the thermoplastic sheet"), QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Blow air into the mould"),
          QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Raise the platen"), QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Mould the plastic sheet"),
          QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Lower the platen")}},
        {5, QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "compression moulding"), "COMPMOLD.HTML", "Flash\\CompMould.swf",
         {QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Place the preform in the press"), QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Close the mould"),
          QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Heat the mould"), QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Open the mould")}},
        {6, QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "calendering"), "CALENDER.HTML", "Flash\\Calender.swf", {}},
        {7, QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "rotational moulding"), "ROTMOLD.HTML", "Flash\\RotnMould.swf",
         {QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Add plastic power to the mould"), QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Heat and rotate the mould"),
          QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Open the mould")}},
        {8, QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "line bending"), "STRIPBND.HTML", "Flash\\LineBend.swf",
         {QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Draw bending line on the plastic sheet"), QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Heat the sheet"),
          QT_TRANSLATE_NOOP("kv::ProcessCatalogue", "Bend the sheet")}},
    }};
    return rows;
}

// Only a..z change: the page names are ASCII and a locale must not alter the comparison.
QString asciiUpper(QString text)
{
    for (QChar& c : text) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return text;
}

} // namespace

QString processDisplayName(const ProcessEntry& row)
{
    return QCoreApplication::translate("kv::ProcessCatalogue", row.name);
}

// The hint must be the English text exactly as it stands in the table, since that text is the
// lookup key. One without a translation comes back unchanged.
QString translatedStepHint(const QString& hint)
{
    return QCoreApplication::translate("kv::ProcessCatalogue", hint.toUtf8().constData());
}

const ProcessEntry* processEntry(int process)
{
    // Numbers start at 1 and the array at 0, so 0 and kProcessCount + 1 are the nearest values
    // refused; callers have to be ready for null.
    if (process < 1 || process > kProcessCount)
        return nullptr;
    return &catalogue()[process - 1];
}

// Reduces an address to a bare page name and looks that up. For example,
// "/C:\html\InjMold.html#top" loses its leading slash, then everything up to the last backslash,
// becomes "INJMOLD.HTML#TOP", drops the part from "#" and matches process 2.
int processOfPage(const QString& pageName, int current)
{
    QString name = pageName;
    if (!name.isEmpty()) {
        if (name.front() == QLatin1Char('/'))
            name.remove(0, 1);
        // With neither separator present both searches give -1, so mid(0) keeps the whole name.
        const int sep = qMax(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char(':')));
        name = asciiUpper(name.mid(sep + 1));
    }
    const int hash = name.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        name.truncate(hash);
    for (const ProcessEntry& row : catalogue()) {
        if (name == QLatin1String(row.page))
            return row.number;
    }
    // A page that belongs to no process, or an empty name, leaves the caller's current process in
    // place.
    return current;
}

} // namespace kv
