// flash.geom: Point, Rectangle, Matrix, ColorTransform and Transform, and the older Color.
// The geometry classes are plain objects with public fields: their methods read and write
// those fields with the script's own arithmetic, so a field holding a string or an object
// behaves as it would in a script doing the same sums.
#include "swf/avm1/display.h"
#include "swf/avm1/lib.h"

#include <cmath>
#include <functional>

namespace swf::avm1::lib {

namespace {

// Reads go through vm.getMember, so computed members answer as well as stored ones: bottomRight
// further down reads "right" and "bottom" this way and gets what their accessors return.
Value field(Vm &vm, const Value &o, const char *name) { return vm.getMember(o, QString::fromLatin1(name)); }
// The object pointer is used at once, so a method has to test asObject() before it writes to its
// `this`. The value is passed on as it is, text included, with no conversion to a number.
void setField(Vm &vm, Object *o, const char *name, const Value &v) { o->set(vm, QString::fromLatin1(name), v); }

// The script's "+": text when either side is text, else a sum.
Value plus(Vm &vm, const Value &a, const Value &b)
{
    // Both sides are reduced to primitives before the type test, so an object that turns into text
    // counts as text. With "1" and 2 the result is "12"; with 1 and 2 it is 3. Rectangle edges
    // built from x and width inherit this, while minus and times convert to numbers regardless.
    const Value pa = vm.toPrimitive(a), pb = vm.toPrimitive(b);
    if (pa.isString() || pb.isString())
        return Value(vm.toString(pa) + vm.toString(pb));
    return Value(vm.toNumber(pa) + vm.toNumber(pb));
}
Value minus(Vm &vm, const Value &a, const Value &b) { return Value(vm.toNumber(a) - vm.toNumber(b)); }
Value times(Vm &vm, const Value &a, const Value &b) { return Value(vm.toNumber(a) * vm.toNumber(b)); }

// The script's comparisons: undefined when either side is no number.
Value lt(Vm &vm, const Value &a, const Value &b) { return vm.lessThan(a, b); }
Value ge(Vm &vm, const Value &a, const Value &b)
{
    // Greater-or-equal is the negation of less-than, so the undefined answer has to be passed on
    // before negating. Otherwise a NaN side would turn from undefined into false and then into
    // true.
    const Value r = vm.lessThan(a, b);
    return r.isUndefined() ? r : Value(!vm.toBool(r));
}
// a && b && ...: the first value that is false, else the last.
Value allOf(Vm &vm, std::initializer_list<std::function<Value()>> terms)
{
    // The terms are callables so that evaluation stops at the first one that is false: the field
    // reads and conversions in later terms do not happen. The deciding value itself is returned,
    // which lets an undefined comparison reach the script as undefined. An empty list gives true.
    Value v(true);
    for (const auto &t : terms) {
        v = t();
        if (!vm.toBool(v))
            return v;
    }
    return v;
}


// The coordinates are stored unconverted, so a point built from text fields keeps text. The
// prototype is read from vm.lib at call time, so installPoint must have run before anything calls
// this.
Object *makePoint(Vm &vm, const Value &x, const Value &y)
{
    Object *p = newOf(vm, vm.lib->pointProto);
    setField(vm, p, "x", x);
    setField(vm, p, "y", y);
    return p;
}

Object *makeRect(Vm &vm, const Value &x, const Value &y, const Value &w, const Value &h)
{
    Object *r = newOf(vm, vm.lib->rectangleProto);
    setField(vm, r, "x", x);
    setField(vm, r, "y", y);
    setField(vm, r, "width", w);
    setField(vm, r, "height", h);
    return r;
}

// The order a, b, c, d, tx, ty is shared by the arrays of six in this code and matches
// QTransform's m11, m12, m21, m22, dx, dy. A point maps as x' = a*x + c*y + tx and y' = b*x + d*y
// + ty.
Object *makeMatrix(Vm &vm, const double m[6])
{
    Object *o = newOf(vm, vm.lib->matrixProto);
    const char *names[] = {"a", "b", "c", "d", "tx", "ty"};
    for (int i = 0; i < 6; ++i)
        setField(vm, o, names[i], Value(m[i]));
    return o;
}

// The counterpart of makeMatrix, except that each field is converted to a number. A field that is
// missing or not numeric is not rejected; whatever toNumber makes of it goes into the caller's
// sums.
void readMatrix(Vm &vm, const Value &o, double m[6])
{
    const char *names[] = {"a", "b", "c", "d", "tx", "ty"};
    for (int i = 0; i < 6; ++i)
        m[i] = vm.toNumber(field(vm, o, names[i]));
}

// The order matters: entry i is a channel's multiplier and entry i + 4 is the same channel's
// offset, with channels running red, green, blue, alpha. The constructor also maps its arguments
// by this order, so reordering the names would change what scripts pass.
const char *const kCtNames[8] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                 "redOffset", "greenOffset", "blueOffset", "alphaOffset"};

Object *makeColorTransform(Vm &vm, const double mul[4], const double add[4])
{
    Object *o = newOf(vm, vm.lib->colorTransformProto);
    for (int i = 0; i < 4; ++i) {
        setField(vm, o, kCtNames[i], Value(mul[i]));
        setField(vm, o, kCtNames[i + 4], Value(add[i]));
    }
    return o;
}

// Gives text such as "(x=1, y=2)", in the order of the names. The names are used both as labels
// and as field names, which is why Rectangle, whose labels are shorter, builds its own text.
QString joinFields(Vm &vm, const Value &o, std::initializer_list<const char *> names)
{
    QStringList parts;
    for (const char *n : names)
        parts << QString::fromLatin1(n) + QLatin1Char('=') + vm.toString(field(vm, o, n));
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// A clip's matrix in pixels: the player keeps translation in twips.
QTransform toPixels(const QTransform &m) { return QTransform(m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()); }

void installPoint(Vm &vm, Object *geom)
{
    // defineClass hands the constructor function back through this pointer; it is needed below to
    // attach distance, interpolate and polar to the class itself rather than to its instances.
    NativeFunction *ctor = nullptr;
    Object *proto = defineClass(vm, geom, QStringLiteral("Point"), [](Vm &vm, Value t, const Args &a) {
        if (Object *o = t.asObject()) {
            // The zero default applies only when there are no arguments at all. With a single
            // argument, y takes what arg gives for the missing one, not 0.
            setField(vm, o, "x", a.isEmpty() ? Value(0.0) : a[0]);
            setField(vm, o, "y", a.isEmpty() ? Value(0.0) : arg(a, 1));
        }
        return Value();
    }, &ctor);
    // makePoint and equals take the prototype from here, so it must be set before a script can
    // reach any method that returns a point, including those of Rectangle and Matrix.
    vm.lib->pointProto = proto;
    // Computed from x and y on each read, so it follows changes to the fields. Only a getter is
    // supplied. With x 3 and y 4 it gives 5.
    defineAccessor(vm, proto, QStringLiteral("length"), [](Vm &vm, Value t, const Args &) {
        const double x = vm.toNumber(field(vm, t, "x")), y = vm.toNumber(field(vm, t, "y"));
        return Value(std::sqrt(x * x + y * y));
    });
    proto->defineNative(vm, QStringLiteral("add"), [](Vm &vm, Value t, const Args &a) {
        const Value v = arg(a, 0);
        // Returns a new point and leaves both operands alone, unlike offset. Because plus is used,
        // text coordinates are joined here, while subtract turns them into numbers.
        return obj(makePoint(vm, plus(vm, field(vm, t, "x"), field(vm, v, "x")), plus(vm, field(vm, t, "y"), field(vm, v, "y"))));
    });
    proto->defineNative(vm, QStringLiteral("subtract"), [](Vm &vm, Value t, const Args &a) {
        const Value v = arg(a, 0);
        return obj(makePoint(vm, minus(vm, field(vm, t, "x"), field(vm, v, "x")), minus(vm, field(vm, t, "y"), field(vm, v, "y"))));
    });
    proto->defineNative(vm, QStringLiteral("equals"), [](Vm &vm, Value t, const Args &a) {
        const Value v = arg(a, 0);
        // The argument has to inherit from Point's prototype: a plain object with the same x and y
        // is not equal. The receiver is not checked in the same way, and the fields are compared
        // with looseEquals.
        if (!inherits(v.asObject(), vm.lib->pointProto))
            return Value(false);
        return Value(vm.looseEquals(field(vm, t, "x"), field(vm, v, "x")) && vm.looseEquals(field(vm, t, "y"), field(vm, v, "y")));
    });
    proto->defineNative(vm, QStringLiteral("clone"), [](Vm &vm, Value t, const Args &) {
        return obj(makePoint(vm, field(vm, t, "x"), field(vm, t, "y")));
    });
    proto->defineNative(vm, QStringLiteral("offset"), [](Vm &vm, Value t, const Args &a) {
        if (Object *o = t.asObject()) {
            // Changes the receiver in place and returns nothing, whereas add builds a new point.
            setField(vm, o, "x", plus(vm, field(vm, t, "x"), arg(a, 0)));
            setField(vm, o, "y", plus(vm, field(vm, t, "y"), arg(a, 1)));
        }
        return Value();
    });
    // Only a point with two numbers and a length scales; any other is left as it is.
    proto->defineNative(vm, QStringLiteral("normalize"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        const Value x = field(vm, t, "x"), y = field(vm, t, "y");
        // The test is on the stored type, not on what could be converted, so a point whose x is
        // the text "3" is left unscaled.
        if (!o || !x.isNumber() || !y.isNumber())
            return Value();
        const double len = std::sqrt(x.asNumber() * x.asNumber() + y.asNumber() * y.asNumber());
        // Guards the division below. A zero length fails the test, and so does a NaN one, since
        // comparisons with NaN are false. With x 3, y 4 and a requested length of 10, len is 5 and
        // k is 2, giving 6 and 8.
        if (len > 0) {
            const double k = vm.toNumber(arg(a, 0)) / len;
            setField(vm, o, "x", Value(x.asNumber() * k));
            setField(vm, o, "y", Value(y.asNumber() * k));
        }
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        return Value(joinFields(vm, t, {"x", "y"}));
    });
    // Runs once the prototype has its members; one added after this call would not be there when
    // it runs. The static functions below belong to the constructor, not the prototype.
    hideAll(vm, proto);
    ctor->defineNative(vm, QStringLiteral("distance"), [](Vm &vm, Value, const Args &a) {
        // The work goes through the first argument's own "subtract" method and the result's
        // "length", so any object offering these can be measured. When the call returns no object,
        // the answer is undefined.
        const Value d = vm.callMethod(arg(a, 0), QStringLiteral("subtract"), {arg(a, 1)});
        return d.isObject() ? field(vm, d, "length") : Value();
    });
    ctor->defineNative(vm, QStringLiteral("interpolate"), [](Vm &vm, Value, const Args &a) {
        const Value p1 = arg(a, 0), p2 = arg(a, 1), f = arg(a, 2);
        // Computes p2 + f * (p1 - p2), so f = 1 gives the first point and f = 0 the second. With
        // p1.x = 10, p2.x = 20 and f = 0.25 the result is 20 + 0.25 * -10 = 17.5. The final step
        // uses plus, so text in the second point is joined rather than summed.
        auto mix = [&](const char *n) {
            return plus(vm, field(vm, p2, n), times(vm, f, minus(vm, field(vm, p1, n), field(vm, p2, n))));
        };
        return obj(makePoint(vm, mix("x"), mix("y")));
    });
    ctor->defineNative(vm, QStringLiteral("polar"), [](Vm &vm, Value, const Args &a) {
        // The angle is in radians, as std::cos and std::sin expect. A length of 5 at a quarter
        // turn lands at about (0, 5).
        const double len = vm.toNumber(arg(a, 0)), angle = vm.toNumber(arg(a, 1));
        return obj(makePoint(vm, Value(len * std::cos(angle)), Value(len * std::sin(angle))));
    });
}

void installRectangle(Vm &vm, Object *geom)
{
    Object *proto = defineClass(vm, geom, QStringLiteral("Rectangle"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        // As with Point, zeros are used only when nothing is passed. Once there is one argument,
        // the missing ones are taken from arg and do not become 0.
        if (a.isEmpty()) {
            for (const char *n : {"x", "y", "width", "height"})
                setField(vm, o, n, Value(0.0));
        } else {
            setField(vm, o, "x", a[0]);
            setField(vm, o, "y", arg(a, 1));
            setField(vm, o, "width", arg(a, 2));
            setField(vm, o, "height", arg(a, 3));
        }
        return Value();
    });
    vm.lib->rectangleProto = proto;
    auto get = [&vm](const char *n) { return [n](Vm &vm, Value t, const Args &) { return field(vm, t, n); }; };
    (void)get;
    // Edges: moving one edge keeps the opposite one where it is.
    defineAccessor(vm, proto, QStringLiteral("left"), [](Vm &vm, Value t, const Args &) { return field(vm, t, "x"); },
                   [](Vm &vm, Value t, const Args &a) {
                       if (Object *o = t.asObject()) {
                           // The right edge must be worked out before width and x are overwritten.
                           // For x 10 and width 30, setting left to 15 keeps the right edge at 40,
                           // so width becomes 25 and x becomes 15. A new edge beyond the right one
                           // gives a negative width; nothing clamps it.
                           const Value right = plus(vm, field(vm, t, "x"), field(vm, t, "width"));
                           setField(vm, o, "width", minus(vm, right, arg(a, 0)));
                           setField(vm, o, "x", arg(a, 0));
                       }
                       return Value();
                   });
    defineAccessor(vm, proto, QStringLiteral("top"), [](Vm &vm, Value t, const Args &) { return field(vm, t, "y"); },
                   [](Vm &vm, Value t, const Args &a) {
                       if (Object *o = t.asObject()) {
                           // The vertical twin of left: the bottom is taken from the old y and
                           // height first, then both are rewritten around it.
                           const Value bottom = plus(vm, field(vm, t, "y"), field(vm, t, "height"));
                           setField(vm, o, "height", minus(vm, bottom, arg(a, 0)));
                           setField(vm, o, "y", arg(a, 0));
                       }
                       return Value();
                   });
    defineAccessor(vm, proto, QStringLiteral("right"),
                   [](Vm &vm, Value t, const Args &) { return plus(vm, field(vm, t, "x"), field(vm, t, "width")); },
                   [](Vm &vm, Value t, const Args &a) {
                       // Only width changes, because x already marks the fixed edge: with x 10,
                       // setting right to 50 gives a width of 40. The getter joins text through
                       // plus, but this subtraction yields a number.
                       if (Object *o = t.asObject())
                           setField(vm, o, "width", minus(vm, arg(a, 0), field(vm, t, "x")));
                       return Value();
                   });
    defineAccessor(vm, proto, QStringLiteral("bottom"),
                   [](Vm &vm, Value t, const Args &) { return plus(vm, field(vm, t, "y"), field(vm, t, "height")); },
                   [](Vm &vm, Value t, const Args &a) {
                       if (Object *o = t.asObject())
                           setField(vm, o, "height", minus(vm, arg(a, 0), field(vm, t, "y")));
                       return Value();
                   });
    defineAccessor(vm, proto, QStringLiteral("topLeft"),
                   [](Vm &vm, Value t, const Args &) { return obj(makePoint(vm, field(vm, t, "x"), field(vm, t, "y"))); },
                   [](Vm &vm, Value t, const Args &a) {
                       const Value p = arg(a, 0);
                       // Assigned through setMember so that the left and top accessors run and the
                       // rectangle is resized. Writing x and y directly would move the whole
                       // rectangle instead, and the bottom right corner would not stay in place.
                       vm.setMember(t, QStringLiteral("left"), field(vm, p, "x"));
                       vm.setMember(t, QStringLiteral("top"), field(vm, p, "y"));
                       return Value();
                   });
    defineAccessor(vm, proto, QStringLiteral("bottomRight"),
                   [](Vm &vm, Value t, const Args &) {
                       // Reads the right and bottom accessors instead of repeating their sums, so
                       // the corner agrees with what those two return.
                       return obj(makePoint(vm, field(vm, t, "right"), field(vm, t, "bottom")));
                   },
                   [](Vm &vm, Value t, const Args &a) {
                       const Value p = arg(a, 0);
                       // Goes through the right and bottom setters, so only width and height
                       // change and the top left corner stays put.
                       vm.setMember(t, QStringLiteral("right"), field(vm, p, "x"));
                       vm.setMember(t, QStringLiteral("bottom"), field(vm, p, "y"));
                       return Value();
                   });
    defineAccessor(vm, proto, QStringLiteral("size"),
                   [](Vm &vm, Value t, const Args &) { return obj(makePoint(vm, field(vm, t, "width"), field(vm, t, "height"))); },
                   [](Vm &vm, Value t, const Args &a) {
                       if (Object *o = t.asObject()) {
                           // A size travels as a point: x stands for the width and y for the
                           // height. The position is not touched, and an argument lacking these
                           // fields still overwrites both sides.
                           setField(vm, o, "width", field(vm, arg(a, 0), "x"));
                           setField(vm, o, "height", field(vm, arg(a, 0), "y"));
                       }
                       return Value();
                   });
    proto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        QStringList parts;
        // The labels w and h differ from the field names width and height, giving text such as
        // "(x=0, y=0, w=10, h=5)".
        for (auto [label, name] : {std::pair{"x", "x"}, {"y", "y"}, {"w", "width"}, {"h", "height"}})
            parts << QString::fromLatin1(label) + QLatin1Char('=') + vm.toString(field(vm, t, name));
        return Value(QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')'));
    });
    proto->defineNative(vm, QStringLiteral("clone"), [](Vm &vm, Value t, const Args &) {
        return obj(makeRect(vm, field(vm, t, "x"), field(vm, t, "y"), field(vm, t, "width"), field(vm, t, "height")));
    });
    proto->defineNative(vm, QStringLiteral("isEmpty"), [](Vm &vm, Value t, const Args &) {
        const double w = vm.toNumber(field(vm, t, "width")), h = vm.toNumber(field(vm, t, "height"));
        // The tests are negated rather than written as <= 0 so that a NaN side also counts as
        // empty. Negative sides are empty too, and one such side is enough.
        return Value(!(w > 0) || !(h > 0));
    });
    proto->defineNative(vm, QStringLiteral("setEmpty"), [](Vm &vm, Value t, const Args &) {
        // Clears the position along with the size, so the rectangle ends at the origin rather than
        // as an empty one where it stood.
        if (Object *o = t.asObject())
            for (const char *n : {"x", "y", "width", "height"})
                setField(vm, o, n, Value(0.0));
        return Value();
    });
    // Written as the comparisons a script would make, so a side that is no number answers
    // undefined rather than false.
    proto->defineNative(vm, QStringLiteral("contains"), [](Vm &vm, Value t, const Args &a) {
        // The ranges are half open: the left and top edges are inside, the right and bottom ones
        // outside. With x 0 and width 10, a px of 0 passes and a px of 10 does not. Evaluation
        // stops at the first failing side, so a bad y goes unnoticed when x is already outside.
        const Value px = arg(a, 0), py = arg(a, 1);
        return allOf(vm, {[&] { return ge(vm, px, field(vm, t, "x")); },
                          [&] { return lt(vm, px, plus(vm, field(vm, t, "x"), field(vm, t, "width"))); },
                          [&] { return ge(vm, py, field(vm, t, "y")); },
                          [&] { return lt(vm, py, plus(vm, field(vm, t, "y"), field(vm, t, "height"))); }});
    });
    proto->defineNative(vm, QStringLiteral("containsPoint"), [](Vm &vm, Value t, const Args &a) {
        // Calls contains by name on the object, so a script that replaces contains changes this
        // method as well. inflatePoint and offsetPoint rely on their counterparts in the same
        // manner.
        return vm.callMethod(t, QStringLiteral("contains"), {field(vm, arg(a, 0), "x"), field(vm, arg(a, 0), "y")});
    });
    proto->defineNative(vm, QStringLiteral("containsRectangle"), [](Vm &vm, Value t, const Args &a) {
        const Value r = arg(a, 0);
        // All four edges are compared with ge, so shared edges are allowed and a rectangle
        // contains itself. This differs from contains, where a point on the right or bottom edge
        // is outside.
        return allOf(vm, {[&] { return ge(vm, field(vm, r, "x"), field(vm, t, "x")); },
                          [&] { return ge(vm, field(vm, r, "y"), field(vm, t, "y")); },
                          [&] { return ge(vm, plus(vm, field(vm, t, "x"), field(vm, t, "width")),
                                          plus(vm, field(vm, r, "x"), field(vm, r, "width"))); },
                          [&] { return ge(vm, plus(vm, field(vm, t, "y"), field(vm, t, "height")),
                                          plus(vm, field(vm, r, "y"), field(vm, r, "height"))); }});
    });
    proto->defineNative(vm, QStringLiteral("equals"), [](Vm &vm, Value t, const Args &a) {
        const Value r = arg(a, 0);
        // A plain object with the same four fields is not equal: the argument must inherit from
        // Rectangle's prototype. After that the fields are compared one by one and the first
        // difference ends the loop.
        if (!inherits(r.asObject(), vm.lib->rectangleProto))
            return Value(false);
        for (const char *n : {"x", "y", "width", "height"})
            if (!vm.looseEquals(field(vm, t, n), field(vm, r, n)))
                return Value(false);
        return Value(true);
    });
    proto->defineNative(vm, QStringLiteral("inflate"), [](Vm &vm, Value t, const Args &a) {
        if (Object *o = t.asObject()) {
            const Value dx = arg(a, 0), dy = arg(a, 1);
            // Each side moves outwards by dx or dy, hence the doubling for the size. With x 10,
            // width 20 and dx 5 the result is x 5 and width 30, so the edges go from 10 and 30 to
            // 5 and 35. Width and height are added with plus, so a width held as the text "20"
            // would become "2010".
            setField(vm, o, "x", minus(vm, field(vm, t, "x"), dx));
            setField(vm, o, "width", plus(vm, field(vm, t, "width"), times(vm, Value(2.0), dx)));
            setField(vm, o, "y", minus(vm, field(vm, t, "y"), dy));
            setField(vm, o, "height", plus(vm, field(vm, t, "height"), times(vm, Value(2.0), dy)));
        }
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("inflatePoint"), [](Vm &vm, Value t, const Args &a) {
        return vm.callMethod(t, QStringLiteral("inflate"), {field(vm, arg(a, 0), "x"), field(vm, arg(a, 0), "y")});
    });
    proto->defineNative(vm, QStringLiteral("offset"), [](Vm &vm, Value t, const Args &a) {
        if (Object *o = t.asObject()) {
            setField(vm, o, "x", plus(vm, field(vm, t, "x"), arg(a, 0)));
            setField(vm, o, "y", plus(vm, field(vm, t, "y"), arg(a, 1)));
        }
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("offsetPoint"), [](Vm &vm, Value t, const Args &a) {
        return vm.callMethod(t, QStringLiteral("offset"), {field(vm, arg(a, 0), "x"), field(vm, arg(a, 0), "y")});
    });
    // Turns a rectangle into its four edges as plain doubles for the overlap methods. Unlike the
    // right and bottom accessors it converts before adding: x "1" and width "5" give an edge of 6
    // here, but "15" from the accessor.
    auto box = [](Vm &vm, const Value &r, double *x0, double *y0, double *x1, double *y1) {
        *x0 = vm.toNumber(field(vm, r, "x"));
        *y0 = vm.toNumber(field(vm, r, "y"));
        *x1 = *x0 + vm.toNumber(field(vm, r, "width"));
        *y1 = *y0 + vm.toNumber(field(vm, r, "height"));
    };
    proto->defineNative(vm, QStringLiteral("intersection"), [box](Vm &vm, Value t, const Args &a) {
        double ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
        box(vm, t, &ax0, &ay0, &ax1, &ay1);
        box(vm, arg(a, 0), &bx0, &by0, &bx1, &by1);
        // The overlap runs from the larger of the starts to the smaller of the ends: 0 to 10
        // against 5 to 20 gives 5 to 10, that is x 5 and width 5.
        const double x0 = std::max(ax0, bx0), y0 = std::max(ay0, by0), x1 = std::min(ax1, bx1), y1 = std::min(ay1, by1);
        // A NaN in any of the eight edges makes the whole sum NaN, so one test covers them all. It
        // is needed because std::max and std::min may return the other operand when one is NaN,
        // which would hide an unknown edge.
        const bool unknown = std::isnan(ax0 + ay0 + ax1 + ay1 + bx0 + by0 + bx1 + by1);
        // No overlap is reported as a rectangle of four zeros, not as undefined. Rectangles that
        // merely touch have x1 equal to x0 and end up here too.
        if (unknown || !(x1 > x0) || !(y1 > y0))
            return obj(makeRect(vm, Value(0.0), Value(0.0), Value(0.0), Value(0.0)));
        return obj(makeRect(vm, Value(x0), Value(y0), Value(x1 - x0), Value(y1 - y0)));
    });
    proto->defineNative(vm, QStringLiteral("intersects"), [box](Vm &vm, Value t, const Args &a) {
        double ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
        box(vm, t, &ax0, &ay0, &ax1, &ay1);
        box(vm, arg(a, 0), &bx0, &by0, &bx1, &by1);
        // An unknown edge (a missing field) never overlaps anything.
        if (std::isnan(ax0 + ay0 + ax1 + ay1 + bx0 + by0 + bx1 + by1))
            return Value(false);
        // The comparisons are strict, so rectangles sharing just an edge do not intersect: 0 to 10
        // and 10 to 20 give 10 > 10, which is false. This agrees with intersection returning zeros
        // for the same pair.
        return Value(std::min(ax1, bx1) > std::max(ax0, bx0) && std::min(ay1, by1) > std::max(ay0, by0));
    });
    proto->defineNative(vm, QStringLiteral("union"), [box](Vm &vm, Value t, const Args &a) {
        double ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
        box(vm, t, &ax0, &ay0, &ax1, &ay1);
        box(vm, arg(a, 0), &bx0, &by0, &bx1, &by1);
        // An empty side (no width or height; an unknown size is not empty) leaves the other
        // as the union. Otherwise an unknown edge makes the edges it meets unknown.
        if (ax1 - ax0 <= 0 || ay1 - ay0 <= 0)
            return obj(makeRect(vm, Value(bx0), Value(by0), Value(bx1 - bx0), Value(by1 - by0)));
        // Reached only when the receiver is not empty. When both are empty the earlier test has
        // already returned the argument's rectangle. NaN sizes pass both tests, since NaN <= 0 is
        // false.
        if (bx1 - bx0 <= 0 || by1 - by0 <= 0)
            return obj(makeRect(vm, Value(ax0), Value(ay0), Value(ax1 - ax0), Value(ay1 - ay0)));
        // std::min and std::max give an answer that depends on operand order when one side is NaN.
        // Returning p + q makes the result NaN whichever side it came from.
        auto lo = [](double p, double q) { return std::isnan(p) || std::isnan(q) ? p + q : std::min(p, q); };
        auto hi = [](double p, double q) { return std::isnan(p) || std::isnan(q) ? p + q : std::max(p, q); };
        // The smallest rectangle around both: 0 to 10 joined with 20 to 30 gives x 0 and width 30,
        // the gap included.
        const double x0 = lo(ax0, bx0), y0 = lo(ay0, by0), x1 = hi(ax1, bx1), y1 = hi(ay1, by1);
        return obj(makeRect(vm, Value(x0), Value(y0), Value(x1 - x0), Value(y1 - y0)));
    });
    hideAll(vm, proto);
}

void installMatrix(Vm &vm, Object *geom)
{
    Object *proto = defineClass(vm, geom, QStringLiteral("Matrix"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        const char *names[] = {"a", "b", "c", "d", "tx", "ty"};
        // The identity values are used only when the constructor gets no arguments. With some
        // arguments given, the rest come from arg and are not filled in from this table.
        const double identity[] = {1, 0, 0, 1, 0, 0};
        for (int i = 0; i < 6; ++i)
            setField(vm, o, names[i], a.isEmpty() ? Value(identity[i]) : arg(a, i));
        return Value();
    });
    vm.lib->matrixProto = proto;
    // Writes the six results back into the receiver's own fields as numbers, so any text or
    // objects they held are replaced. A receiver that is no object is skipped quietly.
    auto store = [](Vm &vm, const Value &t, const double m[6]) {
        if (Object *o = t.asObject()) {
            const char *names[] = {"a", "b", "c", "d", "tx", "ty"};
            for (int i = 0; i < 6; ++i)
                setField(vm, o, names[i], Value(m[i]));
        }
    };
    // Composes m then n (n applied after m), as concat does.
    auto compose = [](const double m[6], const double n[6], double out[6]) {
        // The products go into a temporary first because callers pass the same array as m and out;
        // writing directly would overwrite entries still to be read. The order shows in the
        // translation: a tx of 10 followed by a scale of 2 gives 10 * 2 = 20, while the reverse
        // order would leave it at 10.
        const double r[6] = {m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3], m[2] * n[0] + m[3] * n[2],
                             m[2] * n[1] + m[3] * n[3], m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
        for (int i = 0; i < 6; ++i)
            out[i] = r[i];
    };
    proto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        return Value(joinFields(vm, t, {"a", "b", "c", "d", "tx", "ty"}));
    });
    proto->defineNative(vm, QStringLiteral("clone"), [](Vm &vm, Value t, const Args &) {
        Object *o = newOf(vm, vm.lib->matrixProto);
        // Copies the fields as they stand. makeMatrix is not used because it takes doubles and
        // would turn text or missing fields into numbers.
        for (const char *n : {"a", "b", "c", "d", "tx", "ty"})
            setField(vm, o, n, field(vm, t, n));
        return obj(o);
    });
    proto->defineNative(vm, QStringLiteral("identity"), [store](Vm &vm, Value t, const Args &) {
        const double m[6] = {1, 0, 0, 1, 0, 0};
        store(vm, t, m);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("concat"), [store, compose](Vm &vm, Value t, const Args &a) {
        double m[6], n[6];
        // Both matrices are read in full before anything is stored, so a matrix can be
        // concatenated with itself.
        readMatrix(vm, t, m);
        readMatrix(vm, arg(a, 0), n);
        compose(m, n, m);
        store(vm, t, m);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("invert"), [store](Vm &vm, Value t, const Args &) {
        double m[6];
        readMatrix(vm, t, m);
        const double det = m[0] * m[3] - m[1] * m[2];
        // A matrix that flattens the plane has no inverse, and dividing by its determinant would
        // give infinities or NaN. It becomes the identity, translation included. A NaN determinant
        // does not equal 0, so it passes this test and spreads into the result.
        if (det == 0) {
            const double id[6] = {1, 0, 0, 1, 0, 0};
            store(vm, t, id);
            return Value();
        }
        // The translation terms undo the original shift after the linear part has been inverted.
        // With a = 2, d = 4, tx = 10, ty = 8 and b and c zero, det is 8, giving a = 0.5, d = 0.25,
        // tx = -40 / 8 = -5 and ty = -16 / 8 = -2.
        const double r[6] = {m[3] / det, -m[1] / det, -m[2] / det, m[0] / det, (m[2] * m[5] - m[3] * m[4]) / det,
                             (m[1] * m[4] - m[0] * m[5]) / det};
        store(vm, t, r);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("translate"), [store](Vm &vm, Value t, const Args &a) {
        double m[6];
        readMatrix(vm, t, m);
        // Adding straight to tx and ty equals composing with a pure translation afterwards, so the
        // shift is not scaled or turned by the matrix's existing a, b, c and d.
        m[4] += vm.toNumber(arg(a, 0));
        m[5] += vm.toNumber(arg(a, 1));
        store(vm, t, m);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("scale"), [store, compose](Vm &vm, Value t, const Args &a) {
        double m[6];
        readMatrix(vm, t, m);
        // The scale is applied after the existing matrix, so tx and ty are multiplied as well: a
        // tx of 10 scaled by 2 becomes 20.
        const double s[6] = {vm.toNumber(arg(a, 0)), 0, 0, vm.toNumber(arg(a, 1)), 0, 0};
        compose(m, s, m);
        store(vm, t, m);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("rotate"), [store, compose](Vm &vm, Value t, const Args &a) {
        double m[6];
        readMatrix(vm, t, m);
        const double q = vm.toNumber(arg(a, 0));
        // The angle is in radians, and a quarter turn takes (1, 0) to (0, 1). Being composed last,
        // the rotation swings the existing translation around the origin too.
        const double r[6] = {std::cos(q), std::sin(q), -std::sin(q), std::cos(q), 0, 0};
        compose(m, r, m);
        store(vm, t, m);
        return Value();
    });
    auto boxMatrix = [](Vm &vm, const Args &a, bool gradient, double out[6]) {
        double sx = vm.toNumber(arg(a, 0)), sy = vm.toNumber(arg(a, 1));
        // No rotation given makes the scale and rotation parts NaN, as the sums would.
        // A gradient box turns by 0 unless told otherwise.
        const double q = gradient ? num(vm, a, 2, 0) : vm.toNumber(arg(a, 2));
        const double tx = num(vm, a, 3, 0), ty = num(vm, a, 4, 0);
        if (gradient) {
            // A gradient box maps the gradient's square of 1638.4 across the box.
            sx /= 1638.4;
            sy /= 1638.4;
        }
        // This equals a rotation followed by a scale, so b takes sy and c takes sx. For sx 2, sy 3
        // and a quarter turn the four parts are about 0, 3, -2 and 0.
        out[0] = sx * std::cos(q);
        out[1] = sy * std::sin(q);
        out[2] = -sx * std::sin(q);
        out[3] = sy * std::cos(q);
        // Half the box's size is added so that the gradient's middle falls on the middle of the
        // box: tx 10 with width 200 gives 110. The arguments are read again because sx and sy have
        // already been divided, here to about 0.122 for a width of 200.
        out[4] = gradient ? tx + vm.toNumber(arg(a, 0)) / 2 : tx;
        out[5] = gradient ? ty + vm.toNumber(arg(a, 1)) / 2 : ty;
    };
    proto->defineNative(vm, QStringLiteral("createBox"), [store, boxMatrix](Vm &vm, Value t, const Args &a) {
        double m[6];
        boxMatrix(vm, a, false, m);
        // The old contents are not read: all six fields are replaced, so createBox and
        // createGradientBox do not build on the current matrix.
        store(vm, t, m);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("createGradientBox"), [store, boxMatrix](Vm &vm, Value t, const Args &a) {
        double m[6];
        boxMatrix(vm, a, true, m);
        store(vm, t, m);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("transformPoint"), [](Vm &vm, Value t, const Args &a) {
        double m[6];
        readMatrix(vm, t, m);
        const double x = vm.toNumber(field(vm, arg(a, 0), "x")), y = vm.toNumber(field(vm, arg(a, 0), "y"));
        // Returns a new point and leaves the argument unchanged. With a = 2, d = 3, tx = 10, ty =
        // 20 and b and c zero, the point (1, 2) maps to (12, 26).
        return obj(makePoint(vm, Value(m[0] * x + m[2] * y + m[4]), Value(m[1] * x + m[3] * y + m[5])));
    });
    proto->defineNative(vm, QStringLiteral("deltaTransformPoint"), [](Vm &vm, Value t, const Args &a) {
        double m[6];
        readMatrix(vm, t, m);
        const double x = vm.toNumber(field(vm, arg(a, 0), "x")), y = vm.toNumber(field(vm, arg(a, 0), "y"));
        // The translation is left out, so this suits differences between points, which do not
        // depend on where the origin lies.
        return obj(makePoint(vm, Value(m[0] * x + m[2] * y), Value(m[1] * x + m[3] * y)));
    });
    hideAll(vm, proto);
}

void installColorTransform(Vm &vm, Object *geom)
{
    Object *proto = defineClass(vm, geom, QStringLiteral("ColorTransform"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        // The first four arguments are multipliers defaulting to 1 and the last four offsets
        // defaulting to 0, so a transform made without arguments changes no colour. Each default
        // stands on its own, unlike in the geometry constructors above.
        for (int i = 0; i < 8; ++i)
            setField(vm, o, kCtNames[i], Value(num(vm, a, i, i < 4 ? 1 : 0)));
        return Value();
    });
    vm.lib->colorTransformProto = proto;
    defineAccessor(vm, proto, QStringLiteral("rgb"),
                   [](Vm &vm, Value t, const Args &) {
                       // Only the low eight bits of each offset are kept, so that one channel
                       // cannot spill into the next. An offset of 256 therefore reads as 0 and one
                       // of -1 as 255. The multipliers play no part in the answer.
                       const int r = toInt32(vm.toNumber(field(vm, t, "redOffset"))) & 0xFF;
                       const int g = toInt32(vm.toNumber(field(vm, t, "greenOffset"))) & 0xFF;
                       const int b = toInt32(vm.toNumber(field(vm, t, "blueOffset"))) & 0xFF;
                       return Value(double((r << 16) | (g << 8) | b));
                   },
                   [](Vm &vm, Value t, const Args &a) {
                       Object *o = t.asObject();
                       if (!o)
                           return Value();
                       const quint32 c = toUint32(vm.toNumber(arg(a, 0)));
                       // With the three colour multipliers at zero the original colour drops out
                       // and the offsets alone decide the result: a solid tint. The alpha
                       // multiplier and offset are left as they were.
                       setField(vm, o, "redMultiplier", Value(0.0));
                       setField(vm, o, "greenMultiplier", Value(0.0));
                       setField(vm, o, "blueMultiplier", Value(0.0));
                       setField(vm, o, "redOffset", Value(double((c >> 16) & 0xFF)));
                       setField(vm, o, "greenOffset", Value(double((c >> 8) & 0xFF)));
                       setField(vm, o, "blueOffset", Value(double(c & 0xFF)));
                       return Value();
                   });
    proto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        return Value(joinFields(vm, t, {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                        "redOffset", "greenOffset", "blueOffset", "alphaOffset"}));
    });
    // The argument's transform applied first, then this one.
    proto->defineNative(vm, QStringLiteral("concat"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        // Both transforms are read completely before the first write, so passing the object to its
        // own concat works on the old values throughout.
        double m[8], n[8];
        for (int i = 0; i < 8; ++i) {
            m[i] = vm.toNumber(field(vm, t, kCtNames[i]));
            n[i] = vm.toNumber(field(vm, arg(a, 0), kCtNames[i]));
        }
        for (int i = 0; i < 4; ++i) {
            // The argument's offset passes through this multiplier before this offset is added.
            // With a multiplier of 0.5 and an offset of 10 here, and 2 and 100 in the argument,
            // the new offset is 0.5 * 100 + 10 = 60 and the new multiplier is 1.
            setField(vm, o, kCtNames[i + 4], Value(m[i] * n[i + 4] + m[i + 4]));
            setField(vm, o, kCtNames[i], Value(m[i] * n[i]));
        }
        return Value();
    });
    hideAll(vm, proto);
}

void installTransform(Vm &vm, Object *geom)
{
    NativeFunction *ctor = nullptr;
    Object *proto = defineClass(vm, geom, QStringLiteral("Transform"), [](Vm &vm, Value t, const Args &a) {
        // The clip is kept under __clip, left out of enumeration, and the accessors below find it
        // there. If the argument is no clip the field is not set, and those accessors then have
        // nothing to work on.
        if (Object *o = t.asObject(); o && nodeOf(arg(a, 0)))
            o->defineOwn(vm, QStringLiteral("__clip"), arg(a, 0), DontEnum);
        return Value();
    }, &ctor);
    // A transform belongs to a clip: `new Transform` of anything else makes nothing.
    ctor->construct = [ctor](Vm &vm, Value, const Args &a) {
        // This replaces the construction step so that `new` can yield undefined; the constructor
        // body above runs too late to prevent an object from existing.
        if (!nodeOf(arg(a, 0)))
            return Value();
        Object *o = vm.newObject();
        // Since the object is made by hand, its links have to be set by hand too. The prototype is
        // read from the constructor at each call rather than captured when the class is installed.
        o->setProto(ctor->get(vm, QStringLiteral("prototype")).asObject());
        o->defineOwn(vm, QStringLiteral("__constructor__"), Value(static_cast<Object *>(ctor)), DontEnum);
        // Below version 7 the object also gets a "constructor" entry of its own; from 7 on only
        // __constructor__ is added here.
        if (vm.swfVersion() < 7)
            o->defineOwn(vm, QStringLiteral("constructor"), Value(static_cast<Object *>(ctor)), DontEnum);
        // The ordinary constructor body runs last, on the finished object, and records the clip in
        // __clip.
        ctor->fn(vm, Value(o), a);
        return Value(o);
    };
    vm.lib->transformProto = proto;
    // Looks the clip up afresh at each access and gives null when __clip holds none. The getters
    // answer undefined in that case and the setters do nothing.
    auto clipOf = [](Vm &vm, const Value &t) { return nodeOf(field(vm, t, "__clip")); };
    defineAccessor(vm, proto, QStringLiteral("matrix"),
                   [clipOf](Vm &vm, Value t, const Args &) {
                       DisplayNode *n = clipOf(vm, t);
                       if (!n)
                           return Value();
                       const QTransform m = n->matrix();
                       const double v[6] = {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()};
                       // The script gets a new Matrix holding the clip's present values. Changing
                       // its fields does not move the clip; the matrix has to be assigned back
                       // through the setter.
                       return obj(makeMatrix(vm, v));
                   },
                   [clipOf](Vm &vm, Value t, const Args &a) {
                       DisplayNode *n = clipOf(vm, t);
                       // Only an object inheriting from Matrix's prototype is taken. A plain
                       // object with the six fields is ignored without an error, and the clip
                       // keeps its matrix.
                       if (!n || !inherits(arg(a, 0).asObject(), vm.lib->matrixProto))
                           return Value();
                       double m[6];
                       readMatrix(vm, arg(a, 0), m);
                       n->setMatrix(QTransform(m[0], m[1], m[2], m[3], m[4], m[5]));
                       return Value();
                   });
    defineAccessor(vm, proto, QStringLiteral("concatenatedMatrix"), [clipOf](Vm &vm, Value t, const Args &) {
        DisplayNode *n = clipOf(vm, t);
        if (!n)
            return Value();
        // Starts as the identity and walks from the clip itself up to the topmost parent.
        // QTransform applies the left factor first, so each parent goes on the right. A clip at x
        // 10 inside a parent scaled by 2 and placed at x 5 ends at 10 * 2 + 5 = 25.
        QTransform m;
        for (DisplayNode *p = n; p; p = p->parent())
            m = m * toPixels(p->matrix());
        const double v[6] = {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()};
        return obj(makeMatrix(vm, v));
    });
    defineAccessor(vm, proto, QStringLiteral("colorTransform"),
                   [clipOf](Vm &vm, Value t, const Args &) {
                       DisplayNode *n = clipOf(vm, t);
                       if (!n)
                           return Value();
                       double mul[4], add[4];
                       n->colorTransform(mul, add);
                       // A copy again, as with matrix: edits to the returned ColorTransform reach
                       // the clip only when it is assigned back.
                       return obj(makeColorTransform(vm, mul, add));
                   },
                   [clipOf](Vm &vm, Value t, const Args &a) {
                       DisplayNode *n = clipOf(vm, t);
                       if (!n || !inherits(arg(a, 0).asObject(), vm.lib->colorTransformProto))
                           return Value();
                       double mul[4], add[4];
                       // All eight fields are read and replace the clip's whole transform, alpha
                       // included. Anything that does not inherit from ColorTransform's prototype
                       // has been turned away above.
                       for (int i = 0; i < 4; ++i) {
                           mul[i] = vm.toNumber(field(vm, arg(a, 0), kCtNames[i]));
                           add[i] = vm.toNumber(field(vm, arg(a, 0), kCtNames[i + 4]));
                       }
                       n->setColorTransform(mul, add);
                       return Value();
                   });
    defineAccessor(vm, proto, QStringLiteral("concatenatedColorTransform"), [clipOf](Vm &vm, Value t, const Args &) {
        DisplayNode *n = clipOf(vm, t);
        if (!n)
            return Value();
        // Begins with the transform that changes nothing, so the first pass, which handles the
        // clip itself, yields the clip's own values put through the same rounding as its parents'.
        double mul[4] = {1, 1, 1, 1}, add[4] = {0, 0, 0, 0};
        for (DisplayNode *p = n; p; p = p->parent()) {
            double pm[4], pa[4];
            p->colorTransform(pm, pa);
            // The parent's transform applies after what is collected so far. The player
            // combines them in its own 16-bit form: multipliers in 8.8 fixed point, offsets
            // whole, and what does not fit wraps.
            auto wrap = [](double v) { return std::isfinite(v) ? double(int16_t(uint16_t(int64_t(std::floor(v))))) : 0.0; };
            for (int i = 0; i < 4; ++i) {
                // Offsets are floored and kept to a signed 16-bit range: 40000 wraps to -25536,
                // and a value that is not finite becomes 0.
                add[i] = wrap(pm[i] * add[i] + pa[i]);
                // Multiplying by 256 before wrapping and dividing afterwards rounds down to steps
                // of 1/256: 0.3 becomes 76.8, then 76, then 0.296875. The rounding happens at each
                // level, so doing it once at the end could give a different result.
                mul[i] = wrap(pm[i] * mul[i] * 256.0) / 256.0;
            }
        }
        return obj(makeColorTransform(vm, mul, add));
    });
    defineAccessor(vm, proto, QStringLiteral("pixelBounds"), [clipOf](Vm &vm, Value t, const Args &) {
        DisplayNode *n = clipOf(vm, t);
        if (!n)
            return Value();
        // The same walk as in concatenatedMatrix, from the clip to the topmost parent.
        QTransform m;
        for (DisplayNode *p = n; p; p = p->parent())
            m = m * toPixels(p->matrix());
        // mapRect returns the upright box around the mapped rectangle, so for a turned clip the
        // result is larger than the content itself.
        const QRectF r = m.mapRect(n->contentBounds());
        return obj(makeRect(vm, Value(r.x()), Value(r.y()), Value(r.width()), Value(r.height())));
    });
    hideAll(vm, proto);
}

// Color(target): the old way to tint a clip, through the same colour transform.
void installColor(Vm &vm)
{
    Object *proto = defineClass(vm, vm.global, QStringLiteral("Color"), [](Vm &vm, Value t, const Args &a) {
        // The target is stored unchecked and left out of enumeration. Whether it names a clip is
        // decided at each method call.
        if (Object *o = t.asObject())
            o->defineOwn(vm, QStringLiteral("target"), arg(a, 0), DontEnum);
        return Value();
    });
    // The target may be a clip or a path to one.
    auto target = [](Vm &vm, const Value &t) -> DisplayNode * {
        // A path is resolved again on each use, starting from the root, so the colour object
        // follows whichever clip answers to that path at the time.
        const Value v = field(vm, t, "target");
        if (DisplayNode *n = nodeOf(v))
            return n;
        // An empty path names no clip here, not the timeline it would be read from.
        if (v.isString() && !v.asString().isEmpty() && vm.root())
            return vm.resolveTarget(vm.root(), v.asString());
        return nullptr;
    };
    proto->defineNative(vm, QStringLiteral("setRGB"), [target](Vm &vm, Value t, const Args &a) {
        if (DisplayNode *n = target(vm, t)) {
            // The number is split into bytes, red highest: 0xFF8000 gives offsets of 255, 128 and
            // 0.
            const quint32 c = toUint32(vm.toNumber(arg(a, 0)));
            double mul[4], add[4];
            // The current transform is read first only for its alpha parts, which are carried
            // over, so tinting a clip does not change its transparency. The colour multipliers
            // become 0, leaving the offsets to set the colour.
            n->colorTransform(mul, add);
            const double m[4] = {0, 0, 0, mul[3]};
            const double d[4] = {double((c >> 16) & 0xFF), double((c >> 8) & 0xFF), double(c & 0xFF), add[3]};
            n->setColorTransform(m, d);
        }
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("getRGB"), [target](Vm &vm, Value t, const Args &) {
        DisplayNode *n = target(vm, t);
        if (!n)
            return Value();
        double mul[4], add[4];
        n->colorTransform(mul, add);
        // The offsets are combined as signed numbers: a negative one fills the bits above it.
        const int32_t r = int32_t(add[0]), g = int32_t(add[1]), b = int32_t(add[2]);
        // For offsets 1, -1 and 0 the green part fills every bit above its own byte, so the answer
        // is -256 rather than a value with red still visible. The shifts are done on unsigned
        // numbers, and the result is read as signed.
        return Value(double(int32_t(uint32_t(r) << 16 | uint32_t(g) << 8) | b));
    });
    // Percentages for the multipliers (ra, ga, ba, aa), offsets as they are (rb, gb, bb, ab).
    proto->defineNative(vm, QStringLiteral("setTransform"), [target](Vm &vm, Value t, const Args &a) {
        DisplayNode *n = target(vm, t);
        Object *o = arg(a, 0).asObject();
        if (!n || !o)
            return Value();
        double mul[4], add[4];
        // Starting from the clip's present values means that fields the object does not have leave
        // their part of the transform alone: an object with only ra set to 50 changes the red
        // multiplier to 0.5 and nothing else.
        n->colorTransform(mul, add);
        const char *ms[] = {"ra", "ga", "ba", "aa"}, *as[] = {"rb", "gb", "bb", "ab"};
        // Only the object's own fields count: one inherited from a prototype changes nothing.
        for (int i = 0; i < 4; ++i) {
            if (o->findOwn(vm, QString::fromLatin1(ms[i])))
                mul[i] = vm.toNumber(o->get(vm, QString::fromLatin1(ms[i]))) / 100.0;
            if (o->findOwn(vm, QString::fromLatin1(as[i])))
                add[i] = vm.toNumber(o->get(vm, QString::fromLatin1(as[i])));
        }
        n->setColorTransform(mul, add);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("getTransform"), [target](Vm &vm, Value t, const Args &) {
        DisplayNode *n = target(vm, t);
        if (!n)
            return Value();
        double mul[4], add[4];
        n->colorTransform(mul, add);
        Object *o = vm.newObject();
        const char *ms[] = {"ra", "ga", "ba", "aa"}, *as[] = {"rb", "gb", "bb", "ab"};
        for (int i = 0; i < 4; ++i) {
            // The inverse of the scaling in setTransform, so a multiplier of 0.5 reads as 50 and
            // the object can be handed back to setTransform. It is a fresh plain object with no
            // tie to the clip.
            o->set(vm, QString::fromLatin1(ms[i]), Value(mul[i] * 100.0));
            o->set(vm, QString::fromLatin1(as[i]), Value(add[i]));
        }
        return obj(o);
    });
    hideAll(vm, proto);
}

} // namespace

// Sets up the classes for one Vm. The order of the install calls is not critical, since methods
// look up prototypes in vm.lib when they run, but all must finish before scripts start:
// Rectangle's methods create points, and Transform's accessors create matrices, colour transforms
// and rectangles.
void installGeom(Vm &vm)
{
    Object *flash = vm.newObject();
    Object *geom = vm.newObject();
    // The package objects are ordinary script objects: flash is left out of enumeration of the
    // globals, while geom is defined on it with no attributes.
    vm.global->defineOwn(vm, QStringLiteral("flash"), Value(flash), DontEnum);
    flash->defineOwn(vm, QStringLiteral("geom"), Value(geom), 0);
    installPoint(vm, geom);
    installRectangle(vm, geom);
    installMatrix(vm, geom);
    installColorTransform(vm, geom);
    installTransform(vm, geom);
    // Takes no package object because Color is defined directly on the global object, outside
    // flash.geom.
    installColor(vm);
}

} // namespace swf::avm1::lib
