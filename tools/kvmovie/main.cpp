// kvmovie: builds the process movies from their sources.
//   kvmovie OUTDIR                      every movie into OUTDIR
//   kvmovie --only FILE OUTDIR          one movie
//   kvmovie --sheet FILE OUT.png        a contact sheet of frames from the scene, for a look
//   kvmovie --frame FILE N OUT.png      one frame from the scene
//   kvmovie --check [FILE]              the layout faults of every frame (writing that
//                                       overlaps, leaders that end on nothing), per movie
//   kvmovie --play MOVIE.swf N OUT.png  a built movie played by the engine: "start", then N
//                                       frames on, drawn as the player shows it
//   kvmovie --script-demo OUT.swf       the movie driven by its script alone (classes,
//                                       drawing, keys, intervals)
//   kvmovie --effects-demo OUT.swf      filters, a blend mode, stream sound and an input field
#include "MovieSources.h"
#include "Scene.h"
#include "EffectsDemo.h"
#include "ScriptDemo.h"
#include "StandardOptions.h"

#include "swf/format/reader.h"
#include "swf/format/writer.h"
#include "swf/player/player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <map>
#include <exception>

using namespace kvm;

namespace {

const MovieSource* find(const QString& file)
{
    for (const MovieSource& s : movieSources())
        if (file.compare(QLatin1String(s.file), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

std::unique_ptr<Movie> make(const MovieSource& s)
{
    auto m = std::make_unique<Movie>(QString::fromLatin1(s.title));
    s.build(*m);
    return m;
}

void writeMovie(const MovieSource& s, const QString& dir)
{
    std::unique_ptr<Movie> m = make(s);
    const swf::SwfFile file = m->build();
    const std::vector<uint8_t> bytes = swf::writeSwf(file);
    // Read back what was written: a movie the reader cannot take must not be installed.
    const swf::ReadResult back = swf::readSwf(bytes.data(), bytes.size());
    if (!back.warnings.empty())
        throw std::runtime_error(std::string(s.file) + ": " + back.warnings.front());
    const QString path = QDir(dir).filePath(QString::fromLatin1(s.file));
    const QString temp = path + QStringLiteral(".part");
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly) || out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        throw std::runtime_error("cannot write " + temp.toStdString());
    out.close();
    QFile::remove(path);
    if (!QFile::rename(temp, path))
        throw std::runtime_error("cannot replace " + path.toStdString());
    std::printf("%s: %d frames, %.1f s, %d steps, %zu bytes\n", s.file, m->length(),
                m->length() / double(Movie::kFps), s.steps, bytes.size());
}

// A frame or frame count given on the command line: a whole number in [low, high], or the
// command fails rather than quietly drawing frame 0.
int number(const QString& text, int low, int high, const char* what)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high)
        throw std::runtime_error(std::string(what) + " must be a whole number from " + std::to_string(low) + " to "
                                 + std::to_string(high) + ", not \"" + text.toStdString() + "\"");
    return n;
}

QImage sheet(Movie& m, int columns, double scale)
{
    // The rest frame, then a few frames spread over the run.
    std::vector<int> frames{1};
    const int n = m.length();
    const int count = columns * 4 - 1;
    for (int i = 1; i <= count; ++i)
        frames.push_back(std::max(2, int(std::lround(2 + (n - 2) * double(i) / count))));
    const int w = int(Movie::kWidth * scale), h = int(Movie::kHeight * scale);
    const int rows = int((frames.size() + columns - 1) / columns);
    QImage out(columns * (w + 4), rows * (h + 4), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int x = int(i % columns) * (w + 4), y = int(i / columns) * (h + 4);
        p.drawImage(x, y, m.preview(frames[i], scale));
        p.setPen(Qt::red);
        p.drawText(x + 4, y + h - 4, QString::number(frames[i]));
    }
    return out;
}

} // namespace

const char kUsage[] =
    "usage: kvmovie OUTDIR | --only FILE OUTDIR | --sheet FILE OUT.png [COLUMNS] | --frame FILE N OUT.png | --check [FILE] | --play MOVIE.swf N OUT.png | --script-demo OUT.swf | --effects-demo OUT.swf";

int main(int argc, char** argv)
{
    const int answered = kvtool::answerStandardOptions(argc, argv, "kvmovie", kUsage,
        "Build the process movies of the program's Flash folder from the scenes compiled into\n"
        "this tool, one movie or all; draw a contact sheet or a single frame of a scene; or play\n"
        "a built movie from its start label and save a frame.\n");
    if (answered >= 0)
        return answered;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if ((args.size() == 1 || args.size() == 2) && args[0] == QLatin1String("--check")) {
            int faulty = 0;
            for (const MovieSource& s : movieSources()) {
                if (args.size() == 2 && args[1].compare(QLatin1String(s.file), Qt::CaseInsensitive) != 0)
                    continue;
                std::unique_ptr<Movie> m = make(s);
                // Each fault once, with the frames it spans.
                QStringList order;
                std::map<QString, std::pair<int, int>> spans;
                for (int f = 1; f <= m->length(); ++f)
                    for (const QString& fault : m->layoutFaults(f)) {
                        const QString what = fault.section(QStringLiteral(": "), 1);
                        auto [it, fresh] = spans.try_emplace(what, f, f);
                        if (fresh)
                            order << what;
                        it->second.second = f;
                    }
                for (const QString& what : order)
                    std::printf("%s: frames %d-%d: %s\n", s.file, spans[what].first, spans[what].second, qPrintable(what));
                faulty += order.isEmpty() ? 0 : 1;
            }
            return faulty ? 1 : 0;
        }
        if (args.size() == 1) {
            QDir().mkpath(args[0]);
            for (const MovieSource& s : movieSources())
                writeMovie(s, args[0]);
            return 0;
        }
        if (args.size() == 3 && args[0] == QLatin1String("--only")) {
            const MovieSource* s = find(args[1]);
            if (!s)
                throw std::runtime_error("no movie named " + args[1].toStdString());
            QDir().mkpath(args[2]);
            writeMovie(*s, args[2]);
            return 0;
        }
        if ((args.size() >= 3 && args[0] == QLatin1String("--sheet"))) {
            const MovieSource* s = find(args[1]);
            if (!s)
                throw std::runtime_error("no movie named " + args[1].toStdString());
            std::unique_ptr<Movie> m = make(*s);
            const int columns = args.size() > 3 ? number(args[3], 1, 64, "the number of columns") : 4;
            return sheet(*m, columns, 0.5).save(args[2]) ? 0 : 1;
        }
        if (args.size() == 4 && args[0] == QLatin1String("--frame")) {
            const MovieSource* s = find(args[1]);
            if (!s)
                throw std::runtime_error("no movie named " + args[1].toStdString());
            std::unique_ptr<Movie> m = make(*s);
            const int frame = number(args[2], 1, m->length(), "the frame");
            return m->preview(frame, 1.0).save(args[3]) ? 0 : 1;
        }
        if (args.size() == 2 && (args[0] == QLatin1String("--script-demo") || args[0] == QLatin1String("--effects-demo"))) {
            const std::vector<uint8_t> bytes
                = swf::writeSwf(args[0] == QLatin1String("--script-demo") ? buildScriptDemo() : buildEffectsDemo());
            QFile out(args[1]);
            if (!out.open(QIODevice::WriteOnly)
                || out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
                throw std::runtime_error("cannot write " + args[1].toStdString());
            return 0;
        }
        if (args.size() == 4 && args[0] == QLatin1String("--play")) {
            // Only a file: a pipe or a device would block or never end.
            if (!QFileInfo(args[1]).isFile())
                throw std::runtime_error(args[1].toStdString() + ": not a regular file");
            const int frames = number(args[2], 0, 1000000, "the number of frames");
            swf::Player player;
            QString error;
            if (!player.loadFile(args[1], &error))
                throw std::runtime_error(error.toStdString());
            player.advance();
            if (!player.callLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("start"), &error))
                throw std::runtime_error(error.toStdString());
            for (int i = 0; i < frames; ++i)
                player.advance();
            return player.render(QSize(Movie::kWidth, Movie::kHeight)).save(args[3]) ? 0 : 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvmovie: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
}
