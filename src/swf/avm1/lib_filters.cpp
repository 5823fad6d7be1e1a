// flash.filters: the filter objects scripts make, read, change and clone. Each class keeps its
// settings in the object's native state and shows them as properties of its prototype; a
// value written is converted and held to the range the player allows, so reading it back
// gives what the filter will use. The constructor takes the settings in the documented order
// and fills the rest with defaults; calling it again on an initialised filter (a subclass's
// second super() call) converts its arguments but changes nothing.
#include "swf/avm1/display.h"
#include "swf/avm1/lib.h"
#include "swf/render/effects.h"

#include <algorithm>
#include <cstring>

#include <cmath>
#include <optional>

namespace swf::avm1::lib {

namespace {

// Colors, Alphas and Ratios are the gradient filters' lists; Point is kept as [x, y] and
// handed out as a flash.geom.Point.
enum class Kind { Number, Int, Alpha, Color, Bool, String, Numbers, Colors, Alphas, Ratios, Bitmap, Point };

// The range is used by the Number and Int kinds; alphas, colours and ratios have theirs fixed in
// convert. For lists and points dflt is left undefined, as defaultFor builds those.
struct Setting {
    const char *name;
    Kind kind;
    double min, max; // for numbers
    Value dflt;
};

// Its presence on an object is what marks an initialised filter: the accessors, clone and
// setFiltersOf pass over objects without it.
struct FilterState : HostData {
    QHash<QString, Value> values;
    void trace(const std::function<void(Object *)> &mark) override
    {
        // The values include script objects such as arrays and bitmaps. Without marking them here
        // the garbage collector would not see that the filter still uses them.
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

// Turns a script's value into the form that is stored. With pending given, an error thrown by a
// point's coordinate is put there for the caller to throw after storing; errors from other kinds
// pass straight out.
Value convert(Vm &vm, const Setting &s, const Value &v, std::optional<ScriptThrow> *pending = nullptr)
{
    switch (s.kind) {
    case Kind::Number: {
        const double d = vm.toNumber(v);
        // NaN is caught before the clamp, which would turn it into the upper bound.
        return Value(std::isnan(d) ? 0.0 : clampTo(d, s.min, s.max));
    }
    case Kind::Int: return Value(clampTo(double(toInt32(vm.toNumber(v))), s.min, s.max));
    // NaN is left to the clamp here and so becomes 1, fully opaque, which the pairing of colour
    // and alpha in initFilter relies on.
    case Kind::Alpha: return Value(clampTo(vm.toNumber(v), 0, 1));
    // Wraps to 32 bits and keeps the low 24, so -1 becomes 0xFFFFFF and a colour with an alpha
    // byte on top loses it.
    case Kind::Color: return Value(double(quint32(toInt32(vm.toNumber(v))) & 0xFFFFFF));
    case Kind::Bool: return Value(vm.toBool(v));
    case Kind::String: return Value(vm.toString(v));
    case Kind::Numbers:
    case Kind::Colors:
    case Kind::Alphas:
    case Kind::Ratios: {
        // A new array is built even when an array is given, so later changes to the script's own
        // do not reach the filter. A value that is not an object gives an empty list.
        ArrayObject *out = vm.newArray();
        if (Object *o = v.asObject()) {
            const int n = clampToInt(vm.toNumber(o->get(vm, QStringLiteral("length"))));
            // The length comes from the script and may be any number, so the loop is capped.
            for (int i = 0; i < n && i < 10000; ++i) {
                const double d = vm.toNumber(o->get(vm, QString::number(i)));
                if (s.kind == Kind::Colors)
                    out->push(Value(double(quint32(toInt32(d)) & 0xFFFFFF)));
                else if (s.kind == Kind::Alphas)
                    out->push(Value(std::isnan(d) ? 0.0 : clampTo(d, 0, 1)));
                else if (s.kind == Kind::Ratios)
                    out->push(Value(std::isnan(d) ? 0.0 : clampTo(std::trunc(d), 0, 255)));
                else
                    out->push(Value(d));
            }
        }
        return Value(static_cast<Object *>(out));
    }
    case Kind::Bitmap:
        // Only an object can be a map; anything else leaves none.
        return v.asObject() ? v : Value();
    case Kind::Point: {
        // Both coordinates are read and converted even when one fails; a point missing
        // either is the origin. A conversion that throws leaves its coordinate at the
        // integer's lowest value, as the player's conversion of NaN does, and the first
        // error is passed on once the point is stored.
        double xy[2] = {0, 0};
        if (Object *o = v.asObject()) {
            const Value raw[2] = {o->get(vm, QStringLiteral("x")), o->get(vm, QStringLiteral("y"))};
            for (int i = 0; i < 2; ++i) {
                double d = std::nan("");
                try {
                    d = vm.toNumber(raw[i]);
                } catch (const ScriptThrow &e) {
                    if (pending && !*pending)
                        *pending = e;
                }
                // NaN fails both comparisons, so it takes the same path as a number too big for 32
                // bits. Other values lose their fraction: 12.7 becomes 12.
                xy[i] = (d >= -2147483648.0 && d < 2147483648.0) ? std::trunc(d) : -2147483648.0;
            }
            if (raw[0].isUndefined() || raw[1].isUndefined())
                xy[0] = xy[1] = 0;
        }
        // Plain numbers are stored instead of the script's point object, so moving that point
        // later leaves the filter alone.
        ArrayObject *out = vm.newArray();
        out->push(Value(xy[0]));
        out->push(Value(xy[1]));
        return Value(static_cast<Object *>(out));
    }
    }
    return Value();
}

Object *pointFrom(Vm &vm, const Value &stored)
{
    // A new point for each read, with 0 for a coordinate that is not there. The prototype is taken
    // from the library state at this moment, not when the filter classes were installed.
    Object *p = newOf(vm, vm.lib->pointProto);
    auto *a = dynamic_cast<ArrayObject *>(stored.asObject());
    p->set(vm, QStringLiteral("x"), a && a->length() > 0 ? a->at(0) : Value(0.0));
    p->set(vm, QStringLiteral("y"), a && a->length() > 1 ? a->at(1) : Value(0.0));
    return p;
}

// Arrays are handed out as copies, so changing one changes the filter only when assigned.
Value copyOut(Vm &vm, const Value &v)
{
    // The copy is shallow. Values other than arrays, among them a displacement map's bitmap
    // object, are returned as they are and so are shared.
    auto *a = dynamic_cast<ArrayObject *>(v.asObject());
    if (!a)
        return v;
    ArrayObject *out = vm.newArray();
    for (int i = 0; i < a->length(); ++i)
        out->push(a->at(i));
    return Value(static_cast<Object *>(out));
}

// One list serves both gradient classes. Its order is the order of the constructor's arguments.
std::vector<Setting> gradientSettings()
{
    return {{"distance", Kind::Number, -1e300, 1e300, Value(4.0)}, {"angle", Kind::Number, -1e300, 1e300, Value(45.0)},
            {"colors", Kind::Colors, 0, 0, Value()}, {"alphas", Kind::Alphas, 0, 0, Value()},
            {"ratios", Kind::Ratios, 0, 0, Value()}, {"blurX", Kind::Number, 0, 255, Value(4.0)},
            {"blurY", Kind::Number, 0, 255, Value(4.0)}, {"strength", Kind::Number, 0, 255, Value(1.0)},
            {"quality", Kind::Int, 0, 15, Value(1.0)}, {"type", Kind::String, 0, 0, Value(QStringLiteral("inner"))},
            {"knockout", Kind::Bool, 0, 0, Value(false)}};
}

const std::vector<FilterClass> &classes()
{
    // Built once and kept for the life of the program, which matters because installFilters hands
    // out pointers to its entries. The names are also the keys of FilterState::values that encode
    // and decode use, so a name changed here must change there.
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
        {"DisplacementMapFilter", {{"mapBitmap", Kind::Bitmap, 0, 0, Value()}, {"mapPoint", Kind::Point, 0, 0, Value()},
                                   {"componentX", Kind::Int, -1e300, 1e300, Value(0.0)}, {"componentY", Kind::Int, -1e300, 1e300, Value(0.0)},
                                   {"scaleX", Kind::Number, -65535, 65535, Value(0.0)}, {"scaleY", Kind::Number, -65535, 65535, Value(0.0)},
                                   {"mode", Kind::String, 0, 0, Value(QStringLiteral("wrap"))}, {"color", Kind::Color, 0, 0, Value(0.0)},
                                   {"alpha", Kind::Alpha, 0, 1, Value(0.0)}}},
        {"GradientGlowFilter", gradientSettings()},
        {"GradientBevelFilter", gradientSettings()},
    };
    return table;
}

// A bevel's type and a displacement's mode are each one of a few words; others leave the
// setting as it was.
bool acceptable(const Setting &s, const Value &v)
{
    if (s.kind != Kind::String)
        return true;
    // A value that is not a string becomes the empty word, which neither list accepts.
    const QString w = v.isString() ? v.asString() : QString();
    if (QString::fromLatin1(s.name) == QLatin1String("type"))
        return w == QLatin1String("inner") || w == QLatin1String("outer") || w == QLatin1String("full");
    if (QString::fromLatin1(s.name) == QLatin1String("mode"))
        return w == QLatin1String("wrap") || w == QLatin1String("clamp") || w == QLatin1String("ignore")
               || w == QLatin1String("color");
    return true;
}

Value defaultFor(Vm &vm, const Setting &s)
{
    // Lists and points are made new for each filter; one array kept in the table would be shared
    // by all filters that took the default.
    switch (s.kind) {
    case Kind::Numbers:
    case Kind::Colors:
    case Kind::Alphas:
    case Kind::Ratios:
        return Value(static_cast<Object *>(vm.newArray()));
    case Kind::Point: {
        ArrayObject *a = vm.newArray();
        a->push(Value(0.0));
        a->push(Value(0.0));
        return Value(static_cast<Object *>(a));
    }
    default:
        return s.dflt;
    }
}

void initFilter(Vm &vm, Object *o, const FilterClass &c, const Args &a)
{
    // Holds back the first error from a point's coordinates until the remaining arguments are
    // converted and the state is stored.
    std::optional<ScriptThrow> pending;
    std::vector<Value> values;
    for (size_t i = 0; i < c.settings.size(); ++i) {
        const Setting &s = c.settings[i];
        // A colour and its alpha are read as a pair: a colour given without its alpha reads
        // the alpha as undefined, which the range makes 1.
        const bool pairedAlpha = s.kind == Kind::Alpha && i > 0 && c.settings[i - 1].kind == Kind::Color && int(i) - 1 < a.size();
        // With ConvolutionFilter, whose alpha defaults to 0, eight arguments end with the colour,
        // and the alpha after it becomes 1; with seven both keep their defaults. A type or mode
        // that is not accepted also falls back to its default here.
        if ((int(i) < a.size() || pairedAlpha) && acceptable(s, arg(a, int(i))))
            values.push_back(convert(vm, s, arg(a, int(i)), &pending));
        else
            values.push_back(defaultFor(vm, s));
    }
    // Tested only after the conversions, because those can run script code whose effects must
    // happen either way.
    if (o->hostData) {
        if (pending)
            throw *pending;
        return;
    }
    auto st = std::make_unique<FilterState>();
    for (size_t i = 0; i < c.settings.size(); ++i)
        st->values.insert(QString::fromLatin1(c.settings[i].name), values[i]);
    // A colour matrix made without one is the identity.
    if (QString::fromLatin1(c.name) == QLatin1String("ColorMatrixFilter") && a.isEmpty()) {
        ArrayObject *m = vm.newArray();
        // The matrix is four rows of five. Indexes 0, 6, 12 and 18 are where each row takes its
        // own channel, and the fifth column, the added amount, stays 0.
        for (int i = 0; i < 20; ++i)
            m->push(Value(i % 6 == 0 ? 1.0 : 0.0));
        st->values.insert(QStringLiteral("matrix"), Value(static_cast<Object *>(m)));
    }
    // Attached before the held-back error is thrown, so a script that catches it has a working
    // filter.
    o->hostData = std::move(st);
    if (pending)
        throw *pending;
}

// The kind number movies store each filter under; the displacement map has none, so it
// is kept by scripts but never drawn.
int kindOf(const QString &cls)
{
    // The position in this list is the kind number, and the cases in encode depend on it, so the
    // order must not change.
    static const char *const names[] = {"DropShadowFilter", "BlurFilter", "GlowFilter", "BevelFilter",
                                        "GradientGlowFilter", "ConvolutionFilter", "ColorMatrixFilter",
                                        "GradientBevelFilter"};
    for (int i = 0; i < 8; ++i)
        if (cls == QLatin1String(names[i]))
            return i;
    return -1;
}

// Collects a filter's bytes in the order SWF uses, with the low byte of a number first.
struct Bytes {
    QByteArray b;
    void u8(int v) { b.append(char(v & 0xFF)); }
    void u16(int v) { u8(v); u8(v >> 8); }
    void u32(quint32 v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); }
    // 16.16 fixed point: 1.5 becomes 98304 and is written as 00 80 01 00. The clamp comes before
    // the cast, since converting a double too large for the integer is undefined.
    void fixed16(double v) { u32(quint32(qint32(std::clamp(std::round(v * 65536.0), -2147483648.0, 2147483647.0)))); }
    // 8.8 signed: strengths past its top are drawn as its top.
    void fixed8(double v) { u16(int(qint16(std::clamp(std::round(v * 256.0), -32768.0, 32767.0)))); }
    void f32(double v)
    {
        const float f = float(v);
        quint32 u;
        // Copies the bits of the float; reading it through a pointer to an integer would break the
        // language's aliasing rules.
        std::memcpy(&u, &f, 4);
        u32(u);
    }
    // Red, green, blue, then alpha as a byte: 0xFF8000 with alpha 0.5 becomes FF 80 00 80.
    void rgba(double rgb, double alpha)
    {
        const quint32 c = quint32(rgb);
        u8(int(c >> 16));
        u8(int(c >> 8));
        u8(int(c));
        u8(int(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0)));
    }
};

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// The filter as a movie would store it; empty for one that cannot be drawn.
QByteArray encode(Vm &vm, Object *o, FilterState *st)
{
    // The kind is found by looking for a registered prototype in the object's chain, so a script's
    // subclass of GlowFilter is stored as a glow. An object that reaches none of them gives no
    // bytes.
    int kind = -1;
    for (auto it = vm.lib->filterProtos.constBegin(); it != vm.lib->filterProtos.constEnd(); ++it)
        for (Object *p = o->proto(); p; p = p->proto())
            if (p == it.value()) {
                kind = it.key();
                break;
            }
    if (kind < 0)
        return QByteArray();
    // These helpers read settings by name. A name missing from the state gives an undefined value,
    // so the strings must match the table in classes().
    auto n = [&](const char *name) { return vm.toNumber(st->values.value(QString::fromLatin1(name))); };
    auto b = [&](const char *name) { return st->values.value(QString::fromLatin1(name)).asBool(); };
    auto list = [&](const char *name) {
        std::vector<double> out;
        if (auto *a = dynamic_cast<ArrayObject *>(st->values.value(QString::fromLatin1(name)).asObject()))
            for (int i = 0; i < a->length(); ++i)
                out.push_back(vm.toNumber(a->at(i)));
        return out;
    };
    auto passes = [&] { return std::clamp(int(n("quality")), 0, 15); };
    // inner, knockout, "draw the object too", then the bevels' on-top bit and the passes.
    auto flags = [&](bool inner, bool knockout, bool composite, bool onTop, bool bevelKind) {
        // An inner bevel with quality 1 gives 0x80 + 0x20 + 0x01 = 0xA1. Bevels have four bits for
        // the passes because the fifth is their on-top bit.
        return (inner ? 0x80 : 0) | (knockout ? 0x40 : 0) | (composite ? 0x20 : 0) | (onTop ? 0x10 : 0)
               | (bevelKind ? passes() & 0x0F : passes() & 0x1F);
    };
    auto typeWord = [&] { return vm.toString(st->values.value(QStringLiteral("type"))); };
    Bytes out;
    // The kind leads, as paramsOf and decode take it from the first byte.
    out.u8(kind);
    switch (kind) {
    case 0: // drop shadow
        out.rgba(n("color"), n("alpha"));
        out.fixed16(n("blurX"));
        out.fixed16(n("blurY"));
        // Scripts give degrees but the stored form is in radians: 45 becomes 0.7854, written as
        // 51472.
        out.fixed16(n("angle") * kDegree);
        out.fixed16(n("distance"));
        out.fixed8(n("strength"));
        // The stored bit says to draw the object, the script's setting to hide it, hence the
        // negation; decode turns it back.
        out.u8(flags(b("inner"), b("knockout"), !b("hideObject"), false, false));
        break;
    case 1: // blur
        out.fixed16(n("blurX"));
        out.fixed16(n("blurY"));
        // A blur keeps its passes in the upper five bits, so a quality of 3 is written as 0x18.
        out.u8(passes() << 3);
        break;
    case 2: // glow
        out.rgba(n("color"), n("alpha"));
        out.fixed16(n("blurX"));
        out.fixed16(n("blurY"));
        out.fixed8(n("strength"));
        out.u8(flags(b("inner"), b("knockout"), true, false, false));
        break;
    case 3: // bevel: the lit side's colour comes first
    case 4: // gradient glow
    case 7: { // gradient bevel
        if (kind == 3) {
            out.rgba(n("highlightColor"), n("highlightAlpha"));
            out.rgba(n("shadowColor"), n("shadowAlpha"));
        } else {
            const std::vector<double> colors = list("colors"), alphas = list("alphas"), ratios = list("ratios");
            // The shortest list decides: three colours with two alphas make two stops. The cap is
            // there because the count is written as one byte.
            const size_t count = std::min({colors.size(), alphas.size(), ratios.size(), size_t(255)});
            out.u8(int(count));
            // All the colours come first and then all the ratios, not stop by stop.
            for (size_t i = 0; i < count; ++i)
                out.rgba(colors[i], alphas[i]);
            for (size_t i = 0; i < count; ++i)
                out.u8(int(ratios[i]));
        }
        out.fixed16(n("blurX"));
        out.fixed16(n("blurY"));
        out.fixed16(n("angle") * kDegree);
        out.fixed16(n("distance"));
        out.fixed8(n("strength"));
        const QString type = typeWord();
        // "full" sets only the on-top bit, "inner" only the inner bit and "outer" neither; decode
        // reads the type back the same way.
        out.u8(flags(type == QLatin1String("inner"), b("knockout"), true, type == QLatin1String("full"), true));
        break;
    }
    case 5: { // convolution
        const int mx = std::clamp(int(n("matrixX")), 0, 15), my = std::clamp(int(n("matrixY")), 0, 15);
        const std::vector<double> m = list("matrix");
        out.u8(mx);
        out.u8(my);
        out.f32(n("divisor"));
        out.f32(n("bias"));
        // Exactly as many values are written as the two sizes promise, since a reader works out
        // the length from them. A 3 by 3 matrix given only four values gets five zeros, and
        // surplus values are dropped.
        for (int i = 0; i < mx * my; ++i)
            out.f32(size_t(i) < m.size() ? m[size_t(i)] : 0.0);
        out.rgba(n("color"), n("alpha"));
        out.u8((b("clamp") ? 0x02 : 0) | (b("preserveAlpha") ? 0x01 : 0));
        break;
    }
    case 6: { // colour matrix
        const std::vector<double> m = list("matrix");
        // The stored form has no count, so twenty values are written however many the script gave.
        for (int i = 0; i < 20; ++i)
            out.f32(size_t(i) < m.size() ? m[size_t(i)] : 0.0);
        break;
    }
    }
    return out.b;
}

// The settings in kind-number-first form, decoded as the renderer reads them.
std::optional<FilterParams> paramsOf(const QByteArray &stored)
{
    if (stored.isEmpty())
        return std::nullopt;
    Filter raw;
    // The first byte is the kind and goes in the id; the decoder gets the remaining bytes without
    // it.
    raw.id = uint8_t(stored[0]);
    raw.bytes.assign(reinterpret_cast<const uint8_t *>(stored.constData()) + 1,
                     reinterpret_cast<const uint8_t *>(stored.constData()) + stored.size());
    return decodeFilter(raw);
}

// A new filter object holding what a movie stored, or null for bytes that hold none.
Object *decode(Vm &vm, const QByteArray &stored)
{
    if (stored.isEmpty())
        return nullptr;
    const std::optional<FilterParams> f = paramsOf(stored);
    Object *proto = vm.lib->filterProtos.value(uint8_t(stored[0]));
    // Both are needed: settings that could be decoded, and a class registered under this kind
    // number.
    if (!f || !proto)
        return nullptr;
    Object *o = newOf(vm, proto);
    // The state is filled directly, without running a constructor, so a setting not put here would
    // read as undefined.
    auto st = std::make_unique<FilterState>();
    auto put = [&](const char *name, const Value &v) { st->values.insert(QString::fromLatin1(name), v); };
    auto rgb = [](const Rgba &c) { return Value(double(quint32(c.r) << 16 | quint32(c.g) << 8 | c.b)); };
    auto alpha = [](const Rgba &c) { return Value(c.a / 255.0); };
    auto numbers = [&](const std::vector<double> &list) {
        ArrayObject *a = vm.newArray();
        for (double d : list)
            a->push(Value(d));
        return Value(static_cast<Object *>(a));
    };
    const bool bevelKind = f->kind == FilterParams::Bevel || f->kind == FilterParams::GradientBevel
                           || f->kind == FilterParams::GradientGlow;
    // On-top is tested first because it decides for "full" whatever the inner bit says.
    const QString type = f->onTop ? QStringLiteral("full") : f->inner ? QStringLiteral("inner") : QStringLiteral("outer");
    switch (f->kind) {
    case FilterParams::ColorMatrix:
        put("matrix", numbers(std::vector<double>(f->matrix.begin(), f->matrix.end())));
        break;
    case FilterParams::Convolution:
        put("matrixX", Value(double(f->matrixX)));
        put("matrixY", Value(double(f->matrixY)));
        put("matrix", numbers(std::vector<double>(f->matrix.begin(), f->matrix.end())));
        put("divisor", Value(f->divisor));
        put("bias", Value(f->bias));
        put("preserveAlpha", Value(f->preserveAlpha));
        put("clamp", Value(f->clamp));
        put("color", rgb(f->defaultColor));
        put("alpha", alpha(f->defaultColor));
        break;
    default:
        put("blurX", Value(f->blurX));
        put("blurY", Value(f->blurY));
        put("quality", Value(double(f->passes)));
        // Leaves the switch: a blur has no more settings than the three above.
        if (f->kind == FilterParams::Blur)
            break;
        put("strength", Value(f->strength));
        put("knockout", Value(f->knockout));
        if (f->kind != FilterParams::Glow) {
            put("distance", Value(f->distance));
            // Back from radians to the degrees scripts use.
            put("angle", Value(f->angle / kDegree));
        }
        if (f->kind == FilterParams::DropShadow || f->kind == FilterParams::Glow) {
            put("color", rgb(f->color));
            put("alpha", alpha(f->color));
            put("inner", Value(f->inner));
            if (f->kind == FilterParams::DropShadow)
                put("hideObject", Value(!f->compositeSource));
        } else if (f->kind == FilterParams::Bevel) {
            put("highlightColor", rgb(f->highlight));
            put("highlightAlpha", alpha(f->highlight));
            put("shadowColor", rgb(f->color));
            put("shadowAlpha", alpha(f->color));
        } else {
            std::vector<double> colors, alphas, ratios;
            // Colour and alpha come from the same entry, so the two lists have the same length.
            for (const Rgba &c : f->gradientColors) {
                colors.push_back(rgb(c).asNumber());
                alphas.push_back(c.a / 255.0);
            }
            for (uint8_t r : f->gradientRatios)
                ratios.push_back(r);
            put("colors", numbers(colors));
            put("alphas", numbers(alphas));
            put("ratios", numbers(ratios));
        }
        if (bevelKind)
            put("type", Value(type));
        break;
    }
    o->hostData = std::move(st);
    return o;
}

} // namespace

Value filtersOf(Vm &vm, DisplayNode *node)
{
    ArrayObject *out = vm.newArray();
    if (!node)
        return Value(static_cast<Object *>(out));
    const QVector<QByteArray> shown = node->filters();
    auto given = vm.lib->givenFilters.constFind(node);
    // The objects last assigned are used only while the node still shows the filters that
    // assignment left. Once those have changed by another route, the objects no longer describe
    // the node and its bytes are decoded instead. Keeping the objects also preserves what the
    // bytes lose, such as a displacement map or the exact numbers.
    if (given != vm.lib->givenFilters.constEnd() && given->shown == shown) {
        // Clones are handed out, so changing a filter that was read does nothing until the list is
        // assigned again.
        for (const Value &f : given->objects)
            out->push(vm.callMethod(f, QStringLiteral("clone"), {}));
    } else {
        for (const QByteArray &b : shown)
            if (Object *f = decode(vm, b))
                out->push(Value(f));
    }
    return Value(static_cast<Object *>(out));
}

void setFiltersOf(Vm &vm, DisplayNode *node, const Value &list)
{
    if (!node)
        return;
    LibState::GivenFilters given;
    QVector<QByteArray> drawn;
    // Anything that is not an object, such as null, leaves both lists empty and so clears the
    // node's filters.
    if (Object *a = list.asObject()) {
        const int len = clampToInt(vm.toNumber(a->get(vm, QStringLiteral("length"))));
        for (int i = 0; i < len && i < 10000; ++i) {
            Object *item = a->get(vm, QString::number(i)).asObject();
            // Entries that are not initialised filters are skipped and the rest keep their order.
            if (!item || !item->data<FilterState>())
                continue;
            // Calls clone as a script would, so a class's own version is used and may return
            // anything; the result is checked again below.
            const Value copy = vm.callMethod(Value(item), QStringLiteral("clone"), {});
            Object *c = copy.asObject();
            FilterState *st = c ? c->data<FilterState>() : nullptr;
            if (!st)
                continue;
            // Remembered before encoding, so a filter without a stored form can still be read back
            // although it is not drawn.
            given.objects.append(copy);
            const QByteArray bytes = encode(vm, c, st);
            if (!bytes.isEmpty())
                drawn.append(bytes);
        }
    }
    node->setFilters(drawn);
    // Read back from the node instead of copied from drawn, because filtersOf compares with what
    // the node itself reports.
    given.shown = node->filters();
    vm.lib->givenFilters.insert(node, given);
}

bool filterPicture(Vm &vm, const Value &filter, QImage &picture)
{
    Object *o = filter.asObject();
    FilterState *st = o ? o->data<FilterState>() : nullptr;
    if (!st)
        return false;
    // Goes through the stored form, so the picture gets the same rounding and limits as a filter
    // on a clip. On each path that returns false the picture is left as it was.
    const QByteArray stored = encode(vm, o, st);
    if (stored.isEmpty())
        return false;
    const std::optional<FilterParams> params = paramsOf(stored);
    if (!params)
        return false;
    applyFilter(picture, *params, 1.0);
    return true;
}

void installFilters(Vm &vm)
{
    Object *flash = vm.global->get(vm, QStringLiteral("flash")).asObject();
    // Without the flash object there is nowhere to put the classes, and the filters property of
    // clips is not defined either.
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
        // Takes over the prototype without calling a constructor, so the copy keeps its class and
        // a subclass's constructor does not run again. Only the settings are copied, not
        // properties a script added to the object.
        c->setProto(o->proto());
        auto copy = std::make_unique<FilterState>();
        // Lists are copied as well, so the two filters do not share an array.
        for (auto it = st->values.constBegin(); it != st->values.constEnd(); ++it)
            copy->values.insert(it.key(), copyOut(vm, it.value()));
        c->hostData = std::move(copy);
        return Value(c);
    });
    hideAll(vm, baseProto);

    for (const FilterClass &c : classes()) {
        // The functions below keep this pointer, which stays valid because the table is static.
        const FilterClass *cls = &c;
        Object *proto = defineClass(vm, filters, QString::fromLatin1(c.name), [cls](Vm &vm, Value t, const Args &a) {
            if (Object *o = t.asObject())
                initFilter(vm, o, *cls, a);
            return Value();
        });
        // Gives the class the clone method, and puts BitmapFilter in the chain of its objects.
        proto->setProto(baseProto);
        // encode and decode find the class through this map; DisplacementMapFilter has no kind
        // number and stays out of it.
        if (const int kind = kindOf(QString::fromLatin1(c.name)); kind >= 0)
            vm.lib->filterProtos.insert(kind, proto);
        for (const Setting &s : c.settings) {
            const Setting *setting = &s;
            const QString name = QString::fromLatin1(s.name);
            // The accessors sit on the prototype but work on the state of the object they are
            // called on. Read from the prototype itself, which has no state, a setting is
            // undefined.
            defineAccessor(
                vm, proto, name,
                [name, setting](Vm &vm, Value t, const Args &) {
                    Object *o = t.asObject();
                    FilterState *st = o ? o->data<FilterState>() : nullptr;
                    if (!st)
                        return Value();
                    if (setting->kind == Kind::Point)
                        return Value(pointFrom(vm, st->values.value(name)));
                    return copyOut(vm, st->values.value(name));
                },
                [name, setting](Vm &vm, Value t, const Args &a) {
                    Object *o = t.asObject();
                    FilterState *st = o ? o->data<FilterState>() : nullptr;
                    // A word that is not accepted is ignored without an error, and the old value
                    // stays.
                    if (st && acceptable(*setting, arg(a, 0))) {
                        std::optional<ScriptThrow> pending;
                        // A point whose coordinate throws is stored before the error goes on to
                        // the script. With other kinds the error leaves convert directly, so the
                        // old value remains.
                        st->values.insert(name, convert(vm, *setting, arg(a, 0), &pending));
                        if (pending)
                            throw *pending;
                    }
                    return Value();
                });
        }
    }

    // Clips and buttons draw through the filters they are given.
    if (Object *clip = vm.clipProto)
        defineAccessor(
            vm, clip, QStringLiteral("filters"), [](Vm &vm, Value t, const Args &) { return filtersOf(vm, nodeOf(t)); },
            [](Vm &vm, Value t, const Args &a) {
                // A clip without a live node gives null here, and setFiltersOf then ignores the
                // assignment.
                setFiltersOf(vm, nodeOf(t), arg(a, 0));
                return Value();
            });
}

} // namespace swf::avm1::lib
