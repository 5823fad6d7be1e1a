// Array.prototype's methods and Object.watch. The methods are generic: they work on any
// object through its `length` and its properties named by index, so a script can borrow
// them with call() for objects of its own. They read the values stored on the object
// itself without running getters: an element made virtual by addProperty gives the value
// its slot still holds (what it had before, or was last written), an inherited one
// undefined.
#include "swf/avm1/lib.h"

#include <algorithm>
#include <cmath>

namespace swf::avm1::lib {

namespace {

qint32 lengthOf(Vm &vm, Object *o)
{
    if (auto *arr = dynamic_cast<ArrayObject *>(o))
        return arr->length();
    return toInt32(vm.toNumber(o->get(vm, QStringLiteral("length"))));
}

// How many elements a loop visits: never more than the cap, however long the object says
// it is.
qint32 loopLength(Vm &vm, Object *o) { return std::clamp<qint32>(lengthOf(vm, o), 0, ArrayObject::kMaxLoop); }

Value elementOf(Vm &vm, Object *o, qint32 i)
{
    Property *p = o->findOwn(vm, QString::number(i));
    return p ? p->value : Value();
}

void putElement(Vm &vm, Object *o, qint32 i, const Value &v) { o->set(vm, QString::number(i), v); }

void removeElement(Vm &vm, Object *o, qint32 i) { o->deleteProperty(vm, QString::number(i)); }

// Deletes elements [from, to); an array does it in one pass, as long arrays need.
void removeElements(Vm &vm, Object *o, qint32 from, qint32 to)
{
    if (auto *arr = dynamic_cast<ArrayObject *>(o)) {
        arr->removeElements(from, to);
        return;
    }
    for (qint32 i = std::max<qint32>(from, 0); i < std::min(to, ArrayObject::kMaxLoop); ++i)
        removeElement(vm, o, i);
}

void putLength(Vm &vm, Object *o, qint32 n)
{
    if (auto *arr = dynamic_cast<ArrayObject *>(o))
        arr->setLength(n);
    else
        o->set(vm, QStringLiteral("length"), Value(double(n)));
}

std::vector<Value> elementsOf(Vm &vm, Object *o)
{
    std::vector<Value> out;
    const qint32 n = loopLength(vm, o);
    out.reserve(size_t(n));
    for (qint32 i = 0; i < n; ++i)
        out.push_back(elementOf(vm, o, i));
    return out;
}

// Replaces elements [0, n) with `items`, each made afresh so they enumerate in their new
// order, and sets the length to items.size(). Elements that refuse deletion keep their
// place (and a read-only one its value).
void rewrite(Vm &vm, Object *o, qint32 oldLength, const std::vector<Value> &items)
{
    removeElements(vm, o, 0, oldLength);
    for (size_t i = 0; i < items.size(); ++i)
        putElement(vm, o, qint32(i), items[i]);
    putLength(vm, o, qint32(items.size()));
}

// A position argument: an integer (NaN as 0, `dflt` when undefined), counted from the end
// when negative, clamped to [0, len].
qint32 position(Vm &vm, const Value &v, qint32 len, qint32 dflt)
{
    double d = dflt;
    if (!v.isUndefined()) {
        d = vm.toNumber(v);
        d = std::isnan(d) ? 0 : std::trunc(d);
    }
    if (d < 0)
        d = std::max(0.0, len + d);
    return qint32(std::min<double>(d, len));
}

QString joined(Vm &vm, Object *o, const QString &sep)
{
    QStringList parts;
    const qint32 n = loopLength(vm, o);
    for (qint32 i = 0; i < n; ++i) {
        const Value v = elementOf(vm, o, i);
        parts.append(v.isUndefined() ? QStringLiteral("undefined") : vm.toString(v));
    }
    return parts.join(sep);
}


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
Value finishSort(Vm &vm, Object *arr, const std::function<int(const Value &, const Value &)> &cmp, int flags)
{
    const qint32 oldLength = lengthOf(vm, arr);
    const std::vector<Value> items = elementsOf(vm, arr);
    std::vector<int> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    bool tie = false;
    auto less = [&](int i, int j) {
        int c = cmp(items[size_t(i)], items[size_t(j)]);
        if (c == 0)
            tie = true;
        if (flags & Descending)
            c = -c;
        return c < 0;
    };
    // The player's sort is a quicksort that takes the first item of each range as the pivot
    // and gathers the items below it in front (in the order the scan meets them), then
    // swaps the pivot into place. It is not stable, and movies see that in how equal items
    // come out. Sorted input makes it quadratic, so for a long list, past a generous number
    // of comparisons, the rest is finished by an ordinary sort: the result is ordered either
    // way.
    const size_t n = order.size();
    double budget = n <= 512 ? double(n) * double(n) : 8.0 * double(n) * (std::log2(double(n)) + 2);
    std::vector<std::pair<int, int>> ranges;
    if (n > 1)
        ranges.emplace_back(0, int(n) - 1);
    while (!ranges.empty() && budget > 0) {
        const auto [lo, hi] = ranges.back();
        ranges.pop_back();
        if (lo >= hi)
            continue;
        int last = lo;
        for (int j = lo + 1; j <= hi; ++j) {
            if (less(order[size_t(j)], order[size_t(lo)]))
                std::swap(order[size_t(++last)], order[size_t(j)]);
        }
        budget -= hi - lo;
        std::swap(order[size_t(lo)], order[size_t(last)]);
        ranges.emplace_back(last + 1, hi);
        ranges.emplace_back(lo, last - 1);
    }
    if (!ranges.empty())
        std::stable_sort(order.begin(), order.end(), less);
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
    std::vector<Value> sorted;
    sorted.reserve(order.size());
    for (int i : order)
        sorted.push_back(items[size_t(i)]);
    rewrite(vm, arr, oldLength, sorted);
    return Value(arr);
}

// The field sortOn compares: the item's own stored value, without running getters; what it
// would inherit from its prototype does not count. An item that is no object stands for
// itself.
Value fieldForSort(Vm &vm, const Value &item, const QString &name)
{
    Object *o = item.asObject();
    if (!o)
        return item;
    if (Property *p = o->findOwn(vm, name); p && !hiddenFromVersion(p->flags, vm.swfVersion()))
        return p->getter || p->setter ? Value() : p->value;
    return Value();
}

} // namespace

void installArray(Vm &vm)
{
    Object *proto = vm.arrayProto;
    proto->defineNative(vm, QStringLiteral("push"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        qint32 n = lengthOf(vm, o);
        for (const Value &v : a)
            putElement(vm, o, n++, v);
        putLength(vm, o, n);
        return Value(double(n));
    });
    proto->defineNative(vm, QStringLiteral("pop"), [](Vm &vm, Value t, const Args &) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        const qint32 n = lengthOf(vm, o);
        if (n <= 0) {
            putLength(vm, o, 0);
            return Value();
        }
        const Value v = elementOf(vm, o, n - 1);
        removeElement(vm, o, n - 1);
        putLength(vm, o, n - 1);
        return v;
    });
    proto->defineNative(vm, QStringLiteral("shift"), [](Vm &vm, Value t, const Args &) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        const qint32 n = lengthOf(vm, o);
        if (n <= 0) {
            putLength(vm, o, 0);
            return Value();
        }
        std::vector<Value> items = elementsOf(vm, o);
        const Value first = items.front();
        items.erase(items.begin());
        rewrite(vm, o, n, items);
        return first;
    });
    // unshift(values...): the old elements move up, made afresh from the last down, then
    // the new ones are made at the front in order.
    proto->defineNative(vm, QStringLiteral("unshift"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        const qint32 n = lengthOf(vm, o);
        const std::vector<Value> items = elementsOf(vm, o);
        const qint32 k = qint32(a.size());
        removeElements(vm, o, 0, qint32(items.size()));
        for (qint32 i = qint32(items.size()); i-- > 0;)
            putElement(vm, o, i + k, items[size_t(i)]);
        for (qint32 i = 0; i < k; ++i)
            putElement(vm, o, i, a[i]);
        putLength(vm, o, qint32(quint32(std::max<qint32>(n, 0)) + quint32(k)));
        return Value(double(lengthOf(vm, o)));
    });
    proto->defineNative(vm, QStringLiteral("join"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        return Value(joined(vm, o, a.isEmpty() || a[0].isUndefined() ? QStringLiteral(",") : vm.toString(a[0])));
    });
    proto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        return Value(joined(vm, o, QStringLiteral(",")));
    });
    // reverse(): pairs from the ends inwards; both of a pair are deleted, then made afresh
    // with each other's value (a hole becomes an undefined element).
    proto->defineNative(vm, QStringLiteral("reverse"), [](Vm &vm, Value t, const Args &) {
        Object *o = t.asObject();
        if (!o)
            return t;
        const qint32 n = loopLength(vm, o);
        const std::vector<Value> items = elementsOf(vm, o);
        // Deleting every pair first and then making them in pair order gives the same
        // elements, in the same order, as doing it pair by pair.
        removeElements(vm, o, 0, n / 2);
        removeElements(vm, o, (n + 1) / 2, n);
        for (qint32 lo = 0, hi = n - 1; lo < hi; ++lo, --hi) {
            putElement(vm, o, lo, items[size_t(hi)]);
            putElement(vm, o, hi, items[size_t(lo)]);
        }
        return t;
    });
    // concat(values...): the elements of `this`, then each argument, an array's elements
    // spread.
    proto->defineNative(vm, QStringLiteral("concat"), [](Vm &vm, Value t, const Args &a) {
        ArrayObject *out = vm.newArray();
        if (Object *o = t.asObject())
            for (const Value &v : elementsOf(vm, o))
                out->push(v);
        for (const Value &v : a) {
            if (auto *arr = dynamic_cast<ArrayObject *>(v.asObject()))
                for (const Value &x : elementsOf(vm, arr))
                    out->push(x);
            else
                out->push(v);
        }
        return Value(static_cast<Object *>(out));
    });
    proto->defineNative(vm, QStringLiteral("slice"), [](Vm &vm, Value t, const Args &a) {
        ArrayObject *out = vm.newArray();
        Object *o = t.asObject();
        if (!o)
            return Value(static_cast<Object *>(out));
        const qint32 n = loopLength(vm, o);
        const qint32 from = position(vm, arg(a, 0), n, 0), to = position(vm, arg(a, 1), n, n);
        for (qint32 i = from; i < to; ++i)
            out->push(elementOf(vm, o, i));
        return Value(static_cast<Object *>(out));
    });
    // splice(start[, count[, values...]]): an undefined start, or a count that is undefined
    // or negative, changes nothing and answers undefined.
    proto->defineNative(vm, QStringLiteral("splice"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o || a.isEmpty() || a[0].isUndefined())
            return Value();
        const qint32 n = loopLength(vm, o);
        const qint32 start = position(vm, a[0], n, 0);
        qint32 count = n - start;
        if (a.size() > 1) {
            if (a[1].isUndefined())
                return Value();
            double c = vm.toNumber(a[1]);
            c = std::isnan(c) ? 0 : std::trunc(c);
            if (c < 0)
                return Value();
            count = qint32(std::min<double>(c, n - start));
        }
        std::vector<Value> items = elementsOf(vm, o);
        ArrayObject *removed = vm.newArray();
        for (qint32 i = 0; i < count; ++i)
            removed->push(items[size_t(start + i)]);
        std::vector<Value> next(items.begin(), items.begin() + start);
        for (int i = 2; i < a.size(); ++i)
            next.push_back(a[i]);
        next.insert(next.end(), items.begin() + start + count, items.end());
        // Elements before the first change stay as they are.
        for (qint32 i = start; i < qint32(next.size()); ++i)
            putElement(vm, o, i, next[size_t(i)]);
        removeElements(vm, o, qint32(next.size()), n);
        putLength(vm, o, qint32(next.size()));
        return Value(static_cast<Object *>(removed));
    });
    // sort(), sort(flags), sort(compare[, flags]). Any other first argument leaves the array
    // alone: an object answers the array, anything else undefined.
    proto->defineNative(vm, QStringLiteral("sort"), [](Vm &vm, Value t, const Args &a) {
        Object *arr = t.asObject();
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
        Object *arr = t.asObject();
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
    hideAll(vm, proto);
}

} // namespace swf::avm1::lib
