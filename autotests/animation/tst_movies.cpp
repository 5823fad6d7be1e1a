// Every installed process movie, played by the engine without a widget: it loads, carries the
// command clip with the labels its process needs, rests on its first frame, each step plays
// and stops by itself, the whole run ends with "end" within its length, and Start after any
// step runs the whole animation from its beginning; the same contract checked through the
// command-line runner, as a teacher or a script would check a movie.
#include "info/ProcessCatalogue.h"
#include "swf/player/movie_clip.h"
#include "swf/player/player.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

QString movieFile(int process)
{
    QString rel = QLatin1String(kv::processEntry(process)->movie);
    return QStringLiteral(KV_PROGRAM_DIR "/") + rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A player with the movie loaded and stopped, as the program leaves it after a switch.
struct Loaded {
    swf::Player player;
    QStringList commands; // FSCommands sent to the host
    explicit Loaded(int process)
    {
        QString error;
        if (!player.loadFile(movieFile(process), &error))
            qFatal("cannot load %s: %s", qPrintable(movieFile(process)), qPrintable(error));
        player.urlHandler = [this](const QString& url, const QString&) {
            if (url.startsWith(QLatin1String("FSCommand:")))
                commands << url.mid(10);
        };
        player.advance();
        call(QStringLiteral("stop"));
    }
    void call(const QString& label)
    {
        QString error;
        if (!player.callLabel(QStringLiteral("_root.caller_mc"), label, &error))
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
    }
    swf::MovieClip& root() { return *player.root(); }
    // Advances until the root stops or `limit` frames have passed; the frames taken.
    int runUntilStopped(int limit)
    {
        int n = 0;
        while (root().isPlaying() && n < limit) {
            player.advance();
            ++n;
        }
        return n;
    }
};

} // namespace

class TestMovies : public QObject {
    Q_OBJECT
private slots:
    void movies_data()
    {
        QTest::addColumn<int>("process");
        for (int n = 1; n <= kv::kProcessCount; ++n)
            QTest::newRow(kv::processEntry(n)->name) << n;
    }

    void headerAndContract_data() { movies_data(); }
    void headerAndContract()
    {
        QFETCH(int, process);
        QFile f(movieFile(process));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QByteArray front = f.read(4);
        QCOMPARE(front.left(3), QByteArray("CWS"));
        QVERIFY(front[3] >= 6 && front[3] <= 8);

        Loaded m(process);
        QCOMPARE(m.player.stageRect(), QRectF(0, 0, 550 * 20, 400 * 20));
        QCOMPARE(m.player.frameRate(), 24.0);
        const double seconds = m.player.frameCount() / 24.0;
        QVERIFY2(seconds >= 15 && seconds <= 60, qPrintable(QString::number(seconds)));

        auto* caller = dynamic_cast<swf::MovieClip*>(m.root().childByName(QStringLiteral("caller_mc")));
        QVERIFY(caller);
        QStringList labels;
        for (const auto& [frame, name] : caller->frameLabels())
            labels << name;
        QStringList expected{"start", "stop", "reset", "print"};
        const int steps = int(kv::processEntry(process)->stepHints.size());
        for (int k = 1; k <= steps; ++k)
            expected << QStringLiteral("stage%1").arg(k);
        // Exactly the labels of its process: a step button the toolbar hides has no label.
        QCOMPARE(labels, expected);
    }

    void restsAfterLoad_data() { movies_data(); }
    void restsAfterLoad()
    {
        QFETCH(int, process);
        Loaded m(process);
        for (int i = 0; i < 30; ++i)
            m.player.advance();
        QCOMPARE(m.root().currentFrame(), 1);
        QVERIFY(!m.root().isPlaying());
        QVERIFY(m.commands.isEmpty());
    }

    void wholeRunEnds_data() { movies_data(); }
    void wholeRunEnds()
    {
        QFETCH(int, process);
        Loaded m(process);
        const int length = m.player.frameCount();
        m.call(QStringLiteral("start"));
        const int taken = m.runUntilStopped(length + 24);
        QVERIFY(!m.root().isPlaying());
        QCOMPARE(m.root().currentFrame(), length);
        QVERIFY2(taken <= length, qPrintable(QString::number(taken)));
        QCOMPARE(m.commands, QStringList{QStringLiteral("end")});
        // It holds its last frame, and "reset" takes it back to the first at rest.
        for (int i = 0; i < 10; ++i)
            m.player.advance();
        QCOMPARE(m.root().currentFrame(), length);
        m.call(QStringLiteral("reset"));
        m.player.advance();
        QCOMPARE(m.root().currentFrame(), 1);
        QVERIFY(!m.root().isPlaying());
    }

    void stopThenStartResumes()
    {
        Loaded m(2);
        m.call(QStringLiteral("start"));
        for (int i = 0; i < 40; ++i)
            m.player.advance();
        m.call(QStringLiteral("stop"));
        const int held = m.root().currentFrame();
        QVERIFY(held > 30);
        for (int i = 0; i < 10; ++i)
            m.player.advance();
        QCOMPARE(m.root().currentFrame(), held);
        m.call(QStringLiteral("start"));
        m.player.advance();
        QCOMPARE(m.root().currentFrame(), held + 1);
        // Resumed as a whole run: it goes through the step ends to the end.
        m.runUntilStopped(m.player.frameCount());
        QCOMPARE(m.commands, QStringList{QStringLiteral("end")});
    }

    void stepsStopByThemselves_data()
    {
        QTest::addColumn<int>("process");
        for (int n = 1; n <= kv::kProcessCount; ++n)
            if (!kv::processEntry(n)->stepHints.isEmpty())
                QTest::newRow(kv::processEntry(n)->name) << n;
    }

    // Every movie with steps, every step: after the step has played to its end, Start runs
    // the whole animation, frame by frame from its first to its last, and ends with "end".
    void startAfterAStep_data()
    {
        QTest::addColumn<int>("process");
        QTest::addColumn<int>("step");
        for (int n = 1; n <= kv::kProcessCount; ++n)
            for (int k = 1; k <= int(kv::processEntry(n)->stepHints.size()); ++k)
                QTest::addRow("%s, step %d", kv::processEntry(n)->name, k) << n << k;
    }
    void startAfterAStep()
    {
        QFETCH(int, process);
        QFETCH(int, step);
        Loaded m(process);
        const int length = m.player.frameCount();
        m.call(QStringLiteral("stage%1").arg(step));
        m.runUntilStopped(length);
        QVERIFY(!m.root().isPlaying());
        m.call(QStringLiteral("start"));
        // The run begins at once on the frame after the rest frame.
        QCOMPARE(m.root().currentFrame(), 2);
        QVERIFY(m.root().isPlaying());
        int expected = 3;
        int taken = 0;
        while (m.root().isPlaying() && taken <= length) {
            m.player.advance();
            ++taken;
            QCOMPARE(m.root().currentFrame(), expected);
            expected = std::min(expected + 1, length);
        }
        QCOMPARE(m.root().currentFrame(), length);
        QVERIFY2(taken <= length, qPrintable(QString::number(taken)));
        QCOMPARE(m.commands, QStringList{QStringLiteral("end")});
        // Another Start after the end begins a new whole run.
        m.call(QStringLiteral("start"));
        QCOMPARE(m.root().currentFrame(), 2);
        QVERIFY(m.root().isPlaying());
    }

    // The host protocol from the command line: stop, play step K, and once it has ended
    // press Start; over a long run "end" comes exactly once.
    void runnerSeesOneEndAfterEachStep_data() { startAfterAStep_data(); }
    void runnerSeesOneEndAfterEachStep()
    {
        QFETCH(int, process);
        QFETCH(int, step);
        int afterStep = 0;
        {
            Loaded m(process);
            m.call(QStringLiteral("stage%1").arg(step));
            afterStep = m.runUntilStopped(m.player.frameCount());
        }
        const QString caller = QStringLiteral("_root.caller_mc:");
        const int startAt = 3 + afterStep + 2;
        QProcess run;
        run.start(QStringLiteral(KV_BIN_DIR "/kvswf"),
                  {QStringLiteral("run"), movieFile(process), QStringLiteral("--frames"), QStringLiteral("2000"),
                   QStringLiteral("--events"), QStringLiteral("--call"), QStringLiteral("2:") + caller + QStringLiteral("stop"),
                   QStringLiteral("--call"), QStringLiteral("3:") + caller + QStringLiteral("stage%1").arg(step),
                   QStringLiteral("--call"), QStringLiteral("%1:").arg(startAt) + caller + QStringLiteral("start")});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.filter(QStringLiteral("fscommand:")), QStringList{QStringLiteral("fscommand: end")});
    }
    void stepsStopByThemselves()
    {
        QFETCH(int, process);
        const int steps = int(kv::processEntry(process)->stepHints.size());
        Loaded m(process);
        const int length = m.player.frameCount();
        int previousEnd = 1;
        for (int k = 1; k <= steps; ++k) {
            const int first = m.root().frameOfLabel(QStringLiteral("s%1").arg(k));
            QVERIFY(first > previousEnd - 1);
            m.call(QStringLiteral("stage%1").arg(k));
            m.runUntilStopped(length);
            QVERIFY(!m.root().isPlaying());
            const int end = m.root().currentFrame();
            // Step K ends just before step K + 1 begins (the last one at the run's end),
            // having played at least a second.
            const int next = k < steps ? m.root().frameOfLabel(QStringLiteral("s%1").arg(k + 1)) : length + 1;
            QCOMPARE(end, next - 1);
            QVERIFY(end - first >= 24);
            previousEnd = end;
        }
        // Steps alone never claim the whole animation has run.
        QVERIFY(m.commands.isEmpty());
        // A step runs again from its beginning, also after the run has ended.
        m.call(QStringLiteral("start"));
        m.runUntilStopped(length);
        m.call(QStringLiteral("stage1"));
        m.player.advance();
        QCOMPARE(m.root().currentFrame(), m.root().frameOfLabel(QStringLiteral("s1")) + 1);
    }
};

QTEST_GUILESS_MAIN(TestMovies)
#include "tst_movies.moc"
