// The player's host objects as scripts use them: XML documents, bitmaps and filters, the
// stage and system objects. Each family runs small scripts built in code.
#include "../swf/fixtures.h"
#include "script.h"
#include "swf/avm1/host.h"
#include "swf/avm1/lib.h"
#include "swf/player/player.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace avm1test;

namespace {

// Files a movie may read, by the url it asks for.
class FileHost : public swf::avm1::Host {
public:
    QSizeF stageSize() const override { return {550, 400}; }
    QPointF mousePosition() const override { return {}; }
    bool isKeyDown(int) const override { return false; }
    int lastKeyCode() const override { return 0; }
    int lastKeyAscii() const override { return 0; }
    bool readLocalFile(const QString &url, QByteArray *out) override
    {
        asked << url;
        if (!files.contains(url))
            return false;
        *out = files.value(url);
        return true;
    }
    bool movieUsesNetwork() const override { return network; }
    bool setFullScreen(bool) override { return fullScreenAllowed; }
    QHash<QString, QByteArray> files;
    QStringList asked;
    bool network = false;
    bool fullScreenAllowed = false;
};

// function (ok) { trace(<what>); ... } as an onLoad handler
Asm handler(const QList<Asm> &traced)
{
    Asm body;
    for (const Asm &t : traced)
        body.append(traceOf(t));
    return Asm().function(QString(), {"ok"}, body);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestAvm1HostObjects : public QObject {
    Q_OBJECT
private slots:
    void xml_data();
    void xml();
    void loadsAnswerOnTheNextFrame_data();
    void loadsAnswerOnTheNextFrame();
    void localFilesStayBesideTheMovie_data();
    void localFilesStayBesideTheMovie();
    void playerLoadsFilesBesideTheMovie();
    void bytesOfTheMovieAndItsSprites();
    void bitmapData_data();
    void bitmapData();
    void playerObjects_data();
    void playerObjects();
    void filters_data();
    void filters();
};

void TestAvm1HostObjects::xml_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("expected");
    auto row = [](const char *name, const Asm &a, const QStringList &expected) {
        QTest::newRow(name) << a.bytes() << expected;
    };

    row("childNodes is one array that follows the children",
        Asm().append(let("x", make("XML", {str("<r><a/><b/></r>")})))
            .append(let("kids", path("x.firstChild.childNodes")))
            .append(discard(call(path("x.firstChild"), "appendChild", {call(path("x"), "createElement", {str("c")})})))
            .append(traceOf(path("kids")))
            .append(discard(call(path("kids"), "push", {call(path("x"), "createElement", {str("pushed")})})))
            .append(traceOf(path("kids.length")))
            .append(discard(call(path("x.firstChild"), "appendChild", {call(path("x"), "createElement", {str("e")})})))
            .append(traceOf(path("kids")))
            .append(traceOf(same(path("kids"), path("x.firstChild.childNodes")))),
        {"<a />,<b />,<c />", "4", "<a />,<b />,<c />,<e />", "true"});

    row("appendChild moves a node, but not into its own parent or below itself",
        Asm().append(let("x", make("XML", {str("<a/><b/><c><d/></c>")})))
            .append(discard(call(path("x"), "appendChild", {path("x.firstChild")})))
            .append(traceOf(path("x")))
            .append(discard(call(path("x"), "appendChild", {path("x.lastChild.firstChild")})))
            .append(traceOf(path("x")))
            .append(traceOf(member(path("x.lastChild.previousSibling"), "nodeName")))
            .append(let("c", path("x.firstChild")))
            .append(discard(call(path("c"), "appendChild", {path("x")})))
            .append(traceOf(path("x.childNodes.length"))),
        {"<a /><b /><c><d /></c>", "<a /><b /><c /><d />", "c", "4"});

    // Every attribute beginning with "xmlns" declares a namespace; only "xmlns:p" names a
    // prefix, the other spellings declare the default one, and the first one counts.
    row("namespace declarations",
        Asm().append(let("x", make("XML", {str("<p xmlnsfoo='u1' xmlns='u2' xmlns:='u4'><q:c xmlns:q='u3'><e/></q:c></p>")})))
            .append(traceOf(path("x.firstChild.namespaceURI")))
            .append(traceOf(call(path("x.firstChild"), "getPrefixForNamespace", {str("u2")})))
            .append(traceOf(call(path("x.firstChild"), "getPrefixForNamespace", {str("u4")})))
            .append(let("c", path("x.firstChild.firstChild")))
            .append(traceOf(path("c.namespaceURI")))
            .append(traceOf(path("c.prefix")))
            .append(traceOf(path("c.firstChild.namespaceURI")))
            .append(traceOf(call(path("c.firstChild"), "getNamespaceForPrefix", {str("q")})))
            .append(traceOf(call(path("c"), "getPrefixForNamespace", {str("u9")})))
            .append(traceOf(call(path("x.firstChild"), "getNamespaceForPrefix", {str("q")}))),
        {"u1", "", "", "u3", "q", "u1", "u3", "null", "null"});

    row("a document given a name prints as an element; undefined keeps the name",
        Asm().append(let("x", make("XML", {str("<a>t</a>")})))
            .append(setMember(path("x"), "nodeName", str("w")))
            .append(traceOf(path("x")))
            .append(setMember(path("x"), "nodeName", undef()))
            .append(traceOf(path("x")))
            .append(setMember(path("x"), "nodeName", null()))
            .append(traceOf(path("x"))),
        {"<w><a>t</a></w>", "<w><a>t</a></w>", "<a>t</a>"});

    row("nodes the player makes take XMLNode.prototype as it is then",
        Asm().append(let("p", make("Object")))
            .append(setMember(path("p"), "__proto__", path("XMLNode.prototype")))
            .append(setMember(path("p"), "hello", str("hi")))
            .append(setMember(path("XMLNode"), "prototype", path("p")))
            .append(let("x", make("XML", {str("<a/>")})))
            .append(traceOf(path("x.firstChild.hello")))
            .append(traceOf(path("x.firstChild.nodeName")))
            .append(traceOf(member(call(path("x"), "createTextNode", {str("t")}), "hello"))),
        {"hi", "a", "hi"});

    row("the constructor makes any object a document",
        Asm().append(let("o", make("Object")))
            .append(setMember(path("o"), "__proto__", path("XML.prototype")))
            .append(discard(call(path("XML"), "call", {path("o"), str("<a><b/></a>")})))
            .append(traceOf(path("o.firstChild.firstChild.nodeName")))
            .append(traceOf(path("o.status"))),
        {"b", "0"});
}

void TestAvm1HostObjects::xml()
{
    QFETCH(QByteArray, code);
    QFETCH(QStringList, expected);
    Movie m;
    QCOMPARE(m.run(code), expected);
}

// Scripts ask for a file during a frame; the answer (onData, then by default the parse and
// onLoad) comes when the player hands over the next frame's loads.
void TestAvm1HostObjects::loadsAnswerOnTheNextFrame_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    auto row = [](const char *name, const Asm &a, int version, const QStringList &before, const QStringList &after) {
        QTest::newRow(name) << a.bytes() << version << before << after;
    };

    row("XML parses what arrives",
        Asm().append(let("x", make("XML")))
            .append(setMember(path("x"), "ignoreWhite", boolean(true)))
            .append(setMember(path("x"), "onLoad", handler({path("ok"), path("this.firstChild.firstChild.nodeName"), path("this.loaded"),
                                                            call(path("this"), "getBytesLoaded"), call(path("this"), "getBytesTotal")})))
            .append(traceOf(call(path("x"), "load", {str("doc.xml")})))
            .append(traceOf(path("x.loaded")))
            .append(traceOf(call(path("x"), "getBytesLoaded")))
            .append(traceOf(call(path("x"), "getBytesTotal"))),
        8, {"true", "false", "0", "undefined"}, {"true", "b", "true", "17", "17"});
    row("a missing file gives onLoad(false)",
        Asm().append(let("v", make("LoadVars")))
            .append(setMember(path("v"), "onLoad", handler({path("ok"), path("this.loaded"), call(path("this"), "getBytesTotal")})))
            .append(traceOf(call(path("v"), "load", {str("nothing.txt")})))
            .append(traceOf(call(path("v"), "load"))),
        8, {"true", "false"}, {"false", "false", "undefined"});
    row("LoadVars decodes form text into properties",
        Asm().append(let("v", make("LoadVars")))
            .append(setMember(path("v"), "onLoad", handler({path("ok"), path("this.name"), path("this.empty"), path("this.loaded")})))
            .append(discard(call(path("v"), "load", {str("vars.txt")})))
            .append(let("w", make("LoadVars")))
            .append(setMember(path("w"), "a", str("x y&z")))
            .append(setMember(path("w"), "b", str("\u00e9")))
            .append(traceOf(path("w"))),
        8, {"a=x%20y%26z&b=%C3%A9"}, {"true", "Zo\u00eb M", "", "true"});
    row("a SWF 5 movie reads loaded text in the code page",
        Asm().append(let("v", make("LoadVars")))
            .append(setMember(path("v"), "onData", Asm().function(QString(), {"src"}, traceOf(path("src")))))
            .append(discard(call(path("v"), "load", {str("latin.txt")})))
            .append(discard(call(path("v"), "load", {str("bom.txt")}))),
        5, {}, {"Zo\u00eb", "Zo\u00eb"});
    row("System.useCodepage switches a later movie to the code page",
        Asm().append(setMember(path("System"), "useCodepage", boolean(true)))
            .append(let("v", make("LoadVars")))
            .append(setMember(path("v"), "onData", Asm().function(QString(), {"src"}, traceOf(path("src")))))
            .append(discard(call(path("v"), "load", {str("latin.txt")})))
            .append(discard(call(path("v"), "load", {str("vars.txt")}))),
        8, {}, {"Zo\u00eb", "name=Zo%C3%AB+M&empty="});
}

void TestAvm1HostObjects::loadsAnswerOnTheNextFrame()
{
    QFETCH(QByteArray, code);
    QFETCH(int, version);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    FileHost host;
    host.files.insert(QStringLiteral("doc.xml"), QByteArray("<a>\n  <b/>\n</a>\n\n"));
    host.files.insert(QStringLiteral("vars.txt"), QByteArray("name=Zo%C3%AB+M&empty="));
    host.files.insert(QStringLiteral("latin.txt"), QByteArray("Zo\xeb"));
    host.files.insert(QStringLiteral("bom.txt"), QByteArray("\xEF\xBB\xBFZo\xc3\xab"));
    Movie m(version);
    m.vm.host = &host;
    QCOMPARE(m.run(code), before);
    QVERIFY(m.traces.size() == before.size());
    m.traces.clear();
    swf::avm1::lib::deliverLoads(m.vm);
    QCOMPARE(m.traces, after);
}

// A movie reads files in its own folder and the folders below it, by relative path or file:
// URL, and nothing on the network or elsewhere on the computer.
void TestAvm1HostObjects::localFilesStayBesideTheMovie_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("file"); // relative to the movie's folder; empty: refused
    QTest::newRow("beside") << "data.txt" << "data.txt";
    QTest::newRow("below, Windows slashes") << "sub\\inner.txt" << "sub/inner.txt";
    QTest::newRow("query and fragment dropped") << "sub/inner.txt?id=3#top" << "sub/inner.txt";
    QTest::newRow("percent-encoded name") << "two%20words.txt" << "two words.txt";
    QTest::newRow("file URL inside") << "file://MOVIE/data.txt" << "data.txt";
    QTest::newRow("parent folder") << "../outside.txt" << "";
    QTest::newRow("file URL outside") << "file://MOVIE/../outside.txt" << "";
    QTest::newRow("link out of the folder") << "escape.txt" << "";
    QTest::newRow("network") << "http://example.invalid/data.txt" << "";
    QTest::newRow("drive letter") << "C:\\data.txt" << "";
    QTest::newRow("missing") << "none.txt" << "";
    QTest::newRow("a folder") << "sub" << "";
    QTest::newRow("empty") << "" << "";
}

void TestAvm1HostObjects::localFilesStayBesideTheMovie()
{
    QFETCH(QString, url);
    QFETCH(QString, file);
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("movie"));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub")));
    for (const char *name : {"movie/m.swf", "movie/data.txt", "movie/two words.txt", "movie/sub/inner.txt", "outside.txt"})
        QVERIFY(writeFile(tmp.filePath(QString::fromLatin1(name)), "x"));
    QVERIFY(QFile::link(tmp.filePath(QStringLiteral("outside.txt")), dir + QStringLiteral("/escape.txt")));
    url.replace(QStringLiteral("MOVIE"), dir);
    const QString expected = file.isEmpty() ? QString() : QFileInfo(dir + QLatin1Char('/') + file).canonicalFilePath();
    QCOMPARE(swf::avm1::localFileFor(dir + QStringLiteral("/m.swf"), url), expected);
}

// The player answers the loads of a movie from its files, a frame after they were asked for.
void TestAvm1HostObjects::playerLoadsFilesBesideTheMovie()
{
    using namespace fixture;
    auto actions = [](const Asm &a) {
        Asm done = a;
        done.op(0);
        return DoAction{std::vector<uint8_t>(done.bytes().begin(), done.bytes().end())};
    };
    const Asm script = Asm()
        .append(let("x", make("XML")))
        .append(setMember(path("x"), "onLoad", handler({path("ok"), path("this.firstChild.nodeName")})))
        .append(discard(call(path("x"), "load", {str("beside.xml")})))
        .append(let("v", make("LoadVars")))
        .append(setMember(path("v"), "onLoad", handler({path("ok")})))
        .append(discard(call(path("v"), "load", {str("../above.txt")})))
        .append(traceOf(str("asked")));
    QTemporaryDir tmp;
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("m"))));
    QVERIFY(writeFile(tmp.filePath(QStringLiteral("m/beside.xml")), "<lesson/>"));
    QVERIFY(writeFile(tmp.filePath(QStringLiteral("above.txt")), "a=1"));
    const QString moviePath = tmp.filePath(QStringLiteral("m/movie.swf"));
    QVERIFY(writeFile(moviePath, movie({actions(script), ShowFrame{}, ShowFrame{}})));

    swf::Player player;
    QStringList traces;
    player.traceSink = [&traces](const QString &s) { traces << s; };
    QVERIFY(player.loadFile(moviePath));
    player.advance();
    QCOMPARE(traces, QStringList{"asked"});
    player.advance();
    QCOMPARE(traces, (QStringList{"asked", "true", "lesson", "false"}));
}

// The whole movie is loaded at once: the root counts the movie's bytes, a sprite the bytes
// of its own tags.
void TestAvm1HostObjects::bytesOfTheMovieAndItsSprites()
{
    using namespace fixture;
    const Asm script = Asm()
        .append(traceOf(callFn("getBytesTotal")))
        .append(traceOf(call(path("s"), "getBytesLoaded")))
        .append(traceOf(call(path("s"), "getBytesTotal")))
        .op(0);
    const DoAction actions{std::vector<uint8_t>(script.bytes().begin(), script.bytes().end())};
    // Two frames: ShowFrame, ShowFrame and End, two bytes each.
    const QByteArray bytes = movie({sprite(1, {ShowFrame{}, ShowFrame{}}), named(place(1, 1), "s"), actions, ShowFrame{}});
    swf::Player player;
    QStringList traces;
    player.traceSink = [&traces](const QString &s) { traces << s; };
    QVERIFY(player.loadBytes(bytes));
    player.advance();
    QCOMPARE(traces, (QStringList{QString::number(bytes.size()), "6", "6"}));
}

void TestAvm1HostObjects::bitmapData_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("expected");
    auto row = [](const char *name, const Asm &a, int version, const QStringList &expected) {
        QTest::newRow(name) << a.bytes() << version << expected;
    };
    auto bmd = [](const QList<Asm> &args) { return make("flash.display.BitmapData", args); };
    // Read as unsigned, which >>> gives from SWF 9 on.
    auto hex = [](const Asm &v) { return call(Asm().append(v).num(0).op(0x65), "toString", {num(16)}); };

    // Pixels are kept premultiplied: channels are rounded on the way in and on the way out
    // (halves down), so a half-transparent colour may come back changed by one.
    row("pixels are kept premultiplied by alpha",
        Asm().append(let("b", bmd({num(3), num(2), boolean(true), num(double(0xAABBCCDDu))})))
            .append(traceOf(hex(call(path("b"), "getPixel32", {num(0), num(0)}))))
            .append(discard(call(path("b"), "setPixel32", {num(1), num(1), num(0x12345678)})))
            .append(traceOf(hex(call(path("b"), "getPixel32", {num(1), num(1)}))))
            .append(discard(call(path("b"), "setPixel", {num(0), num(1), num(10)})))
            .append(traceOf(hex(call(path("b"), "getPixel32", {num(0), num(1)}))))
            .append(traceOf(call(path("b"), "getPixel", {num(2), num(0)})))
            .append(traceOf(call(path("b"), "getPixel32", {num(3), num(0)})))
            .append(traceOf(call(path("b"), "getPixel32", {num(0), num(0)}))),
        9, {"aabbccdc", "12395571", "aa00000a", "12307676", "0", "-1430532900"});
    row("opaque bitmaps keep alpha at ff",
        Asm().append(let("b", bmd({num(2), num(2), boolean(false), num(0x12345678)})))
            .append(traceOf(hex(call(path("b"), "getPixel32", {num(1), num(1)}))))
            .append(discard(call(path("b"), "setPixel32", {num(0), num(0), num(0x01020304)})))
            .append(traceOf(hex(call(path("b"), "getPixel32", {num(0), num(0)}))))
            .append(traceOf(path("b.transparent")))
            .append(traceOf(path("b.rectangle"))),
        9, {"ff345678", "ff020304", "false", "(x=0, y=0, w=2, h=2)"});
    row("a size the player refuses makes no bitmap",
        Asm().append(traceOf(bmd({num(2880), num(2880)})))
            .append(traceOf(bmd({num(2881), num(1)})))
            .append(traceOf(bmd({num(0), num(5)})))
            .append(traceOf(bmd({num(5)})))
            .append(traceOf(path("flash.display.BitmapData.prototype.width"))),
        9, {"[object Object]", "undefined", "undefined", "undefined", "-1"});
    row("SWF 10 bitmaps reach 8191 a side and under 2^24 pixels",
        Asm().append(traceOf(path("flash.display.BitmapData")))
            .append(traceOf(bmd({num(8191), num(1)})))
            .append(traceOf(bmd({num(8192), num(1)})))
            .append(traceOf(bmd({num(4095), num(4096)})))
            .append(traceOf(bmd({num(4096), num(4096)}))),
        10, {"[type Function]", "[object Object]", "undefined", "[object Object]", "undefined"});
    row("missing arguments and disposed bitmaps answer -1",
        Asm().append(let("b", bmd({num(4), num(4), boolean(true), num(0)})))
            .append(traceOf(call(path("b"), "setPixel", {num(1), num(1)})))
            .append(traceOf(call(path("b"), "fillRect", {null(), num(1)})))
            .append(traceOf(call(path("b"), "fillRect", {make("flash.geom.Rectangle", {num(1), num(1), num(2), num(9)}), num(-1)})))
            .append(traceOf(call(path("b"), "getColorBoundsRect", {num(-1), num(-1)})))
            .append(traceOf(call(path("b"), "floodFill", {num(0), num(0), num(0xFF00FF00u)})))
            .append(traceOf(call(path("b"), "floodFill", {num(9), num(0), num(0)})))
            .append(traceOf(call(path("b"), "getColorBoundsRect", {num(-1), num(0xFF00FF00u)})))
            .append(let("c", call(path("b"), "clone")))
            .append(discard(call(path("b"), "dispose")))
            .append(traceOf(call(path("b"), "getPixel", {num(0), num(0)})))
            .append(traceOf(path("b.width")))
            .append(traceOf(call(path("c"), "getPixel", {num(0), num(0)})))
            .append(traceOf(path("c.width"))),
        8, {"-1", "-2", "0", "(x=1, y=1, w=2, h=3)", "1", "0", "(x=0, y=0, w=4, h=4)", "-1", "-1", "65280", "4"});
    row("scroll moves the picture and keeps what it uncovers",
        Asm().append(let("b", bmd({num(3), num(1), boolean(false), num(0)})))
            .append(discard(call(path("b"), "setPixel", {num(0), num(0), num(1)})))
            .append(discard(call(path("b"), "setPixel", {num(1), num(0), num(2)})))
            .append(discard(call(path("b"), "scroll", {num(1), num(0)})))
            .append(traceOf(call(path("b"), "getPixel", {num(0), num(0)})))
            .append(traceOf(call(path("b"), "getPixel", {num(1), num(0)})))
            .append(traceOf(call(path("b"), "getPixel", {num(2), num(0)}))),
        8, {"1", "1", "2"});
}

void TestAvm1HostObjects::bitmapData()
{
    QFETCH(QByteArray, code);
    QFETCH(int, version);
    QFETCH(QStringList, expected);
    Movie m(version);
    QCOMPARE(m.run(code), expected);
}

// Stage, System, context menus and what every clip answers about its movie.
void TestAvm1HostObjects::playerObjects_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("hostAllows"); // full screen and the network
    QTest::addColumn<QStringList>("expected");
    auto row = [](const char *name, const Asm &a, bool allows, const QStringList &expected) {
        QTest::newRow(name) << a.bytes() << allows << expected;
    };
    Asm heard;
    heard.str("full ").getVar("f").op(Add2).trace();
    const Asm listen = Asm()
        .append(let("l", make("Object")))
        .append(setMember(path("l"), "onFullScreen", Asm().function(QString(), {"f"}, heard)))
        .append(discard(call(path("Stage"), "addListener", {path("l")})));
    auto display = [](const char *state) {
        return Asm().append(setMember(path("Stage"), "displayState", str(state))).append(traceOf(path("Stage.displayState")));
    };
    row("full screen when the host lets the movie",
        Asm().append(listen).append(display("bogus")).append(display("FULLSCREEN")).append(display("fullScreen")).append(display("Normal")),
        true, {"normal", "full true", "fullScreen", "fullScreen", "full false", "normal"});
    row("no full screen when the host refuses",
        Asm().append(listen).append(display("fullScreen")),
        false, {"normal"});
    row("the sandbox follows the movie's wish for the network",
        Asm().append(traceOf(path("System.security.sandboxType"))).append(traceOf(path("System.useCodepage"))),
        true, {"localWithNetwork", "false"});
    row("a movie from disk without the network reads local files",
        Asm().append(traceOf(path("System.security.sandboxType")))
            .append(traceOf(path("System.capabilities.screenResolutionX")))
            .append(traceOf(Asm().append(callFn("getVersion")).append(path("System.capabilities.version")).op(StrictEquals))),
        false, {"localWithFile", "550", "true"});
    row("clips report the movie's version and show the hand",
        Asm().append(traceOf(call(path("_root"), "getSWFVersion"))).append(traceOf(path("_root.useHandCursor"))),
        false, {"8", "true"});

    // For-in lists properties newest first: the item's were made caption first.
    Asm listItem;
    listItem.str("").getVar("k").op(Add2).trace();
    row("context menu items and copies",
        Asm().append(let("item", make("ContextMenuItem", {str("Go"), Asm().function(QString(), {}, Asm())})))
            .append(traceOf(path("item.visible")))
            .append(traceOf(path("item.separatorBefore")))
            .append(let("m", make("ContextMenu")))
            .append(discard(call(path("m.customItems"), "push", {path("item")})))
            .append(setMember(path("m.builtInItems"), "zoom", boolean(false)))
            .append(let("c", call(path("m"), "copy")))
            .append(setMember(path("item"), "caption", str("Changed")))
            .append(traceOf(path("c.builtInItems.zoom")))
            .append(traceOf(member(Asm().append(path("c.customItems")).num(0).op(GetMember), "caption")))
            .append(discard(call(path("m"), "hideBuiltInItems")))
            .append(traceOf(path("m.builtInItems.save")))
            .append(traceOf(path("c.builtInItems.save"))),
        false, {"true", "false", "false", "Go", "false", "true"});
}

void TestAvm1HostObjects::playerObjects()
{
    QFETCH(QByteArray, code);
    QFETCH(bool, hostAllows);
    QFETCH(QStringList, expected);
    FileHost host;
    host.fullScreenAllowed = hostAllows;
    host.network = hostAllows;
    Movie m;
    m.vm.host = &host;
    QCOMPARE(m.run(code), expected);
}

void TestAvm1HostObjects::filters_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("expected");
    auto row = [](const char *name, const Asm &a, const QStringList &expected) {
        QTest::newRow(name) << a.bytes() << expected;
    };
    auto filter = [](const char *cls, const QList<Asm> &args) { return make(QStringLiteral("flash.filters.") + QLatin1String(cls), args); };

    row("settings come in the documented order, the rest default",
        Asm().append(let("g", filter("GlowFilter", {num(0x123456), num(0.5)})))
            .append(traceOf(path("g.color"))).append(traceOf(path("g.alpha"))).append(traceOf(path("g.blurX")))
            .append(traceOf(path("g.strength"))).append(traceOf(path("g.inner")))
            .append(traceOf(Asm().append(path("g")).append(path("flash.filters.BitmapFilter")).op(0x54))),
        {"1193046", "0.5", "6", "2", "false", "true"});
    row("written values are held to the player's ranges",
        Asm().append(let("b", filter("BlurFilter", {})))
            .append(setMember(path("b"), "blurX", num(300))).append(traceOf(path("b.blurX")))
            .append(setMember(path("b"), "blurY", str("x"))).append(traceOf(path("b.blurY")))
            .append(setMember(path("b"), "quality", num(3.7))).append(traceOf(path("b.quality")))
            .append(let("v", filter("BevelFilter", {})))
            .append(setMember(path("v"), "type", str("full"))).append(traceOf(path("v.type")))
            .append(setMember(path("v"), "type", str("sideways"))).append(traceOf(path("v.type")))
            .append(setMember(path("v"), "highlightColor", num(-1))).append(traceOf(path("v.highlightColor"))),
        {"255", "0", "3", "full", "full", "16777215"});
    // An alpha read as undefined (its colour given, itself not) clamps to 1; one whose colour
    // is not given either keeps the default.
    row("convolution settings",
        Asm().append(let("c", filter("ConvolutionFilter", {num(3), num(3), array({num(1), num(2)}), num(9), num(0), boolean(true), boolean(true), num(128)})))
            .append(traceOf(path("c.alpha"))).append(traceOf(path("c.color"))).append(traceOf(path("c.matrix")))
            .append(let("d", filter("ConvolutionFilter", {num(3), num(3)})))
            .append(traceOf(path("d.alpha"))).append(traceOf(path("d.divisor"))),
        {"1", "128", "1,2", "0", "1"});
    row("clone copies the settings, and arrays are handed out as copies",
        Asm().append(let("m", filter("ColorMatrixFilter", {})))
            .append(traceOf(path("m.matrix")))
            .append(setMember(path("m.matrix"), "0", num(5))).append(traceOf(member(path("m.matrix"), "0")))
            .append(let("b", filter("BlurFilter", {num(2), num(3)})))
            .append(let("c", call(path("b"), "clone")))
            .append(setMember(path("b"), "blurX", num(9)))
            .append(traceOf(path("c.blurX"))).append(traceOf(path("c.blurY")))
            .append(traceOf(Asm().append(path("c")).append(path("flash.filters.BlurFilter")).op(0x54))),
        {"1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0", "1", "2", "3", "true"});
    // A subclass calling the constructor twice keeps what the first call set.
    row("a second constructor call changes nothing",
        Asm().append(let("o", make("Object")))
            .append(setMember(path("o"), "__proto__", path("flash.filters.BlurFilter.prototype")))
            .append(traceOf(path("o.blurX")))
            .append(discard(call(path("flash.filters.BlurFilter"), "call", {path("o"), num(10), num(20)})))
            .append(discard(call(path("flash.filters.BlurFilter"), "call", {path("o"), num(1), num(2)})))
            .append(traceOf(path("o.blurX"))).append(traceOf(path("o.blurY"))),
        {"undefined", "10", "20"});
    row("gradient filters convert each list's entries",
        Asm().append(let("g", filter("GradientGlowFilter", {num(2), num(30), array({num(-1), num(0x123456)}),
                                                          array({num(2), num(-0.5)}), array({num(300), num(12.7)})})))
            .append(traceOf(path("g.colors"))).append(traceOf(path("g.alphas"))).append(traceOf(path("g.ratios")))
            .append(traceOf(path("g.blurX"))).append(traceOf(path("g.type")))
            .append(setMember(path("g"), "type", str("full"))).append(traceOf(path("g.type")))
            .append(let("b", filter("GradientBevelFilter", {})))
            .append(traceOf(path("b.distance"))).append(traceOf(path("b.angle"))).append(traceOf(path("b.colors.length"))),
        {"16777215,1193046", "1,0", "255,12", "4", "inner", "full", "4", "45", "0"});
    // A point missing either coordinate is the origin; coordinates are cut to integers.
    row("a displacement map's settings and its point",
        Asm().append(let("d", filter("DisplacementMapFilter", {null(), null()})))
            .append(traceOf(path("d.mapBitmap"))).append(traceOf(path("d.mapPoint"))).append(traceOf(path("d.mode")))
            .append(setMember(path("d"), "mapPoint", object({{"x", num(2.7)}, {"y", num(-3)}})))
            .append(traceOf(path("d.mapPoint")))
            .append(setMember(path("d.mapPoint"), "x", num(9))).append(traceOf(path("d.mapPoint.x")))
            .append(setMember(path("d"), "mapPoint", object({{"x", num(1)}}))).append(traceOf(path("d.mapPoint")))
            .append(setMember(path("d"), "mode", str("clamp"))).append(setMember(path("d"), "mode", str("bounce")))
            .append(traceOf(path("d.mode")))
            .append(traceOf(call(path("d"), "clone"))).append(traceOf(path("d.componentX"))),
        {"undefined", "(x=0, y=0)", "wrap", "(x=2, y=-3)", "2", "(x=0, y=0)", "clamp", "[object Object]", "0"});
    // A coordinate whose conversion throws is stored as the lowest integer, the other one is
    // still read, and the first error reaches the script once the point is set.
    Asm throwing = Asm().function(QString(), {}, Asm().str("bad").op(0x2A));
    Asm body = setMember(path("d"), "mapPoint", path("p"));
    Asm caught = traceOf(Asm().str("e").op(0x1C));
    body.jump(caught.bytes().size());
    QByteArray tryRec;
    tryRec.append(char(0x01));
    for (int size : {int(body.bytes().size()), int(caught.bytes().size()), 0})
        tryRec.append(char(size & 0xFF)).append(char(size >> 8));
    tryRec.append("e").append(char(0));
    row("a point whose coordinate throws",
        Asm().append(let("d", filter("DisplacementMapFilter", {})))
            .append(let("bad", make("Object")))
            .append(setMember(path("bad"), "valueOf", throwing))
            .append(let("p", object({{"x", num(3)}, {"y", path("bad")}})))
            .rec(0x8F, tryRec).append(body).append(caught)
            .append(traceOf(path("d.mapPoint"))),
        {"bad", "(x=3, y=-2147483648)"});
    // Red and blue swapped into the second bitmap one pixel along; what is not a filter
    // changes nothing.
    Asm swap = filter("ColorMatrixFilter", {array({num(0), num(0), num(1), num(0), num(0), num(0), num(1), num(0), num(0), num(0),
                                                    num(1), num(0), num(0), num(0), num(0), num(0), num(0), num(0), num(1), num(0)})});
    row("applyFilter filters a bitmap's pixels into another",
        Asm().append(let("src", make("flash.display.BitmapData", {num(2), num(1), boolean(false), num(0xFF112233)})))
            .append(let("dst", make("flash.display.BitmapData", {num(3), num(1), boolean(false), num(0xFF000000)})))
            .append(traceOf(call(path("dst"), "applyFilter", {path("src"), path("src.rectangle"), make("flash.geom.Point", {num(1), num(0)}), swap})))
            .append(traceOf(call(path("dst"), "getPixel", {num(0), num(0)})))
            .append(traceOf(call(path("dst"), "getPixel", {num(2), num(0)})))
            .append(traceOf(call(path("dst"), "applyFilter", {path("src"), path("src.rectangle"), make("flash.geom.Point"), str("x")})))
            .append(traceOf(call(path("dst"), "getPixel", {num(0), num(0)}))),
        {"0", "0", "3351057", "-5", "0"});
    row("clip filters are copies of filter objects only",
        Asm().append(let("g", filter("GlowFilter", {num(0xFF), num(0.5)})))
            .append(setMember(path("_root"), "filters", array({path("g"), str("x"), filter("BlurFilter", {num(7)})})))
            .append(setMember(path("g"), "color", num(0)))
            .append(traceOf(path("_root.filters.length")))
            .append(traceOf(member(Asm().append(path("_root.filters")).num(0).op(0x4E), "color")))
            .append(traceOf(member(Asm().append(path("_root.filters")).num(0).op(0x4E), "alpha")))
            .append(traceOf(member(Asm().append(path("_root.filters")).num(1).op(0x4E), "blurX")))
            .append(traceOf(same(path("_root.filters"), path("_root.filters")))),
        {"2", "255", "0.5", "7", "false"});
}

void TestAvm1HostObjects::filters()
{
    QFETCH(QByteArray, code);
    QFETCH(QStringList, expected);
    Movie m;
    QCOMPARE(m.run(code), expected);
}

QTEST_GUILESS_MAIN(TestAvm1HostObjects)
#include "tst_avm1hostobjects.moc"
