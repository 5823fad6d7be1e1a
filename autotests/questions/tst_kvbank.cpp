// The bank tool: the source form, its errors, exact round trips, and the installed bank.
#include "BankBytes.h"
#include "BankText.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace {

QByteArray bytesOf(const kvbank::Bank& bank)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    kvbank::writeBank(out, bank);
    return bytes;
}

kvbank::Bank bankOf(QByteArray bytes)
{
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return kvbank::readBank(in);
}

QString programFolder()
{
    return QStringLiteral(KV_PROGRAM_DIR);
}

} // namespace

class TestKvBank : public QObject {
    Q_OBJECT
private slots:
    void compilesATeachersSource();
    void sourceErrors_data();
    void sourceErrors();
    void oddBanksRoundTripByteForByte_data();
    void oddBanksRoundTripByteForByte();
    void mutatedBanksRoundTrip();
    void toolRoundTripsTheInstalledBank();
    void installedContent();
};

void TestKvBank::compilesATeachersSource()
{
    const QByteArray source =
        "\xEF\xBB\xBF# a small bank\r\n"
        "topic: Extrusion\r\n"
        "topic: Plastics materials\r\n"
        "\r\n"
        "question: Which part shapes the <i>profile</i>?\r\n"
        "topics: extrusion ; #1\r\n"
        "picture: die.png\r\n"
        "A: The hopper\r\n"
        "c: The die  \r\n"
        "right: c\r\n"
        "\n"
        "question: Untagged\\nsecond line\n"
        "right: none\n";
    const kvbank::CompileResult r = kvbank::compileSource(source);
    QVERIFY2(r.errors.empty(), qPrintable(r.errors.empty() ? QString() : r.errors[0].text));
    QCOMPARE(r.bank.topics, (QStringList{"Extrusion", "Plastics materials"}));
    QCOMPARE(r.bank.questions.size(), size_t(2));
    const TEWBQuestion& q = r.bank.questions[0];
    QCOMPARE(q.QuestionText, QStringLiteral("Which part shapes the <i>profile</i>?"));
    QVERIFY(q.TopicSet.contains(0) && q.TopicSet.contains(1) && !q.TopicSet.contains(2));
    QCOMPARE(q.PictureFile, QStringLiteral("die.png"));
    QCOMPARE(q.Answers, (QStringList{"The hopper", "", "The die"}));
    QCOMPARE(q.CorrectAnswer, 2);
    QCOMPARE(r.bank.questions[1].QuestionText, QStringLiteral("Untagged\nsecond line"));
    QCOMPARE(r.bank.questions[1].CorrectAnswer, -1);
    QVERIFY(r.bank.questions[1].Answers.isEmpty());
    // The untagged question is worth a warning that names its line.
    QCOMPARE(r.warnings.size(), size_t(1));
    QCOMPARE(r.warnings[0].line, 12);

    // The bank the readers see: topic block as UTF-8 with its mark, read back the same.
    const QByteArray bytes = bytesOf(r.bank);
    QCOMPARE(bankOf(bytes).topics, r.bank.topics);
    // And its dump compiles to the same bytes.
    QCOMPARE(bytesOf(kvbank::compileSource(kvbank::dumpBank(r.bank)).bank), bytes);
}

void TestKvBank::sourceErrors_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("says");

    const QByteArray head = "topic: Extrusion\ntopic: Moulding\ntopic: moulding\n";
    QTest::newRow("no colon") << QByteArray("topic: a\nquestion: q\nA the answer\nright: A\n") << 3 << "key: value";
    QTest::newRow("no right") << QByteArray("question: q\nA: x\n\nquestion: r\nA: y\nright: A\n") << 1 << "right:";
    QTest::newRow("bad right") << QByteArray("question: q\nA: x\nright: 7\n") << 3 << "answer letter";
    QTest::newRow("unknown key") << QByteArray("question: q\nanswer: x\nright: A\n") << 2 << "unknown key";
    QTest::newRow("key before any question") << QByteArray("right: A\n") << 1 << "outside a question";
    QTest::newRow("twice") << QByteArray("question: q\nA: x\nA: y\nright: A\n") << 3 << "twice";
    QTest::newRow("unknown topic") << head + "question: q\ntopics: Extrusion; Drilling\nA: x\nright: A\n" << 5 << "Drilling";
    QTest::newRow("ambiguous topic") << head + "question: q\ntopics: MOULDING\nA: x\nright: A\n" << 5 << "more than once";
    QTest::newRow("topic number") << QByteArray("question: q\ntopics: #256\nA: x\nright: A\n") << 2 << "0 to 255";
    QTest::newRow("topic after question") << QByteArray("question: q\nright: none\ntopic: late\n") << 3 << "before the first question";
    QTest::newRow("bad escape") << QByteArray("question: a \\q b\nright: none\n") << 1 << "escape";
    QTest::newRow("not UTF-8") << QByteArray("# ok\nquestion: caf\xE9\nright: none\n") << 2 << "UTF-8";
}

void TestKvBank::sourceErrors()
{
    QFETCH(QByteArray, source);
    QFETCH(int, line);
    QFETCH(QString, says);
    const kvbank::CompileResult r = kvbank::compileSource(source);
    QVERIFY(!r.errors.empty());
    QCOMPARE(r.errors[0].line, line);
    QVERIFY2(r.errors[0].text.contains(says), qPrintable(r.errors[0].text));
}

void TestKvBank::oddBanksRoundTripByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-16 topics, mixed breaks, NUL")
        << BankBytes().i32(77674).i32(14).raw(QByteArray("\xFF\xFE" "a\0\r\0b\0\n\0\0\0z\0", 14))
               .i32(1).record({0, 1, 200}, 99, " lead\\trail ", "", {"x"}).b;
    QTest::newRow("8-bit topics without last break")
        << BankBytes().i32(77674).i32(5).raw("\x80\r\n;#").i32(0).b;
    QTest::newRow("negative lengths, hidden records, trailing bytes")
        << BankBytes().i32(77674).i32(-5).i32(-2).record({}, 0, "q", "", {}).b;
    QTest::newRow("strings a text editor would spoil")
        << BankBytes::bank({"", " spaced ", "dup", "DUP", "semi;colon"}).i32(2)
               .record({0, 1, 2, 3, 4, 7}, -7, QString("tab\there\r\nline") + QChar(0xDC00) + QChar(0xFEFF), "a\\b.png",
                       QStringList{"", "", ""})
               .record({}, 30, QString(QChar(0x00A0)) + "no-break spaces" + QChar(0x3000), "", QStringList(30, "n"))
               .raw("tail").b;
}

void TestKvBank::oddBanksRoundTripByteForByte()
{
    QFETCH(QByteArray, bytes);
    const kvbank::Bank bank = bankOf(bytes);
    QCOMPARE(bytesOf(bank), bytes);
    const QByteArray text = kvbank::dumpBank(bank);
    const kvbank::CompileResult r = kvbank::compileSource(text);
    QVERIFY2(r.errors.empty(), qPrintable(r.errors.empty() ? QString() : r.errors[0].text));
    QCOMPARE(bytesOf(r.bank), bytes);
    QCOMPARE(kvbank::dumpBank(r.bank), text);
}

// Any bank the reader accepts must come back byte for byte: random changes to real content
// find the characters and counts a hand-made table forgets.
void TestKvBank::mutatedBanksRoundTrip()
{
    QFile file(programFolder() + QStringLiteral("/questions/kelvora.qx"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    kvbank::Bank small = bankOf(file.readAll());
    small.questions.resize(12);
    const QByteArray base = bytesOf(small);
    std::mt19937 rng(20261215);
    int accepted = 0;
    for (int round = 0; round < 600; ++round) {
        QByteArray bytes = base;
        for (int k = 0; k < 2; ++k) {
            if (rng() % 5 == 0)
                bytes += QByteArray(1 + int(rng() % 9), char(rng()));
            else
                bytes[4 + qsizetype(rng() % uint32_t(bytes.size() - 4))] = char(rng());
        }
        kvbank::Bank bank;
        try {
            bank = bankOf(bytes);
        } catch (const kv::Error&) {
            continue;  // refusing a bank is fine; only what is read must round-trip
        }
        ++accepted;
        const QByteArray text = kvbank::dumpBank(bank);
        const kvbank::CompileResult r = kvbank::compileSource(text);
        QVERIFY2(r.errors.empty(), qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY2(bytesOf(r.bank) == bytes, qPrintable(QStringLiteral("round %1").arg(round)));
    }
    QVERIFY(accepted > 100);
}

void TestKvBank::toolRoundTripsTheInstalledBank()
{
    const QString tool = QStringLiteral(KV_BIN_DIR "/kvbank");
    const QString installed = programFolder() + QStringLiteral("/questions/kelvora.qx");
    QTemporaryDir dir;
    QProcess dump;
    dump.start(tool, {"dump", installed});
    QVERIFY(dump.waitForFinished(30000));
    QCOMPARE(dump.exitCode(), 0);
    const QByteArray text = dump.readAllStandardOutput();
    QFile source(dir.filePath("bank.qsrc"));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(text);
    source.close();

    const QString rebuilt = dir.filePath("again.qx");
    QCOMPARE(QProcess::execute(tool, {"compile", source.fileName(), "-o", rebuilt}), 0);
    QFile a(installed), b(rebuilt);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());

    // A bad source names its line and writes nothing.
    QFile bad(dir.filePath("bad.qsrc"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("topic: a\nquestion: q\nA: x\nright: Q9\n");
    bad.close();
    QProcess compile;
    compile.start(tool, {"compile", bad.fileName(), "-o", dir.filePath("bad.qx")});
    QVERIFY(compile.waitForFinished(30000));
    QCOMPARE(compile.exitCode(), 1);
    QVERIFY(QString::fromUtf8(compile.readAllStandardError()).contains(bad.fileName() + ":4: error:"));
    QVERIFY(!QFileInfo::exists(dir.filePath("bad.qx")));
}

// The installed bank is what pupils answer: every question must be answerable and every
// picture it names must be installed.
void TestKvBank::installedContent()
{
    QFile file(programFolder() + QStringLiteral("/questions/kelvora.qx"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const kvbank::Bank bank = bankOf(file.readAll());
    QVERIFY(bank.topics.size() >= 9);
    QVERIFY(bank.questions.size() >= 100);
    std::vector<int> perTopic(size_t(bank.topics.size()), 0);
    for (const TEWBQuestion& q : bank.questions) {
        QVERIFY2(q.CorrectAnswer >= 0 && q.CorrectAnswer <= 4, qPrintable(q.QuestionText));
        QVERIFY2(!q.Answers.value(q.CorrectAnswer).isEmpty(), qPrintable(q.QuestionText));
        QVERIFY2(!q.TopicSet.isEmpty(), qPrintable(q.QuestionText));
        for (int t = 0; t < bank.topics.size(); ++t)
            perTopic[size_t(t)] += q.TopicSet.contains(t);
        if (!q.PictureFile.isEmpty())
            QVERIFY2(QFileInfo::exists(programFolder() + "/questions/images/" + q.PictureFile), qPrintable(q.PictureFile));
    }
    for (int t = 0; t < bank.topics.size(); ++t)
        QVERIFY2(perTopic[size_t(t)] >= 10, qPrintable(bank.topics[t]));
    QVERIFY(QFileInfo::exists(programFolder() + "/questions/images/button.png"));
    QFile page(programFolder() + "/questions/qtemplate.html");
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(page.readAll().contains("id=\"question\""));
}

QTEST_GUILESS_MAIN(TestKvBank)
#include "tst_kvbank.moc"
