// TextSnapshot: the static text of a clip as scripts read it (MovieClip.getTextSnapshot).
#include "swf/avm1/display.h"
#include "swf/avm1/lib.h"

#include <cmath>

namespace swf::avm1::lib {

namespace {

// The text is taken when the snapshot is made; characters are counted without the line
// ends, which getText can put back.
class SnapshotObject : public Object {
public:
    explicit SnapshotObject(Object *proto) : Object(proto) {}
    QString text;          // with "\n" where lines end
    QString chars;         // the same without them
    QVector<int> breaks;   // index in `chars` before which a line ends
    QVector<bool> selected;
    void take(const QString &t)
    {
        text = t;
        chars.clear();
        breaks.clear();
        for (QChar c : t) {
            if (c == u'\n')
                breaks.append(int(chars.size()));
            else
                chars += c;
        }
        selected = QVector<bool>(chars.size(), false);
    }
};

SnapshotObject *snap(const Value &t) { return dynamic_cast<SnapshotObject *>(t.asObject()); }

// An index argument: a number cut to an integer (NaN is 0).
int index(Vm &vm, const Value &v)
{
    const double d = vm.toNumber(v);
    return std::isnan(d) ? 0 : clampToInt(d);
}

} // namespace

void installTextSnapshot(Vm &vm)
{
    NativeFunction *ctor = nullptr;
    Object *proto = defineClass(vm, vm.global, QStringLiteral("TextSnapshot"),
                                [](Vm &, Value, const Args &) { return Value(); }, &ctor);
    // new TextSnapshot(clip): the static text of that clip; of nothing without one.
    ctor->construct = [proto, ctor](Vm &vm, Value, const Args &a) {
        auto *o = vm.make<SnapshotObject>(proto);
        o->defineOwn(vm, QStringLiteral("__constructor__"), Value(static_cast<Object *>(ctor)), DontEnum);
        if (DisplayNode *n = nodeOf(arg(a, 0)); n && n->isTimeline())
            o->take(n->staticText());
        return Value(static_cast<Object *>(o));
    };
    // Defined in this order, listed by for-in the other way round; unlike most built-ins
    // the methods are enumerable.
    proto->defineNative(vm, QStringLiteral("getCount"), [](Vm &, Value t, const Args &) {
        SnapshotObject *s = snap(t);
        return s ? Value(double(s->chars.size())) : Value();
    }, 0);
    proto->defineNative(vm, QStringLiteral("setSelected"), [](Vm &vm, Value t, const Args &a) {
        SnapshotObject *s = snap(t);
        if (!s || a.size() < 3 || s->chars.isEmpty())
            return Value();
        const int n = int(s->chars.size());
        const int from = std::clamp(index(vm, a[0]), 0, n);
        const int to = std::clamp(index(vm, a[1]), from, n);
        for (int i = from; i < to; ++i)
            s->selected[i] = vm.toBool(a[2]);
        return Value();
    }, 0);
    proto->defineNative(vm, QStringLiteral("getSelected"), [](Vm &vm, Value t, const Args &a) {
        SnapshotObject *s = snap(t);
        if (!s || a.size() < 2)
            return Value();
        const int n = int(s->chars.size());
        const int from = std::clamp(index(vm, a[0]), 0, n);
        const int to = std::clamp(index(vm, a[1]), from, n);
        for (int i = from; i < std::max(to, from + 1) && i < n; ++i)
            if (s->selected[i])
                return Value(true);
        return Value(false);
    }, 0);
    proto->defineNative(vm, QStringLiteral("getText"), [](Vm &vm, Value t, const Args &a) {
        SnapshotObject *s = snap(t);
        // getText(start, end[, lineEndings]): two or three arguments.
        if (!s || a.size() < 2 || a.size() > 3)
            return Value();
        // The first index is kept inside the text, the end at least one past it: there is
        // always a character to answer while the text has one.
        const int n = int(s->chars.size());
        if (n == 0)
            return Value(QString());
        const int from = std::clamp(index(vm, a[0]), 0, n - 1);
        const int to = std::clamp(index(vm, a[1]), from + 1, n);
        const bool lineEnds = a.size() >= 3 && vm.toBool(a[2]);
        QString out;
        for (int i = from; i < to; ++i) {
            if (lineEnds && i > from && s->breaks.contains(i))
                out += u'\n';
            out += s->chars[i];
        }
        return Value(out);
    }, 0);
    proto->defineNative(vm, QStringLiteral("getSelectedText"), [](Vm &vm, Value t, const Args &a) {
        SnapshotObject *s = snap(t);
        if (!s)
            return Value();
        const bool lineEnds = !a.isEmpty() && vm.toBool(a[0]);
        QString out;
        bool any = false;
        for (int i = 0; i < s->chars.size(); ++i) {
            if (!s->selected[i])
                continue;
            if (lineEnds && any && s->breaks.contains(i))
                out += u'\n';
            out += s->chars[i];
            any = true;
        }
        return Value(out);
    }, 0);
    proto->defineNative(vm, QStringLiteral("hitTestTextNearPos"), [](Vm &, Value t, const Args &) {
        // Positions of the glyphs are not kept with the snapshot: nothing is near.
        return snap(t) ? Value(-1.0) : Value();
    }, 0);
    proto->defineNative(vm, QStringLiteral("findText"), [](Vm &vm, Value t, const Args &a) {
        SnapshotObject *s = snap(t);
        // findText(start, text, caseSensitive): exactly three arguments.
        if (!s || a.size() != 3)
            return Value();
        const int start = index(vm, a[0]);
        const QString what = vm.toString(a[1]);
        if (start < 0 || what.isEmpty())
            return Value(-1.0);
        const Qt::CaseSensitivity cs = vm.toBool(a[2]) ? Qt::CaseSensitive : Qt::CaseInsensitive;
        return Value(double(start > s->chars.size() ? -1 : s->chars.indexOf(what, start, cs)));
    }, 0);
    proto->defineNative(vm, QStringLiteral("setSelectColor"), [](Vm &, Value, const Args &) { return Value(); }, 0);
    proto->defineNative(vm, QStringLiteral("getTextRunInfo"), [](Vm &vm, Value t, const Args &a) {
        // One entry per character of the range: its index and whether it is selected.
        SnapshotObject *s = snap(t);
        if (!s || a.size() < 2)
            return Value();
        ArrayObject *out = vm.newArray();
        const int n = int(s->chars.size());
        const int from = std::clamp(index(vm, a[0]), 0, n);
        const int to = std::clamp(index(vm, a[1]), from, n);
        for (int i = from; i < to; ++i) {
            Object *r = vm.newObject();
            r->set(vm, QStringLiteral("indexInRun"), Value(double(i)));
            r->set(vm, QStringLiteral("selected"), Value(bool(s->selected[i])));
            out->push(Value(r));
        }
        return Value(static_cast<Object *>(out));
    }, 0);
    // The methods came with SWF 6: older movies read nothing there, though a for-in still
    // lists them.
    for (const Property &p : proto->ownProperties())
        if (p.value.isObject() && p.value.asObject()->isCallable() && p.name != QLatin1String("constructor")
            && p.name != QLatin1String("__constructor__"))
            proto->setFlags(vm, p.name, HideBelow6, 0);

    vm.clipProto->defineNative(vm, QStringLiteral("getTextSnapshot"), [](Vm &vm, Value t, const Args &) {
        // Made through whatever TextSnapshot is now, as `new TextSnapshot(this)` would.
        if (!nodeOf(t))
            return Value();
        return vm.construct(vm.global->get(vm, QStringLiteral("TextSnapshot")), {t});
    });
}

} // namespace swf::avm1::lib
