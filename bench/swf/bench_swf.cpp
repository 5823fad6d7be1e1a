// Measures the engine against budgets measured in the same run:
//  - parsing a 10 MB movie, compared with only inflating its body (the least any reader
//    of a compressed movie must do);
//  - rendering frames of a busy teaching-style movie at 550 x 400 and 1920 x 1080, as a
//    multiple of real time at 24 frames per second: every frame drawn whole, and, on a
//    line of its own, what the player control does (repaint only the area that changed);
//  - drawing the busiest picture cases of the shared movie corpus (the five slowest of all
//    of them to draw) at 1920 x 1080 antialiased, at the frame their picture shows, as a
//    multiple of real time at 24 fps and against clearing and copying a picture of that
//    size in the same run (the least any frame costs);
//  - advancing and drawing every installed process movie from its start at 1920 x 1080
//    antialiased, as a multiple of real time at 24 fps;
//  - for the movies and the busiest cases, also as a multiple of the speed of the plain
//    renderer (Player::setPlainDrawing: every shape filled through the painter's paths
//    every frame), the two taking turns in the same run so that the machine's load
//    cancels out; a summary line per group names the slowest with both figures.
//  - drawing the corpus's filter cases at 1920 x 1080 antialiased, with their filters and
//    again with the filters taken off in the same run: what the filters add.
// KV_BENCH_RENDER_ONLY=1 leaves out parsing; KV_BENCH_CASES=regex draws only the corpus
// cases it matches and leaves out the teaching movie (for a profiler's run);
// KV_BENCH_MOVIES=regex plays only the installed movies it matches and nothing else;
// KV_BENCH_RUNS=n plays each of them n times instead of 3 (1 for a profiler's run).
#include "swf/format/reader.h"
#include "swf/format/writer.h"
#include "swf/player/movie.h"
#include "swf/player/movie_clip.h"
#include "swf/player/player.h"
#include "swf/render/damage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <functional>
#include <vector>
#include <zlib.h>

using namespace swf;

namespace {

ShapeRecord moveTo(int x, int y, std::optional<uint32_t> f1, std::optional<uint32_t> line = std::nullopt)
{
    return ShapeRecord::moveTo(x, y, std::nullopt, f1, line);
}

ShapeRecord edge(int dx, int dy) { return ShapeRecord::straight(dx, dy); }

ShapeRecord curve(int cx, int cy, int ax, int ay) { return ShapeRecord::curved(cx, cy, ax, ay); }

FillStyle gradient(uint8_t type, Rgba a, Rgba b, int size)
{
    FillStyle f;
    f.type = type;
    f.matrix.scaleX = f.matrix.scaleY = int32_t(size * 65536.0 / 32768.0 * 20);
    f.gradient.records = {{0, a}, {255, b}};
    return f;
}

// A machine part: a rounded body with a gradient, an outline and a few bolts.
DefineShape part(uint16_t id, int w, int h, Rgba a, Rgba b, bool radial)
{
    DefineShape s;
    s.version = 4;
    s.id = id;
    s.bounds = {-20, w * 20 + 20, -20, h * 20 + 20};
    s.edgeBounds = {0, w * 20, 0, h * 20};
    s.shape.fillStyles = {gradient(radial ? FillStyle::Radial : FillStyle::Linear, a, b, std::max(w, h)),
                          FillStyle{FillStyle::Solid, {60, 60, 60, 255}, {}, {}, 0}};
    LineStyle l;
    l.width = 40;
    l.color = {20, 20, 20, 255};
    s.shape.lineStyles = {l};
    const int W = w * 20, H = h * 20, r = std::min(W, H) / 6;
    auto& recs = s.shape.records;
    recs = {moveTo(r, 0, 1u, 1u), edge(W - 2 * r, 0), curve(r, 0, 0, r), edge(0, H - 2 * r), curve(0, r, -r, 0),
            edge(-(W - 2 * r), 0), curve(-r, 0, 0, -r), edge(0, -(H - 2 * r)), curve(0, -r, r, 0)};
    for (int i = 0; i < 4; ++i) {
        const int bx = (i % 2 ? W - 3 * r / 2 : r), by = (i / 2 ? H - 3 * r / 2 : r), d = r / 2;
        ShapeRecord m = moveTo(bx, by, 2u);
        m.line = 0;
        recs.push_back(m);
        recs.push_back(curve(d, 0, 0, d));
        recs.push_back(curve(0, d, -d, 0));
        recs.push_back(curve(-d, 0, 0, -d));
        recs.push_back(curve(0, -d, d, 0));
    }
    return s;
}

PlaceObject placeAt(uint16_t depth, std::optional<uint16_t> id, double x, double y, double rot = 0, double scale = 1)
{
    PlaceObject p;
    p.depth = depth;
    p.characterId = id;
    p.move = !id;
    Matrix m;
    m.scaleX = m.scaleY = int32_t(std::cos(rot) * scale * 65536);
    m.rotateSkew0 = int32_t(std::sin(rot) * scale * 65536);
    m.rotateSkew1 = -m.rotateSkew0;
    m.translateX = int32_t(x * 20);
    m.translateY = int32_t(y * 20);
    p.matrix = m;
    return p;
}

// 48 frames at 24 fps: a press with moving parts, turning gears, a tweened mould, a
// masked window on a conveyor and captions.
SwfFile teachingMovie()
{
    SwfFile f;
    f.header.version = 8;
    f.header.frameSize = {0, 11000, 0, 8000};
    f.header.frameRate = 24 << 8;
    f.header.frameCount = 48;
    auto& t = f.tags;
    t.push_back(SetBackgroundColor{{235, 240, 245, 255}});
    uint16_t id = 1;
    std::vector<uint16_t> parts;
    for (int i = 0; i < 24; ++i) {
        const uint8_t c = uint8_t(40 + i * 8);
        t.push_back(part(id, 40 + (i * 13) % 120, 30 + (i * 7) % 90, {c, 90, 200, 255}, {230, c, 60, 255}, i % 3 == 0));
        parts.push_back(id++);
    }
    // A gear sprite spinning on its own timeline.
    DefineSprite gear;
    gear.id = id++;
    gear.frameCount = 12;
    for (int k = 0; k < 12; ++k) {
        gear.tags.push_back(placeAt(1, k == 0 ? std::optional<uint16_t>(parts[0]) : std::nullopt, 0, 0, k * M_PI / 6));
        gear.tags.push_back(ShowFrame{});
    }
    t.push_back(gear);
    // The mould: a morph from a flat sheet to a formed cup.
    DefineMorphShape m;
    m.id = id++;
    m.startBounds = {0, 4000, 0, 400};
    m.endBounds = {0, 4000, 0, 3000};
    MorphFillStyle mf;
    mf.startColor = {200, 60, 60, 255};
    mf.endColor = {60, 160, 60, 255};
    m.fillStyles = {mf};
    MorphLineStyle ml;
    ml.startColor = ml.endColor = {0, 0, 0, 255};
    m.lineStyles = {ml};
    m.startEdges = {moveTo(0, 0, 1u, 1u), edge(4000, 0), curve(0, 200, 0, 200), curve(-2000, 200, -2000, 0), curve(-2000, -200, 0, -200)};
    m.endEdges = {moveTo(0, 0, std::nullopt), edge(4000, 0), curve(0, 1500, -500, 1500), curve(-1500, 1500, -3000, 0), curve(0, -1500, -500, -1500)};
    t.push_back(m);
    const uint16_t mould = m.id;
    // Mask window.
    DefineShape window = part(id++, 300, 120, {255, 255, 255, 255}, {255, 255, 255, 255}, false);
    t.push_back(window);
    // Frames.
    for (int fr = 0; fr < 48; ++fr) {
        const bool first = fr == 0;
        PlaceObject mask = placeAt(1, first ? std::optional<uint16_t>(window.id) : std::nullopt, 100, 250);
        if (first) {
            mask.clipDepth = 30;
            t.push_back(mask);
        }
        for (int i = 0; i < 24; ++i) {
            const double x = std::fmod(i * 47.0 + fr * (2 + i % 5), 600.0) - 50, y = 60 + (i * 53) % 300;
            t.push_back(placeAt(uint16_t(2 + i), first ? std::optional<uint16_t>(parts[size_t(i)]) : std::nullopt, x, y,
                                (i % 4 == 0) ? fr * 0.05 * (i + 1) : 0));
        }
        for (int g = 0; g < 6; ++g)
            if (first)
                t.push_back(placeAt(uint16_t(40 + g), gear.id, 60 + g * 80, 40, 0, 0.6));
        PlaceObject mp = placeAt(50, first ? std::optional<uint16_t>(mould) : std::nullopt, 300, 320);
        mp.ratio = uint16_t(fr * 65535 / 47);
        t.push_back(mp);
        t.push_back(ShowFrame{});
    }
    return f;
}

// About 10 MB uncompressed: many detailed shapes and a long timeline.
SwfFile bigMovie()
{
    SwfFile f;
    f.header.version = 8;
    f.header.compression = 'C';
    f.header.frameSize = {0, 11000, 0, 8000};
    f.header.frameCount = 400;
    uint16_t id = 1;
    size_t approx = 0;
    uint32_t seed = 12345;
    auto rnd = [&](int n) { seed = seed * 1103515245u + 12345u; return int((seed >> 16) % uint32_t(n)); };
    while (approx < 21u << 19) {
        DefineShape s;
        s.version = 3;
        s.id = id++;
        s.bounds = {0, 8000, 0, 8000};
        s.shape.fillStyles = {FillStyle{FillStyle::Solid, {uint8_t(id), 100, 200, 255}, {}, {}, 0}};
        s.shape.records.push_back(moveTo(100, 100, 1u));
        for (int k = 0; k < 400; ++k)
            s.shape.records.push_back(k % 2 ? edge(rnd(300) - 150, rnd(300) - 150)
                                            : curve(rnd(200) - 100, rnd(200) - 100, rnd(200) - 100, rnd(200) - 100));
        approx += 400 * 4;
        f.tags.push_back(std::move(s));
        if (id % 50 == 0) {
            f.tags.push_back(placeAt(uint16_t(id % 200 + 1), uint16_t(id - 1), id % 500, id % 300));
            f.tags.push_back(ShowFrame{});
        }
    }
    f.tags.push_back(ShowFrame{});
    return f;
}

// Processor time of the whole process (the painter's helper threads included), which
// other programs busy on the same machine disturb far less than the clock on the wall.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <typename F>
double bestMs(int runs, F&& f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Best wall-clock and best processor time of `runs` runs, in ms.
struct Times {
    double wall = 1e300, cpu = 1e300;
};

template <typename F>
Times bestTimes(int runs, F&& f)
{
    Times best;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        f();
        best.cpu = std::min(best.cpu, cpuMs() - cpu0);
        best.wall = std::min(best.wall, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Ten seconds of each installed movie: long enough to pass through its busy stretches.
constexpr int kMovieFrames = 240;
// Frames each renderer draws in its turn when the two are compared.
constexpr int kTurnFrames = 8;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // Parsing.
    if (qEnvironmentVariableIsSet("KV_BENCH_RENDER_ONLY"))
        goto render;
    {
    const auto big = writeSwf(bigMovie());
    const auto plainBig = [&] { SwfFile f = bigMovie(); f.header.compression = 'F'; return writeSwf(f); }();
    const double inflateMs = bestMs(5, [&] { (void)decompressBody(big.data(), big.size()); });
    const double readMs = bestMs(5, [&] { (void)readSwf(big.data(), big.size()); });
    const double parseMs = bestMs(5, [&] { (void)Movie::load(big.data(), big.size()); });
    std::printf("parse: %.1f MB movie (%.1f MB compressed): inflate only %.1f ms; read %.1f ms (%.1fx inflate); "
                "read + dictionary + timelines %.1f ms (%.1fx inflate)\n",
                plainBig.size() / 1048576.0, big.size() / 1048576.0, inflateMs, readMs, readMs / inflateMs, parseMs,
                parseMs / inflateMs);

    }
render:
    const QRegularExpression only(qEnvironmentVariable("KV_BENCH_CASES"));
    const bool someCases = qEnvironmentVariableIsSet("KV_BENCH_CASES");
    const bool moviesOnly = qEnvironmentVariableIsSet("KV_BENCH_MOVIES");
    // Rendering.
    const auto bytes = writeSwf(teachingMovie());
    const double budgetMs = 1000.0 / 24.0;
    struct Run {
        double wallMs = 1e300, cpuMs = 1e300, share = 0;
    };
    // Best of three runs, each from a freshly loaded movie with empty caches: the machine is
    // shared, and the best run is the one least disturbed. Every frame is drawn whole,
    // unless `changedOnly`, which measures what the player control does: repaint only the
    // area that changed since the frame before.
    auto measure = [&](QSize size, bool aa, bool changedOnly) {
        const int frames = 96;
        Run best;
        for (int run = 0; run < 3; ++run) {
            Player player;
            player.setAntialiasing(aa);
            player.loadBytes(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
            QImage target(size, QImage::Format_ARGB32_Premultiplied);
            DamageTracker damage;
            double painted = 0;
            QElapsedTimer t;
            t.start();
            const double cpu0 = cpuMs();
            for (int i = 0; i < frames; ++i) {
                player.advance();
                QPainter p(&target);
                if (changedOnly) {
                    const QRegion area = damage.update(player, size);
                    for (const QRect& r : area)
                        painted += double(r.width()) * r.height();
                    if (area.isEmpty())
                        continue;
                    p.setClipRegion(area);
                }
                player.render(p, size);
            }
            best.wallMs = std::min(best.wallMs, t.nsecsElapsed() / 1e6 / frames);
            best.cpuMs = std::min(best.cpuMs, (cpuMs() - cpu0) / frames);
            best.share = painted / frames / (double(size.width()) * size.height());
        }
        return best;
    };
    for (QSize size : {QSize(550, 400), QSize(1920, 1080)}) {
        if (someCases || moviesOnly)
            break;
        for (bool aa : {true, false}) {
            const Run r = measure(size, aa, false);
            std::printf("render %dx%d %s: %.2f ms per frame (advance + draw), %.1fx real time at 24 fps "
                        "(processor time %.2f ms, %.1fx)\n",
                        size.width(), size.height(), aa ? "antialiased" : "low quality", r.wallMs, budgetMs / r.wallMs,
                        r.cpuMs, budgetMs / r.cpuMs);
        }
        const Run r = measure(size, true, true);
        std::printf("repaint changed area %dx%d antialiased: %.2f ms per frame (advance + find changes + draw), "
                    "%.1fx real time at 24 fps (processor time %.2f ms, %.1fx); %.0f%% of the picture repainted\n",
                    size.width(), size.height(), r.wallMs, budgetMs / r.wallMs, r.cpuMs, budgetMs / r.cpuMs, r.share * 100);
    }

    // The installed process movies, played from their start as the program does (the
    // first frame, then the start button's label), every frame drawn whole.
    if (!someCases) {
        const QRegularExpression movieFilter(qEnvironmentVariable("KV_BENCH_MOVIES"));
        const int movieRuns = std::max(1, qEnvironmentVariableIntValue("KV_BENCH_RUNS") > 0
                                              ? qEnvironmentVariableIntValue("KV_BENCH_RUNS") : 3);
        const QDir movies(QStringLiteral(KV_MOVIES_DIR));
        const QStringList files = movies.entryList({QStringLiteral("*.swf")}, QDir::Files, QDir::Name);
        if (files.isEmpty())
            std::printf("installed movies: none built in %s, skipped\n", KV_MOVIES_DIR);
        else
            std::printf("installed movies from their start at 1920x1080 antialiased, best of %d runs of %d frames:\n",
                        movieRuns, kMovieFrames);
        double worst = 1e300, worstPlain = 0;
        QString worstName;
        for (const QString& name : files) {
            if (!movieFilter.match(name).hasMatch())
                continue;
            // The renderer and the plain one play the movie side by side, taking turns a
            // few frames at a time, so that whatever else loads the machine falls on both.
            Run best, plain;
            for (int run = 0; run < movieRuns; ++run) {
                Player players[2];
                bool loaded = true;
                for (int k = 0; k < 2; ++k) {
                    players[k].setAntialiasing(true);
                    players[k].setPlainDrawing(k == 1);
                    if (!players[k].loadFile(movies.filePath(name))) {
                        loaded = false;
                        break;
                    }
                    players[k].advance();
                    players[k].callLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("start"));
                }
                if (!loaded)
                    break;
                QImage target(QSize(1920, 1080), QImage::Format_ARGB32_Premultiplied);
                double wall[2] = {0, 0}, cpu[2] = {0, 0};
                for (int first = 0; first < kMovieFrames; first += kTurnFrames) {
                    for (int k = 0; k < 2; ++k) {
                        QElapsedTimer t;
                        t.start();
                        const double cpu0 = cpuMs();
                        for (int i = first; i < std::min(kMovieFrames, first + kTurnFrames); ++i) {
                            players[k].advance();
                            QPainter p(&target);
                            players[k].render(p, target.size());
                        }
                        wall[k] += t.nsecsElapsed() / 1e6;
                        cpu[k] += cpuMs() - cpu0;
                    }
                }
                best.wallMs = std::min(best.wallMs, wall[0] / kMovieFrames);
                best.cpuMs = std::min(best.cpuMs, cpu[0] / kMovieFrames);
                plain.wallMs = std::min(plain.wallMs, wall[1] / kMovieFrames);
                plain.cpuMs = std::min(plain.cpuMs, cpu[1] / kMovieFrames);
            }
            if (best.cpuMs > 1e299)
                continue;
            const double plainRatio = plain.cpuMs / best.cpuMs;
            if (budgetMs / best.cpuMs < worst) {
                worst = budgetMs / best.cpuMs;
                worstPlain = plainRatio;
                worstName = name;
            }
            std::printf("  %-20s %6.2f ms per frame (advance + draw), %5.1fx real time at 24 fps "
                        "(processor time %6.2f ms, %5.1fx); plain renderer %6.2f ms: %4.1fx the plain renderer\n",
                        qPrintable(name), best.wallMs, budgetMs / best.wallMs, best.cpuMs, budgetMs / best.cpuMs,
                        plain.cpuMs, plainRatio);
        }
        if (worst < 1e299) {
            std::printf("  slowest installed movie by processor time: %.1fx real time\n", worst);
            std::printf("summary: slowest installed movie %s: %.1fx real time at 24 fps, %.1fx the plain renderer\n",
                        qPrintable(worstName), worst, worstPlain);
        }
        if (moviesOnly)
            return 0;
    }

    // The corpus's picture cases, drawn whole at 1920 x 1080 (each case's frame drawn again
    // and again: the picture cases hold still at the frame their picture was taken).
    const QString corpus = QStringLiteral(KV_CORPUS_DIR);
    QFile manifest(corpus + QStringLiteral("/MANIFEST.tsv"));
    if (!manifest.open(QIODevice::ReadOnly)) {
        std::printf("corpus: not beside this checkout, skipped\n");
        return 0;
    }
    const QSize hd(1920, 1080);
    const double floorMs = bestMs(5, [&] {
        QImage target(hd, QImage::Format_ARGB32_Premultiplied), source(hd, QImage::Format_ARGB32_Premultiplied);
        source.fill(Qt::white);
        QPainter p(&target);
        p.fillRect(target.rect(), Qt::white);
        p.drawImage(0, 0, source);
    });
    struct Case {
        double wall, cpu;
        QString name;
    };
    std::vector<Case> cases;
    QHash<QString, int> frameOf; // the frame each case's picture shows
    for (const QString& line : QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'))) {
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.size() < 3 || cols[1] != QLatin1String("visual") || !only.match(cols[0]).hasMatch())
            continue;
        const QString dir = corpus + QLatin1Char('/') + cols[0];
        Player player;
        if (!player.loadFile(dir + QStringLiteral("/test.swf")))
            continue;
        for (int i = 0, n = cols[2].toInt(); i < n; ++i)
            player.advance();
        QImage target(hd, QImage::Format_ARGB32_Premultiplied);
        const Times t = bestTimes(3, [&] {
            QPainter p(&target);
            player.render(p, hd);
        });
        cases.push_back({t.wall, t.cpu, cols[0]});
        frameOf[cols[0]] = cols[2].toInt();
    }
    // Filter cases: drawn as they are, then with every filter taken off.
    {
        std::printf("corpus filter cases at 1920x1080 antialiased, with filters and without them:\n");
        std::function<void(DisplayObject&)> strip = [&](DisplayObject& o) {
            o.setFilters({});
            if (o.kind() == DisplayObject::Kind::MovieClip)
                for (DisplayObject* c : static_cast<MovieClip&>(o).children())
                    strip(*c);
        };
        double withAll = 0, withoutAll = 0, withCpu = 0, withoutCpu = 0;
        manifest.seek(0);
        for (const QString& line : QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'))) {
            const QStringList cols = line.split(QLatin1Char('\t'));
            if (cols.size() < 3 || cols[1] != QLatin1String("visual") || !cols[0].contains(QLatin1String("filters/"))
                || !only.match(cols[0]).hasMatch())
                continue;
            Player player;
            if (!player.loadFile(corpus + QLatin1Char('/') + cols[0] + QStringLiteral("/test.swf")))
                continue;
            for (int i = 0, n = cols[2].toInt(); i < n; ++i)
                player.advance();
            QImage target(hd, QImage::Format_ARGB32_Premultiplied);
            const Times with = bestTimes(3, [&] {
                QPainter p(&target);
                player.render(p, hd);
            });
            if (player.root())
                strip(*player.root());
            const Times without = bestTimes(3, [&] {
                QPainter p(&target);
                player.render(p, hd);
            });
            withAll += with.wall;
            withoutAll += without.wall;
            withCpu += with.cpu;
            withoutCpu += without.cpu;
            std::printf("  %-45s %7.2f ms per frame (%6.1fx real time at 24 fps; processor %6.2f ms, %6.1fx); "
                        "without filters %6.2f ms (processor %6.2f ms): filters cost %.1fx\n",
                        qPrintable(cols[0]), with.wall, budgetMs / with.wall, with.cpu, budgetMs / with.cpu,
                        without.wall, without.cpu, with.cpu / without.cpu);
        }
        if (withoutAll > 0)
            std::printf("  all filter cases: %.2f ms with filters, %.2f ms without (processor %.2f ms and %.2f ms, "
                        "%.1fx)\n", withAll, withoutAll, withCpu, withoutCpu, withCpu / withoutCpu);
    }
    // Slowest by processor time: on a shared machine the clock on the wall also counts the
    // time other programs had the processor.
    std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.cpu > b.cpu; });
    std::printf("corpus picture cases at 1920x1080 antialiased, the five slowest of %zu (floor: clear + copy %.2f ms):\n",
                cases.size(), floorMs);
    // The slowest again, beside the plain renderer: each draws the case's frame in turn, so
    // that both meet the same load; the best of each gives the ratio.
    double worstCase = 1e300, worstCasePlain = 0;
    QString worstCaseName;
    for (size_t i = 0; i < std::min<size_t>(5, cases.size()); ++i) {
        Player players[2];
        for (int k = 0; k < 2; ++k) {
            players[k].setPlainDrawing(k == 1);
            players[k].loadFile(corpus + QLatin1Char('/') + cases[i].name + QStringLiteral("/test.swf"));
            for (int f = 0, n = frameOf[cases[i].name]; f < n; ++f)
                players[k].advance();
        }
        QImage target(hd, QImage::Format_ARGB32_Premultiplied);
        double cpu[2] = {1e300, 1e300};
        for (int turn = 0; turn < 4; ++turn)
            for (int k = 0; k < 2; ++k)
                cpu[k] = std::min(cpu[k], bestTimes(1, [&] {
                    QPainter p(&target);
                    players[k].render(p, hd);
                }).cpu);
        const double ratio = cpu[1] / std::max(cpu[0], 1e-6);
        std::printf("  %-45s %7.2f ms per frame, %6.1fx real time at 24 fps, %5.1fx the floor; processor %6.2f ms, "
                    "%6.1fx real time; plain renderer %7.2f ms: %4.1fx the plain renderer\n", qPrintable(cases[i].name),
                    cases[i].wall, budgetMs / cases[i].wall, cases[i].wall / floorMs, cases[i].cpu,
                    budgetMs / cases[i].cpu, cpu[1], cpu[1] / std::max(cpu[0], 1e-6));
        if (budgetMs / cases[i].cpu < worstCase) {
            worstCase = budgetMs / cases[i].cpu;
            worstCasePlain = ratio;
            worstCaseName = cases[i].name;
        }
    }
    if (worstCase < 1e299)
        std::printf("summary: slowest busy corpus case %s: %.1fx real time at 24 fps, %.1fx the plain renderer\n",
                    qPrintable(worstCaseName), worstCase, worstCasePlain);
    return 0;
}
