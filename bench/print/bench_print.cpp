// Cost of printing, for each kind the program prints: the largest information page, a sheet
// of ten questions and an animation frame. For each, the time from the print request to the
// preview on screen and the peak resident memory the program gains meanwhile, against a
// baseline run in the same process: the same page written to a PDF file by the browser
// itself (for the animation frame, a page holding that frame as a picture).
//   kvbench_print PROGRAM_FOLDER [ROUNDS]
// Run it under Xvfb (or QT_QPA_PLATFORM=offscreen).
#include "platform/EmbeddedWB.h"
#include "platform/PrintJob.h"
#include "platform/ProgramFiles.h"
#include "shell/uKVMain.h"
#include "tests/TopicTest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Resident memory of this process in kB: now, and the highest since the last reset.
long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5"); // the kernel starts the peak afresh from the current resident size
}

struct Sample {
    double ms = -1;
    double extraMb = -1;
};

// Runs one measured operation: start() begins it, done() says when it has finished.
Sample measure(const std::function<void()>& start, const std::function<bool()>& done)
{
    QCoreApplication::processEvents();
    resetPeak();
    const long before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    start();
    if (!QTest::qWaitFor(done, 120000))
        return {};
    Sample s;
    s.ms = double(t.nsecsElapsed()) / 1e6;
    s.extraMb = double(statusKb("VmHWM:") - before) / 1024.0;
    return s;
}

Sample browserPdf(QWebEnginePage* page, const QString& file)
{
    QFile::remove(file);
    bool finished = false;
    auto c = QObject::connect(page, &QWebEnginePage::pdfPrintingFinished, [&](const QString&, bool) {
        finished = true;
    });
    const Sample s = measure([&] { page->printToPdf(file, kv::printPageLayout()); }, [&] { return finished; });
    QObject::disconnect(c);
    return s;
}

// Notes the first paint of a preview page.
class PaintSeen : public QObject {
public:
    bool seen = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};

// Whether the window's preview is on screen with its first page drawn.
bool previewShown(QWidget* owner, int* pages, PaintSeen* paint)
{
    kv::PrintJob* job = kv::PrintJob::pendingFor(owner);
    if (!job || job->state() != kv::PrintJob::State::Previewing || !job->dialog()
        || !job->dialog()->isVisible())
        return false;
    const QList<QWidget*> sheets = job->dialog()->findChildren<QWidget*>(QStringLiteral("kvPreviewPage"));
    if (sheets.isEmpty())
        return false;
    *pages = int(sheets.size());
    if (!paint->parent()) {
        paint->setParent(sheets.first());
        sheets.first()->installEventFilter(paint);
    }
    return paint->seen;
}

Sample measurePreview(QWidget* owner, const std::function<void()>& start, int* pages)
{
    PaintSeen* paint = new PaintSeen;
    const Sample s = measure(start, [&] { return previewShown(owner, pages, paint); });
    if (!paint->parent())
        delete paint;
    return s;
}

void closePreview(QWidget* owner)
{
    if (kv::PrintJob* job = kv::PrintJob::pendingFor(owner))
        if (job->dialog())
            job->dialog()->close();
    (void)QTest::qWaitFor([&] { return !kv::PrintJob::pendingFor(owner); }, 10000);
    QTest::qWait(200);
}

struct Row {
    const char* kind;
    std::vector<Sample> baseline, ours;
    int pages = 0;
};

Sample median(std::vector<Sample> v, bool byMemory)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end(), [&](const Sample& a, const Sample& b) {
        return byMemory ? a.extraMb < b.extraMb : a.ms < b.ms;
    });
    return v[v.size() / 2];
}

bool waitLoaded(TEmbeddedWB* view, const QString& path)
{
    bool ok = false, done = false;
    auto c = QObject::connect(view, &QWebEngineView::loadFinished, [&](bool r) { ok = r; done = true; });
    view->NavigateToPath(path);
    (void)QTest::qWaitFor([&] { return done; }, 30000);
    QObject::disconnect(c);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvbench_print PROGRAM_FOLDER [ROUNDS]\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    kv::setProgramFolderForTesting(folder);
    QTemporaryDir tmp;

    TKVMainFrm main;
    main.resize(1000, 750);
    main.show();
    (void)QTest::qWaitForWindowExposed(&main);

    // The largest information page, by the size of its file.
    QFileInfo largest;
    for (const QFileInfo& f : QDir(folder + QStringLiteral("HTML")).entryInfoList({QStringLiteral("*.html")}, QDir::Files))
        if (f.size() > largest.size())
            largest = f;
    std::vector<Row> rows;

    // 1. The information page.
    {
        Row row{"information page", {}, {}, 0};
        if (!waitLoaded(main.EWB, largest.filePath())) {
            std::fprintf(stderr, "cannot load %s\n", qPrintable(largest.filePath()));
            return 1;
        }
        QTest::qWait(500);
        for (int r = 0; r < rounds; ++r) {
            row.baseline.push_back(browserPdf(main.EWB->page(), tmp.filePath(QStringLiteral("page.pdf"))));
            row.ours.push_back(measurePreview(&main, [&] { main.PrintHTML1Click(); }, &row.pages));
            closePreview(&main);
        }
        rows.push_back(row);
    }

    // 2. A sheet of ten questions from the installed bank.
    {
        Row row{"10-question sheet", {}, {}, 0};
        auto* form = new TTestFrm(nullptr, TTopicSet(), kv::programFile(QStringLiteral("questions\\kelvora.qx")),
                                  QRect(40, 40, 520, 460));
        form->show();
        (void)QTest::qWaitForWindowExposed(form);
        QTest::qWait(1000);
        for (int r = 0; r < rounds; ++r) {
            row.ours.push_back(measurePreview(form, [&] { form->PrintBtn->trigger(); }, &row.pages));
            closePreview(form);
            // The print browser now holds the filled sheet: the browser writes that same page.
            row.baseline.push_back(browserPdf(form->PrintEWB->page(), tmp.filePath(QStringLiteral("sheet.pdf"))));
        }
        delete form;
        rows.push_back(row);
    }

    // 3. An animation frame.
    {
        Row row{"animation frame", {}, {}, 0};
        main.ShowProcess(2);
        QTest::qWait(500);
        // The baseline page: that frame as a picture across the printed width.
        const QImage frame = main.Flash->renderFrame(QSize(2008, 1460));
        const QString picture = tmp.filePath(QStringLiteral("frame.png"));
        frame.save(picture);
        const QString page = tmp.filePath(QStringLiteral("frame.html"));
        QFile f(page);
        f.open(QIODevice::WriteOnly);
        f.write("<!DOCTYPE html><html><body style=\"margin:0\"><img src=\"frame.png\" style=\"width:100%\"></body></html>");
        f.close();
        TEmbeddedWB view;
        view.resize(800, 600);
        view.show();
        if (!waitLoaded(&view, page)) {
            std::fprintf(stderr, "cannot load the frame page\n");
            return 1;
        }
        for (int r = 0; r < rounds; ++r) {
            row.baseline.push_back(browserPdf(view.page(), tmp.filePath(QStringLiteral("frame.pdf"))));
            row.ours.push_back(measurePreview(&main, [&] { main.PrintAnimation1->trigger(); }, &row.pages));
            closePreview(&main);
        }
        rows.push_back(row);
    }

    std::printf("largest information page: %s\n", qPrintable(largest.fileName()));
    std::printf("%-20s %5s %12s %12s %7s %14s %14s\n", "kind", "pages", "browser ms", "preview ms", "ratio",
                "browser +MB", "preview +MB");
    for (const Row& row : rows) {
        const Sample b = median(row.baseline, false), o = median(row.ours, false);
        const Sample bm = median(row.baseline, true), om = median(row.ours, true);
        const double worstMb = std::max_element(row.ours.begin(), row.ours.end(), [](const Sample& a, const Sample& c) {
            return a.extraMb < c.extraMb;
        })->extraMb;
        std::printf("%-20s %5d %12.0f %12.0f %7.2f %14.1f %14.1f (worst %.1f)\n", row.kind, row.pages, b.ms, o.ms,
                    b.ms > 0 ? o.ms / b.ms : 0.0, bm.extraMb, om.extraMb, worstMb);
    }
    std::printf("(medians of %d rounds; ratio = preview time / browser PDF time; +MB = peak resident memory "
                "gained by this process)\n", rounds);
    return 0;
}
