// Reads a bank of 100 000 questions the way the test window does and compares the time with
// reading the same file's bytes raw in the same run; then times opening a test from it.
// With --window it also times opening the test window from that bank against a bare browser
// loading the same page (needs a display, or QT_QPA_PLATFORM=offscreen).
// Usage: bench_bank [question count] [--window]
#include "platform/EmbeddedWB.h"
#include "platform/ProgramFiles.h"
#include "tests/TestFlow.h"
#include "tests/TopicTest.h"
#include "tests/ewb_Questions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// Sorts the times and takes the middle one, so a single slow run does not move the result: of 5
// runs it returns the third smallest. With one run it is a plain timer. runs must be at least 1,
// as an empty list has no middle.
double medianMs(int runs, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Each call moves the caller's generator on, so the texts depend on the order of the calls.
QString words(std::mt19937& rng, int count)
{
    static const char* pool[] = {"plastic", "mould", "heated", "barrel", "screw", "die", "sheet", "granules",
                                 "thermoplastic", "pressure", "cooling", "product", "hollow", "parison", "roller"};
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += u' ';
        text += QLatin1String(pool[rng() % std::size(pool)]);
    }
    return text;
}

// The fixed seed makes the same question count give the same bank, so runs can be compared. The
// order of the writes is the file's layout: signature, size of the topic block in bytes, the
// block, question count, questions.
void writeBank(const QString& path, int questions)
{
    std::mt19937 rng(7);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the bank");
    kv::writeInt32(file, QuestionBankSignature);
    const QStringList topics{"Extrusion", "Injection moulding", "Blow moulding", "Vacuum forming",
                             "Compression moulding", "Calendering", "Rotational moulding", "Line bending",
                             "Plastics materials"};
    const QByteArray block = kv::encodeTopicText(topics);
    kv::writeInt32(file, int32_t(block.size()));
    kv::writeBytes(file, block.constData(), block.size());
    kv::writeInt32(file, questions);
    for (int i = 0; i < questions; ++i) {
        TEWBQuestion q;
        q.TopicSet.include(int(rng() % 9));
        // Topic 8 is added to a quarter of the questions on top of the even draw above, so it is
        // in about a third of them (1/9 + 8/9 x 1/4), while topic 3 is in about a ninth, some 11
        // 000 of 100 000.
        if (rng() % 4 == 0)
            q.TopicSet.include(8);
        q.CorrectAnswer = int32_t(rng() % 4);
        q.QuestionText = words(rng, 12) + u'?';
        // One question in five names a picture, from picture0.svg to picture6.svg. Only the name
        // is stored; no picture is created here.
        if (rng() % 5 == 0)
            q.PictureFile = QStringLiteral("picture%1.svg").arg(i % 7);
        // A braced list is evaluated from left to right, so the four draws keep a fixed order.
        q.Answers = QStringList{words(rng, 5), words(rng, 4), words(rng, 6), words(rng, 5)};
        q.SaveToStream(file);
    }
}

// Waits until the page in the view has run one script after its load: the moment a user sees it.
void waitForPage(TEmbeddedWB* view, bool& loaded)
{
    // The flag is set by the caller's DocumentComplete handler, which runs while events are
    // processed here; it must be connected before the load can finish.
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bool answered = false;
    // The script's value is ignored; only its answer counts. The callback writes to a local
    // variable, so the function must not return before it has run, which the loop below ensures.
    view->page()->runJavaScript(QStringLiteral("document.getElementById('question') !== null"),
                                [&](const QVariant&) { answered = true; });
    while (!answered)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void benchWindow(const QString& folder)
{
    // The folder is set before the two paths are asked for, so they are looked up in the temporary
    // program folder.
    kv::setProgramFolderForTesting(folder);
    const QString page = questionTemplatePath();
    const QString bank = kv::programFile(QStringLiteral("questions\\kelvora.qx"));
    {
        TEmbeddedWB warmUp;  // the browser engine starts once per process
        bool loaded = false;
        QObject::connect(&warmUp, &TEmbeddedWB::DocumentComplete, [&] { loaded = true; });
        warmUp.NavigateToPath(page);
        waitForPage(&warmUp, loaded);
    }
    // The size matches the test window's below, and creating and destroying the view are timed in
    // both cases, so the ratio shows what the test window adds.
    const double bare = medianMs(5, [&] {
        TEmbeddedWB view;
        view.resize(500, 400);
        view.show();
        bool loaded = false;
        QObject::connect(&view, &TEmbeddedWB::DocumentComplete, [&] { loaded = true; });
        view.NavigateToPath(page);
        waitForPage(&view, loaded);
    });
    const double window = medianMs(5, [&] {
        // The form has no parent, so it is deleted by hand at the end of the run.
        auto* form = new TTestFrm(nullptr, TTopicSet::single(3), bank, QRect(0, 0, 500, 400));
        bool loaded = false;
        QObject::connect(form->Viewer, &TEmbeddedWB::DocumentComplete, [&] { loaded = true; });
        form->show();
        waitForPage(form->Viewer, loaded);
        delete form;
    });
    printf("bare browser loading the test page %8.2f ms   1.00x\n", bare);
    printf("test window opened over the bank   %8.2f ms  %5.2fx\n", window, window / bare);
}

} // namespace

int main(int argc, char** argv)
{
    bool withWindow = false;
    // The flag may stand anywhere, but the count is read only from the first argument: "5000
    // --window" gives 5000 questions, while "--window 5000" falls back to 100 000. It is looked
    // for here because it decides which application object is built.
    for (int i = 1; i < argc; ++i)
        withWindow |= QByteArray(argv[i]) == "--window";
    // The reading figures need no display; the window figures get an offscreen one if none.
    std::unique_ptr<QCoreApplication> app;
    if (withWindow) {
        // The platform is chosen when the application object is built, so this must come first. A
        // platform or display that is already set is kept.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt WebEngine needs shared contexts, and the attribute has to be set before the
        // application exists.
        QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    const QStringList args = app->arguments();
    const int questions = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 100000;
    // A program folder of its own: the installed page beside the large bank.
    QTemporaryDir dir;
    // Neither copying nor opening a file for writing creates a missing folder.
    QDir().mkpath(dir.filePath(QStringLiteral("questions")));
    QFile::copy(QStringLiteral(KV_PROGRAM_DIR "/questions/qtemplate.html"), dir.filePath(QStringLiteral("questions/qtemplate.html")));
    const QString path = dir.filePath(QStringLiteral("questions/kelvora.qx"));
    writeBank(path, questions);
    const qint64 size = QFile(path).size();

    const int runs = 7;
    // Adds up what each case read, so the work has a result that is used; the exit code is taken
    // from it.
    qint64 sink = 0;
    const auto rawRead = [&] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read the bank");
        sink += f.readAll().size();
    };
    // An empty topic set keeps the questions of all topics.
    const auto readEvery = [&] {
        TTestFlow flow;
        flow.ReadQuestions(path, TTopicSet());
        sink += flow.count();
    };
    const auto readOne = [&] {
        TTestFlow flow;
        flow.ReadQuestions(path, TTopicSet::single(3));
        sink += flow.count();
    };
    const auto openTest = [&] {
        TTestFlow flow;
        flow.LoadTest(path, TTopicSet::single(3));
        sink += flow.count();
    };
    // The cases take turns, so the page cache and the allocator's state favour none of them.
    rawRead();
    // These first runs are not timed, so costs of first use stay out of round one.
    readEvery();
    std::vector<double> times[4];
    const std::function<void()> cases[4] = {rawRead, readEvery, readOne, openTest};
    // Each round runs all four cases once, which gives seven times per case; medianMs with one run
    // serves only as the timer.
    for (int r = 0; r < runs; ++r)
        for (int c = 0; c < 4; ++c)
            times[c].push_back(medianMs(1, cases[c]));
    for (auto& t : times)
        std::sort(t.begin(), t.end());
    // Index 3 of the seven sorted times is the median. The row numbers follow the order of the
    // cases array.
    const double raw = times[0][runs / 2];
    const double readAll = times[1][runs / 2];
    const double readTopic = times[2][runs / 2];
    const double open = times[3][runs / 2];

    printf("bank: %d questions, %.1f MB (median of %d runs)\n", questions, size / 1e6, runs);
    printf("raw read of the file's bytes      %8.2f ms   1.00x\n", raw);
    printf("read every question (all topics)  %8.2f ms  %5.2fx\n", readAll, readAll / raw);
    printf("read keeping one topic            %8.2f ms  %5.2fx\n", readTopic, readTopic / raw);
    printf("open a test of one topic          %8.2f ms  %5.2fx\n", open, open / raw);
    // The goal is only printed; missing it does not change the exit code.
    printf("goal: reading at most 3x the raw read\n");
    // The temporary path has no slash at its end, so one is added for the program folder. The
    // folder is deleted with dir when main returns, after the windows are done with it.
    if (withWindow)
        benchWindow(dir.path() + QLatin1Char('/'));
    // Exits with 1 if nothing at all was read, otherwise with 0.
    return sink == 0;
}
