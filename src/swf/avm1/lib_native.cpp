// The player's numbered natives: every built-in function has a category and an index, and
// ASnative(category, index) hands it out by number. ASSetNative and ASSetNativeAccessor
// attach a run of them to an object by name, as the player's own class set-up does.
#include "swf/avm1/lib.h"
#include "swf/avm1/vm.h"

#include <QHash>
#include <cmath>

namespace swf::avm1::lib {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kMathCategory = 200;

quint64 key(qint64 category, qint64 index) { return (quint64(quint32(category)) << 32) | quint32(index); }

// The numbered functions, shared by the three globals that reach them. The functions stay
// alive through this table even when a script deletes their named homes.
struct NativeTable : HostData {
    std::shared_ptr<QHash<quint64, Object *>> fns = std::make_shared<QHash<quint64, Object *>>();
    void trace(const std::function<void(Object *)> &mark) override
    {
        for (Object *o : std::as_const(*fns))
            mark(o);
    }
};

using Table = std::shared_ptr<QHash<quint64, Object *>>;

Object *lookup(Vm &vm, const Table &table, double category, qint64 index)
{
    if (std::isnan(category) || std::isinf(category))
        return nullptr;
    const qint64 cat = qint64(category);
    if (Object *f = table->value(key(cat, index)))
        return f;
    if (cat == kMathCategory) {
        // Math's dispatcher converts two arguments before it looks at the index, so a number
        // it does not know still converts them and answers NaN.
        return vm.newNative([](Vm &vm, Value, const Args &a) {
            for (int i = 0; i < std::min<int>(2, int(a.size())); ++i)
                vm.toNumber(a[i]);
            return Value(kNaN);
        });
    }
    return nullptr;
}

// A comma-separated list of names takes consecutive indexes from `first`; an empty entry
// skips its index. A name may start with the SWF version it is meant for ("6", "7", "8",
// "9", "10"): the prefix is taken off and the property is hidden from older movies. A lone
// "1" is a prefix too, one that hides nothing; only the first prefix counts, so "11k" names
// "1k" and other digits stay part of the name.
template <class Fn> void forEachName(Vm &vm, const Value &names, qint64 first, Fn fn)
{
    const QStringList parts = vm.toString(names).split(u',');
    qint64 index = first;
    for (QString name : parts) {
        int flags = 0;
        if (!name.isEmpty()) {
            const QChar c = name.at(0);
            if (c >= u'6' && c <= u'9') {
                static const int byDigit[] = {HideBelow6, HideBelow7, HideBelow8, HideBelow9};
                flags = byDigit[c.unicode() - u'6'];
                name.remove(0, 1);
            } else if (c == u'1') {
                const bool ten = name.size() > 1 && name.at(1) == u'0';
                flags = ten ? HideBelow10 : 0;
                name.remove(0, ten ? 2 : 1);
            }
        }
        if (!name.isEmpty())
            fn(name, index, flags);
        ++index;
    }
}

NativeFunction *withTable(Vm &vm, const Table &table, NativeFunction::Fn fn)
{
    NativeFunction *f = vm.newNative(std::move(fn));
    auto holder = std::make_unique<NativeTable>();
    holder->fns = table;
    f->hostData = std::move(holder);
    return f;
}

} // namespace

void installNatives(Vm &vm)
{
    Table table = std::make_shared<QHash<quint64, Object *>>();
    auto add = [&](int category, int index, Object *holder, const char *name) {
        if (!holder)
            return;
        if (Property *p = holder->findOwn(vm, QString::fromLatin1(name)); p && p->value.asObject())
            table->insert(key(category, index), p->value.asObject());
    };

    const char *globals[] = {"escape", "unescape", "parseInt", "parseFloat"};
    for (int i = 0; i < 4; ++i)
        add(100, i, vm.global, globals[i]);
    // Trace as a function: the action's own output rules.
    table->insert(key(100, 4), vm.newNative([](Vm &vm, Value, const Args &a) {
        const Value v = a.isEmpty() ? Value() : a[0];
        if (vm.onTrace) {
            QString text = v.isUndefined() ? QStringLiteral("undefined") : vm.toString(v);
            text.replace(u'\r', u'\n');
            vm.onTrace(text);
        }
        return Value();
    }));

    Object *math = vm.global->get(vm, QStringLiteral("Math")).asObject();
    const char *mathNames[] = {"abs", "min", "max", "sin", "cos", "atan2", "tan", "exp", "log",
                               "sqrt", "round", "random", "floor", "ceil", "atan", "asin", "acos", "pow"};
    for (int i = 0; i < int(std::size(mathNames)); ++i)
        add(kMathCategory, i, math, mathNames[i]);

    Object *date = vm.global->get(vm, QStringLiteral("Date")).asObject();
    Object *dateProto = date ? date->get(vm, QStringLiteral("prototype")).asObject() : nullptr;
    const char *dateLocal[] = {"getFullYear", "getYear", "getMonth", "getDate", "getDay", "getHours",
                               "getMinutes", "getSeconds", "getMilliseconds", "setFullYear", "setMonth",
                               "setDate", "setHours", "setMinutes", "setSeconds", "setMilliseconds",
                               "getTime", "setTime", "getTimezoneOffset", "toString", "setYear"};
    for (int i = 0; i < int(std::size(dateLocal)); ++i)
        add(103, i, dateProto, dateLocal[i]);
    const char *dateUtc[] = {"getUTCFullYear", "getUTCYear", "getUTCMonth", "getUTCDate", "getUTCDay",
                             "getUTCHours", "getUTCMinutes", "getUTCSeconds", "getUTCMilliseconds",
                             "setUTCFullYear", "setUTCMonth", "setUTCDate", "setUTCHours", "setUTCMinutes",
                             "setUTCSeconds", "setUTCMilliseconds"};
    for (int i = 0; i < int(std::size(dateUtc)); ++i)
        add(103, 128 + i, dateProto, dateUtc[i]);

    // ASnative(category, index): exactly two arguments; the index converts like a bit
    // operand, so 4.5 is 4 and a string that is no number is 0.
    NativeFunction *asnative = withTable(vm, table, [table](Vm &vm, Value, const Args &a) {
        if (a.size() != 2)
            return Value();
        const double category = vm.toNumber(a[0]);
        const qint64 index = toInt32(vm.toNumber(a[1]));
        Object *f = lookup(vm, table, category, index);
        return f ? Value(f) : Value();
    });
    vm.global->defineOwn(vm, QStringLiteral("ASnative"), Value(static_cast<Object *>(asnative)), DontEnum);

    // ASSetNative(object, category, "name,name,...", firstIndex). The functions come in as
    // ordinary enumerable properties; a name the object already owns keeps its place and its
    // flags and only takes the function.
    NativeFunction *setNative = withTable(vm, table, [table](Vm &vm, Value, const Args &a) {
        Object *o = a.size() > 0 ? a[0].asObject() : nullptr;
        if (!o || a.size() < 3)
            return Value();
        const double category = vm.toNumber(a[1]);
        const qint64 first = a.size() > 3 ? toInt32(vm.toNumber(a[3])) : 0;
        forEachName(vm, a[2], first, [&](const QString &name, qint64 index, int flags) {
            Object *f = lookup(vm, table, category, index);
            if (!f)
                return;
            if (Property *p = o->findOwn(vm, name)) {
                p->value = Value(f);
                p->getter = p->setter = nullptr;
            } else {
                o->defineOwn(vm, name, Value(f), flags);
            }
        });
        return Value();
    });
    vm.global->defineOwn(vm, QStringLiteral("ASSetNative"), Value(static_cast<Object *>(setNative)), DontEnum);

    // ASSetNativeAccessor(object, category, "name,...", firstIndex): each name takes a
    // getter at its index and a setter at the one after, replacing whatever the object had
    // under that name (flags included) but keeping its place in the enumeration order.
    // Called with no arguments at all it answers itself, as the player's does.
    NativeFunction *setAccessor = withTable(vm, table, {});
    setAccessor->fn = [table, setAccessor](Vm &vm, Value, const Args &a) -> Value {
        if (a.isEmpty())
            return Value(static_cast<Object *>(setAccessor));
        Object *o = a[0].asObject();
        if (!o || a.size() < 3)
            return Value();
        const double category = vm.toNumber(a[1]);
        const qint64 first = a.size() > 3 ? toInt32(vm.toNumber(a[3])) : 0;
        forEachName(vm, a[2], first, [&](const QString &name, qint64 index, int flags) {
            Object *getter = lookup(vm, table, category, index);
            Object *setter = lookup(vm, table, category, index + 1);
            if (!getter)
                return;
            o->defineOwn(vm, name, Value(), flags);
            Property *p = o->findOwn(vm, name);
            p->getter = getter;
            p->setter = setter;
        });
        return Value();
    };
    vm.global->defineOwn(vm, QStringLiteral("ASSetNativeAccessor"), Value(static_cast<Object *>(setAccessor)), DontEnum);
}

} // namespace swf::avm1::lib
