// The interpreter on byte code built in the test, over an in-memory display list.
#include "bytecode.h"
#include "fake_clip.h"
#include "swf/avm1/vm.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace swf::avm1;
using avm1test::Asm;
using avm1test::FakeClip;

namespace {

// One interpreter with a ten-frame root clip. The machine is given a plain pointer to the root and
// a trace handler that captures this, so a Movie has to stay where it was built. Variables,
// functions and heap objects live on from one run() to the next, which several tests rely on.
struct Movie {
    explicit Movie(int version) : vm(version), root(new FakeClip(QString(), nullptr, 10))
    {
        vm.setRoot(root.get());
        vm.onTrace = [this](const QString &s) { traces << s; };
        // Opens the first frame, so that scripts can run straight after construction; tests call
        // it again themselves when they need a new frame.
        vm.beginFrame();
    }
    QStringList run(const Asm &code, DisplayNode *target = nullptr)
    {
        // Clearing first means the returned list holds this block's traces only. Tests that call
        // vm.runBlock() directly skip this step and add to whatever is already there.
        traces.clear();
        vm.runBlock(Code{code.bytes(), 0, code.size()}, target ? target : root.get());
        return traces;
    }
    Vm vm;
    std::unique_ptr<FakeClip> root;
    QStringList traces;
};

} // namespace

// Qt Test runs each private slot as a test. A slot with a partner ending in _data runs once per
// row of the table that partner builds, and QFETCH reads the row's columns by name, so the names
// and types in both must agree.
class TestAvm1 : public QObject {
    Q_OBJECT
private slots:
    void numberText_data();
    void numberText();
    void conversions_data();
    void conversions();
    void operators_data();
    void operators();
    void functionsAndClosures();
    void function2Registers();
    void exceptions();
    void objectsAndArrays();
    void forInOrder_data();
    void forInOrder();
    void setTargetNestedScope();
    void callRunsFrameWithoutMovingPlayhead();
    void runawayScriptStopsAndReportsOnce();
    void deepRecursionEndsOnlyThatScript();
    void builtinsCallingEachOtherEndLikeDeepRecursion_data();
    void builtinsCallingEachOtherEndLikeDeepRecursion();
    void unsupportedAndTruncatedCode();
    void garbageNeverCrashes();
    void collectorKeepsReachableObjects();
};

// The rows pin both edges of plain notation. At the top, 123456789012345 has 15 digits and prints
// in full, while 1e15 needs 16 and switches to an exponent. At the bottom, 0.00001 is still plain
// and 0.000001 becomes 1e-6.
void TestAvm1::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("integer") << 42.0 << "42";
    QTest::newRow("fraction") << 0.1 << "0.1";
    QTest::newRow("third: 15 digits") << 1.0 / 3 << "0.333333333333333";
    // The sum is really 0.30000000000000004; cutting it to 15 significant digits gives back 0.3.
    QTest::newRow("rounding to 15 digits") << 0.1 + 0.2 << "0.3";
    QTest::newRow("largest plain") << 123456789012345.0 << "123456789012345";
    QTest::newRow("1e15 goes exponent") << 1e15 << "1e+15";
    QTest::newRow("big with digits") << 1.5e300 << "1.5e+300";
    QTest::newRow("small plain") << 0.00001 << "0.00001";
    QTest::newRow("small exponent") << 0.000001 << "1e-6";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "NaN";
    QTest::newRow("Infinity") << std::numeric_limits<double>::infinity() << "Infinity";
    QTest::newRow("-Infinity") << -std::numeric_limits<double>::infinity() << "-Infinity";
}

void TestAvm1::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(numberToString(value), text);
}

// Each row gives one value and the number, text and truth it converts to under one SWF version.
// Pairs of rows with the same value show where the version changes the answer, such as undefined
// reading as 0 in version 6 and NaN in version 7.
void TestAvm1::conversions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("kind"); // 0 undefined, 1 null, 2 string
    QTest::addColumn<QString>("str");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("boolean");
    QTest::newRow("undefined swf6") << 6 << 0 << "" << "0" << "" << false;
    QTest::newRow("undefined swf7") << 7 << 0 << "" << "NaN" << "undefined" << false;
    QTest::newRow("null swf6") << 6 << 1 << "" << "0" << "null" << false;
    QTest::newRow("null swf7") << 7 << 1 << "" << "NaN" << "null" << false;
    QTest::newRow("empty swf4") << 4 << 2 << "" << "0" << "" << false;
    QTest::newRow("empty swf7") << 7 << 2 << "" << "NaN" << "" << false;
    QTest::newRow("hex swf6") << 6 << 2 << "0x1F" << "31" << "0x1F" << true;
    QTest::newRow("octal swf6") << 6 << 2 << "010" << "8" << "010" << true;
    QTest::newRow("blanks before") << 7 << 2 << " \t\r12" << "12" << " \t\r12" << true;
    QTest::newRow("blanks after: not a number") << 7 << 2 << "12 " << "NaN" << "12 " << true;
    QTest::newRow("blank before octal: decimal") << 6 << 2 << " 010" << "10" << " 010" << true;
    // The digits make 4294967295, or 0xFFFFFFFF, which is -1 as a signed 32-bit number. The next
    // row shows that the minus sign is applied after that wrap, giving 1.
    QTest::newRow("octal wraps at 32 bits") << 6 << 2 << "037777777777" << "-1" << "037777777777" << true;
    QTest::newRow("sign after the wrap") << 6 << 2 << "-037777777777" << "1" << "-037777777777" << true;
    // Only the low 32 bits count: 0x81FFFFFF is 2181038079, and less 4294967296 that is
    // -2113929217.
    QTest::newRow("hex wraps at 32 bits") << 6 << 2 << "0x1999999981ffffff" << "-2113929217" << "0x1999999981ffffff" << true;
    QTest::newRow("no octal in swf5") << 5 << 2 << "010" << "10" << "010" << true;
    // Version 6 judges a string by its number, and NaN is false; version 7 takes a string that is
    // not empty as true.
    QTest::newRow("word swf6 is false") << 6 << 2 << "abc" << "NaN" << "abc" << false;
    QTest::newRow("word swf7 is true") << 7 << 2 << "abc" << "NaN" << "abc" << true;
    QTest::newRow("leading number swf4") << 4 << 2 << "12abc" << "12" << "12abc" << true;
    QTest::newRow("exponent") << 7 << 2 << "1.5e3" << "1500" << "1.5e3" << true;
}

void TestAvm1::conversions()
{
    QFETCH(int, version);
    QFETCH(int, kind);
    QFETCH(QString, str);
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(bool, boolean);
    Vm vm(version);
    // The str column matters for kind 2 only; the rows for undefined and null leave it empty.
    const Value v = kind == 0 ? Value() : kind == 1 ? Value::null() : Value(str);
    // Comparing the number as text lets the NaN rows be checked like the others.
    QCOMPARE(numberToString(vm.toNumber(v)), number);
    QCOMPARE(vm.toString(v), text);
    QCOMPARE(vm.toBool(v), boolean);
}

void TestAvm1::operators_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("expected");
    // Each row's code must leave its result on top of the stack, because operators() adds the
    // trace that prints it. The left operand is pushed first. For a call the arguments go first,
    // the last one deepest, then their count, then the function's name.
    auto t = [](const char *name, int ver, const Asm &a, const char *exp) {
        QTest::newRow(name) << ver << a.bytes() << QString::fromUtf8(exp);
    };
    t("add2 strings win", 7, Asm().str("3").num(4).op(0x47), "34");
    t("add2 numbers", 7, Asm().num(3).boolean(true).op(0x47), "4");
    t("swf4 add converts", 4, Asm().str("3").num(4).op(0x0A), "7");
    t("swf4 equals pushes 1", 4, Asm().num(2).num(2).op(0x0E), "1");
    t("swf5 equals pushes true", 5, Asm().num(2).num(2).op(0x0E), "true");
    // "x" turns into NaN, and a comparison with NaN has no answer, so the result is undefined and
    // not false.
    t("less2 NaN is undefined", 7, Asm().str("x").num(1).op(0x48), "undefined");
    // Read as numbers both sides would be NaN and give undefined; false shows that the letters
    // themselves were compared.
    t("less2 strings compare as text", 7, Asm().str("b").str("a").op(0x48), "false");
    t("equals2 null undefined", 7, Asm().null().undef().op(0x49), "true");
    t("equals2 number string", 7, Asm().num(1).str("1").op(0x49), "true");
    t("strict equals types differ", 7, Asm().num(1).str("1").op(0x66), "false");
    t("modulo", 7, Asm().num(7).num(3).op(0x3F), "1");
    // -1 is taken as the 32 bits 0xFFFFFFFF, and moving them right by 28 without the sign leaves
    // 0xF, or 15.
    t("unsigned shift", 7, Asm().num(-1).num(28).op(0x65), "15");
    // 4294967295 lies above the signed 32-bit range, yet has to keep all its 32 bits for the mask
    // to return 255.
    t("bit and of doubles", 7, Asm().num(4294967295.0).num(255).op(0x60), "255");
    // Positions count from 1, so three characters from position 2 of "hello" are "ell".
    t("string extract", 5, Asm().str("hello").num(2).num(3).op(0x15), "ell");
    t("typeof function", 7, Asm().str("Math").op(0x1C).str("max").op(0x4E).op(0x44), "function");
    t("to integer", 7, Asm().num(-2.7).op(0x18), "-2");
    t("swf4 has no NaN: reads 0", 4, Asm().getVar("NaN").num(0).op(0x0E), "1");
    t("swf4 frame code: divide by zero", 4, Asm().num(1).num(0).op(0x0D), "#ERROR#");
    t("swf4 frame code: true prints as 1", 4, Asm().str("t: ").boolean(true).op(0x21), "t: 1");
    t("divide by zero swf5", 5, Asm().num(1).num(0).op(0x0D), "Infinity");
    // The swap turns a, b into b, a with a on top; the pop then drops a and leaves b.
    t("stack swap", 7, Asm().str("a").str("b").op(0x4D).op(0x17), "b");
    // Equality of an object and a primitive goes through valueOf(): none at all is undefined.
    t("object without valueOf equals null", 7, Asm().getVar("_global").null().op(0x49), "true");
    t("plain object is not null", 7, Asm().num(0).op(0x43).null().op(0x49), "false");
    t("object is not undefined", 7, Asm().num(0).op(0x43).undef().op(0x49), "false");
    // Builds new Number("5") on top of the plain 5, so the comparison has to convert the object
    // back to its number.
    t("wrapper equals its value", 7, Asm().num(5).str("5").num(1).str("Number").op(0x40).op(0x49), "true");
    t("String object has a length", 7, Asm().str("abc").num(1).str("String").op(0x40).str("length").op(0x4E), "3");
    t("targetPath is dot notation", 7, Asm().getVar("_root").op(0x45), "_level0");
    t("targetPath of a string", 7, Asm().str("_root").op(0x45), "undefined");
    // Global functions called with nothing.
    t("isNaN()", 6, Asm().num(0).str("isNaN").op(0x3D), "true");
    t("isFinite()", 6, Asm().num(0).str("isFinite").op(0x3D), "false");
    t("Boolean()", 7, Asm().num(0).str("Boolean").op(0x3D), "undefined");
    t("parseFloat()", 7, Asm().num(0).str("parseFloat").op(0x3D), "undefined");
    // The digit after the second point joins the fraction, giving 1.23456, and the exponent that
    // follows has no effect.
    t("parseFloat skips a second point", 7, Asm().str("1.2345.6e50").num(1).str("parseFloat").op(0x3D), "1.23456");
    // 4294967297 is 2 to the power 32 plus 1, so as a 32-bit exponent it wraps to 1 and the value
    // is 10.
    t("parseFloat exponent wraps", 7, Asm().str("1e4294967297").num(1).str("parseFloat").op(0x3D), "10");
    t("parseFloat stops at a bare e", 7, Asm().str("10e-").num(1).str("parseFloat").op(0x3D), "10");
}

// Wraps the row's code between an empty push and a trace, runs it on the root and expects exactly
// one traced line. A row that ended early or traced something extra would fail here too.
void TestAvm1::operators()
{
    QFETCH(int, version);
    QFETCH(QByteArray, code);
    QFETCH(QString, expected);
    Movie m(version);
    Asm a;
    a.rec(0x00 + 0x96, QByteArray()); // an empty push is allowed and pushes nothing
    QByteArray all = a.bytes() + code + QByteArray(1, 0x26);
    m.vm.runBlock(Code{all, 0, int(all.size())}, m.root.get());
    QCOMPARE(m.traces, QStringList{expected});
}

// The inner function changes the n of the make() call that created it, and that n has to outlive
// the call: 10 becomes 11, then 12. The last trace reads n on the timeline, where nothing was
// stored, so the closure must not have leaked its variable.
void TestAvm1::functionsAndClosures()
{
    Movie m(7);
    // function make(n) { return function() { n = n + 1; return n; } }
    // var f = make(10); trace(f()); trace(f()); trace(n);
    Asm inner;
    // The target name is pushed before the sum is worked out, because the assignment takes the
    // value from the top and the name from beneath it.
    inner.str("n").str("n").op(0x1C).num(1).op(0x47).op(0x1D).str("n").op(0x1C).op(0x3E);
    Asm body;
    // A function with an empty name is left on the stack as a value, which the return action then
    // hands to the caller.
    body.function("", {}, inner).op(0x3E);
    Asm a;
    a.function("make", {"n"}, body)
        .str("f").num(10).num(1).str("make").op(0x3D).op(0x1D)
        .num(0).str("f").op(0x3D).trace()
        .num(0).str("f").op(0x3D).trace()
        .getVar("n").trace();
    QCOMPARE(m.run(a), (QStringList{"11", "12", "undefined"}));
}

void TestAvm1::function2Registers()
{
    Movie m(7);
    // this (the calling timeline for a plain call), arguments and _root preloaded into r1, r2,
    // r3 in that order; parameter x into r4.
    Asm body;
    // The body reads the parameter and the preloaded values by register number alone, so the order
    // in which registers are filled decides what is traced.
    body.reg(1).trace().reg(2).str("length").op(0x4E).trace().reg(4).trace().reg(3).trace();
    Asm a;
    // Five registers are asked for, 0 to 4: the preloaded values take 1 to 3, and x is placed in
    // 4, clear of them. The two arguments are pushed as "b", "a", so x is "a", while
    // arguments.length counts both although only one parameter is declared. The final pop drops
    // the call's result.
    a.function2("g", 5, 0x01 | 0x04 | 0x40, {{4, "x"}}, body)
        .str("o").op(0x1C) // undefined object; call as method of a fresh object below
        .op(0x17)
        .str("b").str("a").num(2).str("g").op(0x3D).op(0x17);
    QCOMPARE(m.run(a), (QStringList{"_level0", "2", "a", "_level0"}));
}

void TestAvm1::exceptions()
{
    Movie m(7);
    // function thrower() { throw "boom"; }
    // try { thrower(); trace("not here"); } catch (e) { trace("caught " + e); } finally { trace("finally"); }
    Asm thrower;
    // The throw happens one call deeper than the try, so the handler has to be found across a
    // function call.
    thrower.str("boom").op(0x2A);
    Asm tryBody;
    tryBody.num(0).str("thrower").op(0x3D).op(0x17).str("not here").trace();
    Asm catchBody;
    catchBody.str("caught ").getVar("e").op(0x47).trace();
    Asm finallyBody;
    finallyBody.str("finally").trace();
    // The catch block jumps over nothing: blocks run one after another in the byte stream.
    Asm tryOp;
    // The payload of a try record is a flags byte, the sizes of the try, catch and finally blocks
    // as 16-bit numbers, then the name of the catch variable ending in a zero byte. The blocks
    // themselves follow outside the record, so each size must match the code appended for it.
    QByteArray p;
    p += char(0x03); // catch + finally
    p += Asm::le16(quint16(tryBody.size())) + Asm::le16(quint16(catchBody.size())) + Asm::le16(quint16(finallyBody.size()));
    p += QByteArray("e") + QByteArray(1, 0);
    Asm a;
    a.function("thrower", {}, thrower).rec(0x8F, p).append(tryBody).append(catchBody).append(finallyBody).str("after").trace();
    QCOMPARE(m.run(a), (QStringList{"caught boom", "finally", "after"}));

    // An uncaught throw ends that block only, logged by the player; the next block runs.
    Movie m2(7);
    QCOMPARE(m2.run(Asm().str("x").op(0x2A).str("never").trace()), QStringList{"Warning: Uncaught exception, x"});
    QCOMPARE(m2.run(Asm().str("next").trace()), QStringList{"next"});

    // A caught throw leaves the stack as the try found it: what the try pushed is gone,
    // what it popped stays popped.
    auto tryCatch = [](const Asm &tryBody, const Asm &catchBody) {
        // With the catch flag alone, the size of the finally block is still written, as 0.
        QByteArray p(1, char(0x01));
        p += Asm::le16(quint16(tryBody.size())) + Asm::le16(quint16(catchBody.size())) + Asm::le16(0);
        p += QByteArray("e") + QByteArray(1, 0);
        return Asm().rec(0x8F, p).append(tryBody).append(catchBody);
    };
    Movie m3(7);
    // At the throw the stack holds "below" and "pushed". Dropping what the try added leaves
    // "below" for the trace.
    QCOMPARE(m3.run(Asm().str("below").append(tryCatch(Asm().str("pushed").str("t").op(0x2A), Asm())).trace()),
             QStringList{"below"});
    // Here the try pops "2" before it throws. Putting the old stack back in full would trace "2";
    // the expected "1" shows the pop is kept.
    QCOMPARE(m3.run(Asm().str("1").str("2").append(tryCatch(Asm().op(0x17).str("t").op(0x2A), Asm())).trace()),
             QStringList{"1"});
}

// Literals are built from the stack: an object takes name and value pairs and then the number of
// pairs, an array its elements from last to first and then their count. Pushing 3, 2, 1 and the
// count 3 therefore makes [1, 2, 3].
void TestAvm1::objectsAndArrays()
{
    Movie m(7);
    Asm a;
    // o = {a: 1, b: "x"}; trace(o.b); arr = [1, 2, 3]; arr.push(4); trace(arr); trace(arr.length);
    a.str("o").str("a").num(1).str("b").str("x").num(2).op(0x43).op(0x1D)
        .getVar("o").str("b").op(0x4E).trace()
        .str("arr").num(3).num(2).num(1).num(3).op(0x42).op(0x1D)
        .num(4).num(1).getVar("arr").str("push").op(0x52).op(0x17)
        .getVar("arr").trace()
        .getVar("arr").str("length").op(0x4E).trace()
        // new Array(2).length and delete o.a
        .num(2).num(1).str("Array").op(0x40).str("length").op(0x4E).trace()
        .getVar("o").str("a").op(0x3A).trace()
        .getVar("o").str("a").op(0x4E).trace()
        // "abc".toUpperCase()
        .num(0).str("abc").str("toUpperCase").op(0x52).trace();
    // The "2" is the length of new Array(2), "true" is what deleting o.a pushes, and "undefined"
    // is the same member read afterwards.
    QCOMPARE(m.run(a), (QStringList{"x", "1,2,3,4", "4", "2", "true", "undefined", "ABC"}));
}

// A for-in loop meets the newest property first, array elements counted by when they were
// made, not by their index.
void TestAvm1::forInOrder_data()
{
    QTest::addColumn<QByteArray>("build");
    QTest::addColumn<QStringList>("order");
    // Stores into the variable a, which the row's code must have created beforehand; each call
    // marks one moment in the order of creation.
    auto setAt = [](const char *key, double v) { return Asm().getVar("a").str(key).num(v).op(0x4F); };
    QTest::newRow("array literal") << Asm().str("a").num(3).num(2).num(1).num(3).op(0x42).op(0x1D).bytes()
                                   << QStringList{"2", "1", "0"};
    // The keys are made in the order 1, 0, foo, 5 and come back reversed. The 16 places reserved
    // by the constructor do not show up, since nothing was stored in them.
    QTest::newRow("elements and names mixed")
        << Asm().str("a").num(16).num(1).str("Array").op(0x40).op(0x1D)
               .append(setAt("1", 1)).append(setAt("0", 0)).append(setAt("foo", 2)).append(setAt("5", 5)).bytes()
        << QStringList{"5", "foo", "0", "1"};
    // Storing 9 in element 0 changes its value but not its age, so 1 is still the newest.
    QTest::newRow("rewriting keeps the place")
        << Asm().str("a").num(0).num(1).str("Array").op(0x40).op(0x1D)
               .append(setAt("0", 0)).append(setAt("1", 1)).append(setAt("0", 9)).bytes()
        << QStringList{"1", "0"};
    // Deleting element 0 gives up its place, so storing it again makes it the newest, ahead of 1.
    QTest::newRow("deleted and made again")
        << Asm().str("a").num(0).num(1).str("Array").op(0x40).op(0x1D)
               .append(setAt("0", 0)).append(setAt("1", 1))
               .getVar("a").str("0").op(0x3A).op(0x17).append(setAt("0", 7)).bytes()
        << QStringList{"0", "1"};
    // reverse() makes both of each swapped pair afresh; the middle element keeps its place.
    QTest::newRow("after reverse")
        << Asm().str("a").num(3).num(2).num(1).num(3).op(0x42).op(0x1D)
               .num(0).getVar("a").str("reverse").op(0x52).op(0x17).bytes()
        << QStringList{"2", "0", "1"};
    // unshift() makes the moved elements afresh from the last down, then the new ones.
    QTest::newRow("after unshift")
        << Asm().str("a").num(2).num(1).num(2).op(0x42).op(0x1D)
               .num(0).num(1).getVar("a").str("unshift").op(0x52).op(0x17).bytes()
        << QStringList{"0", "1", "2"};
    QTest::newRow("object") << Asm().str("a").num(0).op(0x43).op(0x1D).append(setAt("x", 1)).append(setAt("y", 2)).bytes()
                            << QStringList{"y", "x"};
}

// Runs the row's code and the enumeration in one block, then checks the names popped from the
// stack against the expected order.
void TestAvm1::forInOrder()
{
    QFETCH(QByteArray, build);
    QFETCH(QStringList, order);
    Movie m(7);
    // Enumerate2 pushes a null marker, then the names: popping gives them in loop order.
    Asm code;
    code.append(Asm()).getVar("a").op(0x55);
    // One trace more than there are names also prints the null marker. A missing name would bring
    // null up too early, and an extra one would stand in its place.
    for (int i = 0; i <= order.size(); ++i)
        code.trace();
    QByteArray all = build + code.bytes();
    m.vm.runBlock(Code{all, 0, int(all.size())}, m.root.get());
    QCOMPARE(m.traces, order + QStringList{"null"});
}

// Changing the target redirects both variables and playback. Each clip starts out playing, so the
// flags checked at the end show which ones the stop and play actions reached.
void TestAvm1::setTargetNestedScope()
{
    Movie m(6);
    // The parent owns the new clip, so these plain pointers stay good as long as the movie does.
    auto *a = new FakeClip("a", m.root.get(), 5);
    auto *b = new FakeClip("b", a, 5);
    Asm code;
    // The three values pushed on the second line are popped again, so they must leave the rest
    // undisturbed. The variable v is then read back from the root by slash path and by dot path,
    // and both have to find the 1 stored on b.
    code.setTarget("a/b").setVar("v", 1).op(0x07)   // stop b, v on b
        .str("").num(11).getVar("_name").op(0x17).op(0x17).op(0x17)
        .getVar("_name").trace()                    // variables resolve in b's scope
        .setTarget("").setVar("w", 2).op(0x07)      // back on the root
        .getVar("/a/b:v").trace()
        .getVar("_root.a.b.v").trace()
        .getVar("w").trace()
        .setTarget("nothing").op(0x06)              // a target naming nothing falls back to the root
        .setTarget("");
    QCOMPARE(m.run(code), (QStringList{"b", "1", "1", "2"}));
    // Only b stays stopped. The root was stopped as well, but the play action under the target
    // that names nothing fell back to it and started it again.
    QVERIFY(!b->playing);
    QVERIFY(a->playing);
    QVERIFY(m.root->playing);
}

// The call action runs another frame's scripts on the clip in place. The script sits on frame 3,
// yet the current frame it traces is 1, because the playhead never went there.
void TestAvm1::callRunsFrameWithoutMovingPlayhead()
{
    Movie m(6);
    auto *clip = new FakeClip("caller_mc", m.root.get(), 5);
    clip->labels["start"] = 3;
    clip->actions[3] << Asm().getVar("_currentframe").trace().setVar("ran", 1).op(0x06).bytes();
    clip->frame = 1;
    // The clip starts stopped, so that playing at the end can only come from the play action in
    // the called script.
    clip->playing = false;
    // The call action has no payload but still needs its length field, as its code is above 0x7F;
    // hence rec() with empty bytes and not op().
    QCOMPARE(m.run(Asm().str("_root.caller_mc:start").rec(0x9E, {}).getVar("caller_mc.ran").trace()),
             (QStringList{"1", "1"}));
    QCOMPARE(clip->frame, 1);  // the playhead stayed
    QVERIFY(clip->playing);    // play() inside the frame acted on the clip
    // A missing label runs nothing.
    QCOMPARE(m.run(Asm().str("_root.caller_mc:nolabel").rec(0x9E, {}).str("ok").trace()), QStringList{"ok"});
}

// A script that never ends is cut off by the budget, after which the frame is closed to further
// scripts until beginFrame() opens the next one.
void TestAvm1::runawayScriptStopsAndReportsOnce()
{
    Movie m(7);
    int reports = 0;
    m.vm.onAbort = [&](const QString &) { ++reports; };
    m.vm.setBudget({5000, 2000});
    Asm loop;
    // The other 5 bytes are the jump record itself, so the offset of -15 leads back to the first
    // byte of the push.
    loop.str("spin").trace().jump(-(5 + 10)); // 10 = push "spin" (9) + trace (1)
    m.run(loop);
    QCOMPARE(reports, 1);
    QVERIFY(m.vm.budgetExceeded());
    QVERIFY(m.traces.size() < 5000);
    // The rest of the frame's scripts are skipped, the next frame runs again.
    QCOMPARE(m.run(Asm().str("same frame").trace()), QStringList{});
    m.vm.beginFrame();
    QCOMPARE(m.run(Asm().str("next frame").trace()), QStringList{"next frame"});
    // The loop uses up the budget a second time, in a later frame, and the abort handler must stay
    // silent.
    m.run(loop);
    QCOMPARE(reports, 1); // told once per movie
}

// Endless recursion is stopped by a limit of its own, not by the budget. That is why the next
// script may run at once, with no beginFrame() in between as the runaway loop needs.
void TestAvm1::deepRecursionEndsOnlyThatScript()
{
    Movie m(7);
    Asm body;
    body.num(0).str("r").op(0x3D).op(0x3E);
    m.run(Asm().function("r", {}, body).num(0).str("r").op(0x3D).str("unreached").trace());
    QVERIFY(!m.vm.budgetExceeded());
    QCOMPARE(m.run(Asm().str("still running").trace()), QStringList{"still running"});
}

// Each row names a built-in wrapper, the method borrowed from it and the action that forces the
// matching conversion: 0x4A to number, 0x4B to string.
void TestAvm1::builtinsCallingEachOtherEndLikeDeepRecursion_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("conversion");
    // A plain object lent a wrapper's own method converts itself through that method again.
    QTest::newRow("Number valueOf, to number") << "Number" << "valueOf" << 0x4A;
    QTest::newRow("String toString, to text") << "String" << "toString" << 0x4B;
}

void TestAvm1::builtinsCallingEachOtherEndLikeDeepRecursion()
{
    QFETCH(QString, owner);
    QFETCH(QString, method);
    QFETCH(int, conversion);
    Movie m(7);
    Asm code;
    code.str("o").num(0).str("Object").op(0x40).op(0x1D);
    // Amounts to o[method] = owner.prototype[method]. From here on, converting o calls a built-in
    // that has to convert o again, with no script function in the loop.
    code.getVar("o").str(method).getVar(owner).str("prototype").op(0x4E).str(method).op(0x4E).op(0x4F);
    code.getVar("o").op(conversion).trace().str("unreached").trace();
    // Neither trace may run, since the script ends inside the conversion. The budget must be
    // untouched, so the following script runs in the same frame.
    QCOMPARE(m.run(code), QStringList{});
    QVERIFY(!m.vm.budgetExceeded());
    QCOMPARE(m.run(Asm().str("still running").trace()), QStringList{"still running"});
}

void TestAvm1::unsupportedAndTruncatedCode()
{
    Movie m(7);
    const int before = m.vm.unsupportedActions();
    // 0x7E is below 0x80 and so has no length field; the interpreter steps over that single byte,
    // counts it, and goes on to the trace.
    QCOMPARE(m.run(Asm().op(0x7E).str("after").trace()), QStringList{"after"});
    QCOMPARE(m.vm.unsupportedActions(), before + 1);
    // A record whose length runs past the block ends the block quietly.
    Asm bad;
    bad.str("ok").trace();
    // The push announces 255 payload bytes, but only one is left in the block.
    QByteArray b = bad.bytes() + QByteArray("\x96\xff\x00\x00", 4);
    m.traces.clear();
    m.vm.runBlock(Code{b, 0, int(b.size())}, m.root.get());
    QCOMPARE(m.traces, QStringList{"ok"});
    // A function whose body claims more than the block holds.
    QByteArray f = QByteArray("\x9b\x05\x00" "f\x00\x00\x00", 8) + QByteArray("\xff\x7f", 2);
    QByteArray fixed = f;
    // A length of 7 stretches the record to the end of the block, so no byte remains for the body
    // that the header claims. Nothing is compared afterwards; coming back from the run is the
    // whole check.
    fixed[1] = char(7);
    m.vm.runBlock(Code{fixed, 0, int(fixed.size())}, m.root.get());
}

// Feeds 3000 random blocks to one movie per version. They share that movie, so what earlier blocks
// leave behind meets the later ones. The fixed seed produces the same blocks on every run, which
// makes a failure repeatable.
void TestAvm1::garbageNeverCrashes()
{
    QRandomGenerator rng(1234);
    for (int version : {4, 6, 7}) {
        Movie m(version);
        // Gives the random code a second clip to reach, with a stop action on its frame 2.
        auto *child = new FakeClip("c", m.root.get(), 3);
        child->actions[2] << QByteArray("\x07", 1);
        m.vm.setBudget({2000, 500});
        for (int i = 0; i < 3000; ++i) {
            QByteArray b(int(rng.bounded(1, 64)), 0);
            for (auto &c : b) {
                // Bias towards real opcodes so more than the decoder is reached.
                const int r = int(rng.bounded(256));
                // The lower half is kept as it is, and the upper half is folded into 0x80 to 0x9F,
                // where actions with a length field lie: 200, or 0xC8, becomes 0x88.
                c = char(r < 128 ? (r & 0x7F) : (0x80 | (r & 0x1F)));
            }
            // Without a new frame each time, one block that used up the budget would cause the
            // blocks after it to be skipped.
            m.vm.beginFrame();
            m.vm.runBlock(Code{b, 0, int(b.size())}, m.root.get());
            if (i % 500 == 0)
                m.vm.collectGarbage();
        }
    }
}

// Makes one object held by a timeline variable and one dropped at once. A collection has to shrink
// the heap and still leave the held object with its member.
void TestAvm1::collectorKeepsReachableObjects()
{
    Movie m(7);
    m.run(Asm().str("keep").num(0).str("Object").op(0x40).op(0x1D)
              .getVar("keep").str("v").str("alive").op(0x4F)
              .num(0).str("Object").op(0x40).op(0x17)); // garbage
    const size_t before = m.vm.heapSize();
    m.vm.collectGarbage();
    QVERIFY(m.vm.heapSize() < before);
    // Reading the member in a new run shows that the object survived along with its contents, not
    // just its entry in the variable.
    QCOMPARE(m.run(Asm().getVar("keep").str("v").op(0x4E).trace()), QStringList{"alive"});
}

// The tests need no window system, so a core application is enough. The moc output has to be
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestAvm1)
#include "tst_avm1.moc"
