#include "info/PictureHeader.h"

#include <QtEndian>
#include <cstdlib>

namespace kv {

namespace {

quint32 le32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 be32(const QByteArray& b, int at) { return qFromBigEndian<quint32>(b.constData() + at); }

// Dimensions beyond int range are declared nonsense; clamp rather than overflow.
int dimension(qint64 value) { return int(std::min<qint64>(std::llabs(value), INT_MAX)); }

} // namespace

std::optional<QSize> declaredPictureSize(const QByteArray& head)
{
    // BMP: file header (14 bytes), then an info header whose first field is its own size.
    if (head.size() >= 26 && head.startsWith("BM")) {
        const quint32 infoSize = le32(head, 14);
        if (infoSize == 12) // the oldest header: 16-bit unsigned width and height
            return QSize(le16(head, 18), le16(head, 20));
        if (infoSize >= 40) // width and height signed 32-bit; a negative height is top-down
            return QSize(dimension(qint32(le32(head, 18))), dimension(qint32(le32(head, 22))));
        return std::nullopt;
    }
    // PNG: signature, then the IHDR chunk with big-endian width and height.
    static const char pngSignature[] = "\x89PNG\r\n\x1a\n";
    if (head.size() >= 24 && head.startsWith(QByteArray(pngSignature, 8))
        && head.mid(12, 4) == "IHDR") {
        return QSize(dimension(be32(head, 16)), dimension(be32(head, 20)));
    }
    return std::nullopt;
}

} // namespace kv
