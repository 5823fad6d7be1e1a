// flash.filters: the filter objects scripts make, read, change and clone. Each class keeps its
// settings in the object's native state and shows them as properties of its prototype; a
// value written is converted and held to the range the player allows, so reading it back
// gives what the filter will use. The constructor takes the settings in the documented order
// and fills the rest with defaults; calling it again on an initialised filter (a subclass's
// second super() call) converts its arguments but changes nothing.
#include "swf/avm1/lib.h"

#include <cmath>

namespace swf::avm1::lib {

namespace {

enum class Kind { Number, Int, Alpha, Color, Bool, String, Numbers };

struct Setting {
    const char *name;
    Kind kind;
    double min, max; // for numbers
    Value dflt;
};

struct FilterState : HostData {
    QHash<QString, Value> values;
    void trace(const std::function<void(Object *)> &mark) override
    {
        for (const Value &v : std::as_const(values))
            if (Object *o = v.asObject())
                mark(o);
    }
};

struct FilterClass {
    const char *name;
    std::vector<Setting> settings; // in the constructor's order
};

// min/max in this order keep a NaN at the upper bound, as the player's clamp does.
double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); }

Value convert(Vm &vm, const Setting &s, const Value &v)
{
    switch (s.kind) {
    case Kind::Number: {
        const double d = vm.toNumber(v);
        return Value(std::isnan(d) ? 0.0 : clampTo(d, s.min, s.max));
    }
    case Kind::Int: return Value(clampTo(double(toInt32(vm.toNumber(v))), s.min, s.max));
    case Kind::Alpha: return Value(clampTo(vm.toNumber(v), 0, 1));
    case Kind::Color: return Value(double(quint32(toInt32(vm.toNumber(v))) & 0xFFFFFF));
    case Kind::Bool: return Value(vm.toBool(v));
    case Kind::String: return Value(vm.toString(v));
    case Kind::Numbers: {
        ArrayObject *out = vm.newArray();
        if (Object *o = v.asObject()) {
            const int n = clampToInt(vm.toNumber(o->get(vm, QStringLiteral("length"))));
            for (int i = 0; i < n && i < 10000; ++i)
                out->push(Value(vm.toNumber(o->get(vm, QString::number(i)))));
        }
        return Value(static_cast<Object *>(out));
    }
    }
    return Value();
}

// Arrays are handed out as copies, so changing one changes the filter only when assigned.
Value copyOut(Vm &vm, const Value &v)
{
    auto *a = dynamic_cast<ArrayObject *>(v.asObject());
    if (!a)
        return v;
    ArrayObject *out = vm.newArray();
    for (int i = 0; i < a->length(); ++i)
        out->push(a->at(i));
    return Value(static_cast<Object *>(out));
}

const std::vector<FilterClass> &classes()
{
    static const std::vector<FilterClass> table = {
        {"BlurFilter", {{"blurX", Kind::Number, 0, 255, Value(4.0)}, {"blurY", Kind::Number, 0, 255, Value(4.0)},
                        {"quality", Kind::Int, 0, 15, Value(1.0)}}},
        {"GlowFilter", {{"color", Kind::Color, 0, 0, Value(double(0xFF0000))}, {"alpha", Kind::Alpha, 0, 1, Value(1.0)},
                        {"blurX", Kind::Number, 0, 255, Value(6.0)}, {"blurY", Kind::Number, 0, 255, Value(6.0)},
                        {"strength", Kind::Number, 0, 255, Value(2.0)}, {"quality", Kind::Int, 0, 15, Value(1.0)},
                        {"inner", Kind::Bool, 0, 0, Value(false)}, {"knockout", Kind::Bool, 0, 0, Value(false)}}},
        {"DropShadowFilter", {{"distance", Kind::Number, -1e300, 1e300, Value(4.0)}, {"angle", Kind::Number, -1e300, 1e300, Value(45.0)},
                              {"color", Kind::Color, 0, 0, Value(0.0)}, {"alpha", Kind::Alpha, 0, 1, Value(1.0)},
                              {"blurX", Kind::Number, 0, 255, Value(4.0)}, {"blurY", Kind::Number, 0, 255, Value(4.0)},
                              {"strength", Kind::Number, 0, 255, Value(1.0)}, {"quality", Kind::Int, 0, 15, Value(1.0)},
                              {"inner", Kind::Bool, 0, 0, Value(false)}, {"knockout", Kind::Bool, 0, 0, Value(false)},
                              {"hideObject", Kind::Bool, 0, 0, Value(false)}}},
        {"BevelFilter", {{"distance", Kind::Number, -1e300, 1e300, Value(4.0)}, {"angle", Kind::Number, -1e300, 1e300, Value(45.0)},
                         {"highlightColor", Kind::Color, 0, 0, Value(double(0xFFFFFF))}, {"highlightAlpha", Kind::Alpha, 0, 1, Value(1.0)},
                         {"shadowColor", Kind::Color, 0, 0, Value(0.0)}, {"shadowAlpha", Kind::Alpha, 0, 1, Value(1.0)},
                         {"blurX", Kind::Number, 0, 255, Value(4.0)}, {"blurY", Kind::Number, 0, 255, Value(4.0)},
                         {"strength", Kind::Number, 0, 255, Value(1.0)}, {"quality", Kind::Int, 0, 15, Value(1.0)},
                         {"type", Kind::String, 0, 0, Value(QStringLiteral("inner"))}, {"knockout", Kind::Bool, 0, 0, Value(false)}}},
        {"ConvolutionFilter", {{"matrixX", Kind::Int, 0, 15, Value(0.0)}, {"matrixY", Kind::Int, 0, 15, Value(0.0)},
                               {"matrix", Kind::Numbers, 0, 0, Value()}, {"divisor", Kind::Number, -1e300, 1e300, Value(1.0)},
                               {"bias", Kind::Number, -1e300, 1e300, Value(0.0)}, {"preserveAlpha", Kind::Bool, 0, 0, Value(true)},
                               {"clamp", Kind::Bool, 0, 0, Value(true)}, {"color", Kind::Color, 0, 0, Value(0.0)},
                               {"alpha", Kind::Alpha, 0, 1, Value(0.0)}}},
        {"ColorMatrixFilter", {{"matrix", Kind::Numbers, 0, 0, Value()}}},
    };
    return table;
}

// A bevel's type is one of three words; others leave it as it was.
bool acceptable(const Setting &s, const Value &v)
{
    if (s.kind == Kind::String && QString::fromLatin1(s.name) == QLatin1String("type")) {
        const QString w = v.isString() ? v.asString() : QString();
        return w == QLatin1String("inner") || w == QLatin1String("outer") || w == QLatin1String("full");
    }
    return true;
}

Value defaultFor(Vm &vm, const Setting &s)
{
    if (s.kind == Kind::Numbers)
        return Value(static_cast<Object *>(vm.newArray()));
    return s.dflt;
}

void initFilter(Vm &vm, Object *o, const FilterClass &c, const Args &a)
{
    std::vector<Value> values;
    for (size_t i = 0; i < c.settings.size(); ++i) {
        const Setting &s = c.settings[i];
        // A colour and its alpha are read as a pair: a colour given without its alpha reads
        // the alpha as undefined, which the range makes 1.
        const bool pairedAlpha = s.kind == Kind::Alpha && i > 0 && c.settings[i - 1].kind == Kind::Color && int(i) - 1 < a.size();
        if ((int(i) < a.size() || pairedAlpha) && acceptable(s, arg(a, int(i))))
            values.push_back(convert(vm, s, arg(a, int(i))));
        else
            values.push_back(defaultFor(vm, s));
    }
    if (o->hostData)
        return;
    auto st = std::make_unique<FilterState>();
    for (size_t i = 0; i < c.settings.size(); ++i)
        st->values.insert(QString::fromLatin1(c.settings[i].name), values[i]);
    // A colour matrix made without one is the identity.
    if (QString::fromLatin1(c.name) == QLatin1String("ColorMatrixFilter") && a.isEmpty()) {
        ArrayObject *m = vm.newArray();
        for (int i = 0; i < 20; ++i)
            m->push(Value(i % 6 == 0 ? 1.0 : 0.0));
        st->values.insert(QStringLiteral("matrix"), Value(static_cast<Object *>(m)));
    }
    o->hostData = std::move(st);
}

} // namespace

void installFilters(Vm &vm)
{
    Object *flash = vm.global->get(vm, QStringLiteral("flash")).asObject();
    if (!flash)
        return;
    Object *filters = vm.newObject();
    flash->defineOwn(vm, QStringLiteral("filters"), Value(filters), 0);
    NativeFunction *baseCtor = nullptr;
    Object *baseProto = defineClass(vm, filters, QStringLiteral("BitmapFilter"), [](Vm &, Value, const Args &) { return Value(); }, &baseCtor);
    baseProto->defineNative(vm, QStringLiteral("clone"), [](Vm &vm, Value t, const Args &) {
        Object *o = t.asObject();
        FilterState *st = o ? o->data<FilterState>() : nullptr;
        if (!st)
            return Value();
        Object *c = vm.newObject();
        c->setProto(o->proto());
        auto copy = std::make_unique<FilterState>();
        for (auto it = st->values.constBegin(); it != st->values.constEnd(); ++it)
            copy->values.insert(it.key(), copyOut(vm, it.value()));
        c->hostData = std::move(copy);
        return Value(c);
    });
    hideAll(vm, baseProto);

    for (const FilterClass &c : classes()) {
        const FilterClass *cls = &c;
        Object *proto = defineClass(vm, filters, QString::fromLatin1(c.name), [cls](Vm &vm, Value t, const Args &a) {
            if (Object *o = t.asObject())
                initFilter(vm, o, *cls, a);
            return Value();
        });
        proto->setProto(baseProto);
        for (const Setting &s : c.settings) {
            const Setting *setting = &s;
            const QString name = QString::fromLatin1(s.name);
            defineAccessor(
                vm, proto, name,
                [name](Vm &vm, Value t, const Args &) {
                    Object *o = t.asObject();
                    FilterState *st = o ? o->data<FilterState>() : nullptr;
                    return st ? copyOut(vm, st->values.value(name)) : Value();
                },
                [name, setting](Vm &vm, Value t, const Args &a) {
                    Object *o = t.asObject();
                    FilterState *st = o ? o->data<FilterState>() : nullptr;
                    if (st && acceptable(*setting, arg(a, 0)))
                        st->values.insert(name, convert(vm, *setting, arg(a, 0)));
                    return Value();
                });
        }
    }
}

} // namespace swf::avm1::lib
