// The language's core rules on small scripts built in code: property attributes, virtual
// properties, classes and `super`, arrays as objects, conversions and the globals table.
#include "bytecode.h"
#include "fake_clip.h"
#include "swf/avm1/vm.h"

#include <QtTest>

using namespace swf::avm1;
using avm1test::Asm;
using avm1test::FakeClip;

namespace {

enum : int { GetMember = 0x4E, SetMember = 0x4F, SetVariable = 0x1D, CallMethod = 0x52, NewMethod = 0x53,
             CallFunction = 0x3D, NewObject = 0x40, InitArray = 0x42, InitObject = 0x43, Add2 = 0x47,
             Pop = 0x17, TypeOf = 0x44, Delete = 0x3A, Enumerate2 = 0x55, Extends = 0x69, Return = 0x3E };

// A value named by a dotted path: a variable and its members.
Asm path(const QString &p)
{
    const QStringList parts = p.split(QLatin1Char('.'));
    Asm a;
    a.getVar(parts[0]);
    for (int i = 1; i < parts.size(); ++i)
        a.str(parts[i]).op(GetMember);
    return a;
}

Asm num(double d) { return Asm().num(d); }
Asm str(const QString &s) { return Asm().str(s); }

Asm pushArgs(const QList<Asm> &args)
{
    Asm a;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        a.append(*it);
    a.integer(int(args.size()));
    return a;
}

Asm make(const QString &ctor, const QList<Asm> &args = {}) { return pushArgs(args).str(ctor).op(NewObject); }
Asm call(const Asm &obj, const QString &method, const QList<Asm> &args = {})
{
    return pushArgs(args).append(obj).str(method).op(CallMethod);
}
Asm callFn(const QString &fn, const QList<Asm> &args = {}) { return pushArgs(args).str(fn).op(CallFunction); }
Asm array(const QList<Asm> &items)
{
    Asm a;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        a.append(*it);
    return a.integer(int(items.size())).op(InitArray);
}
Asm let(const QString &name, const Asm &value) { return Asm().str(name).append(value).op(SetVariable); }
Asm setMember(const QString &obj, const QString &name, const Asm &value)
{
    return Asm().getVar(obj).str(name).append(value).op(SetMember);
}
Asm traceOf(const Asm &value) { return Asm().append(value).trace(); }
// An anonymous function value.
Asm fn(const QStringList &params, const Asm &body) { return Asm().function(QString(), params, body); }

struct Movie {
    explicit Movie(int version) : vm(version), root(new FakeClip(QString(), nullptr, 10))
    {
        vm.setRoot(root.get());
        vm.onTrace = [this](const QString &s) { traces << s; };
        vm.beginFrame();
    }
    QStringList run(const QByteArray &code)
    {
        traces.clear();
        vm.runBlock(Code{code, 0, int(code.size())}, root.get());
        return traces;
    }
    Vm vm;
    std::unique_ptr<FakeClip> root;
    QStringList traces;
};

} // namespace

class TestAvm1Core : public QObject {
    Q_OBJECT
private slots:
    void scripts_data();
    void scripts();
};

// Each row: the SWF version the movie declares, the script, and what it traces.
void TestAvm1Core::scripts_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("traces");

    // ---- ASSetPropFlags version bits
    auto hideWith = [](int bits) {
        return let("o", Asm().str("p").str("v").integer(1).op(InitObject))
            .append(callFn("ASSetPropFlags", {path("o"), str("p"), num(bits), num(0)})).op(Pop)
            .append(traceOf(path("o.p")))
            .append(traceOf(call(path("o"), "hasOwnProperty", {str("p")})));
    };
    QTest::newRow("bit 0x80 hides from SWF 5") << 5 << hideWith(0x80).bytes() << QStringList{"undefined", "true"};
    QTest::newRow("bit 0x80 shows in SWF 6") << 6 << hideWith(0x80).bytes() << QStringList{"v", "true"};
    QTest::newRow("bit 0x100 hides in SWF 6 only") << 6 << hideWith(0x100).bytes() << QStringList{"undefined", "true"};
    QTest::newRow("bit 0x100 shows in SWF 7") << 7 << hideWith(0x100).bytes() << QStringList{"v", "true"};
    QTest::newRow("bit 0x400 hides below 7") << 6 << hideWith(0x400).bytes() << QStringList{"undefined", "true"};
    QTest::newRow("bit 0x1000 hides below 8") << 7 << hideWith(0x1000).bytes() << QStringList{"undefined", "true"};
    QTest::newRow("bit 0x1000 shows in SWF 8") << 8 << hideWith(0x1000).bytes() << QStringList{"v", "true"};
    QTest::newRow("bit 0x4000 hides below 10") << 9 << hideWith(0x4000).bytes() << QStringList{"undefined", "true"};
    QTest::newRow("bit 0x200 hides nowhere") << 8 << hideWith(0x200).bytes() << QStringList{"v", "true"};
    QTest::newRow("writing a hidden property makes a plain one")
        << 8 << hideWith(0x4000).append(setMember("o", "p", str("w"))).append(traceOf(path("o.p"))).bytes()
        << QStringList{"undefined", "true", "w"};

    // ---- addProperty wants a getter and a setter (a function or null)
    auto addProp = [](const Asm &setter) {
        return let("o", Asm().integer(0).op(InitObject))
            .append(traceOf(call(path("o"), "addProperty", {str("x"), fn({}, Asm().num(10).op(Return)), setter})))
            .append(traceOf(path("o.x")));
    };
    QTest::newRow("addProperty setter null") << 8 << addProp(Asm().null()).bytes() << QStringList{"true", "10"};
    QTest::newRow("addProperty setter missing") << 8 << addProp(Asm().undef()).bytes() << QStringList{"false", "undefined"};
    QTest::newRow("addProperty setter function") << 8 << addProp(fn({"v"}, Asm())).bytes() << QStringList{"true", "10"};

    // ---- the globals table: classes without a device exist; flash.* only from SWF 8
    auto typeOf = [](const QString &p) { return Asm().append(path(p)).op(TypeOf).trace(); };
    QTest::newRow("globals in SWF 7")
        << 7 << typeOf("Camera").append(typeOf("NetStream.prototype")).append(typeOf("System.capabilities"))
                    .append(typeOf("flash")).append(typeOf("TextField.StyleSheet")).bytes()
        << QStringList{"function", "object", "object", "undefined", "function"};
    QTest::newRow("globals in SWF 6") << 6 << typeOf("TextField.StyleSheet").append(typeOf("AsBroadcaster.prototype")).bytes()
                                      << QStringList{"undefined", "object"};
    QTest::newRow("globals in SWF 8") << 8 << typeOf("flash.filters.BlurFilter").append(typeOf("flash.geom.Point")).bytes()
                                      << QStringList{"function", "function"};

    // ---- Object and Function called as functions
    QTest::newRow("Object() is a bare object")
        << 8 << traceOf(callFn("Object")).append(traceOf(path("Object.prototype"))).append(traceOf(callFn("Object", {Asm().null()}))).bytes()
        << QStringList{"[type Object]", "[object Object]", "[type Object]"};
    QTest::newRow("Function(x) is x") << 8
        << traceOf(callFn("Function", {str("return 5")})).append(traceOf(callFn("Function", {num(1), num(2)})))
               .append(Asm().append(callFn("Function")).str("__proto__").op(GetMember).trace()).bytes()
        << QStringList{"return 5", "1", "undefined"};

    // ---- parseFloat rounds as the player's digit loop does
    QTest::newRow("parseFloat rounding")
        << 8 << Asm().append(callFn("parseFloat", {str(".1499999")})).num(0.14999990000000005).op(0x66).trace()
                    .append(traceOf(callFn("parseFloat", {str(".0000000000000000000000005")})))
                    .append(traceOf(callFn("parseFloat", {str("+100e-100")}))).bytes()
        << QStringList{"true", "5e-25", "1e-98"};

    // ---- String methods: 32-bit positions, missing arguments, SWF 5 quirks
    auto onS = [](const QString &method, const QList<Asm> &args) { return traceOf(call(path("s"), method, args)); };
    QTest::newRow("string positions wrap at 32 bits")
        << 6 << let("s", str("HELLOhello")).append(onS("substr", {num(4294967296.0), num(-4294967294.0)}))
                    .append(onS("substring", {num(4294967296.0), num(-4294967294.0)}))
                    .append(onS("charAt", {num(4294967297.0)})).append(onS("indexOf", {str("l"), num(4294967300.0)}))
                    .append(onS("indexOf", {str(""), num(100)})).bytes()
        << QStringList{"HE", "HE", "E", "7", "-1"};
    QTest::newRow("string methods without arguments")
        << 6 << let("s", str("abc")).append(onS("indexOf", {})).append(onS("lastIndexOf", {})).append(onS("slice", {}))
                    .append(onS("substr", {})).append(onS("substring", {})).append(onS("charAt", {})).bytes()
        << QStringList{"undefined", "undefined", "undefined", "undefined", "undefined", "a"};
    QTest::newRow("SWF 5 split and charCodeAt")
        << 5 << let("s", str("a,b")).append(traceOf(Asm().append(call(path("s"), "split", {})).str("length").op(GetMember)))
                    .append(traceOf(Asm().append(call(path("s"), "split", {str("")})).str("length").op(GetMember)))
                    .append(onS("charCodeAt", {num(5)})).bytes()
        << QStringList{"2", "1", "0"};
    QTest::newRow("SWF 6 split and charCodeAt")
        << 6 << let("s", str("a,b")).append(traceOf(Asm().append(call(path("s"), "split", {})).str("length").op(GetMember)))
                    .append(traceOf(Asm().append(call(path("s"), "split", {str("")})).str("length").op(GetMember)))
                    .append(onS("charCodeAt", {num(5)})).bytes()
        << QStringList{"1", "3", "NaN"};

    // ---- for-in meets the prototypes' names first, each level newest first
    {
        Asm a = let("p", Asm().str("a").num(1).str("b").num(2).str("c").num(3).integer(3).op(InitObject))
                    .append(let("o", Asm().str("__proto__").getVar("p").integer(1).op(InitObject)))
                    .append(setMember("o", "c", num(5))).append(setMember("o", "e", num(6)));
        a.getVar("o").op(Enumerate2);
        for (int i = 0; i < 6; ++i)
            a.trace();
        QTest::newRow("for-in over a prototype chain") << 6 << a.bytes() << QStringList{"a", "b", "e", "c", "null", "undefined"};
    }

    // ---- delete
    QTest::newRow("a function's prototype stays")
        << 8 << Asm().function("F", {}, Asm()).getVar("F").str("prototype").op(Delete).trace()
                    .append(Asm().append(path("F.prototype")).op(TypeOf).trace()).bytes()
        << QStringList{"false", "object"};
    QTest::newRow("Delete2 on a path")
        << 8 << let("o", Asm().str("c").str("a").str("1").integer(1).op(InitObject).integer(1).op(InitObject))
                    .append(Asm().str("o:c.a").op(0x3B).trace()).append(traceOf(path("o.c.a")))
                    .append(Asm().str("o.c.zz").op(0x3B).trace()).bytes()
        << QStringList{"true", "undefined", "false"};
}

void TestAvm1Core::scripts()
{
    QFETCH(int, version);
    QFETCH(QByteArray, code);
    QFETCH(QStringList, traces);
    Movie m(version);
    QCOMPARE(m.run(code), traces);
}

QTEST_GUILESS_MAIN(TestAvm1Core)
#include "tst_avm1core.moc"
