// The bank tool: the source form, its errors, exact round trips, and the installed bank.
#include "BankBytes.h"
#include "BankText.h"
#include "Interchange.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace {

// Writes into memory, so that two banks can be compared as files byte for byte.
QByteArray bytesOf(const kvbank::Bank& bank)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    kvbank::writeBank(out, bank);
    return bytes;
}

// Takes its bytes by value because QBuffer wants a pointer to an array it could change. A
// kv::Error from readBank passes through to the caller; mutatedBanksRoundTrip relies on that.
kvbank::Bank bankOf(QByteArray bytes)
{
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return kvbank::readBank(in);
}

QString programFolder()
{
    // The build must define KV_PROGRAM_DIR as a string literal, since QStringLiteral accepts
    // nothing else.
    return QStringLiteral(KV_PROGRAM_DIR);
}

QString plainText(const QString& html)
{
    // Only tags go, entities stay: "H<sub>2</sub>O" becomes "H2O", but "&amp;" still counts as
    // five characters.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return QString(html).remove(tag);
}

// The words that carry meaning, without a plural s, so "moulds" and "mould" count as one.
QSet<QString> contentWords(const QString& html)
{
    // Words are looked up here as written, before the s is cut, which is why "its" and "does"
    // stand in full.
    static const QSet<QString> common{"the", "and", "for", "that", "this", "what", "which", "why", "how", "does",
                                      "are", "its", "with", "from", "into", "than", "each", "was", "their", "they",
                                      "them", "there", "not", "can", "one", "two", "about", "used", "usually",
                                      "make", "made", "makes", "called", "when", "while", "whose", "only", "look",
                                      "diagram", "part", "labelled"};
    static const QRegularExpression word(QStringLiteral("[a-z]+"));
    QSet<QString> words;
    const QString text = plainText(html).toLower();
    for (auto it = word.globalMatch(text); it.hasNext();) {
        QString w = it.next().captured();
        if (w.size() < 3 || common.contains(w))
            continue;
        // The cut is crude, "glass" becomes "glas", but question and answers go through the same
        // cut and so still match.
        if (w.endsWith(u's'))
            w.chop(1);
        words.insert(w);
    }
    return words;
}

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/autotests/questions/fixtures/") + QLatin1String(name));
    // A fixture that cannot be opened gives an empty array, so the fault shows up in the caller's
    // checks and not here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One line per question with everything a pupil sees, topics by name.
QStringList describe(const kvbank::Bank& bank, bool firstTopicOnly = false)
{
    QStringList out;
    for (const TEWBQuestion& q : bank.questions) {
        QStringList topics;
        // Walks the whole range of the set, not just the listed topics; a bit without a topic line
        // adds an empty name.
        for (int t = 0; t < TTopicSet::MaxTopics; ++t)
            if (q.TopicSet.contains(t))
                topics += bank.topics.value(t);
        // The cut comes before the sort, so the topic kept is the one with the lowest number: of
        // topics 1 and 4 it is 1, whatever their names.
        if (firstTopicOnly && topics.size() > 1)
            topics = topics.mid(0, 1);
        // Topic numbers follow the order topics first appear in, which another format may change.
        topics.sort();
        // Empty answers are dropped, so answers at A and C read the same as answers at A and B. A
        // format that closes such gaps still compares equal.
        QStringList shown;
        for (const QString& a : q.Answers)
            if (!a.isEmpty())
                shown += a;
        // The right answer is given by its text, not its index, because the index moves when gaps
        // close. value() yields an empty string for an index such as -1 instead of asserting.
        out += QStringLiteral("[%1] {%2} %3 | %4 | right %5")
                   .arg(topics.join(u','), q.PictureFile, q.QuestionText, shown.join(QStringLiteral(" / ")))
                   .arg(q.Answers.value(q.CorrectAnswer));
    }
    return out;
}

QList<int> linesOf(const std::vector<kvbank::Message>& notes, const QString& containing = QString())
{
    // Lines come in the order of the notes, and a line with two matching notes appears twice, so
    // size() counts notes.
    QList<int> lines;
    for (const auto& n : notes)
        if (n.text.contains(containing))
            lines += n.line;
    return lines;
}

} // namespace

// Qt Test runs the private slots as tests in this order. A slot with a _data partner runs once for
// each row the partner adds, and its QFETCH names and types must match the columns added there. A
// failed QVERIFY or QCOMPARE leaves the slot at once.
class TestKvBank : public QObject {
    Q_OBJECT
private slots:
    void compilesATeachersSource();
    void sourceErrors_data();
    void sourceErrors();
    void sourceBankSource_data();
    void sourceBankSource();
    void oddBanksRoundTripByteForByte_data();
    void oddBanksRoundTripByteForByte();
    void mutatedBanksRoundTrip();
    void importsGift();
    void importsMoodleXml();
    void refusesWhatIsNotMoodleXml_data();
    void refusesWhatIsNotMoodleXml();
    void interchangeRoundTrips_data();
    void interchangeRoundTrips();
    void toolRoundTripsTheInstalledBank();
    void installedContent();
};

void TestKvBank::compilesATeachersSource()
{
    // Mixes what editors and teachers produce: a UTF-8 mark, CR LF and bare LF, spaces at a line's
    // end, keys and letters in either case, and topics by name or by number. The doubled backslash
    // reaches the compiler as a backslash and an n, its escape for a line break.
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
        "A: yes\n"
        "B: no\n"
        "right: a\n";
    // No image folder is passed, and die.png must be accepted unseen; sourceErrors passes a folder
    // and expects a missing picture to be refused.
    const kvbank::CompileResult r = kvbank::compileSource(source);
    QVERIFY2(r.errors.empty(), qPrintable(r.errors.empty() ? QString() : r.errors[0].text));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(r.bank.topics, (QStringList{"Extrusion", "Plastics materials"}));
    QCOMPARE(r.bank.questions.size(), size_t(2));
    const TEWBQuestion& q = r.bank.questions[0];
    QCOMPARE(q.QuestionText, QStringLiteral("Which part shapes the <i>profile</i>?"));
    QVERIFY(q.TopicSet.contains(0) && q.TopicSet.contains(1) && !q.TopicSet.contains(2));
    QCOMPARE(q.PictureFile, QStringLiteral("die.png"));
    // There is no B line, so an empty answer holds its place and C keeps index 2, which
    // CorrectAnswer must match.
    QCOMPARE(q.Answers, (QStringList{"The hopper", "", "The die"}));
    QCOMPARE(q.CorrectAnswer, 2);
    QCOMPARE(r.bank.questions[1].QuestionText, QStringLiteral("Untagged\nsecond line"));
    QCOMPARE(r.bank.questions[1].CorrectAnswer, 0);
    QCOMPARE(r.bank.questions[1].Answers, (QStringList{"yes", "no"}));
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

    // Each row is a sound source with one fault; the fault must be the only error, at its line.
    const QByteArray head = "topic: Extrusion\ntopic: Moulding\n";
    const QByteArray ok = "A: x\nB: y\nright: A\n";
    const auto q = [&](const QByteArray& body) { return head + "question: q\ntopics: Extrusion; Moulding\n" + body; };
    // C is there so that two answers remain once the broken A line is lost; otherwise a second
    // error would follow.
    QTest::newRow("no colon") << q("A the answer\nB: y\nC: z\nright: B\n") << 5 << "key: value";
    QTest::newRow("no right") << q("A: x\nB: y\n\nquestion: r\ntopics: #0\n" + ok) << 3 << "right:";
    QTest::newRow("unknown key") << q("answer: x\n" + ok) << 5 << "unknown key";
    QTest::newRow("key before any question") << QByteArray("right: A\n") << 1 << "outside a question";
    QTest::newRow("twice") << q("A: x\nA: y\nB: z\nright: A\n") << 6 << "twice";
    QTest::newRow("topic after question") << q(ok + "topic: late\n") << 8 << "before the first question";
    QTest::newRow("bad escape") << head + "question: a \\q b\ntopics: #0; #1\n" + ok << 3 << "escape";
    // A lone E9 byte is "é" in Latin-1 but an incomplete sequence in UTF-8.
    QTest::newRow("not UTF-8") << head + "question: caf\xE9\ntopics: #0; #1\n" + ok << 3 << "UTF-8";
    // A topic is one line of the menu: anything that splits, cuts or garbles it is refused.
    QTest::newRow("line break in topic") << QByteArray("topic: Extrusion\\nMoulding\ntopic: Moulding\nquestion: q\ntopics: #0; #1\n") + ok << 1 << "U+000A";
    // These questions name their topics by number. A refused topic must still keep its number, or
    // #0 and #1 would raise a second error and break the rule of one error per row.
    QTest::newRow("NUL in topic") << QByteArray("topic: Extrusion\ntopic: Mould\\u0000ing\nquestion: q\ntopics: #0; #1\n") + ok << 2 << "U+0000";
    QTest::newRow("tab in topic") << QByteArray("topic: Extrusion\ntopic: Mould\\ting\nquestion: q\ntopics: #0; #1\n") + ok << 2 << "U+0009";
    // C2 85 is the UTF-8 form of U+0085, so the bytes are valid and only the character is refused.
    QTest::newRow("C1 control in topic") << QByteArray("topic: Extrusion\ntopic: Mould\xC2\x85ing\nquestion: q\ntopics: #0; #1\n") + ok << 2 << "U+0085";
    // The names differ in case only, and that must count as the same topic, just as a topics line
    // finds "extrusion" for "Extrusion".
    QTest::newRow("duplicate topic") << QByteArray("topic: Extrusion\ntopic: Moulding\ntopic: MOULDING\nquestion: q\ntopics: #0; #1; #2\n") + ok << 3 << "already listed on line 2";
    QTest::newRow("undefined topic by name") << head + "question: q\ntopics: Extrusion; Moulding; Drilling\n" + ok << 4 << "Drilling";
    QTest::newRow("undefined topic by number") << head + "question: q\ntopics: #0; #1; #2\n" + ok << 4 << "#2 is not defined";
    // 256 is the first number past the 32 bytes of a topic set, which hold bits 0 to 255.
    QTest::newRow("topic number too large") << head + "question: q\ntopics: #0; #1; #256\n" + ok << 4 << "0 to 255";
    // Only A to E can be judged, and a pupil must be able to choose the right one.
    QTest::newRow("answer F") << q("A: x\nB: y\nF: z\nright: A\n") << 7 << "A to E";
    QTest::newRow("answer Z") << q("A: x\nB: y\nz: z\nright: A\n") << 7 << "A to E";
    QTest::newRow("answer-27") << q("A: x\nB: y\nanswer-27: z\nright: A\n") << 7 << "A to E";
    QTest::newRow("right F") << q("A: x\nB: y\nright: F\n") << 7 << "A to E";
    QTest::newRow("right by number outside A to E") << q("A: x\nB: y\nright: #7\n") << 7 << "A to E";
    QTest::newRow("right none") << q("A: x\nB: y\nright: none\n") << 7 << "A to E";
    QTest::newRow("right names an empty answer") << q("A: x\nB:\nC: z\nright: B\n") << 8 << "no text";
    QTest::newRow("right names a missing answer") << q("A: x\nB: y\nright: D\n") << 7 << "no text";
    QTest::newRow("one answer") << q("A: x\nright: A\n") << 3 << "at least two";
    // B and C have lines but no text, and such answers must not count towards the two.
    QTest::newRow("other answers empty") << q("A: x\nB:\nC:\nright: A\n") << 3 << "at least two";
    QTest::newRow("missing picture") << q("picture: nowhere.svg\n" + ok) << 5 << "nowhere.svg";
    // The path leads back to the picture that sourceErrors creates, so the refusal is due to the
    // path and not to a missing file.
    QTest::newRow("picture with a path") << q("picture: ../images/die.svg\n" + ok) << 5 << "without a path";
}

void TestKvBank::sourceErrors()
{
    QFETCH(QByteArray, source);
    QFETCH(int, line);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("images");
    // An empty file is enough here: the rows depend on whether the picture exists, not on what it
    // holds.
    QFile picture(dir.filePath("images/die.svg"));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    const kvbank::CompileResult r = kvbank::compileSource(source, dir.filePath("images"));
    // All errors are joined first, so that a row with none or several shows them with their lines
    // when it fails.
    QString all;
    for (const auto& e : r.errors)
        all += QStringLiteral("%1: %2\n").arg(e.line).arg(e.text);
    QVERIFY2(r.errors.size() == 1, qPrintable(all));
    QCOMPARE(r.errors[0].line, line);
    QVERIFY2(r.errors[0].text.contains(says), qPrintable(r.errors[0].text));
}

// Sources in the form the dump writes: compiling, writing, reading and dumping gives the same
// text, and doubtful but sound content is named by a warning on its line.
void TestKvBank::sourceBankSource_data()
{
    // Line numbers in this table count from the first line of the body; the test takes off the
    // header that it puts in front.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<int>>("warningLines");

    QTest::newRow("plain") << QByteArray("topic: Extrusion\n\nquestion: Which part shapes it?\ntopics: Extrusion\n"
                                         "A: The die\nB: The hopper\nright: A\n")
                           << QList<int>{};
    // Spaces at the ends of a text have to be written as \s, or they would be lost as padding. The
    // empty B keeps its line so that C and D stay at index 2 and 3.
    QTest::newRow("several topics, picture, markup and escapes")
        << QByteArray("topic: Extrusion\ntopic: Plastics materials\ntopic: caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\n\n"
                      "question: Why <i>thermo</i>plastics?\\nSecond line \\\\\\s\\s\ntopics: Extrusion; Plastics materials; caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\n"
                      "picture: die.svg\nA: \\sThey soften\nB: \nC: They are cheap\nD: H<sub>2</sub>O\nright: D\n")
        << QList<int>{};
    // A semicolon separates topics and a # starts a number, so these names, and an empty one,
    // cannot be written in a topics line. The dump has to fall back to #0, #1 and #2.
    QTest::newRow("topics a name cannot carry are numbered")
        << QByteArray("topic: \ntopic: #hash\ntopic: semi;colon\n\nquestion: q\ntopics: #0; #1; #2\nA: a\nB: b\nright: B\n")
        << QList<int>{};
    QTest::newRow("unused topic and untagged question warn")
        << QByteArray("topic: Extrusion\ntopic: Unused\n\nquestion: q\ntopics: Extrusion\nA: a\nB: b\nright: A\n\n"
                      "question: r\ntopics: \nA: a\nB: b\nright: B\n")
        << QList<int>{2, 10};
}

void TestKvBank::sourceBankSource()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<int>, warningLines);
    // The dump of an empty bank is just the opening text that every dump starts with. Taking it
    // from the code keeps the comparison below valid when its wording changes.
    const QByteArray header = kvbank::dumpBank(kvbank::Bank()).trimmed() + "\n\n";
    const QByteArray source = header + body;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("images");
    QFile picture(dir.filePath("images/die.svg"));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    const kvbank::CompileResult r = kvbank::compileSource(source, dir.filePath("images"));
    QVERIFY2(r.errors.empty(), qPrintable(r.errors.empty() ? QString() : r.errors[0].text));
    QList<int> lines;
    for (const auto& w : r.warnings)
        lines += w.line - int(header.count('\n'));
    // Both lists are sorted because the order in which the compiler gives its warnings does not
    // matter here.
    std::sort(lines.begin(), lines.end());
    std::sort(warningLines.begin(), warningLines.end());
    QCOMPARE(lines, warningLines);
    // Runs the whole chain of compile, write, read and dump. Comparing lists of lines makes a
    // failure name the first line that differs instead of showing two long texts.
    QCOMPARE(QString::fromUtf8(kvbank::dumpBank(bankOf(bytesOf(r.bank)))).split(u'\n'), QString::fromUtf8(source).split(u'\n'));
}

void TestKvBank::oddBanksRoundTripByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("refusedLine");  // empty: the dump compiles back to the same bytes

    // Banks written elsewhere, in layouts this system never writes, but sound for a pupil.
    QTest::newRow("UTF-16 topics, mixed breaks, NUL")
        << BankBytes().i32(77674).i32(14).raw(QByteArray("\xFF\xFE" "a\0\r\0b\0\n\0\0\0z\0", 14))
               .i32(1).record({0, 1}, 1, " lead\\trail ", "", {"x", "y"}).b
        << QByteArray();
    // Five bytes: 80, CR, LF, a semicolon and a #. The 80 is not valid UTF-8, and the last line
    // has no break. This raw() argument is a C string, which ends at the first zero; the row above
    // passes a length of 14 because its bytes contain zeros.
    QTest::newRow("8-bit topics without last break")
        << BankBytes().i32(77674).i32(5).raw("\x80\r\n;#").i32(0).b << QByteArray();
    // With a question count of -2 the record behind it is no question. It has no answers and would
    // be refused as one, so the row passes only if its bytes are kept as a tail.
    QTest::newRow("negative lengths, hidden records, trailing bytes")
        << BankBytes().i32(77674).i32(-5).i32(-2).record({}, 0, "q", "", {}).b << QByteArray();
    // A lone surrogate such as U+DC00 has no UTF-8 form, and U+00A0 and U+3000 are white space
    // that trimming removes, so the dump must escape them. The bytes after the last record have to
    // survive as well.
    QTest::newRow("strings a text editor would spoil")
        << BankBytes::bank({"", " spaced ", "dup", "semi;colon"}).i32(2)
               .record({0, 1, 2, 3}, 4, QString("tab\there\r\nline") + QChar(0xDC00) + QChar(0xFEFF), "a\\b.png",
                       QStringList{"", "n", "", "", "m"})
               .record({2}, 0, QString(QChar(0x00A0)) + "no-break spaces" + QChar(0x3000), "", QStringList(5, "n"))
               .raw("tail").b
        << QByteArray();
    // Banks the test window would mishandle: the dump shows them, and compiling it names the
    // line of the fault.
    QTest::newRow("answer F")
        << BankBytes::bank({"a"}).i32(1).record({0}, 0, "q", "", {"x", "y", "z", "u", "v", "w"}).b << QByteArray("F: w");
    QTest::newRow("no right answer")
        << BankBytes::bank({"a"}).i32(1).record({0}, -1, "q", "", {"x", "y"}).b << QByteArray("right: none");
    // Only topic 0 has a name, so the dump must show bit 200 by its number. That bit is bit 0 of
    // byte 25 in the set.
    QTest::newRow("topic bit without a topic line")
        << BankBytes::bank({"a"}).i32(1).record({0, 200}, 0, "q", "", {"x", "y"}).b << QByteArray("topics: a; #200");
    // Put together by hand because record() writes the true number of answers and could not give
    // -3.
    QTest::newRow("negative answer count")
        << BankBytes::bank({"a"}).i32(1).topicSet({0}).i32(0).str("q").str("").i32(-3).b << QByteArray("question: q");
    // Four bytes: a, tab, b and a line break. The dump shows the tab as a backslash and a t, so
    // the expected line holds no real tab.
    QTest::newRow("tab inside an 8-bit topic")
        << BankBytes().i32(77674).i32(4).raw("a\tb\n").i32(1).record({0}, 0, "q", "", {"x", "y"}).b << QByteArray("topic: a\\tb");
}

void TestKvBank::oddBanksRoundTripByteForByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, refusedLine);
    const kvbank::Bank bank = bankOf(bytes);
    // Reader and writer must agree on the bytes before the text form is tried; a failure here has
    // nothing to do with dump or compiler.
    QCOMPARE(bytesOf(bank), bytes);
    const QByteArray text = kvbank::dumpBank(bank);
    const kvbank::CompileResult r = kvbank::compileSource(text);
    if (!refusedLine.isEmpty()) {
        const QList<QByteArray> lines = text.split('\n');
        QVERIFY2(lines.contains(refusedLine), text.constData());
        QVERIFY2(!r.errors.empty(), text.constData());
        // indexOf counts from 0 and error lines from 1. Only the first error is held to the line,
        // so others may follow it.
        QCOMPARE(r.errors[0].line, int(lines.indexOf(refusedLine)) + 1);
        return;
    }
    QVERIFY2(r.errors.empty(), qPrintable(r.errors.empty() ? QString() : r.errors[0].text));
    QCOMPARE(bytesOf(r.bank), bytes);
    // Equal bytes are not enough: the compiled bank must also give the same dump, or a dump edited
    // twice would drift.
    QCOMPARE(kvbank::dumpBank(r.bank), text);
}

// Any bank the reader accepts must either come back byte for byte or be refused at a line of
// its dump: random changes to real content find the characters and counts a hand-made table
// forgets.
void TestKvBank::mutatedBanksRoundTrip()
{
    QFile file(programFolder() + QStringLiteral("/questions/kelvora.qx"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    kvbank::Bank small = bankOf(file.readAll());
    // Twelve questions keep 600 rounds of dumping and compiling short. installedContent asks for
    // at least 100, so this only ever cuts.
    small.questions.resize(12);
    const QByteArray base = bytesOf(small);
    // The fixed seed makes a build repeat the same changes on each run, so a round number in a
    // failure can be reproduced.
    std::mt19937 rng(20261215);
    int accepted = 0, refused = 0;
    for (int round = 0; round < 600; ++round) {
        QByteArray bytes = base;
        // Two changes a round. One in five on average appends 1 to 9 copies of a random byte; the
        // others overwrite one byte.
        for (int k = 0; k < 2; ++k) {
            if (rng() % 5 == 0)
                bytes += QByteArray(1 + int(rng() % 9), char(rng()));
            else
                bytes[4 + qsizetype(rng() % uint32_t(bytes.size() - 4))] = char(rng());
        }
        kvbank::Bank bank;
        try {
            // Only kv::Error counts as a refusal. Another exception leaves the slot and fails the
            // test.
            bank = bankOf(bytes);
        } catch (const kv::Error&) {
            continue;  // refusing a bank is fine; only what is read must round-trip
        }
        const QByteArray text = kvbank::dumpBank(bank);
        const kvbank::CompileResult r = kvbank::compileSource(text);
        const qsizetype lines = text.count('\n');
        if (!r.errors.empty()) {
            ++refused;
            // A refusal is useful only if it leads to a line of the dump, so each error must lie
            // between 1 and the number of lines.
            for (const auto& e : r.errors)
                QVERIFY2(e.line >= 1 && e.line <= lines, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(e.text)));
            continue;
        }
        ++accepted;
        QVERIFY2(bytesOf(r.bank) == bytes, qPrintable(QStringLiteral("round %1").arg(round)));
    }
    // Keeps the test from passing on nothing: if the reader refused nearly all the changed banks,
    // the checks above would hardly run. Rounds it refused are in neither count.
    QVERIFY2(accepted > 100 && refused > 20, qPrintable(QStringLiteral("%1 accepted, %2 refused").arg(accepted).arg(refused)));
}

void TestKvBank::importsGift()
{
    const kvbank::ImportResult r = kvbank::importQuestions(kvbank::Interchange::Gift, fixture("sample.gift"));
    QVERIFY(!r.error);
    QCOMPARE(r.bank.topics, (QStringList{"Extrusion", "Plastics materials"}));
    // The empty braces after the topics are the picture field of describe(). GIFT's own signs,
    // such as { } = ~ and #, must arrive as plain text, while <i> stays markup and a bare &
    // becomes an entity.
    QCOMPARE(describe(r.bank), (QStringList{
        "[Extrusion] {} Which part of an extruder gives the product its shape? | The hopper / The die / The screw | right The die",
        "[Extrusion] {} A {curly} question: is 50% = half: or ~ # fine? | one / two / three | right two",
        "[Extrusion] {} Which is a <i>thermoplastic</i>? | Acrylic / Melamine formaldehyde / Urea formaldehyde | right Acrylic",
        "[Extrusion] {} The haul-off pulls the product at a _____ speed. | fast / steady / varying | right steady",
        "[Plastics materials] {} Which plastic &amp; which use: drain pipes? | Acrylic / PVC / Nylon | right PVC",
    }));
    // True/false, short answer, part marks, matching, numerical and six answers are left out;
    // dropped feedback and a gap in the sentence are named. Every note gives its line.
    QCOMPARE(linesOf(r.notes, "left out"), (QList<int>{15, 17, 19, 21, 29, 31}));
    QCOMPARE(linesOf(r.notes, "feedback"), (QList<int>{5, 13}));
    QCOMPARE(linesOf(r.notes, "_____"), (QList<int>{23}));
    // Six left out, two about feedback and one about the gap make nine, so there is no note beyond
    // those named above.
    QCOMPARE(r.notes.size(), size_t(9));
    // What is taken over compiles as it is.
    QVERIFY(kvbank::compileSource(kvbank::dumpBank(r.bank)).errors.empty());
}

void TestKvBank::importsMoodleXml()
{
    const kvbank::ImportResult r = kvbank::importQuestions(kvbank::Interchange::MoodleXml, fixture("sample.xml"));
    QVERIFY(!r.error);
    // The category gives the first topic, tags the others; the course's top category none.
    QCOMPARE(r.bank.topics, (QStringList{"Blow moulding", "Extrusion"}));
    // The question without a topic is kept with an empty topic list and not dropped.
    QCOMPARE(describe(r.bank), (QStringList{
        "[Blow moulding,Extrusion] {} What is the hot tube of plastic called? | The preform / The parison / The flash | right The parison",
        "[Blow moulding] {blow mould.svg} <p>What is labelled X?</p> | The mould &amp; its halves / The knife | right The mould &amp; its halves",
        "[] {} Is 1 &lt; 2? | Yes / No | right Yes",
    }));
    // The three are named one by one below, so no other question may be left out.
    QCOMPARE(linesOf(r.notes, "left out").size(), 3);
    QVERIFY(linesOf(r.notes, "\"TF\" left out: its type \"truefalse\"").size() == 1);
    QVERIFY(linesOf(r.notes, "\"Two right\" left out: answers with part marks").size() == 1);
    QVERIFY(linesOf(r.notes, "\"Short\" left out").size() == 1);
    QVERIFY(linesOf(r.notes, "negative marks").size() == 1);
    QVERIFY(linesOf(r.notes, "feedback").size() == 1);
    for (const auto& n : r.notes)
        QVERIFY2(n.line > 1, qPrintable(n.text));
}

void TestKvBank::refusesWhatIsNotMoodleXml_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("line");
    QTest::newRow("not XML") << QByteArray("<quiz>\n<question type=\"multichoice\">\n</quiz>\n") << 3;
    QTest::newRow("cut short") << QByteArray("<quiz>\n<question>\n") << 3;
    QTest::newRow("another root") << QByteArray("<?xml version=\"1.0\"?>\n<html/>\n") << 2;
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("deeply nested") << QByteArray("<quiz>") + QByteArray("<a>").repeated(100) << 1;
}

void TestKvBank::refusesWhatIsNotMoodleXml()
{
    QFETCH(QByteArray, input);
    QFETCH(int, line);
    const kvbank::ImportResult r = kvbank::importQuestions(kvbank::Interchange::MoodleXml, input);
    QVERIFY(r.error);
    QCOMPARE(r.error->line, line);
    // A refused file must not hand over the questions read before the fault.
    QVERIFY(r.bank.questions.empty());
}

// Out and back in gives the same questions, and a second trip gives the same file.
void TestKvBank::interchangeRoundTrips_data()
{
    // An empty "from" stands for the installed bank; otherwise it is a fixture, whose ending tells
    // the format it is read in.
    QTest::addColumn<bool>("gift");
    QTest::addColumn<QString>("from");
    QTest::newRow("GIFT fixture") << true << "sample.gift";
    QTest::newRow("Moodle XML fixture") << false << "sample.xml";
    QTest::newRow("GIFT, installed bank") << true << "";
    QTest::newRow("Moodle XML, installed bank") << false << "";
}

void TestKvBank::interchangeRoundTrips()
{
    QFETCH(bool, gift);
    QFETCH(QString, from);
    const auto format = gift ? kvbank::Interchange::Gift : kvbank::Interchange::MoodleXml;
    kvbank::Bank bank;
    if (from.isEmpty()) {
        QFile file(programFolder() + QStringLiteral("/questions/kelvora.qx"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        bank = bankOf(file.readAll());
    } else {
        const kvbank::ImportResult r = kvbank::importQuestions(from.endsWith("xml") ? kvbank::Interchange::MoodleXml
                                                                                    : kvbank::Interchange::Gift,
                                                               fixture(qPrintable(from)));
        QVERIFY(!r.error);
        bank = r.bank;
    }
    const QString images = programFolder() + QStringLiteral("/questions/images");
    const kvbank::ExportResult out = kvbank::exportQuestions(format, bank, images);
    const kvbank::ImportResult back = kvbank::importQuestions(format, out.output);
    QVERIFY(!back.error);
    // The importer must understand all that the exporter writes, so reading it back gives nothing
    // to remark on.
    QVERIFY2(back.notes.empty(), qPrintable(back.notes.empty() ? QString() : back.notes[0].text));
    // For GIFT only the first topic of a question is compared, as no more can travel. Picture
    // names are compared in both formats, so GIFT has to keep the name even though it cannot hold
    // the file.
    QCOMPARE(describe(back.bank), describe(bank, gift));
    // Compares the files themselves, which also catches changes that describe() leaves out, such
    // as the position of an empty answer.
    QCOMPARE(kvbank::exportQuestions(format, back.bank, images).output, out.output);

    // What cannot be carried is named per question: GIFT holds one category and no files.
    int multiTopic = 0, withPicture = 0;
    for (const TEWBQuestion& q : bank.questions) {
        int topics = 0;
        for (int t = 0; t < TTopicSet::MaxTopics; ++t)
            topics += q.TopicSet.contains(t);
        // One note is expected per question, not per lost topic, so a question with three topics
        // adds 1.
        multiTopic += topics > 1;
        withPicture += !q.PictureFile.isEmpty();
    }
    if (gift) {
        QCOMPARE(linesOf(out.notes, "not carried").size(), multiTopic);
        QCOMPARE(linesOf(out.notes, "GIFT cannot carry the file").size(), withPicture);
    } else {
        // Pictures travel inside the file when they are installed; a missing one is named.
        const int missing = int(linesOf(out.notes, "was not found").size());
        // Each picture must be accounted for exactly once, either as a file element or as a note
        // that it is missing.
        QCOMPARE(int(out.output.count("<file name=")) + missing, withPicture);
        // The pictures of a fixture are not in the installed folder, so all are missing:
        // sample.xml has one, giving 0 files and 1 note. The installed bank must miss none.
        QCOMPARE(missing, from.isEmpty() ? 0 : withPicture);
    }
}

void TestKvBank::toolRoundTripsTheInstalledBank()
{
    const QString tool = QStringLiteral(KV_BIN_DIR "/kvbank");
    const QString installed = programFolder() + QStringLiteral("/questions/kelvora.qx");
    QTemporaryDir dir;
    QProcess dump;
    dump.start(tool, {"dump", installed});
    // Also false when the tool cannot be started, so the exit code below is that of a real run.
    QVERIFY(dump.waitForFinished(30000));
    QCOMPARE(dump.exitCode(), 0);
    const QByteArray text = dump.readAllStandardOutput();
    QFile source(dir.filePath("bank.qsrc"));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(text);
    // Closing writes out what is still buffered; the tool would otherwise read a source cut short.
    source.close();

    const QString rebuilt = dir.filePath("again.qx");
    // execute() waits for the tool and returns a negative number when it cannot start, so 0 means
    // that it ran and succeeded.
    QCOMPARE(QProcess::execute(tool, {"compile", source.fileName(), "-o", rebuilt, "--images", programFolder() + "/questions/images"}), 0);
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
    // The bad "right" is the fourth line written above. File, line and "error:" must come in this
    // form.
    QVERIFY(QString::fromUtf8(compile.readAllStandardError()).contains(bad.fileName() + ":4: error:"));
    QVERIFY(!QFileInfo::exists(dir.filePath("bad.qx")));

    // Export and import through the tool: the file appears, and what could not be carried is
    // reported on standard error.
    const QString gift = dir.filePath("bank.gift");
    QProcess exportGift;
    exportGift.start(tool, {"export", installed, "--format", "gift", "-o", gift});
    QVERIFY(exportGift.waitForFinished(30000));
    QCOMPARE(exportGift.exitCode(), 0);
    QVERIFY(QString::fromUtf8(exportGift.readAllStandardError()).contains("GIFT cannot carry the file"));
    QProcess importGift;
    importGift.start(tool, {"import", gift, "-o", dir.filePath("from-gift.qsrc")});
    QVERIFY(importGift.waitForFinished(30000));
    QCOMPARE(importGift.exitCode(), 0);
    // A file that exists could still hold only the opening text, hence the check on its size.
    QVERIFY(QFileInfo(dir.filePath("from-gift.qsrc")).size() > 1000);
    // An unknown format must give 2, a different code from the 1 for a source with errors.
    QCOMPARE(QProcess::execute(tool, {"export", installed, "--format", "word", "-o", dir.filePath("x")}), 2);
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
    // A question with two topics counts for both, so the sum may exceed the number of questions.
    std::vector<int> perTopic(size_t(bank.topics.size()), 0);
    for (const TEWBQuestion& q : bank.questions) {
        // Indexes 0 to 4 are the letters A to E. The second loop over the questions indexes
        // Answers with this value directly and depends on this check having passed.
        QVERIFY2(q.CorrectAnswer >= 0 && q.CorrectAnswer <= 4, qPrintable(q.QuestionText));
        QVERIFY2(!q.Answers.value(q.CorrectAnswer).isEmpty(), qPrintable(q.QuestionText));
        QVERIFY2(!q.TopicSet.isEmpty(), qPrintable(q.QuestionText));
        for (int t = 0; t < bank.topics.size(); ++t)
            perTopic[size_t(t)] += q.TopicSet.contains(t);
        if (!q.PictureFile.isEmpty())
            QVERIFY2(QFileInfo::exists(programFolder() + "/questions/images/" + q.PictureFile), qPrintable(q.PictureFile));
    }
    // The first eight topics are the processes, in the order of the pages.
    QCOMPARE(bank.topics.size(), 9);
    // Topics 0 to 7 need 15 questions each; the ninth, at index 8, needs 10.
    for (int t = 0; t < bank.topics.size(); ++t)
        QVERIFY2(perTopic[size_t(t)] >= (t < 8 ? 15 : 10), qPrintable(bank.topics[t]));

    // A pupil must not be able to pass by picking the longest answer, nor by spotting the one
    // answer that repeats the question's words.
    int keyLongest = 0;
    std::vector<int> pictures(size_t(bank.topics.size()), 0);
    for (const TEWBQuestion& q : bank.questions) {
        const QString key = plainText(q.Answers[q.CorrectAnswer]);
        // Lengths are compared without tags, and a tie still counts as longest: a key of 12
        // characters beside answers of 12 and 9 is counted.
        bool longest = true;
        QSet<QString> others;
        for (qsizetype i = 0; i < q.Answers.size(); ++i) {
            if (i == q.CorrectAnswer || q.Answers[i].isEmpty())
                continue;
            longest = longest && key.size() >= plainText(q.Answers[i]).size();
            others.unite(contentWords(q.Answers[i]));
        }
        keyLongest += longest;
        // What remains are words shared by question and key that no other answer has. With "mould"
        // in the question and the key it is a giveaway, unless a wrong answer says "mould" or
        // "moulds" too.
        const QSet<QString> giveaway = contentWords(q.QuestionText).intersect(contentWords(key)).subtract(others);
        QVERIFY2(giveaway.isEmpty(), qPrintable(q.QuestionText + " / " + QStringList(giveaway.values()).join(", ")));
        for (int t = 0; t < bank.topics.size(); ++t)
            if (!q.PictureFile.isEmpty() && q.TopicSet.contains(t))
                ++pictures[size_t(t)];
    }
    // These lines only report, so that an author sees how near the bank is to the limits checked
    // below.
    qInfo("%d questions; the key is the longest answer (or tied) in %d (%.1f%%)", int(bank.questions.size()),
          keyLongest, 100.0 * keyLongest / double(bank.questions.size()));
    for (int t = 0; t < bank.topics.size(); ++t)
        qInfo("  %s: %d questions, %d with a picture", qPrintable(bank.topics[t]), perTopic[size_t(t)], pictures[size_t(t)]);
    // At most a third, in whole numbers: of 120 questions 40 may have the longest key, as 3 * 40
    // is 120, but not 41.
    QVERIFY(3 * keyLongest <= int(bank.questions.size()));
    // Only the eight process topics need a picture; the ninth is left out on purpose by the bound.
    for (int t = 0; t < 8; ++t)
        QVERIFY2(pictures[size_t(t)] >= 1, qPrintable(bank.topics[t]));
    QVERIFY(QFileInfo::exists(programFolder() + "/questions/images/button.png"));
    QFile page(programFolder() + "/questions/qtemplate.html");
    QVERIFY(page.open(QIODevice::ReadOnly));
    // The page must contain an element id spelled exactly so, quotes included; single quotes would
    // fail.
    QVERIFY(page.readAll().contains("id=\"question\""));
}

QTEST_GUILESS_MAIN(TestKvBank)
#include "tst_kvbank.moc"
