// Text in scripts and at the keyboard: TextField properties and formats, HTML text, the
// TextFormat value rules, Selection and the focus events, TextSnapshot, typing into input
// fields through the player, and the player widget keeping typing keys from the window's
// shortcuts while a field has the focus.
#include "../swf/fixtures.h"
#include "bytecode.h"
#include "swf/player/player.h"
#include "swf/player/text_field.h"
#include "swf/widget/TFlashPlayerControl.h"

#include <QAction>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

using avm1test::Asm;
using namespace fixture;

namespace {

// Adds the End action to a copy, so the Asm passed in can still be extended or used again; the
// other builders leave it out because a script may be appended to another.
DoAction code(const Asm &a)
{
    Asm done = a;
    done.op(0);
    return DoAction{std::vector<uint8_t>(done.bytes().begin(), done.bytes().end())};
}

// obj.name
Asm member(const QString &obj, const QString &name) { return Asm().getVar(obj).str(name).op(0x4E); }
// obj.name = value
Asm setMember(const QString &obj, const QString &name, const Asm &value)
{
    // SetMember takes the value from the top of the stack, then the name, then the object, so the
    // three are pushed in the opposite order. A value that left more or fewer than one item on the
    // stack would shift the other two.
    return Asm().getVar(obj).str(name).append(value).op(0x4F);
}
// obj.method(args...), the result left on the stack
Asm call(const QString &obj, const QString &method, const QList<Asm> &args = {})
{
    Asm a;
    // The action takes the first argument from nearest the top, so the list is pushed backwards:
    // for f(1, 3) the stack holds 3, then 1, then the count 2.
    for (auto it = args.crbegin(); it != args.crend(); ++it)
        a.append(*it);
    // Above the arguments come their count, the object and the method name, the name on top, as
    // CallMethod expects them.
    return a.integer(int(args.size())).getVar(obj).str(method).op(0x52);
}
// obj.method(args...) as a statement
Asm run(const QString &obj, const QString &method, const QList<Asm> &args = {})
{
    // The Pop drops the method's result, which would otherwise stay on the stack under whatever
    // the next statement pushes.
    return call(obj, method, args).op(0x17);
}
// Same argument layout as call, but no object is pushed: NewObject looks the class up by its plain
// name. A class inside an object, such as flash.filters.BlurFilter, needs NewMethod (0x53)
// instead, as the filter and style sheet rows do.
Asm newObject(const QString &cls, const QList<Asm> &args = {})
{
    Asm a;
    for (auto it = args.crbegin(); it != args.crend(); ++it)
        a.append(*it);
    return a.integer(int(args.size())).str(cls).op(0x40);
}
// SetVariable assigns by name at run time, so later rows can read the variable back with getVar.
Asm let(const QString &name, const Asm &value) { return Asm().str(name).append(value).op(0x1D); }
Asm trace(const Asm &value) { Asm a = value; return a.trace(); }
Asm s(const QString &v) { return Asm().str(v); }
Asm n(double v) { return Asm().num(v); }
// Turns a finished script back into an Asm. The data tables carry scripts as QByteArray columns,
// and the tests need an Asm again to append to or to wrap in a tag. The actions are copied byte by
// byte, not decoded.
Asm fromBytes(const QByteArray &b)
{
    // The cast to uchar keeps bytes from 0x80 up from turning negative where char is signed.
    Asm a;
    for (char c : b)
        a.op(uchar(c));
    return a;
}

// An edit text field of 100 x 20 pixels at (10, 10) of the stage.
DefineEditText field(uint16_t id, bool input, bool html = false)
{
    DefineEditText e;
    e.id = id;
    // In twips, 20 to the pixel: 2000 is 100 pixels and 400 is 20. The box starts at 0, so the
    // position on the stage comes from the tag that places the field.
    e.bounds = {0, 2000, 0, 400};
    e.readOnly = !input;
    e.html = html;
    e.multiline = true;
    return e;
}

// Builds a one-frame movie with the field at depth 1 under the name "tf" and the script after it.
// The order of the tags matters: the field has to be defined and placed before the script that
// addresses it by name.
QByteArray textMovie(const Asm &script, int version = 8, bool html = false)
{
    return movie({field(1, false, html), named(place(1, 1, 10, 10), "tf"), code(script), ShowFrame{}}, 200, 200, version);
}

// Plays the movie's single frame in a fresh player and returns what its scripts traced, in order.
// Since each call makes its own player, variables, focus and field state never carry over from one
// row to the next.
QStringList play(const QByteArray &bytes)
{
    swf::Player p;
    QStringList out;
    // Set before the movie is loaded, so that no trace can be lost.
    p.traceSink = [&](const QString &s) { out << s; };
    QString error;
    // A movie that does not load ends the whole run: the caller sees just a list of traces, and an
    // empty one would look like a script that traced nothing.
    if (!p.loadBytes(bytes, &error))
        qFatal("the test movie does not load: %s", qPrintable(error));
    p.advance();
    return out;
}

} // namespace

// Qt Test runs the private slots as tests and takes a slot ending in _data as the table for the
// test of the same name: it is called first, and the test then runs once for each row. Renaming
// one of a pair without the other cuts the test off from its rows.
class TestAvm1Text : public QObject {
    Q_OBJECT
private slots:
    void fieldScripts_data();
    void fieldScripts();
    void textFormatValues_data();
    void textFormatValues();
    void htmlReadAndWritten_data();
    void htmlReadAndWritten();
    void styleSheets_data();
    void styleSheets();
    void restrictRule_data();
    void restrictRule();
    void focusEvents();
    void measuredTextWrapsAsFieldsDo();
    void deviceFontAdvancesAndSpacing();
    void embeddedKerningPairs();
    void deviceKerning();
    void textSnapshot();
    void typingIntoInputFields();
    void widgetKeepsTypingFromShortcuts();
};

// Each row is a script, the SWF version it runs under and the lines it should trace. The script
// finds the 100 x 20 pixel field "tf" at (10, 10), dynamic and multiline. The version is a column
// because several properties and results change with SWF 8.
void TestAvm1Text::fieldScripts_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("traces");

    // The line feed set at index 5 reads back as a carriage return, code 13, and counts as one
    // character: 5 + 1 + 5 = 11.
    QTest::newRow("text and length")
        << (setMember("tf", "text", s("line1\nline2")).append(let("t", member("tf", "text")))
                .append(trace(call("t", "charCodeAt", {n(5)}))).append(trace(member("tf", "length")))).bytes()
        << 8 << QStringList{"13", "11"};
    // -1 has all its bits set, and its low 24 bits are 0xFFFFFF, or 16777215. The last trace is
    // the background colour nobody set, which is white as well.
    QTest::newRow("colours wrap to 24 bits")
        << (trace(member("tf", "borderColor")).append(setMember("tf", "borderColor", n(-1))).append(trace(member("tf", "borderColor")))
               .append(trace(member("tf", "backgroundColor")))).bytes()
        << 8 << QStringList{"0", "16777215", "16777215"};
    QTest::newRow("unset values read null")
        << (trace(member("tf", "maxChars")).append(trace(member("tf", "restrict"))).append(trace(member("tf", "variable")))).bytes()
        << 8 << QStringList{"null", "null", "null"};
    // true stands for "left" and names match in any case. An unknown name is not ignored: "middle"
    // replaces the "center" set before it with "none".
    QTest::newRow("autoSize names and booleans")
        << (setMember("tf", "autoSize", Asm().boolean(true)).append(trace(member("tf", "autoSize")))
               .append(setMember("tf", "autoSize", s("CENTER"))).append(trace(member("tf", "autoSize")))
               .append(setMember("tf", "autoSize", s("middle"))).append(trace(member("tf", "autoSize")))).bytes()
        << 8 << QStringList{"left", "center", "none"};
    // Unlike autoSize, an unknown name here leaves the value alone, so "input" is still there
    // after "static" is refused.
    QTest::newRow("type takes only input and dynamic")
        << (trace(member("tf", "type")).append(setMember("tf", "type", s("input"))).append(trace(member("tf", "type")))
               .append(setMember("tf", "type", s("static"))).append(trace(member("tf", "type")))).bytes()
        << 8 << QStringList{"dynamic", "input", "input"};
    // The end of a range is not part of it: 1 to 3 makes "b" and "c" bold. Read over the whole
    // text, bold differs between characters and comes back null; over 1 to 3 it is true; a single
    // index reads that one character, and "a" is not bold.
    QTest::newRow("a format set on a range mixes")
        << (setMember("tf", "text", s("abcd")).append(let("f", newObject("TextFormat")))
               .append(setMember("f", "bold", Asm().boolean(true))).append(run("tf", "setTextFormat", {n(1), n(3), Asm().getVar("f")}))
               .append(let("g", call("tf", "getTextFormat"))).append(trace(member("g", "bold")))
               .append(let("g", call("tf", "getTextFormat", {n(1), n(3)}))).append(trace(member("g", "bold")))
               .append(let("g", call("tf", "getTextFormat", {n(0)}))).append(trace(member("g", "bold")))).bytes()
        << 8 << QStringList{"null", "true", "false"};
    // The range 0 to 1 covers only "a", yet "b" at index 1 reads "right" too, because alignment
    // belongs to the paragraph. The line break is index 2, so index 4 is "d" in the next
    // paragraph, which keeps "left".
    QTest::newRow("paragraph formats reach the whole paragraph")
        << (setMember("tf", "text", s("ab\ncd")).append(let("f", newObject("TextFormat")))
               .append(setMember("f", "align", s("right"))).append(run("tf", "setTextFormat", {n(0), n(1), Asm().getVar("f")}))
               .append(let("g", call("tf", "getTextFormat", {n(1)}))).append(trace(member("g", "align")))
               .append(let("g", call("tf", "getTextFormat", {n(4)}))).append(trace(member("g", "align")))).bytes()
        << 8 << QStringList{"right", "left"};
    // The field never had the focus here, and its caret stands at 0, so the new text goes in
    // front.
    QTest::newRow("replaceSel types at the caret")
        << (setMember("tf", "text", s("abcd")).append(run("tf", "replaceSel", {s("|")})).append(trace(member("tf", "text")))).bytes()
        << 8 << QStringList{"|abcd"};
    // Focus selects the four letters, so "|" replaces them and leaves the caret at 1. Setting the
    // text again keeps that caret, which puts "x" after "a". The second setFocus names the field
    // that already has the focus, and it must still select everything for "y" to replace the whole
    // text.
    QTest::newRow("focus given again selects the whole text again")
        << (setMember("tf", "text", s("abcd")).append(run("Selection", "setFocus", {s("tf")}))
               .append(run("tf", "replaceSel", {s("|")})).append(trace(member("tf", "text")))
               .append(setMember("tf", "text", s("abcd"))).append(run("tf", "replaceSel", {s("x")}))
               .append(trace(member("tf", "text"))).append(run("Selection", "setFocus", {s("tf")}))
               .append(run("tf", "replaceSel", {s("y")})).append(trace(member("tf", "text")))).bytes()
        << 8 << QStringList{"|", "axbcd", "y"};
    // An empty auto-sized field is 4 pixels wide. Aligned right, it keeps its right edge at 10 +
    // 50 = 60, so _x becomes 60 - 4 = 56. The copy goes back to the 10 it was created with.
    QTest::newRow("a copy stands where the field was placed, before auto-size moved it")
        << (run("_root", "createTextField", {s("a"), n(5), n(10), n(0), n(50), n(20)}))
               .append(setMember("a", "autoSize", s("right"))).append(trace(member("a", "_x")))
               .append(Asm().getVar("a").str("b").integer(6).op(0x24)).append(trace(member("b", "_x"))).bytes()
        << 8 << QStringList{"56", "10"};
    // Index 3 is the first character kept: "bc" goes, "d" stays.
    QTest::newRow("replaceText keeps the rest")
        << (setMember("tf", "text", s("abcdef")).append(run("tf", "replaceText", {n(1), n(3), s("XY")}))
               .append(trace(member("tf", "text")))).bytes()
        << 8 << QStringList{"aXYdef"};
    QTest::newRow("createTextField answers the field from SWF 8")
        << (let("t", call("_root", "createTextField", {s("made"), n(5), n(30), n(40), n(100), n(20)}))
               .append(trace(member("t", "_x"))).append(trace(call("t", "getDepth"))).append(trace(member("made", "type")))
               .append(trace(member("made", "text")))).bytes()
        << 8 << QStringList{"30", "5", "dynamic", ""};
    // The field is made all the same, only not returned: its _y reads 40.
    QTest::newRow("createTextField answers nothing before")
        << (trace(call("_root", "createTextField", {s("made"), n(5), n(30), n(40), n(100), n(20)})).append(trace(member("made", "_y")))).bytes()
        << 7 << QStringList{"undefined", "40"};
    // The field made by the script goes away and its _x reads undefined. The one placed by the
    // movie's own tag ignores the call and still stands at 10.
    QTest::newRow("removeTextField only at script depths")
        << (run("_root", "createTextField", {s("made"), n(5), n(0), n(0), n(10), n(10)}).append(run("made", "removeTextField"))
               .append(trace(member("made", "_x"))).append(run("tf", "removeTextField")).append(trace(member("tf", "_x")))).bytes()
        << 8 << QStringList{"undefined", "10"};
    // Uses the clone action itself, which takes depth, new name and source from the stack, hence
    // the pushing order. The last trace reads the original again, to show that copying left its
    // text alone.
    QTest::newRow("a copied field keeps its place, tint and type but no text or settings")
        << (setMember("tf", "text", s("abc")).append(setMember("tf", "background", Asm().boolean(true)))
               .append(setMember("tf", "_alpha", n(50))).append(setMember("tf", "type", s("input")))
               .append(s("tf")).append(s("copy")).append(n(16400)).op(0x24)
               .append(trace(member("copy", "_x"))).append(trace(member("copy", "_alpha")))
               .append(trace(member("copy", "type"))).append(trace(member("copy", "text")))
               .append(trace(member("copy", "background"))).append(trace(member("copy", "_width")))
               .append(trace(member("tf", "text")))).bytes()
        << 8 << QStringList{"10", "50", "input", "", "false", "0", "abc"};
    // 200 letters W are far wider than the box, so there is room to scroll. 2147483648 is one more
    // than a signed 32-bit integer holds; it wraps to a negative number, and the field ends up at
    // 0.
    QTest::newRow("hscroll takes a 32-bit integer")
        << (setMember("tf", "text", s(QString(200, QLatin1Char('W')))).append(setMember("tf", "hscroll", n(3)))
               .append(trace(member("tf", "hscroll"))).append(setMember("tf", "hscroll", n(2147483648.0)))
               .append(trace(member("tf", "hscroll")))).bytes()
        << 8 << QStringList{"3", "0"};
    // Widths depend on the fonts of the machine, so the script compares them instead of tracing
    // numbers. Aligned left, the stored width of "ab" is less (0x48) than that of "ab" with three
    // spaces; aligned right, the two are equal (0x49).
    QTest::newRow("trailing spaces count only on lines aligned left")
        << (setMember("tf", "text", s("ab")).append(let("w", member("tf", "textWidth")))
               .append(setMember("tf", "text", s("ab   "))).append(trace(Asm().getVar("w").append(member("tf", "textWidth")).op(0x48)))
               .append(let("f", newObject("TextFormat"))).append(setMember("f", "align", s("right")))
               .append(run("tf", "setTextFormat", {Asm().getVar("f")}))
               .append(trace(Asm().getVar("w").append(member("tf", "textWidth")).op(0x49)))).bytes()
        << 8 << QStringList{"true", "true"};
    {
        // Width a tab adds in front of "b": up to the next stop from where the pen stands.
        auto tabWidth = [](const QString &text, const Asm &stops) {
            // The script has to store the width of the text without its tab in "wb" before it
            // comes here, as that is what gets subtracted in the end.
            Asm a = setMember("tf", "text", s(text)).append(let("f", newObject("TextFormat")));
            // An empty Asm means no tabStops are set, which tests the default stops.
            if (!stops.bytes().isEmpty())
                a.append(setMember("f", "tabStops", stops));
            return a.append(run("tf", "setTextFormat", {Asm().getVar("f")}))
                .append(trace(Asm().append(member("tf", "textWidth")).getVar("wb").op(0x0B)));
        };
        // InitArray takes the count from the top and then the elements, so this is the array [50].
        const Asm stops50 = Asm().num(50).num(1).op(0x42);
        const Asm stops1 = Asm().num(1).num(1).op(0x42);
        // A tab at the start of the line goes to the default stop at 32, or to the stop set at 50.
        // In the third case the pen is already past the only stop, at 1, when it has drawn the
        // first "b", so the tab adds nothing and the line is as wide as "bb".
        QTest::newRow("tabs move to the next stop")
            << (setMember("tf", "text", s("b")).append(let("wb", member("tf", "textWidth")))
                   .append(tabWidth("\tb", Asm())).append(tabWidth("\tb", stops50))
                   .append(setMember("tf", "text", s("bb"))).append(let("wb", member("tf", "textWidth")))
                   .append(tabWidth("b\tb", stops1))).bytes()
            << 8 << QStringList{"32", "50", "0"};
    }
    // Setting _width changes the box and not the scale, so _xscale stays 100. Once the field sizes
    // itself, the 50 does not last: the box goes back to fitting its empty text, which takes 4
    // pixels.
    QTest::newRow("_width and _height size the box, and an auto-sized field fits it again")
        << (setMember("tf", "_width", n(77)).append(setMember("tf", "_height", n(33)))
               .append(trace(member("tf", "_width"))).append(trace(member("tf", "_height")))
               .append(trace(member("tf", "_xscale"))).append(setMember("tf", "text", s("")))
               .append(setMember("tf", "autoSize", s("left"))).append(setMember("tf", "_width", n(50)))
               .append(trace(member("tf", "_width")))).bytes()
        << 8 << QStringList{"77", "33", "100", "4"};
    // The 3 pushed first stays on the stack below the constructor call, which takes no arguments.
    // InitArray with a count of 2 then collects both as [BlurFilter, 3]. The number is dropped, so
    // the length reads 1, and the filter that remains has its default blurX of 4.
    QTest::newRow("filters keep copies of the filters only")
        << (setMember("tf", "filters",
                      Asm().num(3).num(0).getVar("flash").str("filters").op(0x4E).str("BlurFilter").op(0x53)
                          .num(2).op(0x42))
               .append(trace(member("tf", "filters").str("length").op(0x4E)))
               .append(trace(member("tf", "filters").num(0).op(0x4E).str("blurX").op(0x4E)))).bytes()
        << 8 << QStringList{"1", "4"};
    // Under SWF 7 the name means nothing to the field, so the string comes back as it was set,
    // without a conversion to a number.
    QTest::newRow("SWF 8 properties are plain slots before")
        << (setMember("tf", "sharpness", s("x")).append(trace(member("tf", "sharpness")))).bytes()
        << 7 << QStringList{"x"};
    // From SWF 8 the value becomes a number but is not held to a range: 1000 stays, and a string
    // that is no number reads NaN.
    QTest::newRow("sharpness keeps any number from SWF 8")
        << (setMember("tf", "sharpness", n(1000)).append(trace(member("tf", "sharpness")))
               .append(setMember("tf", "thickness", s("x"))).append(trace(member("tf", "thickness")))).bytes()
        << 8 << QStringList{"1000", "NaN"};
}

void TestAvm1Text::fieldScripts()
{
    QFETCH(QByteArray, script);
    QFETCH(int, version);
    QFETCH(QStringList, traces);
    QCOMPARE(play(textMovie(fromBytes(script), version)), traces);
}

// Each row sets one property of a TextFormat to a value and gives the string it reads back as. The
// value is a script fragment that pushes it, so that null, NaN and booleans can be given as well
// as numbers and strings.
void TestAvm1Text::textFormatValues_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("read");

    // Longer than the 64 characters a font name may have, so that the cut shows.
    const QString longName(80, QLatin1Char('x'));
    // 2.5 and 3.5 lie halfway between whole numbers and both go to the even one, 2 and 4. Plain
    // rounding up would give 3 for the first.
    QTest::newRow("size rounds half to even") << "size" << (n(2.5)).bytes() << "2";
    QTest::newRow("size rounds up past half") << "size" << (n(3.5)).bytes() << "4";
    // 4294967295 does not fit a signed 32-bit integer. It is not wrapped to -1 but gives the
    // lowest integer, the same as NaN does in the next row.
    QTest::newRow("size out of range") << "size" << (n(4294967295.0)).bytes() << "-2147483648";
    QTest::newRow("size NaN") << "size" << (n(std::nan(""))).bytes() << "-2147483648";
    QTest::newRow("size null") << "size" << (Asm().null()).bytes() << "null";
    // The fraction is cut first, giving -3, which read as an unsigned 32-bit number is 4294967296
    // - 3 = 4294967293. A format's colour is not reduced to 24 bits the way a field's borderColor
    // is.
    QTest::newRow("colour cut and unsigned") << "color" << (n(-3.5)).bytes() << "4294967293";
    QTest::newRow("colour NaN") << "color" << (n(std::nan(""))).bytes() << "0";
    QTest::newRow("margin not negative") << "leftMargin" << (n(-3)).bytes() << "0";
    QTest::newRow("indent may be negative") << "indent" << (n(-3)).bytes() << "-3";
    QTest::newRow("letter spacing keeps fractions") << "letterSpacing" << (n(-2.5)).bytes() << "-2.5";
    QTest::newRow("display inline") << "display" << (s("inline")).bytes() << "inline";
    // display is matched with its case, unlike align below: "INLINE" is not recognised and becomes
    // "block".
    QTest::newRow("display unknown") << "display" << (s("INLINE")).bytes() << "block";
    QTest::newRow("align lower case") << "align" << (s("CENTER")).bytes() << "center";
    QTest::newRow("align unknown keeps") << "align" << (s("middle")).bytes() << "left";
    QTest::newRow("font cut to 64") << "font" << (s(longName)).bytes() << QString(64, QLatin1Char('x'));
    QTest::newRow("bold from a number") << "bold" << (n(0)).bytes() << "false";
}

void TestAvm1Text::textFormatValues()
{
    QFETCH(QString, property);
    QFETCH(QByteArray, value);
    QFETCH(QString, read);
    // Setting align first gives the row with an unknown alignment something to keep: "middle" is
    // refused and "left" remains. For the other properties it makes no difference.
    const Asm script = let("f", newObject("TextFormat"))
                           .append(setMember("f", "align", s("left")))
                           .append(setMember("f", property, fromBytes(value)))
                           .append(trace(member("f", property)));
    QCOMPARE(play(textMovie(script)), QStringList{read});
}

// A row gives the HTML and the reader's settings, then the plain text expected from it and the
// HTML the writer should make of that text and its formats. The written form is the normal one of
// the writer, so it seldom equals the input.
void TestAvm1Text::htmlReadAndWritten_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("multiline");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("condense");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");

    // Spells out the default format in full, as the writer does for the first font of a paragraph.
    // Rows that start in another colour or size derive their expected text from it with replace,
    // so a change to the defaults has to be made only here.
    const QString font = QStringLiteral("<FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">");
    const QString p = QStringLiteral("<P ALIGN=\"LEFT\">") + font;
    const QString endP = QStringLiteral("</FONT></P>");
    QTest::newRow("styles nest inside the font")
        << "<b><i>x</i></b>y" << true << 8 << false << "xy" << p + "<B><I>x</I></B>y" + endP;
    // The last paragraph gets its mark too, so the text ends in "\r" although nothing follows. The
    // writer does not turn that final mark into one more empty paragraph.
    QTest::newRow("paragraphs end in a mark when multiline")
        << "<p align=\"center\">a</p><p>b</p>" << true << 8 << false << "a\rb\r"
        << "<P ALIGN=\"CENTER\">" + font + "a" + endP + p + "b" + endP;
    QTest::newRow("paragraphs run together on one line")
        << "<p>a</p><p>b</p>" << false << 8 << false << "ab" << p + "ab" + endP;
    // The second opening tag starts nothing new, so "a" and "b" share a paragraph. The first
    // closing tag ends it, and the second finds none open, which is why no mark follows "c".
    QTest::newRow("paragraphs do not nest")
        << "<p>a<p>b</p>c</p>" << true << 8 << false << "ab\rc" << p + "ab" + endP + p + "c" + endP;
    // In the first group the inner paragraph and the list item each add a mark, and the outer
    // paragraph, having been replaced, adds none. In the second group the item and the paragraph
    // around it each add one. That makes four marks, and the last belongs to a plain paragraph
    // instead of a list item.
    QTest::newRow("a paragraph inside a list item replaces the paragraph around it")
        << "<p><li><p>a</p></li></p><p><li>b</li></p>" << true << 8 << false << "a\r\rb\r\r"
        << "<LI>" + font + "a</FONT></LI><LI>" + font + "</FONT></LI><LI>" + font + "b</FONT></LI>" + p + endP;
    // The inner font closes first, so #111111 is the last one closed and colours the mark after
    // "a". When the second paragraph ends, #333333 is still open, so its mark takes #111111 again.
    // Both marks differ from their text and are written as empty runs.
    QTest::newRow("a paragraph mark takes the font of the last font closed, in any paragraph")
        << "<p>a<font color=\"#111111\"><font color=\"#222222\"></font></font></p><font color=\"#333333\"><p>b</p></font>"
        << true << 8 << false << "a\rb\r"
        << p + "a<FONT COLOR=\"#111111\"></FONT>" + endP + QString(p).replace("#000000", "#333333") + "b<FONT COLOR=\"#111111\"></FONT>" + endP;
    // The list item's mark takes the open font, #111111, while the paragraph's mark, with no font
    // closed yet, falls back to the black of the base format.
    QTest::newRow("before any font closes a paragraph mark takes the field's font")
        << "<font color=\"#111111\"><p><li></li></p></font>" << true << 8 << false << "\r\r"
        << "<LI>" + QString(font).replace("#000000", "#111111") + "</FONT></LI>" + p + endP;
    QTest::newRow("line breaks only when multiline")
        << "a<br>b<li>c</li>" << false << 8 << false << "abc" << p + "abc" + endP;
    QTest::newRow("a list item starts its own paragraph")
        << "a<li>c</li>" << true << 8 << false << "a\rc\r" << p + "a" + endP + "<LI>" + font + "c</FONT></LI>";
    // "+2" is relative to the size around it: 12 + 2 = 14. The inner tag names just the values
    // that differ from the enclosing font.
    QTest::newRow("a differing run gets its own font")
        << "a<font color=\"#ff0000\" size=\"+2\">b</font>" << true << 8 << false << "ab"
        << p + "a<FONT SIZE=\"14\" COLOR=\"#FF0000\">b</FONT>" + endP;
    // "d" has the first face again but still size 14, so it matches no open level and is nested
    // once more. "e" equals the outermost level in everything, so the three inner fonts close
    // before it.
    QTest::newRow("runs nest fonts until one matches an open level")
        << "a<font face=\"X\">b<font size=\"14\">c<font face=\"Times New Roman\">d</font></font></font>e" << true << 8
        << false << "abcde"
        << p + "a<FONT FACE=\"X\">b<FONT SIZE=\"14\">c<FONT FACE=\"Times New Roman\">d</FONT></FONT></FONT>e" + endP;
    // A line feed in the text becomes a mark even in a field of one line. It lies outside the font
    // tag and is black, so the writer has to give it a run of its own, which has no visible
    // character.
    QTest::newRow("a paragraph mark in another format is an empty run")
        << "<font color=\"#111111\">a</font>\n" << false << 8 << false << "a\r"
        << QString(p).replace("#000000", "#111111") + "a<FONT COLOR=\"#000000\"></FONT>" + endP;
    // While <i> is the innermost open tag, </b> does nothing, so "c" is bold and italic like "b".
    // After </i>, "d" is bold only, and the second </b> ends that.
    QTest::newRow("a closing tag closes only the innermost tag")
        << "<b>a<i>b</b>c</i>d</b>e" << false << 8 << false << "abcde" << p + "<B>a</B><B><I>bc</I></B><B>d</B>e" + endP;
    // Reading stops at the "g", which leaves 0x23, the colour #000023. In the second value the
    // leading space comes before the "#", so no digits are read and the colour is 0.
    QTest::newRow("colours take hex digits up to another character")
        << "<font color=\"#23g45\">a</font><font color=\" #123456\">b</font>" << false << 8 << false << "ab"
        << QString(p).replace("#000000", "#000023") + "a<FONT COLOR=\"#000000\">b</FONT>" + endP;
    // The fraction is cut here, not rounded as it is when a script sets the size of a TextFormat:
    // 14.9 gives 14.
    QTest::newRow("sizes are whole points")
        << "<font size=\"14.9\">a</font>" << false << 8 << false << "a" << QString(p).replace("\"12\"", "\"14\"") + "a" + endP;
    QTest::newRow("links and entities")
        << "<a href=\"u\" target=\"_blank\">&lt;x&amp;</a>" << true << 8 << false << "<x&"
        << p + "<A HREF=\"u\" TARGET=\"_blank\">&lt;x&amp;</A>" + endP;
    QTest::newRow("paragraph values in a textformat")
        << "<textformat leftmargin=\"5\" leading=\"2\">a</textformat>" << true << 8 << false << "a"
        << "<TEXTFORMAT LEFTMARGIN=\"5\" LEADING=\"2\">" + p + "a" + endP + "</TEXTFORMAT>";
    QTest::newRow("bullets") << "<li>a</li>" << true << 8 << false << "a\r" << "<LI>" + font + "a</FONT></LI>";
    // Both the blank text before <b> and the space inside it disappear, so no paragraph and no
    // bold run are left of them.
    QTest::newRow("blank text between tags is dropped before version 8")
        << " \n <b> </b>a" << true << 7 << false << "a" << p + "a" + endP;
    // The line feed between the two spaces makes a mark, which gives two paragraphs of one space
    // each.
    QTest::newRow("blank text is kept from version 8")
        << " \n " << true << 8 << false << " \r " << p + " " + endP + p + " " + endP;
    // The leading space goes, the blanks after "a" become one space, and the one that begins "b"
    // is folded into it although a tag lies between. The tab after </b> follows a letter and stays
    // as one space.
    QTest::newRow("condensed white space folds across tags from version 8")
        << " a \n <b> b</b>\t" << false << 8 << true << "a b " << p + "a <B>b</B> " + endP;
    // Folding starts afresh in each piece of text, so the space after "a" and the one before "b"
    // both remain, as does the leading one. The tab alone between tags is blank text and is
    // dropped.
    QTest::newRow("condensed white space folds within each text before")
        << " a \n <b> b</b>\t" << false << 7 << true << " a  b" << p + " a <B> b</B>" + endP;
    // The vertical tab does not count as white space, so the spaces on its two sides are not next
    // to each other and both stay.
    QTest::newRow("condensing leaves other control characters")
        << "a \x0b b" << false << 8 << true << "a \x0b b" << p + "a \x0b b" + endP;
    // An unknown tag loses its markup but keeps its contents, and a tag without its closing
    // bracket at the end is left out of the text.
    QTest::newRow("unknown tags and an unfinished one")
        << "a<blink>b</blink><font" << true << 8 << false << "ab" << p + "ab" + endP;
}

void TestAvm1Text::htmlReadAndWritten()
{
    QFETCH(QString, html);
    QFETCH(bool, multiline);
    QFETCH(int, version);
    QFETCH(bool, condense);
    QFETCH(QString, text);
    QFETCH(QString, written);
    QString parsed;
    QVector<swf::TextFormat> formats;
    // The same base serves reading and writing: the reader starts from it, and the writer leaves
    // out values equal to it, such as margins. Different bases would put tags into the result that
    // the input never asked for.
    const swf::TextFormat base = swf::TextFormat::defaults();
    swf::parseFlashHtml(html, base, multiline, condense, &parsed, &formats, version);
    QCOMPARE(parsed, text);
    // There is one format for each character, paragraph marks included; this ties the two results
    // together before they go to the writer.
    QCOMPARE(formats.size(), parsed.size());
    QCOMPARE(swf::writeFlashHtml(parsed, formats, base), written);
}

void TestAvm1Text::styleSheets_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("traces");

    // Creates the sheet with no arguments through NewMethod, as the class is a member of
    // TextField. Rows copy this Asm and append to the copy, so they all start with an empty sheet
    // in "ss".
    const Asm sheet = let("ss", Asm().integer(0).getVar("TextField").str("StyleSheet").op(0x53));
    // ss.table.name
    auto entry = [](const QString &table, const QString &name) {
        return Asm().getVar("ss").str(table).op(0x4E).str(name).op(0x4E);
    };
    // Both selectors get the block. A hyphen is removed and the letter after it raised, so "x-y"
    // is read as xY. The value keeps the space before the semicolon, and the names come back with
    // the latest first.
    QTest::newRow("selector lists and camel-cased names")
        << (Asm(sheet).append(trace(call("ss", "parseCSS", {s("a, b { font-size: 12px ;x-y:1}")})))
               .append(let("st", call("ss", "getStyle", {s("b")}))).append(trace(member("st", "fontSize")))
               .append(trace(member("st", "xY"))).append(trace(call("ss", "getStyleNames")))).bytes()
        << QStringList{"true", "12px ", "1", "b,a"};
    // "b c" is no valid selector, and the refusal also takes back the good rule for "a" in front
    // of it. An unfinished block is refused if it has something in it, while the bare "b{" passes.
    // In "a{;:v}" the semicolon ends up as the name of a property with the value "v".
    QTest::newRow("a sheet with a rule out of shape is refused whole")
        << (Asm(sheet).append(trace(call("ss", "parseCSS", {s("a{color:red} b c{x:1}")})))
               .append(trace(call("ss", "getStyle", {s("a")}))).append(trace(call("ss", "parseCSS", {s("a{key:value")})))
               .append(trace(call("ss", "parseCSS", {s("a{;:v}b{")}))).append(trace(entry("_css", "a").str(";").op(0x4E)))
               .append(trace(call("ss", "getStyleNames")))).bytes()
        << QStringList{"false", "null", "false", "true", "v", "b,a"};
    // #FF0000 is 16711680. The size skips the space and the unit, a negative margin becomes 0,
    // text that is no number gives a leading of 0, and the font list loses its blanks and its
    // empty entry. null in place of an object gives null.
    QTest::newRow("transform reads CSS properties into a format")
        << (Asm(sheet).append(let("o", newObject("Object"))).append(setMember("o", "color", s("#FF0000")))
               .append(setMember("o", "fontSize", s(" 14px"))).append(setMember("o", "textAlign", s("CENTER")))
               .append(setMember("o", "marginLeft", s("-3"))).append(setMember("o", "kerning", s("true")))
               .append(setMember("o", "leading", s("x"))).append(setMember("o", "fontFamily", s(" A, ,B")))
               .append(let("f", call("ss", "transform", {Asm().getVar("o")}))).append(trace(member("f", "color")))
               .append(trace(member("f", "size"))).append(trace(member("f", "align"))).append(trace(member("f", "leftMargin")))
               .append(trace(member("f", "kerning"))).append(trace(member("f", "leading"))).append(trace(member("f", "font")))
               .append(trace(call("ss", "transform", {Asm().null()})))).bytes()
        << QStringList{"16711680", "14", "center", "0", "true", "0", "A,B", "null"};
    // Changing the object afterwards does not reach the sheet: _css still has "#00FF00", and
    // _styles has the transformed colour, 0x00FF00 = 65280. Setting the style to null removes it
    // from both tables.
    QTest::newRow("setStyle keeps a copy and the sheet's transform of it")
        << (Asm(sheet).append(let("o", newObject("Object"))).append(setMember("o", "color", s("#00FF00")))
               .append(run("ss", "setStyle", {s("h"), Asm().getVar("o")})).append(setMember("o", "color", s("red")))
               .append(trace(entry("_css", "h").str("color").op(0x4E))).append(trace(entry("_styles", "h").str("color").op(0x4E)))
               .append(run("ss", "setStyle", {s("h"), Asm().null()})).append(trace(call("ss", "getStyle", {s("h")})))
               .append(trace(entry("_styles", "h")))).bytes()
        << QStringList{"#00FF00", "65280", "null", "undefined"};
}

void TestAvm1Text::styleSheets()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, traces);
    QCOMPARE(play(textMovie(fromBytes(script), 8)), traces);
}

void TestAvm1Text::restrictRule_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("digits") << "0-9" << "a1b2" << "12";
    // A caret at the start means that everything is let through except what follows it.
    QTest::newRow("all but digits") << "^0-9" << "a1b2" << "ab";
    // A caret further on takes characters out of what was allowed before it: x is lost from a-z,
    // and 1 was never in it.
    QTest::newRow("letters but not x") << "a-z^x" << "axbx1" << "ab";
    // The rule itself is \-\^, the backslashes being doubled for C++. Escaped, the dash makes no
    // range and the caret excludes nothing.
    QTest::newRow("escaped dash and caret") << "\\-\\^" << "a-^" << "-^";
    QTest::newRow("empty rule lets all through") << "" << "a1" << "a1";
}

// Tests the rule on a field built directly, without a movie or focus, so nothing but the rule
// decides which characters get through.
void TestAvm1Text::restrictRule()
{
    QFETCH(QString, rule);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    swf::Player p;
    swf::TextField f(p, QRectF(0, 0, 2000, 400));
    f.editSettings().readOnly = false;
    // An empty rule is entered as having no rule at all, so that row covers a field without a
    // restriction.
    f.hasRestrict = !rule.isEmpty();
    f.restrict = rule;
    f.typeText(typed);
    QCOMPARE(f.text(), kept);
}

// Selection.setFocus moves the focus and the player tells the one that lost it, the one
// that got it and the Selection listeners, in that order; clips take it only when asked.
void TestAvm1Text::focusEvents()
{
    auto report = [](const QString &what) {
        // function (other) { trace(what + " " + other); }
        return Asm().str(what).str(" ").op(0x47).getVar("other").op(0x47).trace();
    };
    Asm script;
    script.append(let("l", newObject("Object")));
    // GetVariable puts the listener on the stack, then come the member name and the function, and
    // SetMember stores it. The same pattern gives the field its two handlers below.
    script.str("l").op(0x1C).str("onSetFocus")
        .function("", {"old", "now"}, Asm().str("selection ").getVar("old").op(0x47).str(" ").op(0x47).getVar("now").op(0x47).trace())
        .op(0x4F);
    script.append(run("Selection", "addListener", {Asm().getVar("l")}));
    script.str("tf").op(0x1C).str("onSetFocus").function("", {"other"}, report("set")).op(0x4F);
    script.str("tf").op(0x1C).str("onKillFocus").function("", {"other"}, report("kill")).op(0x4F);
    script.append(trace(call("Selection", "setFocus", {s("tf")})));
    script.append(trace(call("Selection", "getFocus")));
    script.append(run("_root", "createEmptyMovieClip", {s("c"), n(3)}));
    // A clip made by a script does not take the focus yet: the call answers false, and the field
    // keeps it without any event being sent.
    script.append(trace(call("Selection", "setFocus", {Asm().getVar("c")})));
    script.append(setMember("c", "focusEnabled", Asm().boolean(true)));
    script.append(trace(call("Selection", "setFocus", {Asm().getVar("c")})));
    script.append(trace(call("Selection", "setFocus", {Asm().null()})));
    script.append(trace(call("Selection", "getFocus")));
    // The events run inside setFocus, so their traces stand before the value it returns.
    // onSetFocus is told who had the focus and onKillFocus who gets it. The clip has no handlers
    // of its own, so giving it up shows only in the listener's line.
    const QStringList expected{
        "set null", "selection null _level0.tf", "true", "_level0.tf",
        "false",
        "kill _level0.c", "selection _level0.tf _level0.c", "true",
        "selection _level0.c null", "true", "null",
    };
    QCOMPARE(play(textMovie(script)), expected);
}

// Text measured at a width wraps as a field lays it out: a line broken at a space keeps the
// space in its width, a word longer than the line breaks where it must instead of sticking
// out, and each line stands as high as the whole-pixel ascent and descent.
void TestAvm1Text::measuredTextWrapsAsFieldsDo()
{
    const swf::TextFormat f = swf::TextFormat::defaults();
    // NaN as the width means that lines are not limited.
    const double none = std::nan("");
    const auto word = swf::TextField::measure(QStringLiteral("ab"), f, none);
    const auto withSpace = swf::TextField::measure(QStringLiteral("ab "), f, none);
    // The 4 pixels are what a field keeps free beside its text. With them the line has room for
    // exactly "ab ", so the second word must wrap; without them the first line would already be
    // too narrow.
    const auto two = swf::TextField::measure(QStringLiteral("ab ab"), f, withSpace.width + 4);
    QCOMPARE(two.width, withSpace.width);
    QCOMPARE(two.height, 2 * (word.ascent + word.descent));

    const auto line = swf::TextField::measure(QStringLiteral("W"), f, none);
    // Of the 60 pixels, 56 are left for text. 20 letters W cannot fit in that and have no space to
    // break at, so the word itself is split. How many lines result depends on the font, hence a
    // lower bound of four.
    const auto wrapped = swf::TextField::measure(QStringLiteral("a ") + QString(20, u'W'), f, 60);
    QVERIFY(wrapped.width <= 56);
    QVERIFY(wrapped.width > 0);
    QVERIFY(wrapped.height >= 4 * line.height);
}

// A device font's characters advance by whole pixels, so a run of one character is as
// wide as that many single ones; letter spacing adds to each character, but a spacing that
// would leave a character no room is not applied to it.
void TestAvm1Text::deviceFontAdvancesAndSpacing()
{
    Asm script;
    script.append(let("f", newObject("TextFormat"))).append(setMember("f", "size", n(10)));
    // -100 is far more than a character at size 10 advances, so it stands for a spacing that
    // leaves no room.
    for (double spacing : {0.0, 2.0, -100.0}) {
        script.append(setMember("f", "letterSpacing", n(spacing)));
        for (const char *t : {"i", "iiiii"}) {
            // The format goes on after the text, since setTextFormat works on the characters the
            // field holds at that moment.
            script.append(setMember("tf", "text", s(QString::fromLatin1(t))))
                .append(run("tf", "setTextFormat", {Asm().getVar("f")}))
                .append(trace(member("tf", "textWidth")));
        }
    }
    const QStringList out = play(textMovie(script));
    QCOMPARE(out.size(), 6);
    // Every expected width is derived from this one, so the test holds for whatever device font is
    // found. The traces come in pairs, one letter and then five, for the spacings 0, 2 and -100.
    const int one = out[0].toInt();
    QVERIFY(one > 0);
    QCOMPARE(out[1].toInt(), 5 * one);
    // The spacing counts after the last character as well: one letter is 2 pixels wider, and five
    // are 5 * 2 wider instead of 4 * 2.
    QCOMPARE(out[2].toInt(), one + 2);
    QCOMPARE(out[3].toInt(), 5 * (one + 2));
    QCOMPARE(out[4].toInt(), one);
    QCOMPARE(out[5].toInt(), 5 * one);
}

// An embedded font's pair table moves the text only where the format kerns, by the pair's
// adjustment at the format's size (1024 units to the em, 32 pixels: 32 units a pixel), and
// only between two characters of the same kerning run.
void TestAvm1Text::embeddedKerningPairs()
{
    DefineFont font;
    font.version = 2;
    font.id = 5;
    font.name = "Kern";
    font.hasLayout = true;
    font.ascent = 800;
    font.descent = 224;
    for (char c : std::string("AVW")) {
        // Glyphs, codes, advances and bounds are parallel lists, so each character adds one entry
        // to all of them. The outlines can stay empty because only widths are measured.
        font.glyphs.emplace_back();
        font.codes.push_back(uint16_t(c));
        font.advances.push_back(512); // 16 pixels
        font.glyphBounds.push_back({});
    }
    // At 32 units a pixel, AV moves closer by 2 pixels and VA apart by 1. The second entry for AV
    // would add about 3 pixels and must have no effect.
    font.kerning = {{'A', 'V', -64}, {'V', 'A', 32}, {'A', 'V', 100}};
    DefineEditText e = field(1, false);
    // Makes the field use the embedded font instead of a device font, without which the pair table
    // would not come into play.
    e.useOutlines = true;
    e.fontId = 5;
    e.fontHeight = 640;

    Asm script;
    script.append(let("f", newObject("TextFormat"))).append(setMember("f", "font", s("Kern")))
        .append(setMember("f", "size", n(32)));
    auto widths = [&](const QString &text) {
        script.append(setMember("tf", "text", s(text)));
        for (bool kerning : {false, true})
            script.append(setMember("f", "kerning", Asm().boolean(kerning)))
                .append(run("tf", "setTextFormat", {Asm().getVar("f")}))
                .append(trace(member("tf", "textWidth")));
    };
    // Off then on: a listed pair (the first entry for a pair counts), both orders, a pair
    // the table lacks, and a line break between a pair's characters.
    for (const QString &t : {QStringLiteral("AV"), QStringLiteral("VA"), QStringLiteral("AW"), QStringLiteral("AVAV"),
                             QStringLiteral("A\rV")})
        widths(t);
    // Only the last two characters kern: the pair across the runs' edge stays apart.
    auto kerningOf = [](const QList<Asm> &range) {
        // An empty range asks for the format of the whole text, where differing values read null.
        return trace(call("tf", "getTextFormat", range).str("kerning").op(0x4E));
    };
    // Kerning is first turned off for the whole text, because the format left from the cases above
    // had it on.
    script.append(setMember("tf", "text", s("AVAV")))
        .append(setMember("f", "kerning", Asm().boolean(false)))
        .append(run("tf", "setTextFormat", {Asm().getVar("f")}))
        .append(setMember("f", "kerning", Asm().boolean(true)))
        .append(run("tf", "setTextFormat", {n(2), n(4), Asm().getVar("f")}))
        .append(trace(member("tf", "textWidth")))
        .append(kerningOf({n(0), n(1)}))
        .append(kerningOf({n(2), n(4)}))
        .append(kerningOf({}))
        .append(run("tf", "setNewTextFormat", {Asm().getVar("f")}))
        .append(trace(call("tf", "getNewTextFormat").str("kerning").op(0x4E)));
    // Built by hand instead of with textMovie, as the font has to be defined before the field that
    // refers to it by id.
    const QByteArray bytes = movie({font, e, named(place(1, 1, 10, 10), "tf"), code(script), ShowFrame{}}, 200, 200, 8);
    // Two letters are 2 * 16 = 32 pixels. AV kerned is 32 - 2 = 30 and VA is 32 + 1 = 33. AVAV is
    // 64 - 2 + 1 - 2 = 61. With a break between the letters the widest line is a single one, 16.
    // With only the last two letters kerned, one pair counts: 64 - 2 = 62.
    QCOMPARE(play(bytes), (QStringList{"32", "30", "32", "33", "32", "32", "64", "61", "16", "16",
                                       "62", "false", "true", "null", "true"}));
}

// A device font kerns with the font engine's pairs when the format asks for it, and
// measuring the text in that format agrees with the field.
void TestAvm1Text::deviceKerning()
{
    Asm script;
    script.append(let("f", newObject("TextFormat"))).append(setMember("f", "size", n(40)));
    for (bool kerning : {false, true})
        script.append(setMember("f", "kerning", Asm().boolean(kerning)))
            .append(setMember("tf", "text", s("AVAVAV")))
            .append(run("tf", "setTextFormat", {Asm().getVar("f")}))
            .append(trace(member("tf", "textWidth")))
            .append(trace(call("f", "getTextExtent", {s("AVAVAV")}).str("width").op(0x4E)));
    const QStringList out = play(textMovie(script));
    QCOMPARE(out.size(), 4);
    // The traces are the field's width and the measured width, first without kerning and then with
    // it.
    QCOMPARE(out[1], out[0]);
    QCOMPARE(out[3], out[2]);
    // How much the pairs take away depends on the font, so the test asks only for a smaller width.
    // It does need a device font that has pairs for A and V; the message shows the widths if it
    // fails.
    QVERIFY2(out[2].toInt() < out[0].toInt(), qPrintable(out.join(u' ')));
}

// The static text of a clip read through getTextSnapshot: counted without line ends,
// which getText puts back when asked; findText from a position, with or without case.
void TestAvm1Text::textSnapshot()
{
    DefineFont font;
    font.version = 2;
    font.id = 5;
    font.name = "Test";
    // The text records name glyphs by their index in this list, so 0 to 3 are A to D.
    for (char c : std::string("ABCD")) {
        font.glyphs.emplace_back();
        font.codes.push_back(uint16_t(c));
    }
    DefineText text;
    text.version = 1;
    text.id = 6;
    text.bounds = {0, 2000, 0, 800};
    TextRecord first;
    first.fontId = 5;
    first.height = 200;
    first.yOffset = 200;
    first.glyphs = {{0, 100}, {1, 100}};
    // Sets no font or height, so those of the first record stay in force. The larger y offset is
    // what makes this a second line.
    TextRecord second;
    second.yOffset = 400;
    second.glyphs = {{2, 100}, {3, 100}};
    text.records = {first, second};
    // "bc" is found at 1 although the line ends between the two letters; respecting case, it is
    // not found and gives -1. An end before the start still yields one character, so 3 to 1 is
    // "D". Without an end, getText answers undefined.
    const Asm script = let("t", call("_root", "getTextSnapshot"))
                           .append(trace(call("t", "getCount")))
                           .append(trace(call("t", "getText", {n(0), n(4), Asm().boolean(true)})))
                           .append(trace(call("t", "getText", {n(3), n(1)})))
                           .append(trace(call("t", "findText", {n(0), s("bc"), Asm().boolean(false)})))
                           .append(trace(call("t", "findText", {n(0), s("bc"), Asm().boolean(true)})))
                           .append(trace(call("t", "getText", {n(0)})));
    const QByteArray bytes = movie({font, text, place(1, 6), code(script), ShowFrame{}}, 100, 100, 8);
    QCOMPARE(play(bytes), (QStringList{"4", "AB\nCD", "D", "1", "-1", "undefined"}));
}

// Typing goes to the focused input field, kept to its rule and length; Tab moves to the
// next field by position; onChanged hears each change; a password's text is not copied.
void TestAvm1Text::typingIntoInputFields()
{
    DefineEditText a = field(1, true);
    a.maxLength = 3;
    DefineEditText b = field(2, true);
    b.password = true;
    Asm script;
    script.str("first").op(0x1C).str("onChanged").function("", {}, Asm().str("changed").trace()).op(0x4F);
    script.append(setMember("first", "restrict", s("0-9")));
    const QByteArray bytes = movie({a, b, named(place(1, 1, 10, 10), "first"), named(place(2, 2, 10, 60), "second"),
                                    code(script), ShowFrame{}},
                                   200, 200, 8);
    swf::Player p;
    QStringList traces;
    p.traceSink = [&](const QString &s) { traces << s; };
    QVERIFY(p.loadBytes(bytes));
    p.advance();
    // The player owns the fields; these pointers are just for looking at them and are good only
    // while the movie is loaded.
    auto *first = dynamic_cast<swf::TextField *>(p.findTarget(QStringLiteral("_root.first")));
    auto *second = dynamic_cast<swf::TextField *>(p.findTarget(QStringLiteral("_root.second")));
    QVERIFY(first && second);
    QVERIFY(!p.typingInField());
    // Player coordinates here are stage pixels; the first field covers 10 to 110 across and 10 to
    // 30 down.
    p.mouseDown(QPointF(20, 15)); // inside the first field
    p.mouseUp(QPointF(20, 15));
    QCOMPARE(p.focus(), first);
    QVERIFY(p.typingInField());
    // keyDown takes a key code and the character typed. The code of a letter is that of its
    // capital, 97 - 32 = 65 for "a", while a digit has the same value for both.
    for (const char c : std::string("1a2345"))
        p.keyDown(c >= 'a' ? c - 32 : c, c);
    // The rule stops "a", and the length of 3 stops "4" and "5". Refused characters change
    // nothing, so onChanged is heard three times and not six.
    QCOMPARE(first->text(), QStringLiteral("123"));
    QCOMPARE(traces, (QStringList{"changed", "changed", "changed"}));
    p.keyDown(8, 8); // backspace
    QCOMPARE(first->text(), QStringLiteral("12"));
    p.keyDown(9, 9); // Tab
    QCOMPARE(p.focus(), second);
    p.insertText(QStringLiteral("secret"));
    QCOMPARE(second->text(), QStringLiteral("secret"));
    p.selectAllInField();
    // The whole password is selected, but the text handed out for copying is empty.
    QCOMPARE(p.selectedText(), QString());
    // From the last field Tab goes round to the first.
    p.keyDown(9, 9);
    QCOMPARE(p.focus(), first);
    QCOMPARE(p.selectedText(), QStringLiteral("12")); // a field reached by Tab has all selected
    p.mouseDown(QPointF(150, 150)); // outside any field
    QCOMPARE(p.focus(), nullptr);
    QVERIFY(!p.typingInField());
}

void TestAvm1Text::widgetKeepsTypingFromShortcuts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.swf"));
    {
        // The inner block closes the file, so that its contents are written out before the player
        // loads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(movie({field(1, true), named(place(1, 1, 10, 10), "entry"), ShowFrame{}}, 200, 200, 8));
    }
    QMainWindow window;
    // The window takes ownership of its central widget, so the control is not deleted here.
    auto *flash = new TFlashPlayerControl;
    window.setCentralWidget(flash);
    QAction shortcut(QStringLiteral("Shortcut"));
    // A plain letter without a modifier is the hard case, since the same key press could be typing
    // or the shortcut.
    shortcut.setShortcut(QKeySequence(Qt::Key_A));
    window.addAction(&shortcut);
    int fired = 0;
    connect(&shortcut, &QAction::triggered, [&] { ++fired; });
    window.resize(400, 400);
    window.show();
    window.activateWindow();
    // Keyboard focus and shortcuts work only in an active window, so the test waits for it before
    // sending any keys.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    flash->LoadMovie(0, path);
    // The transform takes twips, hence 20 * 20 and 15 * 20 for the stage point (20, 15). It
    // depends on the size of the widget, so it is asked for after the window has been laid out and
    // the movie loaded.
    const QPointF field = flash->player().stageToDevice(flash->size()).map(QPointF(20 * 20, 15 * 20));
    const QPointF outside = flash->player().stageToDevice(flash->size()).map(QPointF(150 * 20, 150 * 20));
    QTest::mouseClick(flash, Qt::LeftButton, {}, field.toPoint());
    QVERIFY(flash->hasFocus());
    QVERIFY(flash->player().typingInField());
    QTest::keyClick(flash, Qt::Key_A, Qt::NoModifier);
    QTest::keyClick(flash, Qt::Key_B, Qt::NoModifier);
    auto *entry = dynamic_cast<swf::TextField *>(flash->player().findTarget(QStringLiteral("_root.entry")));
    QVERIFY(entry);
    // The letters arrive in lower case, as no Shift is held, and the A went into the field without
    // setting off the action.
    QCOMPARE(entry->text(), QStringLiteral("ab"));
    QCOMPARE(fired, 0);
    // Out of the field the key is the window's again.
    QTest::mouseClick(flash, Qt::LeftButton, {}, outside.toPoint());
    QVERIFY(!flash->player().typingInField());
    QTest::keyClick(flash, Qt::Key_A, Qt::NoModifier);
    // The same key now sets off the action once, and the field's text has not grown, so a key
    // press goes to one side or the other and never to both.
    QCOMPARE(fired, 1);
    QCOMPARE(entry->text(), QStringLiteral("ab"));
}

// Provides main with the application object that the widget test needs. The moc file is included
// after it because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestAvm1Text)
#include "tst_avm1text.moc"
