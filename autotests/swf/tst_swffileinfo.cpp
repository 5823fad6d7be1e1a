/*
 * Checks ReadSwfHeader and the bit reader GetBits against movies built byte by byte in memory.
 * Most cases join an eight-byte front to a bit-packed body, plain or deflated, save the result in
 * a temporary folder and compare the header read back with the values that went in. Results fall
 * into three groups: a filled header, a false return for a missing file or one that is not an
 * acceptable movie, and an ESwfFileError for damaged compressed data or a file that cannot be
 * opened.
 */
#include "SwfFileInfo.h"

#include <QTemporaryDir>
#include <QtTest>
#include <zlib.h>

namespace {

// Packs fields most significant bit first, as movie headers store them.
struct Bits {
    QByteArray bytes;
    // Counts bits over the whole buffer, so bit % 8 is the place inside the last byte and
    // consecutive put calls join without gaps.
    int bit = 0;
    void put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            // A zero byte is added only when the next bit needs one, so spare low bits at the end
            // stay 0. For example put(15, 5) writes 01111 and leaves the byte 0x78.
            if (bit % 8 == 0)
                bytes.append('\0');
            if ((value >> i) & 1)
                bytes[bytes.size() - 1] = char(uchar(bytes.back()) | (0x80 >> (bit % 8)));
            ++bit;
        }
    }
};

// The 8-byte front plus a body: rectangle, frame rate (fraction, whole), frame count, padding.
QByteArray movieBody(int nbits, const int32_t (&rect)[4], uchar fraction, uchar whole,
                     uint16_t frames, int padTo = 40)
{
    // Whatever follows the rectangle starts on a whole byte. With nbits 15 the rectangle takes 5 +
    // 4 * 15 = 65 bits, hence 9 bytes, and the frame rate begins at byte 9 of the body.
    Bits b;
    b.put(uint32_t(nbits), 5);
    // The mask keeps the low nbits of the two's complement form: -7 in 31 bits becomes 0x7ffffff9.
    // Width 32 has its own mask because shifting a 32-bit value by 32 is undefined.
    for (int32_t v : rect)
        b.put(uint32_t(v) & (nbits == 32 ? 0xffffffffu : ((1u << nbits) - 1)), nbits);
    QByteArray body = b.bytes;
    // The rate is a little-endian 8.8 number, so the fraction comes first: 24.5 is stored as 80
    // 18.
    body.append(char(fraction)).append(char(whole));
    body.append(char(frames & 0xff)).append(char(frames >> 8));
    while (body.size() < padTo)
        body.append(char(0x40)); // tag bytes that must not be read as header
    return body;
}

// The length is written as given, low byte first, and need not match the real size: 1234 is 0x04d2
// and becomes d2 04 00 00.
QByteArray front(const char* sig, uchar version, uint32_t length)
{
    QByteArray f(sig, 3);
    f.append(char(version));
    for (int i = 0; i < 4; ++i)
        f.append(char((length >> (8 * i)) & 0xff));
    return f;
}

QByteArray deflated(const QByteArray& data, int level = Z_DEFAULT_COMPRESSION)
{
    // On input size is the room available, on output the bytes used; the buffer is trimmed to that
    // afterwards so no zero tail follows the stream.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(int(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), level);
    out.resize(int(size));
    return out;
}

} // namespace

// The cases share one temporary folder, which QTemporaryDir removes together with the test object.
// A name written twice replaces the earlier file, since WriteOnly truncates.
class TestSwfFileInfo : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // QVERIFY returns without a value and cannot be used in a function that returns a string,
        // so a failed write stops the whole run.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
        // Leaving the function closes the file, which flushes it before the reader opens the path.
        return path;
    }

private slots:
    void getBits_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("bitPos");
        QTest::addColumn<int>("count");
        QTest::addColumn<uint>("expected");
        // The bytes start 10100101 11110000. Six bits from position 6 take 01 from the first byte
        // and 1111 from the second, giving 011111 or 0x1f. The unaligned 32-bit row needs five
        // bytes: 31 ones up to the end of the seventh byte and the top bit of 0x80.
        const QByteArray b = QByteArray::fromHex("a5f00fffffffff80");
        QTest::newRow("count 0") << b << 3 << 0 << 0u;
        QTest::newRow("top bit") << b << 0 << 1 << 1u;
        QTest::newRow("five bits") << b << 0 << 5 << 0x14u;
        QTest::newRow("across bytes") << b << 6 << 6 << 0x1fu;
        QTest::newRow("no sign extension") << b << 24 << 8 << 0xffu;
        QTest::newRow("32 bits") << b << 24 << 32 << 0xffffffffu;
        QTest::newRow("32 bits unaligned") << b << 25 << 32 << 0xffffffffu;
    }
    void getBits()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, bitPos);
        QFETCH(int, count);
        QFETCH(uint, expected);
        QCOMPARE(GetBits(reinterpret_cast<const uint8_t*>(buffer.constData()), bitPos, count),
                 expected);
    }

    void decodes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("rect");
        QTest::addColumn<int>("whole");
        QTest::addColumn<int>("fraction");
        QTest::addColumn<uint>("frames");

        const int32_t r550[4] = {0, 11000, 0, 8000};
        QTest::newRow("550x400, nbits 15") << front("FWS", 6, 1234) + movieBody(15, r550, 0x80, 24, 100)
                                           << QList<int>{0, 11000, 0, 8000} << 24 << 0x80 << 100u;
        const int32_t r0[4] = {0, 0, 0, 0};
        QTest::newRow("nbits 0") << front("FWS", 3, 0) + movieBody(0, r0, 1, 2, 0x0403)
                                 << QList<int>{0, 0, 0, 0} << 2 << 1 << 0x0403u;
        // These are the ends of the signed 31-bit range, -2^30 and 2^30 - 1, so a wrong sign bit
        // or a lost top bit shows at once.
        const int32_t r31[4] = {-1073741824, 1073741823, 5, -7};
        QTest::newRow("nbits 31") << front("FWS", 8, 0) + movieBody(31, r31, 9, 12, 500)
                                  << QList<int>{-1073741824, 1073741823, 5, -7} << 12 << 9 << 500u;
        // Two bits hold -2 to 1. Here -1 is stored as 11 and must come back as -1, not 3.
        const int32_t rNeg[4] = {-1, 1, -1, 0};
        QTest::newRow("all bits set is -1") << front("FWS", 5, 0) + movieBody(2, rNeg, 0, 30, 1)
                                            << QList<int>{-1, 1, -1, 0} << 30 << 0 << 1u;
        QTest::newRow("frame count 65535") << front("FWS", 6, 0) + movieBody(15, r550, 0, 12, 65535)
                                           << QList<int>{0, 11000, 0, 8000} << 12 << 0 << 65535u;
        QTest::newRow("FWS version 10 read plain") << front("FWS", 10, 0) + movieBody(15, r550, 0, 25, 7)
                                                   << QList<int>{0, 11000, 0, 8000} << 25 << 0 << 7u;
        QTest::newRow("CWS inflated") << front("CWS", 6, 77) + deflated(movieBody(15, r550, 0x40, 30, 250, 2000))
                                      << QList<int>{0, 11000, 0, 8000} << 30 << 0x40 << 250u;
        // A 23-byte file passes the size test; the buffer beyond the file reads as zero.
        QTest::newRow("23 bytes") << (front("FWS", 6, 0) + movieBody(0, r0, 5, 6, 0x0201)).left(23)
                                  << QList<int>{0, 0, 0, 0} << 6 << 5 << 0x0201u;
        // A stream cut short yields what it has; the rest stays zero. Stored (level 0)
        // blocks put the body after 7 bytes of framing, so 26 bytes carry the body up to
        // the frame rate and not the frame count.
        QTest::newRow("CWS cut short") << front("CWS", 7, 0) + deflated(movieBody(31, r31, 3, 4, 9), 0).left(26)
                                       << QList<int>{-1073741824, 1073741823, 5, -7} << 4 << 3 << 0u;
    }
    void decodes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, rect);
        QFETCH(int, whole);
        QFETCH(int, fraction);
        QFETCH(uint, frames);
        TSwfHeader h;
        QVERIFY(ReadSwfHeader(write(QTest::currentDataTag() + QStringLiteral(".swf"), file), h));
        QCOMPARE(QByteArray(h.Signature, 3), file.left(3));
        QCOMPARE(h.Version, uchar(file[3]));
        // Two bytes are enough to compare because the lengths used in these rows stay below 65536.
        QCOMPARE(h.FileLength, uint32_t(uchar(file[4])) | uint32_t(uchar(file[5])) << 8);
        QCOMPARE((QList<int>{h.Xmin, h.Xmax, h.Ymin, h.Ymax}), rect);
        QCOMPARE(int(h.FrameRate[0]), whole);
        QCOMPARE(int(h.FrameRate[1]), fraction);
        QCOMPARE(h.FrameCount, frames);
    }

    void compressedEqualsPlain()
    {
        const int32_t r[4] = {-200, 14400, 40, 10800};
        const QByteArray body = movieBody(16, r, 0x33, 15, 4321, 300);
        TSwfHeader plain, packed;
        QVERIFY(ReadSwfHeader(write("p.swf", front("FWS", 9, 300) + body), plain));
        QVERIFY(ReadSwfHeader(write("c.swf", front("CWS", 9, 300) + deflated(body)), packed));
        // The signature is left out because FWS and CWS are meant to differ; the remaining fields
        // must agree.
        auto fields = [](const TSwfHeader& h) {
            return QList<qint64>{h.Version, h.FileLength, h.Xmin, h.Xmax, h.Ymin, h.Ymax,
                                 h.FrameRate[0], h.FrameRate[1], h.FrameCount};
        };
        QCOMPARE(fields(packed), fields(plain));
    }

    // False results: the fields after the first 8 bytes stay as the caller left them, and
    // the first 8 bytes are filled only once the size test has passed.
    void rejects_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("frontRead");
        const int32_t r[4] = {0, 20, 0, 20};
        const QByteArray body = movieBody(15, r, 0, 12, 1);
        QTest::newRow("22 bytes") << (front("FWS", 6, 0) + body).left(22) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("lower-case fws") << front("fws", 6, 99) + body << true;
        // The plain body after the packed one keeps the file well above the 23-byte minimum
        // however small deflate makes it, so the signature alone decides the result. The version 5
        // row does the same for the version.
        QTest::newRow("lower-case cws") << front("cws", 6, 99) + deflated(body) + body << true;
        QTest::newRow("CWS version 5") << front("CWS", 5, 99) + deflated(body) + body << true;
        QTest::newRow("other signature") << front("ZWS", 13, 99) + body << true;
    }
    void rejects()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, frontRead);
        TSwfHeader h;
        // The values all differ, so a field that is overwritten or swapped with another cannot go
        // unnoticed.
        h.Xmin = 11; h.Xmax = 22; h.Ymin = 33; h.Ymax = 44;
        h.FrameRate[0] = 55; h.FrameRate[1] = 66; h.FrameCount = 77;
        QVERIFY(!ReadSwfHeader(write(QTest::currentDataTag() + QStringLiteral(".swf"), file), h));
        QCOMPARE((QList<int>{h.Xmin, h.Xmax, h.Ymin, h.Ymax, h.FrameRate[0], h.FrameRate[1],
                             int(h.FrameCount)}),
                 (QList<int>{11, 22, 33, 44, 55, 66, 77}));
        if (frontRead) {
            QCOMPARE(QByteArray(h.Signature, 3), file.left(3));
            QCOMPARE(h.Version, uchar(file[3]));
            QCOMPARE(h.FileLength, 99u);
        } else {
            // This relies on a new TSwfHeader starting with a zeroed signature.
            QCOMPARE(QByteArray(h.Signature, 3), QByteArray(3, '\0'));
        }
    }

    void missingFileIsFalse()
    {
        TSwfHeader h;
        // A missing file, an empty path and a folder give a plain false, unlike the failures that
        // throw in errorsReachTheCaller.
        QVERIFY(!ReadSwfHeader(m_dir.filePath("none.swf"), h));
        QVERIFY(!ReadSwfHeader(QString(), h));
        QVERIFY(!ReadSwfHeader(m_dir.path(), h)); // a folder is not a movie file
    }

    void errorsReachTheCaller()
    {
        TSwfHeader h;
        // 0xff is no valid start of a zlib stream, so inflating fails at once. That differs from a
        // sound stream cut short, which decodes to a partial header without an error.
        const QString bad = write("bad.swf", front("CWS", 8, 0) + QByteArray(40, char(0xff)));
        QVERIFY_THROWS_EXCEPTION(ESwfFileError, ReadSwfHeader(bad, h));
        // A file that exists but cannot be opened.
        const QString locked = write("locked.swf", front("FWS", 6, 0) + QByteArray(40, 0));
        QFile::setPermissions(locked, QFileDevice::Permissions());
        // An administrator account can open the file in spite of its permissions. The probe
        // detects that and skips the check, which could not throw there.
        QFile probe(locked);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("running with rights that ignore file permissions");
        QVERIFY_THROWS_EXCEPTION(ESwfFileError, ReadSwfHeader(locked, h));
    }
};

// No window system is needed. The moc output is included after the class because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestSwfFileInfo)
#include "tst_swffileinfo.moc"
