/*
 * Runs one test from bank file to result. LoadTest fills FQuestions, then shuffles and trims it.
 * After that, answers arrive as page navigations: AnswerNavigation marks the question at FCurrent
 * and NextQuestion moves on, or ends the test after the last one. FFinished then stays set, so a
 * question brought back by ReaskCell is judged without the test advancing.
 */
#include "tests/TestFlow.h"

#include "tests/AnswerStrip.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <random>

QString TTestFlow::notAQuestionFileText(const QString& path)
{
    return QFileInfo(path).fileName() + QStringLiteral("\r\n")
        + QCoreApplication::translate("TTestFrm", "This is not a valid question file.");
}

void TTestFlow::LoadTest(const QString& path, const TTopicSet& filter)
{
    FQuestions.clear();
    ReadQuestions(path, filter);
    // Shuffling comes before trimming, so with 30 matching questions the ten kept come from all
    // 30, not from the first ten in the file.
    ShuffleQuestions();
    LimitQuestions();
    FCurrent = 0;
    FFinished = false;
    FResultShown = false;
    DrawAnswerStrip();
    if (FQuestions.empty())
        NoQuestionsFound();
}

void TTestFlow::ReadQuestions(const QString& path, const TTopicSet& filter)
{
    FQuestions.clear();
    // The bank is read whole and parsed from memory: a file asked for its size before every
    // string (to refuse impossible lengths) costs a system call each time.
    QByteArray bytes;
    {
        QFile bank(path);  // closed on every path by its destructor
        kv::openForReading(bank);
        bytes = bank.readAll();
    }
    // The buffer reads from bytes without copying it, so bytes has to outlive it.
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    if (kv::readInt32(file) != QuestionBankSignature)
        throw EBadFile(notAQuestionFileText(path));
    FTopicHeader.LoadFromStream(file);
    const int32_t count = kv::readInt32(file);
    for (int32_t i = 0; i < count; ++i) {
        auto question = std::make_unique<TEWBQuestion>();
        // Records carry no length of their own, so one the filter rejects must still be read in
        // full to reach the next.
        question->LoadFromStream(file);
        // A question stays when it has every topic of the filter; an empty filter keeps them all.
        if (filter.isSubsetOf(question->TopicSet))
            FQuestions.push_back(std::move(question));
    }
}

// One draw per position from the whole list, as the tests have always been shuffled; this
// is deliberately not the Fisher-Yates scheme.
void TTestFlow::ShuffleQuestions()
{
    std::function<int(int)> draw = FRandom;
    std::mt19937 generator;
    if (!draw) {
        generator.seed(uint32_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
        draw = [&generator](int n) { return std::uniform_int_distribution<int>(0, n - 1)(generator); };
    }
    const int n = count();
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i) {
        // The result is used as an index unchecked, so FRandom must stay within 0..n-1.
        const int j = draw(n);
        if (j != i)
            std::swap(FQuestions[size_t(i)], FQuestions[size_t(j)]);
    }
}

void TTestFlow::LimitQuestions()
{
    while (FQuestions.size() > size_t(kMaxQuestions))
        FQuestions.pop_back();
}

bool TTestFlow::AllCorrect() const
{
    for (const auto& q : FQuestions)
        if (q->AnswerState == TEWBQuestion::AnsweredWrong)
            return false;
    return true;
}

void TTestFlow::NextQuestion()
{
    // With three questions, answers at 0 and 1 step on and the answer at 2 ends the test.
    if (FCurrent < count() - 1 && !FFinished) {
        ++FCurrent;
        DrawAnswerStrip();
        ShowQuestion(FCurrent);
        return;
    }
    DrawAnswerStrip();
    FFinished = true;
    if (!FResultShown) {
        ShowResult(AllCorrect());
        FResultShown = true;
    } else if (AllCorrect()) {
        ShowResult(true);
    }
}

bool TTestFlow::AnswerNavigation(const QUrl& target)
{
    // Only the first character decides, and only capitals A to E count.
    const QString name = kv::answerTargetFileName(target);
    if (name.isEmpty() || name[0] < u'A' || name[0] > u'E')
        return false;
    if (FCurrent >= 0 && FCurrent < count())
        FQuestions[size_t(FCurrent)]->CheckAnswer(QString(name[0]));
    NextQuestion();
    return true;
}

bool TTestFlow::CellCanBeReasked(int x) const
{
    const int cell = kv::answerStripCell(x);
    // The range tests stand before the indexing, so an x outside the cells is refused.
    return cell < count() && FFinished && cell >= 0
        && FQuestions[size_t(cell)]->AnswerState == TEWBQuestion::AnsweredWrong;
}

void TTestFlow::ReaskCell(int x)
{
    if (!CellCanBeReasked(x))
        return;
    const int cell = kv::answerStripCell(x);
    ShowQuestion(cell);
    // The next answer is judged against FCurrent, so it must point at the question now on show.
    FCurrent = cell;
    DrawAnswerStrip();
}

QImage TTestFlow::AnswerStripImage() const
{
    std::vector<uint8_t> states;
    states.reserve(FQuestions.size());
    for (const auto& q : FQuestions)
        states.push_back(q->AnswerState);
    return kv::paintAnswerStrip(states, FResultShown && !AllCorrect() ? FCurrent : -1);
}

namespace kv {

QString fileNameAfterLastSeparator(const QString& targetText)
{
    // A missing separator gives -1, so the later one present wins; with neither, the whole text is
    // returned.
    const qsizetype cut = std::max(targetText.lastIndexOf(u'\\'), targetText.lastIndexOf(u':'));
    return cut < 0 ? targetText : targetText.mid(cut + 1);
}

QString answerTargetFileName(const QUrl& target)
{
    QString text;
    if (target.isLocalFile()) {
        text = target.toLocalFile();
        // The path of a local target, written the way the rule expects it.
        text.replace(u'/', u'\\');
    } else {
        text = target.toString();
    }
    return fileNameAfterLastSeparator(text);
}

} // namespace kv
