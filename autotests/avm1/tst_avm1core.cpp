// The language's core rules on small scripts built in code: property attributes, virtual
// properties, classes and `super`, arrays as objects, conversions and the globals table.
#include "script.h"
#include "swf/avm1/vm.h"

#include <QtTest>

using namespace swf::avm1;
using namespace avm1test;


// Builds short action scripts in code and checks what they trace, one data row per language rule.
// Each row holds a declared SWF version, the bytes of an assembled script and the expected trace
// lines; the test function plays the script and compares the two lists. Many rows play one script
// under two versions, so that the version alone accounts for the different result. Small lambdas
// build the scripts that several rows share, and their order of pushes matters, because the
// actions take their operands from the top of a stack. Expected values are texts, so a traced
// number or boolean appears as its string form.
class TestAvm1Core : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the two slots by name: it calls the one ending in _data first, then runs
    // scripts() once for each row added there. Renaming one without the other breaks the pairing.
    void scripts_data();
    void scripts();
};

// Each row: the SWF version the movie declares, the script, and what it traces.
void TestAvm1Core::scripts_data()
{
    // The columns are filled by position, so each row must stream version, code and traces in this
    // order. Names and types must also match the QFETCH lines in scripts().
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("traces");

    // ---- ASSetPropFlags version bits
    auto hideWith = [](int bits) {
        // Makes o = {p: "v"}, sets the given flag bits on p and clears none, then traces o.p and
        // o.hasOwnProperty("p"). The second trace tells a hidden property from a deleted one: a
        // hidden p reads as undefined but is still owned, hence "undefined", "true".
        return let("o", Asm().str("p").str("v").integer(1).op(InitObject))
            .append(callFn("ASSetPropFlags", {path("o"), str("p"), num(bits), num(0)})).op(Pop)
            .append(traceOf(path("o.p")))
            .append(traceOf(call(path("o"), "hasOwnProperty", {str("p")})));
    };
    QTest::newRow("bit 0x80 hides from SWF 5") << 5 << hideWith(0x80).bytes() << QStringList{"undefined", "true"};
    QTest::newRow("bit 0x80 shows in SWF 6") << 6 << hideWith(0x80).bytes() << QStringList{"v", "true"};
    // This script and the one in the next row differ in the declared version alone: the bit that
    // hides p in SWF 6 has no effect in SWF 7.
    QTest::newRow("bit 0x100 hides in SWF 6 only") << 6 << hideWith(0x100).bytes() << QStringList{"undefined", "true"};
    QTest::newRow("bit 0x100 shows in SWF 7") << 7 << hideWith(0x100).bytes() << QStringList{"v", "true"};
    QTest::newRow("bit 0x400 hides below 7") << 6 << hideWith(0x400).bytes() << QStringList{"undefined", "true"};
    // Plays at 7 and, in the next row, at 8, the two sides of the limit, so a comparison that is
    // off by one fails one of the two.
    QTest::newRow("bit 0x1000 hides below 8") << 7 << hideWith(0x1000).bytes() << QStringList{"undefined", "true"};
    QTest::newRow("bit 0x1000 shows in SWF 8") << 8 << hideWith(0x1000).bytes() << QStringList{"v", "true"};
    QTest::newRow("bit 0x4000 hides below 10") << 9 << hideWith(0x4000).bytes() << QStringList{"undefined", "true"};
    QTest::newRow("bit 0x200 hides nowhere") << 8 << hideWith(0x200).bytes() << QStringList{"v", "true"};
    // After the usual two traces the script assigns o.p = "w" and reads it again. The bit would
    // still hide p in SWF 8, so getting "w" back shows that the write dropped the flag along with
    // the old value.
    QTest::newRow("writing a hidden property makes a plain one")
        << 8 << hideWith(0x4000).append(setMember("o", "p", str("w"))).append(traceOf(path("o.p"))).bytes()
        << QStringList{"undefined", "true", "w"};

    // ---- addProperty wants a getter and a setter (a function or null)
    auto addProp = [](const Asm &setter) {
        // Traces what addProperty returns and then o.x. The getter always returns 10, so "10"
        // proves that the property was installed, and "undefined" that a refused call left nothing
        // behind.
        return let("o", Asm().integer(0).op(InitObject))
            .append(traceOf(call(path("o"), "addProperty", {str("x"), fn({}, Asm().num(10).op(Return)), setter})))
            .append(traceOf(path("o.x")));
    };
    QTest::newRow("addProperty setter null") << 8 << addProp(Asm().null()).bytes() << QStringList{"true", "10"};
    // The third argument is passed here, but as undefined. That is refused where null is accepted,
    // so the two must not be treated alike when the setter is checked.
    QTest::newRow("addProperty setter missing") << 8 << addProp(Asm().undef()).bytes() << QStringList{"false", "undefined"};
    QTest::newRow("addProperty setter function") << 8 << addProp(fn({"v"}, Asm())).bytes() << QStringList{"true", "10"};
    // Array methods take an element's stored value; the getter only answers reads by name.
    QTest::newRow("pop skips the getter of an element")
        << 8 << let("a", array({num(1), num(2), num(3)}))
                    .append(call(path("a"), "addProperty", {num(2), fn({}, Asm().num(10).op(Return)), Asm().null()})).op(Pop)
                    .append(traceOf(path("a.2"))).append(traceOf(call(path("a"), "pop"))).append(traceOf(path("a.length"))).bytes()
        << QStringList{"10", "3", "2"};

    // ---- a primitive used as an object is built by whatever _global holds under its class
    auto boxWith = [](const Asm &cls) {
        // Returns the type of its own `this`, so that calling it on the number 5 shows what the
        // primitive was turned into. The three traces are a member k read from 5, that type, and
        // the type of 5's toString.
        const Asm typeOfThis = fn({}, Asm().getVar("this").op(TypeOf).op(Return));
        return setMember("_global", "Number", cls)
            .append(traceOf(Asm().num(5).str("k").op(GetMember)))
            .append(traceOf(call(typeOfThis, "call", {num(5)})))
            .append(traceOf(Asm().num(5).str("toString").op(GetMember).op(TypeOf)));
    };
    QTest::newRow("a replaced Number boxes numbers")
        << 8 << boxWith(fn({"v"}, setMember("this", "k", path("v")))).bytes() << QStringList{"5", "object", "function"};
    // With a string in place of the class there is no object to read from, so k and toString are
    // both undefined. The function called on 5 still has an object as `this`: once _global.k is
    // "g", this.k reads "g", so `this` has fallen back to _global.
    QTest::newRow("a Number that builds nothing leaves no object")
        << 8 << boxWith(str("no class")).append(setMember("_global", "k", str("g")))
                    .append(traceOf(call(fn({}, path("this.k").op(Return)), "call", {num(5)}))).bytes()
        << QStringList{"undefined", "object", "undefined", "g"};

    // ---- the globals table: classes without a device exist; flash.* only from SWF 8
    auto typeOf = [](const QString &p) { return Asm().append(path(p)).op(TypeOf).trace(); };
    // Asks for types rather than values, so a class counts as present when its name gives
    // "function". The same script finds TextField.StyleSheet and no flash package in SWF 7; the
    // next two rows show the first gone in SWF 6 and the second present in SWF 8.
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
    // No code is compiled from the text: "return 5" comes back as the string it was. With two
    // arguments the first is the result, and with none the result has no readable __proto__.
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
    // 4294967296 is 2^32 and wraps to 0, and -4294967294 wraps to 2, so substr and substring both
    // give "HE". 4294967297 wraps to 1, the "E". 4294967300 wraps to 4, and the first "l" from
    // there is at 7, the capital Ls not matching. An empty needle sought from 100, past the end,
    // gives -1.
    QTest::newRow("string positions wrap at 32 bits")
        << 6 << let("s", str("HELLOhello")).append(onS("substr", {num(4294967296.0), num(-4294967294.0)}))
                    .append(onS("substring", {num(4294967296.0), num(-4294967294.0)}))
                    .append(onS("charAt", {num(4294967297.0)})).append(onS("indexOf", {str("l"), num(4294967300.0)}))
                    .append(onS("indexOf", {str(""), num(100)})).bytes()
        << QStringList{"HE", "HE", "E", "7", "-1"};
    // charAt is the exception: a missing position counts as 0 and gives "a", while the other five
    // methods answer undefined instead of assuming a default.
    QTest::newRow("string methods without arguments")
        << 6 << let("s", str("abc")).append(onS("indexOf", {})).append(onS("lastIndexOf", {})).append(onS("slice", {}))
                    .append(onS("substr", {})).append(onS("substring", {})).append(onS("charAt", {})).bytes()
        << QStringList{"undefined", "undefined", "undefined", "undefined", "undefined", "a"};
    // In SWF 5 split() without a separator cuts at the comma, giving 2 parts, while an empty
    // separator does not cut, giving 1. A position past the end has code 0.
    QTest::newRow("SWF 5 split and charCodeAt")
        << 5 << let("s", str("a,b")).append(traceOf(Asm().append(call(path("s"), "split", {})).str("length").op(GetMember)))
                    .append(traceOf(Asm().append(call(path("s"), "split", {str("")})).str("length").op(GetMember)))
                    .append(onS("charCodeAt", {num(5)})).bytes()
        << QStringList{"2", "1", "0"};
    // The same calls in SWF 6 turn each answer round: no separator leaves the string whole, an
    // empty one gives its 3 characters, and a code past the end is NaN.
    QTest::newRow("SWF 6 split and charCodeAt")
        << 6 << let("s", str("a,b")).append(traceOf(Asm().append(call(path("s"), "split", {})).str("length").op(GetMember)))
                    .append(traceOf(Asm().append(call(path("s"), "split", {str("")})).str("length").op(GetMember)))
                    .append(onS("charCodeAt", {num(5)})).bytes()
        << QStringList{"1", "3", "NaN"};

    // ---- for-in meets the prototypes' names first, each level newest first
    {
        // InitObject takes its pairs from the top of the stack, so p gets c first, then b, then a,
        // and newest first means a, b, c. The object o inherits from p and then gets its own c
        // and, after it, e.
        Asm a = let("p", Asm().str("a").num(1).str("b").num(2).str("c").num(3).integer(3).op(InitObject))
                    .append(let("o", Asm().str("__proto__").getVar("p").integer(1).op(InitObject)))
                    .append(setMember("o", "c", num(5))).append(setMember("o", "e", num(6)));
        // Enumerate2 leaves the names on the stack above a null that marks the end, so popping
        // them one by one gives the order in which a for-in loop meets them.
        a.getVar("o").op(Enumerate2);
        // Six pops for four names: the fifth takes the closing null, and the sixth finds the stack
        // empty, which reads as undefined. That last one proves that no further name was pushed.
        for (int i = 0; i < 6; ++i)
            a.trace();
        // c occurs in both objects but is listed once, at o's level: a and b come from p, then e
        // and c from o, newest first.
        QTest::newRow("for-in over a prototype chain") << 6 << a.bytes() << QStringList{"a", "b", "e", "c", "null", "undefined"};
    }

    // ---- delete
    QTest::newRow("a function's prototype stays")
        << 8 << Asm().function("F", {}, Asm()).getVar("F").str("prototype").op(Delete).trace()
                    .append(Asm().append(path("F.prototype")).op(TypeOf).trace()).bytes()
        << QStringList{"false", "object"};
    // The object is {c: {a: "1"}}. Delete2 gets the whole path as one string, here mixing a colon
    // and a dot, and must split it to find the owner. Deleting a answers true and the member is
    // gone; a name that does not exist answers false.
    QTest::newRow("Delete2 on a path")
        << 8 << let("o", Asm().str("c").str("a").str("1").integer(1).op(InitObject).integer(1).op(InitObject))
                    .append(Asm().str("o:c.a").op(0x3B).trace()).append(traceOf(path("o.c.a")))
                    .append(Asm().str("o.c.zz").op(0x3B).trace()).bytes()
        << QStringList{"true", "undefined", "false"};

    // ---- super: each constructor's super() runs the one above its own home
    {
        // Pushes an argument count of 0 and then the name "super", the order CallFunction pops
        // them in reverse. The result is dropped so that it does not stay on the stack below the
        // next operands.
        auto superCall = Asm().integer(0).str("super").op(CallFunction).op(Pop);
        Asm a;
        a.function("A", {}, traceOf(str("A")))
            .function("B", {}, Asm().append(superCall).append(traceOf(str("B"))))
            .function("C", {}, Asm().append(superCall).append(traceOf(str("C"))))
            .append(setMember("B", "prototype", make("A"))).append(setMember("C", "prototype", make("B")))
            .append(make("C")).op(Pop);
        // Building the prototypes runs constructors too: new A() traces A, new B() traces A and B,
        // and the final new C() traces A, B and C. If super() looked upward from `this` instead of
        // from the running constructor's home, B's call would reach B again rather than A.
        QTest::newRow("super() up an AS1 chain") << 6 << a.bytes() << QStringList{"A", "A", "B", "A", "B", "C"};
        // A method reached through super.m() runs with the prototype it was found on as its
        // home, so its own super goes one step further up.
        Asm m;
        // A second, separate script. Both prototypes carry a marker n naming their class, and each
        // m traces super.n, so the trace tells from which level `super` starts. The instance gets
        // n = "own", a value that would show up if super.n were read from the object itself.
        m.function("A", {}, Asm()).function("B", {}, Asm())
            .append(setMember("B", "prototype", make("A")))
            .append(Asm().getVar("A").str("prototype").op(GetMember).str("n").str("A").op(SetMember))
            .append(Asm().getVar("B").str("prototype").op(GetMember).str("n").str("B").op(SetMember))
            .append(Asm().getVar("A").str("prototype").op(GetMember).str("m").append(fn({}, traceOf(Asm().getVar("super").str("n").op(GetMember)))).op(SetMember))
            .append(Asm().getVar("B").str("prototype").op(GetMember).str("m")
                        .append(fn({}, traceOf(Asm().getVar("super").str("n").op(GetMember)).append(call(Asm().getVar("super"), "m")).op(Pop))).op(SetMember))
            .append(let("o", make("B"))).append(setMember("o", "n", str("own")))
            .append(call(path("o"), "m")).op(Pop);
        // o.m() is found on B.prototype, so its super.n is "A". It then calls super.m(), found on
        // A.prototype, whose super lies above A, where no n exists: "undefined". Had the home
        // stayed at B.prototype, the second trace would be "A" again.
        QTest::newRow("super.m() moves the home up") << 6 << m.bytes() << QStringList{"A", "undefined"};
        // The prototype super() starts from is `this`'s when the call happens.
        QTest::newRow("super() follows a __proto__ changed before it")
            << 6 << Asm().function("F", {}, traceOf(str("F"))).function("G", {}, traceOf(str("G")))
                        .append(let("p", make("Object"))).append(setMember("p", "__constructor__", Asm().getVar("F")))
                        .function("T", {}, setMember("this", "__proto__", Asm().getVar("p")).append(superCall))
                        .append(setMember("T", "prototype", make("Object")))
                        .append(Asm().getVar("T").str("prototype").op(GetMember).str("__constructor__").getVar("G").op(SetMember))
                        .append(make("T")).op(Pop).bytes()
            << QStringList{"F"};
        // Built-in classes reached through super() set up the object being built.
        auto subclass = [&](const QString &name, const QString &base, const QList<Asm> &args) {
            // Defines a class whose constructor traces the result of super(args), then links it to
            // its base with Extends. The link has to come before the first `new`, since super()
            // finds the base through it.
            return Asm().function(name, {}, traceOf(pushArgs(args).str("super").op(CallFunction)))
                .append(Asm().getVar(name).getVar(base).op(Extends));
        };
        // The first trace of each class comes from inside the constructor: "5", "abc" and "x,y".
        // The later ones use the finished object, which must hold the base's inner value: n plus 1
        // is 6 although typeof n is "object", s has length 3, and shift() on l takes "x" and
        // leaves length 1.
        QTest::newRow("super() into Number, String and Array")
            << 6 << subclass("N", "Number", {num(5)}).append(let("n", make("N"))).append(traceOf(path("n").append(num(1)).op(0x47)))
                        .append(traceOf(path("n").op(TypeOf)))
                        .append(subclass("S", "String", {str("abc")})).append(let("s", make("S"))).append(traceOf(path("s.length")))
                        .append(traceOf(call(path("s"), "charAt", {num(1)})))
                        .append(subclass("L", "Array", {str("x"), str("y")})).append(let("l", make("L")))
                        .append(traceOf(call(path("l"), "shift"))).append(traceOf(path("l.length"))).bytes()
            << QStringList{"5", "6", "object", "abc", "3", "b", "x,y", "x", "1"};
        // Above T's own prototype nothing is left to construct, so both reading super.__proto__
        // and calling super() give undefined, and the script runs on without an error.
        QTest::newRow("super of a top class has no __proto__")
            << 6 << Asm().function("T", {}, traceOf(Asm().getVar("super").str("__proto__").op(GetMember))
                                          .append(traceOf(Asm().integer(0).str("super").op(CallFunction))))
                        .append(make("T")).op(Pop).bytes()
            << QStringList{"undefined", "undefined"};
    }

    // ---- DefineFunction2: a suppressed or preloaded `this` is no variable; suppressing wins
    // over preloading except for `arguments`
    {
        // Looks at three places: the variable `this`, then registers 1 and 2, which the preloads
        // fill in the order `this`, arguments.
        auto body = Asm().getVar("this").trace().reg(1).trace().reg(2).trace();
        // Called as o.f(7). The function has no `this` variable of its own, so the name resolves
        // outside it to the main timeline, "_level0". Register 1 stays undefined because `this` is
        // suppressed, while register 2 holds the arguments array, whose text is "7", though that
        // is suppressed as well.
        QTest::newRow("preload and suppress this and arguments")
            << 7 << let("o", Asm().integer(0).op(InitObject))
                        .append(setMember("o", "f", Asm().function2(QString(), 3, 0x01 | 0x02 | 0x04 | 0x08, {}, body)))
                        .append(Asm().integer(7).integer(1).getVar("o").str("f").op(CallMethod).op(Pop)).bytes()
            << QStringList{"_level0", "undefined", "7"};
    }

    // ---- re-entry of setters, getters and watchers through their own property: SWF 7 lets
    // them nest to a fixed depth, earlier movies not at all; past that the property acts as
    // its stored value
    auto counter = [](const QString &obj, const QString &prop) {
        // n = n + 1; obj.prop = v (v is the first argument)
        return let("n", Asm().getVar("n").num(1).op(Add2)).append(setMember(obj, prop, Asm().getVar("v")));
    };
    // The setter adds 1 to n and writes its own property again, so n ends as the number of setter
    // runs. It has no condition of its own to stop on; the depth limit alone ends it.
    auto selfSetter = let("n", num(0)).append(let("o", Asm().integer(0).op(InitObject)))
                          .append(call(path("o"), "addProperty", {str("p"), fn({}, Asm().num(1).op(Return)), fn({"v"}, counter("o", "p"))})).op(Pop)
                          .append(setMember("o", "p", num(5))).append(traceOf(Asm().getVar("n")));
    // 65 is the outer run and 64 nested ones; the next write goes to the stored value without
    // calling the setter.
    QTest::newRow("setter re-entry in SWF 7") << 7 << selfSetter.bytes() << QStringList{"65"};
    QTest::newRow("setter re-entry in SWF 6") << 6 << selfSetter.bytes() << QStringList{"1"};
    // The watcher counts in the same way but must also return v, because a watcher's result is
    // what gets stored. Tracing o.p at the end checks that 5 survives the unwinding.
    auto selfWatcher = let("n", num(0)).append(let("o", Asm().integer(0).op(InitObject)))
                           .append(call(path("o"), "watch", {str("p"), fn({"name", "old", "v"}, counter("o", "p").getVar("v").op(Return))})).op(Pop)
                           .append(setMember("o", "p", num(5))).append(traceOf(Asm().getVar("n"))).append(traceOf(path("o.p")));
    QTest::newRow("watcher re-entry in SWF 7") << 7 << selfWatcher.bytes() << QStringList{"65", "5"};
    QTest::newRow("watcher re-entry in SWF 6") << 6 << selfWatcher.bytes() << QStringList{"1", "5"};
    // A getter that writes its property and a setter that reads it share one depth.
    auto bump = let("n", Asm().getVar("n").num(1).op(Add2));
    // Writing p runs the setter, which reads p, which runs the getter, which writes p, and so on.
    // n counts the runs of both. It is set back to 0 before the second half, which starts the same
    // chain with a read.
    auto crossed = let("n", num(0)).append(let("o", Asm().integer(0).op(InitObject)))
                       .append(call(path("o"), "addProperty", {str("p"), fn({}, Asm().append(bump).append(setMember("o", "p", str("h"))).str("e").op(Return)),
                                                               fn({"v"}, Asm().append(bump).append(path("o.p")).op(Pop))})).op(Pop)
                       .append(setMember("o", "p", num(5))).append(traceOf(Asm().getVar("n")))
                       .append(let("n", num(0))).append(traceOf(path("o.p"))).append(traceOf(Asm().getVar("n")));
    // The sum of both kinds of run is again 65; separate depths for getter and setter would let
    // the chain go on further. The read gives "e", since the outermost getter still returns its
    // own value whatever happened below it.
    QTest::newRow("getter and setter nest together in SWF 7") << 7 << crossed.bytes() << QStringList{"65", "e", "65"};
    // Here the first accessor is also the last: the setter's read of p, or the getter's write to
    // it, goes straight to the stored value, so n is 1 in both halves.
    QTest::newRow("getter and setter nest together in SWF 6") << 6 << crossed.bytes() << QStringList{"1", "e", "1"};
    // o.p exists before addProperty replaces it, and the old value is kept behind the accessor.
    // The getter reads o.p itself, so the innermost read, past the limit, finds "old", and each
    // getter hands it outward.
    QTest::newRow("a getter too deep reads the value addProperty kept")
        << 7 << let("o", Asm().str("p").str("old").integer(1).op(InitObject))
                    .append(call(path("o"), "addProperty", {str("p"), fn({}, path("o.p").op(Return)), Asm().null()})).op(Pop)
                    .append(traceOf(path("o.p"))).bytes()
        << QStringList{"old"};
    // o has no x of its own when the write comes, so the watcher's old value is looked up through
    // the chain and is 3, from b. The value it returns, 4, is then what o.x reads.
    QTest::newRow("a watcher sees the old value on the prototype")
        << 7 << let("b", Asm().str("x").num(3).integer(1).op(InitObject))
                    .append(let("o", Asm().str("__proto__").getVar("b").integer(1).op(InitObject)))
                    .append(call(path("o"), "watch", {str("x"), fn({"name", "old", "v"}, Asm().getVar("old").trace().getVar("v").op(Return))})).op(Pop)
                    .append(setMember("o", "x", num(4))).append(traceOf(path("o.x"))).bytes()
        << QStringList{"3", "4"};
    // The lookup of a missing name can never reach the end of a chain that leads back to o. It
    // stops the running actions, so neither the value of o.missing nor "b" is traced.
    QTest::newRow("a prototype loop ends the action list")
        << 7 << let("o", Asm().integer(0).op(InitObject)).append(setMember("o", "__proto__", Asm().getVar("o")))
                    .append(traceOf(str("a"))).append(traceOf(path("o.missing"))).append(traceOf(str("b"))).bytes()
        << QStringList{"a"};

    // ---- Math converts its first two arguments, in order, and ignores the rest
    {
        // Makes an object whose valueOf traces its name before returning v. Each conversion thus
        // leaves a mark in the output, which shows both the order of conversions and whether one
        // took place.
        auto loud = [](const QString &name, double v) {
            return Asm().str("valueOf").append(fn({}, Asm().str(name).trace().num(v).op(Return))).integer(1).op(InitObject);
        };
        // The arguments are pushed last to first, so A = 3 and B = 2 are the first two and C = 1
        // the third. The result is 2 and "C" is not traced, so C was never converted. abs converts
        // E without using it, max(5) is NaN for lack of a second number, and max() is -Infinity.
        QTest::newRow("Math argument conversion")
            << 7 << Asm().append(loud("C", 1)).append(loud("B", 2)).append(loud("A", 3)).integer(3).getVar("Math").str("min").op(CallMethod).trace()
                        .append(traceOf(call(path("Math"), "abs", {loud("D", -4), loud("E", 0)})))
                        .append(traceOf(call(path("Math"), "max", {num(5)}))).append(traceOf(call(path("Math"), "max", {}))).bytes()
            << QStringList{"A", "B", "2", "D", "E", "4", "NaN", "-Infinity"};
        // Subtract and StringAdd convert the top operand first; Add the lower one.
        QTest::newRow("SWF 4 operator conversion order")
            << 7 << Asm().append(loud("x", 5)).append(loud("y", 2)).op(0x0B).trace()
                        .append(loud("x", 5)).append(loud("y", 2)).op(0x0A).trace().bytes()
            << QStringList{"y", "x", "3", "x", "y", "7"};
    }

    // ---- numbered natives
    QTest::newRow("ASnative")
        << 8 << Asm().str("hi").integer(1).append(callFn("ASnative", {num(100), num(4.5)})).undef().op(CallMethod).op(Pop)
                    .append(traceOf(callFn("ASnative", {num(100)}))).append(traceOf(callFn("ASnative", {str("x"), num(0)})))
                    .append(traceOf(pushArgs({num(1)}).append(callFn("ASnative", {num(200), num(99)})).undef().op(CallMethod)))
                    .append(let("o", Asm().integer(0).op(InitObject)))
                    .append(callFn("ASSetNative", {path("o"), num(200), str("mn,,sn"), num(1)})).op(Pop)
                    .append(traceOf(call(path("o"), "mn", {num(4), num(2)}))).append(traceOf(call(path("o"), "sn", {num(0)}))).bytes()
        << QStringList{"hi", "undefined", "undefined", "NaN", "2", "0"};
    {
        // A version prefix is cut off the name and hides a new property from older movies;
        // one the object already owns keeps its flags. Accessors replace the flags too.
        auto typeOf = [](const Asm &v) { return traceOf(Asm().append(v).op(TypeOf)); };
        auto o = [](const QString &n) { return Asm().getVar("o").str(n).op(GetMember); };
        // In SWF 7 "7g" is visible as g, while i and j, from "9i" and "10j", are hidden. "8h"
        // stays visible because o already owned h. 2 is no known prefix, so "2b" keeps its full
        // name, and "11k" loses just its first 1 and becomes "1k". In the second half the accessor
        // for "8h" does hide the owned h.
        QTest::newRow("ASSetNative version prefixes")
            << 7 << let("o", Asm().str("h").str("own").integer(1).op(InitObject))
                        .append(callFn("ASSetNative", {path("o"), num(200), str("1a,2b,7g,8h,9i,10j,11k")})).op(Pop)
                        .append(typeOf(o("a"))).append(typeOf(o("2b"))).append(typeOf(o("g"))).append(typeOf(o("h")))
                        .append(typeOf(o("i"))).append(typeOf(o("j"))).append(typeOf(o("1k")))
                        .append(let("o", Asm().str("h").str("own").integer(1).op(InitObject)))
                        .append(callFn("ASSetNativeAccessor", {path("o"), num(200), str("a,8h")})).op(Pop)
                        .append(traceOf(o("a"))).append(typeOf(o("h"))).append(typeOf(callFn("ASSetNativeAccessor", {}))).bytes()
            << QStringList{"function", "function", "function", "function", "undefined", "undefined", "function",
                           "NaN", "undefined", "function"};
    }
    // The value is kept as given, with no conversion to an object, and so is a primitive prototype
    // that `new` passes on. Lookup has nothing to follow there, which is why toString is undefined
    // on an object whose __proto__ is true.
    QTest::newRow("a primitive __proto__ reads back")
        << 7 << let("o", Asm().integer(0).op(InitObject)).append(setMember("o", "__proto__", Asm().boolean(true)))
                    .append(traceOf(Asm().append(path("o.__proto__")).op(TypeOf))).append(traceOf(path("o.toString")))
                    .append(setMember("o", "__proto__", Asm().null())).append(traceOf(path("o.__proto__")))
                    .append(let("F", fn({}, Asm()))).append(setMember("F", "prototype", num(5)))
                    .append(traceOf(Asm().append(make("F")).str("__proto__").op(GetMember).op(TypeOf))).bytes()
        << QStringList{"boolean", "undefined", "null", "number"};
    {
        // Add asks a Date for its text from SWF 6 on, and only for that.
        auto ret = [](const QString &v) { return fn({}, Asm().str(v).op(Return)); };
        // Three sums in a fixed order: "" + d with both methods replaced, "" + d once toString is
        // undefined, and d + 1 in that same state. The marks T and V tell which method was asked.
        const Asm dates = let("d", make("Date", {num(0)})).append(setMember("d", "toString", ret("T")))
                              .append(setMember("d", "valueOf", ret("V"))).append(traceOf(Asm().str("").append(path("d")).op(Add2)))
                              .append(setMember("d", "toString", Asm().undef())).append(traceOf(Asm().str("").append(path("d")).op(Add2)))
                              .append(traceOf(Asm().append(path("d")).num(1).op(Add2)));
        // Without a usable toString the text is "undefined" and valueOf is not tried instead; d +
        // 1 then becomes NaN rather than "V1".
        QTest::newRow("Date adds as text in SWF 7") << 7 << dates.bytes() << QStringList{"T", "undefined", "NaN"};
        QTest::newRow("Date adds as its value in SWF 5") << 5 << dates.bytes() << QStringList{"V", "V", "V1"};
    }
    // p is the control: a name nobody set has type "undefined", so "null" for o shows that the
    // variable exists.
    QTest::newRow("the player leaves a global o set to null")
        << 8 << traceOf(Asm().getVar("o").op(TypeOf)).append(traceOf(Asm().getVar("p").op(TypeOf))).bytes()
        << QStringList{"null", "undefined"};

    // ---- call and apply without an object run on _global; apply takes any list with a length
    {
        // Traces whether `this` is _global and then the number of arguments, so each call adds two
        // lines.
        auto isGlobal = fn({}, Asm().getVar("this").getVar("_global").op(0x66).trace().append(path("arguments.length")).trace());
        // The second call passes {length: 2}, an object without elements, and the function still
        // receives 2 arguments. The last one passes Math as the object, so the comparison turns
        // false and shows that the fallback is limited to null and undefined.
        QTest::newRow("call and apply")
            << 7 << let("f", isGlobal).append(call(path("f"), "call", {Asm().null()})).op(Pop)
                        .append(call(path("f"), "apply", {Asm().undef(), Asm().str("length").num(2).integer(1).op(InitObject)})).op(Pop)
                        .append(call(path("f"), "call", {path("Math")})).op(Pop).bytes()
            << QStringList{"true", "0", "true", "2", "false", "0"};
    }

    // ---- a path's variable follows its last colon or dot unless the path has slashes
    QTest::newRow("colon then dots in a path")
        << 7 << let("o", Asm().str("p").str("v").integer(1).op(InitObject))
                    .append(traceOf(Asm().getVar("_level0:o.p"))).append(traceOf(Asm().getVar("_level0:_root.o.p")))
                    .append(let("_level0:_root.o.q", num(2))).append(traceOf(path("o.q")))
                    .append(let("/:o.p", num(3))).append(traceOf(Asm().getVar("/:o.p"))).append(traceOf(path("o.p"))).bytes()
        << QStringList{"v", "v", "2", "3", "v"};

    // ---- StartDrag takes its rectangle only when the constrain flag is 1
    for (const auto &[flag, left] : {std::pair{1.0, "under"}, std::pair{7.0, "bottom"}, std::pair{0.0, "bottom"}}) {
        // "under" lies below four rectangle values, and the trace after the action pops whatever
        // is on top. If the rectangle was consumed that is "under"; if it was left alone, it is
        // "bottom". The flag 7 checks that a value other than 0 is not enough.
        const Asm drag = Asm().str("under").str("left").str("top").str("right").str("bottom")
                             .num(flag).num(0).str("").op(0x27).trace();
        QTest::newRow(qPrintable(QStringLiteral("StartDrag constrain %1").arg(flag))) << 7 << drag.bytes() << QStringList{left};
    }

    // ---- instanceof follows the interfaces an interface extends
    QTest::newRow("interfaces of interfaces")
        << 7 << Asm().function("Red", {}, Asm()).function("Pink", {}, Asm()).function("K", {}, Asm())
                    .getVar("Red").integer(1).getVar("Pink").op(0x2C)
                    .getVar("Pink").integer(1).getVar("K").op(0x2C)
                    .append(make("K")).getVar("Red").op(0x54).trace().bytes()
        << QStringList{"true"};
}

// Plays one row. A new Movie is made for each, as some scripts overwrite globals such as
// _global.Number that other rows depend on.
void TestAvm1Core::scripts()
{
    QFETCH(int, version);
    QFETCH(QByteArray, code);
    QFETCH(QStringList, traces);
    Movie m(version);
    // Compares the whole list, so a missing, surplus or misplaced trace fails the row as a wrong
    // value does.
    QCOMPARE(m.run(code), traces);
}

QTEST_GUILESS_MAIN(TestAvm1Core)
#include "tst_avm1core.moc"
