// The built-in classes and global functions a timeline script can count on.
#include "swf/avm1/clip_object.h"
#include "swf/avm1/lib.h"
#include "swf/avm1/vm.h"

#include <QRandomGenerator>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <limits>

namespace swf::avm1 {

namespace {

// The one quiet NaN the natives below return for "not a number". It compares unequal to itself, so
// tests on it use std::isnan and not ==.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads an argument that may be missing: past the end it gives undefined, so callers need no size
// check. A native that must tell a missing argument from an undefined one looks at a.size() or
// a.isEmpty() itself.
Value arg(const Args &a, int i) { return i < a.size() ? a[i] : Value(); }

// A position or count argument: a 32-bit integer (wrapping), NaN as 0, `dflt` when absent.
qint32 intArg(Vm &vm, const Value &v, qint32 dflt)
{
    // An undefined passed on purpose counts as absent too; other values go through toNumber first,
    // which for an object can run script code.
    return v.isUndefined() ? dflt : toInt32(vm.toNumber(v));
}

// Boolean, Number and String called by a subclass's super(...) turn the object being built
// into a wrapper of the value, as `new` would have made it.
Object *wrapperBySuper(Vm &vm, const Value &t, Object::Kind kind, const Value &v)
{
    // Only the object that super(...) is building may change. An ordinary call such as String(x)
    // can also arrive with an object as `this`, and that one must stay as it is.
    Object *o = t.asObject();
    if (!o || o != vm.superTarget)
        return nullptr;
    o->becomeWrapper(kind, v);
    // The kind is read back because the conversion need not have taken hold; callers that add
    // properties to the wrapper do so only on a non-null result.
    return o->kind() == kind ? o : nullptr;
}

QString thisString(Vm &vm, const Value &t)
{
    // A String wrapper is unwrapped directly. Converting it as an object would look up its
    // toString, and String.prototype.toString itself ends up here.
    if (Object *o = t.asObject(); o && o->kind() == Object::Kind::String)
        return vm.toString(o->primitive);
    return vm.toString(t);
}

// Null for a primitive and also for an object that merely has a length and numbered elements, so
// callers that accept such objects need a second branch.
ArrayObject *asArray(const Value &v) { return dynamic_cast<ArrayObject *>(v.asObject()); }

DisplayNode *thisNode(const Value &t)
{
    // Null both when `this` is no clip object and when the clip object has no live node any more.
    // The clip methods below test for it and then do nothing or answer undefined.
    if (auto *c = dynamic_cast<ClipObject *>(t.asObject()))
        return c->live();
    return nullptr;
}

QString radixString(double d, int radix)
{
    // A radix outside 2 to 36 is ignored rather than refused, and NaN and the infinities have no
    // digits to produce, so these all take the ordinary decimal form.
    if (radix == 10 || radix < 2 || radix > 36 || std::isnan(d) || std::isinf(d))
        return numberToString(d);
    // The fraction is dropped before the digits are made, so 255.9 in radix 16 is written from 255
    // and gives "ff".
    qint64 n = qint64(std::trunc(d));
    const bool neg = n < 0;
    quint64 u = neg ? quint64(-n) : quint64(n);
    QString s;
    // Digits come out lowest first and are put in front. For 255 in radix 16 the remainders are 15
    // and 15, giving "ff". The test stands at the end so that 0 still yields one digit.
    do {
        const int dig = int(u % quint64(radix));
        s.prepend(QChar(dig < 10 ? '0' + dig : 'a' + dig - 10));
        u /= quint64(radix);
    } while (u);
    return neg ? QLatin1Char('-') + s : s;
}

} // namespace

// A frame number as goto takes it: a 32-bit integer whose zero-based index wraps the way the
// player's does; 0 when the goto is to be ignored. Frames past the last are clamped later.
int frameNumberArg(double d)
{
    // The subtraction is done unsigned because the lowest 32-bit integer has no signed
    // predecessor. 1 gives index 0 and returns 1; 0 gives index -1 and returns 0, so the goto is
    // ignored; -2147483648 wraps to index 2147483647, which is returned as it is since adding 1
    // would overflow.
    const qint32 f = toInt32(d);
    const qint32 index = qint32(quint32(f) - 1u);
    return index < 0 ? 0 : (index == 2147483647 ? index : index + 1);
}

namespace {

// A script depth (0 at the bottom of the script range) as the stored depth.
int depthArg(double d)
{
    // Stored depths lie 16384 above script depths: script depth 0 is stored as 16384, and -16384
    // as 0. The sum is made in 64 bits and clamped, so a script depth of 2147483647 ends at
    // INT_MAX instead of overflowing. getDepth subtracts the same offset.
    return int(std::clamp<qint64>(qint64(toInt32(d)) + 16384, INT_MIN, INT_MAX));
}


} // namespace

// Fills the global object. Order matters: objectProto comes first because the other prototypes
// chain to it, functionProto exists before the first native function is made, and the clip classes
// come last since they need both objectProto and global. The native functions outlive this call,
// so the lambdas stored in them capture helpers by value; the ones capturing by reference
// (ctorFor, unary, binary) are used only during setup.
void Vm::initBuiltins()
{
    Vm &vm = *this;
    objectProto = make<Object>(nullptr);
    functionProto = make<Object>(objectProto);
    global = make<Object>(nullptr); // prints as "[type Object]": no Object.prototype above it
    // Makes a constructor and ties it to its prototype and its global name. `fn` runs for a plain
    // call and `construct` for `new`, which lets the two differ, as they do for Object, String and
    // Error. The function is returned so that callers can add constants and static methods.
    auto ctorFor = [&](const QString &name, Object *proto, NativeFunction::Fn fn, NativeFunction::Fn construct) {
        NativeFunction *f = newNative(std::move(fn), std::move(construct));
        f->defineOwn(vm, QStringLiteral("prototype"), Value(proto), DontEnum | DontDelete);
        proto->defineOwn(vm, QStringLiteral("constructor"), Value(static_cast<Object *>(f)), DontEnum);
        // This second link is the one super(...) follows to find the constructor above, which is
        // why it is taken off Object.prototype again further down.
        proto->defineOwn(vm, QStringLiteral("__constructor__"), Value(static_cast<Object *>(f)), DontEnum);
        global->defineOwn(vm, name, Value(static_cast<Object *>(f)), DontEnum);
        return f;
    };

    // ---- Object
    ctorFor(QStringLiteral("Object"), objectProto,
            // Called as a function, Object(x) boxes x; with nothing to box it gives a bare
            // object with no prototype at all (it prints as "[type Object]").
            [](Vm &vm, Value, const Args &a) {
                // toObject has no object to give for some values, so the bare object covers both a
                // missing argument and a value that cannot be boxed.
                Object *o = a.isEmpty() ? nullptr : vm.toObject(a[0]);
                return Value(o ? o : vm.make<Object>(nullptr));
            },
            [](Vm &vm, Value, const Args &a) {
                Object *o = a.isEmpty() ? nullptr : vm.toObject(a[0]);
                // Differs from the plain call only in the fallback: `new Object()` gets an
                // ordinary object with a prototype.
                return Value(o ? o : vm.newObject());
            });
    objectProto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        Object *o = t.asObject();
        if (o && o->isCallable())
            return Value(QStringLiteral("[type Function]"));
        (void)vm;
        return Value(QStringLiteral("[object Object]"));
    });
    // `this` goes back untouched, so an object without a valueOf of its own stays an object here
    // and does not become a primitive.
    objectProto->defineNative(vm, QStringLiteral("valueOf"), [](Vm &, Value t, const Args &) { return t; });
    objectProto->defineNative(vm, QStringLiteral("hasOwnProperty"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o || a.isEmpty())
            return Value(false);
        const QString n = vm.toString(a[0]);
        // Only the object's own properties count; a name found further up the prototype chain
        // gives false.
        return Value(o->findOwn(vm, n) != nullptr);
    });
    objectProto->defineNative(vm, QStringLiteral("isPropertyEnumerable"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        // A property that is missing, inherited or asked for without a name leaves p null, which
        // reads as not enumerable.
        Property *p = o && !a.isEmpty() ? o->findOwn(vm, vm.toString(a[0])) : nullptr;
        return Value(p && !(p->flags & DontEnum));
    });
    objectProto->defineNative(vm, QStringLiteral("isPrototypeOf"), [](Vm &, Value t, const Args &a) {
        Object *self = t.asObject();
        Object *o = arg(a, 0).asObject();
        // The walk starts at the argument's prototype, not at the argument, so an object is not
        // its own prototype. Two primitives or a missing argument end the loop before its first
        // step and give false.
        for (Object *p = o ? o->proto() : nullptr; p && self; p = p->proto())
            if (p == self)
                return Value(true);
        return Value(false);
    });
    objectProto->defineNative(vm, QStringLiteral("addProperty"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        // The name is converted before the checks, so a toString on the name object runs even when
        // the call then returns false.
        const QString name = vm.toString(arg(a, 0));
        Object *getter = arg(a, 1).asObject();
        Object *setter = arg(a, 2).asObject();
        // The setter must be given: a function, or null for a read-only property.
        const bool setterOk = arg(a, 2).isNull() || (setter && setter->isCallable());
        // Everything is checked before the object is touched: a refused call returns false and
        // leaves no half-made property behind.
        if (!o || name.isEmpty() || !getter || !getter->isCallable() || !setterOk)
            return Value(false);
        // A property that exists keeps its value: a read finds it when the getter may not run.
        Property *p = o->findOwn(vm, name);
        // A new property starts with the value undefined and must then be looked up again, because
        // defineOwn does not hand back the Property that the accessors are stored in.
        if (!p) {
            o->defineOwn(vm, name, Value());
            p = o->findOwn(vm, name);
        }
        p->use.reset();
        p->getter = getter;
        // A null setter marks the property as read-only; the check above has already refused
        // arguments that are neither null nor a function.
        p->setter = setter && setter->isCallable() ? setter : nullptr;
        return Value(true);
    });
    // Object.prototype is the top of every chain: super() from a class with nothing above
    // finds no constructor to run.
    objectProto->deleteProperty(vm, QStringLiteral("__constructor__"));
    // The methods were defined without flags, so DontEnum is added in a second pass. A method
    // added to Object.prototype has to join this list too, or it keeps whatever flags defineNative
    // gives it.
    for (const char *n : {"toString", "valueOf", "hasOwnProperty", "isPropertyEnumerable", "isPrototypeOf", "addProperty"})
        objectProto->setFlags(vm, QString::fromLatin1(n), DontEnum, 0);

    // ---- Function
    // Function(x) called as a function hands back its first argument unchanged (no code is
    // ever compiled from text); with none, a bare object with no prototype.
    ctorFor(QStringLiteral("Function"), functionProto,
            [](Vm &vm, Value, const Args &a) { return a.isEmpty() ? Value(vm.make<Object>(nullptr)) : a[0]; }, {});
    // call and apply with no object to run on (undefined or null) run the function on
    // _global.
    // A primitive is boxed as any use as an object boxes it; one that cannot be runs it on
    // _global too.
    auto thisFor = [](Vm &vm, const Value &v) {
        // The test is made on the boxed value, so undefined, null and a primitive that cannot be
        // boxed share the one fallback.
        const Value b = vm.boxed(v);
        return b.isNullish() ? Value(vm.global) : b;
    };
    functionProto->defineNative(vm, QStringLiteral("call"), [thisFor](Vm &vm, Value t, const Args &a) {
        // The first argument is the object to run on and the rest are passed along: f.call(o, 1,
        // 2) runs f with 1 and 2. With no arguments at all the list is empty.
        Args rest = a.mid(1);
        return vm.callValue(t, thisFor(vm, arg(a, 0)), rest);
    });
    functionProto->defineNative(vm, QStringLiteral("apply"), [thisFor](Vm &vm, Value t, const Args &a) {
        Args rest;
        // A real array is read straight from its elements; another object is read by property
        // name, which can run getters. With neither, as in f.apply(o), the function gets no
        // arguments.
        if (ArrayObject *arr = asArray(arg(a, 1))) {
            // A script can set length to any number, so the list stops at 100000 elements. A
            // negative length passes nothing.
            for (int i = 0; i < arr->length() && i < 100000; ++i)
                rest.append(arr->at(i));
        } else if (Object *list = arg(a, 1).asObject()) {
            // Any object with a length serves as the argument list.
            const double n = vm.toNumber(list->get(vm, QStringLiteral("length")));
            // The comparison is made with a double, so an object whose length reads as NaN passes
            // no arguments.
            for (int i = 0; i < n && i < 100000; ++i)
                rest.append(list->get(vm, QString::number(i)));
        }
        return vm.callValue(t, thisFor(vm, arg(a, 0)), rest);
    });

    // ---- Array
    arrayProto = make<ArrayObject>(objectProto);
    // Serves both Array(...) and `new Array(...)`. Array(3) has length 3 and no elements pushed,
    // Array("3") has the one element "3", and Array(3, 4) has two elements.
    auto makeArray = [](Vm &vm, Value, const Args &a) {
        ArrayObject *arr = vm.newArray();
        // One number is the length (a 32-bit integer, so it may be negative).
        if (a.size() == 1 && a[0].isNumber()) {
            arr->setLength(toInt32(a[0].asNumber()));
        } else {
            for (const Value &v : a)
                arr->push(v);
        }
        return Value(static_cast<Object *>(arr));
    };
    // Reached through a subclass's super(...), Array fills in the object being built as well:
    // the array methods work on any object with elements and a length.
    auto callArray = [makeArray](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        // Only a plain object under construction is filled in. For super(5, 6) it receives "0" =
        // 5, "1" = 6 and a length of 2, while super(5) sets just a length of 5, the same rule as
        // makeArray.
        if (o && o == vm.superTarget && o->kind() == Object::Kind::Plain) {
            if (a.size() == 1 && a[0].isNumber()) {
                o->defineOwn(vm, QStringLiteral("length"), Value(double(toInt32(a[0].asNumber()))), DontEnum);
            } else {
                for (int i = 0; i < a.size(); ++i)
                    o->set(vm, QString::number(i), a[i]);
                // length is an ordinary property on such an object, hidden from enumeration so
                // that listing the elements does not turn it up.
                o->defineOwn(vm, QStringLiteral("length"), Value(double(a.size())), DontEnum);
            }
        }
        // The separate array is made and returned in either case, so the plain call Array(1, 2)
        // works the same whether or not an object was filled in.
        return makeArray(vm, t, a);
    };
    ctorFor(QStringLiteral("Array"), arrayProto, callArray, makeArray);
    // The methods are in lib_array.cpp.
    for (auto [name, val] : {std::pair{"CASEINSENSITIVE", 1}, {"DESCENDING", 2}, {"UNIQUESORT", 4}, {"RETURNINDEXEDARRAY", 8}, {"NUMERIC", 16}})
        global->get(vm, QStringLiteral("Array")).asObject()->defineOwn(vm, QString::fromLatin1(name), Value(double(val)), DontEnum);

    // ---- String
    stringProto = make<Object>(objectProto, Object::Kind::String);
    // The prototype is itself of kind String, and thisString reads the primitive of any object of
    // that kind, so it has to hold a text.
    stringProto->primitive = Value(QString());
    NativeFunction *stringCtor = ctorFor(QStringLiteral("String"), stringProto,
        [](Vm &vm, Value t, const Args &a) {
            const QString s = a.isEmpty() ? QString() : vm.toString(a[0]);
            // A wrapper made through super gets its own length here, fixed at the text's size at
            // that moment. The call still returns the primitive text.
            if (Object *o = wrapperBySuper(vm, t, Object::Kind::String, Value(s)))
                o->defineOwn(vm, QStringLiteral("length"), Value(double(s.size())), DontEnum | DontDelete);
            return Value(s);
        },
        [](Vm &vm, Value, const Args &a) {
            Object *o = vm.toObject(Value(a.isEmpty() ? QString() : vm.toString(a[0])));
            return Value(o);
        });
    // The slots are fixed by type: 0 is Boolean, 1 is Number and 2 is String. Each is filled as
    // its constructor is made.
    vm.wrapperCtors[2] = stringCtor;
    stringCtor->defineNative(vm, QStringLiteral("fromCharCode"), [](Vm &vm, Value, const Args &a) {
        QString s;
        for (const Value &v : a) {
            // Codes keep their low 16 bits, so 65601 gives 65, "A". A code that comes to 0, 65536
            // included, ends the text there: fromCharCode(72, 0, 73) is "H".
            const int c = toInt32(vm.toNumber(v)) & 0xFFFF;
            if (c == 0) break;
            s.append(QChar(c));
        }
        return Value(s);
    });
    stringProto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) { return Value(thisString(vm, t)); });
    stringProto->defineNative(vm, QStringLiteral("valueOf"), [](Vm &vm, Value t, const Args &) { return Value(thisString(vm, t)); });
    // Positions and counts are 32-bit integers (larger numbers wrap, NaN is 0); a method
    // that needs its first argument and gets no argument at all answers undefined.
    stringProto->defineNative(vm, QStringLiteral("charAt"), [](Vm &vm, Value t, const Args &a) {
        const QString s = thisString(vm, t);
        const qint32 i = intArg(vm, arg(a, 0), 0);
        // A position outside the text gives an empty text, not undefined; a missing position means
        // the first character.
        return Value(i >= 0 && i < s.size() ? QString(s[int(i)]) : QString());
    });
    stringProto->defineNative(vm, QStringLiteral("charCodeAt"), [](Vm &vm, Value t, const Args &a) {
        const QString s = thisString(vm, t);
        // A negative position is NaN in every version. Only a position at or past the end depends
        // on the movie's version.
        const qint32 i = intArg(vm, arg(a, 0), 0);
        if (i >= 0 && i < s.size())
            return Value(double(s[int(i)].unicode()));
        // SWF 5 movies read past the end as the character code 0.
        return Value(i >= 0 && vm.swfVersion() < 6 ? 0.0 : kNaN);
    });
    stringProto->defineNative(vm, QStringLiteral("indexOf"), [](Vm &vm, Value t, const Args &a) {
        if (a.isEmpty())
            return Value();
        const QString s = thisString(vm, t);
        // Negative starts are raised to 0 here because QString::indexOf would count them back from
        // the end of the text.
        const qint32 from = std::max<qint32>(0, intArg(vm, arg(a, 1), 0));
        if (from > s.size())
            return Value(-1.0); // not even the empty text is found past the end
        return Value(double(s.indexOf(vm.toString(a[0]), int(from))));
    });
    stringProto->defineNative(vm, QStringLiteral("lastIndexOf"), [](Vm &vm, Value t, const Args &a) {
        if (a.isEmpty())
            return Value();
        const QString s = thisString(vm, t);
        const qint32 from = intArg(vm, arg(a, 1), qint32(s.size()));
        // This must come before the search: QString::lastIndexOf takes a negative start as counted
        // from the end and could report a match where none is wanted.
        if (from < 0) return Value(-1.0);
        return Value(double(s.lastIndexOf(vm.toString(a[0]), int(std::min<qint32>(from, qint32(s.size()))))));
    });
    stringProto->defineNative(vm, QStringLiteral("substr"), [](Vm &vm, Value t, const Args &a) {
        if (a.isEmpty())
            return Value();
        const QString s = thisString(vm, t);
        // Positions are kept as doubles, so adding the size or a large length to them cannot
        // overflow 32 bits.
        double st = intArg(vm, arg(a, 0), 0);
        // A negative start counts back from the end and stops at the beginning: for "hello", -3
        // becomes 2 and -9 becomes 0.
        if (st < 0) st = std::max(0.0, s.size() + st);
        st = std::min<double>(st, s.size());
        double len = intArg(vm, arg(a, 1), qint32(s.size()));
        if (len < 0) {
            // A negative length puts the end that far before the start; an end before the
            // text's beginning counts back from the text's end.
            double end = st + len;
            // For "hello".substr(1, -3) the end is -2, which becomes 3, and the result is "el".
            // For substr(3, -2) the end is 1, before the start, and the result is empty.
            if (end < 0) end += s.size();
            return Value(end > st ? s.mid(int(st), int(end - st)) : QString());
        }
        return Value(s.mid(int(st), int(std::min<double>(len, s.size()))));
    });
    stringProto->defineNative(vm, QStringLiteral("substring"), [](Vm &vm, Value t, const Args &a) {
        if (a.isEmpty())
            return Value();
        const QString s = thisString(vm, t);
        // Unlike substr and slice, a negative position does not count from the end but becomes 0.
        double st = std::clamp<double>(intArg(vm, arg(a, 0), 0), 0, s.size());
        double en = std::clamp<double>(intArg(vm, arg(a, 1), qint32(s.size())), 0, s.size());
        // Reversed ends are exchanged, so "hello".substring(4, 1) takes positions 1 to 4 and gives
        // "ell".
        if (st > en) std::swap(st, en);
        return Value(s.mid(int(st), int(en - st)));
    });
    stringProto->defineNative(vm, QStringLiteral("slice"), [](Vm &vm, Value t, const Args &a) {
        if (a.isEmpty())
            return Value();
        const QString s = thisString(vm, t);
        double st = intArg(vm, arg(a, 0), 0), en = intArg(vm, arg(a, 1), qint32(s.size()));
        // Both ends count back from the end when negative: "hello".slice(-4, -1) becomes 1 to 4
        // and gives "ell". Reversed ends are not exchanged, so slice(4, 1) is empty.
        if (st < 0) st = std::max(0.0, s.size() + st);
        if (en < 0) en = std::max(0.0, s.size() + en);
        st = std::min<double>(st, s.size()); en = std::min<double>(en, s.size());
        return Value(en > st ? s.mid(int(st), int(en - st)) : QString());
    });
    stringProto->defineNative(vm, QStringLiteral("split"), [](Vm &vm, Value t, const Args &a) {
        const QString s = thisString(vm, t);
        ArrayObject *out = vm.newArray();
        const bool swf5 = vm.swfVersion() < 6;
        // 1e9 stands for no limit. A negative limit or one that reads as NaN fails the comparison
        // in the copying loop, and the result is an empty array.
        const double lim = a.size() > 1 && !a[1].isUndefined() ? vm.toNumber(a[1]) : 1e9;
        QStringList parts;
        if (a.isEmpty() || a[0].isUndefined()) {
            // SWF 5 movies split at commas when no separator is given; later ones keep the
            // text whole.
            parts = swf5 ? s.split(u',') : QStringList{s};
        } else {
            const QString sep = vm.toString(a[0]);
            if (sep.isEmpty() && swf5)
                parts = QStringList{s}; // SWF 5: an empty separator does not split
            else if (sep.isEmpty())
                for (QChar c : s) parts.append(QString(c));
            else
                parts = s.split(sep);
        }
        // The limit is applied after the whole text has been split, so the remainder is dropped
        // and not joined to the last piece: "a,b,c" with a limit of 2 gives "a" and "b".
        for (int i = 0; i < parts.size() && i < lim; ++i) out->push(Value(parts[i]));
        return Value(static_cast<Object *>(out));
    });
    stringProto->defineNative(vm, QStringLiteral("toUpperCase"), [](Vm &vm, Value t, const Args &) { return Value(thisString(vm, t).toUpper()); });
    stringProto->defineNative(vm, QStringLiteral("toLowerCase"), [](Vm &vm, Value t, const Args &) { return Value(thisString(vm, t).toLower()); });
    stringProto->defineNative(vm, QStringLiteral("concat"), [](Vm &vm, Value t, const Args &a) {
        QString s = thisString(vm, t);
        for (const Value &v : a) s += vm.toString(v);
        return Value(s);
    });

    // ---- Number
    numberProto = make<Object>(objectProto, Object::Kind::Number);
    // As with String, the prototype is a wrapper itself and needs a value for numberOf to read.
    numberProto->primitive = Value(0.0);
    NativeFunction *numberCtor = ctorFor(QStringLiteral("Number"), numberProto,
        [](Vm &vm, Value t, const Args &a) {
            // The argument is converted once and the same number is both stored in the wrapper and
            // returned, so a script's valueOf does not run twice.
            const Value v(a.isEmpty() ? 0.0 : vm.toNumber(a[0]));
            wrapperBySuper(vm, t, Object::Kind::Number, v);
            return v;
        },
        [](Vm &vm, Value, const Args &a) { return Value(vm.toObject(Value(a.isEmpty() ? 0.0 : vm.toNumber(a[0])))); });
    vm.wrapperCtors[1] = numberCtor;
    numberCtor->defineOwn(vm, QStringLiteral("MAX_VALUE"), Value(std::numeric_limits<double>::max()), DontEnum | DontDelete | ReadOnly);
    // denorm_min is the smallest positive double. numeric_limits::min would be the smallest normal
    // one, which is larger.
    numberCtor->defineOwn(vm, QStringLiteral("MIN_VALUE"), Value(std::numeric_limits<double>::denorm_min()), DontEnum | DontDelete | ReadOnly);
    numberCtor->defineOwn(vm, QStringLiteral("NaN"), Value(kNaN), DontEnum | DontDelete | ReadOnly);
    numberCtor->defineOwn(vm, QStringLiteral("POSITIVE_INFINITY"), Value(std::numeric_limits<double>::infinity()), DontEnum | DontDelete | ReadOnly);
    numberCtor->defineOwn(vm, QStringLiteral("NEGATIVE_INFINITY"), Value(-std::numeric_limits<double>::infinity()), DontEnum | DontDelete | ReadOnly);
    auto numberOf = [](Vm &vm, const Value &t) {
        // Like thisString, this reads the wrapped value directly so that Number.prototype.valueOf
        // does not come back to itself through the conversion.
        if (Object *o = t.asObject(); o && o->kind() == Object::Kind::Number)
            return vm.toNumber(o->primitive);
        return vm.toNumber(t);
    };
    numberProto->defineNative(vm, QStringLiteral("toString"), [numberOf](Vm &vm, Value t, const Args &a) {
        // An undefined radix means 10. Values radixString cannot use need no check here, since it
        // falls back to decimal for them.
        const int radix = a.isEmpty() || a[0].isUndefined() ? 10 : clampToInt(vm.toNumber(a[0]));
        return Value(radixString(numberOf(vm, t), radix));
    });
    numberProto->defineNative(vm, QStringLiteral("valueOf"), [numberOf](Vm &vm, Value t, const Args &) { return Value(numberOf(vm, t)); });

    // ---- Boolean
    booleanProto = make<Object>(objectProto, Object::Kind::Boolean);
    booleanProto->primitive = Value(false);
    vm.wrapperCtors[0] = ctorFor(QStringLiteral("Boolean"), booleanProto,
        // Boolean() called with nothing gives undefined, not false.
        [](Vm &vm, Value t, const Args &a) {
            // The wrapper gets false when super() has no argument, although the call itself
            // answers undefined in that case.
            wrapperBySuper(vm, t, Object::Kind::Boolean, Value(!a.isEmpty() && vm.toBool(a[0])));
            return a.isEmpty() ? Value() : Value(vm.toBool(a[0]));
        },
        [](Vm &vm, Value, const Args &a) { return Value(vm.toObject(Value(a.isEmpty() ? false : vm.toBool(a[0])))); });
    auto boolOf = [](Vm &vm, const Value &t) {
        if (Object *o = t.asObject(); o && o->kind() == Object::Kind::Boolean)
            return vm.toBool(o->primitive);
        return vm.toBool(t);
    };
    booleanProto->defineNative(vm, QStringLiteral("toString"), [boolOf](Vm &vm, Value t, const Args &) { return Value(boolOf(vm, t) ? QStringLiteral("true") : QStringLiteral("false")); });
    booleanProto->defineNative(vm, QStringLiteral("valueOf"), [boolOf](Vm &vm, Value t, const Args &) { return Value(boolOf(vm, t)); });

    // ---- Error
    errorProto = make<Object>(objectProto);
    // Only `new Error(...)` has a handler; the one for a plain call is left empty.
    ctorFor(QStringLiteral("Error"), errorProto, {}, [](Vm &vm, Value, const Args &a) {
        Object *e = vm.make<Object>(vm.errorProto);
        // Without a message the object gets no property of its own, and reads fall through to the
        // prototype's "Error" below.
        if (!a.isEmpty() && !a[0].isUndefined())
            e->set(vm, QStringLiteral("message"), a[0]);
        return Value(e);
    });
    global->get(vm, QStringLiteral("Error")).asObject()->setFlags(vm, QStringLiteral("prototype"), 0, 0);
    errorProto->defineOwn(vm, QStringLiteral("message"), Value(QStringLiteral("Error")), DontEnum);
    errorProto->defineOwn(vm, QStringLiteral("name"), Value(QStringLiteral("Error")), DontEnum);
    errorProto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        // The member is looked up on `this`, so an own message hides the prototype's: new
        // Error("x") prints "x" and new Error() prints "Error".
        return Value(vm.toString(vm.getMember(t, QStringLiteral("message"))));
    });

    // ---- Math
    Object *math = newObject();
    global->defineOwn(vm, QStringLiteral("Math"), Value(math), DontEnum);
    // Every Math function converts its first two arguments to numbers, in order, whatever
    // it then uses (valueOf runs for both); further arguments are ignored.
    struct MathArgs { double x, y; };
    auto mathArgs = [](Vm &vm, const Args &a) {
        // Arguments that are missing stay NaN, and most results then become NaN without a test of
        // their own.
        MathArgs m{kNaN, kNaN};
        if (a.size() > 0)
            m.x = vm.toNumber(a[0]);
        if (a.size() > 1)
            m.y = vm.toNumber(a[1]);
        return m;
    };
    // f is a plain function pointer, so the lambdas passed in cannot capture anything. They also
    // settle which overload of the library function is meant.
    auto unary = [&](const char *name, double (*f)(double)) {
        math->defineNative(vm, QString::fromLatin1(name), [f, mathArgs](Vm &vm, Value, const Args &a) {
            const MathArgs m = mathArgs(vm, a);
            return Value(a.isEmpty() ? kNaN : f(m.x));
        });
    };
    auto binary = [&](const char *name, double (*f)(double, double)) {
        math->defineNative(vm, QString::fromLatin1(name), [f, mathArgs](Vm &vm, Value, const Args &a) {
            const MathArgs m = mathArgs(vm, a);
            return Value(f(m.x, m.y));
        });
    };
    unary("abs", [](double x) { return std::fabs(x); });
    unary("acos", [](double x) { return std::acos(x); });
    unary("asin", [](double x) { return std::asin(x); });
    unary("atan", [](double x) { return std::atan(x); });
    unary("ceil", [](double x) { return std::ceil(x); });
    unary("cos", [](double x) { return std::cos(x); });
    unary("exp", [](double x) { return std::exp(x); });
    unary("floor", [](double x) { return std::floor(x); });
    unary("log", [](double x) { return std::log(x); });
    // Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round
    // would give -3.
    unary("round", [](double x) { return std::floor(x + 0.5); });
    unary("sin", [](double x) { return std::sin(x); });
    unary("sqrt", [](double x) { return std::sqrt(x); });
    unary("tan", [](double x) { return std::tan(x); });
    // The first script argument is y and the second x, the order std::atan2 takes.
    binary("atan2", [](double y, double x) { return std::atan2(y, x); });
    binary("pow", [](double x, double y) { return std::pow(x, y); });
    // With no argument min and max give their identities; otherwise they compare the first
    // two, a missing second one counting as NaN.
    math->defineNative(vm, QStringLiteral("max"), [mathArgs](Vm &vm, Value, const Args &a) {
        if (a.isEmpty())
            return Value(-std::numeric_limits<double>::infinity());
        const MathArgs m = mathArgs(vm, a);
        // NaN is tested first because std::max only compares with <, which is false for NaN, and
        // would return its first operand. Math.max(3) has NaN as its second number and so gives
        // NaN.
        return Value(std::isnan(m.x) || std::isnan(m.y) ? kNaN : std::max(m.x, m.y));
    });
    math->defineNative(vm, QStringLiteral("min"), [mathArgs](Vm &vm, Value, const Args &a) {
        if (a.isEmpty())
            return Value(std::numeric_limits<double>::infinity());
        const MathArgs m = mathArgs(vm, a);
        return Value(std::isnan(m.x) || std::isnan(m.y) ? kNaN : std::min(m.x, m.y));
    });
    math->defineNative(vm, QStringLiteral("random"), [mathArgs](Vm &vm, Value, const Args &a) {
        // The numbers are not used; the call is made for the conversions, which can run script
        // code.
        mathArgs(vm, a);
        return Value(QRandomGenerator::global()->generateDouble());
    });
    for (auto [name, val] : {std::pair{"E", M_E}, {"LN10", M_LN10}, {"LN2", M_LN2}, {"LOG10E", M_LOG10E},
                             {"LOG2E", M_LOG2E}, {"PI", M_PI}, {"SQRT1_2", M_SQRT1_2}, {"SQRT2", M_SQRT2}})
        math->defineOwn(vm, QString::fromLatin1(name), Value(val), DontEnum | DontDelete | ReadOnly);

    // ---- global functions
    // With no argument at all these test NaN, whatever undefined converts to in the movie.
    global->defineNative(vm, QStringLiteral("isNaN"), [](Vm &vm, Value, const Args &a) { return Value(a.isEmpty() || std::isnan(vm.toNumber(a[0]))); });
    global->defineNative(vm, QStringLiteral("isFinite"), [](Vm &vm, Value, const Args &a) { return Value(!a.isEmpty() && std::isfinite(vm.toNumber(a[0]))); });
    // Works in two passes. The first copies the usable characters into `clean` as plain ASCII, and
    // the second computes the number from them. "1.2.3e5" is cleaned to "1.23" with its exponent
    // left out; " -7px" is cleaned to "-7".
    global->defineNative(vm, QStringLiteral("parseFloat"), [](Vm &vm, Value, const Args &a) {
        if (a.isEmpty())
            return Value();
        const QString s = vm.toString(a[0]).trimmed();
        // The longest leading piece that reads as a number. The player skips any further
        // decimal point ("1.2.3" is 1.23), and then takes no exponent; the exponent's digits
        // wrap at 32 bits; an "e" with no digits after it ends the number.
        QByteArray clean;
        int k = 0;
        if (k < s.size() && (s[k] == u'-' || s[k] == u'+'))
            clean += char(s[k++].unicode());
        int digits = 0, points = 0;
        for (; k < s.size(); ++k) {
            const ushort c = s[k].unicode();
            if (c >= '0' && c <= '9') {
                clean += char(c);
                ++digits;
            } else if (c == '.') {
                // points also counts the skipped ones, since the exponent test below has to know
                // whether a second point was seen.
                if (points++ == 0)
                    clean += '.';
            } else {
                break;
            }
        }
        // A sign or a point alone is no number: "-", "." and "abc" all give NaN.
        if (digits == 0)
            return Value(kNaN);
        if (points < 2 && k < s.size() && (s[k] == u'e' || s[k] == u'E')) {
            int e = k + 1;
            bool negExp = false;
            if (e < s.size() && (s[e] == u'-' || s[e] == u'+'))
                negExp = s[e++] == u'-';
            // Unsigned arithmetic makes the 32-bit wrap well defined, and the result is then read
            // as signed: "1e4294967295" ends up with the exponent -1 and gives 0.1.
            quint32 exp = 0;
            const int ds = e;
            for (; e < s.size() && s[e] >= u'0' && s[e] <= u'9'; ++e)
                exp = exp * 10 + quint32(s[e].unicode() - '0');
            // The exponent is written only if a digit followed, so "12e" and "12e+" both read as
            // 12. Widening to 64 bits before the sign change keeps the lowest 32-bit value from
            // overflowing.
            if (e > ds)
                clean += "e" + QByteArray::number(negExp ? -qint64(qint32(exp)) : qint64(qint32(exp)));
        }
        // Whole digits accumulate as v * 10 + d, each fraction digit adds d / 10^k with the
        // divisor grown by one factor of ten per digit, and the exponent scales the sum: the
        // player's result carries the rounding of those steps (".1499999" is
        // 0.14999990000000005, not the nearest double).
        double whole = 0, fraction = 0, divisor = 10;
        bool negative = false, inFraction = false;
        double exponent = 0;
        for (int i = 0; i < clean.size(); ++i) {
            const char c = clean[i];
            // Only the leading sign can arrive here, because the 'e' branch takes the rest of the
            // text at once, its sign included. A leading '+' matches no branch and is passed over.
            if (c == '-') {
                negative = true;
            } else if (c == '.') {
                inFraction = true;
            } else if (c == 'e') {
                exponent = double(clean.mid(i + 1).toLongLong());
                break;
            } else if (c >= '0' && c <= '9') {
                if (inFraction) {
                    fraction += (c - '0') / divisor;
                    divisor *= 10;
                } else {
                    whole = whole * 10 + (c - '0');
                }
            }
        }
        double result = whole + fraction;
        // A zero is left alone: for "0e999" the power is infinite, and zero times infinity would
        // be NaN.
        if (exponent != 0 && result != 0)
            result *= std::pow(10.0, exponent);
        return Value(negative ? -result : result);
    });
    global->defineNative(vm, QStringLiteral("parseInt"), [](Vm &vm, Value, const Args &a) {
        QString s = vm.toString(arg(a, 0)).trimmed();
        // 0 means that no radix was chosen and the text's prefix decides it.
        int radix = a.size() > 1 && !a[1].isUndefined() ? clampToInt(vm.toNumber(a[1])) : 0;
        bool neg = false;
        if (!s.isEmpty() && (s[0] == u'-' || s[0] == u'+')) { neg = s[0] == u'-'; s.remove(0, 1); }
        // "0x1F" gives 31 with no radix or with 16, but with 10 only its "0" is read. With no
        // radix a leading zero means octal, so "017" is 15 and "08" stops at the 8 and gives 0.
        // The sign is removed before this, so "-0x10" is -16.
        if ((radix == 0 || radix == 16) && (s.startsWith(QLatin1String("0x")) || s.startsWith(QLatin1String("0X")))) { radix = 16; s.remove(0, 2); }
        else if (radix == 0 && s.startsWith(u'0') && s.size() > 1) radix = 8;
        if (radix == 0) radix = 10;
        // Checked after the prefix has had its say, so only a radix the script asked for can fail
        // here; 1 and 37 give NaN.
        if (radix < 2 || radix > 36) return Value(kNaN);
        double v = 0; bool any = false;
        for (QChar c : s) {
            // Letters count from 10 in either case, and 99 is above any allowed radix, so other
            // characters end the number: "12px" is 12.
            int d = c.isDigit() ? c.unicode() - '0' : (c.toLower() >= u'a' && c.toLower() <= u'z') ? c.toLower().unicode() - 'a' + 10 : 99;
            if (d >= radix) break;
            // The value grows as a double, so long digit strings lose precision instead of
            // wrapping.
            v = v * radix + d; any = true;
        }
        // `any` tells a real zero from text without digits: "0" is 0, while "0x" and "px" are NaN.
        return Value(any ? (neg ? -v : v) : kNaN);
    });
    global->defineNative(vm, QStringLiteral("escape"), [](Vm &vm, Value, const Args &a) {
        // The bytes escaped depend on the movie: "é" becomes "%C3%A9" from version 6 on and "%E9"
        // before.
        const QByteArray utf = vm.swfVersion() >= 6 ? vm.toString(arg(a, 0)).toUtf8() : vm.toString(arg(a, 0)).toLatin1();
        QString out;
        // The byte has to be unsigned: std::isalnum is undefined for negative values, and a
        // negative number would not print as two hex digits.
        for (uchar c : utf) {
            if (std::isalnum(c)) out.append(QChar(c));
            else out.append(QStringLiteral("%%1").arg(int(c), 2, 16, QLatin1Char('0')).toUpper());
        }
        return Value(out);
    });
    global->defineNative(vm, QStringLiteral("unescape"), [](Vm &vm, Value, const Args &a) {
        const QString s = vm.toString(arg(a, 0));
        // Bytes are collected first and decoded together at the end, because one character may be
        // spread over several escapes: "%C3%A9" is two bytes and one letter.
        QByteArray b;
        for (int i = 0; i < s.size(); ++i) {
            // Two characters must follow the percent sign. A cut-off "%4" at the end, or a pair
            // that is no hex number, is kept as ordinary text.
            if (s[i] == u'%' && i + 2 < s.size() + 0 && i + 2 <= s.size() - 1) {
                bool ok; const int v = s.mid(i + 1, 2).toInt(&ok, 16);
                if (ok) { b.append(char(v)); i += 2; continue; }
            }
            b.append(s.mid(i, 1).toUtf8());
        }
        return Value(vm.swfVersion() >= 6 ? QString::fromUtf8(b) : QString::fromLatin1(b));
    });
    global->defineNative(vm, QStringLiteral("getTimer"), [](Vm &vm, Value, const Args &) { return Value(double(vm.msSinceStart())); });
    global->defineNative(vm, QStringLiteral("ASSetPropFlags"), [](Vm &vm, Value, const Args &a) {
        Object *o = arg(a, 0).asObject();
        if (!o) return Value();
        // The order is object, names, flags to set, flags to clear. A clear argument that is
        // missing clears nothing.
        const int set = toInt32(vm.toNumber(arg(a, 2)));
        const int clear = a.size() > 3 ? toInt32(vm.toNumber(a[3])) : 0;
        QStringList names;
        // null selects every property the object itself has, an array gives the names one by one,
        // and anything else is read as a comma-separated text. Spaces are not trimmed, so "a, b"
        // names "a" and " b".
        if (arg(a, 1).isNull()) {
            for (const Property &p : o->ownProperties()) names.append(p.name);
        } else if (ArrayObject *arr = asArray(arg(a, 1))) {
            for (int i = 0; i < arr->length(); ++i) names.append(vm.toString(arr->at(i)));
        } else {
            names = vm.toString(arg(a, 1)).split(u',');
        }
        // The names were gathered beforehand, so flags are not changed while the property list is
        // being walked. Only the low 15 bits of each mask are passed on.
        for (const QString &n : names) o->setFlags(vm, n, set & 0x7FFF, clear & 0x7FFF);
        return Value();
    });
    // The same second pass as for Object.prototype. The constructors, Math, NaN and Infinity are
    // not listed because they are defined with DontEnum.
    for (const char *n : {"isNaN", "isFinite", "parseFloat", "parseInt", "escape", "unescape", "getTimer", "ASSetPropFlags"})
        global->setFlags(vm, QString::fromLatin1(n), DontEnum, 0);
    if (m_version >= 5) { // SWF 4 movies read these names as undefined variables
        global->defineOwn(vm, QStringLiteral("NaN"), Value(kNaN), DontEnum);
        global->defineOwn(vm, QStringLiteral("Infinity"), Value(std::numeric_limits<double>::infinity()), DontEnum);
    }

    initClipBuiltins();
}

// Builds MovieClip and the methods clips inherit from clipProto. The methods go from the script's
// `this` to the display node with thisNode and act on that node. Those that make a clip return its
// script value, or undefined if none was made. Depths cross between the script's and the stored
// numbering on the way in and out.
void Vm::initClipBuiltins()
{
    Vm &vm = *this;
    clipProto = make<Object>(objectProto);
    // Calling MovieClip makes no clip; clips come from createEmptyMovieClip, attachMovie and
    // duplicateMovieClip. The links that ctorFor makes are repeated by hand, as that helper is
    // local to initBuiltins.
    NativeFunction *mcCtor = newNative([](Vm &, Value, const Args &) { return Value(); });
    mcCtor->superAnswersThis = false;
    mcCtor->defineOwn(vm, QStringLiteral("prototype"), Value(clipProto), DontEnum | DontDelete);
    clipProto->defineOwn(vm, QStringLiteral("constructor"), Value(static_cast<Object *>(mcCtor)), DontEnum);
    clipProto->defineOwn(vm, QStringLiteral("__constructor__"), Value(static_cast<Object *>(mcCtor)), DontEnum);
    global->defineOwn(vm, QStringLiteral("MovieClip"), Value(static_cast<Object *>(mcCtor)), DontEnum);

    // Shared by gotoAndPlay and gotoAndStop, which differ only in `play`. A clip that is gone, a
    // target that is not found or a frame that comes out as 0 leaves everything as it was.
    auto gotoArg = [](Vm &vm, DisplayNode *n, const Value &f, bool play) {
        if (!n) return;
        // Anything but a number names the frame by its text (an object by its toString).
        if (!f.isNumber()) {
            QString s = vm.toString(f);
            // "target:frame" names another timeline.
            const int colon = s.lastIndexOf(u':');
            if (colon >= 0) {
                // From here on n is the named timeline, so the goto and its play or stop act on
                // that one and not on `this`. An unnumbered label is looked up there as well.
                n = vm.resolveTarget(n, s.left(colon));
                s = s.mid(colon + 1);
                if (!n) return;
            }
            bool isNum = false;
            const double d = s.toDouble(&isNum);
            isNum = isNum && d == std::trunc(d); // "4.5" can only be a label
            // "5" is frame 5, and any other text is searched among the labels.
            const int frame = isNum ? frameNumberArg(d) : n->frameOfLabel(s);
            if (frame > 0) n->gotoFrame(frame, play);
            return;
        }
        const int frame = frameNumberArg(vm.toNumber(f));
        if (frame > 0) n->gotoFrame(frame, play);
    };
    clipProto->defineNative(vm, QStringLiteral("play"), [](Vm &, Value t, const Args &) { if (auto *n = thisNode(t)) n->play(); return Value(); });
    clipProto->defineNative(vm, QStringLiteral("stop"), [](Vm &, Value t, const Args &) { if (auto *n = thisNode(t)) n->stop(); return Value(); });
    // Stops at the new frame, as gotoAndStop would. The last frame is not checked here because
    // gotoFrame gets numbers past the end from the other methods too.
    clipProto->defineNative(vm, QStringLiteral("nextFrame"), [](Vm &, Value t, const Args &) { if (auto *n = thisNode(t)) n->gotoFrame(n->currentFrame() + 1, false); return Value(); });
    // On frame 1 nothing happens at all, so a clip that is playing there goes on playing.
    clipProto->defineNative(vm, QStringLiteral("prevFrame"), [](Vm &, Value t, const Args &) { if (auto *n = thisNode(t); n && n->currentFrame() > 1) n->gotoFrame(n->currentFrame() - 1, false); return Value(); });
    clipProto->defineNative(vm, QStringLiteral("gotoAndPlay"), [gotoArg](Vm &vm, Value t, const Args &a) { gotoArg(vm, thisNode(t), arg(a, 0), true); return Value(); });
    clipProto->defineNative(vm, QStringLiteral("gotoAndStop"), [gotoArg](Vm &vm, Value t, const Args &a) { gotoArg(vm, thisNode(t), arg(a, 0), false); return Value(); });
    // Reports the total, so a script that waits until the loaded bytes reach getBytesTotal goes on
    // at once.
    clipProto->defineNative(vm, QStringLiteral("getBytesLoaded"), [](Vm &, Value t, const Args &) { auto *n = thisNode(t); return n ? Value(double(n->bytesTotal())) : Value(); });
    clipProto->defineNative(vm, QStringLiteral("getBytesTotal"), [](Vm &, Value t, const Args &) { auto *n = thisNode(t); return n ? Value(double(n->bytesTotal())) : Value(); });
    // The reverse of depthArg: a clip stored at 16384 reports 0, and one stored below that reports
    // a negative depth.
    clipProto->defineNative(vm, QStringLiteral("getDepth"), [](Vm &, Value t, const Args &) { auto *n = thisNode(t); return n ? Value(double(n->depth() - 16384)) : Value(); });
    clipProto->defineNative(vm, QStringLiteral("swapDepths"), [](Vm &vm, Value t, const Args &a) {
        auto *n = thisNode(t);
        if (!n || a.isEmpty() || a[0].isUndefined()) return Value();
        // Another clip, given as itself or by its path, trades places only with a sibling.
        DisplayNode *other = nullptr;
        if (auto *c = dynamic_cast<ClipObject *>(a[0].asObject())) {
            // A clip object without a live node ends the call; falling through would turn it into
            // a number and move this clip.
            other = c->live();
            if (!other) return Value();
        } else if (a[0].isString()) {
            // A text that names no clip leaves `other` null and is then read as a number, so "5"
            // can still mean depth 5.
            other = vm.resolveTarget(n, a[0].asString());
        }
        if (other) {
            // Depths only have meaning within one parent, so a clip elsewhere is ignored, and the
            // call does not fall back to a number.
            if (other->parent() == n->parent()) n->swapDepths(other->depth());
            return Value();
        }
        // A number outside the depths scripts may use leaves the clip where it is; one that
        // is no number means depth 0.
        const double d = vm.toNumber(a[0]);
        const qint32 depth = std::isnan(d) ? 0 : toInt32(d);
        // The accepted script depths are stored as 0 to 2130706428. Testing before adding also
        // keeps the sum from overflowing.
        if (depth >= -16384 && depth <= 2130690044) n->swapDepths(depth + 16384);
        return Value();
    });
    clipProto->defineNative(vm, QStringLiteral("getNextHighestDepth"), [](Vm &, Value t, const Args &) {
        auto *n = thisNode(t);
        if (!n) return Value();
        // Starting at -1 gives 0 for a clip without children. Children below script depth 0 do not
        // raise it: one stored at 5 counts as -16379. With children at script depths 0 and 7 the
        // answer is 8.
        int highest = -1;
        for (DisplayNode *c : n->children()) highest = std::max(highest, c->depth() - 16384);
        return Value(double(std::max(0, highest + 1)));
    });
    clipProto->defineNative(vm, QStringLiteral("getInstanceAtDepth"), [](Vm &vm, Value t, const Args &a) {
        auto *n = thisNode(t);
        if (!n || a.isEmpty()) return Value();
        const double d = vm.toNumber(a[0]);
        // NaN is answered with undefined here, whereas the methods that create clips take it as
        // depth 0.
        if (std::isnan(d)) return Value();
        DisplayNode *c = n->childAtDepth(depthArg(d));
        // A shape or static text has no script face: the clip that holds it answers.
        return c ? vm.clipValue(c->isScriptable() ? c : n) : Value();
    });
    clipProto->defineNative(vm, QStringLiteral("createEmptyMovieClip"), [](Vm &vm, Value t, const Args &a) {
        auto *n = thisNode(t);
        if (!n || a.size() < 2) return Value();
        const double d = vm.toNumber(a[1]);
        // 16384 is script depth 0 in stored form, used when the depth is no number.
        DisplayNode *c = n->createEmptyChild(vm.toString(a[0]), std::isnan(d) ? 16384 : depthArg(d));
        return c ? vm.clipValue(c) : Value();
    });
    clipProto->defineNative(vm, QStringLiteral("attachMovie"), [](Vm &vm, Value t, const Args &a) {
        auto *n = thisNode(t);
        if (!n || a.size() < 3) return Value();
        const double d = vm.toNumber(a[2]);
        // The arguments are the name of what to attach, the new clip's name and its depth; fewer
        // than three attach nothing.
        DisplayNode *c = n->attachChild(vm.toString(a[0]), vm.toString(a[1]), std::isnan(d) ? 16384 : depthArg(d));
        if (c && a.size() > 3)
            if (Object *init = a[3].asObject(); init)
                for (const QString &k : init->enumerate(vm))
                    vm.clipObject(c)->set(vm, k, init->get(vm, k));
        // A registered class's constructor sees the init object's values.
        if (c)
            lib::runClipConstructor(vm, c);
        return c ? vm.clipValue(c) : Value();
    });
    clipProto->defineNative(vm, QStringLiteral("duplicateMovieClip"), [](Vm &vm, Value t, const Args &a) {
        auto *n = thisNode(t);
        // A clip without a parent has nowhere to put a copy, so the root answers undefined.
        if (!n || a.size() < 2 || !n->parent()) return Value();
        const double d = vm.toNumber(a[1]);
        DisplayNode *c = n->duplicate(vm.toString(a[0]), std::isnan(d) ? 16384 : depthArg(d));
        // The copy takes the init object's values, as an attached clip does.
        if (c && a.size() > 2)
            if (Object *init = a[2].asObject(); init)
                for (const QString &k : init->enumerate(vm))
                    vm.clipObject(c)->set(vm, k, init->get(vm, k));
        // Runs after the init values are copied, so the constructor finds them already set, in the
        // same order as in attachMovie.
        if (c)
            lib::runClipConstructor(vm, c);
        return c ? vm.clipValue(c) : Value();
    });
    clipProto->defineNative(vm, QStringLiteral("removeMovieClip"), [](Vm &, Value t, const Args &) {
        // The root has no parent and cannot be removed by a script.
        if (auto *n = thisNode(t); n && n->parent()) n->removeByScript();
        return Value();
    });
    // Hides whatever clipProto holds at this point, so a method added to this function belongs
    // above the loop. The flags are only added to, and the ones set earlier stay.
    for (const Property &p : clipProto->ownProperties())
        clipProto->setFlags(vm, p.name, DontEnum, 0);
}

} // namespace swf::avm1
