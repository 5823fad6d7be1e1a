#pragma once
// The version information carried inside the executable, and the text the About window makes
// of it. The block is a fixed record with a signature, compiled in from the project version,
// so that the version is read from the program file itself as for any other file.
#include <QString>
#include <QtGlobal>

namespace kv {

struct FixedFileInfo {
    char tag[16];             // "KV-VERSIONINFO" and padding
    quint32 dwSignature;      // 0xFEEF04BD
    quint32 dwStrucVersion;
    quint32 dwFileVersionMS;  // major << 16 | minor
    quint32 dwFileVersionLS;  // patch << 16 | build
    quint32 dwProductVersionMS;
    quint32 dwProductVersionLS;
};

// The block of this program.
const FixedFileInfo& programVersionInfo();
// The bytes that introduce a block in a file (the tag and the signature).
QByteArray versionInfoMarker();

} // namespace kv

// Four decimal numbers "a.b.c.d": the high and low 16 bits of ms, then of ls, each 0..65535.
QString FormatFileVersion(quint32 ms, quint32 ls);
// The file version of the file at path, or "" when the file is missing or carries none.
QString GetFileVersionString(const QString& path);
