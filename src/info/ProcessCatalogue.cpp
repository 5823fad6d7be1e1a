#include "info/ProcessCatalogue.h"

#include <array>

namespace kv {

namespace {

const std::array<ProcessEntry, kProcessCount>& catalogue()
{
    static const std::array<ProcessEntry, kProcessCount> rows = {{
        {1, "extrusion", "EXTRUDE.HTML", "Flash\\Extrusion.swf", {}},
        {2, "injection moulding", "INJMOLD.HTML", "Flash\\Injection.swf",
         {QStringLiteral("Feed plastic granules into the machine"), QStringLiteral("Draw back the piston"),
          QStringLiteral("Move the piston forward to fill the mould"),
          QStringLiteral("Cool the plastic in the mould"), QStringLiteral("Open the mould")}},
        {3, "blow moulding", "BLOWMOLD.HTML", "Flash\\BlowMould.swf",
         {QStringLiteral("Extrude the parison"), QStringLiteral("Close the mould"),
          QStringLiteral("Inflate the parison"), QStringLiteral("Open the mould")}},
        {4, "vacuum forming", "VACFORM.HTML", "Flash\\Vacform.swf",
         {QStringLiteral("Heat the thermoplastic sheet"), QStringLiteral("Blow air into the mould"),
          QStringLiteral("Raise the platen"), QStringLiteral("Mould the plastic sheet"),
          QStringLiteral("Lower the platen")}},
        {5, "compression moulding", "COMPMOLD.HTML", "Flash\\CompMould.swf",
         {QStringLiteral("Place the preform in the press"), QStringLiteral("Close the mould"),
          QStringLiteral("Heat the mould"), QStringLiteral("Open the mould")}},
        {6, "calendering", "CALENDER.HTML", "Flash\\Calender.swf", {}},
        {7, "rotational moulding", "ROTMOLD.HTML", "Flash\\RotnMould.swf",
         {QStringLiteral("Add plastic power to the mould"), QStringLiteral("Heat and rotate the mould"),
          QStringLiteral("Open the mould")}},
        {8, "line bending", "STRIPBND.HTML", "Flash\\LineBend.swf",
         {QStringLiteral("Draw bending line on the plastic sheet"), QStringLiteral("Heat the sheet"),
          QStringLiteral("Bend the sheet")}},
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

const ProcessEntry* processEntry(int process)
{
    if (process < 1 || process > kProcessCount)
        return nullptr;
    return &catalogue()[process - 1];
}

int processOfPage(const QString& pageName, int current)
{
    QString name = pageName;
    if (!name.isEmpty()) {
        if (name.front() == QLatin1Char('/'))
            name.remove(0, 1);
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
    return current;
}

} // namespace kv
