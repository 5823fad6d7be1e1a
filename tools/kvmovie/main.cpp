// kvmovie: builds the process movies from their sources.
//   kvmovie OUTDIR                      every movie into OUTDIR
//   kvmovie --only FILE OUTDIR          one movie
//   kvmovie --sheet FILE OUT.png        a contact sheet of frames from the scene, for a look
//   kvmovie --frame FILE N OUT.png      one frame from the scene
//   kvmovie --play MOVIE.swf N OUT.png  a built movie played by the engine: "start", then N
//                                       frames on, drawn as the player shows it
//   kvmovie --script-demo OUT.swf       the movie driven by its script alone (classes,
//                                       drawing, keys, intervals)
#include "MovieSources.h"
#include "Scene.h"
#include "ScriptDemo.h"

#include "swf/format/reader.h"
#include "swf/format/writer.h"
#include "swf/player/player.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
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

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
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
            const int columns = args.size() > 3 ? args[3].toInt() : 4;
            return sheet(*m, columns, 0.5).save(args[2]) ? 0 : 1;
        }
        if (args.size() == 4 && args[0] == QLatin1String("--frame")) {
            const MovieSource* s = find(args[1]);
            if (!s)
                throw std::runtime_error("no movie named " + args[1].toStdString());
            std::unique_ptr<Movie> m = make(*s);
            return m->preview(args[2].toInt(), 1.0).save(args[3]) ? 0 : 1;
        }
        if (args.size() == 2 && args[0] == QLatin1String("--script-demo")) {
            const std::vector<uint8_t> bytes = swf::writeSwf(buildScriptDemo());
            QFile out(args[1]);
            if (!out.open(QIODevice::WriteOnly)
                || out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
                throw std::runtime_error("cannot write " + args[1].toStdString());
            return 0;
        }
        if (args.size() == 4 && args[0] == QLatin1String("--play")) {
            swf::Player player;
            QString error;
            if (!player.loadFile(args[1], &error))
                throw std::runtime_error(error.toStdString());
            player.advance();
            if (!player.callLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("start"), &error))
                throw std::runtime_error(error.toStdString());
            for (int i = 0, n = args[2].toInt(); i < n; ++i)
                player.advance();
            return player.render(QSize(Movie::kWidth, Movie::kHeight)).save(args[3]) ? 0 : 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvmovie: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: kvmovie OUTDIR | --only FILE OUTDIR | --sheet FILE OUT.png [COLUMNS] | --frame FILE N OUT.png | --play MOVIE.swf N OUT.png | --script-demo OUT.swf\n");
    return 2;
}
