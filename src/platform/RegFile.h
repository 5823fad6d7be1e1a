#pragma once
// The per-user settings hive kept as a "Windows Registry Editor Version 5.00" text file.
// The codec is pure (bytes in, bytes out) so that every rule of the format is tested without
// touching the disk; RegFileStore adds the file on disk with an atomic save.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

namespace kv {

// Registry value types, numbered as the registry numbers them; the file writes any other
// number as hex(N) and keeps it.
enum : quint32 {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

struct RegValue {
    QString name;       // "" is the key's default value, written as @
    quint32 type = REG_NONE;
    QByteArray data;    // raw bytes as the registry keeps them (strings UTF-16LE with terminator)

    static RegValue dword(const QString& name, quint32 v);
    static RegValue string(const QString& name, const QString& s, quint32 type = REG_SZ);
    static RegValue binary(const QString& name, const QByteArray& bytes);
};

struct RegKey {
    QString path;       // full path including the root, e.g. "HKEY_CURRENT_USER\Software\X"
    QList<RegValue> values;

    const RegValue* find(const QString& name) const;
    void set(const RegValue& v);  // replaces a value of the same name (any letter case) in place
    bool remove(const QString& name);
};

// A whole file: keys in file order. Names of keys and values compare without regard to case.
struct RegHive {
    QList<RegKey> keys;

    RegKey* find(const QString& path);
    const RegKey* find(const QString& path) const;
    // A key exists when it has its own section or any section below it does.
    bool keyExists(const QString& path) const;
    RegKey& ensure(const QString& path);
};

// The file could not be understood; line is 1-based (0 when the whole file is at fault).
class RegFormatError : public std::runtime_error {
public:
    RegFormatError(int line, const QString& what);
    int line() const { return m_line; }
    QString message() const { return m_message; }
private:
    int m_line;
    QString m_message;
};

// Reads UTF-8 (with or without BOM) and UTF-16LE with BOM, CRLF or LF, comments (;),
// continuation lines ending in "\", and the deletion forms [-key] and "name"=-.
RegHive parseRegFile(const QByteArray& bytes);
// Writes UTF-8 without BOM and LF line ends, keys and values in hive order.
QByteArray formatRegFile(const RegHive& hive);

// Decodes a string value's bytes (UTF-16LE, stopping at the first terminator).
QString regStringFromBytes(const QByteArray& data);
QByteArray regStringToBytes(const QString& s);

// The low-level writes of an atomic save, replaceable so that a full disk or a crash in the
// middle of a save can be reproduced.
struct AtomicWriteOps {
    // Returns bytes written or -1 with errno set, like write(2).
    std::function<long(int fd, const char* data, unsigned long size)> write;
    // Returns 0 or -1 like fsync(2).
    std::function<int(int fd)> sync;
    // Returns 0 or -1 like rename(2).
    std::function<int(const char* from, const char* to)> rename;
    static AtomicWriteOps posix();
};

// Writes bytes to a temporary file beside path, syncs it, and renames it over path, so that
// path holds either its old content or the new one and never a part of it. On failure the
// temporary file is removed and errorText (when given) says why.
bool atomicWriteFile(const QString& path, const QByteArray& bytes, QString* errorText = nullptr,
                     const AtomicWriteOps& ops = AtomicWriteOps::posix());

// The hive file on disk.
class RegFileStore {
public:
    explicit RegFileStore(QString path);
    const QString& path() const { return m_path; }

    // Reads the file. A missing file is an empty hive. A file that cannot be understood is
    // moved aside (path + ".damaged-<UTC time>", its content kept) and counts as empty.
    RegHive load() const;
    // Saves the hive atomically; false when the disk refused it.
    bool save(const RegHive& hive, QString* errorText = nullptr) const;

    // Tests replace the low-level writes to reproduce a failing disk.
    void setWriteOps(const AtomicWriteOps& ops) { m_ops = ops; }

    // The user's store: <XDG config folder>/Tarvex/Kelvora.reg, or the file named by
    // setDefaultPath (tests point it at a temporary folder).
    static QString defaultPath();
    static void setDefaultPath(const QString& path);

private:
    QString m_path;
    AtomicWriteOps m_ops = AtomicWriteOps::posix();
};

} // namespace kv
