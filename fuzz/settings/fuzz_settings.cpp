// Feeds arbitrary bytes to the settings file reader and the ini reader. A file the reader
// accepts must also come back unchanged through the writer.
#include "platform/IniFile.h"
#include "platform/RegFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const kv::RegHive hive = kv::parseRegFile(bytes);
        const QByteArray again = kv::formatRegFile(hive);
        const kv::RegHive back = kv::parseRegFile(again);
        if (kv::formatRegFile(back) != again)
            std::abort(); // the writer and the reader disagree
    } catch (const kv::RegFormatError&) {
    }
    const kv::TIniFile ini = kv::TIniFile::fromText(QString::fromUtf8(bytes));
    ini.ReadFloat(QStringLiteral("zoom"), QStringLiteral("maxheight"), 0.75, QLocale(QLocale::German));
    return 0;
}
