// The built-in library: each family of built-ins on small scripts built in code, and a movie
// made with the movie tool that uses intervals, a key listener, the drawing API,
// attachMovie and a class with a subclass, played by the real player.
#include "ScriptDemo.h"
#include "script.h"
#include "swf/avm1/lib.h"
#include "swf/avm1/vm.h"
#include "swf/format/writer.h"
#include "swf/player/player.h"

#include <QtTest>

using namespace swf::avm1;
using namespace avm1test;


// Qt Test pairs each slot ending in _data with the slot of the same name. The _data slot assembles
// bytecode with Asm and stores it beside the traces it should give. The other slot then runs once
// per row and compares what a Movie traced. The three slots without rows drive the timers, the
// dates and a complete player directly. Results are read mainly as traced text, so a value's
// string form is tested along with the value.
class TestAvm1Library : public QObject {
    Q_OBJECT
private slots:
    void builtins_data();
    void builtins();
    void timersRunOnThePlayersClock();
    void dateInLocalTime();
    void localConnectionCalls_data();
    void localConnectionCalls();
    void scriptDemoMoviePlays();
};

void TestAvm1Library::builtins_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("expected");
    // Flattens the assembled script to bytes, since the column holds a QByteArray. The expected
    // list is compared in trace order, so a missing, extra or swapped trace fails the row.
    auto row = [](const char *name, const Asm &a, const QStringList &expected) {
        QTest::newRow(name) << a.bytes() << expected;
    };

    // ---- flash.geom
    row("point arithmetic and length",
        Asm().append(let("p", make("flash.geom.Point", {num(3), num(4)})))
            .append(traceOf(path("p.length")))
            .append(traceOf(call(path("p"), "add", {make("flash.geom.Point", {num(1), str("2")})})))
            .append(traceOf(call(path("p"), "subtract", {Asm().undef()})))
            .append(traceOf(call(path("flash.geom.Point"), "interpolate",
                                 {make("flash.geom.Point", {num(-100), num(-200)}), make("flash.geom.Point", {num(100), num(200)}), num(0.25)}))),
        {"5", "(x=4, y=42)", "(x=NaN, y=NaN)", "(x=50, y=100)"});
    // Setting left moves that edge and keeps the right one: the right edge stays at 1 + 10 = 11,
    // so left 5 leaves a width of 6. The intersection then runs from 10 to 11 across and from 10
    // to 22 down. The point (5, 2) is the top left corner itself, which counts as inside.
    row("rectangle edges and set operations",
        Asm().append(let("r", make("flash.geom.Rectangle", {num(1), num(2), num(10), num(20)})))
            .append(Asm().append(path("r")).str("left").num(5).op(SetMember))
            .append(traceOf(path("r")))
            .append(traceOf(path("r.bottomRight")))
            .append(traceOf(call(path("r"), "union", {make("flash.geom.Rectangle", {num(0), num(0), num(1), num(1)})})))
            .append(traceOf(call(path("r"), "intersection", {make("flash.geom.Rectangle", {num(10), num(10), num(100), num(100)})})))
            .append(traceOf(call(path("r"), "intersects", {make("flash.geom.Rectangle", {num(20), num(0), num(5), num(5)})})))
            .append(traceOf(call(path("r"), "containsPoint", {make("flash.geom.Point", {num(5), num(2)})}))),
        {"(x=5, y=2, w=6, h=20)", "(x=11, y=22)", "(x=0, y=0, w=11, h=22)", "(x=10, y=10, w=1, h=12)", "false", "true"});
    // A translation after a scale is not scaled, so tx stays 10, and (1, 1) maps to (1*2 + 10, 1*3
    // - 5) = (12, -2). The inverted matrix takes that point back to (1, 1). With no arguments the
    // constructor gives the identity, but with some it leaves the others undefined.
    row("matrix composition and inverse",
        Asm().append(let("m", make("flash.geom.Matrix")))
            .append(call(path("m"), "scale", {num(2), num(3)})).op(Pop)
            .append(call(path("m"), "translate", {num(10), num(-5)})).op(Pop)
            .append(traceOf(path("m")))
            .append(traceOf(call(path("m"), "transformPoint", {make("flash.geom.Point", {num(1), num(1)})})))
            .append(call(path("m"), "invert")).op(Pop)
            .append(traceOf(call(path("m"), "transformPoint", {make("flash.geom.Point", {num(12), num(-2)})})))
            .append(traceOf(make("flash.geom.Matrix", {num(1), num(2)}))),
        {"(a=2, b=0, c=0, d=3, tx=10, ty=-5)", "(x=12, y=-2)", "(x=1, y=1)",
         "(a=1, b=2, c=undefined, d=undefined, tx=undefined, ty=undefined)"});
    // The argument's transform applies first, so its offset is scaled by the receiver's
    // multiplier: 10 + 0.5*4 = 12, where the opposite order would give 10*2 + 4 = 24. Setting rgb
    // stores the colour in the offsets and clears the colour multipliers, hence the 0 for green;
    // 0x123456 is 1193046.
    row("colour transform concat and rgb",
        Asm().append(let("c", make("flash.geom.ColorTransform", {num(0.5), num(1), num(1), num(1), num(10)})))
            .append(call(path("c"), "concat", {make("flash.geom.ColorTransform", {num(2), num(1), num(1), num(1), num(4)})})).op(Pop)
            .append(traceOf(path("c.redMultiplier"))).append(traceOf(path("c.redOffset")))
            .append(Asm().append(path("c")).str("rgb").num(0x123456).op(SetMember))
            .append(traceOf(path("c.rgb"))).append(traceOf(path("c.greenMultiplier"))),
        {"1", "12", "1193046", "0"});

    // ---- arrays: elements are properties under a 32-bit length; the methods are generic
    auto setAt = [](const char *obj, const char *key, const Asm &v) { return Asm().append(path(obj)).str(key).append(v).op(0x4F); };
    // Writing index n raises the length to n + 1 in signed 32-bit arithmetic, so 2147483647 wraps
    // it to -2147483648, and the elements go as with any lower length. Index -3 is then above that
    // length and raises it to -2. A constructor given -1 keeps it as the length.
    row("array length wraps and a lower length deletes elements",
        Asm().append(let("a", array({str("x"), str("y")})))
            .append(setAt("a", "5", str("z"))).append(traceOf(path("a.length")))
            .append(setAt("a", "length", num(1))).append(traceOf(path("a.1"))).append(traceOf(path("a.5")))
            .append(setAt("a", "2147483647", num(1))).append(traceOf(path("a.length"))).append(traceOf(path("a.0")))
            .append(setAt("a", "-3", num(1))).append(traceOf(path("a.length")))
            .append(traceOf(Asm().append(make("Array", {num(-1)})).str("length").op(0x4E))),
        {"6", "undefined", "undefined", "-2147483648", "undefined", "-2", "-1"});
    // The count 3 before opcode 0x43 is the number of name and value pairs in the object literal.
    // The methods must write length back as well as the elements: push makes it 3, splice takes
    // "c" off the front and makes it 2, and shift moves "a" down to index 0.
    row("array methods on an object with a length",
        Asm().append(let("o", Asm().str("0").str("a").str("1").str("b").str("length").num(2).integer(3).op(0x43)))
            .append(traceOf(call(path("Array.prototype.push"), "call", {path("o"), str("c")})))
            .append(traceOf(path("o.length")))
            .append(call(path("Array.prototype.reverse"), "call", {path("o")})).op(Pop)
            .append(traceOf(call(path("Array.prototype.join"), "call", {path("o"), str("-")})))
            .append(traceOf(call(path("Array.prototype.splice"), "call", {path("o"), num(0), num(1)})))
            .append(traceOf(path("o.0"))).append(traceOf(path("o.length")))
            .append(traceOf(call(path("Array.prototype.shift"), "call", {path("o")})))
            .append(traceOf(path("o.0"))),
        {"3", "3", "c-b-a", "c", "b", "2", "b", "a"});
    // Opcode 0x44 is typeof, which would give "object" if splice returned an empty array. An
    // undefined count is not the same as a missing one: splice(-2) counts back from the end to
    // index 1 and, with no count, removes everything from there.
    row("splice without a start, or with an undefined or negative count, changes nothing",
        Asm().append(let("a", array({num(1), num(2), num(3)})))
            .append(traceOf(Asm().append(call(path("a"), "splice")).op(0x44)))
            .append(traceOf(Asm().append(call(path("a"), "splice", {num(1), Asm().undef()})).op(0x44)))
            .append(traceOf(Asm().append(call(path("a"), "splice", {num(1), num(-1)})).op(0x44)))
            .append(traceOf(path("a")))
            .append(traceOf(call(path("a"), "splice", {num(-2)})))
            .append(traceOf(path("a"))),
        {"undefined", "undefined", "undefined", "1,2,3", "2,3", "1"});

    // ---- Array.sort and sortOn
    const QList<Asm> mixed = {num(4), num(1), num(3), num(22), num(2), num(3)};
    // The flags are bits: 1 ignores case, 2 is descending, 4 demands unique items, 8 returns
    // indexes and 16 compares as numbers. Without 16 the items compare as text, which puts 22
    // before 3. The two 3s make the unique sort return 0. In the index result, "a" was at 2, "b"
    // at 3, "c" at 1 and "d" at 0. An argument that is not a number gives undefined.
    row("sort flags",
        Asm().append(traceOf(call(array(mixed), "sort")))
            .append(traceOf(call(array(mixed), "sort", {num(16 | 2)})))
            .append(traceOf(call(array(mixed), "sort", {num(4)})))
            .append(traceOf(call(array({str("d"), str("c"), str("a"), str("b")}), "sort", {num(8)})))
            .append(traceOf(call(array({str("b"), str("A"), str("c")}), "sort", {num(1)})))
            .append(traceOf(call(array({num(1), num(2)}), "sort", {Asm().boolean(true)}))),
        {"1,2,22,3,3,4", "22,4,3,3,2,1", "0", "2,3,1,0", "A,b,c", "undefined"});
    // The sort is not stable: equal items come out in the order its partitioning leaves.
    row("equal items under the player's quicksort",
        Asm().append(traceOf(call(array({str("Tb"), str("ab"), str("AB"), str("tb")}), "sort", {num(1)})))
            .append(traceOf(call(array({str("ab"), str("AB"), str("Tb"), str("tb")}), "sort", {num(1)}))),
        {"AB,ab,Tb,tb", "ab,AB,Tb,tb"});
    {
        // A long list that is already in order still sorts in reasonable time.
        Asm body = call(path("a"), "push", {Asm().getVar("i").num(-1).op(0x0C)}).op(Pop)
                       .append(let("i", Asm().getVar("i").num(1).op(Add2)));
        // The loop test is i < 5000 followed by a logical not, so the branch is taken when the
        // loop is finished.
        Asm loop = Asm().getVar("i").num(5000).op(0x48).op(0x12);
        // A jump action takes 5 bytes: opcode, two bytes of length and two of offset. The exit
        // must pass the body and the jump that closes the loop, hence the extra 5.
        loop.branchIf(int(body.size()) + 5).append(body);
        // Offsets count from the end of the jump, so going back to the test means crossing all
        // that is in the loop so far plus the jump's own 5 bytes. The size is read before the jump
        // is appended.
        loop.jump(-(int(loop.size()) + 5));
        // The body pushes i * -1, so the array holds 0 down to -4999, which is already the order
        // that a numeric descending sort asks for. Ordered input is the case where a quicksort
        // with a poor pivot takes quadratic time or recurses deeply.
        row("a long ordered list",
            Asm().append(let("a", array({}))).append(let("i", num(0))).append(loop)
                .append(call(path("a"), "sort", {num(16 | 2)})).op(Pop)
                .append(traceOf(Asm().append(path("a")).integer(0).op(GetMember)))
                .append(traceOf(Asm().append(path("a")).integer(4999).op(GetMember))),
            {"0", "-4999"});
    }
    // The 2 is the number of name and value pairs that opcode 0x43 takes off the stack.
    auto person = [](const char *name, double age) {
        return Asm().str("name").str(name).str("age").num(age).integer(2).op(0x43);
    };
    // Looks up people when the script runs, so the same code placed after a sort sees the new
    // order.
    auto nameAt = [](int i) { return Asm().append(path("people")).integer(i).op(GetMember).str("name").op(GetMember); };
    // The array of options gives one set of flags per field: age as a number, then name as text to
    // settle the tie at 30, giving cy, al, bo. As text, "30" would come before "4". The second
    // sort returns indexes and leaves the array alone, so cy is still first afterwards.
    row("sortOn fields and options",
        Asm().append(let("people", array({person("bo", 30), person("al", 30), person("cy", 4)})))
            .append(call(path("people"), "sortOn", {array({str("age"), str("name")}), array({num(16), num(0)})})).op(Pop)
            .append(traceOf(nameAt(0).append(nameAt(1)).op(Add2).append(nameAt(2)).op(Add2)))
            .append(traceOf(call(path("people"), "sortOn", {str("age"), num(16 | 2 | 8)})))
            .append(traceOf(nameAt(0))),
        {"cyalbo", "2,1,0", "cy"});
    // x has a name of its own but gets age 1 from its prototype. If the sort followed the
    // prototype chain, 1 would come before 5 and the result would be "xy".
    row("sortOn reads only own fields",
        Asm().append(let("x", Asm().str("name").str("x").integer(1).op(0x43)))
            .append(Asm().append(path("x")).str("__proto__").append(person("base", 1)).op(SetMember))
            .append(let("people", array({person("y", 5), path("x")})))
            .append(call(path("people"), "sortOn", {str("age"), num(16)})).op(Pop)
            .append(traceOf(nameAt(0).append(nameAt(1)).op(Add2))),
        {"yx"});

    // ---- Object.watch
    // function (prop, oldVal, newVal) { if (newVal < 10) return newVal; return 10; }
    Asm ceiling = Asm().num(10).op(0x3E);
    // The branch skips exactly the bytes of ceiling, so that block has to be assembled first. When
    // newVal is below 10 control lands on the second return, otherwise it falls into ceiling and
    // returns 10.
    Asm clamp = Asm().getVar("newVal").num(10).op(0x48).branchIf(ceiling.size()).append(ceiling).getVar("newVal").op(0x3E);
    // A callback that is not a function is refused with false. The value the callback returns is
    // what gets stored, so 50 becomes 10 while the watch is on and stays 50 once it is off.
    // unwatch returns true when there was a watch to remove, and false the second time.
    row("watch decides the stored value",
        Asm().append(let("o", make("Object")))
            .append(traceOf(call(path("o"), "watch", {str("v"), Asm().boolean(true)})))
            .append(call(path("o"), "watch", {str("v"), Asm().function(QString(), {"prop", "oldVal", "newVal"}, clamp)})).op(Pop)
            .append(Asm().append(path("o")).str("v").num(5).op(SetMember)).append(traceOf(path("o.v")))
            .append(Asm().append(path("o")).str("v").num(50).op(SetMember)).append(traceOf(path("o.v")))
            .append(traceOf(call(path("o"), "unwatch", {str("v")})))
            .append(Asm().append(path("o")).str("v").num(50).op(SetMember)).append(traceOf(path("o.v")))
            .append(traceOf(call(path("o"), "unwatch", {str("v")}))),
        {"false", "5", "10", "true", "50", "false"});

    // ---- AsBroadcaster, Key, Mouse, Stage
    Asm heard;
    heard.str("heard ").getVar("a").op(Add2).trace();
    // Adding the same listener twice registers it once: a single "heard 1" comes out, and one
    // removal is enough to silence the second broadcast and empty the list.
    row("broadcaster listeners",
        Asm().append(let("b", make("Object")))
            .append(call(path("AsBroadcaster"), "initialize", {path("b")})).op(Pop)
            .append(let("l", make("Object")))
            .append(Asm().append(path("l")).str("onPing").function(QString(), {"a"}, heard).op(SetMember))
            .append(call(path("b"), "addListener", {path("l")})).op(Pop)
            .append(call(path("b"), "addListener", {path("l")})).op(Pop)
            .append(call(path("b"), "broadcastMessage", {str("onPing"), num(1)})).op(Pop)
            .append(traceOf(call(path("b"), "removeListener", {path("l")})))
            .append(traceOf(call(path("b"), "removeListener", {path("l")})))
            .append(call(path("b"), "broadcastMessage", {str("onPing"), num(2)})).op(Pop)
            .append(traceOf(path("b._listeners.length"))),
        {"heard 1", "true", "false", "0"});
    auto setStage = [](const char *prop, const Asm &v) { return Asm().append(path("Stage")).str(prop).append(v).op(SetMember); };
    // Align keeps the letters it knows, in any case, and returns them in the order L, T, R, B. The
    // boolean becomes the text "true", whose t and r give "TR". Scale mode also ignores case but
    // returns its own spelling, and an unknown mode falls back to showAll.
    row("stage align and scale mode",
        Asm().append(setStage("align", str("bTl"))).append(traceOf(path("Stage.align")))
            .append(setStage("align", Asm().boolean(true))).append(traceOf(path("Stage.align")))
            .append(setStage("scaleMode", str("NOSCALE"))).append(traceOf(path("Stage.scaleMode")))
            .append(setStage("scaleMode", str("stretch"))).append(traceOf(path("Stage.scaleMode")))
            .append(traceOf(path("Key.LEFT"))).append(traceOf(call(path("Key"), "isDown", {num(37)}))),
        {"LTB", "TR", "noScale", "showAll", "37", "false"});
    // Calling a method with an undefined name on super runs the parent constructor, with 0 as the
    // argument count; its result is the "undefined" traced while Sub is being constructed. Opcode
    // 0x69 makes Sub extend NetConnection and must run before the first Sub is made, because it
    // replaces the prototype.
    row("a net connection starts unconnected, subclassed too",
        Asm().append(traceOf(make("NetConnection").str("isConnected").op(GetMember)))
            .append(let("Sub", Asm().function(QString(), {}, Asm().integer(0).getVar("super").undef().op(CallMethod).trace())))
            .append(Asm().getVar("Sub").getVar("NetConnection").op(0x69))
            .append(traceOf(make("Sub").str("isConnected").op(GetMember))),
        {"false", "undefined", "false"});
}

void TestAvm1Library::builtins()
{
    QFETCH(QByteArray, code);
    QFETCH(QStringList, expected);
    // A new Movie per row keeps variables apart, since the rows reuse names such as a, o and
    // people.
    Movie m;
    QCOMPARE(m.run(code), expected);
}

// Intervals and timeouts run when the player's clock reaches them, an interval again and
// again until cleared, each with the arguments it was given.
void TestAvm1Library::timersRunOnThePlayersClock()
{
    Movie m;
    Asm say;
    say.getVar("what").trace();
    // The first two ids are 1 and 2, and a first argument that cannot be called yields undefined
    // instead of an id. No callback runs during the script itself, so the traces hold just these
    // three values.
    m.run(Asm()
              .append(let("every", callFn("setInterval", {Asm().function(QString(), {"what"}, say), num(100), str("interval")})))
              .append(let("once", callFn("setTimeout", {Asm().function(QString(), {"what"}, say), num(150), str("timeout")})))
              .append(traceOf(callFn("setInterval", {num(1), num(100)})))
              .append(traceOf(path("every"))).append(traceOf(path("once"))));
    QCOMPARE(m.traces, QStringList({"undefined", "1", "2"}));
    QStringList heard;
    // From here traces go to this local list, so what the callbacks say is kept apart from the ids
    // traced above.
    m.vm.onTrace = [&heard](const QString &s) { heard << s; };
    // Times are in milliseconds. Nothing is due at 50 or 199; the interval runs at 100 and 200,
    // and the timeout set for 150 runs at 160. At 450 the interval is due for both 300 and 400 but
    // runs once.
    for (double t : {50.0, 100.0, 160.0, 199.0, 200.0, 450.0})
        m.vm.runTimers(t);
    // One run per turn at most, however late the turn.
    QCOMPARE(heard, QStringList({"interval", "timeout", "interval", "interval"}));
    heard.clear();
    // The id is still in the script variable set by the first run. Without the clear, the interval
    // would be due again by 1000.
    m.run(callFn("clearInterval", {path("every")}));
    m.vm.runTimers(1000);
    QVERIFY(heard.isEmpty());
}

// Dates read and write local time; these cases hold in every time zone.
void TestAvm1Library::dateInLocalTime()
{
    Movie m;
    // Months count from 0, so the first date is 28 February 2000 at 23:30. February had 29 days
    // that year, so day 30 rolls over to Wednesday 1 March (month 2, weekday 3) with the hour
    // kept. A year of 99 means 1999. A lone argument is milliseconds since 1970, and its year is
    // read in UTC because local time west of Greenwich is still in 1969.
    const QStringList got = m.run(
        Asm()
            .append(let("d", make("Date", {num(2000), num(1), num(28), num(23), num(30)})))
            .append(call(path("d"), "setDate", {num(30)})).op(Pop) // 30 February is 1 March
            .append(traceOf(call(path("d"), "getMonth")))
            .append(traceOf(call(path("d"), "getDate")))
            .append(traceOf(call(path("d"), "getHours")))
            .append(traceOf(call(path("d"), "getDay")))
            .append(traceOf(call(path("Date"), "UTC", {num(2000), num(1), num(29)})))
            .append(traceOf(call(make("Date", {num(99), num(0)}), "getFullYear")))
            .append(traceOf(call(make("Date", {num(0)}), "getUTCFullYear")))
            .append(traceOf(call(make("Date", {Asm().num(std::nan(""))}), "getDate"))));
    QCOMPARE(got, QStringList({"2", "1", "23", "3", "951782400000", "1999", "1970", "NaN"}));
}

void TestAvm1Library::localConnectionCalls_data()
{
    // `code` runs in one frame with two connections made: r (whose test(a, b) traces its
    // arguments) and s (whose onStatus traces the level); `sent` is what it traced, `next`
    // what the start of the next frame traces once the calls are delivered.
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("next");
    auto row = [](const char *name, const Asm &a, const QStringList &sent, const QStringList &next) {
        QTest::newRow(name) << a.bytes() << sent << next;
    };
    // Traces the boolean that connect returns, so every attempt adds an entry to `sent`.
    auto connect = [](const char *who, const Asm &name) { return traceOf(call(path(who), "connect", {name})); };
    // Sends from s, so the "status" or "error" in `next` comes from the onStatus of s. The traced
    // boolean tells whether the call was accepted, not whether it arrived.
    auto send = [](const Asm &name, const Asm &method, const QList<Asm> &args = {}) {
        return traceOf(call(path("s"), "send", QList<Asm>{name, method} + args));
    };
    auto close = [](const char *who) { return Asm().append(call(path(who), "close")).op(Pop); };
    // The sender's status comes before the receiver's method runs, so "status" precedes the
    // arguments.
    row("call reaches the connection on the channel",
        Asm().append(connect("r", str("ch"))).append(send(str("ch"), str("test"), {num(1), str("two")})),
        {"true", "true"}, {"status", "1", "two"});
    // An unclaimed channel does not make send fail: it returns true, and the error comes at
    // delivery.
    row("nobody on the channel", send(str("nowhere"), str("test")), {"true"}, {"error"});
    // Names must be non-empty strings, connect takes no domain prefix, and the connection's own
    // method names are refused whatever their case. A refused send queues nothing, so the next
    // frame has no status to report either.
    row("unusable names and the connection's own methods",
        Asm().append(send(str(""), str("test"))).append(send(num(0), str("test")))
            .append(send(str("ch"), Asm().null())).append(send(str("ch"), str("Close")))
            .append(connect("r", str("localhost:ch"))).append(connect("r", num(1))),
        {"false", "false", "false", "false", "false", "false"}, {});
    // Channel names ignore case, so s cannot take "CH" while r holds "ch". A connected r cannot
    // take a second channel until it closes, and closing frees the name at once for s.
    row("one channel per connection, one connection per channel",
        Asm().append(connect("r", str("ch"))).append(connect("s", str("CH"))).append(connect("r", str("other")))
            .append(close("r")).append(connect("s", str("ch"))),
        {"true", "false", "false", "true"}, {});
    row("closed before delivery", Asm().append(connect("r", str("ch"))).append(send(str("ch"), str("test"))).append(close("r")),
        {"true", "true"}, {"error"});
    // The channel must already be claimed when the call is sent; a claim made later in the same
    // frame does not rescue it.
    row("claimed only after sending", Asm().append(send(str("ch"), str("test"))).append(connect("r", str("ch"))),
        {"true", "true"}, {"error"});
    // Here the channel is held at both moments, first by s and then by r, and the call goes to r.
    // The missing second argument reads as undefined.
    row("the holder at delivery receives",
        Asm().append(connect("s", str("ch"))).append(send(str("ch"), str("test"), {num(1)})).append(close("s"))
            .append(connect("r", str("ch"))),
        {"true", "true", "true"}, {"status", "1", "undefined"});
    // A domain prefix before an underscore name matches nothing, so the first send ends in an
    // error, while "_CH" finds "_Ch" because case is ignored.
    row("underscore channels have no domain",
        Asm().append(connect("r", str("_Ch"))).append(send(str("localhost:_ch"), str("test"), {num(1)}))
            .append(send(str("_CH"), str("test"), {num(2)})),
        {"true", "true", "true"}, {"error", "status", "2", "undefined"});
    // Calls are delivered in the order they were sent, so the status and arguments of the first
    // precede the error of the second.
    row("other channels may name the domain",
        Asm().append(connect("r", str("ch"))).append(send(str("LocalHost:CH"), str("test"), {num(3)}))
            .append(send(str("elsewhere:ch"), str("test"), {num(4)})),
        {"true", "true", "true"}, {"status", "3", "undefined", "error"});
    // Arguments arrive as copies made when the call was sent: shared references stay shared,
    // a date keeps its time, a function becomes a plain object and a clip is left out.
    Asm copies;
    // Opcode 0x66 is strict equality. It shows that a is not the sender's o, yet is the same
    // object as the first item of b, so the copying has to remember objects it has already met
    // across all arguments. The clip's slot stays in the array as undefined, which keeps the
    // length at 4.
    copies.append(traceOf(Asm().append(path("a")).append(path("o")).op(0x66)))
        .append(traceOf(Asm().append(path("b")).str("0").op(GetMember).append(path("a")).op(0x66)))
        .append(traceOf(path("a.v")))
        .append(traceOf(call(Asm().append(path("b")).str("1").op(GetMember), "getTime")))
        .append(traceOf(Asm().append(path("b")).str("2").op(GetMember).op(0x44)))
        .append(traceOf(Asm().append(path("b")).str("3").op(GetMember).op(0x44)))
        .append(traceOf(path("b.length")));
    // The last statement sets o.v to 2 after the send but before delivery. The receiver still sees
    // 1, which shows that the copy is taken at the send and not when the call is delivered.
    row("arguments are copies",
        Asm().append(let("o", make("Object")))
            .append(Asm().append(path("o")).str("v").num(1).op(SetMember))
            .append(Asm().append(path("r")).str("copies").function(QString(), {"a", "b"}, copies).op(SetMember))
            .append(connect("r", str("ch")))
            .append(send(str("ch"), str("copies"),
                         {path("o"), array({path("o"), make("Date", {num(5000)}), Asm().function(QString(), {}, Asm()), path("_root")})}))
            .append(Asm().append(path("o")).str("v").num(2).op(SetMember)),
        {"true", "true"}, {"status", "false", "true", "1", "5000", "object", "undefined", "4"});
}

void TestAvm1Library::localConnectionCalls()
{
    QFETCH(QByteArray, code);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, next);
    Movie m;
    Asm setup;
    // r and s become variables of the movie, where the row's script finds them by name. The setup
    // traces nothing, so `sent` begins with the row's own first result.
    setup.append(let("r", make("LocalConnection"))).append(let("s", make("LocalConnection")))
        .append(Asm().append(path("r")).str("test")
                    .function(QString(), {"a", "b"}, Asm().append(traceOf(path("a"))).append(traceOf(path("b"))))
                    .op(SetMember))
        .append(Asm().append(path("s")).str("onStatus")
                    .function(QString(), {"info"}, traceOf(path("info.level"))).op(SetMember));
    m.run(setup);
    QCOMPARE(m.run(code), sent);
    // Drops what the script traced, so that `next` is compared with the delivery's traces alone.
    m.traces.clear();
    // Does directly what happens at the start of a frame, so no player or clock is needed here.
    lib::deliverLocalMessages(m.vm);
    QCOMPARE(m.traces, next);
}

// A movie made with the movie tool: its class, attached clip, drawing, key listener and
// interval, played and driven the way the widget drives the player.
void TestAvm1Library::scriptDemoMoviePlays()
{
    const std::vector<uint8_t> bytes = swf::writeSwf(kvm::buildScriptDemo());
    swf::Player player;
    QStringList traces;
    // Set before loading, so nothing traced from the first frame on is missed.
    player.traceSink = [&traces](const QString &s) { traces << s; };
    QString error;
    QVERIFY2(player.loadBytes(QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())), &error),
             qPrintable(error));
    player.advance();
    // The box is 100 wide with a bulge to 110, and 50 high, and its line adds a pixel each side.
    QCOMPARE(traces, QStringList({"canvas 112x52"}));
    // The clip is attached by script, so finding it by path shows that the class and its linkage
    // worked.
    QVERIFY(player.findTarget(QStringLiteral("_root.ball_mc")));

    traces.clear();
    // Code 39 is the right arrow and moves the ball by 10, while 65 is traced but moves nothing.
    // Releasing a key traces nothing.
    player.keyDown(39, 0);
    player.keyUp(39);
    player.keyDown(65, 'a');
    player.keyUp(65);
    player.keyDown(39, 0);
    QCOMPARE(traces, QStringList({"key 39", "ball at 10", "key 65", "key 39", "ball at 20"}));
    QCOMPARE(player.findTarget(QStringLiteral("_root.ball_mc"))->x(), 20.0);

    // 100 ms at 24 frames a second: a tick every 2.4 frames, three in all.
    traces.clear();
    // Twelve frames are 500 ms and the third tick falls due at 300 ms. The remaining time would
    // let a fourth tick at 400 ms show up if the movie failed to clear its interval.
    for (int i = 0; i < 12; ++i)
        player.advance();
    QCOMPARE(traces, QStringList({"tick 1", "tick 2", "tick 3", "done"}));

    // The drawn box is painted: its fill inside, the stage's white outside.
    const QImage image = player.render(QSize(550, 400)).convertToFormat(QImage::Format_RGB32);
    // (50, 25) is the middle of the box. The fill must match exactly there, away from any smoothed
    // edge.
    QCOMPARE(QColor(image.pixel(50, 25)), QColor(0xFF, 0xCC, 0x00));
    QCOMPARE(QColor(image.pixel(50, 100)), QColor(Qt::white));
    // The top edge may be blended with its surroundings, so the test avoids an exact colour. The
    // fill has more red than blue and white has equal amounts, so a pixel with more blue than red
    // must come from the line.
    QCOMPARE(QColor(image.pixel(50, 0)).blue() > QColor(image.pixel(50, 0)).red(), true); // the line
}

// Supplies main() and runs the slots. The moc include after it is needed because a class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestAvm1Library)
#include "tst_avm1library.moc"
