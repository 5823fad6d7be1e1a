/*
 * Decodes the front of a movie file into a TSwfHeader. ReadSwfHeader takes the plain first 8
 * bytes, then fills a zeroed work buffer with what follows, inflated for "CWS" and read as it
 * stands for "FWS". GetBits picks the bit-packed rectangle out of that buffer, and the frame rate
 * and count are taken from the next whole byte on. Failures to open, read or inflate leave through
 * fail as an exception, while a missing, short or differently signed file just gives false.
 */
#include "SwfFileInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <zlib.h>

uint32_t GetBits(const uint8_t* Buffer, int32_t BitPos, int Count)
{
    if (Count <= 0)
        return 0;
    uint32_t result = 0;
    uint32_t mask = uint32_t(1) << (Count - 1);
    // The sum is 64-bit, so a BitPos near the int32_t limit cannot overflow.
    const int64_t end = int64_t(BitPos) + Count;
    for (int64_t i = BitPos; i < end; ++i) {
        if (Buffer[i >> 3] & (0x80u >> (i & 7)))
            result |= mask;
        mask >>= 1;
    }
    return result;
}

namespace {

// Enough for the widest rectangle: a 5-bit width of 31 gives 5 + 4 * 31 = 129 bits, or 17 bytes,
// and the rate and count add 4 more, 21 in all.
constexpr int kWorkSize = 25;

[[noreturn]] void fail(const QString& fileName, const QString& cause)
{
    throw ESwfFileError(QCoreApplication::translate("SwfFileInfo", "Cannot read the movie file \"%1\": %2")
                            .arg(QFileInfo(fileName).fileName(), cause));
}

// Inflates the body that follows the first 8 bytes, stopping as soon as the work buffer is
// full or the file ends. The file is read in small pieces, so a large movie costs no more
// than a small one.
void inflateFront(QFile& file, const QString& fileName, uint8_t* out)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        fail(fileName, QCoreApplication::translate("SwfFileInfo", "the decompressor could not start"));
    struct Guard {
        // Runs on every way out, including the exceptions thrown by fail, so zlib's state is
        // released each time.
        z_stream* s;
        ~Guard() { inflateEnd(s); }
    } guard{&zs};

    zs.next_out = out;
    zs.avail_out = kWorkSize;
    char chunk[4096];
    while (zs.avail_out > 0) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0)
            fail(fileName, file.errorString());
        if (got == 0)
            return; // input exhausted: the rest of the buffer stays zero
        zs.next_in = reinterpret_cast<Bytef*>(chunk);
        zs.avail_in = uInt(got);
        while (zs.avail_in > 0 && zs.avail_out > 0) {
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                return;
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR)
                fail(fileName, QCoreApplication::translate("SwfFileInfo", "the compressed data is not valid (%1)")
                                   .arg(QString::fromLatin1(zs.msg ? zs.msg : "bad data")));
            if (rc == Z_MEM_ERROR)
                fail(fileName, QCoreApplication::translate("SwfFileInfo", "out of memory while decompressing"));
            if (rc == Z_BUF_ERROR)
                break; // needs more input
        }
    }
}

} // namespace

bool ReadSwfHeader(const QString& FileName, TSwfHeader& Header)
{
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.exists() || info.isDir())
        return false;

    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(FileName, file.errorString());
    if (qint64(file.size()) <= 22)
        return false;

    uint8_t front[8];
    if (file.read(reinterpret_cast<char*>(front), 8) != 8)
        fail(FileName, file.errorString());
    std::memcpy(Header.Signature, front, 3);
    Header.Version = front[3];
    Header.FileLength = uint32_t(front[4]) | uint32_t(front[5]) << 8 | uint32_t(front[6]) << 16
        | uint32_t(front[7]) << 24;

    uint8_t buf[kWorkSize] = {};
    bool result;
    if (std::memcmp(Header.Signature, "CWS", 3) == 0 && Header.Version >= 6) {
        result = true;
        inflateFront(file, FileName, buf);
    } else {
        if (file.read(reinterpret_cast<char*>(buf), kWorkSize) < 0)
            fail(FileName, file.errorString());
        result = std::memcmp(Header.Signature, "FWS", 3) == 0;
    }
    if (!result)
        return false;

    const int nbits = int(GetBits(buf, 0, 5));
    auto coord = [&](int index) {
        const uint32_t v = GetBits(buf, 5 + index * nbits, nbits);
        // The top bit is the sign: with nbits 5, the bits 11111 read as 31 and become 31 - 32 =
        // -1. A width of 0 must skip the test, as it would shift by -1.
        if (nbits > 0 && (v >> (nbits - 1)) & 1)
            return int32_t(int64_t(v) - (int64_t(1) << nbits));
        return int32_t(v);
    };
    Header.Xmin = coord(0);
    Header.Xmax = coord(1);
    Header.Ymin = coord(2);
    Header.Ymax = coord(3);
    // 5 + 4 * nbits is odd, so the rectangle never ends on a byte boundary and the + 1 always
    // steps over its padded last byte. With nbits 15, 65 bits give p = 9.
    const int p = (5 + 4 * nbits) / 8 + 1;
    // The file holds the fraction first: bytes 128, 12 become {12, 128}, or 12.5 frames per
    // second.
    Header.FrameRate[0] = buf[p + 1];
    Header.FrameRate[1] = buf[p];
    Header.FrameCount = uint32_t(buf[p + 2]) + 256u * buf[p + 3];
    return true;
}
