#pragma once
// A registry reader/writer over the per-user hive file, with the semantics the settings rely
// on: opening for reading never creates a key, opening for writing creates it, and the
// reader's failures carry the messages "Invalid data type for '%s'", "Failed to get data for
// '%s'" and "Failed to set data for '%s'".

#include "platform/Errors.h"
#include "platform/RegFile.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace kv {

// Access rights as the registry numbers them.
enum : quint32 {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};

// The reader's failures reach the standard error box like every other failure of the program.
class ERegistryException : public kv::Error {
public:
    using kv::Error::Error;
};

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = TRegDataType::rdUnknown;
    int DataSize = 0;
};

class TRegistry {
public:
    // Root is always the current user's hive; store names the file that holds it.
    explicit TRegistry(quint32 access = KEY_ALL_ACCESS,
                       const QString& storePath = RegFileStore::defaultPath());

    static const QString RootKey; // "HKEY_CURRENT_USER"

    // Opens key below the root; creates it when canCreate (which needs write access).
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    bool hasCurrentKey() const { return m_current.has_value(); }

    bool ValueExists(const QString& name) const;
    bool GetDataInfo(const QString& name, TRegDataInfo& info) const;
    int GetDataSize(const QString& name) const; // -1 when the value is missing

    int ReadInteger(const QString& name) const;
    QString ReadString(const QString& name) const;
    // Copies the value into buffer; returns its size. Raises for a non-binary value or one
    // larger than bufSize.
    int ReadBinaryData(const QString& name, void* buffer, int bufSize) const;

    // Each write goes to disk at once (atomically), as the registry's writes do: the values
    // written before a refused write stay written.
    void WriteInteger(const QString& name, int value);
    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteBinaryData(const QString& name, const void* buffer, int bufSize);

    // Tests replace the disk writes to reproduce a refusing disk.
    void setWriteOps(const AtomicWriteOps& ops) { m_store.setWriteOps(ops); }

private:
    const RegValue* value(const QString& name) const;
    // Like the registry's query into a buffer of bufSize bytes: fails when the data is larger.
    QByteArray getData(const QString& name, int bufSize, TRegDataType& type) const;
    void putData(const RegValue& v);
    QString fullPath(const QString& key) const;

    quint32 m_access;
    RegFileStore m_store;
    RegHive m_hive;
    std::optional<QString> m_current; // full path of the open key
};

TRegDataType regDataTypeOf(quint32 type);

} // namespace kv
