/*
 * Keeps the settings in one text file in the format of a registry export. parseRegFile() turns its
 * bytes into a RegHive of keys and values, and formatRegFile() turns a hive back into text. Value
 * data is held as raw bytes with a type number, so types without a readable form survive the round
 * trip as hex. RegFileStore joins this to the disk: load() yields an empty hive when there is
 * nothing usable, and save() replaces the file through atomicWriteFile(), but only when an
 * existing file it can open still parses.
 */
#include "platform/RegFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";
// A settings file this large is not ours; reading it whole would only waste memory.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// When set, it takes the place of the standard location in defaultPath().
QString overridePath;

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Gives -1 for a character that is no hex digit, which callers turn into a format error with their
// line number.
int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Parses a quoted string starting at s[pos] == '"'; returns the text and moves pos past the
// closing quote. The file escapes only the backslash and the quote.
QString parseQuoted(const QString& s, int& pos, int line)
{
    QString out;
    // Skips the opening quote, which the caller has already seen. From "a\\b" in the file the
    // result is a\b.
    ++pos;
    while (pos < s.size()) {
        const QChar c = s[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\\') {
            // A backslash before another character, or as the last one of the line, is an error
            // rather than kept as it stands, so \n is rejected.
            if (pos + 1 >= s.size() || (s[pos + 1] != '\\' && s[pos + 1] != '"'))
                throw RegFormatError(line, QStringLiteral("unknown escape in a quoted text"));
            out += s[pos + 1];
            pos += 2;
            continue;
        }
        out += c;
        ++pos;
    }
    throw RegFormatError(line, QStringLiteral("quoted text without its closing quote"));
}

QByteArray parseHexBytes(const QString& text, int line)
{
    QByteArray out;
    const QString t = text.trimmed();
    // Empty data is valid and gives a value without bytes. An empty item between commas, or after
    // the last one, is an error.
    if (t.isEmpty())
        return out;
    const QStringList parts = t.split(QLatin1Char(','));
    for (const QString& raw : parts) {
        const QString p = raw.trimmed();
        // One digit is enough for a byte: "a,ff" gives 0A FF.
        if (p.isEmpty() || p.size() > 2)
            throw RegFormatError(line, QStringLiteral("bad byte \"%1\" in hex data").arg(p));
        int v = 0;
        for (QChar c : p) {
            const int d = hexDigit(c);
            if (d < 0)
                throw RegFormatError(line, QStringLiteral("bad byte \"%1\" in hex data").arg(p));
            v = v * 16 + d;
        }
        out.append(char(v));
    }
    return out;
}

QString decodeFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        if ((bytes.size() - 2) % 2 != 0)
            throw RegFormatError(0, QStringLiteral("odd length for UTF-16 text"));
        QStringDecoder dec(QStringDecoder::Utf16LE);
        // The decoder works only when its result is converted to a QString, so the type must be
        // spelled out here and hasError() asked afterwards.
        const QString s = dec(bytes.mid(2));
        if (dec.hasError())
            throw RegFormatError(0, QStringLiteral("invalid UTF-16 text"));
        return s;
    }
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.mid(3);
    QStringDecoder dec(QStringDecoder::Utf8);
    const QString s = dec(body);
    if (dec.hasError())
        throw RegFormatError(0, QStringLiteral("invalid UTF-8 text"));
    return s;
}

// The counterpart of parseQuoted(): a\b is written as "a\\b".
QString quote(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

QString hexList(const QByteArray& data)
{
    QString out;
    for (int i = 0; i < data.size(); ++i) {
        if (i)
            out += ',';
        // The cast to uchar keeps bytes from 80 up from turning into negative numbers; 0A FF is
        // written as "0a,ff".
        out += QStringLiteral("%1").arg(uchar(data[i]), 2, 16, QLatin1Char('0'));
    }
    return out;
}

// A string value is written as quoted text only when that text gives back the same bytes and
// holds nothing that would break the line; otherwise hex keeps it exact.
bool writableAsQuoted(const RegValue& v)
{
    if (v.type != REG_SZ)
        return false;
    const QString s = regStringFromBytes(v.data);
    // This fails for data without its closing zero, with an odd last byte or with more after the
    // first zero. The bytes 61 00 read as "a", which would be written back as 61 00 00 00, so they
    // go out as hex.
    if (regStringToBytes(s) != v.data)
        return false;
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.isSurrogate())
            return false;
    return true;
}

} // namespace

RegValue RegValue::dword(const QString& name, quint32 v)
{
    // Lowest byte first, as the registry stores it: 0x12345678 becomes 78 56 34 12.
    QByteArray d(4, 0);
    for (int i = 0; i < 4; ++i)
        d[i] = char((v >> (8 * i)) & 0xFF);
    return {name, REG_DWORD, d};
}

RegValue RegValue::string(const QString& name, const QString& s, quint32 type)
{
    return {name, type, regStringToBytes(s)};
}

RegValue RegValue::binary(const QString& name, const QByteArray& bytes)
{
    return {name, REG_BINARY, bytes};
}

// The result points into values and holds only until that list changes. An empty name finds the
// value written as "@".
const RegValue* RegKey::find(const QString& name) const
{
    for (const RegValue& v : values)
        if (sameName(v.name, name))
            return &v;
    return nullptr;
}

void RegKey::set(const RegValue& v)
{
    // Replacing in place keeps names unique and leaves the order of the values, and so of the
    // lines in the file, as it was.
    for (RegValue& old : values) {
        if (sameName(old.name, v.name)) {
            // The registry keeps the name as first created; only type and data change.
            old.type = v.type;
            old.data = v.data;
            return;
        }
    }
    values.append(v);
}

bool RegKey::remove(const QString& name)
{
    for (int i = 0; i < values.size(); ++i) {
        if (sameName(values[i].name, name)) {
            values.removeAt(i);
            return true;
        }
    }
    return false;
}

RegKey* RegHive::find(const QString& path)
{
    for (RegKey& k : keys)
        if (sameName(k.path, path))
            return &k;
    return nullptr;
}

const RegKey* RegHive::find(const QString& path) const
{
    // The cast is sound because the other overload changes nothing; the result is handed out as
    // const again.
    return const_cast<RegHive*>(this)->find(path);
}

bool RegHive::keyExists(const QString& path) const
{
    // A key exists also when only a key below it is stored: with A\B\C in the list, A\B exists
    // although find() gives null for it. The added backslash keeps A\Bx from counting as below
    // A\B.
    const QString below = path + QLatin1Char('\\');
    for (const RegKey& k : keys)
        if (sameName(k.path, path) || k.path.startsWith(below, Qt::CaseInsensitive))
            return true;
    return false;
}

RegKey& RegHive::ensure(const QString& path)
{
    if (RegKey* k = find(path))
        return *k;
    // Only the key itself is added, not its parents. Adding can move the list in memory, so
    // references and pointers from earlier calls must not be used afterwards.
    keys.append(RegKey{path, {}});
    return keys.last();
}

RegFormatError::RegFormatError(int line, const QString& what)
    : std::runtime_error(what.toStdString()), m_line(line), m_message(what)
{
}

QString regStringFromBytes(const QByteArray& data)
{
    QString s;
    // Takes two bytes at a time, low byte first, up to the first zero character; a single byte
    // left at the end is ignored. 61 00 62 00 00 00 gives "ab".
    for (int i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = char16_t(uchar(data[i]) | (uchar(data[i + 1]) << 8));
        if (c == 0)
            break;
        s += QChar(c);
    }
    return s;
}

QByteArray regStringToBytes(const QString& s)
{
    QByteArray out;
    out.reserve((s.size() + 1) * 2);
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    // The closing zero character is part of the data, so even an empty text takes two bytes.
    out.append('\0');
    out.append('\0');
    return out;
}

// Reads line by line and throws RegFormatError at the first fault, so a caller gets the whole file
// or nothing. Later lines win: a key named twice is continued, a value named twice is replaced,
// and the deletion forms "[-key]" and "name"=- act on what was read before them.
RegHive parseRegFile(const QByteArray& bytes)
{
    const QString text = decodeFile(bytes);
    const QStringList rawLines = text.split(QLatin1Char('\n'));
    RegHive hive;
    // Points into hive.keys, so it is set anew after each ensure() and cleared when keys are
    // removed.
    RegKey* current = nullptr;
    bool sawHeader = false;
    // Tells a value below a deleted key, which is skipped, from a value before the first key,
    // which is an error.
    bool currentDeleted = false;

    for (int i = 0; i < rawLines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = rawLines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // Blank lines and comments may come before the header; other text may not.
        if (!sawHeader) {
            if (line != QLatin1String(kHeader))
                throw RegFormatError(lineNo, QStringLiteral("the first line is not the file header"));
            sawHeader = true;
            continue;
        }
        // Long hex data continues on the next line after a trailing backslash.
        while (line.endsWith(QLatin1Char('\\')) && !line.startsWith(QLatin1Char('['))) {
            line.chop(1);
            // Moves the outer loop's index, so joined lines are not read twice, while lineNo stays
            // at the first of them for messages. "hex:01,\" followed by "  02" becomes
            // "hex:01,02".
            if (++i >= rawLines.size())
                throw RegFormatError(lineNo, QStringLiteral("continued line at the end of the file"));
            QString next = rawLines[i];
            if (next.endsWith(QLatin1Char('\r')))
                next.chop(1);
            line += next.trimmed();
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3)
                throw RegFormatError(lineNo, QStringLiteral("key line without its closing bracket"));
            QString path = line.mid(1, line.size() - 2).trimmed();
            if (path.startsWith(QLatin1Char('-'))) {
                path = path.mid(1);
                // "[-A]" removes A and A\B but leaves AB.
                const QString below = path + QLatin1Char('\\');
                hive.keys.removeIf([&](const RegKey& k) {
                    return sameName(k.path, path) || k.path.startsWith(below, Qt::CaseInsensitive);
                });
                // Removal shifts the remaining keys, so the old pointer could now mean another
                // key.
                current = nullptr;
                currentDeleted = true;
                continue;
            }
            if (path.isEmpty() || path.contains(QStringLiteral("\\\\")) || path.endsWith(QLatin1Char('\\')))
                throw RegFormatError(lineNo, QStringLiteral("bad key path \"%1\"").arg(path));
            current = &hive.ensure(path);
            currentDeleted = false;
            continue;
        }
        if (!current) {
            if (currentDeleted)
                continue; // values below a deleted key have nothing to go into
            throw RegFormatError(lineNo, QStringLiteral("value outside any key"));
        }

        int pos = 0;
        QString name;
        if (line.startsWith(QLatin1Char('@'))) {
            // The name stays empty for "@", which is how formatRegFile() writes a value without a
            // name.
            pos = 1;
        } else if (line.startsWith(QLatin1Char('"'))) {
            name = parseQuoted(line, pos, lineNo);
        } else {
            throw RegFormatError(lineNo, QStringLiteral("unrecognised line"));
        }
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            throw RegFormatError(lineNo, QStringLiteral("value without \"=\""));
        ++pos;
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        const QString data = line.mid(pos);

        if (data == QLatin1String("-")) {
            current->remove(name);
        } else if (data.startsWith(QLatin1Char('"'))) {
            int p = 0;
            const QString s = parseQuoted(data, p, lineNo);
            if (!data.mid(p).trimmed().isEmpty())
                throw RegFormatError(lineNo, QStringLiteral("text after the closing quote"));
            current->set(RegValue::string(name, s));
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const QString digits = data.mid(6).trimmed();
            // Eight digits fill 32 bits exactly, so the sum below cannot overflow; "1f" gives 1 *
            // 16 + 15 = 31.
            if (digits.isEmpty() || digits.size() > 8)
                throw RegFormatError(lineNo, QStringLiteral("bad dword \"%1\"").arg(digits));
            quint32 v = 0;
            for (QChar c : digits) {
                const int d = hexDigit(c);
                if (d < 0)
                    throw RegFormatError(lineNo, QStringLiteral("bad dword \"%1\"").arg(digits));
                v = v * 16 + quint32(d);
            }
            current->set(RegValue::dword(name, v));
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            // Plain "hex:" means binary. A type in brackets is itself a hex number, so "hex(10):"
            // is type 16.
            quint32 type = REG_BINARY;
            int p = 3;
            if (p < data.size() && data[p] == '(') {
                const int close = data.indexOf(QLatin1Char(')'), p);
                if (close < 0)
                    throw RegFormatError(lineNo, QStringLiteral("hex type without \")\""));
                bool ok = false;
                type = data.mid(p + 1, close - p - 1).toUInt(&ok, 16);
                if (!ok)
                    throw RegFormatError(lineNo, QStringLiteral("bad hex type"));
                p = close + 1;
            }
            if (p >= data.size() || data[p] != ':')
                throw RegFormatError(lineNo, QStringLiteral("hex data without \":\""));
            // The length is not checked against the type; a DWORD with other than four bytes is
            // kept as it is and written back as hex.
            current->set(RegValue{name, type, parseHexBytes(data.mid(p + 1), lineNo)});
        } else {
            throw RegFormatError(lineNo, QStringLiteral("unrecognised value data"));
        }
    }
    // Reached without a header by an empty file or one with only comments, and load() treats that
    // as damage too.
    if (!sawHeader)
        throw RegFormatError(0, QStringLiteral("the file has no header"));
    return hive;
}

// Writes UTF-8 without a byte order mark and with plain line feeds, in the order of the hive. Each
// value takes one line, however long its hex data is.
QByteArray formatRegFile(const RegHive& hive)
{
    QString out = QLatin1String(kHeader) + QStringLiteral("\n");
    for (const RegKey& k : hive.keys) {
        out += QStringLiteral("\n[") + k.path + QStringLiteral("]\n");
        for (const RegValue& v : k.values) {
            out += v.name.isEmpty() ? QStringLiteral("@") : quote(v.name);
            out += '=';
            if (writableAsQuoted(v)) {
                out += quote(regStringFromBytes(v.data));
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                quint32 d = 0;
                // Starts at the highest byte, the reverse of RegValue::dword(): 78 56 34 12 gives
                // 12345678.
                for (int i = 3; i >= 0; --i)
                    d = (d << 8) | uchar(v.data[i]);
                out += QStringLiteral("dword:%1").arg(d, 8, 16, QLatin1Char('0'));
            } else if (v.type == REG_BINARY) {
                out += QStringLiteral("hex:") + hexList(v.data);
            } else {
                // Takes what has no form of its own, including texts that writableAsQuoted()
                // turned down; the type number keeps them what they were.
                out += QStringLiteral("hex(%1):").arg(v.type, 0, 16) + hexList(v.data);
            }
            out += '\n';
        }
    }
    return out.toUtf8();
}

// The three steps whose failure matters most can be replaced by the caller; opening, closing and
// deleting go to the system directly.
AtomicWriteOps AtomicWriteOps::posix()
{
    AtomicWriteOps ops;
    ops.write = [](int fd, const char* data, unsigned long size) -> long { return long(::write(fd, data, size)); };
    ops.sync = [](int fd) { return ::fsync(fd); };
    ops.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    return ops;
}

bool atomicWriteFile(const QString& path, const QByteArray& bytes, QString* errorText,
                     const AtomicWriteOps& ops)
{
    // errorText may be null when the caller does not want the reason.
    auto fail = [&](const QString& why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    if (!QDir().mkpath(dir))
        return fail(QCoreApplication::translate("kv::RegFileStore", "cannot create the folder %1").arg(dir));

    // The temporary file sits in the same folder so that the rename never crosses file systems.
    QByteArray tmpl = QFile::encodeName(dir + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // mkstemp() writes the real name into tmpl, which the later unlink and rename use. It opens
    // the file for its owner alone, and the rename carries those rights over to the target.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // For failures while fd is open. The reason is built before the call, so closing and deleting
    // cannot change the errno it came from.
    auto discard = [&](const QString& why) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return fail(why);
    };

    const char* p = bytes.constData();
    unsigned long left = static_cast<unsigned long>(bytes.size());
    // A write may take only part of the data: of 100 bytes the first call may take 60, and the
    // next starts at byte 60 with 40 left.
    while (left > 0) {
        const long n = ops.write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return discard(QString::fromLocal8Bit(std::strerror(errno)));
        }
        // Without this check a write that takes nothing would be repeated forever.
        if (n == 0)
            return discard(QCoreApplication::translate("kv::RegFileStore", "the disk took no more data"));
        p += n;
        left -= static_cast<unsigned long>(n);
    }
    // The data must reach the disk before the rename; otherwise a power cut could leave the new
    // name on an incomplete file.
    if (ops.sync(fd) != 0)
        return discard(QString::fromLocal8Bit(std::strerror(errno)));
    // The descriptor must not be closed a second time, so discard() is not used from here on.
    if (::close(fd) != 0) {
        ::unlink(tmpl.constData());
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (ops.rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        // Read before unlink(), which may set errno itself.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(tmpl.constData());
        return fail(why);
    }
    // Make the rename itself durable.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    // The new file is already in place, so a failure here is not reported.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

RegFileStore::RegFileStore(QString path) : m_path(std::move(path)) {}

RegHive RegFileStore::load() const
{
    QFile f(m_path);
    // No file is the normal first start, not an error.
    if (!f.exists())
        return {};
    if (f.size() <= kMaxFileSize && f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        f.close();
        try {
            // A format error is caught and dropped so that control goes on to the renaming below,
            // the same way a file over the size limit takes.
            return parseRegFile(bytes);
        } catch (const RegFormatError&) {
        }
    } else if (f.size() <= kMaxFileSize) {
        return {}; // unreadable (no rights): like a key that cannot be opened
    }
    // Damaged: keep it for the user under another name, and go on as if it were not there.
    const QString aside = m_path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmsszzzZ"));
    ::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData());
    return {};
}

bool RegFileStore::save(const RegHive& hive, QString* errorText) const
{
    // load() moves a damaged file aside; if it could not, refuse rather than overwrite it.
    if (QFile::exists(m_path)) {
        QFile f(m_path);
        if (f.open(QIODevice::ReadOnly)) {
            try {
                // Only whether it throws matters; the parsed hive is thrown away.
                parseRegFile(f.readAll());
            } catch (const RegFormatError&) {
                if (errorText)
                    *errorText = QCoreApplication::translate("kv::RegFileStore", "the settings file %1 is damaged").arg(m_path);
                return false;
            }
        }
    }
    return atomicWriteFile(m_path, formatRegFile(hive), errorText, m_ops);
}

QString RegFileStore::defaultPath()
{
    // Affects only stores created with the path returned from now on, as a store keeps its own
    // copy. The folder need not exist, since atomicWriteFile() creates it.
    if (!overridePath.isEmpty())
        return overridePath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tarvex/Kelvora.reg");
}

void RegFileStore::setDefaultPath(const QString& path)
{
    overridePath = path;
}

} // namespace kv
