// The movie builder's scene API: shapes with holes come out hollow in the player whatever
// the winding of their outlines, and keys and tweens give each property its own track.
#include "Scene.h"

#include "swf/format/writer.h"
#include "swf/player/player.h"

#include <QPainterPath>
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
};

QTEST_MAIN(TestKvMovie)
#include "tst_kvmovie.moc"
