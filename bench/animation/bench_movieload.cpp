// Cost of refusing a movie that inflates without end, printed as ratios against loading an
// installed process movie in the same run: a compressed file of a few tens of kilobytes that
// would inflate to 256 MB is refused once the inflated body passes the player's limit, so
// the window that loads it waits about as long as for a movie of that limit's size, and
// the memory it takes stays near the limit.
//   kvbench_movieload PROGRAM_FOLDER [ROUNDS]
#include "swf/format/reader.h"
#include "swf/player/player.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <sys/resource.h>
#include <zlib.h>

namespace {

// A compressed movie whose header claims a small file and whose body is `inflated` zero bytes.
QByteArray inflatingMovie(size_t inflated)
{
    QByteArray out("CWS\x08\x64\x00\x00\x00", 8);
    z_stream zs{};
    deflateInit(&zs, Z_BEST_SPEED);
    std::vector<uint8_t> zeros(1 << 20, 0), chunk(1 << 16);
    for (size_t left = inflated; left > 0;) {
        const size_t n = std::min(left, zeros.size());
        left -= n;
        zs.next_in = zeros.data();
        zs.avail_in = uInt(n);
        do {
            zs.next_out = chunk.data();
            zs.avail_out = uInt(chunk.size());
            deflate(&zs, left ? Z_NO_FLUSH : Z_FINISH);
            out.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size() - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return out;
}

double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvbench_movieload PROGRAM_FOLDER [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QFile f(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Flash/Injection.swf"));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(f.fileName()), qPrintable(f.errorString()));
        return 1;
    }
    const QByteArray normal = f.readAll();
    const QByteArray bomb = inflatingMovie(size_t(256) << 20);
    const double before = peakMegabytes();

    auto timeLoads = [&](const QByteArray& bytes, bool expectLoaded) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i) {
            swf::Player p;
            if (p.loadBytes(bytes) != expectLoaded) {
                std::fprintf(stderr, "unexpected load result\n");
                std::exit(1);
            }
        }
        return double(t.nsecsElapsed()) / 1e6 / rounds;
    };
    const double normalMs = timeLoads(normal, true);
    const double bombMs = timeLoads(bomb, false);
    const double limitMb = swf::ReadLimits{}.maxUncompressedBytes / 1048576.0;
    std::printf("installed movie: %d bytes; inflating file: %d bytes that would inflate to 256 MB; limit %.0f MB\n",
                int(normal.size()), int(bomb.size()), limitMb);
    std::printf("refusing the inflating file takes %.1f x the time of loading the installed movie\n", bombMs / normalMs);
    std::printf("peak memory grew by %.1f MB while refusing it, %.2f x the limit\n", peakMegabytes() - before,
                (peakMegabytes() - before) / limitMb);
    return 0;
}
