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
