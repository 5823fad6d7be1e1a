// The command-line runner: output format and exit codes.
#include "fixtures.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <zlib.h>

class TestKvswf : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    struct Result {
        int code;
        QString out, err;
    };
    Result run(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(KV_BIN_DIR "/kvswf"), args);
        p.waitForFinished(30000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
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
        movieBytes[3] = 9;
        const Result r = run({"header", write("m.swf", movieBytes)});
        QCOMPARE(r.code, 0);
        const QString expected = QStringLiteral("Signature: FWS\nVersion: 9\nFileLength: %1\nXmin: 0\nXmax: 11000\n"
                                                "Ymin: 0\nYmax: 8000\nFrameRate: 12 0\nFrameCount: 1\n").arg(movieBytes.size());
        QCOMPARE(r.out, expected);
    }

    void headerFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::newRow("not a movie") << QByteArray(40, 'x') << 1;
        QTest::newRow("too short") << QByteArray("FWS\x08", 4) << 1;
        QTest::newRow("damaged zlib") << QByteArray("CWS\x08\x20\0\0\0", 8) + QByteArray(30, char(0xee)) << 2;
    }
    void headerFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        const Result r = run({"header", write(QTest::currentDataTag() + QStringLiteral(".swf"), bytes)});
        QCOMPARE(r.code, code);
        QVERIFY(r.out.isEmpty());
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
        QCOMPARE(run({"render", file, "--frames", "2", "--size", "200x100", "-o", out}).code, 0);
        const QImage img(out);
        QCOMPARE(img.size(), QSize(200, 100));
        QCOMPARE(img.pixelColor(100, 50), QColor(0, 0, 255));
        QCOMPARE(img.pixelColor(5, 50), QColor(255, 255, 255));
        QCOMPARE(run({"render", file, "--frames", "1", "--size", "100x100", "-o", out}).code, 0);
        QCOMPARE(QImage(out).pixelColor(50, 50), QColor(255, 0, 0));
        QVERIFY(run({"render", m_dir.filePath("none.swf"), "--frames", "1", "--size", "10x10", "-o", out}).code != 0);
    }

    void infoListsTheMovie()
    {
        using namespace fixture;
        DefineSprite s;
        s.id = 2;
        s.frameCount = 1;
        s.tags = {FrameLabel{"stage1", false}, ShowFrame{}};
        PlaceObject p = place(1, 2);
        p.name = "caller_mc";
        const Result r = run({"info", write("i.swf", movie({s, p, ShowFrame{}}))});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QLatin1String("DefineSprite id=2 frames=1")));
        QVERIFY(r.out.contains(QLatin1String("\"stage1\" at 1")));
        QVERIFY(r.out.contains(QLatin1String("\"caller_mc\" at depth 1")));
    }
};

QTEST_GUILESS_MAIN(TestKvswf)
#include "tst_kvswf.moc"
