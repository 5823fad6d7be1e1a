#pragma once
// A read-only ini file: sections and keys without regard to letter case, values trimmed of
// surrounding blanks and of one pair of enclosing quotes, numbers in the user's notation.

#include <QHash>
#include <QLocale>
#include <QString>

namespace kv {

class TIniFile {
public:
    // A missing or unreadable file reads as empty.
    explicit TIniFile(const QString& path);
    static TIniFile fromText(const QString& text);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // The text is read with the locale's decimal separator (the user's by default); an empty
    // or unconvertible text gives def.
    double ReadFloat(const QString& section, const QString& key, double def,
                     const QLocale& locale = QLocale()) const;

private:
    TIniFile() = default;
    void parse(const QString& text);
    QHash<QString, QHash<QString, QString>> m_sections; // lower-case names
};

// The user's notation for a decimal number: digits with the locale's decimal separator, an
// optional sign and exponent, and no group separators.
bool parseUserFloat(const QString& text, const QLocale& locale, double& out);

} // namespace kv
