#pragma once
// The course of one test without any window: which questions are asked, in which order, what an
// answer does, when the result shows and which questions may be asked again. The test window
// derives from it and supplies the four things a window does (show a question, show the
// result, draw the strip, tell the user the test is empty).
#include "tests/ewb_Questions.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class TTestFlow {
public:
    static constexpr int kMaxQuestions = 10;

    virtual ~TTestFlow() = default;

    std::vector<std::unique_ptr<TEWBQuestion>> FQuestions;
    TTopicHeader FTopicHeader;
    int32_t FCurrent = 0;
    bool FFinished = false;
    bool FResultShown = false;
    // Draws uniformly from 0..n-1. Unset: a generator seeded from the clock at each shuffle.
    std::function<int(int n)> FRandom;

    void LoadTest(const QString& path, const TTopicSet& filter);
    void ReadQuestions(const QString& path, const TTopicSet& filter);
    void ShuffleQuestions();
    void LimitQuestions();
    bool AllCorrect() const;
    void NextQuestion();

    // A navigation of the question browser; true when it was an answer and must not go ahead.
    bool AnswerNavigation(const QUrl& target);
    // The strip's mouse: true when the cell under x can be asked again.
    bool CellCanBeReasked(int x) const;
    void ReaskCell(int x);

    int count() const { return int(FQuestions.size()); }
    // The strip as it stands now.
    QImage AnswerStripImage() const;

    // The failure text of a file that is not a bank.
    static QString notAQuestionFileText(const QString& path);

protected:
    virtual void DrawAnswerStrip() {}
    virtual void ShowQuestion(int index) { (void)index; }
    virtual void ShowResult(bool allCorrect) { (void)allCorrect; }
    virtual void NoQuestionsFound() {}
};

namespace kv {
// The file name the answer rule looks at: the text after the last backslash or colon of the
// target as the original browser reported it, which was a Windows path for a local file.
// A file URL is turned into that path first, so "file:///x/questions/B" yields "B".
QString answerTargetFileName(const QUrl& target);
QString fileNameAfterLastSeparator(const QString& targetText);
} // namespace kv
