// The movie builder's scene API: shapes with holes come out hollow in the player whatever
// the winding of their outlines, and keys and tweens give each property its own track; the
// layout check finds writing that collides and leaders that point at nothing, and no frame
// of any installed movie has such a fault; the tool refuses a frame that is not a number.
#include "MovieSources.h"
#include "Parts.h"
#include "Scene.h"

#include "swf/format/writer.h"
#include "swf/player/player.h"

#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QColor kBack(255, 255, 255);
const QColor kInk(200, 30, 30);

// The shape as the engine draws it, one stage pixel to one image pixel.
QImage render(const kvm::Art& art)
{
    swf::SwfFile file;
    file.header.version = 7;
    file.header.frameSize = swf::Rect{0, 200 * 20, 0, 200 * 20};
    file.tags.push_back(swf::SetBackgroundColor{swf::Rgba{255, 255, 255, 255}});
    swf::DefineShape d;
    d.version = 3;
    d.id = 1;
    d.shape = kvm::toSwfShape(art, &d.bounds);
    file.tags.push_back(d);
    swf::PlaceObject po;
    po.depth = 1;
    po.characterId = 1;
    po.matrix = swf::Matrix{};
    file.tags.push_back(po);
    file.tags.push_back(swf::ShowFrame{});
    const std::vector<uint8_t> bytes = swf::writeSwf(file);
    swf::Player player;
    QString error;
    if (!player.loadBytes(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), &error))
        qWarning() << error;
    player.advance();
    return player.render(QSize(200, 200));
}

QPainterPath reversed(const QPainterPath& p) { return p.toReversed(); }
} // namespace

class TestKvMovie : public QObject {
    Q_OBJECT
private slots:
    void holes_data()
    {
        QTest::addColumn<QPainterPath>("path");
        QTest::addColumn<QPoint>("inside");  // must be ink
        QTest::addColumn<QPoint>("hole");    // must be background
        QPainterPath ring;
        ring.addEllipse(QPointF(100, 100), 80, 80);
        ring.addEllipse(QPointF(100, 100), 40, 40);
        QTest::newRow("ring") << ring << QPoint(100, 40) << QPoint(100, 100);
        QPainterPath frame;
        frame.addRect(20, 20, 160, 160);
        frame.addPolygon(QPolygonF({QPointF(60, 60), QPointF(140, 60), QPointF(140, 140), QPointF(60, 140)}));
        frame.closeSubpath();
        QTest::newRow("square frame, same winding") << frame << QPoint(30, 100) << QPoint(100, 100);
        QTest::newRow("square frame, reversed") << reversed(frame) << QPoint(30, 100) << QPoint(100, 100);
        // An island inside a hole is ink again.
        QPainterPath island = ring;
        island.addEllipse(QPointF(100, 100), 15, 15);
        QTest::newRow("island") << island << QPoint(100, 100) << QPoint(100, 70);
    }
    void holes()
    {
        QFETCH(QPainterPath, path);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, hole);
        kvm::Art art;
        art.path(path, kvm::fill(kInk));
        const QImage img = render(art);
        QCOMPARE(QColor(img.pixel(inside)), kInk);
        QCOMPARE(QColor(img.pixel(hole)), kBack);
    }

    void letterKeepsItsCounter()
    {
        kvm::Art art;
        art.text(QStringLiteral("O"), 100, 170, 180, kInk, kvm::Align::Centre, true);
        const QImage img = render(art);
        QCOMPARE(QColor(img.pixel(100, 105)), kBack); // the counter of the O
        const QRectF b = art.bounds();
        QCOMPARE(QColor(img.pixel(int(b.left()) + 12, 105)), kInk); // its left stroke
    }

    void tracks_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<bool>("visible");
        QTest::newRow("before the first frame") << 1 << 0.0 << 1.0 << false;
        QTest::newRow("placed") << 2 << 10.0 << 1.0 << true;
        QTest::newRow("x halfway") << 7 << 60.0 << 1.0 << true;
        // The alpha tween starts at its own previous key (frame 8), not at x's.
        QTest::newRow("alpha starts") << 8 << 70.0 << 1.0 << true;
        QTest::newRow("both halfway") << 10 << 90.0 << 0.5 << true;
        QTest::newRow("x done") << 12 << 110.0 << 0.0 << true;
        QTest::newRow("held") << 14 << 110.0 << 0.0 << true;
        QTest::newRow("hidden") << 15 << 110.0 << 0.0 << false;
    }
    void tracks()
    {
        QFETCH(int, frame);
        QFETCH(double, x);
        QFETCH(double, alpha);
        QFETCH(bool, visible);
        kvm::Timeline t;
        kvm::Actor& a = t.add(1, 2, {.x = 10});
        a.to(12, {.x = 110}, kvm::Ease::Linear);
        a.set(8, {.alpha = 1}).to(12, {.alpha = 0}, kvm::Ease::Linear);
        a.hide(15);
        const kvm::Actor::Pose p = a.at(frame);
        QCOMPARE(p.visible, visible);
        QCOMPARE(p.x, x);
        QCOMPARE(p.alpha, alpha);
    }

    // Small scenes, each with one kind of fault (or none), drawn on frame 2.
    void layoutCheckFindsFaults_data()
    {
        QTest::addColumn<int>("scene");
        QTest::addColumn<QString>("fault"); // part of the one fault expected; empty: none
        QTest::newRow("clean") << 0 << "";
        QTest::newRow("names overlap") << 1 << "\"Hopper\" overlaps \"Heaters\"";
        QTest::newRow("leader ends on nothing") << 2 << "leader of \"Hopper\" ends on nothing";
        QTest::newRow("part moved away") << 3 << "leader of \"Hopper\" ends on nothing";
        QTest::newRow("leader crosses a name") << 4 << "leader of \"Hopper\" crosses \"Heaters\"";
        QTest::newRow("part drawn over a name") << 5 << "a part covers \"Hopper\"";
    }
    void layoutCheckFindsFaults()
    {
        QFETCH(int, scene);
        QFETCH(QString, fault);
        using namespace kvm;
        Movie m(QStringLiteral("check"));
        Timeline& t = m.root();
        // A box at (200, 100)-(300, 200) that the names point at.
        Actor& box = t.add(m.shape(Art().rect(200, 100, 100, 100, fill(Qt::gray))));
        const QPointF onBox(250, 150);
        switch (scene) {
        case 0:
            t.add(m.shape(parts::label(QStringLiteral("Hopper"), QPointF(20, 60), onBox)));
            t.add(m.shape(parts::label(QStringLiteral("Heaters"), QPointF(20, 260), onBox)));
            break;
        case 1:
            t.add(m.shape(parts::label(QStringLiteral("Hopper"), QPointF(20, 60), onBox)));
            t.add(m.shape(Art().text(QStringLiteral("Heaters"), 0, 56, 13, Qt::black)));
            break;
        case 2:
            t.add(m.shape(parts::label(QStringLiteral("Hopper"), QPointF(20, 60), QPointF(100, 300))));
            break;
        case 3:
            t.add(m.shape(parts::label(QStringLiteral("Hopper"), QPointF(20, 60), onBox)));
            box.set(2, {.x = 200});
            break;
        case 4:
            t.add(m.shape(parts::label(QStringLiteral("Hopper"), QPointF(20, 60), QPointF(220, 280))));
            t.add(m.shape(Art().rect(200, 270, 40, 20, fill(Qt::gray))));
            t.add(m.shape(parts::label(QStringLiteral("Heaters"), QPointF(100, 180), onBox)));
            break;
        case 5:
            t.add(m.shape(parts::label(QStringLiteral("Hopper"), QPointF(20, 60), onBox)));
            t.add(m.shape(Art().rect(10, 40, 30, 30, fill(Qt::red))), 2);
            break;
        }
        m.phase(1, QStringLiteral("A caption"));
        const QStringList faults = m.layoutFaults(2);
        if (fault.isEmpty()) {
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
            return;
        }
        QCOMPARE(faults.size(), 1);
        QVERIFY2(faults[0].contains(fault), qPrintable(faults[0]));
        // Frame 1 comes before the fault in the scenes that move or add a part.
        if (scene == 3 || scene == 5)
            QVERIFY(m.layoutFaults(1).isEmpty());
    }

    // Every frame of every installed movie: names and captions apart, every leader on a part.
    void everyMovieFrameIsLaidOut_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < kvm::movieSources().size(); ++i)
            QTest::newRow(kvm::movieSources()[i].file) << int(i);
    }
    void everyMovieFrameIsLaidOut()
    {
        QFETCH(int, index);
        const kvm::MovieSource& source = kvm::movieSources()[size_t(index)];
        kvm::Movie m(QString::fromLatin1(source.title));
        source.build(m);
        QStringList faults;
        for (int f = 1; f <= m.length() && faults.size() < 20; ++f)
            faults << m.layoutFaults(f);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // A frame that is not a number of the movie is refused, not drawn as frame 0.
    void frameMustBeAFrameOfTheMovie_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("ok");
        QTest::newRow("letters") << "X" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("past the end") << "100000" << false;
        QTest::newRow("first") << "1" << true;
    }
    void frameMustBeAFrameOfTheMovie()
    {
        QFETCH(QString, frame);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("f.png"));
        QProcess p;
        p.start(QStringLiteral(KV_BIN_DIR "/kvmovie"), {QStringLiteral("--frame"), QStringLiteral("Extrusion.swf"), frame, out});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode() == 0, ok);
        QCOMPARE(QFileInfo::exists(out), ok);
    }
};

QTEST_MAIN(TestKvMovie)
#include "tst_kvmovie.moc"
