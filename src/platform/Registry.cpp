/*
 * Gives typed access to registry-style values kept in a hive file. Opening a key loads the whole
 * file into memory and remembers the key's full path; reads then look values up in that copy,
 * while a write reloads the file, changes one value, saves it and adopts the result as the new
 * copy. A key must be open first: without one, lookups find nothing and writes throw. The open
 * methods report failure by returning false, the typed reads and writes by throwing
 * ERegistryException.
 */
#include "platform/Registry.h"

#include <QCoreApplication>

#include <cstring>

namespace kv {

const QString TRegistry::RootKey = QStringLiteral("HKEY_CURRENT_USER");

namespace {

ERegistryException readError(const QString& name)
{
    return ERegistryException(QCoreApplication::translate("TRegistry", "Invalid data type for '%1'").arg(name));
}

} // namespace

// REG_NONE and numbers without a case become rdUnknown, which ReadBinaryData() accepts, so such
// values can still be read as raw bytes.
TRegDataType regDataTypeOf(quint32 type)
{
    switch (type) {
    case REG_SZ: return TRegDataType::rdString;
    case REG_EXPAND_SZ: return TRegDataType::rdExpandString;
    case REG_DWORD: return TRegDataType::rdInteger;
    case REG_BINARY: return TRegDataType::rdBinary;
    default: return TRegDataType::rdUnknown;
    }
}

TRegistry::TRegistry(quint32 access, const QString& storePath)
    : m_access(access), m_store(storePath)
{
}

// Outer backslashes are dropped, so "\Software\X\" gives "HKEY_CURRENT_USER\Software\X"; an empty
// key or "\" gives the root itself.
QString TRegistry::fullPath(const QString& key) const
{
    QString k = key;
    while (k.startsWith(QLatin1Char('\\')))
        k.remove(0, 1);
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    return k.isEmpty() ? RootKey : RootKey + QLatin1Char('\\') + k;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    // A failed open leaves no key open, not the previous one.
    CloseKey();
    const QString path = fullPath(key);
    m_hive = m_store.load();
    if (m_hive.keyExists(path)) {
        m_current = path;
        return true;
    }
    if (!canCreate || !(m_access & KEY_SET_VALUE))
        return false;
    // Creating a key writes it at once, as the registry does.
    m_hive.ensure(path);
    if (!m_store.save(m_hive))
        return false;
    m_current = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    CloseKey();
    const QString path = fullPath(key);
    m_hive = m_store.load();
    if (!m_hive.keyExists(path))
        return false;
    m_current = path;
    return true;
}

void TRegistry::CloseKey()
{
    m_current.reset();
    m_hive = {};
}

// The pointer leads into m_hive and dies with the next open, close or write.
const RegValue* TRegistry::value(const QString& name) const
{
    if (!m_current)
        return nullptr;
    const RegKey* k = m_hive.find(*m_current);
    return k ? k->find(name) : nullptr;
}

bool TRegistry::ValueExists(const QString& name) const
{
    return value(name) != nullptr;
}

bool TRegistry::GetDataInfo(const QString& name, TRegDataInfo& info) const
{
    info = {};
    const RegValue* v = value(name);
    if (!v)
        return false;
    info.RegData = regDataTypeOf(v->type);
    info.DataSize = int(v->data.size());
    return true;
}

int TRegistry::GetDataSize(const QString& name) const
{
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

QByteArray TRegistry::getData(const QString& name, int bufSize, TRegDataType& type) const
{
    const RegValue* v = value(name);
    if (!v || v->data.size() > bufSize)
        throw ERegistryException(QCoreApplication::translate("TRegistry", "Failed to get data for '%1'").arg(name));
    type = regDataTypeOf(v->type);
    return v->data;
}

int TRegistry::ReadInteger(const QString& name) const
{
    TRegDataType type;
    // Data longer than four bytes fails here, before its type is looked at.
    const QByteArray d = getData(name, 4, type);
    if (type != TRegDataType::rdInteger)
        throw readError(name);
    // The first byte is the lowest: 2C 01 00 00 gives 300. Missing high bytes count as zero.
    quint32 v = 0;
    for (int i = int(d.size()) - 1; i >= 0; --i)
        v = (v << 8) | uchar(d[i]);
    return int(v);
}

QString TRegistry::ReadString(const QString& name) const
{
    // A missing value (-1) and one without data (0) both give an empty string, whatever the type.
    const int len = GetDataSize(name);
    if (len <= 0)
        return QString();
    TRegDataType type;
    const QByteArray d = getData(name, len, type);
    // An expandable string is returned as stored: nothing here expands it.
    if (type != TRegDataType::rdString && type != TRegDataType::rdExpandString)
        throw readError(name);
    return regStringFromBytes(d);
}

int TRegistry::ReadBinaryData(const QString& name, void* buffer, int bufSize) const
{
    TRegDataInfo info;
    if (!GetDataInfo(name, info))
        return 0;
    if ((info.RegData != TRegDataType::rdBinary && info.RegData != TRegDataType::rdUnknown)
        || info.DataSize > bufSize)
        throw readError(name);
    TRegDataType type;
    const QByteArray d = getData(name, info.DataSize, type);
    std::memcpy(buffer, d.constData(), size_t(d.size()));
    return int(d.size());
}

void TRegistry::putData(const RegValue& v)
{
    const auto refuse = [&] {
        return ERegistryException(QCoreApplication::translate("TRegistry", "Failed to set data for '%1'").arg(v.name));
    };
    if (!m_current || !(m_access & KEY_SET_VALUE))
        throw refuse();
    // Re-read the file so that a value written by another copy of the program in the meantime
    // is kept: only this one value changes, as in the registry.
    RegHive hive = m_store.load();
    // ensure() puts the key back if its section has gone from the file since it was opened.
    hive.ensure(*m_current).set(v);
    if (!m_store.save(hive))
        throw refuse();
    // Adopted only after the save, so a refused value is not seen by later reads.
    m_hive = hive;
}

void TRegistry::WriteInteger(const QString& name, int value)
{
    // -1 is stored as FFFFFFFF and comes back as -1 from ReadInteger().
    putData(RegValue::dword(name, quint32(value)));
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    putData(RegValue::string(name, value, REG_SZ));
}

void TRegistry::WriteExpandString(const QString& name, const QString& value)
{
    putData(RegValue::string(name, value, REG_EXPAND_SZ));
}

void TRegistry::WriteBinaryData(const QString& name, const void* buffer, int bufSize)
{
    putData(RegValue::binary(name, QByteArray(static_cast<const char*>(buffer), bufSize)));
}

} // namespace kv
