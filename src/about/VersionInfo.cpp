#include "about/VersionInfo.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace kv {

namespace {
// Kept in the executable even though only its bytes are looked for in the file.
__attribute__((used)) const FixedFileInfo kProgramVersion = {
    {'K', 'V', '-', 'V', 'E', 'R', 'S', 'I', 'O', 'N', 'I', 'N', 'F', 'O', 0, 0},
    0xFEEF04BDu,
    0x00010000u,
    (quint32(KV_VERSION_MAJOR) << 16) | quint32(KV_VERSION_MINOR),
    quint32(KV_VERSION_PATCH) << 16,
    (quint32(KV_VERSION_MAJOR) << 16) | quint32(KV_VERSION_MINOR),
    quint32(KV_VERSION_PATCH) << 16,
};

quint32 le32(const char* p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8 | quint32(uchar(p[2])) << 16
        | quint32(uchar(p[3])) << 24;
}
} // namespace

const FixedFileInfo& programVersionInfo()
{
    return kProgramVersion;
}

QByteArray versionInfoMarker()
{
    // Built from the block itself, at run time, so that the marker occurs in the file only
    // where the block is.
    const volatile char* p = reinterpret_cast<const volatile char*>(&kProgramVersion);
    QByteArray m(int(sizeof kProgramVersion.tag + sizeof kProgramVersion.dwSignature), 0);
    for (int i = 0; i < m.size(); ++i)
        m[i] = p[i];
    return m;
}

} // namespace kv

QString FormatFileVersion(quint32 ms, quint32 ls)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
}

QString GetFileVersionString(const QString& path)
{
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return QString();
    const qint64 size = f.size();
    if (size <= 0)
        return QString();
    // Mapped, not read: the executable is large and the block is a few dozen bytes.
    uchar* map = f.map(0, size);
    QByteArray data;
    if (map)
        data = QByteArray::fromRawData(reinterpret_cast<const char*>(map), size);
    else
        data = f.readAll();
    const QByteArray marker = kv::versionInfoMarker();
    const qsizetype at = data.indexOf(marker);
    QString result;
    const qsizetype need = qsizetype(sizeof(kv::FixedFileInfo));
    if (at >= 0 && at + need <= data.size()) {
        const char* block = data.constData() + at;
        result = FormatFileVersion(kv::le32(block + offsetof(kv::FixedFileInfo, dwFileVersionMS)),
                                   kv::le32(block + offsetof(kv::FixedFileInfo, dwFileVersionLS)));
    }
    if (map)
        f.unmap(map);
    return result;
}
