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
//    The playback runs in the application's own event loop, which sleeps between frames
//    as the program does, once on a quiet machine and once with another process keeping
//    a processor busy. Frame costs are processor times (all threads), which other programs
//    on a shared machine disturb far less than the clock on the wall.
//   kvbench_animation PROGRAM_FOLDER [FRAMES] [SECONDS]
// KV_BENCH_MOVIES=regex keeps the movies whose name matches (to profile one movie's playback).
#include "info/ProcessCatalogue.h"
#include "platform/GraphicsPath.h"
#include "platform/ProgramFiles.h"
#include "shell/uKVMain.h"
#include "swf/player/player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Processor time of the whole process, all its threads (the compositor's among them).
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct FrameCost {
    double wall = -1, cpu = -1; // ms per frame
};

// Advancing and drawing whole frames of a process movie after its "start", as the engine
// alone does it; the first `skip` frames after the start are played untimed.
FrameCost costPerFrameMovie(const QString& file, const QSize& size, int frames, int skip = 0)
{
    swf::Player player;
    QString error;
    if (!player.loadFile(file, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(error));
        return {};
    }
    player.advance();
    player.callLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("start"));
    for (int i = 0; i < skip; ++i)
        player.advance();
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuMs();
    for (int i = 0; i < frames; ++i) {
        player.advance();
        QPainter p(&target);
        player.render(p, size);
    }
    return {double(t.nsecsElapsed()) / 1e6 / frames, (cpuMs() - cpu0) / frames};
}

// Runs the application's event loop for a while, sleeping when nothing is due.
void runEventLoop(double ms)
{
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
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
    const QRegularExpression moviePick(qEnvironmentVariable("KV_BENCH_MOVIES"), QRegularExpression::CaseInsensitiveOption);
    auto picked = [&](int n) { return moviePick.match(QLatin1String(kv::processEntry(n)->name)).hasMatch(); };

    std::printf("%-22s %14s %10s %10s %14s %10s %10s %12s %10s\n", "movie", "pane ms/frame", "x realtime",
                "x baseline", "1080p ms/frame", "x realtime", "x baseline", "1080p cpu ms", "x realtime");
    double base[2];
    for (int s = 0; s < 2; ++s)
        base[s] = msPerFrameBaseline(sizes[s], frames);
    for (int n = 1; n <= kv::kProcessCount; ++n) {
        if (!picked(n))
            continue;
        QString file = kv::programFile(QLatin1String(kv::processEntry(n)->movie));
        FrameCost c[2];
        for (int s = 0; s < 2; ++s)
            c[s] = costPerFrameMovie(file, sizes[s], frames);
        std::printf("%-22s %14.3f %10.1f %10.1f %14.3f %10.1f %10.1f %12.3f %10.1f\n", kv::processEntry(n)->name,
                    c[0].wall, realTimeMs / c[0].wall, c[0].wall / base[0], c[1].wall, realTimeMs / c[1].wall,
                    c[1].wall / base[1], c[1].cpu, realTimeMs / c[1].cpu);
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
    auto play = [&](const char* setting) {
        std::printf("%s\n%-22s %10s %7s %7s %7s %13s %13s %13s %6s\n", setting, "movie (full screen)", "pane",
                    "movie", "played", "shown", "cpu ms/frame", "cpu ms/shown", "engine cpu ms", "ratio");
        for (int n = 1; n <= kv::kProcessCount; ++n) {
            if (!picked(n))
                continue;
            form.ShowProcess(n);
            form.StartBtnClick();
            runEventLoop(500);
            const QSize pane = form.Flash->size();
            const int before = watch.paints, ticks = form.Flash->player().ticks();
            const double cpu0 = cpuMs();
            QElapsedTimer wall;
            wall.start();
            runEventLoop(playSeconds * 1000);
            const double seconds = double(wall.nsecsElapsed()) / 1e9;
            const double cpu = cpuMs() - cpu0;
            const int shown = watch.paints - before, played = form.Flash->player().ticks() - ticks;
            // The engine drawing every frame whole, at the pane's size: what each shown frame
            // would cost with nothing else in the way. The same stretch of the movie as the
            // window played: its scenes differ in cost.
            const FrameCost engine = costPerFrameMovie(kv::programFile(QLatin1String(kv::processEntry(n)->movie)),
                                                       pane, std::max(1, played), std::max(0, ticks - 1));
            const double perShown = shown > 0 ? cpu / shown : 0;
            std::printf("%-22s %4dx%-5d %7.1f %7.1f %7.1f %13.2f %13.2f %13.2f %6.2f\n", kv::processEntry(n)->name,
                        pane.width(), pane.height(), form.Flash->player().frameRate(), played / seconds,
                        shown / seconds, played > 0 ? cpu / played : 0.0, perShown, engine.cpu,
                        engine.cpu > 0 ? perShown / engine.cpu : 0.0);
        }
    };
    play("frames per second the movie asks for, played (advanced) and shown (painted); the program's processor "
         "time per played and per shown frame against the engine's for a whole frame");
    // A process of its own keeps one processor busy.
    QProcess busy;
    busy.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    if (busy.waitForStarted()) {
        play("the same with another process keeping a processor busy");
        busy.kill();
        busy.waitForFinished();
    }
    form.hide();
    return 0;
}
