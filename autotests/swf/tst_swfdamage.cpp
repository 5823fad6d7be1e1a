// The player control repaints only what changed between frames, and what it repaints
// leaves the same picture as painting everything.
#include "../avm1/bytecode.h"
#include "fixtures.h"
#include "swf/player/player.h"
#include "swf/widget/TFlashPlayerControl.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixture;

namespace {

const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kGrey{128, 128, 128, 255};

// The movie is 100 x 100 pixels shown in a 200 x 200 control: one stage pixel is two.
constexpr int kScale = 2;

QRect device(int x0, int y0, int x1, int y1)
{
    return QRect(QPoint(x0 * kScale, y0 * kScale), QPoint(x1 * kScale - 1, y1 * kScale - 1));
}

// A grey ground, a blue square at depth 2 that the second frame changes, a green one at
// depth 3 partly over it, and whatever `second` does.
QByteArray twoFrames(std::vector<Tag> second, std::vector<Tag> first = {})
{
    std::vector<Tag> tags = {rect(1, 0, 0, 100, 100, kGrey), rect(2, 0, 0, 10, 10, kBlue), rect(3, 0, 0, 10, 10, kGreen),
                             rect(4, 0, 0, 20, 20, kRed), place(1, 1), place(2, 2, 10, 10), place(3, 3, 15, 15)};
    for (Tag& t : first)
        tags.push_back(std::move(t));
    tags.push_back(ShowFrame{});
    for (Tag& t : second)
        tags.push_back(std::move(t));
    tags.push_back(ShowFrame{});
    return movie(std::move(tags));
}

PlaceObject tinted(uint16_t depth)
{
    PlaceObject p;
    p.depth = depth;
    p.move = true;
    CxForm c;
    c.rAdd = 200;
    p.cxform = c;
    return p;
}

PlaceObject mask(uint16_t depth, uint16_t id, int x, int y, uint16_t upTo)
{
    PlaceObject p = place(depth, id, x, y);
    p.clipDepth = upTo;
    return p;
}

// A red glow 8 stage pixels wide, reaching about 4 pixels beyond the object's edge.
PlaceObject glowing(uint16_t depth, uint16_t id, int x, int y)
{
    PlaceObject p = place(depth, id, x, y);
    p.version = 3;
    const std::vector<uint8_t> bytes = {255, 0, 0, 255, 0, 0, 8, 0, 0, 0, 8, 0, 0, 1, 0x21};
    p.filters = std::vector<Filter>{Filter{2, bytes}};
    return p;
}

// A script setting the variable `name` to `value`.
DoAction setVariable(const char* name, const char* value)
{
    std::vector<uint8_t> push;
    for (const char* text : {name, value}) {
        push.push_back(0); // a string
        for (const char* c = text; *c; ++c)
            push.push_back(uint8_t(*c));
        push.push_back(0);
    }
    DoAction a;
    a.actions = {0x96, uint8_t(push.size()), uint8_t(push.size() >> 8)};
    a.actions.insert(a.actions.end(), push.begin(), push.end());
    a.actions.push_back(0x1D); // set variable
    a.actions.push_back(0);
    return a;
}

// A field 40 x 20 stage pixels at (50, 50) showing the root's variable `v`.
std::vector<Tag> fieldShowingVariable()
{
    DefineEditText e;
    e.id = 9;
    e.bounds = {0, 40 * 20, 0, 20 * 20};
    e.fontHeight = 240;
    e.color = Rgba{0, 0, 0, 255};
    e.border = true;
    e.variableName = "v";
    return {e, place(8, 9, 50, 50), setVariable("v", "a")};
}

DoAction script(const avm1test::Asm& a)
{
    avm1test::Asm done = a;
    done.op(0); // end of the actions
    return DoAction{std::vector<uint8_t>(done.bytes().begin(), done.bytes().end())};
}

// target.method(args) with whole-number arguments, its result dropped.
avm1test::Asm callOn(const char* target, const char* method, std::initializer_list<int> args)
{
    avm1test::Asm a;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it)
        a.integer(*it);
    return a.integer(int(args.size())).getVar(target).str(method).op(0x52).op(0x17);
}

// An empty clip `d` above everything else, made by the first frame's script.
std::vector<Tag> emptyClipOnTop()
{
    avm1test::Asm make;
    make.integer(50).str("d").integer(2).getVar("_root").str("createEmptyMovieClip").op(0x52).op(0x17);
    return {script(make)};
}

} // namespace

class TestSwfDamage : public QObject {
    Q_OBJECT
private slots:
    void repaintsOnlyWhatChanged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // What the repaint must cover, and what it may cover at most (antialiased edges
        // and rounding add a little around the objects).
        QTest::addColumn<QRegion>("mustCover");
        QTest::addColumn<QRegion>("mayCover");
        const QRegion whole(0, 0, 200, 200);
        auto near = [](const QRegion& r) {
            QRegion out;
            for (const QRect& p : r)
                out += p.adjusted(-3, -3, 3, 3);
            return out;
        };
        const QRegion oldBlue(device(10, 10, 20, 20)), movedBlue(device(60, 70, 70, 80));
        QTest::newRow("moved") << twoFrames({move(2, 60, 70)}) << (oldBlue + movedBlue) << near(oldBlue + movedBlue);
        QTest::newRow("tinted") << twoFrames({tinted(2)}) << oldBlue << near(oldBlue);
        QTest::newRow("removed") << twoFrames({RemoveObject{2, 0, 2}}) << oldBlue << near(oldBlue);
        const QRegion red(device(70, 5, 90, 25));
        QTest::newRow("placed") << twoFrames({place(4, 4, 70, 5)}) << red << near(red);
        // Two changes far apart: the space between them stays as it is.
        QTest::newRow("apart") << twoFrames({move(2, 80, 80), place(4, 4, 70, 5)})
                               << (oldBlue + red + QRegion(device(80, 80, 90, 90)))
                               << near(oldBlue + red + QRegion(device(80, 80, 90, 90)));
        // A square placed under a mask shows only through it; so is the repaint.
        const QRegion window(device(40, 40, 50, 50));
        QTest::newRow("under a mask") << twoFrames({place(6, 4, 35, 35)}, {mask(5, 2, 40, 40, 9)}) << QRegion()
                                      << near(window);
        // The mask moving shows what lies below its new place.
        QTest::newRow("mask moved") << twoFrames({move(5, 60, 40), place(6, 4, 55, 35)}, {mask(5, 2, 40, 40, 9)})
                                    << QRegion(device(60, 40, 70, 50)) << near(window + QRegion(device(60, 40, 70, 50)));
        // A glow draws beyond its object: where it was and where it goes are repainted.
        QTest::newRow("glow moved") << twoFrames({move(7, 70, 60)}, {glowing(7, 4, 60, 60)})
                                    << QRegion(device(57, 57, 93, 83)) << QRegion(device(52, 52, 98, 88));
        // Past most of the control, all of it is repainted.
        QTest::newRow("ground moved") << twoFrames({move(1, 5, 0)}) << whole << whole;
        QTest::newRow("nothing changed") << twoFrames({}) << QRegion() << QRegion();
        QTest::newRow("same place again") << twoFrames({move(2, 10, 10)}) << QRegion() << QRegion();
        // A script changing the variable a field shows touches no display object.
        QTest::newRow("variable shown") << twoFrames({setVariable("v", "bbbb")}, fieldShowingVariable())
                                        << QRegion(device(52, 52, 88, 68)) << QRegion(device(46, 46, 94, 74));
        // A script drawing a line 4 pixels thick from (30, 40) to (60, 40) into a clip that
        // is there already: no object moves, the clip's drawing changes.
        QTest::newRow("script drawing") << twoFrames({script(callOn("d", "lineStyle", {4, 0xFF0000})
                                                                 .append(callOn("d", "moveTo", {30, 40}))
                                                                 .append(callOn("d", "lineTo", {60, 40})))},
                                                     emptyClipOnTop())
                                        << QRegion(device(30, 39, 60, 41)) << QRegion(device(24, 34, 66, 46));
        // A script changing the pixels of a bitmap on show touches no display object either.
        avm1test::Asm bitmap;
        bitmap.str("b").num(0xFF0000).boolean(false).num(10).num(10).integer(4).getVar("flash").str("display").op(0x4E)
            .str("BitmapData").op(0x53).op(0x1D);
        bitmap.num(50).getVar("b").integer(2).getVar("_root").str("attachBitmap").op(0x52).op(0x17);
        QTest::newRow("bitmap pixels") << twoFrames({script(callOn("b", "floodFill", {0, 0, 0x0000FF}))}, {script(bitmap)})
                                       << QRegion(device(0, 0, 10, 10)) << near(QRegion(device(0, 0, 10, 10)));
    }

    void repaintsOnlyWhatChanged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QRegion, mustCover);
        QFETCH(QRegion, mayCover);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("m.swf"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        TFlashPlayerControl w;
        w.resize(200, 200);
        w.LoadMovie(0, path);
        QVERIFY(w.player().hasMovie());
        QCOMPARE(w.lastUpdateRegion(), QRegion(0, 0, 200, 200));
        QImage shown = w.renderFrame(w.size());

        w.advanceFrame();
        const QRegion update = w.lastUpdateRegion();
        QCOMPARE(w.player().root()->currentFrame(), 2);
        QVERIFY2((mustCover - update).isEmpty(), "a change lies outside the repainted area");
        QVERIFY2((update - mayCover).isEmpty(), "more than the changes was repainted");
        {
            QPainter p(&shown);
            p.setClipRegion(update);
            w.player().render(p, w.size());
        }
        QCOMPARE(shown, w.renderFrame(w.size()));
    }
};

QTEST_MAIN(TestSwfDamage)
#include "tst_swfdamage.moc"
