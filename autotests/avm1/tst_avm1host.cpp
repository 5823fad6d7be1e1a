// The player widget's host interface with scripts: TCallLabel, FSCommand, print requests,
// the runaway budget, tellTarget on nested clips, goto from a running script and when a
// sprite loops.
#include "../swf/fixtures.h"
#include "bytecode.h"
#include "script.h"
#include "swf/format/tag_codes.h"
#include "swf/render/effects.h"
#include "swf/widget/TFlashPlayerControl.h"

#include <QSignalSpy>
#include <cmath>
#include <limits>
#include <QTemporaryDir>
#include <QtTest>

using avm1test::Asm;
using namespace fixture;

namespace {

DoAction code(const Asm &a)
{
    Asm done = a;
    done.op(0); // end of the action list
    return DoAction{std::vector<uint8_t>(done.bytes().begin(), done.bytes().end())};
}

Asm getUrl(const QString &url, const QString &target)
{
    return Asm().rec(0x83, url.toUtf8() + QByteArray(1, 0) + target.toUtf8() + QByteArray(1, 0));
}

// The command clip of the animation movies: stopped on frame 1, with labelled frames whose
// actions the host calls.
QByteArray commandMovie()
{
    DefineSprite caller = sprite(2, {
        code(Asm().op(0x07)), ShowFrame{},
        ShowFrame{},
        FrameLabel{"start", false},
        code(Asm().getVar("_currentframe").trace().setVar("hit", 1).str("_root.called").getVar("_name").op(0x1D)),
        ShowFrame{},
        FrameLabel{"end", false},
        code(getUrl("FSCommand:end", "done")),
        ShowFrame{},
        FrameLabel{"print", false},
        code(getUrl("print:#bframe", "_root.caller_mc").append(getUrl("http://example.invalid/", "_blank"))),
        ShowFrame{},
    });
    return movie({caller, named(place(1, 2), "caller_mc"), ShowFrame{}});
}

// A black horizontal line 4 px thick from (10, 10) to (90, 10), as a shape of the given id.
DefineShape lineShape(uint16_t id)
{
    DefineShape line;
    line.version = 1;
    line.id = id;
    line.bounds = {160, 1840, 160, 240};
    LineStyle ls;
    ls.width = 80;
    ls.color = {0, 0, 0, 255};
    line.shape.lineStyles = {ls};
    line.shape.records = {fixture::moveTo(200, 200, std::nullopt, std::nullopt, 1u), lineBy(1600, 0)};
    return line;
}

} // namespace

class TestAvm1Host : public QObject {
    Q_OBJECT
private slots:
    void init();
    void callLabelRunsInClipWithoutMovingPlayhead();
    void callLabelFailures_data();
    void callLabelFailures();
    void commandsToTheHost();
    void runawayScriptIsStoppedAndReportedOnce();
    void tellTargetOnNestedClip();
    void gotoFromRunningScript();
    void unboundedTransformsStayDrawable();
    void scriptFiltersAreDrawn();
    void spriteLoopsOnlyWhenComplete_data();
    void spriteLoopsOnlyWhenComplete();
    void scriptRemovesOnlyClipsAtScriptDepths_data();
    void scriptRemovesOnlyClipsAtScriptDepths();
    void clipDisplayStateFromScript();
    void focusRectPerClip_data();
    void focusRectPerClip();
    void scale9GridFromScript_data();
    void scale9GridFromScript();
    void setMaskShowsTheClipOnlyUnderTheMask_data();
    void setMaskShowsTheClipOnlyUnderTheMask();
    void registeredClassConstructsItsClips();
    void soundFindsItsOwnerByPath_data();
    void shapeHitTest_data();
    void morphsAreMeasuredAsLastDrawn();
    void staticTextIsHitOnItsGlyphs_data();
    void staticTextIsHitOnItsGlyphs();
    void shapeHitTest();
    void soundFindsItsOwnerByPath();
    void clipsWithHandlersTakeTheMouse_data();
    void clipsWithHandlersTakeTheMouse();

private:
    QString write(const QByteArray &bytes);
    QTemporaryDir m_dir;
    int m_files = 0;
    QStringList m_traces;
    std::unique_ptr<TFlashPlayerControl> m_flash;
};

QString TestAvm1Host::write(const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("m%1.swf").arg(++m_files));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the test movie");
    return path;
}

void TestAvm1Host::init()
{
    m_traces.clear();
    m_flash = std::make_unique<TFlashPlayerControl>();
}

void TestAvm1Host::callLabelRunsInClipWithoutMovingPlayhead()
{
    m_flash->LoadMovie(0, write(commandMovie()));
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    auto *clip = static_cast<swf::MovieClip *>(m_flash->player().findTarget(QStringLiteral("_root.caller_mc")));
    QVERIFY(clip);
    QCOMPARE(clip->currentFrame(), 1);
    m_flash->TCallLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("start"));
    QCOMPARE(m_traces, QStringList{"1"});      // ran while the playhead stayed on frame 1
    QCOMPARE(clip->currentFrame(), 1);
    QVERIFY(!clip->isPlaying());
    swf::ScriptEngine *engine = m_flash->player().scriptEngine();
    QVERIFY(engine);
    // Unqualified names were the clip's own: its variable and its _name.
    QCOMPARE(engine->variableValue(m_flash->player(), *clip, QStringLiteral("hit")), std::optional<QString>("1"));
    QCOMPARE(engine->variableValue(m_flash->player(), *m_flash->player().root(), QStringLiteral("hit")), std::nullopt);
    QCOMPARE(engine->variableValue(m_flash->player(), *m_flash->player().root(), QStringLiteral("called")),
             std::optional<QString>("caller_mc"));
}

void TestAvm1Host::callLabelFailures_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("named");
    QTest::newRow("no such clip") << "_root.nobody" << "start" << "_root.nobody";
    QTest::newRow("no such label") << "_root.caller_mc" << "stage9" << "stage9";
}

void TestAvm1Host::callLabelFailures()
{
    QFETCH(QString, target);
    QFETCH(QString, label);
    QFETCH(QString, named);
    m_flash->LoadMovie(0, write(commandMovie()));
    try {
        m_flash->TCallLabel(target, label);
        QFAIL("a missing target or label must fail");
    } catch (const EFlashError &e) {
        QVERIFY2(e.message().contains(named), qPrintable(e.message()));
    }
    // The player goes on working after the failure.
    m_flash->TCallLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("start"));
}

void TestAvm1Host::commandsToTheHost()
{
    m_flash->LoadMovie(0, write(commandMovie()));
    QSignalSpy fs(m_flash.get(), &TFlashPlayerControl::FSCommand);
    QSignalSpy print(m_flash.get(), &TFlashPlayerControl::PrintRequested);
    QSignalSpy url(m_flash.get(), &TFlashPlayerControl::GetURL);
    m_flash->TCallLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("end"));
    QCOMPARE(fs.size(), 1);
    QCOMPARE(fs[0][0].toString(), QStringLiteral("end"));
    QCOMPARE(fs[0][1].toString(), QStringLiteral("done"));
    m_flash->TCallLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("print"));
    QCOMPARE(print.size(), 1);
    QCOMPARE(print[0][0].toString(), QStringLiteral("_root.caller_mc"));
    QCOMPARE(fs.size(), 1);
    // Any other address is only reported; the control opens nothing itself.
    QCOMPARE(url.size(), 1);
    QCOMPARE(url[0][0].toString(), QStringLiteral("http://example.invalid/"));
}

void TestAvm1Host::runawayScriptIsStoppedAndReportedOnce()
{
    // Frame 1 spins forever; frame 2 traces. The root plays on regardless.
    Asm spin;
    spin.str("x").trace().jump(-(6 + 1 + 5)); // back to the push
    const QByteArray bytes = movie({code(spin), ShowFrame{}, code(Asm().str("frame 2").trace()), ShowFrame{},
                                    code(Asm().op(0x07)), ShowFrame{}});
    QSignalSpy stopped(m_flash.get(), &TFlashPlayerControl::ScriptStopped);
    int lines = 0;
    m_flash->player().traceSink = [&](const QString &s) { ++lines; m_traces << s; };
    QElapsedTimer clock;
    clock.start();
    m_flash->LoadMovie(0, write(bytes));
    QCOMPARE(stopped.size(), 1);
    QVERIFY(!stopped[0][0].toString().isEmpty());
    m_traces.clear();
    m_flash->advanceFrame();
    QCOMPARE(m_traces, QStringList{"frame 2"});
    m_flash->advanceFrame();
    m_flash->advanceFrame(); // the stop on frame 3 holds; no loop back into the spinning frame
    m_flash->player().root()->gotoFrame(1, true); // and a second overrun is not reported again
    m_flash->advanceFrame();
    QCOMPARE(stopped.size(), 1);
    QVERIFY(lines < 1'000'000);
}

void TestAvm1Host::tellTargetOnNestedClip()
{
    DefineSprite inner = sprite(3, {ShowFrame{}, ShowFrame{}});
    DefineSprite outer = sprite(4, {inner, named(place(1, 3), "inner"), ShowFrame{}, ShowFrame{}});
    Asm script;
    script.setTarget("outer/inner").op(0x07).setVar("v", 5).getVar("_target").trace()
        .setTarget("").getVar("_target").trace()
        .getVar("outer.inner.v").trace()
        .getVar("v").trace();
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({inner, outer, named(place(1, 4), "outer"), code(script), ShowFrame{}, ShowFrame{}})));
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    QCOMPARE(m_traces, (QStringList{"/outer/inner", "/", "5", "undefined"}));
    auto *innerClip = static_cast<swf::MovieClip *>(m_flash->player().findTarget(QStringLiteral("outer.inner")));
    auto *outerClip = static_cast<swf::MovieClip *>(m_flash->player().findTarget(QStringLiteral("outer")));
    QVERIFY(innerClip && outerClip);
    QVERIFY(!innerClip->isPlaying());
    QVERIFY(outerClip->isPlaying());
}

void TestAvm1Host::gotoFromRunningScript()
{
    // A goto takes effect at once inside the script; the new frame's actions run after it.
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({
        code(Asm().num(3).rec(0x9F, QByteArray(1, 0)).getVar("_currentframe").trace()), ShowFrame{},
        code(Asm().str("frame 2").trace()), ShowFrame{},
        code(Asm().str("frame 3").trace()), ShowFrame{},
    })));
    QCOMPARE(m_traces, (QStringList{"3", "frame 3"}));
    QCOMPARE(m_flash->player().root()->currentFrame(), 3);
    QVERIFY(!m_flash->player().root()->isPlaying());
}

void TestAvm1Host::scriptFiltersAreDrawn()
{
    // What a script assigns reaches the clip in the form placements use, and what is not a
    // filter (or cannot be drawn) is left out; reading back gives the script's values.
    DefineSprite box = sprite(2, {place(1, 1), ShowFrame{}});
    auto make = [](const char *cls, const QList<Asm> &args) {
        Asm a;
        for (auto it = args.crbegin(); it != args.crend(); ++it)
            a.append(*it);
        return a.num(args.size()).getVar("flash").str("filters").op(0x4E).str(cls).op(0x53);
    };
    // Array items are pushed last first: the array reads bevel, map, text, shadow.
    Asm list;
    list.append(make("DropShadowFilter", {Asm().num(4), Asm().num(45), Asm().num(0x112233), Asm().num(1), Asm().num(8),
                                          Asm().num(8), Asm().num(1), Asm().num(1), Asm().boolean(false),
                                          Asm().boolean(false), Asm().boolean(true)}))
        .str("not a filter")
        .append(make("DisplacementMapFilter", {}))
        .append(make("BevelFilter", {Asm().num(3), Asm().num(90), Asm().num(0x00FF00), Asm().num(0.5), Asm().num(0x0000FF),
                                     Asm().num(1), Asm().num(6), Asm().num(2), Asm().num(2), Asm().num(3), Asm().str("full"),
                                     Asm().boolean(true)}))
        .num(4).op(0x42);
    Asm script;
    script.getVar("clip").str("filters").append(list).op(0x4F)
        .getVar("clip").str("filters").op(0x4E).str("length").op(0x4E).trace()
        .getVar("clip").str("filters").op(0x4E).num(0).op(0x4E).str("highlightAlpha").op(0x4E).trace();
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({rect(1, 0, 0, 10, 10, {255, 0, 0, 255}), box, named(place(1, 2, 5, 5), "clip"),
                                       code(script), ShowFrame{}})));
    QCOMPARE(m_traces, (QStringList{"3", "0.5"}));
    swf::DisplayObject *clip = m_flash->player().findTarget(QStringLiteral("clip"));
    QVERIFY(clip);
    QCOMPARE(clip->filters().size(), size_t(2));
    const auto bevel = swf::decodeFilter(clip->filters()[0]);
    const auto shadow = swf::decodeFilter(clip->filters()[1]);
    QVERIFY(bevel && shadow);
    QCOMPARE(bevel->kind, uint8_t(swf::FilterParams::Bevel));
    QCOMPARE(bevel->highlight, (swf::Rgba{0, 255, 0, 128}));
    QCOMPARE(bevel->color, (swf::Rgba{0, 0, 255, 255}));
    QCOMPARE(bevel->distance, 3.0);
    QVERIFY(std::abs(bevel->angle - M_PI / 2) < 1e-4);
    QCOMPARE(bevel->blurX, 6.0);
    QCOMPARE(bevel->strength, 2.0);
    QCOMPARE(bevel->passes, 3);
    QVERIFY(bevel->onTop && bevel->knockout);
    QCOMPARE(shadow->kind, uint8_t(swf::FilterParams::DropShadow));
    QCOMPARE(shadow->color, (swf::Rgba{0x11, 0x22, 0x33, 255}));
    QVERIFY(!shadow->compositeSource); // the object itself is hidden
    QVERIFY(!m_flash->player().render(QSize(40, 40)).isNull());
}

void TestAvm1Host::unboundedTransformsStayDrawable()
{
    // Scripts read back an infinite scale and the NaN rotation an infinite angle gives, and an
    // infinite position lands on the lowest twip; what draws the clip must stay finite.
    const double inf = std::numeric_limits<double>::infinity();
    DefineSprite box = sprite(2, {place(1, 1), ShowFrame{}});
    Asm script;
    script.getVar("clip").str("_xscale").num(inf).op(0x4F)
        .getVar("clip").str("_rotation").num(-inf).op(0x4F)
        .getVar("clip").str("_x").num(inf).op(0x4F)
        .getVar("clip").str("_xscale").op(0x4E).trace()
        .getVar("clip").str("_rotation").op(0x4E).trace()
        .getVar("clip").str("_x").op(0x4E).trace();
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({rect(1, 0, 0, 10, 10, {255, 0, 0, 255}), box, named(place(1, 2, 5, 5), "clip"),
                                       code(script), ShowFrame{}})));
    QCOMPARE(m_traces, (QStringList{"Infinity", "NaN", "-107374182.4"}));
    swf::DisplayObject *clip = m_flash->player().findTarget(QStringLiteral("clip"));
    QVERIFY(clip);
    const QTransform m = clip->matrix();
    for (double v : {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()})
        QVERIFY2(std::isfinite(v), "the drawing matrix must stay finite");
    QVERIFY(!m_flash->player().render(QSize(100, 100)).isNull());
}

void TestAvm1Host::spriteLoopsOnlyWhenComplete_data()
{
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QStringList>("traces");
    QTest::newRow("closed by End") << true << QStringList{"1", "2", "1", "2"};
    // Without its End tag the sprite is still loading: it waits on its last frame.
    QTest::newRow("no End tag") << false << QStringList{"1", "2"};
}

void TestAvm1Host::spriteLoopsOnlyWhenComplete()
{
    QFETCH(bool, ended);
    QFETCH(QStringList, traces);
    const DoAction frameNumber = code(Asm().getVar("_currentframe").trace());
    const DefineSprite clip = sprite(2, {frameNumber, ShowFrame{}, frameNumber, ShowFrame{}});
    Tag definition = clip;
    if (!ended) {
        std::vector<uint8_t> body = swf::writeTagBody(clip, 8);
        body.resize(body.size() - 2); // the End tag
        definition = UnknownTag{swf::TagCode::DefineSprite, body};
    }
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({definition, place(1, 2), ShowFrame{}})));
    for (int i = 0; i < 3; ++i)
        m_flash->player().advance();
    QCOMPARE(m_traces, traces);
}

void TestAvm1Host::scriptRemovesOnlyClipsAtScriptDepths_data()
{
    QTest::addColumn<double>("depth");
    QTest::addColumn<QString>("after");
    QTest::newRow("lowest script depth") << 0.0 << "undefined";
    QTest::newRow("negative depth stays") << -1.0 << "movieclip";
    QTest::newRow("top of the script range") << 2130690031.0 << "undefined";
    QTest::newRow("reserved range stays") << 2130690032.0 << "movieclip";
}

void TestAvm1Host::scriptRemovesOnlyClipsAtScriptDepths()
{
    QFETCH(double, depth);
    QFETCH(QString, after);
    // A copy at `depth` is removed with removeMovieClip(); the timeline's own clip goes only
    // once swapDepths has moved it up to a script depth.
    Asm script;
    script.num(depth).str("d").num(2).getVar("clip").str("duplicateMovieClip").op(0x52).op(0x17)
        .num(0).getVar("d").str("removeMovieClip").op(0x52).op(0x17)
        .getVar("d").op(0x44).trace()
        .getVar("clip").op(0x25).getVar("clip").op(0x44).trace()
        .num(5).num(1).getVar("clip").str("swapDepths").op(0x52).op(0x17)
        .getVar("clip").op(0x25).getVar("clip").op(0x44).trace();
    DefineSprite clip = sprite(2, {ShowFrame{}});
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({clip, named(place(1, 2), "clip"), code(script), ShowFrame{}})));
    QCOMPARE(m_traces, (QStringList{after, "movieclip", "undefined"}));
}

void TestAvm1Host::clipDisplayStateFromScript()
{
    // blendMode and cacheAsBitmap read and write what the renderer draws with; a clip a
    // script makes empty has no frame to be at.
    Asm script;
    auto get = [&](const char *clip, const char *prop) { script.getVar(clip).str(prop).op(0x4E).trace(); };
    auto set = [&](const char *prop, const Asm &v) { script.getVar("clip").str(prop).append(v).op(0x4F); };
    get("clip", "blendMode");
    get("clip", "cacheAsBitmap");
    set("blendMode", Asm().str("multiply"));
    get("clip", "blendMode");
    set("blendMode", Asm().num(8));
    set("blendMode", Asm().str("Screen"));
    set("blendMode", Asm().num(15));
    get("clip", "blendMode");
    set("cacheAsBitmap", Asm().num(1));
    get("clip", "cacheAsBitmap");
    get("clip", "enabled");
    get("clip", "_lockroot");
    script.num(1).str("e").num(2).getVar("_root").str("createEmptyMovieClip").op(0x52).op(0x17);
    get("e", "_currentframe");
    get("e", "_totalframes");
    DefineSprite clip = sprite(2, {ShowFrame{}});
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({clip, named(place(1, 2), "clip"), code(script), ShowFrame{}})));
    QCOMPARE(m_traces, (QStringList{"normal", "false", "multiply", "add", "true", "true", "false", "0", "1"}));
    const swf::DisplayObject *o = m_flash->player().root()->childByName(QStringLiteral("clip"));
    QVERIFY(o);
    QCOMPARE(int(o->blendMode()), 8);
    QVERIFY(o->cacheAsBitmap());
}

void TestAvm1Host::focusRectPerClip_data()
{
    // The script reads clip._focusrect, turns the movie-wide one off by property number
    // and reads both, sets clip._focusrect to true and reads both again, reads it on
    // another clip, then gives the clip undefined and 0. Before SWF 6 there is only the
    // movie-wide one, as a number.
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("traces");
    QTest::addColumn<int>("own"); // what the player keeps for the clip: -1 none, else 0 or 1
    QTest::newRow("SWF 8") << 8 << QStringList{"null", "null", "false", "true", "false", "null", "null", "false"} << 0;
    QTest::newRow("SWF 5") << 5 << QStringList{"1", "0", "0", "1", "1", "1", "1", "0"} << -1;
}

void TestAvm1Host::focusRectPerClip()
{
    QFETCH(int, version);
    QFETCH(QStringList, traces);
    QFETCH(int, own);
    auto get = [](const char *clip) { return Asm().getVar(clip).str("_focusrect").op(0x4E).trace(); };
    auto set = [](Asm value) { return Asm().getVar("clip").str("_focusrect").append(value).op(0x4F); };
    const Asm global = Asm().str("clip").num(17).op(0x22).trace();
    Asm script;
    script.append(get("clip"))
        .append(Asm().str("").num(17).boolean(false).op(0x23)).append(get("clip")).append(global)
        .append(set(Asm().boolean(true))).append(get("clip")).append(global)
        .append(get("other"))
        .append(set(Asm().undef())).append(get("clip"))
        .append(set(Asm().num(0))).append(get("clip"));
    const std::vector<Tag> tags = {rect(1, 0, 0, 20, 20, {255, 0, 0, 255}), sprite(2, {place(1, 1), ShowFrame{}}),
                                   named(place(1, 2), "clip"), named(place(2, 2), "other"), code(script), ShowFrame{}};
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie(tags, 100, 100, version)));
    QCOMPARE(m_traces, traces);
    const swf::DisplayObject *o = m_flash->player().root()->childByName(QStringLiteral("clip"));
    QVERIFY(o);
    QCOMPARE(o->focusRect() ? int(*o->focusRect()) : -1, own);
}

void TestAvm1Host::scale9GridFromScript_data()
{
    // Whether the movie gives the clip's sprite a grid (5, 6, 10 x 8 pixels), what the
    // script then assigns to clip.scale9Grid, what reading it back gives (x, y, width,
    // height), and the grid the renderer gets (twips; null for none).
    QTest::addColumn<bool>("fromMovie");
    QTest::addColumn<QString>("assign");
    QTest::addColumn<QStringList>("traces");
    QTest::addColumn<QRectF>("grid");
    const QStringList none{"undefined", "undefined", "undefined", "undefined"};
    const QStringList movieGrid{"5", "6", "10", "8"};
    QTest::newRow("none") << false << QString() << none << QRectF();
    QTest::newRow("from the movie") << true << QString() << movieGrid << QRectF(100, 120, 200, 160);
    QTest::newRow("rectangle") << false << "rectangle" << QStringList{"1", "2", "3", "4.5"} << QRectF(20, 40, 60, 90);
    QTest::newRow("undefined clears") << true << "undefined" << none << QRectF();
    QTest::newRow("null clears") << true << "null" << none << QRectF();
    QTest::newRow("a number leaves it") << true << "number" << movieGrid << QRectF(100, 120, 200, 160);
}

void TestAvm1Host::scale9GridFromScript()
{
    QFETCH(bool, fromMovie);
    QFETCH(QString, assign);
    QFETCH(QStringList, traces);
    QFETCH(QRectF, grid);
    Asm value;
    if (assign == QLatin1String("rectangle"))
        value.num(4.5).num(3).num(2).num(1).num(4).getVar("flash").str("geom").op(0x4E).str("Rectangle").op(0x53);
    else if (assign == QLatin1String("undefined"))
        value.undef();
    else if (assign == QLatin1String("null"))
        value.null();
    else if (assign == QLatin1String("number"))
        value.num(5);
    Asm script;
    if (!assign.isEmpty())
        script.getVar("clip").str("scale9Grid").append(value).op(0x4F);
    for (const char *field : {"x", "y", "width", "height"})
        script.getVar("clip").str("scale9Grid").op(0x4E).str(field).op(0x4E).trace();
    std::vector<Tag> tags = {rect(1, 0, 0, 20, 20, {255, 0, 0, 255}), sprite(2, {place(1, 1), ShowFrame{}})};
    if (fromMovie)
        tags.push_back(DefineScalingGrid{2, {100, 300, 120, 280}});
    tags.push_back(named(place(1, 2), "clip"));
    tags.push_back(code(script));
    tags.push_back(ShowFrame{});
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie(tags)));
    QCOMPARE(m_traces, traces);
    const swf::DisplayObject *o = m_flash->player().root()->childByName(QStringLiteral("clip"));
    QVERIFY(o);
    QCOMPARE(o->scale9Grid().value_or(QRectF()), grid);
}

void TestAvm1Host::setMaskShowsTheClipOnlyUnderTheMask_data()
{
    // What the script passes to sq.setMask (pushed by the script), what the calls answer,
    // and whether the mask took effect.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("masked");
    QTest::newRow("clip") << QStringList{"clip"} << QStringList{"true"} << true;
    QTest::newRow("path") << QStringList{"_root.m"} << QStringList{"true"} << true;
    QTest::newRow("no such clip") << QStringList{"nothing"} << QStringList{"false"} << false;
    QTest::newRow("taken away") << QStringList{"clip", "null"} << QStringList{"true", "true"} << false;
    QTest::newRow("no argument") << QStringList{"none"} << QStringList{"undefined"} << false;
}

void TestAvm1Host::setMaskShowsTheClipOnlyUnderTheMask()
{
    QFETCH(QStringList, calls);
    QFETCH(QStringList, answers);
    QFETCH(bool, masked);
    // A red square (20..80 px) and a blue mask over the left half of the stage.
    Asm script;
    for (const QString &c : calls) {
        if (c == QLatin1String("none"))
            script.num(0);
        else if (c == QLatin1String("clip"))
            script.getVar("m").num(1);
        else if (c == QLatin1String("null"))
            script.null().num(1);
        else
            script.str(c).num(1);
        script.getVar("sq").str("setMask").op(0x52).trace();
    }
    DefineSprite square = sprite(2, {place(1, 1), ShowFrame{}});
    DefineSprite mask = sprite(4, {place(1, 3), ShowFrame{}});
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({rect(1, 20, 20, 80, 80, {255, 0, 0, 255}), rect(3, 0, 0, 50, 100, {0, 0, 255, 255}),
                                       square, mask, named(place(1, 2), "sq"), named(place(2, 4), "m"), code(script),
                                       ShowFrame{}})));
    QCOMPARE(m_traces, answers);
    const QImage img = m_flash->player().render(QSize(100, 100));
    QCOMPARE(QColor(img.pixel(30, 50)), masked ? QColor(Qt::red) : QColor(Qt::blue));
    QCOMPARE(QColor(img.pixel(70, 50)), masked ? QColor(Qt::white) : QColor(Qt::red));
    // A mask in use is not drawn.
    QCOMPARE(QColor(img.pixel(10, 50)), masked ? QColor(Qt::white) : QColor(Qt::blue));
}

// A class registered for an exported symbol: the clip the timeline places runs the
// constructor with its construct event (after the init actions that registered it), an
// attached clip inside attachMovie once the init object is copied; both are instances.
void TestAvm1Host::registeredClassConstructsItsClips()
{
    const int GetMember = 0x4E, Add2 = 0x47, CallMethod = 0x52, Pop = 0x17, InitObject = 0x43, InstanceOf = 0x54;
    Asm ctor;
    ctor.str("ctor ").getVar("this").str("_name").op(GetMember).op(Add2).str(" ").op(Add2)
        .getVar("this").str("v").op(GetMember).op(Add2).trace();
    Asm init;
    init.function("C", {}, ctor)
        .getVar("C").str("box").num(2).getVar("Object").str("registerClass").op(CallMethod).op(Pop);
    Asm frame;
    frame.str("v").num(7).num(1).op(InitObject).num(5).str("b").str("box").num(4)
        .getVar("_root").str("attachMovie").op(CallMethod).op(Pop)
        .getVar("a").getVar("C").op(InstanceOf).trace()
        .getVar("b").getVar("C").op(InstanceOf).trace();
    Asm initDone = init;
    initDone.op(0);
    DefineSprite box = sprite(2, {ShowFrame{}});
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({box, ExportAssets{{{2, "box"}}},
                                       DoInitAction{2, std::vector<uint8_t>(initDone.bytes().begin(), initDone.bytes().end())},
                                       named(place(1, 2), "a"), code(frame), ShowFrame{}})));
    QCOMPARE(m_traces, (QStringList{"ctor a undefined", "ctor b 7", "true", "true"}));
}

void TestAvm1Host::soundFindsItsOwnerByPath_data()
{
    using namespace avm1test;
    // s = new Sound(clip) at volume 25 with the gains {ll: 10, rr: 30}; then `between` runs,
    // s.setVolume(5) and s.setTransform({ll: 60}), and the volume and ll are traced before
    // and after `after`.
    QTest::addColumn<QByteArray>("between");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("traces");
    const Asm rename = setMember(path("c"), "_name", str("gone"));
    const Asm back = setMember(path("c"), "_name", str("clip"));
    QTest::newRow("owner in place") << QByteArray() << QByteArray() << QStringList{"5", "60", "5", "60"};
    QTest::newRow("renamed away, then back")
        << rename.bytes() << back.bytes() << QStringList{"undefined", "undefined", "25", "10"};
    // The path now leads through a variable of the owner's name holding the clip.
    QTest::newRow("renamed, a variable answers")
        << Asm(rename).append(let("clip", path("c"))).bytes() << QByteArray() << QStringList{"5", "60", "5", "60"};
    QTest::newRow("removed")
        << discard(call(path("c"), "removeMovieClip")).bytes() << QByteArray()
        << QStringList{"undefined", "undefined", "undefined", "undefined"};
    // Another clip taking the path takes over the Sound object.
    QTest::newRow("renamed, another clip takes the path")
        << Asm(rename).append(discard(callFn("createEmptyMovieClip", {str("clip"), num(2)}))).bytes()
        << back.bytes() << QStringList{"5", "60", "25", "10"};
    // setTransform reads only the object's own fields: an inherited ll changes nothing.
    QTest::newRow("inherited gain")
        << QByteArray()
        << discard(call(path("s"), "setTransform", {object({{"__proto__", object({{"ll", num(22)}})}})})).bytes()
        << QStringList{"5", "60", "5", "60"};
}

void TestAvm1Host::soundFindsItsOwnerByPath()
{
    using namespace avm1test;
    QFETCH(QByteArray, between);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, traces);
    const Asm readBack = Asm().append(traceOf(call(path("s"), "getVolume")))
                             .append(traceOf(member(call(path("s"), "getTransform"), "ll")));
    Asm start;
    start.append(let("c", callFn("createEmptyMovieClip", {str("clip"), num(1)})))
        .append(let("s", make("Sound", {path("c")})))
        .append(discard(call(path("s"), "setVolume", {num(25)})))
        .append(discard(call(path("s"), "setTransform", {object({{"ll", num(10)}, {"rr", num(30)}})})));
    Asm change;
    change.append(discard(call(path("s"), "setVolume", {num(5)})))
        .append(discard(call(path("s"), "setTransform", {object({{"ll", num(60)}})})))
        .append(readBack);
    const QByteArray bytes = start.bytes() + between + change.bytes() + after + readBack.bytes() + QByteArray(1, 0);
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({DoAction{std::vector<uint8_t>(bytes.begin(), bytes.end())}, ShowFrame{}})));
    QCOMPARE(m_traces, traces);
}

void TestAvm1Host::shapeHitTest_data()
{
    // clip.hitTest(x, y, true) on: "line", a clip holding only a 4 px wide stroke along
    // y = 10 from x = 10 to 90; "layers", a clip whose bar (0..100 x 40..60) lies under a
    // clipping layer covering x < 50; "masked", a bar (0..100 x 70..90) masked by a script
    // with a clip covering x < 50. "grid", a clip at (0, 100) scaled 3 across with a grid
    // from 5 to 15 px, holding bars at 0..4, 12..14 and 19..20 px: laid out, the first keeps
    // its width (0..4) and the middle one stretches to 40..50 (scaled plainly 0..12 and
    // 36..42). "gridLayers", the same at (0, 130) with a full box under a clipping layer
    // the shape of the first bar. `root` moves and scales _root first.
    QTest::addColumn<QString>("clip");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("root");
    QTest::addColumn<bool>("hit");
    QTest::newRow("on the stroke") << "line" << 50.0 << 11.5 << false << true;
    QTest::newRow("past the stroke's half width") << "line" << 50.0 << 13.0 << false << false;
    QTest::newRow("round cap beyond the end") << "line" << 91.0 << 10.0 << false << true;
    QTest::newRow("inside the clipping layer") << "layers" << 25.0 << 50.0 << false << true;
    QTest::newRow("clipped away by the layer") << "layers" << 75.0 << 50.0 << false << false;
    QTest::newRow("under the script mask") << "masked" << 25.0 << 80.0 << false << true;
    QTest::newRow("outside the script mask") << "masked" << 75.0 << 80.0 << false << false;
    QTest::newRow("root moved: same point") << "line" << 50.0 << 11.5 << true << true;
    QTest::newRow("root moved: where it is drawn now") << "line" << 120.0 << 11.5 << true << false;
    QTest::newRow("grid: corner bar") << "grid" << 2.0 << 110.0 << false << true;
    QTest::newRow("grid: past the corner bar") << "grid" << 8.0 << 110.0 << false << false;
    QTest::newRow("grid: stretched middle bar") << "grid" << 45.0 << 110.0 << false << true;
    QTest::newRow("grid: middle bar scaled plainly") << "grid" << 38.0 << 110.0 << false << false;
    QTest::newRow("grid: inside the clipping layer") << "gridLayers" << 2.0 << 140.0 << false << true;
    QTest::newRow("grid: past the clipping layer") << "gridLayers" << 8.0 << 140.0 << false << false;
}

void TestAvm1Host::shapeHitTest()
{
    using namespace avm1test;
    QFETCH(QString, clip);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, root);
    QFETCH(bool, hit);
    const DefineShape line = lineShape(1);
    DefineSprite lineClip = sprite(2, {place(1, 1), ShowFrame{}});
    PlaceObject layer = place(1, 3);
    layer.clipDepth = 2;
    DefineSprite layered = sprite(5, {layer, place(2, 4), ShowFrame{}});
    DefineSprite bar = sprite(7, {place(1, 6), ShowFrame{}});
    DefineSprite maskClip = sprite(9, {place(1, 8), ShowFrame{}});
    const Rgba blue{0, 0, 255, 255};
    DefineSprite gridded = sprite(13, {place(1, 10), place(2, 11), place(3, 12), ShowFrame{}});
    PlaceObject barLayer = place(1, 10);
    barLayer.clipDepth = 2;
    DefineSprite griddedLayers = sprite(14, {barLayer, place(2, 15), ShowFrame{}});
    PlaceObject atGrid = named(place(5, 13, 0, 100), "grid"), atGridLayers = named(place(6, 14, 0, 130), "gridLayers");
    atGrid.matrix->scaleX = atGridLayers.matrix->scaleX = 3 << 16;
    Asm script;
    script.append(discard(call(path("masked"), "setMask", {path("maskClip")})));
    if (root)
        script.append(setMember(path("_root"), "_x", num(100))).append(setMember(path("_root"), "_xscale", num(50)));
    script.append(traceOf(call(path(clip), "hitTest", {num(x), num(y), boolean(true)})));
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({line, lineClip, rect(3, 0, 40, 50, 60, {0, 0, 255, 255}),
                                       rect(4, 0, 40, 100, 60, {255, 0, 0, 255}), layered,
                                       rect(6, 0, 70, 100, 90, {255, 0, 0, 255}), bar,
                                       rect(8, 0, 70, 50, 90, {0, 0, 255, 255}), maskClip,
                                       named(place(1, 2), "line"), named(place(2, 5), "layers"),
                                       named(place(3, 7), "masked"), named(place(4, 9), "maskClip"),
                                       rect(10, 0, 0, 4, 20, blue), rect(11, 12, 0, 14, 20, blue), rect(12, 19, 0, 20, 20, blue),
                                       rect(15, 0, 0, 20, 20, blue), gridded, griddedLayers,
                                       DefineScalingGrid{13, {100, 300, 100, 300}}, DefineScalingGrid{14, {100, 300, 100, 300}},
                                       atGrid, atGridLayers, code(script),
                                       ShowFrame{}})));
    QCOMPARE(m_traces, QStringList{hit ? "true" : "false"});
}

// A morph growing from 10 to 50 px wide between the frames of clip m: scripts see it (its
// bounds and its shape) as drawn, so the ratio set by gotoAndStop counts from the next frame.
// A stroked line's getRect leaves out the half width getBounds counts.
void TestAvm1Host::morphsAreMeasuredAsLastDrawn()
{
    using namespace avm1test;
    auto square = [](int width) {
        return std::vector<ShapeRecord>{fixture::moveTo(0, 0, std::nullopt, 1u), lineBy(width, 0), lineBy(0, 200),
                                        lineBy(-width, 0), lineBy(0, -200)};
    };
    DefineMorphShape morph;
    morph.id = 1;
    morph.startBounds = {0, 200, 0, 200};
    morph.endBounds = {0, 1000, 0, 200};
    MorphFillStyle fill;
    fill.startColor = fill.endColor = {255, 0, 0, 255};
    morph.fillStyles = {fill};
    morph.startEdges = square(200);
    morph.endEdges = square(1000);
    PlaceObject grown;
    grown.depth = 1;
    grown.move = true;
    grown.ratio = 65535;
    DefineSprite clip = sprite(2, {code(Asm().op(0x07)), place(1, 1), ShowFrame{}, grown, ShowFrame{}});
    const DefineShape line = lineShape(3);
    DefineSprite lineClip = sprite(4, {place(1, 3), ShowFrame{}});
    const Asm look = Asm().append(traceOf(member(call(path("m"), "getBounds"), "xMax")))
                         .append(traceOf(call(path("m"), "hitTest", {num(30), num(5), boolean(true)})));
    Asm first;
    first.append(look).append(discard(call(path("m"), "gotoAndStop", {num(2)}))).append(look)
        .append(traceOf(member(call(path("l"), "getBounds"), "xMin")))
        .append(traceOf(member(call(path("l"), "getRect"), "xMin")));
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({morph, clip, line, lineClip, named(place(1, 2), "m"), named(place(2, 4), "l"),
                                       code(first), ShowFrame{}, code(Asm().op(0x07).append(look)), ShowFrame{}})));
    m_flash->player().advance();
    QCOMPARE(m_traces, (QStringList{"10", "false", "10", "false", "8", "10", "50", "true"}));
}

void TestAvm1Host::staticTextIsHitOnItsGlyphs_data()
{
    // Clip t holds a static text of two square glyphs, 10 px each, 20 px apart, on a
    // baseline at y = 20 px: the text's bounds run 0..40 x 0..20.
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("hit");
    QTest::newRow("first glyph") << 5.0 << 15.0 << true;
    QTest::newRow("second glyph") << 25.0 << 15.0 << true;
    QTest::newRow("between the glyphs") << 15.0 << 15.0 << false;
    QTest::newRow("above the glyphs, inside the bounds") << 5.0 << 5.0 << false;
}

void TestAvm1Host::staticTextIsHitOnItsGlyphs()
{
    using namespace avm1test;
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, hit);
    DefineFont font;
    font.id = 1;
    Shape glyph;
    glyph.records = {fixture::moveTo(0, -512, 1u, std::nullopt), lineBy(512, 0), lineBy(0, 512), lineBy(-512, 0), lineBy(0, -512)};
    font.glyphs = {glyph};
    DefineText text;
    text.id = 2;
    text.bounds = {0, 800, 0, 400};
    TextRecord record;
    record.fontId = 1;
    record.color = Rgba{0, 0, 0, 255};
    record.xOffset = 0;
    record.yOffset = 400;
    record.height = 400;
    record.glyphs = {{0, 400}, {0, 400}};
    text.records = {record};
    DefineSprite clip = sprite(3, {place(1, 2), ShowFrame{}});
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({font, text, clip, named(place(1, 3), "t"),
                                       code(traceOf(call(path("t"), "hitTest", {num(x), num(y), boolean(true)}))),
                                       ShowFrame{}})));
    QCOMPARE(m_traces, QStringList{hit ? "true" : "false"});
}

void TestAvm1Host::clipsWithHandlersTakeTheMouse_data()
{
    // Clip "clip" draws a square at 0..40 px and holds "inner", a square at 50..70 px; a script
    // gives it every press, release, roll and drag handler, and inner an onPress. "area" (a
    // square at 60..90 x 0..30) and "top" (20..40 px, above clip) have no handlers unless the
    // row's setup says so; "placed" (0..20 x 80..100) has on(press) and on(release) on its
    // instance; "drag" drags top and makes clip's onPress trace top's _droptarget. Steps:
    // "m x y" moves the mouse there, "d" presses, "u" releases.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("traces");
    QTest::addColumn<bool>("hand");
    QTest::newRow("roll over, press, release, roll out")
        << "" << "m 10 10;d;u;m 90 90" << QStringList{"clip rollOver", "clip press", "clip release", "clip rollOut"} << false;
    QTest::newRow("a child's content is the clip's; the child hears nothing")
        << "" << "m 60 60;d;u" << QStringList{"clip rollOver", "clip press", "clip release"} << true;
    QTest::newRow("drag out and back, release outside")
        << "" << "m 10 10;d;m 90 90;m 10 10;m 90 90;u"
        << QStringList{"clip rollOver", "clip press", "clip dragOut", "clip dragOver", "clip dragOut", "clip releaseOutside"}
        << false;
    QTest::newRow("disabled: its children take the mouse instead")
        << "disabled" << "m 10 10;d;u;m 60 60;d;u" << QStringList{"inner press"} << true;
    QTest::newRow("hit where its hitArea is, not where it draws")
        << "hitArea" << "m 10 10;m 75 15;d;u;m 90 90"
        << QStringList{"clip rollOver", "clip press", "clip release", "clip rollOut"} << false;
    QTest::newRow("the topmost clip with handlers wins")
        << "top" << "m 30 30;d;u;m 10 10" << QStringList{"top press", "clip rollOver"} << true;
    QTest::newRow("no hand when useHandCursor is false")
        << "noHand" << "m 10 10" << QStringList{"clip rollOver"} << false;
    QTest::newRow("_droptarget: the innermost clip under a dragged one")
        << "drag" << "m 60 60;d;u;m 10 10;d" << QStringList{"clip rollOver", "/clip/inner", "clip release", "/clip"} << true;
    QTest::newRow("button events placed on the instance")
        << "" << "m 10 90;d;u" << QStringList{"placed press", "placed release"} << true;
}

void TestAvm1Host::clipsWithHandlersTakeTheMouse()
{
    using namespace avm1test;
    QFETCH(QString, setup);
    QFETCH(QString, steps);
    QFETCH(QStringList, traces);
    QFETCH(bool, hand);
    auto traceCode = [](const QString &text) {
        const QByteArray b = Asm().str(text).trace().op(0).bytes();
        return std::vector<uint8_t>(b.begin(), b.end());
    };
    auto handler = [](const QString &clip, const QString &event) {
        return setMember(path(clip), "on" + event.left(1).toUpper() + event.mid(1), fn({}, traceOf(str(clip.section('.', -1) + " " + event))));
    };
    Asm script;
    for (const char *e : {"press", "release", "releaseOutside", "rollOver", "rollOut", "dragOver", "dragOut"})
        script.append(handler("clip", QString::fromLatin1(e)));
    script.append(handler("clip.inner", "press"));
    if (setup == "disabled")
        script.append(setMember(path("clip"), "enabled", boolean(false)));
    else if (setup == "hitArea")
        script.append(setMember(path("clip"), "hitArea", path("area")));
    else if (setup == "top")
        script.append(handler("top", "press"));
    else if (setup == "drag")
        script.append(discard(call(path("top"), "startDrag", {boolean(true)})))
            .append(setMember(path("clip"), "onPress", fn({}, traceOf(path("top._droptarget")))));
    else if (setup == "noHand")
        script.append(setMember(path("clip"), "useHandCursor", boolean(false)));
    const Rgba red{255, 0, 0, 255};
    PlaceObject placed = named(place(4, 8), "placed");
    placed.clipActions = std::vector<ClipAction>{ClipAction{uint32_t(ClipEvent::Press), 0, traceCode("placed press")},
                                                 ClipAction{uint32_t(ClipEvent::Release), 0, traceCode("placed release")}};
    placed.allEventFlags = uint32_t(ClipEvent::Press) | uint32_t(ClipEvent::Release);
    m_flash->player().traceSink = [this](const QString &s) { m_traces << s; };
    m_flash->LoadMovie(0, write(movie({rect(1, 0, 0, 40, 40, red), rect(2, 50, 50, 70, 70, red), rect(3, 60, 0, 90, 30, red),
                                       rect(4, 20, 20, 40, 40, red), rect(5, 0, 80, 20, 100, red),
                                       sprite(6, {place(1, 2), ShowFrame{}}),
                                       sprite(7, {place(1, 1), named(place(2, 6), "inner"), ShowFrame{}}),
                                       sprite(8, {place(1, 5), ShowFrame{}}), sprite(9, {place(1, 3), ShowFrame{}}),
                                       sprite(10, {place(1, 4), ShowFrame{}}), named(place(1, 7), "clip"),
                                       named(place(2, 9), "area"), named(place(3, 10), "top"), placed, code(script),
                                       ShowFrame{}})));
    Player &player = m_flash->player();
    for (const QString &step : steps.split(';')) {
        const QStringList w = step.split(' ');
        const QPointF at = w.size() == 3 ? QPointF(w[1].toDouble(), w[2].toDouble()) : player.mousePosition();
        if (w[0] == "m")
            player.mouseMove(at);
        else if (w[0] == "d")
            player.mouseDown(at);
        else
            player.mouseUp(at);
    }
    QCOMPARE(m_traces.join('|'), traces.join('|'));
    QCOMPARE(player.overButton(), hand);
}

QTEST_MAIN(TestAvm1Host)
#include "tst_avm1host.moc"
