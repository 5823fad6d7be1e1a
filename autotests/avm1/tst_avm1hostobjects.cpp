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
    // Scripts can see this size: the row about a movie from disk expects screenResolutionX to be
    // 550, so changing the width here changes that expected value too.
    QSizeF stageSize() const override { return {550, 400}; }
    QPointF mousePosition() const override { return {}; }
    bool isKeyDown(int) const override { return false; }
    int lastKeyCode() const override { return 0; }
    int lastKeyAscii() const override { return 0; }
    // The url is compared exactly as the script wrote it, so a key in files must match it letter
    // for letter. The request is logged before the lookup, which puts refused urls in asked as
    // well. When the url is unknown, out is left as it was and the false return is the sole sign
    // of failure.
    bool readLocalFile(const QString &url, QByteArray *out) override
    {
        asked << url;
        if (!files.contains(url))
            return false;
        *out = files.value(url);
        return true;
    }
    // Together with fullScreenAllowed this is what playerObjects varies: true makes the sandbox
    // report localWithNetwork, false localWithFile.
    bool movieUsesNetwork() const override { return network; }
    // The return value is the host's consent and not a record of the state. When it is false,
    // Stage.displayState has to stay at normal and no listener may hear of a change.
    bool setFullScreen(bool) override { return fullScreenAllowed; }
    // A name that was never inserted gives a null QImage, because QHash::value falls back to a
    // default-constructed value. The loadBitmap row relies on that when it expects undefined for
    // the picture called nothing.
    QImage exportedBitmap(const QString &name) const override { return bitmaps.value(name); }
    QHash<QString, QByteArray> files;
    QHash<QString, QImage> bitmaps;
    QStringList asked;
    bool network = false;
    bool fullScreenAllowed = false;
};

// function (ok) { trace(<what>); ... } as an onLoad handler
Asm handler(const QList<Asm> &traced)
{
    // The traces are appended in list order, so the expected strings of a row follow the order of
    // the expressions handed in. The expressions run when the handler is called, so
    // path("this.loaded") shows the state at the time of the answer and not at the time of the
    // load.
    Asm body;
    for (const Asm &t : traced)
        body.append(traceOf(t));
    // An empty name makes the function an expression whose value stays on the stack, which lets
    // setMember store it as onLoad. The parameter is called ok because the traced expressions look
    // it up by that name.
    return Asm().function(QString(), {"ok"}, body);
}

// Succeeds only if the file opens and the whole array is accepted, so a short write counts as a
// failure. An existing file is replaced, since opening WriteOnly truncates. The QFile closes at
// the end of the function, so the bytes are flushed before the caller goes on to read the path.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// QtTest runs each private slot as a test and first calls the slot of the same name ending in
// _data, if there is one, to fill the table. A test and its _data slot must therefore agree on
// column names and types, because QFETCH finds a column by its name. The slots without a table
// build whole movies and drive a swf::Player, while the tabled script tests run bare bytecode
// through Movie.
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
    void bitmapDrawsAClip();
    void playerObjects_data();
    void playerObjects();
    void filters_data();
    void filters();
};

void TestAvm1HostObjects::xml_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("expected");
    // The script is turned into bytes here, so a row holds finished bytecode and the test function
    // needs no knowledge of how it was built. The stream order must match the order in which the
    // columns were added.
    auto row = [](const char *name, const Asm &a, const QStringList &expected) {
        QTest::newRow(name) << a.bytes() << expected;
    };

    // The pushed element goes into the array but not into the tree, so the length rises from 3 to
    // 4 while r still has three children. The next appendChild refills the same array from the
    // real children, which drops the pushed node and adds e. The last trace proves that the array
    // was updated in place and not replaced.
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

    // Appending a to the parent it already has leaves the order alone. Then d, the child of c,
    // moves up to the document, so c prints empty and becomes the sibling before d. At the end the
    // variable c holds the first child, which is the a element, and giving it the document as a
    // child would close a loop, so the count stays at 4.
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

    // Once the document has a name it prints its own tag around its children. Assigning undefined
    // is ignored and w remains, whereas null takes the name away and the children print bare
    // again. The two values must not be folded into one case.
    row("a document given a name prints as an element; undefined keeps the name",
        Asm().append(let("x", make("XML", {str("<a>t</a>")})))
            .append(setMember(path("x"), "nodeName", str("w")))
            .append(traceOf(path("x")))
            .append(setMember(path("x"), "nodeName", undef()))
            .append(traceOf(path("x")))
            .append(setMember(path("x"), "nodeName", null()))
            .append(traceOf(path("x"))),
        {"<w><a>t</a></w>", "<w><a>t</a></w>", "<a>t</a>"});

    // The replacement prototype p inherits from the old XMLNode.prototype, so nodes made
    // afterwards find both hello and the usual members such as nodeName. The assignment must come
    // before the document is built, because the row checks the prototype in force when a node is
    // made. Parsed nodes and those from createTextNode are both covered.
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

    // Here the object exists before the constructor sees it: a plain Object is given XML.prototype
    // and XML is then run on it through call. The constructor has to attach its document state to
    // the this it receives, or firstChild and status would have nothing to read. A status of 0
    // means that the text parsed without error.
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
    // A new Movie for each row keeps changes to shared classes, such as the replaced
    // XMLNode.prototype above, from reaching the next row.
    Movie m;
    // run gives back the traced strings in order, so this one comparison checks both the values
    // and the order in which the script produced them.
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
    // before holds what the script traces while it runs and after what the handlers trace once the
    // loads are delivered. Keeping them apart is what shows that no answer arrives early.
    auto row = [](const char *name, const Asm &a, int version, const QStringList &before, const QStringList &after) {
        QTest::newRow(name) << a.bytes() << version << before << after;
    };

    // The file is 17 bytes long: 3 for the opening tag, 1 line break, 2 spaces, 4 for b, 1 line
    // break, 4 for the closing tag and 2 line breaks. ignoreWhite must be set before the text is
    // parsed, as otherwise the first child of a would be the blank text in front of b. Until the
    // answer comes, the loaded count is 0 and the total is undefined.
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
    // load returns true as soon as the request is accepted, even though the file does not exist;
    // the failure shows up later as ok being false. Without an argument there is nothing to ask
    // for, so load returns false at once, and the after list holds the answer to one request only.
    row("a missing file gives onLoad(false)",
        Asm().append(let("v", make("LoadVars")))
            .append(setMember(path("v"), "onLoad", handler({path("ok"), path("this.loaded"), call(path("this"), "getBytesTotal")})))
            .append(traceOf(call(path("v"), "load", {str("nothing.txt")})))
            .append(traceOf(call(path("v"), "load"))),
        8, {"true", "false"}, {"false", "false", "undefined"});
    // Reading and writing are not mirror images. The loaded text turns both the plus sign and
    // percent codes back into characters, while printing w writes a space as %20 and the accented
    // letter as its two UTF-8 bytes, %C3%A9. A name with nothing after its equals sign becomes an
    // empty string, not undefined.
    row("LoadVars decodes form text into properties",
        Asm().append(let("v", make("LoadVars")))
            .append(setMember(path("v"), "onLoad", handler({path("ok"), path("this.name"), path("this.empty"), path("this.loaded")})))
            .append(discard(call(path("v"), "load", {str("vars.txt")})))
            .append(let("w", make("LoadVars")))
            .append(setMember(path("w"), "a", str("x y&z")))
            .append(setMember(path("w"), "b", str("\u00e9")))
            .append(traceOf(path("w"))),
        8, {"a=x%20y%26z&b=%C3%A9"}, {"true", "Zo\u00eb M", "", "true"});
    // Replacing onData shows the text as decoded, before any splitting into variables. The single
    // byte EB becomes the accented letter through the code page, but a file that starts with the
    // UTF-8 byte order mark is read as UTF-8 all the same, and the mark itself does not appear in
    // the text.
    row("a SWF 5 movie reads loaded text in the code page",
        Asm().append(let("v", make("LoadVars")))
            .append(setMember(path("v"), "onData", Asm().function(QString(), {"src"}, traceOf(path("src")))))
            .append(discard(call(path("v"), "load", {str("latin.txt")})))
            .append(discard(call(path("v"), "load", {str("bom.txt")}))),
        5, {}, {"Zo\u00eb", "Zo\u00eb"});
    // The same byte EB is read as in the SWF 5 row, here because of the switch and not the
    // version. The second file is plain ASCII, so its text arrives unchanged and its percent codes
    // are still there: with onData replaced, nobody decodes them.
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
    // The version decides how loaded text is decoded, so it has to come from the row. Since host
    // is declared before m it also outlives m, which holds a bare pointer to it.
    Movie m(version);
    m.vm.host = &host;
    QCOMPARE(m.run(code), before);
    // run has already returned its traces; this checks that the movie's own list holds no extra
    // ones, so nothing from a handler slipped in before the loads are delivered.
    QVERIFY(m.traces.size() == before.size());
    // Without this the comparison with after would also see the strings traced during the script.
    m.traces.clear();
    // Stands in for the start of the next frame. The handlers run inside this call, so their
    // traces are complete when it returns.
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
    // The C++ literal holds a single backslash, which has to be taken as a folder separator and
    // not as part of a file name.
    QTest::newRow("below, Windows slashes") << "sub\\inner.txt" << "sub/inner.txt";
    // Both the part from the question mark and the part from the hash sign are cut off before the
    // file is looked up, as the name on disk is just inner.txt.
    QTest::newRow("query and fragment dropped") << "sub/inner.txt?id=3#top" << "sub/inner.txt";
    QTest::newRow("percent-encoded name") << "two%20words.txt" << "two words.txt";
    // MOVIE is replaced by the real temporary folder in the test function, since the path is not
    // known when the rows are made.
    QTest::newRow("file URL inside") << "file://MOVIE/data.txt" << "data.txt";
    // The test creates outside.txt next to the movie folder, so an empty answer here comes from
    // its place on disk and not from the file being absent.
    QTest::newRow("parent folder") << "../outside.txt" << "";
    QTest::newRow("file URL outside") << "file://MOVIE/../outside.txt" << "";
    // The url itself looks harmless because the link lies in the movie's folder. Only following
    // the link shows that its target is outside, so comparing the path text would not be enough.
    QTest::newRow("link out of the folder") << "escape.txt" << "";
    QTest::newRow("network") << "http://example.invalid/data.txt" << "";
    QTest::newRow("drive letter") << "C:\\data.txt" << "";
    QTest::newRow("missing") << "none.txt" << "";
    // The name exists and lies inside the movie's folder, but it is a directory, and only files
    // may be handed out.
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
    // QFile::link takes the existing file first and the link to create second. The test stops here
    // if the link cannot be made, as the row for it would otherwise pass merely because the file
    // is missing.
    QVERIFY(QFile::link(tmp.filePath(QStringLiteral("outside.txt")), dir + QStringLiteral("/escape.txt")));
    url.replace(QStringLiteral("MOVIE"), dir);
    // The expected path is made canonical because the temporary folder may itself be reached
    // through a link, and the two spellings would then differ as strings. For refused urls the
    // null QString compares equal to any empty one, so it does not matter which of the two comes
    // back.
    const QString expected = file.isEmpty() ? QString() : QFileInfo(dir + QLatin1Char('/') + file).canonicalFilePath();
    QCOMPARE(swf::avm1::localFileFor(dir + QStringLiteral("/m.swf"), url), expected);
}

// The player answers the loads of a movie from its files, a frame after they were asked for.
void TestAvm1HostObjects::playerLoadsFilesBesideTheMovie()
{
    using namespace fixture;
    // Works on a copy because a is const, and adds the zero byte that ends the action list inside
    // a DoAction tag. The scripts passed to Movie::run in the other tests are given without it.
    auto actions = [](const Asm &a) {
        Asm done = a;
        done.op(0);
        return DoAction{std::vector<uint8_t>(done.bytes().begin(), done.bytes().end())};
    };
    // Both requests are made in one frame, and asked is traced after them, so it would not come
    // first if load called its handler straight away. The second url points to a file that exists
    // above the movie's folder, which makes its false a refusal and not a missing file.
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
    // The second ShowFrame gives the movie another frame to advance into, which is when the
    // answers are expected.
    QVERIFY(writeFile(moviePath, movie({actions(script), ShowFrame{}, ShowFrame{}})));

    swf::Player player;
    QStringList traces;
    player.traceSink = [&traces](const QString &s) { traces << s; };
    // The movie is loaded from a path and not from bytes because its folder is what the relative
    // urls are measured from.
    QVERIFY(player.loadFile(moviePath));
    player.advance();
    // After the first frame both loads are still waiting, although the files have been on disk
    // from the start.
    QCOMPARE(traces, QStringList{"asked"});
    player.advance();
    // The answers come in the order of the requests: true and lesson from the XML document, then
    // false from the LoadVars.
    QCOMPARE(traces, (QStringList{"asked", "true", "lesson", "false"}));
}

// draw() paints a clip as the player shows it, from the clip's own space: where the clip
// stands on the stage does not matter, the matrix and colour transform given do.
void TestAvm1HostObjects::bitmapDrawsAClip()
{
    using namespace fixture;
    // getPixel32 gives a signed number, so opaque red, ffff0000, would be -65536. Opcode 0x65 is
    // the unsigned right shift, and shifting by 0 turns the value into 4294901760, which prints as
    // the expected hex digits. This needs the movie to be SWF 9 or later, hence the version passed
    // to movie() below.
    auto hex = [](const Asm &bitmap, int x, int y) {
        return traceOf(call(Asm().append(call(bitmap, "getPixel32", {num(x), num(y)})).num(0).op(0x65), "toString", {num(16)}));
    };
    // The bitmap starts as 20 by 20 opaque blue. The first draw puts the red 10 by 10 square at
    // the origin, so (5,5) is red and (15,15) stays blue. The second moves it to 10..20, and the
    // colour transform removes red and adds 255 green. Its clip ends at x = 15, so (12,12) turns
    // green while (17,17), inside the moved square, remains blue.
    Asm script = Asm()
        .append(let("b", make("flash.display.BitmapData", {num(20), num(20), boolean(false), num(double(0xFF0000FFu))})))
        .append(discard(call(path("b"), "draw", {path("mc")})))
        .append(hex(path("b"), 5, 5))
        .append(hex(path("b"), 15, 15))
        .append(let("m", make("flash.geom.Matrix")))
        .append(discard(call(path("m"), "translate", {num(10), num(10)})))
        .append(discard(call(path("b"), "draw", {path("mc"), path("m"),
                        make("flash.geom.ColorTransform", {num(0), num(1), num(1), num(1), num(0), num(255), num(0), num(0)}),
                        null(), make("flash.geom.Rectangle", {num(0), num(0), num(15), num(20)})})))
        .append(hex(path("b"), 12, 12))
        .append(hex(path("b"), 17, 17));
    script.op(0);
    // The sprite is placed at (30,30), outside the 20 by 20 bitmap, so nothing would be painted if
    // the stage position were counted in. It is given the name mc and placed ahead of the actions,
    // because the script finds it by that name in the same frame.
    const QByteArray bytes = movie({rect(1, 0, 0, 10, 10, {255, 0, 0, 255}),
                                    sprite(2, {place(1, 1), ShowFrame{}}),
                                    named(place(1, 2, 30, 30), "mc"),
                                    DoAction{std::vector<uint8_t>(script.bytes().begin(), script.bytes().end())},
                                    ShowFrame{}},
                                   100, 100, 9);
    swf::Player player;
    QStringList traces;
    player.traceSink = [&traces](const QString &s) { traces << s; };
    QVERIFY(player.loadBytes(bytes));
    player.advance();
    QCOMPARE(traces, (QStringList{"ffff0000", "ff0000ff", "ff00ff00", "ff0000ff"}));
}

// The whole movie is loaded at once: the root counts the movie's bytes, a sprite the bytes
// of its own tags.
void TestAvm1HostObjects::bytesOfTheMovieAndItsSprites()
{
    using namespace fixture;
    // The unqualified call runs on the root, the other two on the sprite named s. For the sprite,
    // loaded and total are both asked for, because they must be equal when the whole movie is
    // there from the start.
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
    // The root's figure is the size of the complete byte array, header included, so it is taken
    // from bytes and not written as a number. The sprite's 6 is three tags of two bytes each.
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
    // The given alpha, 12 or 01, is replaced by ff and the colour is stored as written. Because no
    // scaling by alpha takes place, 345678 comes back exactly, unlike the same colour in a
    // transparent bitmap.
    row("opaque bitmaps keep alpha at ff",
        Asm().append(let("b", bmd({num(2), num(2), boolean(false), num(0x12345678)})))
            .append(traceOf(hex(call(path("b"), "getPixel32", {num(1), num(1)}))))
            .append(discard(call(path("b"), "setPixel32", {num(0), num(0), num(0x01020304)})))
            .append(traceOf(hex(call(path("b"), "getPixel32", {num(0), num(0)}))))
            .append(traceOf(path("b.transparent")))
            .append(traceOf(path("b.rectangle"))),
        9, {"ff345678", "ff020304", "false", "(x=0, y=0, w=2, h=2)"});
    // 2880 by 2880 is accepted but 2881 by 1 is not, so the limit applies to each side and not to
    // the area. A zero side and a missing height are refused as well, and a refused constructor
    // yields undefined instead of an object. The prototype has no picture behind it, so its width
    // answers -1, as for a disposed bitmap.
    row("a size the player refuses makes no bitmap",
        Asm().append(traceOf(bmd({num(2880), num(2880)})))
            .append(traceOf(bmd({num(2881), num(1)})))
            .append(traceOf(bmd({num(0), num(5)})))
            .append(traceOf(bmd({num(5)})))
            .append(traceOf(path("flash.display.BitmapData.prototype.width"))),
        9, {"[object Object]", "undefined", "undefined", "undefined", "-1"});
    // Two limits apply here. 8191 by 1 passes and 8192 by 1 fails on the side, while 4095 by 4096
    // gives 16773120 pixels and passes but 4096 by 4096 gives exactly 16777216, which is 2^24, and
    // is refused. The bound on pixels is therefore strict.
    row("SWF 10 bitmaps reach 8191 a side and under 2^24 pixels",
        Asm().append(traceOf(path("flash.display.BitmapData")))
            .append(traceOf(bmd({num(8191), num(1)})))
            .append(traceOf(bmd({num(8192), num(1)})))
            .append(traceOf(bmd({num(4095), num(4096)})))
            .append(traceOf(bmd({num(4096), num(4096)}))),
        10, {"[type Function]", "[object Object]", "undefined", "[object Object]", "undefined"});
    // Perlin noise depends on nothing but its settings: no octaves is flat mid grey for
    // fractal noise and black for turbulence, a seed gives the same picture every time, and
    // channels not asked for stay 0 (alpha 255). Any number of octaves ends.
    const Asm whole = make("flash.geom.Rectangle", {num(0), num(0), num(8), num(8)});
    // Stores a new 8 by 8 transparent bitmap in the script variable called name and fills it with
    // noise, so two calls with equal settings can be compared pixel by pixel. The channel number
    // is a set of bits, 1 for red, 2 for green and 4 for blue; 7 asks for all three and leaves
    // alpha out.
    auto perlin = [&](const char *name, double octaves, double seed, bool fractal, double channels, bool gray) {
        return Asm().append(let(name, bmd({num(8), num(8), boolean(true), num(0)})))
            .append(discard(call(path(name), "perlinNoise",
                                 {num(5), num(3), num(octaves), num(seed), boolean(false), boolean(fractal), num(channels), boolean(gray)})));
    };
    // r == g == b at one pixel, with the colour read back as 0xRRGGBB.
    auto grey = [](const char *name, int x, int y) {
        // Opcodes 0x60, 0x0C and 0x49 are and, multiply and equals. The lowest byte is multiplied
        // by 0x10101 to repeat it in all three channels and then compared with the whole colour:
        // 7f7f7f gives 7f, and 7f times 0x10101 is 7f7f7f again. The call is appended twice
        // because each side of the comparison uses up a value.
        const Asm c = call(path(name), "getPixel", {num(x), num(y)});
        return Asm().append(c).append(c).num(255).op(0x60).num(0x10101).op(0x0C).op(0x49);
    };
    // compare answers 0 for equal bitmaps and a new bitmap when they differ. The green picture is
    // searched for pixels that do not match: none departs from alpha ff with red and blue 0, so
    // that box is empty, while non-zero green reaches all four edges. The billion octaves in deep
    // would hang the test if the octave count alone set the work. The last call leaves out
    // required arguments and gets -1.
    row("perlin noise",
        Asm().append(perlin("flat", 0, 1, true, 7, false))
            .append(traceOf(hex(call(path("flat"), "getPixel32", {num(3), num(3)}))))
            .append(perlin("none", 0, 1, false, 7, false))
            .append(traceOf(hex(call(path("none"), "getPixel32", {num(3), num(3)}))))
            .append(perlin("a", 3, 7, true, 7, false))
            .append(perlin("same", 3, 7, true, 7, false))
            .append(perlin("other", 3, 8, true, 7, false))
            .append(traceOf(call(path("a"), "compare", {path("same")})))
            .append(traceOf(call(path("a"), "compare", {path("other")})))
            .append(perlin("green", 2, 7, true, 2, false))
            .append(traceOf(call(path("green"), "getColorBoundsRect", {num(double(0xFFFF00FFu)), num(double(0xFF000000u)), boolean(false)})))
            .append(traceOf(call(path("green"), "getColorBoundsRect", {num(0xFF00), num(0), boolean(false)})))
            .append(perlin("grey", 2, 7, true, 7, true))
            .append(traceOf(grey("grey", 1, 2)))
            .append(traceOf(grey("grey", 6, 5)))
            .append(perlin("deep", 1e9, 7, true, 7, false))
            .append(traceOf(call(path("deep"), "perlinNoise", {num(1), num(1)}))),
        9, {"ff7f7f7f", "ff000000", "0", "[object Object]", "(x=0, y=0, w=0, h=0)", "(x=0, y=0, w=8, h=8)",
            "true", "true", "-1"});
    // Random noise: every channel asked for lies between low and high, the others are 0.
    auto count = [&](const char *name, const char *op, double limit, double mask) {
        // Returns how many pixels pass the comparison, looking only at the bits in mask, so limit
        // has to be shifted to the same channel. The bitmap is source and target at once, and
        // pixels that pass are overwritten with colour 0, so a count above zero also changes the
        // picture.
        return call(path(name), "threshold", {path(name), whole, make("flash.geom.Point", {num(0), num(0)}), str(op),
                                              num(limit), num(0), num(mask)});
    };
    // Channel set 3 asks for red and green, so the first three counts look for red below 20, green
    // above 40 and any blue, and find none. These leave n untouched, which the compare with m
    // needs; the count that does find pixels comes after it because it blackens them. With low and
    // high both 100 the grey noise has one possible value, 100 or hex 64.
    row("random noise",
        Asm().append(let("n", bmd({num(8), num(8), boolean(false), num(0)})))
            .append(discard(call(path("n"), "noise", {num(3), num(20), num(40), num(3)})))
            .append(traceOf(count("n", "<", 20 << 16, 0xFF0000)))
            .append(traceOf(count("n", ">", 40 << 8, 0xFF00)))
            .append(traceOf(count("n", "!=", 0, 0xFF)))
            .append(let("m", bmd({num(8), num(8), boolean(false), num(0)})))
            .append(discard(call(path("m"), "noise", {num(3), num(20), num(40), num(3)})))
            .append(traceOf(call(path("n"), "compare", {path("m")})))
            .append(traceOf(Asm().append(count("n", ">", 20 << 16, 0xFF0000)).num(0).op(0x67)))
            .append(discard(call(path("m"), "noise", {num(3), num(100), num(100), num(7), boolean(true)})))
            .append(traceOf(hex(call(path("m"), "getPixel32", {num(5), num(5)})))),
        9, {"0", "0", "0", "0", "true", "ff646464"});
    // fillRect asks for 9 rows from y = 1 and gets the 3 that exist, so the box is 2 by 3. The
    // flood from (0,0) runs round that white block through the top row and down both sides, which
    // makes the green box the full 4 by 4; starting it outside the bitmap returns 0. The clone
    // taken before dispose keeps its own pixels, so it still reads 65280, which is 00ff00.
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
    // The row of pixels 1, 2, 0 moves right by one. Pixel 2 gets the 2, pixel 1 gets the 1, and
    // pixel 0, which nothing moves into, keeps its old 1. The copy must not read pixels it has
    // already overwritten, or the 1 would spread to the end.
    row("scroll moves the picture and keeps what it uncovers",
        Asm().append(let("b", bmd({num(3), num(1), boolean(false), num(0)})))
            .append(discard(call(path("b"), "setPixel", {num(0), num(0), num(1)})))
            .append(discard(call(path("b"), "setPixel", {num(1), num(0), num(2)})))
            .append(discard(call(path("b"), "scroll", {num(1), num(0)})))
            .append(traceOf(call(path("b"), "getPixel", {num(0), num(0)})))
            .append(traceOf(call(path("b"), "getPixel", {num(1), num(0)})))
            .append(traceOf(call(path("b"), "getPixel", {num(2), num(0)}))),
        8, {"1", "1", "2"});

    auto pt = [](double x, double y) { return make("flash.geom.Point", {num(x), num(y)}); };
    auto rect = [](double x, double y, double w, double h) {
        return make("flash.geom.Rectangle", {num(x), num(y), num(w), num(h)});
    };
    // Builds a method call on the bitmap held in a script variable. The result is left on the
    // stack, so it has to be wrapped in traceOf or discard.
    auto on = [](const char *bitmap, const char *method, const QList<Asm> &args) {
        return call(path(bitmap), method, args);
    };
    // b: 4x4, clear but for a half-transparent square at (1,1)-(2,2) whose corner (2,2)
    // is opaque; o: 2x2 opaque white.
    const Asm square = Asm()
        .append(let("b", bmd({num(4), num(4), boolean(true), num(0)})))
        .append(discard(on("b", "fillRect", {rect(1, 1, 2, 2), num(double(0xA0FFFFFFu))})))
        .append(discard(on("b", "setPixel32", {num(2), num(2), num(double(0xFFFFFFFFu))})))
        .append(let("o", bmd({num(2), num(2), boolean(true), num(double(0xFFFFFFFFu))})));
    // The half-transparent pixels have alpha a0, or 160, so 160 hits and 161 misses: a pixel
    // counts when its alpha reaches the threshold. The first point says where b itself stands, so
    // with (-1,-1) the tested point (1,1) falls on the opaque pixel (2,2). In the last case b at
    // (1,1) and b at (4,4) share one pixel, clear in both, and the answer is still true.
    row("hitTest against points, rectangles and other bitmaps",
        Asm().append(square)
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(160), pt(1, 1)})))
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(161), pt(1, 1)})))
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(0), pt(0, 0)})))
            .append(traceOf(on("b", "hitTest", {pt(-1, -1), num(255), pt(1, 1)})))
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(255), rect(2, 2, 1, 1)})))
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(1), rect(3, 0, 1, 4)})))
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(255), path("o"), pt(2, 2)})))
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(255), path("o"), pt(3, 3)})))
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(160), path("o")})))
            // Against a bitmap a threshold of 0 takes even clear pixels, unlike a lone point.
            .append(traceOf(on("b", "hitTest", {pt(1, 1), num(0), path("b"), pt(4, 4), num(0)}))),
        9, {"true", "false", "false", "true", "true", "false", "true", "false", "true", "true"});
    // The answers tell which argument was wrong: -1 for too few, -2 for the first point, -3 for
    // the thing tested against and -4 for its point. An object that merely inherits from a Point
    // is refused, so the check goes by the object itself and not by whether x and y can be read. A
    // disposed bitmap is treated like an unknown object.
    row("hitTest refuses what is not a point, rectangle or live bitmap",
        Asm().append(square)
            .append(traceOf(on("b", "hitTest", {object({{"__proto__", pt(0, 0)}}), num(0), pt(1, 1)})))
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(0), object({{"x", num(1)}})})))
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(0), path("o"), null()})))
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(0)})))
            .append(discard(on("o", "dispose", {})))
            .append(traceOf(on("b", "hitTest", {pt(0, 0), num(0), path("o")}))),
        9, {"-2", "-3", "-4", "-1", "-3"});

    // s: 2x2 of 0x12345678 (kept as 0x12040608) with an opaque white corner; d: 3x3 black.
    const Asm sources = Asm()
        .append(let("s", bmd({num(2), num(2), boolean(true), num(0x12345678)})))
        .append(discard(on("s", "setPixel32", {num(0), num(0), num(double(0xFFFFFFFFu))})))
        .append(let("d", bmd({num(3), num(3), boolean(false), num(double(0xFF000000u))})));
    // This is an expression and not a stored value: wherever it is appended, the script reads
    // s.rectangle afresh. Once s is disposed it no longer describes a bitmap, which is why the row
    // that disposes s builds its rectangle by hand.
    const Asm sRect = path("s.rectangle");
    // The limit of 33 separates the two readings of the colour: the kept red is 04 and passes, but
    // scaled back by alpha 12 it would be 39 and fail. Three pixels pass and the white corner does
    // not. With the copy flag set, pixels that fail take the source as kept, alpha included, so
    // 12040608 appears even in an opaque bitmap. An unknown operator gives the same count as the
    // less-than sign.
    row("threshold compares the pixels as kept and counts those that pass",
        Asm().append(sources)
            .append(traceOf(on("d", "threshold", {path("s"), sRect, pt(1, 1), str("<"), num(0x330000), num(double(0xFFFF0000u)), num(0xFF0000)})))
            .append(traceOf(hex(on("d", "getPixel32", {num(1), num(1)}))))
            .append(traceOf(hex(on("d", "getPixel32", {num(2), num(2)}))))
            .append(traceOf(on("d", "threshold", {path("s"), sRect, pt(1, 1), str("=="), num(-1), num(double(0xFF00FF00u)), num(-1), boolean(true)})))
            .append(traceOf(hex(on("d", "getPixel32", {num(1), num(1)}))))
            .append(traceOf(hex(on("d", "getPixel32", {num(2), num(1)}))))
            .append(traceOf(on("d", "threshold", {path("s"), sRect, pt(0, 0), str("bogus"), num(0x330000), num(0), num(0xFF0000)}))),
        9, {"3", "ff000000", "ffff0000", "1", "ff00ff00", "12040608", "3"});
    // A mask of 0 makes each compared pixel equal to 0, so the count is simply the number of
    // pixels compared. The source rectangle starts at (-1,-1), and the missing row and column are
    // skipped in the target too: source (0,0) lands on (1,1), not on (0,0). At (2,2) one pixel
    // still fits into d, and at (3,0) none does.
    row("threshold cuts the rectangle to both bitmaps alike",
        Asm().append(sources)
            .append(traceOf(on("d", "threshold", {path("s"), rect(-1, -1, 2, 2), pt(0, 0), str("=="), num(0), num(double(0xFFFFFF00u)), num(0)})))
            .append(traceOf(on("d", "getPixel", {num(0), num(0)})))
            .append(traceOf(hex(on("d", "getPixel", {num(1), num(1)}))))
            .append(traceOf(on("d", "threshold", {path("s"), sRect, pt(2, 2), str("=="), num(0), num(double(0xFFFFFF00u)), num(0)})))
            .append(traceOf(on("d", "threshold", {path("s"), sRect, pt(3, 0), str("=="), num(0), num(0), num(0)}))),
        9, {"1", "0", "ffff00", "1", "0"});
    // A source that is no bitmap gives -2, a disposed one -3, an object that is not a full
    // rectangle -4, and a call without the threshold value -1. The case with s disposed comes last
    // because the calls before it need s alive.
    row("threshold refuses a bad source or rectangle",
        Asm().append(sources)
            .append(traceOf(on("d", "threshold", {object({}), sRect, pt(0, 0), str("=="), num(0)})))
            .append(traceOf(on("d", "threshold", {path("s"), object({{"x", num(0)}}), pt(0, 0), str("=="), num(0)})))
            .append(traceOf(on("d", "threshold", {path("s"), sRect, pt(0, 0), str("==")})))
            .append(discard(on("s", "dispose", {})))
            .append(traceOf(on("d", "threshold", {path("s"), rect(0, 0, 1, 1), pt(0, 0), str("=="), num(0)}))),
        9, {"-2", "-4", "-1", "-3"});

    // The list is handed on in constructor order, the four multipliers for red, green, blue and
    // alpha and then the four offsets. An empty list constructs the transform without arguments,
    // so nothing is set explicitly.
    auto ct = [](const QList<double> &v) {
        QList<Asm> args;
        for (double d : v)
            args << num(d);
        return make("flash.geom.ColorTransform", args);
    };
    // In the first pixel red becomes 128 times 0.5 plus 10, which is 74 or 4a, and blue 32 doubles
    // to 64 or 40. In the third, red 128 + 200 stops at ff and blue 32 - 100 at 00. Success is
    // reported as -1 here, while a bad rectangle gives -2 and a bad transform -3. The final read
    // shows that the refused calls left the pixel alone.
    row("colorTransform changes the rectangle's colours, each channel cut to 0..255",
        Asm().append(let("b", bmd({num(3), num(1), boolean(false), num(double(0xFF804020u))})))
            .append(traceOf(on("b", "colorTransform", {rect(0, 0, 1, 1), ct({0.5, 1, 2, 1, 10, 0, 0, 0})})))
            .append(traceOf(on("b", "colorTransform", {rect(2, 0, 5, 5), ct({1, 1, 1, 1, 200, 0, -100, 0})})))
            .append(traceOf(hex(on("b", "getPixel32", {num(0), num(0)}))))
            .append(traceOf(hex(on("b", "getPixel32", {num(1), num(0)}))))
            .append(traceOf(hex(on("b", "getPixel32", {num(2), num(0)}))))
            .append(traceOf(on("b", "colorTransform", {object({{"x", num(0)}}), ct({})})))
            .append(traceOf(on("b", "colorTransform", {rect(0, 0, 1, 1), object({{"redMultiplier", num(0)}})})))
            .append(traceOf(hex(on("b", "getPixel32", {num(0), num(0)})))),
        9, {"-1", "-1", "ff4a4040", "ff804020", "ffff4000", "-2", "-3", "ff4a4040"});

    // Counts the pixels of b that are red: threshold sets them to what they already are.
    const Asm reds = on("b", "threshold", {path("b"), path("b.rectangle"), pt(0, 0), str("=="),
                                           num(double(0xFFFF0000u)), num(double(0xFFFF0000u))});
    // The call's result is the seed for the next call, and it is stored in the script variable
    // seed. Passing path("seed") as the argument reads the old value before the new one is
    // assigned, which is how one call continues where the last one stopped. Source and target are
    // the same bitmap, so the pixels reached are painted red.
    auto dissolve = [](const Asm &seed, int n) {
        return let("seed", call(path("b"), "pixelDissolve", {path("b"), path("b.rectangle"),
                   make("flash.geom.Point", {num(0), num(0)}), seed, num(n), num(double(0xFFFF0000u))}));
    };
    // The red total shows whether calls overlap. The first call asks for 2 pixels and turns 3 red,
    // and the next two add 4 more, giving 7, so none was hit twice. Asking for 0 changes nothing,
    // and asking for 100 fills the remaining pixels and stops at all 16.
    row("pixelDissolve reaches new pixels on every call that passes the seed on",
        Asm().append(let("b", bmd({num(4), num(4), boolean(false), num(0)})))
            .append(dissolve(num(0), 2))
            .append(traceOf(reds))
            .append(dissolve(path("seed"), 2))
            .append(dissolve(path("seed"), 2))
            .append(traceOf(reds))
            .append(dissolve(path("seed"), 0))
            .append(traceOf(reds))
            .append(dissolve(path("seed"), 100))
            .append(traceOf(reds)),
        9, {"3", "7", "7", "16"});
    // Of the 2 by 2 area laid at (3,3) a single pixel falls inside b, so one red pixel is counted
    // although 100 were asked for. No fill colour is passed, as the red comes from o itself. The
    // refusals follow the pattern of the other methods: -1 for a missing seed, -2 for a source
    // that is no bitmap and -4 for a null rectangle.
    row("pixelDissolve copies another bitmap's pixels within both bitmaps",
        Asm().append(let("b", bmd({num(4), num(4), boolean(false), num(0)})))
            .append(let("o", bmd({num(4), num(4), boolean(false), num(double(0xFFFF0000u))})))
            .append(discard(on("b", "pixelDissolve", {path("o"), rect(0, 0, 2, 2), pt(3, 3), num(5), num(100)})))
            .append(traceOf(reds))
            .append(traceOf(on("b", "getPixel", {num(3), num(3)})))
            .append(traceOf(on("b", "pixelDissolve", {path("o"), rect(0, 0, 2, 2), pt(0, 0)})))
            .append(traceOf(on("b", "pixelDissolve", {object({}), rect(0, 0, 2, 2), pt(0, 0), num(0)})))
            .append(traceOf(on("b", "pixelDissolve", {path("o"), null(), pt(0, 0), num(0)}))),
        9, {"1", "16711680", "-1", "-2", "-4"});

    // Half-transparent red over blue gives 80 red and 7f blue at (1,1). The shifted picture also
    // covers (2,2), but the clip is 2 wide and ends before it, and (0,0) lies outside the shifted
    // picture. In the second draw the alpha of 80 is doubled and cut to ff, so the red covers the
    // blue completely at (0,0).
    row("draw paints a bitmap through a matrix and colour transform inside the clip",
        Asm().append(let("d", bmd({num(4), num(4), boolean(false), num(double(0xFF0000FFu))})))
            .append(let("s", bmd({num(2), num(2), boolean(true), num(double(0x80FF0000u))})))
            .append(let("m", make("flash.geom.Matrix")))
            .append(discard(call(path("m"), "translate", {num(1), num(1)})))
            .append(discard(on("d", "draw", {path("s"), path("m"), null(), null(), rect(0, 0, 2, 4)})))
            .append(traceOf(hex(on("d", "getPixel32", {num(1), num(1)}))))
            .append(traceOf(hex(on("d", "getPixel32", {num(2), num(2)}))))
            .append(traceOf(hex(on("d", "getPixel32", {num(0), num(0)}))))
            .append(discard(on("d", "draw", {path("s"), null(), ct({1, 1, 1, 2})})))
            .append(traceOf(hex(on("d", "getPixel32", {num(0), num(0)}))))
            .append(traceOf(hex(on("d", "getPixel32", {num(2), num(0)})))),
        9, {"ff80007f", "ff0000ff", "ff0000ff", "ffff0000", "ff0000ff"});

    // The red pixels are written as 80ff0000 but kept with red 80, so searching for red 800000
    // finds two of them, and the opaque one is found by its full value. In the opaque bitmap a
    // search on alpha alone for 12 matches everything, because alpha is left out. A mask of 0 with
    // a non-zero colour can never match and gives the empty rectangle.
    row("getColorBoundsRect compares kept pixels; opaque bitmaps compare colour only",
        Asm().append(let("b", bmd({num(3), num(1), boolean(true), num(double(0x80FF0000u))})))
            .append(discard(on("b", "setPixel32", {num(2), num(0), num(double(0xFFFF0000u))})))
            .append(traceOf(on("b", "getColorBoundsRect", {num(double(0xFFFFFFFFu)), num(double(0xFFFF0000u))})))
            .append(traceOf(on("b", "getColorBoundsRect", {num(0xFF0000), num(0x800000)})))
            .append(let("o", bmd({num(3), num(1), boolean(false), num(double(0xFF00FF00u))})))
            .append(traceOf(on("o", "getColorBoundsRect", {num(double(0xFF000000u)), num(0x12000000)})))
            .append(traceOf(on("o", "getColorBoundsRect", {num(0), num(0xFF00)})))
            .append(traceOf(on("o", "getColorBoundsRect", {num(0xFF00), num(0xFF00)}))),
        9, {"(x=2, y=0, w=1, h=1)", "(x=0, y=0, w=2, h=1)", "(x=0, y=0, w=3, h=1)", "(x=0, y=0, w=0, h=0)",
            "(x=0, y=0, w=3, h=1)"});

    // s: 2x2 half-transparent red; d: 3x3 opaque blue.
    const Asm pair = Asm()
        .append(let("s", bmd({num(2), num(2), boolean(true), num(double(0x80FF0000u))})))
        .append(let("d", bmd({num(3), num(3), boolean(false), num(double(0xFF0000FFu))})));
    // The source rectangle begins at x = -1, so the missing column leaves t clear at (0,0) and
    // source pixel (0,0) arrives at (1,0) with its alpha. The last argument of the second call
    // asks for blending instead of replacing, which gives the mix 80007f at (2,2); the rest of s
    // falls outside d.
    row("copyPixels copies or lays over, cut to both bitmaps",
        Asm().append(pair)
            .append(let("t", bmd({num(3), num(3), boolean(true), num(0)})))
            .append(discard(call(path("t"), "copyPixels", {path("s"), rect(-1, 0, 2, 2), pt(0, 0)})))
            .append(traceOf(hex(call(path("t"), "getPixel32", {num(1), num(0)}))))
            .append(traceOf(hex(call(path("t"), "getPixel32", {num(0), num(0)}))))
            .append(discard(on("d", "copyPixels", {path("s"), path("s.rectangle"), pt(2, 2), null(), null(), boolean(true)})))
            .append(traceOf(hex(on("d", "getPixel32", {num(2), num(2)}))))
            .append(traceOf(hex(on("d", "getPixel32", {num(1), num(1)}))))
            .append(traceOf(on("d", "copyPixels", {object({}), path("s.rectangle"), pt(0, 0)}))),
        9, {"80ff0000", "0", "ff80007f", "ff0000ff", "-2"});
    // copyChannel puts the source's red, ff and not the kept 80, into green, which makes blue into
    // cyan. merge weighs in 256ths: red is 255 times 128 over 256, cut to 7f, while blue at 256
    // takes the source's 0 entirely. paletteMap looks up red 255 in the given list, and as green
    // and blue are 0 the entry 123456 is the whole result.
    row("copyChannel, merge and paletteMap work channel by channel",
        Asm().append(pair)
            .append(discard(on("d", "copyChannel", {path("s"), rect(0, 0, 1, 1), pt(0, 0), num(1), num(2)})))
            .append(traceOf(hex(on("d", "getPixel32", {num(0), num(0)}))))
            .append(discard(on("d", "merge", {path("s"), rect(0, 0, 1, 1), pt(1, 0), num(128), num(0), num(256), num(0)})))
            .append(traceOf(hex(on("d", "getPixel32", {num(1), num(0)}))))
            .append(let("reds", array({})))
            .append(setMember(path("reds"), "255", num(0x123456)))
            .append(discard(on("d", "paletteMap", {path("s"), rect(0, 0, 1, 1), pt(2, 0), path("reds")})))
            .append(traceOf(hex(on("d", "getPixel32", {num(2), num(0)})))),
        9, {"ff00ffff", "ff7f0000", "ff123456"});

    // The second pixel is stored in the host's picture as 80000080 and reads back as 800000ff,
    // because the blue is scaled up by its alpha on the way out. That shows the picture's
    // premultiplied pixels are taken over as they are and not scaled a second time.
    row("loadBitmap copies a picture the movie exports",
        Asm().append(let("b", call(path("flash.display.BitmapData"), "loadBitmap", {str("pic")})))
            .append(traceOf(path("b.rectangle")))
            .append(traceOf(path("b.transparent")))
            .append(traceOf(hex(on("b", "getPixel32", {num(0), num(0)}))))
            .append(traceOf(hex(on("b", "getPixel32", {num(1), num(0)}))))
            .append(traceOf(call(path("flash.display.BitmapData"), "loadBitmap", {str("nothing")}))),
        9, {"(x=0, y=0, w=2, h=1)", "true", "ffff0000", "800000ff", "undefined"});
}

void TestAvm1HostObjects::bitmapData()
{
    QFETCH(QByteArray, code);
    QFETCH(int, version);
    QFETCH(QStringList, expected);
    FileHost host;
    // In this format setPixel stores the number as it is given, so the colours below must already
    // be multiplied by their alpha: blue 80 under alpha 80 is full blue at half strength.
    QImage pic(2, 1, QImage::Format_ARGB32_Premultiplied);
    pic.setPixel(0, 0, 0xFFFF0000u);
    pic.setPixel(1, 0, 0x80000080u);
    host.bitmaps.insert(QStringLiteral("pic"), pic);
    Movie m(version);
    m.vm.host = &host;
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
    // The function body traces the word full and the flag, so a listener call stands out in the
    // output from the plain displayState values.
    Asm heard;
    heard.str("full ").getVar("f").op(Add2).trace();
    const Asm listen = Asm()
        .append(let("l", make("Object")))
        .append(setMember(path("l"), "onFullScreen", Asm().function(QString(), {"f"}, heard)))
        .append(discard(call(path("Stage"), "addListener", {path("l")})));
    // Assigning and then reading back shows in one step whether the value was accepted and how it
    // is spelt. Any listener call takes place during the assignment, so its trace comes before
    // that of the state.
    auto display = [](const char *state) {
        return Asm().append(setMember(path("Stage"), "displayState", str(state))).append(traceOf(path("Stage.displayState")));
    };
    // The unknown word is ignored and leaves normal. The names match in any letter case, but
    // reading gives the fixed spelling, so FULLSCREEN comes back as fullScreen. Asking for the
    // state already in force calls no listener, which is why full true appears once for two
    // requests.
    row("full screen when the host lets the movie",
        Asm().append(listen).append(display("bogus")).append(display("FULLSCREEN")).append(display("fullScreen")).append(display("Normal")),
        true, {"normal", "full true", "fullScreen", "fullScreen", "full false", "normal"});
    // The listener is registered here as well, so the single trace shows both that the state
    // stayed the same and that nobody was told of a change.
    row("no full screen when the host refuses",
        Asm().append(listen).append(display("fullScreen")),
        false, {"normal"});
    row("the sandbox follows the movie's wish for the network",
        Asm().append(traceOf(path("System.security.sandboxType"))).append(traceOf(path("System.useCodepage"))),
        true, {"localWithNetwork", "false"});
    // The screen width comes from the test host's stage size. The strict comparison checks that
    // the getVersion function and the capabilities entry give the same string, without fixing what
    // that string is.
    row("a movie from disk without the network reads local files",
        Asm().append(traceOf(path("System.security.sandboxType")))
            .append(traceOf(path("System.capabilities.screenResolutionX")))
            .append(traceOf(Asm().append(callFn("getVersion")).append(path("System.capabilities.version")).op(StrictEquals))),
        false, {"localWithFile", "550", "true"});
    // The 8 is the version a Movie has when none is passed to it, as in playerObjects and the
    // other tests that declare it bare. Changing that default would alter this row.
    row("clips report the movie's version and show the hand",
        Asm().append(traceOf(call(path("_root"), "getSWFVersion"))).append(traceOf(path("_root.useHandCursor"))),
        false, {"8", "true"});

    // For-in lists properties newest first: the item's were made caption first.
    Asm listItem;
    listItem.str("").getVar("k").op(Add2).trace();
    // The copy holds its own items: the caption changed after copying still reads Go in c. The
    // built-in flags are carried over, so zoom is false there too, but they are separate from then
    // on, and hiding them all in m leaves save true in c. The menu is filled before the copy and
    // changed after it, and that order is the point of the row.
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
    // One column sets both flags, since no row needs them to differ.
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
    // Puts the package in front of the class name, so a row names only the class; the arguments go
    // to the script constructor unchanged.
    auto filter = [](const char *cls, const QList<Asm> &args) { return make(QStringLiteral("flash.filters.") + QLatin1String(cls), args); };

    // Two arguments are given, colour and alpha, and 0x123456 reads back as 1193046. The settings
    // after them take their defaults, 6 for the blur and 2 for the strength. Opcode 0x54 is
    // instanceof, so the last trace checks that the filter's prototype chain leads to
    // BitmapFilter.
    row("settings come in the documented order, the rest default",
        Asm().append(let("g", filter("GlowFilter", {num(0x123456), num(0.5)})))
            .append(traceOf(path("g.color"))).append(traceOf(path("g.alpha"))).append(traceOf(path("g.blurX")))
            .append(traceOf(path("g.strength"))).append(traceOf(path("g.inner")))
            .append(traceOf(Asm().append(path("g")).append(path("flash.filters.BitmapFilter")).op(0x54))),
        {"1193046", "0.5", "6", "2", "false", "true"});
    // Numbers out of range are cut and not refused: 300 becomes 255, 3.7 becomes 3, and a string
    // that is no number becomes 0. An unknown type is different, as it leaves the previous value,
    // full, in place. A colour keeps its low 24 bits, so -1 reads as 16777215, or ffffff.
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
    // Writing 5 into m.matrix changes just the array that this read handed out, and the next read
    // starts again from the stored identity matrix with its 1. To change a matrix a script must
    // assign the whole array. The clone keeps 2 and 3 although the original's blurX is set to 9
    // afterwards, and it is still a BlurFilter.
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
    // The entries follow the rules of their own list: the colour -1 becomes 16777215, the alphas 2
    // and -0.5 are cut to 1 and 0, and the ratios 300 and 12.7 become 255 and 12. Built without
    // arguments, the bevel starts at distance 4 and angle 45 with an empty list of colours.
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
    // This is the protected part of a try block put together by hand: the assignment that makes
    // the filter read both coordinates of p.
    Asm body = setMember(path("d"), "mapPoint", path("p"));
    // The catch part traces the caught value through the variable e; opcode 0x1C reads a variable
    // by the name on the stack. The name must agree with the one written into the record below.
    Asm caught = traceOf(Asm().str("e").op(0x1C));
    // Ends the protected part with a jump over the catch part, for the case that nothing is
    // thrown. It has to be added before the sizes are taken, because the jump belongs to the
    // protected part and is counted in its length.
    body.jump(caught.bytes().size());
    // Contents of the try record: a flag byte, three sizes, and the name of the catch variable.
    // The flag 1 says that there is a catch part and no finally part.
    QByteArray tryRec;
    tryRec.append(char(0x01));
    // The sizes of the try, catch and finally parts are 16-bit numbers with the low byte first.
    // They must be the exact byte counts of the blocks that follow the record, or the player would
    // start the catch part in the middle of an action.
    for (int size : {int(body.bytes().size()), int(caught.bytes().size()), 0})
        tryRec.append(char(size & 0xFF)).append(char(size >> 8));
    // The name is stored as a string ended by a zero byte, which has to be appended on its own
    // since append("e") adds just the letter.
    tryRec.append("e").append(char(0));
    // The record must be followed directly by body and then caught, in the order in which their
    // sizes were written. The trace of bad proves that the error reached the script, and the point
    // read afterwards proves that it was stored all the same: x has its 3, and y has the lowest
    // 32-bit integer.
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
    // Source colour 112233 becomes 332211, which is 3351057, and lands one pixel to the right: dst
    // (0,0) stays black and source pixel 1 arrives at (2,0). Success is reported as 0. A string in
    // place of the filter gives -5, and the last read shows that the target was not touched.
    row("applyFilter filters a bitmap's pixels into another",
        Asm().append(let("src", make("flash.display.BitmapData", {num(2), num(1), boolean(false), num(0xFF112233)})))
            .append(let("dst", make("flash.display.BitmapData", {num(3), num(1), boolean(false), num(0xFF000000)})))
            .append(traceOf(call(path("dst"), "applyFilter", {path("src"), path("src.rectangle"), make("flash.geom.Point", {num(1), num(0)}), swap})))
            .append(traceOf(call(path("dst"), "getPixel", {num(0), num(0)})))
            .append(traceOf(call(path("dst"), "getPixel", {num(2), num(0)})))
            .append(traceOf(call(path("dst"), "applyFilter", {path("src"), path("src.rectangle"), make("flash.geom.Point"), str("x")})))
            .append(traceOf(call(path("dst"), "getPixel", {num(0), num(0)}))),
        {"0", "0", "3351057", "-5", "0"});
    // The string is dropped, so the list has two entries and the blur moves up to index 1. The
    // glow was copied on assignment, so setting g's colour to 0 afterwards leaves 255 in the clip.
    // Reading builds a new array each time, which is why two reads are not the same object;
    // changing a clip's filters takes an assignment.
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
    // No host is set here, in contrast to bitmapData and playerObjects; these rows ask for no
    // files, exported pictures or stage settings.
    Movie m;
    QCOMPARE(m.run(code), expected);
}

// Starts the tests with a QCoreApplication, so they need no display; QImage works without a GUI
// application. The moc output is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestAvm1HostObjects)
#include "tst_avm1hostobjects.moc"
