// The command-line runner: output format and exit codes.
#include "fixtures.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <zlib.h>

namespace {
// Action records, enough for a movie that traces and talks to its host.
std::vector<uint8_t> traceAction(const std::string& text)
{
    // ActionPush of one string (type 0, zero-terminated), then ActionTrace.
    std::vector<uint8_t> a{0x96, uint8_t(text.size() + 2), 0, 0};
    // The record's length counts the type byte and the terminator besides the text: 9 for "frame
    // 1". Its high byte is fixed at 0, so the text may have at most 253 characters.
    a.insert(a.end(), text.begin(), text.end());
    a.push_back(0);
    a.push_back(0x26);
    return a;
}
// ActionGetURL with two zero-terminated strings. A url that starts with "FSCommand:" is a message
// to the host: the rest is the command and target carries its arguments. The length covers both
// strings and both terminators, so together they may have at most 253 characters.
std::vector<uint8_t> getUrlAction(const std::string& url, const std::string& target)
{
    std::vector<uint8_t> a{0x83, uint8_t(url.size() + target.size() + 2), 0};
    a.insert(a.end(), url.begin(), url.end());
    a.push_back(0);
    a.insert(a.end(), target.begin(), target.end());
    a.push_back(0);
    return a;
}
swf::DoAction actions(std::initializer_list<std::vector<uint8_t>> parts)
{
    swf::DoAction d;
    for (const auto& p : parts)
        d.actions.insert(d.actions.end(), p.begin(), p.end());
    // A zero byte ends the action list; it comes once, after all parts, since the player would
    // stop at an earlier one.
    d.actions.push_back(0);
    return d;
}
} // namespace

// Each test writes a movie into the shared temporary folder, runs kvswf on it as a separate
// process and compares the exit code and both output streams. The folder lasts as long as the test
// object, so files stay from one row to the next unless they are overwritten.
class TestKvswf : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Three frames that trace their number (the second also sends "tick" to its host) and a
    // command clip "cmd" resting on its first frame, with the labelled frames "hello" (a
    // trace and the command "ping" with arguments) and "second".
    static QByteArray hostMovie()
    {
        using namespace fixture;
        // The single action 0x07 is ActionStop. It holds the clip on its first frame, so the
        // traces of the two labelled frames appear only when a call asks for them.
        DefineSprite cmd = sprite(2, {actions({{0x07}}), ShowFrame{}, FrameLabel{"hello", false},
                                      actions({traceAction("called hello"), getUrlAction("FSCommand:ping", "arg 1")}),
                                      ShowFrame{}, FrameLabel{"second", false}, actions({traceAction("called second")}),
                                      ShowFrame{}});
        // The instance name makes the clip reachable as _root.cmd, the path used in the --call
        // options.
        return movie({cmd, named(place(1, 2), "cmd"), actions({traceAction("frame 1")}), ShowFrame{},
                      actions({traceAction("frame 2"), getUrlAction("FSCommand:tick", "")}), ShowFrame{},
                      actions({traceAction("frame 3")}), ShowFrame{}});
    }

    struct Result {
        int code;
        QString out, err;
    };
    Result run(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(KV_BIN_DIR "/kvswf"), args);
        // The exit code and the full output are there only once the process has ended, so this
        // wait comes before they are read.
        p.waitForFinished(30000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // Returns the full path for the command line. QVERIFY cannot be used here, as it returns
    // without a value on failure, so a file that cannot be opened ends the whole run.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write fixture");
        f.write(bytes);
        return f.fileName();
    }

private slots:
    void header()
    {
        using namespace fixture;
        QByteArray movieBytes = movie({rect(1, 0, 0, 10, 10, {255, 0, 0, 255}), place(1, 1), ShowFrame{}}, 550, 400);
        // Byte 3 holds the version, right after the three signature letters. movie() wrote 8, so
        // the 9 in the output must come from the file's header.
        movieBytes[3] = 9;
        const Result r = run({"header", write("m.swf", movieBytes)});
        QCOMPARE(r.code, 0);
        // Sizes are printed in twips: 550 * 20 = 11000 and 400 * 20 = 8000. The frame rate appears
        // as its whole and fractional bytes.
        const QString expected = QStringLiteral("Signature: FWS\nVersion: 9\nFileLength: %1\nXmin: 0\nXmax: 11000\n"
                                                "Ymin: 0\nYmax: 8000\nFrameRate: 12 0\nFrameCount: 1\n").arg(movieBytes.size());
        QCOMPARE(r.out, expected);
    }

    void headerFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::newRow("not a movie") << QByteArray(40, 'x') << 1;
        // Four bytes are less than the 8 of signature, version and length, so a correct signature
        // does not help.
        QTest::newRow("too short") << QByteArray("FWS\x08", 4) << 1;
        // The header is a proper one for a compressed movie, and only the data after it fails to
        // unpack; that gives 2, while a file not recognised as a movie gives 1. The explicit size
        // keeps the zero bytes in the array.
        QTest::newRow("damaged zlib") << QByteArray("CWS\x08\x20\0\0\0", 8) + QByteArray(30, char(0xee)) << 2;
    }
    void headerFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        const Result r = run({"header", write(QTest::currentDataTag() + QStringLiteral(".swf"), bytes)});
        QCOMPARE(r.code, code);
        QVERIFY(r.out.isEmpty());
        // The message is a single line; trimming first keeps its final line break from being
        // counted.
        QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0);
        QVERIFY(!r.err.trimmed().isEmpty());
    }

    void renderShowsTheFrameAfterNFrames()
    {
        using namespace fixture;
        // Frame 1 red, frame 2 blue: two frames played show the second.
        const QString file = write("r.swf", movie({rect(1, 0, 0, 100, 100, {255, 0, 0, 255}), rect(2, 0, 0, 100, 100, {0, 0, 255, 255}),
                                                  place(1, 1), ShowFrame{}, RemoveObject{2, 0, 1}, place(1, 2), ShowFrame{}}));
        const QString out = m_dir.filePath("out.png");
        // The picture is twice as wide as the square movie, which keeps its proportions and is
        // centred. It covers x 50 to 150, so x 100 is blue and x 5 shows the white background.
        QCOMPARE(run({"render", file, "--frames", "2", "--size", "200x100", "-o", out}).code, 0);
        const QImage img(out);
        QCOMPARE(img.size(), QSize(200, 100));
        QCOMPARE(img.pixelColor(100, 50), QColor(0, 0, 255));
        QCOMPARE(img.pixelColor(5, 50), QColor(255, 255, 255));
        QCOMPARE(run({"render", file, "--frames", "1", "--size", "100x100", "-o", out}).code, 0);
        QCOMPARE(QImage(out).pixelColor(50, 50), QColor(255, 0, 0));
        QVERIFY(run({"render", m_dir.filePath("none.swf"), "--frames", "1", "--size", "10x10", "-o", out}).code != 0);
    }

    // Pictures come out with hard edges unless high quality is asked for: a square whose
    // edge falls in the middle of a pixel shows no blended colours at low quality.
    void renderQuality_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("blended");
        QTest::newRow("default") << QStringList{} << false;
        QTest::newRow("low") << QStringList{"--quality", "low"} << false;
        QTest::newRow("high") << QStringList{"--quality", "high"} << true;
    }
    void renderQuality()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, blended);
        using namespace fixture;
        // At 150 pixels for a 100-pixel movie the scale is 1.5, which puts the square's right edge
        // at 33 * 1.5 = 49.5, halfway through pixel 49.
        const QString file = write("q.swf", movie({rect(1, 0, 0, 33, 33, {255, 0, 0, 255}), place(1, 1), ShowFrame{}}));
        const QString out = m_dir.filePath("q.png");
        QCOMPARE(run(QStringList{"render", file, "--frames", "1", "--size", "150x150", "-o", out} + options).code, 0);
        const QImage img = QImage(out).convertToFormat(QImage::Format_RGB32);
        bool mixed = false;
        // Row 20 is well inside the square's height, so only the right edge near x 49 can give a
        // colour other than pure red or white.
        for (int x = 45; x < 55; ++x) {
            const QColor c = img.pixelColor(x, 20);
            mixed |= c != QColor(255, 0, 0) && c != QColor(255, 255, 255);
        }
        QCOMPARE(mixed, blended);
    }

    // --call runs a command clip's labelled frame before the frame it names, several in the
    // order given; --events prints each FSCommand where it happens among the trace lines;
    // without the options the output is the trace alone.
    void runSpeaksTheHostProtocol_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringList{} << "frame 1\nframe 2\nframe 3\n";
        QTest::newRow("events") << QStringList{"--events"} << "frame 1\nframe 2\nfscommand: tick\nframe 3\n";
        // The call for frame 9 is never due, as three frames are played, and it causes no error.
        // The "ping" sent by "hello" is not printed, because --events is missing.
        QTest::newRow("calls in order")
            << QStringList{"--call", "2:_root.cmd:hello", "--call", "2:_root.cmd:second", "--call", "9:_root.cmd:hello"}
            << "frame 1\ncalled hello\ncalled second\nframe 2\nframe 3\n";
        // "second" runs first although its label comes later in the clip: the command line
        // decides. Where --events stands among the calls makes no difference.
        QTest::newRow("calls and events")
            << QStringList{"--call", "3:_root.cmd:second", "--events", "--call", "3:_root.cmd:hello"}
            << "frame 1\nframe 2\nfscommand: tick\ncalled second\ncalled hello\nfscommand: ping arg 1\nframe 3\n";
    }
    void runSpeaksTheHostProtocol()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        using namespace fixture;
        const QString file = write("host.swf", hostMovie());
        const Result r = run(QStringList{"run", file, "--frames", "3"} + options);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, expected);
    }

    // Exit code 1 means that a well-formed call failed when it was carried out, 2 that the
    // arguments themselves were refused before any frame ran.
    void runCallFailures_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        // The call is due before frame 2, so the trace of frame 1 is already out when it fails.
        QTest::newRow("no such clip") << QStringList{"--call", "2:_root.nobody:hello"} << 1 << "frame 1\n";
        QTest::newRow("no such label") << QStringList{"--call", "1:_root.cmd:absent"} << 1 << "";
        // Frames are counted from 1.
        QTest::newRow("frame 0") << QStringList{"--call", "0:_root.cmd:hello"} << 2 << "";
        QTest::newRow("no label part") << QStringList{"--call", "2:_root.cmd"} << 2 << "";
        QTest::newRow("no value") << QStringList{"--call"} << 2 << "";
    }
    void runCallFailures()
    {
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(QString, out);
        const QString file = write("host.swf", hostMovie());
        // The options go last, so that in the "no value" row nothing follows --call.
        const Result r = run(QStringList{"run", file, "--frames", "3"} + options);
        QCOMPARE(r.code, code);
        QCOMPARE(r.out, out);
        QVERIFY(!r.err.trimmed().isEmpty());
    }

    // A pipe would block the reader for ever and a device would never end: both are refused
    // at once, with a message, by every command.
    void refusesWhatIsNotAFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("what");
        // Three commands times three kinds of path give nine rows, named like "run fifo".
        for (const char* command : {"header", "info", "run"})
            for (const char* what : {"fifo", "/dev/zero", "folder"})
                QTest::addRow("%s %s", command, what) << command << what;
    }
    void refusesWhatIsNotAFile()
    {
        QFETCH(QString, command);
        QFETCH(QString, what);
        QString path = what;
        if (what == QLatin1String("fifo")) {
            path = m_dir.filePath(QStringLiteral("pipe"));
            // The rows of all three commands share one pipe, and mkfifo fails on a name that
            // exists, so only the first of them creates it.
            if (!QFileInfo::exists(path))
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (what == QLatin1String("folder")) {
            path = m_dir.path();
        }
        QStringList args{command, path};
        // With the frame count given, the path is the only thing left for "run" to refuse.
        if (command == QLatin1String("run"))
            args << "--frames" << "1";
        const Result r = run(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("not a regular file")), qPrintable(r.err));
    }

    void infoListsTheMovie()
    {
        using namespace fixture;
        DefineSprite s;
        s.id = 2;
        // Set by hand to match the one ShowFrame below, since this sprite is not built by
        // sprite(), which would count them.
        s.frameCount = 1;
        s.tags = {FrameLabel{"stage1", false}, ShowFrame{}};
        PlaceObject p = place(1, 2);
        p.name = "caller_mc";
        const Result r = run({"info", write("i.swf", movie({s, p, ShowFrame{}}))});
        QCOMPARE(r.code, 0);
        // Only the parts that matter are searched for, so further lines in the listing do not
        // break the test. Frames are numbered from 1, hence the label "at 1".
        QVERIFY(r.out.contains(QLatin1String("DefineSprite id=2 frames=1")));
        QVERIFY(r.out.contains(QLatin1String("\"stage1\" at 1")));
        QVERIFY(r.out.contains(QLatin1String("\"caller_mc\" at depth 1")));
    }
};

// QImage and QColor work without a GUI application, so the pictures can be checked with no
// display.
QTEST_GUILESS_MAIN(TestKvswf)
#include "tst_kvswf.moc"
