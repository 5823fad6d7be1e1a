// The question bank file, its records, their HTML and judging, the course of a test without
// a window, and the answer strip's pixels.
#include "BankBytes.h"

#include "tests/AnswerStrip.h"
#include "tests/TestFlow.h"
#include "tests/ewb_Questions.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <optional>

namespace {

// Counts the entries Linux lists for this process. The listing opens a descriptor of its own,
// which is counted on each call, so the number has meaning only when compared with another result
// of this function. Without QDir::System, sockets and pipes stay out; an open bank is a regular
// file and is counted.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// A flow that records what a window would have been asked to do.
struct RecordingFlow : TTestFlow {
    QStringList calls;
    void DrawAnswerStrip() override { calls += QStringLiteral("strip"); }
    void ShowQuestion(int index) override { calls += QStringLiteral("show %1").arg(index); }
    void ShowResult(bool allCorrect) override { calls += allCorrect ? QStringLiteral("result right") : QStringLiteral("result wrong"); }
    void NoQuestionsFound() override { calls += QStringLiteral("none"); }
    QString take()
    {
        // Empties the record as it hands it over, so each comparison sees just the calls made
        // since the previous take(). A test calls it once without comparing to drop what LoadTest
        // caused.
        const QString s = calls.join(QStringLiteral(", "));
        calls.clear();
        return s;
    }
};

// Draws in the given order; when the script runs out every draw keeps the position as it is.
std::function<int(int)> scriptedDraws(std::deque<int> draws)
{
    // std::function copies the lambda it holds, so the script and the counter sit behind shared
    // pointers: every copy then goes on in the same sequence instead of starting again.
    auto script = std::make_shared<std::deque<int>>(std::move(draws));
    auto position = std::make_shared<int>(0);
    return [script, position](int n) {
        // The counter advances for scripted draws too. With an empty script and n = 3 the draws
        // are 0, 1, 2, so each question is exchanged with itself and the file order stays. This
        // holds as long as one draw is made per position, in ascending order.
        const int i = (*position)++ % n;
        if (script->empty())
            return i;
        const int j = script->front();
        script->pop_front();
        return j;
    };
}

// Builds the address a click on an answer gives when the page lies in that folder, since the
// fragments link to bare letters such as href="A". No such folder has to exist on disk.
QUrl answerUrl(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/opt/kelvora/questions/") + name);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. Before a slot with a matching
// _data function it calls that function, then runs the slot once for each row. All the tests share
// one temporary folder, which is removed together with the object.
class TestQuestionBank : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Saves the bytes in the shared folder and returns the path. Callers that leave the name out
    // get the same path each time, so a bank must be read before the next one is written.
    QString write(const BankBytes& bytes, const QString& name = QStringLiteral("bank.qx"))
    {
        const QString path = m_dir.filePath(name);
        // QVERIFY leaves the function with a plain return, which does not compile in a function
        // that has a result. qFatal ends the whole run instead.
        if (!bytes.saveTo(path))
            qFatal("cannot write fixture");
        return path;
    }

private slots:
    void topicBlock_data();
    void topicBlock();
    void readFailures_data();
    void readFailures();
    void hostileCountsFailFast();
    void wrongSignatureMessage();
    void recordLayout();
    void oldRecordLayout();
    void assignCopiesStoredMembersOnly();
    void fragments_data();
    void fragments();
    void judging_data();
    void judging();
    void filterKeepsSupersetsInFileOrder();
    void shuffleDrawsOncePerPosition();
    void limitKeepsTheFirstTen();
    void flowWithWrongAnswersAndReview();
    void flowAllCorrectAndSingleQuestion();
    void emptyTest();
    void answerTargets_data();
    void answerTargets();
    void answerStripPixels();
};

// ---- the topic block --------------------------------------------------------------------

void TestQuestionBank::topicBlock_data()
{
    QTest::addColumn<QByteArray>("block");  // length and text
    QTest::addColumn<QStringList>("topics");

    // The length field counts bytes, not characters, and covers any byte order mark: the row with
    // only a mark has length 3.
    auto sized = [](const QByteArray& text) { return BankBytes().i32(int32_t(text.size())).raw(text).b; };
    QTest::newRow("length 0") << BankBytes().i32(0).b << QStringList();
    // A negative length means no topics, as zero does, and is no error. Nothing may be skipped
    // after the field.
    QTest::newRow("length -5") << BankBytes().i32(-5).b << QStringList();
    QTest::newRow("CR LF after each") << sized("Extrusion\r\nCalendering\r\n") << QStringList{"Extrusion", "Calendering"};
    QTest::newRow("LF LF between") << sized("a\n\nb") << QStringList{"a", "", "b"};
    QTest::newRow("lone CR") << sized("a\rb") << QStringList{"a", "b"};
    QTest::newRow("LF CR is two breaks") << sized("a\n\rb") << QStringList{"a", "", "b"};
    // CR LF pairs split this into "a", "" and "". One empty piece at the end is dropped, the other
    // stays as a topic, so later topics keep their numbers.
    QTest::newRow("only the last break is dropped") << sized("a\r\n\r\n") << QStringList{"a", ""};
    QTest::newRow("untrimmed duplicates") << sized(" a \r\n a ") << QStringList{" a ", " a "};
    // The size is passed because QByteArray would otherwise stop at the first NUL. The text ends
    // after "b", yet the rest of the block must still be taken from the stream, or the count after
    // it would be misread.
    QTest::newRow("NUL ends the text") << sized(QByteArray("a\r\nb\0c\r\nd", 10)) << QStringList{"a", "b"};
    QTest::newRow("UTF-8 mark") << sized("\xEF\xBB\xBF" "Caf\xC3\xA9\r\nx") << QStringList{u8"Café", "x"};
    // The last character is U+2020, whose two bytes are both 0x20. Decoded byte by byte it would
    // turn into two spaces, and its value is the same in either byte order.
    QTest::newRow("UTF-16LE mark") << sized(QByteArray("\xFF\xFE" "a\0\r\0\n\0\x20\x20", 10))
                                   << QStringList{"a", QString(QChar(0x2020))};
    QTest::newRow("UTF-16BE mark") << sized(QByteArray("\xFE\xFF\0a\0\n\x20\x20", 8))
                                   << QStringList{"a", QString(QChar(0x2020))};
    // Without a mark the bytes are read as Windows-1252, where 0x80 is the euro sign. E9 A3 9C
    // would also be a valid UTF-8 sequence for a single character, so this row fails if UTF-8 is
    // tried first.
    QTest::newRow("8-bit code page") << sized("\x80 \xE9\xA3\x9C") << QStringList{u8"€ é£œ"};
    QTest::newRow("only a mark") << sized("\xEF\xBB\xBF") << QStringList();
}

void TestQuestionBank::topicBlock()
{
    QFETCH(QByteArray, block);
    QFETCH(QStringList, topics);
    // The question count directly follows the block, whatever its length field said.
    QByteArray bytes = block + BankBytes().i32(42).b;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TTopicHeader header;
    // Loading has to replace the old list even when the block is empty, so a leftover entry is put
    // there to show up if it survives.
    header.Topics = QStringList{"stale"};
    header.LoadFromStream(buffer);
    QCOMPARE(header.Topics, topics);
    // Getting 42 proves that exactly the block was consumed. One byte too many or too few would
    // shift this integer.
    QCOMPARE(kv::readInt32(buffer), 42);
}

// ---- failures ---------------------------------------------------------------------------

void TestQuestionBank::readFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // One topic and one record, with every string non-empty, so that each field has bytes to cut
    // into. The texts are short, which keeps the cut positions small.
    const QByteArray good = BankBytes::bank({"t"}).i32(1).record({0}, 1, "Q", "pic.png", {"a", "b"}).b;
    // Every prefix of a good bank that ends inside a field: signature, topic length, topic
    // text, count, topic set, correct answer, text count and units, picture, answer count, answer.
    const int cuts[] = {2, 6, 9, 13, 15, 20, 49, 53, 56, 59, 65, 77, 81, 84, 87, 90};
    for (int cut : cuts)
        QTest::addRow("cut at %d", cut) << good.left(cut);
    // Unlike the topic length, a negative count in front of a string is a read error and must not
    // pass as an empty text.
    QTest::newRow("negative text count")
        << BankBytes::bank({}).i32(1).topicSet({}).i32(0).i32(-1).b;
    // The answer count of 1 is valid here. The failure has to come from the length of the answer
    // itself.
    QTest::newRow("negative answer string count")
        << BankBytes::bank({}).i32(1).topicSet({}).i32(0).str("q").str("").i32(1).i32(-3).b;
}

void TestQuestionBank::readFailures()
{
    QFETCH(QByteArray, bytes);
    const QString path = write(BankBytes().raw(bytes));
    // Taken after the fixture is written and closed, so any difference at the end comes from
    // reading.
    const int before = openDescriptors();
    RecordingFlow flow;
    try {
        flow.ReadQuestions(path, TTopicSet());
        QFAIL("a cut or invalid bank was read");
    } catch (const EBadFile&) {
        QFAIL("the failure must be the read failure, not a bad signature");
    } catch (const kv::Error& e) {
        QCOMPARE(e.message(), QStringLiteral("Stream read error"));
    }
    // The flow is still alive here, so an equal count shows that ReadQuestions closed the bank
    // while the error passed through it, not that a destructor tidied up later.
    QCOMPARE(openDescriptors(), before);
}

void TestQuestionBank::hostileCountsFailFast()
{
    // Each case claims far more data than follows. A reader that reserves memory by the claimed
    // count would ask for gigabytes first: 0x7FFFFFFF UTF-16 units are 4294967294 bytes, a product
    // that no longer fits a signed 32-bit integer either.
    struct Case { const char* name; BankBytes bytes; };
    const Case cases[] = {
        {"topic length", BankBytes().i32(77674).i32(0x7FFFFFF0).raw("abc")},
        {"text count", BankBytes::bank({}).i32(1).topicSet({}).i32(0).i32(0x7FFFFFFF).raw("ab")},
        {"answer count", BankBytes::bank({}).i32(1).topicSet({}).i32(0).str("q").str("").i32(0x7FFFFFFF).str("a")},
        {"question count", BankBytes::bank({}).i32(0x7FFFFFFF).record({}, 0, "q", "", {"a"})},
    };
    for (const Case& c : cases) {
        const QString path = write(c.bytes);
        RecordingFlow flow;
        try {
            // The question count case holds one complete record, so the first question loads and
            // the failure comes when the second is read.
            flow.ReadQuestions(path, TTopicSet());
            QFAIL(c.name);
        } catch (const kv::Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Stream read error"));
        }
    }
    // A sequential stream cannot be asked for its size; it must still fail, in pieces.
    class Pipe : public QBuffer {
    public:
        using QBuffer::QBuffer;
        // Makes the buffer claim to be a pipe, so the reader cannot compare the count with the
        // bytes left. The buffer has two units where 2147483647 are announced.
        bool isSequential() const override { return true; }
    };
    QByteArray bytes = BankBytes().i32(0x7FFFFFFF).raw("abcd").b;
    Pipe pipe(&bytes);
    pipe.open(QIODevice::ReadOnly);
    QVERIFY_THROWS_EXCEPTION(kv::Error, kv::readUtf16String(pipe));
}

void TestQuestionBank::wrongSignatureMessage()
{
    // The last value is 77674, the signature used elsewhere in these tests, shifted left by one
    // byte. 77672 is refused here as a bank signature, although LoadFromStream accepts it as the
    // version of a single record.
    for (int32_t signature : {77672, 0, 0x12F6A00}) {
        const QString path = write(BankBytes::bank({"a"}, signature).i32(0), QStringLiteral("Old bank.qx"));
        RecordingFlow flow;
        try {
            flow.LoadTest(path, TTopicSet());
            QFAIL("a wrong signature was accepted");
        } catch (const EBadFile& e) {
            // The message starts with the file name without its folder, followed by CR LF. The
            // name contains a space to show that it comes through unchanged.
            QCOMPARE(e.message(), QStringLiteral("Old bank.qx\r\nThis is not a valid question file."));
        }
    }
    RecordingFlow flow;
    // No test writes this name, so the open itself fails, and that too must arrive as kv::Error.
    QVERIFY_THROWS_EXCEPTION(kv::Error, flow.LoadTest(m_dir.filePath("missing.qx"), TTopicSet()));
}

// ---- records ----------------------------------------------------------------------------

void TestQuestionBank::recordLayout()
{
    TEWBQuestion original;
    original.TopicSet.include(0);
    original.TopicSet.include(9);
    original.TopicSet.include(255);
    original.CorrectAnswer = 3;
    // A lone high surrogate is not valid UTF-16. It survives only if the units are stored as they
    // are; a detour through UTF-8 would replace it.
    original.QuestionText = QStringLiteral("Which <b>one</b>? ") + QChar(0xD800);
    original.PictureFile = QStringLiteral("die cross section.png");
    original.Answers = QStringList{"x", "", "z"};

    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    original.SaveToStream(out);
    // Text before picture, although the record declares them the other way round.
    const QByteArray expected = BankBytes()
        .topicSet({0, 9, 255}).i32(3).str(original.QuestionText).str(original.PictureFile)
        .i32(3).str("x").str("").str("z").b;
    QCOMPARE(bytes, expected);

    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TEWBQuestion read;
    // AnswerState belongs to the running test and is not in the stream. Set to 2 beforehand, it
    // must still be 2 after loading.
    read.AnswerState = 2;
    read.LoadFromStream(in);
    QVERIFY(read.sameStoredMembers(original));
    QCOMPARE(read.AnswerState, uint8_t(2));
    // The reader must stop exactly at the end of its record, because the next one in a bank
    // follows without a separator.
    QCOMPARE(in.pos(), bytes.size());

    // A record without answers has none, not the five empty ones of a new record.
    QByteArray bare = BankBytes().record({}, -1, "", "", {}).b;
    QBuffer bareIn(&bare);
    bareIn.open(QIODevice::ReadOnly);
    TEWBQuestion fresh;
    // Shows first that a new question starts with filled members. Otherwise the empty results
    // after loading would prove nothing.
    QCOMPARE(fresh.Answers.size(), 5);
    QCOMPARE(fresh.QuestionText, QStringLiteral("Enter the text for the question"));
    fresh.LoadFromStream(bareIn);
    QVERIFY(fresh.Answers.isEmpty());
    QVERIFY(fresh.PictureFile.isEmpty());
    QCOMPARE(fresh.CorrectAnswer, -1);
}

void TestQuestionBank::oldRecordLayout()
{
    const QByteArray head = BankBytes().topicSet({2}).i32(1).b;
    const QByteArray tail = BankBytes().str("q").str("p.png").i32(2).str("a").str("b").b;
    QByteArray current = head + tail;
    // In version 77672 a record has 16 more bytes between the correct answer and the text. The
    // filler is not zero, so a reader that fails to skip them takes 0x55555555 as the text count
    // and fails instead of finding an empty text.
    QByteArray old = head + QByteArray(16, '\x55') + tail;

    auto load = [](QByteArray& bytes, std::optional<int32_t> version) {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TEWBQuestion q;
        if (version)
            q.LoadFromStream(in, *version);
        else
            q.LoadFromStream(in);
        // Comparing members alone would miss bytes left over at the end. The lambda returns a
        // value, so QVERIFY cannot be used inside it.
        if (in.pos() != bytes.size())
            qFatal("record not read to its end");
        return q;
    };
    const TEWBQuestion reference = load(current, std::nullopt);
    QVERIFY(load(old, 77672).sameStoredMembers(reference));
    QVERIFY(load(current, 77674).sameStoredMembers(reference));
    // Just 77672 selects the older layout in these checks; an unknown version such as 5 is read
    // like the current one.
    QVERIFY(load(current, 5).sameStoredMembers(reference));
}

void TestQuestionBank::assignCopiesStoredMembersOnly()
{
    TEWBQuestion source;
    source.TopicSet.include(7);
    source.CorrectAnswer = 2;
    source.PictureFile = "p.png";
    source.QuestionText = "q";
    source.Answers = {"a"};
    source.AnswerState = 1;

    TEWBQuestion target;
    target.AnswerState = 2;
    // The two states differ, 1 in the source and 2 in the target, so copying the state by mistake
    // would be seen.
    target.Assign(&source);
    QVERIFY(target.sameStoredMembers(source));
    QCOMPARE(target.AnswerState, uint8_t(2));

    TEWBQuestion untouched;
    TBaseQuestion base;
    // A question of the base type carries none of these members, and null carries nothing. Both
    // calls must leave the target with the values of a new question.
    untouched.Assign(&base);
    untouched.Assign(nullptr);
    QVERIFY(untouched.sameStoredMembers(TEWBQuestion()));
}

// ---- HTML and judging -------------------------------------------------------------------

void TestQuestionBank::fragments_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("print");

    const QString button = "<img src=\"images/button.png\" alt=\"\" /></a>";
    // Empty answers are left out, but the letters keep the stored positions: the third answer is
    // still C, the letter CheckAnswer expects for index 2. The printed list has no letters and
    // numbers its items afresh, so there the same answer is number 2.
    QTest::newRow("picture, A and C")
        << "die 2.png" << QStringList{"one", "", "three<sup>2</sup>", "", ""} << 0
        << "<h1>Question 1</h1><p><img src=\"images/die 2.png\"></p><p>T<br>x</p>"
           "<div class=\"ans\"><a href=\"A\">" + button + "one</div>"
           "<div class=\"ans\"><a href=\"C\">" + button + "three<sup>2</sup></div>"
        << "<h2>Question 1</h2><p><img src=\"images/die 2.png\"></p><p>T<br>x</p><ol><li>one</li><li>three<sup>2</sup></li></ol>";
    // Position 9 is shown as question 10, and an empty picture name leaves out the whole picture
    // paragraph. The print keeps its empty list element.
    QTest::newRow("no answers") << "" << QStringList{} << 9
        << "<h1>Question 10</h1><p>T<br>x</p>" << "<h2>Question 10</h2><p>T<br>x</p><ol></ol>";
    QTest::newRow("only empty answers") << "" << QStringList{"", ""} << 0
        << "<h1>Question 1</h1><p>T<br>x</p>" << "<h2>Question 1</h2><p>T<br>x</p><ol></ol>";
    QTest::newRow("a sixth answer") << "" << QStringList{"1", "2", "3", "4", "5", "6"} << 2
        << "<h1>Question 3</h1><p>T<br>x</p>"
           "<div class=\"ans\"><a href=\"A\">" + button + "1</div><div class=\"ans\"><a href=\"B\">" + button + "2</div>"
           "<div class=\"ans\"><a href=\"C\">" + button + "3</div><div class=\"ans\"><a href=\"D\">" + button + "4</div>"
           "<div class=\"ans\"><a href=\"E\">" + button + "5</div><div class=\"ans\"><a href=\"F\">" + button + "6</div>"
        << "<h2>Question 3</h2><p>T<br>x</p><ol><li>1</li><li>2</li><li>3</li><li>4</li><li>5</li><li>6</li></ol>";
}

void TestQuestionBank::fragments()
{
    QFETCH(QString, picture);
    QFETCH(QStringList, answers);
    QFETCH(int, position);
    QFETCH(QString, screen);
    QFETCH(QString, print);
    TEWBQuestion q;
    q.QuestionText = "T<br>x";
    q.PictureFile = picture;
    q.Answers = answers;
    QCOMPARE(q.ScreenHTML(position), screen);
    // ScreenHTML takes a position counted from 0 and PrintHTML a number counted from 1, so the two
    // calls differ by one to show the same question number.
    QCOMPARE(q.PrintHTML(position + 1), print);
}

void TestQuestionBank::judging_data()
{
    QTest::addColumn<int>("correct");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("state");
    QTest::newRow("B right") << 1 << "B" << 1;
    QTest::newRow("lower case") << 1 << "b" << 2;
    QTest::newRow("other letter") << 1 << "C" << 2;
    QTest::newRow("longer text") << 1 << "BB" << 2;
    QTest::newRow("A") << 0 << "A" << 1;
    QTest::newRow("E") << 4 << "E" << 1;
    QTest::newRow("none set") << -1 << "A" << 2;
    // The HTML offers a sixth answer as F, but judging knows A to E only, so F is wrong even when
    // index 5 is stored as correct.
    QTest::newRow("sixth answer") << 5 << "F" << 2;
}

void TestQuestionBank::judging()
{
    QFETCH(int, correct);
    QFETCH(QString, letter);
    QFETCH(int, state);
    TEWBQuestion q;
    q.CorrectAnswer = correct;
    q.CheckAnswer(letter);
    QCOMPARE(int(q.AnswerState), state);
    // Judged again, the latest answer counts.
    q.CheckAnswer(correct >= 0 && correct <= 4 ? QString(QChar('A' + correct)) : "A");
    // For correct = 1 the second letter is 'A' + 1 = 'B', which turns an earlier 2 into 1. Where
    // no letter can be right, at -1 and 5, the state stays 2.
    QCOMPARE(int(q.AnswerState), correct >= 0 && correct <= 4 ? 1 : 2);
}

// ---- the course of a test ---------------------------------------------------------------

void TestQuestionBank::filterKeepsSupersetsInFileOrder()
{
    const QString path = write(BankBytes::bank({"a", "b", "c"}).i32(5)
        .record({1}, 0, "q0", "", {"x"}).record({0}, 0, "q1", "", {"x"})
        .record({0, 1, 2}, 0, "q2", "", {"x"}).record({}, 0, "q3", "", {"x"})
        .record({1, 2}, 0, "q4", "", {"x"}));
    auto texts = [](const TTestFlow& f) {
        QStringList t;
        for (const auto& q : f.FQuestions)
            t += q->QuestionText;
        return t;
    };
    RecordingFlow flow;
    // A question passes when its topic set contains all the wanted topics; more topics do no harm.
    // With {1} wanted, q1 has {0} and q3 has none, so both drop out.
    flow.ReadQuestions(path, TTopicSet::single(1));
    QCOMPARE(texts(flow), (QStringList{"q0", "q2", "q4"}));
    QCOMPARE(flow.FTopicHeader.Topics, (QStringList{"a", "b", "c"}));
    TTopicSet two;
    two.include(1);
    two.include(2);
    // The same flow reads again, so the old questions must be replaced and not added to.
    flow.ReadQuestions(path, two);
    QCOMPARE(texts(flow), (QStringList{"q2", "q4"}));
    // The empty set is contained in every set, so no wish for a topic lets all five through, even
    // q3 without topics.
    flow.ReadQuestions(path, TTopicSet());
    QCOMPARE(flow.count(), 5);
}

void TestQuestionBank::shuffleDrawsOncePerPosition()
{
    RecordingFlow flow;
    for (int i = 0; i < 3; ++i) {
        flow.FQuestions.push_back(std::make_unique<TEWBQuestion>());
        flow.FQuestions.back()->QuestionText = QString::number(i);
    }
    // Position i is exchanged with the drawn j: 2,0,1 gives 1 0 2 (Fisher-Yates would not).
    flow.FRandom = scriptedDraws({2, 0, 1});
    // Starting from 0 1 2: exchanging 0 with 2 gives 2 1 0, then 1 with 0 gives 1 2 0, then 2 with
    // 1 gives 1 0 2. Each draw may name any position, also one already passed.
    flow.ShuffleQuestions();
    QStringList order;
    for (const auto& q : flow.FQuestions)
        order += q->QuestionText;
    QCOMPARE(order, (QStringList{"1", "0", "2"}));

    RecordingFlow empty;
    empty.FRandom = [](int) -> int { qFatal("no draw for an empty test"); };
    empty.ShuffleQuestions();
}

void TestQuestionBank::limitKeepsTheFirstTen()
{
    for (int n : {25, 10, 3}) {
        BankBytes bytes = BankBytes::bank({"t"}).i32(n);
        for (int i = 0; i < n; ++i)
            bytes.record({0}, 0, QString::number(i), "", {"a"});
        const QString path = write(bytes);
        RecordingFlow flow;
        flow.FRandom = scriptedDraws({});
        flow.LoadTest(path, TTopicSet::single(0));
        QCOMPARE(flow.count(), std::min(n, 10));
        // Texts are the numbers from 0 on, so 25 questions end with "9" after the cut and 3 end
        // with "2". An undisturbed order is needed for this, hence the empty script.
        QCOMPARE(flow.FQuestions.back()->QuestionText, QString::number(std::min(n, 10) - 1));
        // LoadTest paints the strip but does not show the first question itself; that is left to
        // the caller.
        QCOMPARE(flow.take(), QStringLiteral("strip"));
    }
}

void TestQuestionBank::flowWithWrongAnswersAndReview()
{
    // Three questions; B is right for each.
    const QString path = write(BankBytes::bank({"t"}).i32(3)
        .record({0}, 1, "q0", "", {"a", "b"}).record({0}, 1, "q1", "", {"a", "b"})
        .record({0}, 1, "q2", "", {"a", "b"}));
    RecordingFlow flow;
    flow.FRandom = scriptedDraws({});
    flow.LoadTest(path, TTopicSet());
    flow.take();

    // First pass: the strip ignores the mouse.
    QVERIFY(flow.AnswerNavigation(answerUrl("B")));
    // Cells are 30 pixels wide, so x = 45 lies in cell 1, which has no answer yet.
    QVERIFY(!flow.CellCanBeReasked(45));
    QVERIFY(flow.AnswerNavigation(answerUrl("A")));
    QCOMPARE(flow.take(), QStringLiteral("strip, show 1, strip, show 2"));
    QVERIFY(flow.AnswerNavigation(answerUrl("B")));
    QCOMPARE(flow.take(), QStringLiteral("strip, result wrong"));
    QVERIFY(flow.FFinished && flow.FResultShown);
    // After the last answer the position stays on the last question and does not run past the end.
    QCOMPARE(flow.FCurrent, 2);

    // Review: only the crossed cell reacts.
    QVERIFY(!flow.CellCanBeReasked(5));
    QVERIFY(flow.CellCanBeReasked(30));
    QVERIFY(flow.CellCanBeReasked(59));
    QVERIFY(!flow.CellCanBeReasked(60));
    // 95 / 30 is cell 3, but there are three questions, 0 to 2. A click in the unused part of the
    // strip must not reach past the list.
    QVERIFY(!flow.CellCanBeReasked(95));
    flow.ReaskCell(75);
    QCOMPARE(flow.take(), QString());
    flow.ReaskCell(40);
    // Here the question is shown before the strip is painted, the reverse of the first pass.
    QCOMPARE(flow.take(), QStringLiteral("show 1, strip"));
    QCOMPARE(flow.FCurrent, 1);

    // Wrong again: the question stays, still crossed.
    QVERIFY(flow.AnswerNavigation(answerUrl("C")));
    QCOMPARE(flow.take(), QStringLiteral("strip"));
    QCOMPARE(flow.FQuestions[1]->AnswerState, uint8_t(2));
    QVERIFY(flow.AnswerNavigation(answerUrl("B")));
    // A right answer in review leads straight to the result once no crossed question is left.
    QCOMPARE(flow.take(), QStringLiteral("strip, result right"));
    QVERIFY(!flow.CellCanBeReasked(40));
}

void TestQuestionBank::flowAllCorrectAndSingleQuestion()
{
    const QString path = write(BankBytes::bank({"t"}).i32(2)
        .record({0}, 0, "q0", "", {"a"}).record({}, 0, "q1", "", {"a"}));
    RecordingFlow flow;
    // The filter leaves one question out of two, so the default random source cannot change the
    // outcome.
    flow.LoadTest(path, TTopicSet::single(0));
    flow.take();
    QCOMPARE(flow.count(), 1);
    QVERIFY(flow.AnswerNavigation(answerUrl("A")));
    QCOMPARE(flow.take(), QStringLiteral("strip, result right"));
    QVERIFY(flow.FFinished);
    // All right: no red frame and nothing to re-ask.
    const QImage strip = flow.AnswerStripImage();
    // The point (15, 1) is in the middle of the top row of cell 0, where a frame around that cell
    // would run.
    QCOMPARE(strip.pixelColor(15, 1), QColor(Qt::white));
    QVERIFY(!flow.CellCanBeReasked(10));
}

void TestQuestionBank::emptyTest()
{
    const QString path = write(BankBytes::bank({"t", "u"}).i32(1).record({0}, 0, "q", "", {"a"}));
    RecordingFlow flow;
    flow.LoadTest(path, TTopicSet::single(1));
    QCOMPARE(flow.take(), QStringLiteral("strip, none"));
    // With no questions there is no wrong one, so the check holds for the empty list.
    QVERIFY(flow.AllCorrect());
    // An answer in an empty test judges nothing and shows the result.
    QVERIFY(flow.AnswerNavigation(answerUrl("A")));
    QCOMPARE(flow.take(), QStringLiteral("strip, result right"));
}

void TestQuestionBank::answerTargets_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("answer");
    QTest::newRow("letter") << answerUrl("B") << true;
    // Acceptance depends on the first letter of the file name, A to E, not on the whole name.
    // Judging then compares the full text, so a page like this counts as a wrong answer.
    QTest::newRow("E-anything") << answerUrl("Ergonomics.html") << true;
    QTest::newRow("F") << answerUrl("F") << false;
    QTest::newRow("lower case") << answerUrl("b") << false;
    QTest::newRow("template") << answerUrl("qtemplate.html") << false;
    QTest::newRow("folder") << QUrl::fromLocalFile("/opt/kelvora/questions/") << false;
    // The capitals in the folders must not count; the file name starts with a small letter.
    QTest::newRow("capital folder, page") << QUrl::fromLocalFile("/A/B/c.html") << false;
    // The path ends in a valid letter, but the address is not a local file.
    QTest::newRow("web address") << QUrl("http://example.com/A") << false;
    QTest::newRow("about") << QUrl("about:blank") << false;
}

void TestQuestionBank::answerTargets()
{
    QFETCH(QUrl, url);
    QFETCH(bool, answer);
    // A is right, so every letter the rule accepts here is judged wrong.
    const QString path = write(BankBytes::bank({}).i32(1).record({}, 0, "q", "", {"a", "b"}));
    RecordingFlow flow;
    flow.LoadTest(path, TTopicSet());
    QCOMPARE(flow.AnswerNavigation(url), answer);
    // State 0 means that a refused address left the question unjudged, so the return value and the
    // judging agree.
    QCOMPARE(int(flow.FQuestions[0]->AnswerState), answer ? 2 : 0);
}

// ---- the answer strip -------------------------------------------------------------------

void TestQuestionBank::answerStripPixels()
{
    const QImage tick = kv::tickPicture();
    const QImage cross = kv::crossPicture();
    QCOMPARE(tick.size(), QSize(15, 15));
    QCOMPARE(cross.size(), QSize(15, 15));
    for (const QImage& mark : {tick, cross}) {
        QSet<QRgb> colours;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 15; ++x)
                colours.insert(mark.pixel(x, y));
        QVERIFY(colours.size() <= 16);
        QCOMPARE(mark.pixelColor(0, 0), QColor(Qt::white));
    }

    const QImage strip = kv::paintAnswerStrip({1, 2, 0}, 1);
    // Ten cells of 30 pixels plus the closing edge make 301. The frame takes rows 0 to 29, and row
    // 30 below it stays white.
    QCOMPARE(strip.size(), QSize(301, 31));
    auto at = [&](int x, int y) { return strip.pixelColor(x, y); };
    const QColor black(Qt::black), white(Qt::white), red(Qt::red);
    // The frame of ten cells, whatever the number of questions.
    for (auto [x, y] : {std::pair{0, 0}, {300, 0}, {0, 29}, {300, 29}, {150, 0}, {250, 29}, {0, 15}, {300, 15}})
        QCOMPARE(at(x, y), black);
    for (int x : {0, 150, 300})
        QCOMPARE(at(x, 30), white);
    // Cell edges for the three questions only.
    for (int x : {30, 60, 90})
        for (int y : {1, 15, 28})
            QCOMPARE(at(x, y), black);
    QCOMPARE(at(120, 15), white);
    // The marks at (30i + 10, 13), whole.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            QCOMPARE(at(10 + x, 13 + y), tick.pixelColor(x, y));
            QCOMPARE(at(40 + x, 13 + y), cross.pixelColor(x, y));
            // Cell 2 has state 0 and must have no mark. The rows stop at 15 + 12 = 27; without the
            // limit y = 14 would reach row 29, the black bottom line.
            QCOMPARE(at(70 + x, 15 + std::min(y, 12)), white);
        }
    // Numbers in the top-left of each used cell, none in an unused one.
    auto inked = [&](int x0) {
        // The scan leaves out row 0, the frame, and begins two pixels to the right of x0, so
        // neither the black edge at x0 nor the red line beside it is taken for a digit.
        for (int y = 1; y < 14; ++y)
            for (int x = x0 + 2; x < x0 + 10; ++x)
                if (at(x, y).lightness() < 128)
                    return true;
        return false;
    };
    QVERIFY(inked(0) && inked(30) && inked(60));
    QVERIFY(!inked(90));
    // The red frame just inside cell 1: x 31..59, y 1..28.
    for (auto [x, y] : {std::pair{31, 1}, {59, 1}, {31, 28}, {59, 28}, {45, 1}, {31, 20}})
        QCOMPARE(at(x, y), red);
    QCOMPARE(at(30, 1), black);
    QCOMPARE(at(60, 28), black);
    QCOMPARE(at(45, 29), black);
    // One pixel inside the corner (31, 28) is white again, so the red frame is a single pixel
    // thick.
    QCOMPARE(at(32, 27), white);

    // Ten questions: the last edge lies on the frame; no frame when none is asked for.
    const QImage full = kv::paintAnswerStrip(std::vector<uint8_t>(10, 0), -1);
    QCOMPARE(full.pixelColor(270, 15), black);
    // A current index of -1 selects no cell. The point lies in the top row of cell 9, where a red
    // frame would show if the index were wrongly taken as the last one.
    QCOMPARE(full.pixelColor(275, 1), white);
}

// The class uses Q_OBJECT in a source file, so the moc output has to be included here, after the
// class is declared.
QTEST_MAIN(TestQuestionBank)
#include "tst_questionbank.moc"
