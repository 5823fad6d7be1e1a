// Display list, timelines, rendering and the script seam, on movies built in code.
#include "../avm1/bytecode.h"
#include "fixtures.h"
#include "swf/player/button.h"
#include "swf/player/movie.h"
#include "swf/player/player.h"
#include "swf/widget/TFlashPlayerControl.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixture;

namespace {

const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kWhite{255, 255, 255, 255};

QColor px(const QImage& img, int x, int y)
{
    return img.pixelColor(x, y);
}

QColor qc(const Rgba& c)
{
    return QColor(c.r, c.g, c.b, c.a);
}

// Loads a movie and shows its first frame, drawn without antialiasing so that edges are exact.
std::unique_ptr<swf::Player> start(const QByteArray& bytes)
{
    auto p = std::make_unique<swf::Player>();
    p->setAntialiasing(false);
    QString error;
    if (!p->loadBytes(bytes, &error))
        qFatal("fixture does not load: %s", qPrintable(error));
    p->advance();
    return p;
}

// Records what the player asks of an interpreter. Action bytes are read only for the
// opcodes the tests use: stop (07), play (06) and go to frame (81).
struct FakeEngine : swf::ScriptEngine {
    QStringList log;
    void runInitActions(swf::Player&, const swf::ActionBlock& b) override
    {
        log << QStringLiteral("init %1").arg(b.data[0]);
    }
    void runFrameActions(swf::Player&, swf::MovieClip& clip, const swf::ActionBlock& b) override
    {
        log << QStringLiteral("%1 %2").arg(clip.name().isEmpty() ? QStringLiteral("root") : clip.name()).arg(b.data[0]);
        for (size_t i = 0; i < b.size; ++i) {
            if (b.data[i] == 0x07)
                clip.stop();
            else if (b.data[i] == 0x06)
                clip.play();
            else if (b.data[i] == 0x81 && i + 4 < b.size) {
                clip.gotoFrame(b.data[i + 3] + 1, false);
                i += 4;
            }
        }
    }
    void clipRemoved(swf::MovieClip& clip) override { log << QStringLiteral("removed %1").arg(clip.name()); }
};

std::vector<uint8_t> marker(uint8_t id) { return {id, 0x00}; }
std::vector<uint8_t> gotoFrame(uint8_t id, uint8_t frame0) { return {id, 0x81, 0x02, 0x00, frame0, 0x00, 0x00}; }

} // namespace

class TestSwfPlayer : public QObject {
    Q_OBJECT
private slots:
    void solidFillsAndTheTwoFillRule()
    {
        // Two squares sharing one edge that carries both fills, and a square with a hole.
        DefineShape pair;
        pair.version = 3;
        pair.id = 1;
        pair.bounds = {0, 2000, 0, 1000};
        FillStyle a, b;
        a.color = kRed;
        b.color = kBlue;
        pair.shape.fillStyles = {a, b};
        ShapeRecord shared;
        shared.fill0 = 2;
        shared.fill1 = 1;
        ShapeRecord back;
        back.fill0 = 0;
        back.fill1 = 1;
        pair.shape.records = {moveTo(0, 0, 0u, 1u), lineBy(1000, 0), shared, lineBy(0, 1000), back,
                              lineBy(-1000, 0), lineBy(0, -1000),
                              moveTo(1000, 0, 0u, 2u), lineBy(1000, 0), lineBy(0, 1000), lineBy(-1000, 0)};
        DefineShape donut = rect(2, 0, 60, 40, 100, kGreen);
        for (const ShapeRecord& r : {moveTo(200, 1400, 1u, 0u), lineBy(400, 0), lineBy(0, 400), lineBy(-400, 0), lineBy(0, -400)})
            donut.shape.records.push_back(r);
        auto p = start(movie({pair, donut, place(1, 1), place(2, 2), ShowFrame{}}));
        const QImage img = p->render(QSize(100, 100));
        QCOMPARE(px(img, 25, 25), qc(kRed));
        QCOMPARE(px(img, 75, 25), qc(kBlue));
        QCOMPARE(px(img, 49, 0), qc(kRed));
        QCOMPARE(px(img, 50, 0), qc(kBlue));
        QCOMPARE(px(img, 99, 49), qc(kBlue));
        QCOMPARE(px(img, 99, 50), qc(kWhite));
        QCOMPARE(px(img, 5, 65), qc(kGreen));  // ring
        QCOMPARE(px(img, 20, 80), qc(kWhite)); // hole
        QCOMPARE(px(img, 60, 80), qc(kWhite)); // outside
    }

    void colourTransformsCompose()
    {
        // Shape (200, 50, 0) in a sprite that halves red and adds 100 green, placed with a
        // transform that doubles red and adds 40 blue: (200, 150, 40).
        PlaceObject inner = place(1, 1);
        inner.cxform = CxForm{128, 256, 256, 256, 0, 100, 0, 0};
        PlaceObject outer = place(1, 2);
        outer.cxform = CxForm{512, 256, 256, 256, 0, 0, 40, 0};
        PlaceObject faded = place(2, 1, 50, 0);
        faded.cxform = CxForm{256, 256, 256, 128, 0, 0, 0, 0};
        auto p = start(movie({rect(1, 0, 0, 50, 50, {200, 50, 0, 255}), sprite(2, {inner, ShowFrame{}}), outer, faded,
                              ShowFrame{}}));
        const QImage img = p->render(QSize(100, 100));
        QCOMPARE(px(img, 25, 25), QColor(200, 150, 40));
        // Half alpha over white.
        const QColor half = px(img, 75, 25);
        QVERIFY2(std::abs(half.red() - 227) <= 1 && std::abs(half.green() - 153) <= 1 && std::abs(half.blue() - 128) <= 1,
                 qPrintable(half.name()));
    }

    void clipDepthMasks()
    {
        // The mask covers the left half and masks depths 2 and 3; depth 4 is drawn in full.
        PlaceObject mask = place(1, 1);
        mask.clipDepth = 3;
        auto p = start(movie({rect(1, 0, 0, 50, 100, kRed), rect(2, 0, 0, 100, 50, kBlue), rect(3, 0, 50, 100, 100, kGreen),
                              rect(4, 70, 70, 90, 90, {0, 0, 0, 255}), mask, place(2, 2), place(3, 3), place(4, 4),
                              ShowFrame{}}));
        const QImage img = p->render(QSize(100, 100));
        QCOMPARE(px(img, 25, 25), qc(kBlue));
        QCOMPARE(px(img, 75, 25), qc(kWhite));
        QCOMPARE(px(img, 25, 75), qc(kGreen));
        QCOMPARE(px(img, 60, 75), qc(kWhite));
        QCOMPARE(px(img, 80, 80), QColor(0, 0, 0));
    }

    void maskEdgesFollowTheQuality_data()
    {
        QTest::addColumn<bool>("antialias");
        QTest::newRow("high") << true;
        QTest::newRow("low") << false;
    }

    void maskEdgesFollowTheQuality()
    {
        // A triangle masks a red square: its slanted edge blends into the white ground at
        // high quality and cuts hard at low quality; inside and outside stay exact.
        QFETCH(bool, antialias);
        DefineShape tri = rect(1, 0, 0, 100, 100, kBlue);
        tri.shape.records = {moveTo(0, 0, std::nullopt, 1u), lineBy(2000, 0), lineBy(-2000, 2000), lineBy(0, -2000)};
        PlaceObject mask = place(1, 1);
        mask.clipDepth = 2;
        auto p = start(movie({tri, rect(2, 0, 0, 100, 100, kRed), mask, place(2, 2), ShowFrame{}}));
        p->setAntialiasing(antialias);
        const QImage img = p->render(QSize(100, 100));
        QCOMPARE(px(img, 20, 20), qc(kRed));
        QCOMPARE(px(img, 80, 80), qc(kWhite));
        int blended = 0;
        for (int y = 5; y < 95; ++y)
            for (int x = 0; x < 100; ++x) {
                const QColor c = px(img, x, y);
                blended += c.red() == 255 && c.green() > 20 && c.green() < 235 ? 1 : 0;
            }
        // One blended pixel or so per row along the edge when antialiased.
        QCOMPARE(blended > 45, antialias);
    }

    void displayListFollowsTheTimeline()
    {
        PlaceObject replace = move(1, 30, 0);
        replace.characterId = 3;
        auto p = start(movie({rect(1, 0, 0, 10, 10, kRed), sprite(2, {ShowFrame{}}), rect(3, 0, 0, 10, 10, kBlue),
                              place(1, 1), named(place(2, 2), "s"), ShowFrame{},
                              move(1, 10, 0), place(3, 1, 0, 50), ShowFrame{},
                              RemoveObject{2, 0, 2}, replace, ShowFrame{},
                              ShowFrame{}}));
        swf::MovieClip& root = *p->root();
        const uint64_t first = root.childAtDepth(1)->id();
        const uint64_t clip = root.childAtDepth(2)->id();
        p->advance();
        QCOMPARE(root.currentFrame(), 2);
        QCOMPARE(root.childAtDepth(1)->id(), first); // moved, not replaced
        QCOMPARE(root.childAtDepth(1)->x(), 10.0);
        QVERIFY(root.childAtDepth(3));
        p->advance();
        QVERIFY(!root.childAtDepth(2));
        QCOMPARE(root.childAtDepth(1)->characterId(), uint16_t(3)); // replaced, placement kept
        QCOMPARE(root.childAtDepth(1)->x(), 30.0);

        // Back to frame 2: the original character returns at depth 1, depth 3 persists
        // as the same instance, the removed clip is rebuilt.
        const uint64_t third = root.childAtDepth(3)->id();
        root.gotoFrame(2, false);
        QCOMPARE(root.childAtDepth(1)->characterId(), uint16_t(1));
        QCOMPARE(root.childAtDepth(1)->x(), 10.0);
        QCOMPARE(root.childAtDepth(3)->id(), third);
        QVERIFY(root.childAtDepth(2) && root.childAtDepth(2)->id() != clip);
        QCOMPARE(root.childAtDepth(2)->name(), QStringLiteral("s"));

        // Forwards again, then loop from the last frame to the first.
        root.gotoFrame(4, true);
        QVERIFY(!root.childAtDepth(2));
        p->advance();
        QCOMPARE(root.currentFrame(), 1);
        QVERIFY(!root.childAtDepth(3));
        QCOMPARE(root.childAtDepth(1)->x(), 0.0);

        // Without looping the root stays on its last frame.
        p->setLoop(false);
        root.gotoFrame(4, true);
        p->advance();
        QCOMPARE(root.currentFrame(), 4);
    }

    void spritesKeepTheirOwnPlayheads()
    {
        auto p = start(movie({rect(1, 0, 0, 100, 100, kRed), rect(2, 0, 0, 100, 100, kBlue),
                              sprite(3, {place(1, 1), ShowFrame{}, RemoveObject{2, 0, 1}, place(1, 2), ShowFrame{}, ShowFrame{}}),
                              named(place(1, 3), "anim"), ShowFrame{}}));
        auto* anim = static_cast<swf::MovieClip*>(p->findTarget(QStringLiteral("_root.anim")));
        QVERIFY(anim);
        QList<int> frames;
        QList<QColor> colours;
        for (int i = 0; i < 4; ++i) {
            frames << anim->currentFrame();
            colours << px(p->render(QSize(10, 10)), 5, 5);
            p->advance();
        }
        QCOMPARE(frames, (QList<int>{1, 2, 3, 1}));
        QCOMPARE(colours, (QList<QColor>{qc(kRed), qc(kBlue), qc(kBlue), qc(kRed)}));
        QCOMPARE(p->root()->currentFrame(), 1);
    }

    void morphShapesBlendByRatio()
    {
        DefineMorphShape m;
        m.id = 1;
        m.startBounds = {0, 200, 0, 200};
        m.endBounds = {1000, 1200, 0, 200};
        MorphFillStyle f;
        f.startColor = {0, 0, 0, 255};
        f.endColor = {200, 100, 250, 255};
        m.fillStyles = {f};
        m.startEdges = {moveTo(0, 0, std::nullopt, 1u), lineBy(200, 0), lineBy(0, 200), lineBy(-200, 0), lineBy(0, -200)};
        m.endEdges = {moveTo(1000, 0, std::nullopt, std::nullopt), lineBy(200, 0), lineBy(0, 200), lineBy(-200, 0), lineBy(0, -200)};
        PlaceObject half = place(1, 1);
        half.ratio = 32768;
        auto p = start(movie({m, half, ShowFrame{}}));
        const QImage img = p->render(QSize(100, 100));
        QCOMPARE(px(img, 30, 5), QColor(100, 50, 125));
        QCOMPARE(px(img, 5, 5), qc(kWhite));
        QCOMPARE(px(img, 55, 5), qc(kWhite));
        QCOMPARE(p->root()->childAtDepth(1)->width(), 10.0);
    }

    void labelsTargetsAndCallingFrames()
    {
        auto p = start(movie({sprite(1, {FrameLabel{"start", false}, ShowFrame{}, FrameLabel{"Stop", false}, ShowFrame{}}),
                              named(place(1, 1), "caller_mc"), ShowFrame{}}));
        auto* caller = static_cast<swf::MovieClip*>(p->findTarget(QStringLiteral("_root.caller_mc")));
        QVERIFY(caller);
        QCOMPARE(p->findTarget(QStringLiteral("/caller_mc")), caller);
        QCOMPARE(p->findTarget(QStringLiteral("_parent"), caller), p->root());
        QCOMPARE(caller->frameOfLabel(QStringLiteral("stop")), 2);
        QCOMPARE(caller->targetPath(), QStringLiteral("/caller_mc"));
        QCOMPARE(caller->dotPath(), QStringLiteral("_level0.caller_mc"));
        QString error;
        QVERIFY(p->callLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("stop"), &error));
        QCOMPARE(caller->currentFrame(), 1); // calling a frame does not move the playhead
        QVERIFY(!p->callLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("stage9"), &error));
        QVERIFY(error.contains(QLatin1String("stage9")));
        QVERIFY(!p->callLabel(QStringLiteral("_root.nothing"), QStringLiteral("start"), &error));
        QVERIFY(caller->gotoLabel(QStringLiteral("STOP"), false));
        QCOMPARE(caller->currentFrame(), 2);
    }

    void clipsInsideButtonsAreScriptedChildrenOfTheButton()
    {
        auto code = [](const avm1test::Asm& a) {
            const QByteArray b = a.bytes();
            return DoAction{std::vector<uint8_t>(b.begin(), b.end())};
        };
        using avm1test::Asm;
        // A two-frame clip shown by an unnamed button: named after it, it plays on and is gone
        // with the button, which the root removes on its third frame.
        DefineButton b;
        b.id = 2;
        b.records = {ButtonRecord{0x09, 3, 1, {}, CxForm{}, {}, {}}};
        const DefineSprite clip = sprite(3, {code(Asm().getVar("this").trace()), ShowFrame{},
                                             code(Asm().str("playing").trace().op(0x07)), ShowFrame{}});
        const QByteArray bytes = movie(
            {clip, b, place(1, 2),
             code(Asm().str("c").getVar("instance1").str("instance2").op(0x4E).op(0x1D)
                      .getVar("c").str("_parent").op(0x4E).trace()),
             ShowFrame{}, ShowFrame{}, RemoveObject{2, 0, 1},
             code(Asm().getVar("c").str("_name").op(0x4E).trace().op(0x07)), ShowFrame{}});
        swf::Player p;
        QStringList traced;
        p.traceSink = [&](const QString& line) { traced << line; };
        QVERIFY(p.loadBytes(bytes));
        for (int i = 0; i < 3; ++i)
            p.advance();
        QCOMPARE(traced, (QStringList{"_level0.instance1.instance2", "_level0.instance1", "playing", "undefined"}));
    }

    void buttonsFollowTheMouse()
    {
        DefineButton b;
        b.id = 4;
        ButtonRecord up{0x01, 1, 1, {}, CxForm{}, {}, {}};
        ButtonRecord over{0x02, 2, 1, {}, CxForm{}, {}, {}};
        ButtonRecord down{0x04, 3, 1, {}, CxForm{}, {}, {}};
        ButtonRecord hit{0x08, 1, 2, {}, CxForm{}, {}, {}};
        b.records = {up, over, down, hit};
        auto p = start(movie({rect(1, 0, 0, 50, 50, kRed), rect(2, 0, 0, 50, 50, kGreen), rect(3, 0, 0, 50, 50, kBlue),
                              b, place(1, 4, 25, 25), ShowFrame{}}));
        auto colour = [&] { return px(p->render(QSize(100, 100)), 50, 50); };
        QCOMPARE(colour(), qc(kRed));
        p->mouseMove(QPointF(50, 50));
        QVERIFY(p->overButton());
        QCOMPARE(colour(), qc(kGreen));
        p->mouseDown(QPointF(50, 50));
        QCOMPARE(colour(), qc(kBlue));
        p->mouseUp(QPointF(50, 50));
        QCOMPARE(colour(), qc(kGreen));
        p->mouseMove(QPointF(5, 5));
        QVERIFY(!p->overButton());
        QCOMPARE(colour(), qc(kRed));
    }

    // A button with a grid, scaled 3 across at (10, 10), is hit where its hit area's shape
    // is laid out: the 4 px bar at its left edge keeps its width rather than growing to 12.
    void griddedButtonIsHitWhereItsAreaIsLaidOut()
    {
        for (const bool withGrid : {true, false}) {
            DefineButton b;
            b.id = 4;
            b.records = {ButtonRecord{0x07, 1, 1, {}, CxForm{}, {}, {}}, ButtonRecord{0x08, 5, 2, {}, CxForm{}, {}, {}}};
            PlaceObject at = place(1, 4, 10, 10);
            at.matrix->scaleX = 3 << 16;
            std::vector<Tag> tags = {rect(1, 0, 0, 20, 20, kRed), rect(5, 0, 0, 4, 20, kBlue), b, at, ShowFrame{}};
            if (withGrid)
                tags.insert(tags.begin() + 3, DefineScalingGrid{4, {100, 300, 100, 300}});
            auto p = start(movie(std::move(tags)));
            p->mouseMove(QPointF(12, 20));
            QVERIFY(p->overButton());
            p->mouseMove(QPointF(18, 20));
            QCOMPARE(p->overButton(), !withGrid);
        }
    }

    void scriptsRunInFlashOrder()
    {
        // Frame 1: init actions for sprite 2, then the scripts in file order: the clip placed
        // before the root's DoAction runs its first frame first. Frame 2: a script jumps to frame 4, whose script runs in the same tick;
        // the removal of the clip there is reported.
        const QByteArray bytes = movie({sprite(2, {DoAction{marker(20)}, ShowFrame{}}),
                                        DoInitAction{2, marker(10)}, named(place(1, 2), "clip"), DoAction{marker(1)}, ShowFrame{},
                                        DoAction{gotoFrame(2, 3)}, ShowFrame{},
                                        DoAction{marker(3)}, ShowFrame{},
                                        RemoveObject{2, 0, 1}, DoAction{marker(4)}, FrameLabel{"four", false}, ShowFrame{}});
        swf::Player p;
        QVERIFY(p.loadBytes(bytes));
        auto* engine = new FakeEngine;
        p.setScriptEngine(std::unique_ptr<swf::ScriptEngine>(engine));
        p.advance();
        QCOMPARE(engine->log, (QStringList{"init 10", "clip 20", "root 1"}));
        engine->log.clear();
        p.advance();
        QCOMPARE(p.root()->currentFrame(), 4);
        QCOMPARE(engine->log, (QStringList{"root 2", "removed clip", "root 4"}));
        engine->log.clear();
        // The host runs a labelled frame's script; the playhead stays.
        p.root()->gotoFrame(1, false);
        engine->log.clear();
        QVERIFY(p.callLabel(QStringLiteral("_root"), QStringLiteral("four")));
        QCOMPARE(engine->log, (QStringList{"root 4"}));
        QCOMPARE(p.root()->currentFrame(), 1);
    }

    void removedClipsAreReportedWhenScriptsRunAway()
    {
        // Two frames whose scripts jump to each other never settle: the player cuts the tick's
        // queue off. Every clip that left the stage on the way must still be reported, since an
        // interpreter holds clips by address and the player frees them when the tick ends.
        struct PingPong : swf::ScriptEngine {
            QSet<quint64> made, removed;
            void runInitActions(swf::Player&, const swf::ActionBlock&) override {}
            void runFrameActions(swf::Player&, swf::MovieClip& clip, const swf::ActionBlock&) override
            {
                clip.gotoFrame(clip.currentFrame() == 1 ? 2 : 1, false);
            }
            void clipConstructed(swf::MovieClip& clip) override { made.insert(clip.id()); }
            void clipRemoved(swf::MovieClip& clip) override { removed.insert(clip.id()); }
        };
        // Where the cut falls in the cycle of queued work depends on the number of clips; some
        // of these counts cut it between a removal and its report.
        for (uint16_t clips = 1; clips <= 12; ++clips) {
            std::vector<Tag> tags{sprite(2, {ShowFrame{}})};
            for (uint16_t depth = 1; depth <= clips; ++depth)
                tags.push_back(place(depth, 2));
            tags.push_back(DoAction{marker(1)});
            tags.push_back(ShowFrame{});
            for (uint16_t depth = 1; depth <= clips; ++depth)
                tags.push_back(RemoveObject{2, 0, depth});
            tags.push_back(DoAction{marker(2)});
            tags.push_back(ShowFrame{});
            swf::Player p;
            QVERIFY(p.loadBytes(movie(tags)));
            auto* engine = new PingPong;
            p.setScriptEngine(std::unique_ptr<swf::ScriptEngine>(engine));
            p.advance();
            QVERIFY(engine->made.size() > 1000);
            QSet<quint64> onStage;
            for (swf::DisplayObject* child : p.root()->children())
                onStage.insert(child->id());
            QVERIFY2(engine->made - onStage == engine->removed, qPrintable(QStringLiteral("%1 clips").arg(clips)));
        }
    }

    void attachedBitmapsShowTheirPixelsLive_data()
    {
        using avm1test::Asm;
        // obj.method(args), its result dropped; numbers pushed as given.
        auto call = [](const char* obj, const char* method, std::initializer_list<double> args) {
            Asm a;
            for (auto it = std::rbegin(args); it != std::rend(args); ++it)
                a.num(*it);
            return a.integer(int(args.size())).getVar(obj).str(method).op(0x52).op(0x17);
        };
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("antialias");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("expected");
        // The clip c holds a 2 x 1 bitmap, red then blue, at depth 5, scaled ten times.
        QTest::newRow("as attached") << QByteArray() << false << QPoint(5, 5) << qc(kRed);
        QTest::newRow("changed afterwards") << call("b", "floodFill", {0, 0, 0x00FF00}).bytes() << false << QPoint(5, 5) << qc(kGreen);
        QTest::newRow("moves with its clip") << Asm().getVar("c").str("_x").num(50).op(0x4F).bytes() << false << QPoint(55, 5) << qc(kRed);
        QTest::newRow("gone with its clip") << call("c", "removeMovieClip", {}).bytes() << false << QPoint(5, 5) << qc(kWhite);
        QTest::newRow("disposed") << call("b", "dispose", {}).bytes() << false << QPoint(5, 5) << qc(kWhite);
        // Another object at its depth takes its place; another depth lies over or under it.
        QTest::newRow("replaced") << Asm().num(5 - 16384).str("x").integer(2).getVar("c").str("createEmptyMovieClip").op(0x52).op(0x17).bytes()
                                  << false << QPoint(5, 5) << qc(kWhite);
        QTest::newRow("other bitmap above") << Asm().num(6 - 16384).getVar("g").integer(2).getVar("c").str("attachBitmap").op(0x52).op(0x17).bytes()
                                            << false << QPoint(5, 5) << qc(kGreen);
        QTest::newRow("other bitmap below") << Asm().num(4 - 16384).getVar("g").integer(2).getVar("c").str("attachBitmap").op(0x52).op(0x17).bytes()
                                            << false << QPoint(5, 5) << qc(kRed);
        // Smoothed, the colours mix where the two pixels meet; else the edge stays hard.
        QTest::newRow("not smoothed") << QByteArray() << true << QPoint(10, 5) << qc(kBlue);
        QTest::newRow("smoothed") << Asm().boolean(true).str("auto").num(5 - 16384).getVar("b").integer(4).getVar("c").str("attachBitmap").op(0x52).op(0x17).bytes()
                                  << true << QPoint(10, 5) << QColor(128, 0, 127);
        // The opaque green bitmap t over the stage's corner turns see-through where the
        // script clears a pixel: the red below shows there.
        QTest::newRow("made see-through") << call("t", "setPixel32", {0, 0, 0}).bytes() << false << QPoint(0, 0) << qc(kRed);
    }

    void attachedBitmapsShowTheirPixelsLive()
    {
        using avm1test::Asm;
        QFETCH(QByteArray, after);
        QFETCH(bool, antialias);
        QFETCH(QPoint, at);
        QFETCH(QColor, expected);
        Asm a;
        a.num(1).str("c").integer(2).getVar("_root").str("createEmptyMovieClip").op(0x52).op(0x17);
        a.str("c").op(0x1C).str("_xscale").num(1000).op(0x4F);
        a.str("c").op(0x1C).str("_yscale").num(1000).op(0x4F);
        for (auto [name, w, colour, see] : {std::tuple{"b", 2, 0xFF0000u, false}, std::tuple{"g", 1, 0x00FF00u, false},
                                            std::tuple{"t", 2, 0xFF00FF00u, true}})
            a.str(name).num(colour).boolean(see).num(1).num(w).integer(4).getVar("flash").str("display").op(0x4E)
                .str("BitmapData").op(0x53).op(0x1D);
        a.num(0x0000FF).num(0).num(1).integer(3).getVar("b").str("setPixel").op(0x52).op(0x17);
        a.num(5 - 16384).getVar("b").integer(2).getVar("c").str("attachBitmap").op(0x52).op(0x17);
        a.num(10).getVar("t").integer(2).getVar("_root").str("attachBitmap").op(0x52).op(0x17);
        // The change comes a frame later, after the bitmaps were drawn often enough for
        // the player to keep what it drew of them.
        const QByteArray code = a.bytes() + QByteArray(1, 0), later = after + QByteArray(1, 0);
        auto p = std::make_unique<swf::Player>();
        p->setAntialiasing(antialias);
        QVERIFY(p->loadBytes(movie({DoAction{std::vector<uint8_t>(code.begin(), code.end())}, ShowFrame{},
                                    DoAction{std::vector<uint8_t>(later.begin(), later.end())}, ShowFrame{}})));
        p->advance();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(px(p->render(QSize(100, 100)), 0, 0), qc(kGreen));
        p->advance();
        const QColor got = px(p->render(QSize(100, 100)), at.x(), at.y());
        const int off = std::max({std::abs(got.red() - expected.red()), std::abs(got.green() - expected.green()),
                                  std::abs(got.blue() - expected.blue())});
        QVERIFY2(off <= 24, qPrintable(got.name()));
    }

    void hostileMoviesFailCleanly()
    {
        // A sprite that places itself would nest without end; a bitmap declares more
        // pixels than its few bytes could hold.
        DefineBitsLossless huge;
        huge.id = 5;
        huge.width = 20000;
        huge.height = 2000;
        huge.zlibData = {0x78, 0x9c, 0x03, 0x00};
        auto p = start(movie({sprite(1, {place(1, 1), ShowFrame{}}), huge, place(1, 1), place(2, 5), ShowFrame{}}));
        for (int i = 0; i < 3; ++i)
            p->advance();
        (void)p->render(QSize(50, 50));
        QVERIFY(p->root()->childAtDepth(1));
        QVERIFY(p->movie()->characterAs<swf::BitmapCharacter>(5)->image.isNull());
        swf::Player q;
        QString error;
        QVERIFY(!q.loadBytes(QByteArray("CWS\x0a\xff\xff\xff\x7f", 8) + QByteArray(100, 'x'), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!q.hasMovie());
        q.advance();
        QCOMPARE(q.render(QSize(4, 4)).pixelColor(1, 1), QColor(Qt::white));
    }

    void widgetLoadsPlaysAndReports()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("m.swf");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(movie({rect(1, 20, 20, 80, 80, kRed), place(1, 1), ShowFrame{}, ShowFrame{}}, 100, 100, 8, {0, 0, 128, 255}));
        }
        TFlashPlayerControl w;
        w.LoadMovie(0, dir.filePath("missing.swf"));
        QVERIFY(!w.player().hasMovie());
        QVERIFY(!w.lastError().isEmpty());
        w.LoadMovie(0, path);
        QVERIFY(w.player().hasMovie());
        QVERIFY(w.IsPlaying());
        // Shown to fit, centred, background colour around the movie.
        const QImage img = w.renderFrame(QSize(200, 100));
        QCOMPARE(img.pixelColor(100, 50), qc(kRed));
        QCOMPARE(img.pixelColor(10, 50), QColor(0, 0, 128));
        QCOMPARE(img.pixelColor(190, 50), QColor(0, 0, 128));

        QSignalSpy spy(&w, &TFlashPlayerControl::FSCommand);
        w.player().getUrl(QStringLiteral("FSCommand:end"), QStringLiteral("now"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("end"));
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("now"));

        QVERIFY_THROWS_EXCEPTION(EFlashError, w.TCallLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("stop")));
        QMenu* menu = w.contextMenuForTest();
        QStringList items;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                items << a->text();
        QCOMPARE(items, (QStringList{"Zoom In", "Zoom Out", "Show All", "Quality", "Play", "Loop", "Rewind", "Forward",
                                     "Back", "Mute", "Print..."}));
        delete menu;
        w.advanceFrame();
        QCOMPARE(w.player().root()->currentFrame(), 2);
        w.Rewind();
        QCOMPARE(w.player().root()->currentFrame(), 1);
    }

    // The context menu's view items: Zoom In enlarges around the point the menu was opened
    // at, which stays where it was; Zoom Out and Show All come back to the whole movie;
    // Quality switches the drawing between hard edges, half resolution and full.
    void widgetMenuZoomsAndSetsQuality()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("m.swf");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A red square in the top-left quarter of a 100 x 100 stage.
            f.write(movie({rect(1, 10, 10, 40, 40, kRed), place(1, 1), ShowFrame{}}, 100, 100, 8, {0, 0, 128, 255}));
        }
        TFlashPlayerControl w;
        w.resize(200, 200);
        w.LoadMovie(0, path);
        auto menuAction = [&](const QString& text, const QPoint& at = QPoint()) {
            QMenu* menu = w.contextMenuForTest(at);
            QAction* found = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == text)
                    found = a;
            for (QAction* a : menu->findChildren<QAction*>())
                if (!found && a->text() == text)
                    found = a;
            const bool enabled = found && found->isEnabled();
            if (enabled)
                found->trigger();
            delete menu;
            return enabled;
        };
        const QImage whole = w.renderFrame(w.size());
        QVERIFY(!menuAction(QStringLiteral("Zoom Out")));
        QVERIFY(!menuAction(QStringLiteral("Show All")));
        // The square's centre, (25, 25) on the stage, is (50, 50) on the control.
        QVERIFY(menuAction(QStringLiteral("Zoom In"), QPoint(50, 50)));
        QCOMPARE(w.zoom(), 2.0);
        QImage zoomed = w.renderFrame(w.size());
        QCOMPARE(zoomed.pixelColor(50, 50), qc(kRed));
        // Twice as large around that point: the square's right edge, 15 stage pixels from
        // it, was 30 control pixels away and is now 60 (at 110).
        QCOMPARE(zoomed.pixelColor(105, 50), qc(kRed));
        QCOMPARE(zoomed.pixelColor(115, 50), QColor(0, 0, 128));
        QVERIFY(menuAction(QStringLiteral("Zoom Out")));
        QCOMPARE(w.zoom(), 1.0);
        QVERIFY(menuAction(QStringLiteral("Zoom In"), QPoint(150, 150)));
        QVERIFY(menuAction(QStringLiteral("Zoom In"), QPoint(150, 150)));
        QCOMPARE(w.zoom(), 4.0);
        QVERIFY(menuAction(QStringLiteral("Show All")));
        QCOMPARE(w.zoom(), 1.0);
        QCOMPARE(w.renderFrame(w.size()), whole);

        QCOMPARE(w.quality(), TFlashPlayerControl::Quality::High);
        QVERIFY(menuAction(QStringLiteral("Low")));
        QCOMPARE(w.quality(), TFlashPlayerControl::Quality::Low);
        QVERIFY(!w.player().antialiasing());
        QVERIFY(menuAction(QStringLiteral("Medium")));
        QCOMPARE(w.quality(), TFlashPlayerControl::Quality::Medium);
        QVERIFY(w.player().antialiasing());
        // Half resolution shows: the square's edge is soft where High draws it crisp.
        const QImage medium = w.grab().toImage();
        QVERIFY(menuAction(QStringLiteral("High")));
        const QImage high = w.grab().toImage();
        QCOMPARE(high.pixelColor(50, 50), qc(kRed));
        QCOMPARE(medium.pixelColor(50, 50), qc(kRed));
        QVERIFY(medium != high);
        // A new movie shows all of itself again.
        QVERIFY(menuAction(QStringLiteral("Zoom In"), QPoint(50, 50)));
        w.LoadMovie(0, path);
        QCOMPARE(w.zoom(), 1.0);
    }
};

QTEST_MAIN(TestSwfPlayer)
#include "tst_swfplayer.moc"
