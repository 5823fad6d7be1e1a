// kvswf: inspect and play movies from the command line.
//   kvswf header FILE
//   kvswf info FILE
//   kvswf render FILE --frames N --size WxH -o OUT.png [--quality high|low]
//   kvswf run FILE --frames N [--call F:TARGET:LABEL]... [--events]
#include "StandardOptions.h"
#include "SwfFileInfo.h"
#include "swf/format/reader.h"
#include "swf/format/tag_codes.h"
#include "swf/format/writer.h"
#include "swf/player/movie.h"
#include "swf/player/player.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Carries out one command on one movie file and reports on standard output, with errors on stderr.
// main settles the standard options first, answers the header command without creating a Qt
// application, and creates one for the rest. info parses the movie and walks its tags twice, once
// for the tag list and once for instance names. render and run share play, which checks its
// options before it opens the movie, then steps the player frame by frame, making host calls on
// the way. Reports and trace lines share one buffered stream, so it is flushed where their order
// against stderr matters.
QTextStream& out()
{
    // Built on first use and shared by every caller; a second QTextStream on stdout would have its
    // own buffer and could mix up the order of lines.
    static QTextStream s(stdout);
    return s;
}

const char kUsage[] = "usage: kvswf header FILE\n"
                      "       kvswf info FILE\n"
                      "       kvswf render FILE --frames N --size WxH -o OUT.png [--quality high|low]\n"
                      "       kvswf run FILE --frames N [--call F:TARGET:LABEL]... [--events]";

// Returns the exit status for a bad command line, so a caller can write "return usage()".
int usage()
{
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
}

// Pipes, devices and folders are refused before anything opens them: reading a FIFO waits
// for a writer that may never come, and a device such as /dev/zero never ends.
bool regularFile(const QString& file)
{
    // QFileInfo asks the file system without opening the file, and it follows symbolic links, so a
    // link to a regular file passes.
    const QFileInfo info(file);
    if (info.isFile())
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(file),
                 info.exists() ? "not a regular file" : "no such file");
    return false;
}

// A frame label the host calls before a given frame is run, as the program does with its
// buttons: --call F:TARGET:LABEL (frames count from 1).
struct HostCall {
    int frame = 0;
    QString target, label;
};

// Gathers the --call options and passes over other arguments. It stops at the first malformed one,
// when calls may already hold earlier entries, so the list is of use only after a true result.
bool parseCalls(const QStringList& args, std::vector<HostCall>& calls)
{
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] != QLatin1String("--call"))
            continue;
        if (i + 1 >= args.size())
            return false;
        // Stepping i here keeps the value from being looked at as an option on the next turn.
        const QString text = args[++i];
        // Splitting at the first and the last colon lets a target contain colons, but not a label:
        // "3:a:b:go" gives frame 3, target "a:b" and label "go".
        const int first = int(text.indexOf(QLatin1Char(':')));
        const int last = int(text.lastIndexOf(QLatin1Char(':')));
        // With a single colon both positions are equal, so a missing part is caught here.
        if (first < 0 || last <= first)
            return false;
        HostCall c;
        bool ok = false;
        c.frame = text.left(first).toInt(&ok);
        c.target = text.mid(first + 1, last - first - 1);
        c.label = text.mid(last + 1);
        if (!ok || c.frame < 1 || c.target.isEmpty() || c.label.isEmpty())
            return false;
        calls.push_back(c);
    }
    // Several calls at one frame run in the order given.
    std::stable_sort(calls.begin(), calls.end(), [](const HostCall& a, const HostCall& b) { return a.frame < b.frame; });
    return true;
}

int header(const QString& file)
{
    TSwfHeader h;
    try {
        if (!ReadSwfHeader(file, h)) {
            std::fprintf(stderr, "%s: not a readable movie header\n", qPrintable(file));
            return 1;
        }
    } catch (const ESwfFileError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 2;
    }
    // The length of 3 is passed so that the signature need not end in a zero byte. The bounds are
    // printed just as ReadSwfHeader filled them in, with no conversion to pixels.
    out() << "Signature: " << QString::fromLatin1(h.Signature, 3) << '\n'
          << "Version: " << h.Version << '\n'
          << "FileLength: " << h.FileLength << '\n'
          << "Xmin: " << h.Xmin << '\n'
          << "Xmax: " << h.Xmax << '\n'
          << "Ymin: " << h.Ymin << '\n'
          << "Ymax: " << h.Ymax << '\n'
          << "FrameRate: " << h.FrameRate[0] << ' ' << h.FrameRate[1] << '\n'
          << "FrameCount: " << h.FrameCount << '\n';
    return 0;
}

// Loads the whole file into memory; data is left untouched when the file cannot be opened.
bool readAll(const QString& file, QByteArray& data)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(f.errorString()));
        return false;
    }
    data = f.readAll();
    return true;
}

// Prints one line for each tag and calls itself for the tags inside a sprite, indented two more
// spaces. The frame counter is local, so each sprite numbers its frames from 1.
void listTags(const std::vector<swf::Tag>& tags, int indent, const swf::Movie& movie)
{
    const QString pad(indent, QLatin1Char(' '));
    int frame = 1;
    for (const swf::Tag& t : tags) {
        QString line = pad + QString::fromLatin1(swf::TagCode::name(swf::tagCode(t)));
        if (const auto* s = t.as<swf::DefineSprite>()) {
            // The sprite's own line must go out before the recursion to stand above its contents;
            // the continue then skips the common output at the end of the loop.
            out() << line << " id=" << s->id << " frames=" << s->frameCount << '\n';
            listTags(s->tags, indent + 2, movie);
            continue;
        }
        if (const auto* p = t.as<swf::PlaceObject>()) {
            line += QStringLiteral(" depth=%1").arg(p->depth);
            // Tests whether an id is present, not its value, so an id of 0 would still be printed.
            if (p->characterId)
                line += QStringLiteral(" id=%1").arg(*p->characterId);
            if (p->move)
                line += QStringLiteral(" move");
            if (p->name)
                line += QStringLiteral(" name=\"%1\"").arg(movie.decode(*p->name));
            if (p->clipDepth)
                line += QStringLiteral(" clipDepth=%1").arg(*p->clipDepth);
        } else if (const auto* l = t.as<swf::FrameLabel>()) {
            line += QStringLiteral(" \"%1\"").arg(movie.decode(l->label));
        } else if (const auto* r = t.as<swf::RemoveObject>()) {
            line += QStringLiteral(" depth=%1").arg(r->depth);
        } else if (const auto* a = t.as<swf::DoAction>()) {
            line += QStringLiteral(" %1 bytes").arg(a->actions.size());
        } else if (const auto* u = t.as<swf::UnknownTag>()) {
            line += QStringLiteral(" code=%1 %2 bytes").arg(u->code).arg(u->data.size());
        } else if (t.as<swf::ShowFrame>()) {
            // A ShowFrame closes the frame whose tags came before it, so the first one prints 1
            // and only then does the counter move on.
            line += QStringLiteral(" (frame %1)").arg(frame++);
        }
        out() << line << '\n';
    }
}

// Lists the place tags that carry a name. Inside a sprite, where is replaced rather than extended,
// so an instance is reported under the sprite that directly holds it, not under a full path.
void listNames(const std::vector<swf::Tag>& tags, const QString& where, const swf::Movie& movie)
{
    for (const swf::Tag& t : tags) {
        if (const auto* p = t.as<swf::PlaceObject>(); p && p->name)
            out() << "  " << where << ": \"" << movie.decode(*p->name) << "\" at depth " << p->depth
                  << (p->characterId ? QStringLiteral(" (character %1)").arg(*p->characterId) : QString()) << '\n';
        if (const auto* s = t.as<swf::DefineSprite>())
            listNames(s->tags, QStringLiteral("sprite %1").arg(s->id), movie);
    }
}

int info(const QString& file)
{
    QByteArray data;
    if (!regularFile(file) || !readAll(file, data))
        return 1;
    std::shared_ptr<swf::Movie> movie;
    try {
        movie = swf::Movie::load(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    } catch (const swf::FormatError& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), e.what());
        return 1;
    }
    const swf::Header& h = movie->header();
    // SWF stores lengths in twentieths of a pixel and the frame rate as 8.8 fixed point: a width
    // of 11000 prints as 550 px, and a rate of 6144 as 24 fps.
    out() << "Movie: version " << h.version << ", " << (h.compression == 'C' ? "zlib" : h.compression == 'Z' ? "LZMA" : "uncompressed")
          << ", " << (h.frameSize.xMax - h.frameSize.xMin) / 20.0 << " x " << (h.frameSize.yMax - h.frameSize.yMin) / 20.0
          << " px, " << h.frameRate / 256.0 << " fps, " << h.frameCount << " frames\n";
    for (const std::string& w : movie->warnings())
        out() << "Warning: " << QString::fromStdString(w) << '\n';
    out() << "Tags:\n";
    listTags(movie->file().tags, 2, *movie);
    out() << "Characters:\n";
    // Indexed by the numeric value of Character::Type, so the order must match that enumeration. A
    // type added there needs an entry here, or the lookup reads past the end.
    static const char* kinds[] = {"shape", "morph shape", "sprite", "button", "text", "edit text", "bitmap", "font"};
    for (const auto& [id, c] : movie->characters()) {
        out() << "  " << id << ' ' << kinds[int(c->type)];
        if (c->type == swf::Character::Type::Sprite) {
            // static_cast checks nothing at run time; the type test just before is what makes it
            // valid, as in the branches below.
            const auto& tl = static_cast<const swf::SpriteCharacter*>(c.get())->timeline;
            out() << ", " << tl.frameCount() << " frames";
            for (const auto& [f, label] : tl.labels)
                out() << ", \"" << label << "\" at " << f;
        } else if (c->type == swf::Character::Type::Bitmap) {
            const QImage& img = static_cast<const swf::BitmapCharacter*>(c.get())->image;
            out() << ' ' << img.width() << " x " << img.height();
        } else if (c->type == swf::Character::Type::Font) {
            out() << " \"" << static_cast<const swf::FontCharacter*>(c.get())->name << '"';
        }
        out() << '\n';
    }
    out() << "Root labels:\n";
    for (const auto& [f, label] : movie->rootTimeline().labels)
        out() << "  \"" << label << "\" at " << f << '\n';
    out() << "Named instances:\n";
    listNames(movie->file().tags, QStringLiteral("root"), *movie);
    return 0;
}

// Finds the first occurrence of name and takes the next argument as its value, whatever that looks
// like. Returns false, leaving value as it was, both when the option is absent and when nothing
// follows it.
bool option(const QStringList& args, const QString& name, QString& value)
{
    const int i = int(args.indexOf(name));
    if (i < 0 || i + 1 >= args.size())
        return false;
    value = args[i + 1];
    return true;
}

// Serves both render and run. Command line errors return 2 before the movie is opened; failures to
// load, call a label or save return 1.
int play(const QString& file, const QStringList& args, bool render)
{
    QString framesText, sizeText, outFile, quality;
    if (!option(args, QStringLiteral("--frames"), framesText))
        return usage();
    bool ok = false;
    const int frames = framesText.toInt(&ok);
    // Zero is allowed: the loop below then never advances, and render draws the movie as it stands
    // after loading.
    if (!ok || frames < 0)
        return usage();
    std::vector<HostCall> calls;
    // render refuses --call outright, while run refuses only a malformed one.
    if (render ? args.contains(QLatin1String("--call")) : !parseCalls(args, calls))
        return usage();
    const bool events = !render && args.contains(QLatin1String("--events"));
    QSize size;
    if (render) {
        if (!option(args, QStringLiteral("--size"), sizeText) || !option(args, QStringLiteral("-o"), outFile))
            return usage();
        const QStringList wh = sizeText.toLower().split(QLatin1Char('x'));
        if (wh.size() != 2)
            return usage();
        size = QSize(wh[0].toInt(), wh[1].toInt());
        // Text that is not a number became 0 above, so this also refuses "640xabc". The upper
        // limit bounds the picture that can be asked for.
        if (size.width() <= 0 || size.height() <= 0 || size.width() > 16384 || size.height() > 16384)
            return usage();
    }
    swf::Player player;
    player.traceSink = [](const QString& line) { out() << line << '\n'; out().flush(); };
    // Pictures are drawn at low quality unless asked otherwise: hard edges and unsmoothed
    // bitmaps give the same pixels on every machine, which is what a rendered picture is
    // compared by. The program's player keeps its own antialiased default.
    bool high = false;
    // Any value other than "low", in either letter case, selects high quality.
    if (option(args, QStringLiteral("--quality"), quality))
        high = quality.compare(QLatin1String("low"), Qt::CaseInsensitive) != 0;
    player.setAntialiasing(high);
    QString error;
    if (!regularFile(file))
        return 1;
    if (!player.loadFile(file, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // A movie that asks its host to quit ends the run there, as a stand-alone player would.
    bool quit = false;
    // Handles only addresses with the FSCommand: prefix, in any letter case. With --events,
    // "FSCommand:save" and target "x" print "fscommand: save x".
    player.urlHandler = [&quit, events](const QString& url, const QString& target) {
        static const QString prefix = QStringLiteral("FSCommand:");
        if (!url.startsWith(prefix, Qt::CaseInsensitive))
            return;
        // Printed where it happens, among the trace lines, so a run reads in order.
        if (events) {
            const QString line = QStringLiteral("fscommand: ") + url.mid(prefix.size())
                + (target.isEmpty() ? QString() : QLatin1Char(' ') + target);
            out() << line << '\n';
            out().flush();
        }
        // Compares the whole address, so "FSCommand:quitNow" does not stop the run. This works
        // without --events too.
        if (url.compare(QLatin1String("FSCommand:quit"), Qt::CaseInsensitive) == 0)
            quit = true;
    };
    // calls is sorted by frame, so one index moving forward is enough. A call for a frame after
    // the last one played is never made: with 10 frames, one at 12 is left over.
    size_t nextCall = 0;
    // quit is looked at only between frames, so a request made during a host call still lets that
    // frame advance before the loop ends.
    for (int i = 0; i < frames && !quit; ++i) {
        for (; nextCall < calls.size() && calls[nextCall].frame == i + 1; ++nextCall) {
            if (!player.callLabel(calls[nextCall].target, calls[nextCall].label, &error)) {
                // Flushed so that output from the frames already played appears before the error
                // on stderr.
                out().flush();
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
        player.advance();
    }
    if (render) {
        // Draws once, after the loop, so the picture shows the last frame reached, which comes
        // early if the movie asked to quit.
        const QImage image = player.render(size);
        if (!image.save(outFile, "PNG")) {
            std::fprintf(stderr, "%s: cannot write the picture\n", qPrintable(outFile));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int answered = kvtool::answerStandardOptions(argc, argv, "kvswf", kUsage,
        "Inspect and play SWF movies: print a movie's header or its tags, play it for a number\n"
        "of frames printing its trace output, or render the last frame to a PNG picture.\n"
        "\n"
        "render draws at low quality by default: edges are not antialiased and bitmaps are\n"
        "not smoothed, so the same movie gives the same pixels everywhere. --quality high\n"
        "antialiases edges and smooths scaled bitmaps, as the program's player does.\n");
    // A negative result means no standard option was answered and the command should run;
    // otherwise it is the exit status.
    if (answered >= 0)
        return answered;
    // From here on argv[1] and argv[2] exist.
    if (argc < 3)
        return usage();
    // The header needs no application at all.
    if (std::strcmp(argv[1], "header") == 0) {
        // No application object exists yet to supply decoded arguments, so the file name is
        // converted from the local encoding by hand.
        const QString file = QString::fromLocal8Bit(argv[2]);
        return regularFile(file) ? header(file) : 1;
    }
    // Text needs a GUI application; nothing here needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString cmd = args[1], file = args[2];
    if (cmd == QLatin1String("info"))
        return info(file);
    if (cmd == QLatin1String("render"))
        return play(file, args, true);
    if (cmd == QLatin1String("run"))
        return play(file, args, false);
    return usage();
}
