// The hive file codec, its atomic save, and the reader's typed reads and failures.

#include "platform/RegFile.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

using namespace kv;

namespace {

// A file that cannot be opened reads as empty, so comparing it with the expected bytes fails
// instead of passing unnoticed.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY returns from this helper only: the test is marked as failed, but its caller
// goes on. The destructor of f closes the file, so the bytes are on disk before the caller opens
// it.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The full name, root included, as the hive functions take it. TRegistry is given the same key
// without the root, as Software\Tarvex\Kelvora.
const char kKey[] = "HKEY_CURRENT_USER\\Software\\Tarvex\\Kelvora";

} // namespace

// The tests work on two levels. Some pass bytes straight through parseRegFile and formatRegFile;
// the others drive TRegistry on a file in a temporary directory of their own and then read that
// file back, so they check what reached the disk and not only what the object remembers.
class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void parsesForeignForms_data();
    void parsesForeignForms();
    void rejectsDamaged_data();
    void rejectsDamaged();
    void damagedFileIsKeptAside();
    void atomicSaveNeverLeavesPartialFile_data();
    void atomicSaveNeverLeavesPartialFile();
    void openingForReadDoesNotCreate();
    void typedReads_data();
    void typedReads();
    void refusedWriteKeepsEarlierValues();
};

void TestRegistry::roundTrip()
{
    // Every value type, names needing escapes, text that cannot be written quoted, and a
    // type the program never writes itself: all must come back byte for byte.
    RegHive hive;
    RegKey& k = hive.ensure(QString::fromLatin1(kKey));
    // The largest 32-bit value shows that the number is not cut or changed by a signed conversion
    // on the way.
    k.set(RegValue::dword(QStringLiteral("zoom"), 0xFFFFFFFFu));
    k.set(RegValue::string(QStringLiteral("quo\"te\\d"), QStringLiteral("C:\\x \"y\" é€")));
    k.set(RegValue::string(QStringLiteral("lines"), QStringLiteral("a\nb")));
    k.set(RegValue::string(QStringLiteral("path"), QStringLiteral("%HOME%\\x"), REG_EXPAND_SZ));
    k.set(RegValue::binary(QStringLiteral("position"), QByteArray::fromHex("00ff7f80") + QByteArray(12, 1)));
    k.set(RegValue::binary(QStringLiteral("empty"), QByteArray()));
    k.set(RegValue{QStringLiteral("multi"), 7, QByteArray::fromHex("61000000")});
    // Quoted text reads back with a terminator, so this value would return as 61000000 if it were
    // written that way. It has to be saved as raw bytes to keep its two.
    k.set(RegValue{QStringLiteral("shortSz"), REG_SZ, QByteArray::fromHex("6100")}); // no terminator
    k.set(RegValue::string(QString(), QStringLiteral("default")));
    hive.ensure(QStringLiteral("HKEY_CURRENT_USER\\Software\\Other"));

    const RegHive back = parseRegFile(formatRegFile(hive));
    QCOMPARE(back.keys.size(), 2);
    // The key was stored in mixed case and is looked up in lower case, so the search must ignore
    // case.
    const RegKey* bk = back.find(QString::fromLatin1(kKey).toLower());
    QVERIFY(bk);
    // Equal counts keep the index below in range for both lists. The values are compared by
    // position, so their order has to survive as well.
    QCOMPARE(bk->values.size(), k.values.size());
    for (int i = 0; i < k.values.size(); ++i) {
        QCOMPARE(bk->values[i].name, k.values[i].name);
        QCOMPARE(bk->values[i].type, k.values[i].type);
        QCOMPARE(bk->values[i].data, k.values[i].data);
    }
    QVERIFY(formatRegFile(hive).startsWith("Windows Registry Editor Version 5.00\n"));
}

void TestRegistry::parsesForeignForms_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");

    const QByteArray head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tarvex\\Kelvora]\r\n";
    // The digits are the number and the data is its little-endian form: 0000000A becomes 0a 00 00
    // 00. The value is stored as Zoom and looked up as zoom.
    QTest::newRow("crlf dword upper hex") << head + "\"Zoom\"=dword:0000000A\r\n"
                                          << "zoom" << quint32(REG_DWORD) << QByteArray::fromHex("0a000000");
    // A backslash at the end of a line joins it to the next, whose indent is skipped, so two bytes
    // from each line make four.
    QTest::newRow("continued hex") << head + "\"position\"=hex:01,02,\\\r\n  03,04\r\n"
                                   << "position" << quint32(REG_BINARY) << QByteArray::fromHex("01020304");
    QTest::newRow("hex(2) expand") << head + "\"p\"=hex(2):41,00,00,00\r\n"
                                   << "p" << quint32(REG_EXPAND_SZ) << QByteArray::fromHex("41000000");
    // Value names ignore case, so S replaces s instead of standing beside it. The surviving b is
    // stored as UTF-16 with its terminator, 62 00 00 00.
    QTest::newRow("comment and later value wins") << head + "; note\r\n\"s\"=\"a\"\r\n\"S\"=\"b\"\r\n"
                                                  << "s" << quint32(REG_SZ) << QByteArray::fromHex("62000000");
    // The two UTF-8 bytes C3 A9 are one character, U+00E9, so the data is e9 00 and a terminator.
    // The last line ends in a bare LF after a CRLF head, so both endings may occur in one file.
    QTest::newRow("utf8 bom") << QByteArray("\xEF\xBB\xBF") + head + "\"s\"=\"\xC3\xA9\"\n"
                              << "s" << quint32(REG_SZ) << QByteArray::fromHex("e9000000");

    // As the system's registry editor writes it: UTF-16LE with a byte-order mark.
    const QString text = QString::fromLatin1(head + "\"Skin\"=\"Xito\"\r\n");
    QByteArray utf16("\xFF\xFE");
    // The low byte goes first, so S is written as 53 00. The bytes are appended one at a time
    // because half of them are zero and would end a C string.
    for (QChar c : text) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    QTest::newRow("utf16 bom") << utf16 << "skin" << quint32(REG_SZ) << QByteArray::fromHex("5800690074006f000000");
}

void TestRegistry::parsesForeignForms()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    const RegHive hive = parseRegFile(file);
    const RegKey* k = hive.find(QString::fromLatin1(kKey));
    // Both lookups return null when nothing matches, so each is checked before it is used.
    QVERIFY(k);
    const RegValue* v = k->find(name);
    QVERIFY(v);
    QCOMPARE(v->type, type);
    QCOMPARE(v->data, data);
}

void TestRegistry::rejectsDamaged_data()
{
    QTest::addColumn<QByteArray>("file");
    // This head is well formed, so in the rows that add to it only the added line can be the
    // reason for the refusal.
    const QByteArray head = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n";
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\S]\n\"a\"=dword:1\n");
    QTest::newRow("truncated in a string") << head + "\"Skin\"=\"Offi";
    QTest::newRow("truncated in a key") << QByteArray("Windows Registry Editor Version 5.00\n[HKEY_CURR");
    // Ten hex digits are more than the eight that fit in 32 bits.
    QTest::newRow("bad dword") << head + "\"a\"=dword:1234567890\n";
    QTest::newRow("bad hex byte") << head + "\"a\"=hex:01,zz\n";
    QTest::newRow("value outside key") << QByteArray("Windows Registry Editor Version 5.00\n\"a\"=dword:1\n");
    // The explicit length keeps the leading zero byte from ending the data at once.
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\x02\xff\xfe", 5);
    // C3 announces a two-byte sequence, but 28 is not a valid second byte.
    QTest::newRow("invalid utf8") << head + "\"a\"=\"\xC3\x28\"\n";
    QTest::newRow("continuation at end") << head + "\"a\"=hex:01,\\";
}

void TestRegistry::rejectsDamaged()
{
    QFETCH(QByteArray, file);
    QVERIFY_THROWS_EXCEPTION(RegFormatError, parseRegFile(file));
}

// Reading a damaged file must not lose it: opening fails without raising, and the bytes turn up
// unchanged under a new name, where a later save does not touch them.
void TestRegistry::damagedFileIsKeptAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelvora.reg"));
    const QByteArray damaged = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Tarvex\\Kelvora]\n\"zoom\"=dwo";
    writeAll(path, damaged);

    TRegistry reader(KEY_READ, path);
    QVERIFY(!reader.OpenKeyReadOnly(QStringLiteral("Software\\Tarvex\\Kelvora")));

    // The pattern leaves the end of the name open, so the test does not depend on how it is
    // formed. Exactly one copy is expected from one failed open.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("Kelvora.reg.damaged-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readAll(dir.filePath(aside.first())), damaged);

    // The next save starts a fresh file and leaves the damaged copy alone.
    TRegistry writer(KEY_WRITE, path);
    QVERIFY(writer.OpenKey(QStringLiteral("Software\\Tarvex\\Kelvora"), true));
    writer.WriteInteger(QStringLiteral("zoom"), 3);
    // The writer is still open here, so WriteInteger has to save at once and not when the object
    // is destroyed.
    QCOMPARE(parseRegFile(readAll(path)).find(QString::fromLatin1(kKey))->find(QStringLiteral("zoom"))->data,
             QByteArray::fromHex("03000000"));
    QCOMPARE(readAll(dir.filePath(aside.first())), damaged);
}

void TestRegistry::atomicSaveNeverLeavesPartialFile_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::newRow("disk full mid-write") << "write";
    QTest::newRow("sync fails") << "sync";
    QTest::newRow("crash before rename") << "rename";
}

// Breaks one step of the save at a time and expects the same result for each: the write raises,
// the old file keeps its exact bytes, and no temporary file is left over.
void TestRegistry::atomicSaveNeverLeavesPartialFile()
{
    QFETCH(QString, failAt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelvora.reg"));
    const QByteArray old = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tarvex\\Kelvora]\n\"zoom\"=dword:00000001\n";
    writeAll(path, old);

    // Starts from the working operations, so that only the step named by the row fails.
    AtomicWriteOps ops = AtomicWriteOps::posix();
    if (failAt == QLatin1String("write")) {
        // Copied first, because ops.write is about to be replaced by a function that still needs
        // the real one.
        auto real = ops.write;
        // Takes 10 bytes, then the disk is full.
        ops.write = [real, taken = 0L](int fd, const char* d, unsigned long n) mutable -> long {
            // The count lives in the mutable lambda and lasts from call to call. Failure is
            // reported as the system call does it, with -1 and errno.
            if (taken >= 10) { errno = ENOSPC; return -1; }
            // The first call is cut to 10 bytes and returns that short count, so the saver has to
            // come back for the rest and then meets the full disk. Since taken is below 10 here,
            // the subtraction cannot go negative.
            const long k = real(fd, d, std::min<unsigned long>(n, 10 - taken));
            taken += k;
            return k;
        };
    } else if (failAt == QLatin1String("sync")) {
        ops.sync = [](int) { errno = EIO; return -1; };
    } else {
        // By now the new content is completely written, and only the step that puts it in place of
        // the old file fails.
        ops.rename = [](const char*, const char*) { errno = EIO; return -1; };
    }

    TRegistry reg(KEY_WRITE, path);
    QVERIFY(reg.OpenKey(QStringLiteral("Software\\Tarvex\\Kelvora"), true));
    // Set after OpenKey, so that opening uses the working operations and the failure falls on the
    // write below.
    reg.setWriteOps(ops);
    QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.WriteString(QStringLiteral("Skin"), QString(200, QLatin1Char('x'))));
    QCOMPARE(readAll(path), old);
    // Hidden files are listed too, since a leftover temporary file with a leading dot would
    // otherwise go unseen.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Kelvora.reg")});
}

void TestRegistry::openingForReadDoesNotCreate()
{
    QTemporaryDir dir;
    // The directory sub does not exist yet, so the writer has to create it along with the file.
    const QString path = dir.filePath(QStringLiteral("sub/Kelvora.reg"));
    TRegistry reader(KEY_READ, path);
    QVERIFY(!reader.OpenKeyReadOnly(QStringLiteral("Software\\Tarvex\\Kelvora")));
    QVERIFY(!reader.OpenKey(QStringLiteral("Software\\Tarvex\\Kelvora"), true)); // no write rights
    QVERIFY(!QFile::exists(path));

    TRegistry writer(KEY_WRITE, path);
    QVERIFY(writer.OpenKey(QStringLiteral("Software\\Tarvex\\Kelvora"), true));
    // No value has been written yet: creating the key is enough to save the file.
    QVERIFY(QFile::exists(path));
    // A parent of an existing key exists too, and letter case does not matter.
    QVERIFY(reader.OpenKeyReadOnly(QStringLiteral("software\\TARVEX")));
}

void TestRegistry::typedReads_data()
{
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("read");     // integer, string or binary16
    QTest::addColumn<QString>("expected"); // value read, or the error message
    // Name "v" throughout.
    QTest::newRow("dword") << quint32(REG_DWORD) << QByteArray::fromHex("07000000") << "integer" << "7";
    // The bytes are little-endian, so they form FFFFFFFE, which is -2 as a signed 32-bit number.
    QTest::newRow("dword negative") << quint32(REG_DWORD) << QByteArray::fromHex("feffffff") << "integer" << "-2";
    // Size decides which error an integer read gives. This text takes 2 bytes, fits in the four of
    // an integer and is refused for its type; the next one takes 8, does not fit and fails as a
    // read.
    QTest::newRow("short string as integer") << quint32(REG_SZ) << QByteArray::fromHex("31000000") << "integer" << "Invalid data type for 'v'";
    QTest::newRow("long string as integer") << quint32(REG_SZ) << QByteArray::fromHex("3100320033000000") << "integer" << "Failed to get data for 'v'";
    // Four bytes are the right size, but the type still has to be a number.
    QTest::newRow("binary4 as integer") << quint32(REG_BINARY) << QByteArray::fromHex("01000000") << "integer" << "Invalid data type for 'v'";
    QTest::newRow("sz") << quint32(REG_SZ) << regStringToBytes(QStringLiteral("Xito")) << "string" << "Xito";
    QTest::newRow("expand sz not expanded") << quint32(REG_EXPAND_SZ) << regStringToBytes(QStringLiteral("%HOME%")) << "string" << "%HOME%";
    QTest::newRow("dword as string") << quint32(REG_DWORD) << QByteArray::fromHex("01000000") << "string" << "Invalid data type for 'v'";
    QTest::newRow("binary 16") << quint32(REG_BINARY) << QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10") << "binary16" << "0102030405060708090a0b0c0d0e0f10";
    // One byte more than the buffer holds. Unlike the integer read, this one reports too much data
    // with the same message as a wrong type.
    QTest::newRow("binary 17") << quint32(REG_BINARY) << QByteArray(17, 0) << "binary16" << "Invalid data type for 'v'";
    QTest::newRow("sz as binary") << quint32(REG_SZ) << regStringToBytes(QStringLiteral("x")) << "binary16" << "Invalid data type for 'v'";
}

void TestRegistry::typedReads()
{
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, read);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelvora.reg"));
    RegHive hive;
    // The value is put straight into a hive, which allows pairs of type and data that do not
    // belong together.
    hive.ensure(QString::fromLatin1(kKey)).set(RegValue{QStringLiteral("v"), type, data});
    writeAll(path, formatRegFile(hive));

    TRegistry reg(KEY_READ, path);
    // Kept outside the try block, so that a failed open is not taken for the result of the read.
    QVERIFY(reg.OpenKeyReadOnly(QStringLiteral("Software\\Tarvex\\Kelvora")));
    QString got;
    try {
        if (read == QLatin1String("integer")) {
            got = QString::number(reg.ReadInteger(QStringLiteral("v")));
        } else if (read == QLatin1String("string")) {
            got = reg.ReadString(QStringLiteral("v"));
        } else {
            char buf[16];
            // Only the first n bytes of buf are used, because the rest was never filled.
            const int n = reg.ReadBinaryData(QStringLiteral("v"), buf, 16);
            got = QString::fromLatin1(QByteArray(buf, n).toHex());
        }
    } catch (const ERegistryException& e) {
        // The message takes the place of the value, so one comparison serves both kinds of row,
        // and an unexpected error shows its text in the failure.
        got = e.message();
    }
    QCOMPARE(got, expected);
}

void TestRegistry::refusedWriteKeepsEarlierValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelvora.reg"));
    TRegistry reg(KEY_WRITE, path);
    QVERIFY(reg.OpenKey(QStringLiteral("Software\\Tarvex\\Kelvora"), true));
    // Saved with the working operations, so this value is on disk before the renames start to
    // fail.
    reg.WriteInteger(QStringLiteral("zoom"), 4);
    AtomicWriteOps ops = AtomicWriteOps::posix();
    ops.rename = [](const char*, const char*) { errno = EACCES; return -1; };
    reg.setWriteOps(ops);
    try {
        reg.WriteString(QStringLiteral("textbgnd"), QStringLiteral("#000000"));
        // Reached only if the write did not raise; without it the test would pass over a failure
        // that was silently ignored.
        QFAIL("the refused write did not raise");
    } catch (const ERegistryException& e) {
        QCOMPARE(e.message(), QStringLiteral("Failed to set data for 'textbgnd'"));
    }
    const RegKey* k = parseRegFile(readAll(path)).find(QString::fromLatin1(kKey));
    QVERIFY(k && k->find(QStringLiteral("zoom")));
    QVERIFY(!k->find(QStringLiteral("textbgnd")));
}

// These tests use no widgets, so this main creates only a core application and they run without a
// display.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
