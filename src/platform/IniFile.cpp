/*
 * Reads an ini text into a hash of sections and answers lookups from it. The constructor settles
 * the encoding and hands the decoded text to parse, which stores section and key names in lower
 * case; the lookups lower their arguments to match. Numbers go through ReadString and then
 * parseUserFloat, which follows the notation of the given locale.
 */
#include "platform/IniFile.h"

#include <QFile>
#include <QStringDecoder>

namespace kv {

TIniFile::TIniFile(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        QByteArray bytes = f.readAll();
        if (bytes.startsWith("\xFF\xFE")) {
            parse(QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2)));
            return;
        }
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.mid(3);
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(bytes);
        // Files written by older editors are in the local 8-bit code page, not UTF-8.
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
        parse(text);
    }
}

TIniFile TIniFile::fromText(const QString& text)
{
    TIniFile ini;
    ini.parse(text);
    return ini;
}

void TIniFile::parse(const QString& text)
{
    // Null until the first section header, so keys before it are dropped.
    QHash<QString, QString>* current = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // Without a closing bracket the rest of the line is the name. For [Main], close is 5
            // and mid(1, 4) takes Main.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toLower();
            // The section is created even if no key follows, and a repeated header finds it again,
            // so the keys of both parts are merged.
            current = &m_sections[name];
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        QString value = line.mid(eq + 1).trimmed();
        // The size test keeps a lone quote character, which would otherwise count as both start
        // and end.
        if (value.size() >= 2
            && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
            value = value.mid(1, value.size() - 2);
        // The first occurrence of a key wins, as the ini reader of the system does.
        if (!current->contains(key))
            current->insert(key, value);
    }
}

bool TIniFile::SectionExists(const QString& section) const
{
    return m_sections.contains(section.toLower());
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    const auto it = m_sections.constFind(section.toLower());
    return it != m_sections.constEnd() && it->contains(key.toLower());
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const auto it = m_sections.constFind(section.toLower());
    if (it == m_sections.constEnd())
        return def;
    // A key that is present but empty gives its empty value, not def.
    return it->value(key.toLower(), def);
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def,
                           const QLocale& locale) const
{
    const QString text = ReadString(section, key, QString());
    double v = 0;
    if (text.isEmpty() || !parseUserFloat(text, locale, v))
        return def;
    return v;
}

// With a German locale "1,5" gives 1.5, while "1.5" is refused. out is written only on success.
bool parseUserFloat(const QString& text, const QLocale& locale, double& out)
{
    QLocale strict = locale;
    // Also refuses group characters that the two checks below do not cover, such as the narrow
    // space of French.
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    const QString t = text.trimmed();
    const QString sep = locale.decimalPoint();
    // A point is only a decimal separator where the locale says so, never in addition to it.
    if (sep != QLatin1String(".") && t.contains(QLatin1Char('.')))
        return false;
    if (sep != QLatin1String(",") && t.contains(QLatin1Char(',')))
        return false;
    bool ok = false;
    const double v = strict.toDouble(t, &ok);
    if (!ok)
        return false;
    out = v;
    return true;
}

} // namespace kv
