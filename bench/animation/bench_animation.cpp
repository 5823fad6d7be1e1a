// Cost of the animation pane, printed as ratios:
//  - per process movie, the time to advance and draw one frame in the pane (302 x 450) and
//    at 1920 x 1080, as a multiple of real time (how many frames fit in one frame's time at
//    24 fps) and against a baseline drawn in the same run: clearing and blitting an image of
//    the same size, the floor every frame pays;
//  - the switch from a process link to the first frame painted in the pane, against the same
//    window painting its pane without a switch;
//  - playback in the real main window, shown full screen with the animation pane widened to
//    the whole window (as the Full screen button does): frames shown per second against the
//    movie's rate, and the whole program's processor time per shown frame against the
//    engine's own time to advance and draw a frame of that size, measured in the same run.
//    The window is composed along the path the program picks for the machine (software
//    without graphics hardware; KV_GRAPHICS=hardware|software forces one, to compare).
//   kvbench_animation PROGRAM_FOLDER [FRAMES] [SECONDS]
#include "info/ProcessCatalogue.h"
#include "platform/GraphicsPath.h"
#include "platform/ProgramFiles.h"
#include "shell/uKVMain.h"
#include "swf/player/player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double msPerFrameMovie(const QString& file, const QSize& size, int frames)
{
    swf::Player player;
    QString error;
    if (!player.loadFile(file, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(error));
        return -1;
    }
    player.advance();
    player.callLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("start"));
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < frames; ++i) {
        player.advance();
        QPainter p(&target);
        player.render(p, size);
    }
    return double(t.nsecsElapsed()) / 1e6 / frames;
}

double msPerFrameBaseline(const QSize& size, int frames)
{
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    QImage source(size, QImage::Format_ARGB32_Premultiplied);
    source.fill(QColor(236, 242, 248));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < frames; ++i) {
        QPainter p(&target);
        p.fillRect(target.rect(), QColor(236, 242, 248));
        p.drawImage(0, 0, source);
    }
    return double(t.nsecsElapsed()) / 1e6 / frames;
}

// Counts the paints of one widget.
class PaintWatch : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Processor time of the whole process, all its threads (the compositor's among them).
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double waitForPaint(PaintWatch& watch, int before)
{
    QElapsedTimer t;
    t.start();
    while (watch.paints == before && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QString glRenderer;
    const bool software = kv::detectGraphicsPath(&glRenderer) == kv::GraphicsPath::Software;
    kv::chooseGraphicsPath();
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvbench_animation PROGRAM_FOLDER [FRAMES] [SECONDS]\n");
        return 2;
    }
    const double playSeconds = argc > 3 ? std::max(1.0, atof(argv[3])) : 6.0;
    kv::setProgramFolderForTesting(QString::fromLocal8Bit(argv[1]));
    const int frames = argc > 2 ? std::max(10, atoi(argv[2])) : 240;
    const QSize sizes[] = {QSize(302, 450), QSize(1920, 1080)};
    const double realTimeMs = 1000.0 / 24;

    std::printf("%-22s %14s %10s %10s %14s %10s %10s\n", "movie", "pane ms/frame", "x realtime", "x baseline",
                "1080p ms/frame", "x realtime", "x baseline");
    double base[2];
    for (int s = 0; s < 2; ++s)
        base[s] = msPerFrameBaseline(sizes[s], frames);
    for (int n = 1; n <= kv::kProcessCount; ++n) {
        QString file = kv::programFile(QLatin1String(kv::processEntry(n)->movie));
        double ms[2];
        for (int s = 0; s < 2; ++s)
            ms[s] = msPerFrameMovie(file, sizes[s], frames);
        std::printf("%-22s %14.3f %10.1f %10.1f %14.3f %10.1f %10.1f\n", kv::processEntry(n)->name, ms[0],
                    realTimeMs / ms[0], ms[0] / base[0], ms[1], realTimeMs / ms[1], ms[1] / base[1]);
    }
    std::printf("baseline (clear + blit)  %12.3f %33.3f\n", base[0], base[1]);

    // Switching: a process link as the browser reports it, to the first paint of the player.
    TKVMainFrm form;
    form.FSettingsLoaded = false; // a benchmark must not touch the user's settings
    form.resize(1000, 700);
    form.SetAnimationPaneWidth(302);
    form.show();
    PaintWatch watch;
    form.Flash->installEventFilter(&watch);
    form.ShowProcess(1);
    waitForPaint(watch, 0);
    const char* pages[] = {"extrude.html", "injmold.html", "blowmold.html", "vacform.html", "compmold.html",
                           "calender.html", "rotmold.html", "stripbnd.html"};
    std::vector<double> switches, repaints;
    for (int round = 0; round < 3; ++round)
        for (int i = 1; i <= 8; ++i) {
            const char* page = pages[(i + round) % 8];
            QApplication::processEvents();
            int before = watch.paints;
            QElapsedTimer t;
            t.start();
            bool cancel = false;
            form.EWBBeforeNavigate2(QUrl(QStringLiteral("file:///x/HTML/") + QLatin1String(page)), &cancel);
            waitForPaint(watch, before);
            switches.push_back(double(t.nsecsElapsed()) / 1e6);
            // Baseline: the same pane asked to repaint, with no switch.
            QApplication::processEvents();
            before = watch.paints;
            t.restart();
            form.Flash->update();
            waitForPaint(watch, before);
            repaints.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double sw = median(switches), rp = median(repaints);
    std::printf("process switch to first frame painted: %.2f ms (median of %zu), repaint baseline %.2f ms, ratio %.1f\n",
                sw, switches.size(), rp, sw / rp);

    // Playback in the window, full screen.
    std::printf("window composed in %s (OpenGL renderer: %s)\n", software ? "software" : "OpenGL",
                glRenderer.isEmpty() ? "none" : qPrintable(glRenderer));
    form.showFullScreen();
    form.FullScreenBtn->setChecked(true);
    form.FullScreenBtnClick();
    std::printf("%-22s %10s %10s %12s %14s %14s %8s\n", "movie (full screen)", "pane", "shown fps", "movie fps",
                "cpu ms/shown", "engine ms/fr", "ratio");
    for (int n = 1; n <= kv::kProcessCount; ++n) {
        form.ShowProcess(n);
        form.StartBtnClick();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const QSize pane = form.Flash->size();
        const int before = watch.paints;
        const double cpu0 = cpuMs();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < qint64(playSeconds * 1000))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = cpuMs() - cpu0;
        const int shown = watch.paints - before;
        const double engine = msPerFrameMovie(kv::programFile(QLatin1String(kv::processEntry(n)->movie)), pane, 48);
        const double perShown = shown > 0 ? cpu / shown : 0;
        std::printf("%-22s %4dx%-5d %10.1f %12.1f %14.2f %14.2f %8.2f\n", kv::processEntry(n)->name, pane.width(),
                    pane.height(), shown / seconds, form.Flash->player().frameRate(), perShown, engine,
                    engine > 0 ? perShown / engine : 0.0);
    }
    form.hide();
    return 0;
}
