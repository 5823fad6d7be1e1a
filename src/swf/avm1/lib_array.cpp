// Array.sort and Array.sortOn with every option the player knows, and Object.watch.
#include "swf/avm1/lib.h"

#include <algorithm>
#include <cmath>

namespace swf::avm1::lib {

namespace {

enum SortFlag { CaseInsensitive = 1, Descending = 2, UniqueSort = 4, ReturnIndexedArray = 8, Numeric = 16 };

// One ordering rule: numbers compare as numbers under NUMERIC when both sides are numbers
// (NaN after every other number); everything else compares as text, folded to lower case
// under CASEINSENSITIVE.
int compareValues(Vm &vm, const Value &x, const Value &y, int flags)
{
    if ((flags & Numeric) && x.isNumber() && y.isNumber()) {
        const double p = x.asNumber(), q = y.asNumber();
        if (std::isnan(p) || std::isnan(q))
            return std::isnan(p) == std::isnan(q) ? 0 : (std::isnan(p) ? 1 : -1);
        return p < q ? -1 : (p > q ? 1 : 0);
    }
    QString a = vm.toString(x), b = vm.toString(y);
    if (flags & CaseInsensitive) {
        a = a.toLower();
        b = b.toLower();
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Sorts `items` by `cmp` and applies the flags that concern the result: the array itself
// (sorted in place), the sorted indexes, or 0 when UNIQUESORT found two equal items.
Value finishSort(Vm &vm, ArrayObject *arr, const std::function<int(const Value &, const Value &)> &cmp, int flags)
{
    const std::vector<Value> items = arr->items();
    std::vector<int> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    bool tie = false;
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) {
        int c = cmp(items[size_t(i)], items[size_t(j)]);
        if (c == 0)
            tie = true;
        if (flags & Descending)
            c = -c;
        return c < 0;
    });
    // Two equal neighbours may never have met in the sort above.
    for (size_t i = 1; i < order.size() && !tie; ++i)
        tie = cmp(items[size_t(order[i - 1])], items[size_t(order[i])]) == 0;
    if ((flags & UniqueSort) && tie)
        return Value(0.0);
    if (flags & ReturnIndexedArray) {
        ArrayObject *out = vm.newArray();
        for (int i : order)
            out->push(Value(double(i)));
        return Value(static_cast<Object *>(out));
    }
    arr->setLength(0);
    for (int i : order)
        arr->push(items[size_t(i)]);
    return Value(static_cast<Object *>(arr));
}

// The field sortOn compares: the stored value, looked up the prototype chain without
// running getters; an item that is no object stands for itself.
Value fieldForSort(Vm &vm, const Value &item, const QString &name)
{
    Object *o = item.asObject();
    if (!o)
        return item;
    for (int guard = 0; o && guard < 256; ++guard, o = o->proto())
        if (Property *p = o->findOwn(vm, name))
            return p->getter || p->setter ? Value() : p->value;
    return Value();
}

} // namespace

void installArray(Vm &vm)
{
    Object *proto = vm.arrayProto;
    // sort(), sort(flags), sort(compare[, flags]). Any other first argument leaves the array
    // alone: an object answers the array, anything else undefined.
    proto->defineNative(vm, QStringLiteral("sort"), [](Vm &vm, Value t, const Args &a) {
        auto *arr = dynamic_cast<ArrayObject *>(t.asObject());
        if (!arr)
            return Value();
        int flags = 0;
        Value fn;
        if (!a.isEmpty()) {
            Object *f = a[0].asObject();
            if (f && f->isCallable()) {
                fn = a[0];
                flags = clampToInt(num(vm, a, 1, 0));
            } else if (a[0].isNumber()) {
                // A second number, when there is one, holds the flags.
                flags = clampToInt(a.size() > 1 && !a[1].isUndefined() ? vm.toNumber(a[1]) : a[0].asNumber());
            } else if (f) {
                return t;
            } else {
                return Value();
            }
        }
        if (fn.isObject()) {
            return finishSort(vm, arr, [&](const Value &x, const Value &y) {
                const double r = vm.toNumber(vm.callValue(fn, Value(), {x, y}));
                return r < 0 ? -1 : (r > 0 ? 1 : 0);
            }, flags);
        }
        return finishSort(vm, arr, [&](const Value &x, const Value &y) { return compareValues(vm, x, y, flags); }, flags);
    });
    // sortOn(name | [names], flags | [flags per name]): items compare by the first field that
    // differs. Under several names the first name's flags decide DESCENDING and the result.
    proto->defineNative(vm, QStringLiteral("sortOn"), [](Vm &vm, Value t, const Args &a) {
        auto *arr = dynamic_cast<ArrayObject *>(t.asObject());
        if (!arr || a.isEmpty())
            return Value();
        if (a[0].isNullish())
            return t;
        QStringList names;
        if (auto *list = dynamic_cast<ArrayObject *>(a[0].asObject())) {
            for (int i = 0; i < list->length(); ++i)
                names << vm.toString(list->at(i));
        } else {
            names << vm.toString(a[0]);
        }
        if (names.isEmpty())
            return t;
        QVector<int> flags(names.size(), 0);
        if (auto *list = dynamic_cast<ArrayObject *>(arg(a, 1).asObject())) {
            // A list of flags that does not match the names is ignored.
            if (list->length() == names.size())
                for (int i = 0; i < names.size(); ++i)
                    flags[i] = clampToInt(vm.toNumber(list->at(i)));
        } else if (a.size() > 1) {
            flags.fill(clampToInt(num(vm, a, 1, 0)));
        }
        const int resultFlags = flags[0] & (UniqueSort | ReturnIndexedArray);
        return finishSort(vm, arr, [&](const Value &x, const Value &y) {
            for (int i = 0; i < names.size(); ++i) {
                const Value fx = fieldForSort(vm, x, names[i]), fy = fieldForSort(vm, y, names[i]);
                int c = compareValues(vm, fx, fy, flags[i]);
                // Each name sorts its own way; the shared sort only flips for the first.
                if ((flags[i] & Descending) != (flags[0] & Descending))
                    c = -c;
                if (c != 0)
                    return c;
            }
            return 0;
        }, resultFlags | (flags[0] & Descending));
    });
    // watch(name, fn[, data]): fn(name, old, new, data) decides what each assignment stores.
    vm.objectProto->defineNative(vm, QStringLiteral("watch"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o || a.size() < 2)
            return Value(false);
        return Value(o->watch(vm, vm.toString(a[0]), a[1].asObject(), arg(a, 2)));
    });
    vm.objectProto->defineNative(vm, QStringLiteral("unwatch"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        return Value(o && !a.isEmpty() && o->unwatch(vm, vm.toString(a[0])));
    });
    proto->setFlags(vm, QStringLiteral("sort"), DontEnum, 0);
    proto->setFlags(vm, QStringLiteral("sortOn"), DontEnum, 0);
}

} // namespace swf::avm1::lib
