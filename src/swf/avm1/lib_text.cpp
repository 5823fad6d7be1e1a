// Text in scripts: TextField (the player's edit text fields and createTextField),
// TextFormat, Selection (the keyboard focus) and the focus and typing events.
#include "swf/avm1/clip_object.h"
#include "swf/avm1/display.h"
#include "swf/avm1/host.h"
#include "swf/avm1/lib.h"
#include "swf/player/movie.h"
#include "swf/player/text_field.h"

#include <cmath>
#include <limits>

namespace swf::avm1::lib {

namespace {

// A TextFormat object keeps its values natively; its properties read and write them.
class TextFormatObject : public Object {
public:
    // proto may be null, as formatFrom passes it for an object that no script ever sees.
    explicit TextFormatObject(Object *proto) : Object(proto) {}
    // Each value is optional. An unset one reads as null in scripts, and setting a property to
    // null or undefined unsets it again, except for align and display.
    swf::TextFormat fmt;
    // This is kept beside fmt and not in it, so code that copies only fmt, such as newFormatObject
    // and formatFrom, does not carry it along. A format read back from a field therefore always
    // shows "block".
    QString display = QStringLiteral("block");
};

// Gives null both for a value that is no display node and for a node that is no text field, so one
// test covers both. Methods that also need the node, for writeBoundVariable for instance, call
// nodeOf themselves.
swf::TextField *fieldOf(const Value &v)
{
    DisplayNode *n = nodeOf(v);
    return n ? n->textField() : nullptr;
}

// Whole-number values of a format set one by one are rounded to the nearest integer (an
// exact half to the even one); what no 32-bit integer holds becomes the lowest integer.
double roundedInt(double d)
{
    if (!std::isfinite(d))
        return double(std::numeric_limits<qint32>::min());
    // In the default rounding mode 12.5 becomes 12 and 13.5 becomes 14.
    const double r = std::nearbyint(d);
    // The range is tested after rounding, so 2147483647.4 is still kept as 2147483647, while
    // 2147483647.5 rounds up to 2147483648 and becomes the lowest integer.
    if (r < -2147483648.0 || r > 2147483647.0)
        return double(std::numeric_limits<qint32>::min());
    return r;
}

// The constructor's arguments are cut to integers instead.
double truncatedInt(double d)
{
    // The limits are tested before the cut and leave room for a fraction: 2147483647.9 passes and
    // gives 2147483647, and -2147483648.9 gives -2147483648.
    if (!std::isfinite(d) || d <= -2147483649.0 || d >= 2147483648.0)
        return double(std::numeric_limits<qint32>::min());
    return std::trunc(d);
}

// Colours are kept as unsigned 32-bit numbers: the value cut to an integer, wrapped.
double colorValue(double d)
{
    // The cut goes toward zero and the wrap is modulo 2 to the 32nd, so -1 becomes 4294967295. All
    // 32 bits are kept here, unlike the border and background colours of a field, which are masked
    // to 24.
    return std::isfinite(d) ? double(toUint32(std::trunc(d))) : 0.0;
}

// The kind picks the conversion in readFormat and writeFormat. String and Align share stringSlot,
// and Int and Number share numberSlot; they are kinds of their own because their writing rules
// differ.
enum class FieldKind { String, Int, Number, Color, Bool, Align, TabStops, Display };

// The name serves both as the script property and as the key for the slot functions. readFormat
// and writeFormat dereference the slot they get, so a new String, Align, Int, Number or Bool row
// also needs its line in the slot function for that kind.
struct FormatField {
    const char *name;
    FieldKind kind;
};

// In the order the player defines them; a for-in loop lists them the other way round.
const FormatField kFormatFields[] = {
    {"url", FieldKind::String},        {"underline", FieldKind::Bool},     {"target", FieldKind::String},
    {"tabStops", FieldKind::TabStops}, {"size", FieldKind::Int},           {"rightMargin", FieldKind::Int},
    {"letterSpacing", FieldKind::Number}, {"leftMargin", FieldKind::Int},  {"leading", FieldKind::Int},
    {"kerning", FieldKind::Bool},      {"italic", FieldKind::Bool},        {"indent", FieldKind::Int},
    {"font", FieldKind::String},       {"display", FieldKind::Display},    {"color", FieldKind::Color},
    {"bullet", FieldKind::Bool},       {"bold", FieldKind::Bool},          {"blockIndent", FieldKind::Int},
    {"align", FieldKind::Align},
};

// The slot functions return a pointer into f itself, so writing through it changes the format. It
// is valid only as long as f is, and null means the name is not of this type.
std::optional<QString> *stringSlot(swf::TextFormat &f, const QString &n)
{
    if (n == QLatin1String("font")) return &f.font;
    if (n == QLatin1String("url")) return &f.url;
    if (n == QLatin1String("target")) return &f.target;
    if (n == QLatin1String("align")) return &f.align;
    return nullptr;
}

// Holds the names of both the Int and the Number kind; rounding and clamping are left to
// writeFormat, so what is stored here is already converted.
std::optional<double> *numberSlot(swf::TextFormat &f, const QString &n)
{
    if (n == QLatin1String("size")) return &f.size;
    if (n == QLatin1String("leftMargin")) return &f.leftMargin;
    if (n == QLatin1String("rightMargin")) return &f.rightMargin;
    if (n == QLatin1String("indent")) return &f.indent;
    if (n == QLatin1String("blockIndent")) return &f.blockIndent;
    if (n == QLatin1String("leading")) return &f.leading;
    if (n == QLatin1String("letterSpacing")) return &f.letterSpacing;
    return nullptr;
}

std::optional<bool> *boolSlot(swf::TextFormat &f, const QString &n)
{
    if (n == QLatin1String("bold")) return &f.bold;
    if (n == QLatin1String("italic")) return &f.italic;
    if (n == QLatin1String("underline")) return &f.underline;
    if (n == QLatin1String("bullet")) return &f.bullet;
    if (n == QLatin1String("kerning")) return &f.kerning;
    return nullptr;
}

// The inverse of writeFormat: finds the slot by the field's name and turns an unset value into
// null, not undefined.
Value readFormat(Vm &vm, TextFormatObject *o, const FormatField &field)
{
    swf::TextFormat &f = o->fmt;
    const QString n = QString::fromLatin1(field.name);
    switch (field.kind) {
    case FieldKind::String:
    case FieldKind::Align: {
        auto *s = stringSlot(f, n);
        // The first star reaches the optional, which is tested for a value, and the second one
        // reaches the value inside.
        return *s ? Value(**s) : Value::null();
    }
    case FieldKind::Int:
    case FieldKind::Number: {
        auto *s = numberSlot(f, n);
        return *s ? Value(**s) : Value::null();
    }
    case FieldKind::Color: return f.color ? Value(double(*f.color)) : Value::null();
    case FieldKind::Bool: {
        auto *s = boolSlot(f, n);
        return *s ? Value(**s) : Value::null();
    }
    case FieldKind::TabStops: {
        if (!f.tabStops)
            return Value::null();
        // A new array is built on each read. A script that changes the array it got does not
        // change the format; it has to assign the array to tabStops again.
        ArrayObject *a = vm.newArray();
        for (double d : *f.tabStops)
            a->push(Value(d));
        return Value(static_cast<Object *>(a));
    }
    case FieldKind::Display: return Value(o->display);
    }
    return Value();
}

// Converts one script value and stores it. Property assignment and plain objects given as formats
// pass fromConstructor as false; only new TextFormat(...) passes true, which turns off the clamp
// at 0 and cuts numbers instead of rounding them.
void writeFormat(Vm &vm, TextFormatObject *o, const FormatField &field, const Value &v, bool fromConstructor)
{
    swf::TextFormat &f = o->fmt;
    const QString n = QString::fromLatin1(field.name);
    // Null and undefined count alike. For most kinds they clear the value, for align they change
    // nothing, and for display they give "block".
    const bool unset = v.isNullish();
    switch (field.kind) {
    case FieldKind::String: {
        auto *s = stringSlot(f, n);
        if (unset)
            s->reset();
        else if (n == QLatin1String("font"))
            *s = vm.toString(v).left(64); // font names are cut to 64 characters
        else
            *s = vm.toString(v);
        return;
    }
    case FieldKind::Align: {
        // Only the four alignments the player knows change it; null leaves it too.
        if (unset)
            return;
        // Case does not matter and the lower-case form is what gets stored, so "CENTER" reads back
        // as "center". An unknown word leaves the earlier alignment in place.
        const QString a = vm.toString(v).toLower();
        if (a == QLatin1String("left") || a == QLatin1String("right") || a == QLatin1String("center")
            || a == QLatin1String("justify"))
            f.align = a;
        return;
    }
    case FieldKind::Int:
    case FieldKind::Number: {
        auto *s = numberSlot(f, n);
        if (unset) {
            s->reset();
            return;
        }
        double d = vm.toNumber(v);
        if (field.kind == FieldKind::Number) {
            *s = d; // letter spacing keeps any number, fractions and NaN included
            return;
        }
        // Margins cannot be negative (NaN counts as 0 there); the clamp comes before the
        // conversion to an integer, so what overflows still turns into the lowest integer.
        // Movies before SWF 8 keep indents and leading at 0 or above too, and cut values
        // to integers where later ones round them.
        const bool old = vm.swfVersion() < 8;
        // For example, leftMargin = -5 gives 0 in every version, while indent = -5 gives 0 before
        // SWF 8 and stays -5 from SWF 8 on. Given to the constructor, both stay -5. A size of 12.9
        // set as a property gives 13 from SWF 8 on and 12 before; the constructor gives 12 in
        // either case.
        if (!fromConstructor
            && (n == QLatin1String("leftMargin") || n == QLatin1String("rightMargin")
                || (old && (n == QLatin1String("indent") || n == QLatin1String("leading")
                            || n == QLatin1String("blockIndent")))))
            d = std::isnan(d) ? 0.0 : std::max(0.0, d);
        *s = fromConstructor || old ? truncatedInt(d) : roundedInt(d);
        return;
    }
    case FieldKind::Color:
        if (unset)
            f.color.reset();
        else
            f.color = quint32(colorValue(vm.toNumber(v)));
        return;
    case FieldKind::Bool: {
        auto *s = boolSlot(f, n);
        if (unset)
            s->reset();
        else
            *s = vm.toBool(v);
        return;
    }
    case FieldKind::TabStops: {
        Object *a = v.asObject();
        // A value that is not an object, such as a number or a string, clears the tab stops just
        // as null does.
        if (unset || !a) {
            f.tabStops.reset();
            return;
        }
        QVector<double> stops;
        // Only "length" and the numbered properties are read, so any object that has them will do.
        // A length of 0 stores an empty list, which reads back as an empty array and not as null.
        const int len = clampToInt(vm.toNumber(a->get(vm, QStringLiteral("length"))));
        // The cap of 10000 bounds the work when a script gives a huge length. Tab stops are
        // rounded in every movie version, without the older cut that the other whole numbers get.
        for (int i = 0; i < len && i < 10000; ++i)
            stops.append(roundedInt(vm.toNumber(a->get(vm, QString::number(i)))));
        f.tabStops = stops;
        return;
    }
    case FieldKind::Display:
    {
        // "inline" or "none" exactly; anything else, null and undefined included, is "block".
        const QString d = unset ? QString() : vm.toString(v);
        // The match is exact, so unlike align "Inline" is not accepted and gives "block". An
        // unknown word also replaces an earlier setting instead of keeping it.
        o->display = d == QLatin1String("inline") || d == QLatin1String("none") ? d : QStringLiteral("block");
        return;
    }
    }
}

// Finds the table row for a name, or null when there is none. The row is in a constant table, so
// the pointer stays valid.
const FormatField *formatField(const char *name)
{
    for (const FormatField &f : kFormatFields)
        if (qstrcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

// Makes the script object for a native format without running the script constructor. It takes its
// prototype from vm.lib->textFormatProto, so installTextFormat must have run before the first
// call. The constructor itself and the getters of TextField come through here.
Value newFormatObject(Vm &vm, const swf::TextFormat &f)
{
    auto *o = vm.make<TextFormatObject>(vm.lib->textFormatProto);
    // The constructor is looked up through the prototype at each call, and the own __constructor__
    // property is left out when what is found there is not an object.
    Object *ctor = vm.lib->textFormatProto->get(vm, QStringLiteral("constructor")).asObject();
    if (ctor)
        o->defineOwn(vm, QStringLiteral("__constructor__"), Value(ctor), DontEnum);
    // The format is copied, so later changes to the object do not reach the field it was read
    // from.
    o->fmt = f;
    return Value(static_cast<Object *>(o));
}

// What a script passes as a format: a TextFormat object, or any object with those names.
bool formatFrom(Vm &vm, const Value &v, swf::TextFormat *out)
{
    // A native format is copied as it is. Its values were converted when they were set, so
    // constructor values that were never clamped, such as a negative margin, are kept.
    if (auto *tf = dynamic_cast<TextFormatObject *>(v.asObject())) {
        *out = tf->fmt;
        return true;
    }
    Object *o = v.asObject();
    if (!o)
        return false;
    // A temporary lets writeFormat apply the same conversions as a property assignment, with the
    // version rules included. It needs no prototype because only its fmt is used afterwards.
    TextFormatObject tmp(nullptr);
    for (const FormatField &f : kFormatFields) {
        const QString n = QString::fromLatin1(f.name);
        // Names the object lacks stay unset, so the format says nothing about them. A plain object
        // {bold: true} yields a format with only bold in it.
        if (o->hasProperty(vm, n))
            writeFormat(vm, &tmp, f, o->get(vm, n), false);
    }
    *out = tmp.fmt;
    return true;
}

// The range arguments of getTextFormat and setTextFormat: none for the whole text, one
// index for that character, two for [begin, end). Negative or reversed ranges select
// nothing.
bool rangeArgs(Vm &vm, const Args &a, int count, const swf::TextField &field, int *begin, int *end)
{
    // With a text of five characters, the argument 1 gives [1, 2), the arguments 1 and 99 give [1,
    // 5), and 5 alone gives [5, 5), which is empty and so refused.
    const int len = int(field.text().size());
    // This is the one case that may yield an empty range: with an empty text it succeeds with [0,
    // 0).
    if (count <= 0) {
        *begin = 0;
        *end = len;
        return true;
    }
    const double b = vm.toNumber(a[0]);
    // The caller's count decides how many arguments are read as numbers; setTextFormat leaves its
    // last argument, the format, out of the count. Anything between the second number and the
    // format is ignored.
    const double e = count >= 2 ? vm.toNumber(a[1]) : b + 1;
    if (std::isnan(b) || std::isnan(e))
        return false;
    *begin = clampToInt(b);
    *end = std::min(clampToInt(e), len);
    // False tells the caller that nothing is selected. begin and end may have been written by then
    // and must not be used.
    return *begin >= 0 && *end > *begin;
}

QString autoSizeName(swf::TextField::AutoSize a)
{
    switch (a) {
    case swf::TextField::AutoSize::Left: return QStringLiteral("left");
    case swf::TextField::AutoSize::Center: return QStringLiteral("center");
    case swf::TextField::AutoSize::Right: return QStringLiteral("right");
    default: return QStringLiteral("none");
    }
}

// A bound field shows its variable: reading the text reads the variable's value when it
// has one.
QString fieldText(Vm &vm, DisplayNode *node, swf::TextField *f)
{
    // The variable is looked up from the field's parent. Its value is also written into the field,
    // so getters that measure or format the text call this first just for that effect. An
    // undefined variable leaves the field's own text alone.
    if (!f->variableName().isEmpty() && node->parent()) {
        const Value v = vm.readVariable(node->parent(), f->variableName());
        if (!v.isUndefined()) {
            const QString s = vm.toString(v);
            if (f->isHtml())
                f->setHtmlText(s);
            else
                f->setText(s);
        }
    }
    return f->text();
}

// The other direction of fieldText. Code that changes a field's text must call this afterwards, or
// the next read through fieldText would put the variable's old value back into the field.
void writeBoundVariable(Vm &vm, DisplayNode *node, swf::TextField *f)
{
    if (f->variableName().isEmpty() || !node->parent())
        return;
    const QString name = f->variableName();
    // An HTML field gives its variable the markup and not the bare text, since fieldText will
    // parse the value as markup when it reads it back.
    const Value text(f->isHtml() ? f->htmlText() : f->text());
    const int colon = name.lastIndexOf(u':');
    const int dot = name.lastIndexOf(u'.');
    // The last separator of either kind splits the path from the variable: "_root.menu.title"
    // gives "_root.menu" and "title", and "/menu:title" gives "/menu" and "title". Without a
    // separator cut is -1 and the whole name is set on the parent.
    const int cut = std::max(colon, dot);
    DisplayNode *scope = node->parent();
    QString var = name;
    if (cut > 0) {
        scope = vm.resolveTarget(node->parent(), name.left(cut));
        var = name.mid(cut + 1);
    }
    // A path that leads to no clip drops the write; the field keeps its new text all the same.
    if (scope)
        vm.clipObject(scope)->set(vm, var, text);
}

using Getter = std::function<Value(Vm &, DisplayNode *, swf::TextField *)>;
using Setter = std::function<void(Vm &, DisplayNode *, swf::TextField *, const Value &)>;

// Wraps a getter and a setter so that they only run with a real node and text field and need no
// null checks of their own. On any other object reading gives undefined and writing does nothing.
// Without a setter an assignment is silently ignored, which is how maxscroll, length or textWidth
// are read-only.
void fieldProperty(Vm &vm, Object *proto, const char *name, Getter get, Setter set = {})
{
    defineAccessor(
        vm, proto, QString::fromLatin1(name),
        [get](Vm &vm, Value t, const Args &) -> Value {
            DisplayNode *n = nodeOf(t);
            swf::TextField *f = n ? n->textField() : nullptr;
            return f ? get(vm, n, f) : Value();
        },
        [set](Vm &vm, Value t, const Args &a) -> Value {
            DisplayNode *n = nodeOf(t);
            swf::TextField *f = n ? n->textField() : nullptr;
            if (f && set)
                set(vm, n, f, arg(a, 0));
            return Value();
        },
        0);
}

Value nullableString(const QString &s)
{
    return s.isEmpty() ? Value::null() : Value(s);
}

// The order of the steps matters: properties and methods go onto the prototype first, then hideAll
// hides them, and then the properties are made visible again. What is added to the prototype after
// that keeps the flags it was defined with.
void installTextField(Vm &vm)
{
    LibState &st = *vm.lib;
    NativeFunction *ctor = nullptr;
    Object *proto = defineClass(vm, vm.global, QStringLiteral("TextField"),
                                [](Vm &, Value, const Args &) { return Value(); }, &ctor);
    st.textFieldProto = proto;

    // Properties, in the order the player defines them (a for-in loop lists them the other
    // way round). The SWF 8 ones are plain slots for older movies.
    // A field's drawing settings start as the movie asks for its character.
    auto extras = [](Vm &vm, DisplayNode *n) -> LibState::FieldExtras & {
        // The entry is made at the first access to one of these settings. The returned reference
        // points into a container shared by all fields, so use it at once and do not hold it
        // across a call that may add an entry for another field.
        auto it = vm.lib->fieldExtras.find(n);
        if (it != vm.lib->fieldExtras.end())
            return *it;
        LibState::FieldExtras x;
        swf::TextField *f = n->textField();
        // The type is tested before the cast because a field need not have a character, and only
        // an EditText one has renderSettings. Without them the defaults of FieldExtras stand.
        const auto *c = f && f->character() && f->character()->type == swf::Character::Type::EditText
                            ? static_cast<const swf::EditTextCharacter *>(f->character())
                            : nullptr;
        if (c && c->renderSettings) {
            static const char *const fits[] = {"none", "pixel", "subpixel"};
            x.antiAliasType = QString::fromLatin1(c->renderSettings->advanced ? "advanced" : "normal");
            // The clamp keeps the index inside the three names: a stored value of 3 reads as
            // "subpixel".
            x.gridFitType = QString::fromLatin1(fits[std::clamp(c->renderSettings->gridFit, 0, 2)]);
            x.thickness = c->renderSettings->thickness;
            x.sharpness = c->renderSettings->sharpness;
        }
        return *vm.lib->fieldExtras.insert(n, x);
    };
    if (vm.swfVersion() >= 8) {
        fieldProperty(
            vm, proto, "gridFitType",
            [extras](Vm &vm, DisplayNode *n, swf::TextField *) { return Value(extras(vm, n).gridFitType); },
            [extras](Vm &vm, DisplayNode *n, swf::TextField *, const Value &v) {
                // Case is ignored and the lower-case name is stored; a word that is not one of the
                // three keeps the current setting.
                const QString s = vm.toString(v).toLower();
                if (s == QLatin1String("none") || s == QLatin1String("pixel") || s == QLatin1String("subpixel"))
                    extras(vm, n).gridFitType = s;
            });
        fieldProperty(
            vm, proto, "antiAliasType",
            [extras](Vm &vm, DisplayNode *n, swf::TextField *) { return Value(extras(vm, n).antiAliasType); },
            [extras](Vm &vm, DisplayNode *n, swf::TextField *, const Value &v) {
                const QString s = vm.toString(v).toLower();
                if (s == QLatin1String("normal") || s == QLatin1String("advanced"))
                    extras(vm, n).antiAliasType = s;
            });
        fieldProperty(
            vm, proto, "thickness",
            [extras](Vm &vm, DisplayNode *n, swf::TextField *) { return Value(extras(vm, n).thickness); },
            [extras](Vm &vm, DisplayNode *n, swf::TextField *, const Value &v) {
                // Any number is kept, NaN and infinities included.
                extras(vm, n).thickness = vm.toNumber(v);
            });
        fieldProperty(
            vm, proto, "sharpness",
            [extras](Vm &vm, DisplayNode *n, swf::TextField *) { return Value(extras(vm, n).sharpness); },
            [extras](Vm &vm, DisplayNode *n, swf::TextField *, const Value &v) {
                extras(vm, n).sharpness = vm.toNumber(v);
            });
        // The field keeps its own copies of the filters it is given (what is not a filter is
        // left out), hands out fresh copies, and is drawn through them.
        fieldProperty(
            vm, proto, "filters", [](Vm &vm, DisplayNode *n, swf::TextField *) { return filtersOf(vm, n); },
            [](Vm &vm, DisplayNode *n, swf::TextField *, const Value &v) { setFiltersOf(vm, n, v); });
    } else {
        // These start as undefined on the prototype, and an assignment is an ordinary property
        // write that never reaches fieldExtras. They have no getter, which matters for the
        // visibility loop further down.
        for (const char *n : {"gridFitType", "antiAliasType", "thickness", "sharpness", "filters"})
            proto->defineOwn(vm, QString::fromLatin1(n), Value());
    }
    fieldProperty(
        vm, proto, "scroll", [](Vm &, DisplayNode *, swf::TextField *f) { return Value(double(f->scroll)); },
        [](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) {
            const double d = vm.toNumber(v);
            if (!std::isnan(d)) {
                // Lines are counted from 1, so 0 and negative numbers give 1. std::clamp needs its
                // lower bound not to exceed the upper one, so maxScroll() must return at least 1.
                // NaN leaves the position as it is.
                f->scroll = std::clamp(clampToInt(d), 1, f->maxScroll());
                f->markDirty();
            }
        });
    fieldProperty(vm, proto, "maxscroll", [](Vm &, DisplayNode *, swf::TextField *f) { return Value(double(f->maxScroll())); });
    // Takes a pointer to the member so that two properties share one pair of accessors. The inner
    // functions capture that pointer by value because they live on after this function has
    // returned.
    auto colorProp = [&](const char *name, quint32 swf::TextField::*member) {
        fieldProperty(
            vm, proto, name, [member](Vm &, DisplayNode *, swf::TextField *f) { return Value(double(f->*member)); },
            [member](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) {
                // Only the low 24 bits are kept: 0x1FF0000 gives 0xFF0000 and -1 gives 0xFFFFFF.
                // The member is written directly, so the field has to be marked dirty by hand.
                f->*member = toUint32(vm.toNumber(v)) & 0xFFFFFF;
                f->markDirty();
            });
    };
    colorProp("borderColor", &swf::TextField::borderColor);
    colorProp("backgroundColor", &swf::TextField::backgroundColor);
    fieldProperty(
        vm, proto, "textColor",
        [](Vm &, DisplayNode *, swf::TextField *f) {
            const Rgba c = f->textColor();
            return Value(double(quint32(c.r) << 16 | quint32(c.g) << 8 | c.b));
        },
        [](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) {
            // The three low bytes become red, green and blue, so 0x336699 gives 0x33, 0x66 and
            // 0x99, and higher bits are dropped. Alpha is set to 255, so assigning a colour also
            // makes the text opaque.
            const quint32 c = toUint32(vm.toNumber(v));
            f->setTextColor(Rgba{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
        });
    fieldProperty(
        vm, proto, "tabIndex", [extras](Vm &vm, DisplayNode *n, swf::TextField *) { return extras(vm, n).tabIndex; },
        [extras](Vm &vm, DisplayNode *n, swf::TextField *, const Value &v) { extras(vm, n).tabIndex = v; });
    fieldProperty(
        vm, proto, "autoSize", [](Vm &, DisplayNode *, swf::TextField *f) { return Value(autoSizeName(f->autoSize())); },
        [](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) {
            // true means "left", false "none"; any other text than the four names, "none".
            using A = swf::TextField::AutoSize;
            A a = A::None;
            // Booleans are handled before the conversion to text, because "true" as a text is none
            // of the names and would give "none".
            if (v.isBool()) {
                a = v.asBool() ? A::Left : A::None;
            } else {
                const QString s = vm.toString(v).toLower();
                a = s == QLatin1String("left") ? A::Left : s == QLatin1String("center") ? A::Center
                  : s == QLatin1String("right") ? A::Right : A::None;
            }
            f->setAutoSize(a);
        });
    fieldProperty(
        vm, proto, "text", [](Vm &vm, DisplayNode *n, swf::TextField *f) { return Value(fieldText(vm, n, f)); },
        [](Vm &vm, DisplayNode *n, swf::TextField *f, const Value &v) {
            f->setText(vm.toString(v));
            // Must follow setText, since it copies the field's present content to the variable.
            writeBoundVariable(vm, n, f);
        });
    fieldProperty(
        vm, proto, "type",
        [](Vm &, DisplayNode *, swf::TextField *f) {
            return Value(f->isInput() ? QStringLiteral("input") : QStringLiteral("dynamic"));
        },
        [](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) {
            // Any other word leaves the type as it was. The type is not stored by name; it is the
            // readOnly flag of the field's settings.
            const QString s = vm.toString(v).toLower();
            if (s == QLatin1String("input"))
                f->editSettings().readOnly = false;
            else if (s == QLatin1String("dynamic"))
                f->editSettings().readOnly = true;
        });
    fieldProperty(
        vm, proto, "htmlText",
        [](Vm &vm, DisplayNode *n, swf::TextField *f) {
            // Called only to bring the bound variable's value into the field; the plain text it
            // returns is not needed here.
            fieldText(vm, n, f);
            return Value(f->isHtml() ? f->htmlText() : f->text());
        },
        [](Vm &vm, DisplayNode *n, swf::TextField *f, const Value &v) {
            // A field that is not set to HTML takes the markup as it stands.
            if (f->isHtml())
                f->setHtmlText(vm.toString(v));
            else
                f->setText(vm.toString(v));
            writeBoundVariable(vm, n, f);
        });
    fieldProperty(
        vm, proto, "variable", [](Vm &, DisplayNode *, swf::TextField *f) { return nullableString(f->variableName()); },
        [](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) {
            // Null or undefined unbinds the field by clearing the name. Binding does not write the
            // variable: at the next read of the text the variable's value, if it has one, replaces
            // what the field held.
            f->setVariableName(v.isNullish() ? QString() : vm.toString(v));
            f->markDirty();
        });
    fieldProperty(
        vm, proto, "hscroll", [](Vm &, DisplayNode *, swf::TextField *f) { return Value(double(f->hscroll)); },
        [](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) {
            const double d = vm.toNumber(v);
            // Columns are counted from 0, not from 1 as scroll is. By the wrap 4294967297 becomes
            // 1, and 2147483648 becomes a negative number that the clamp turns into 0.
            if (!std::isnan(d)) {
                // Taken as a 32-bit integer first: values past its range wrap round.
                f->hscroll = std::clamp(int(toInt32(d)), 0, f->maxHScroll());
                f->markDirty();
            }
        });
    fieldProperty(vm, proto, "maxhscroll", [](Vm &, DisplayNode *, swf::TextField *f) { return Value(double(f->maxHScroll())); });
    fieldProperty(
        vm, proto, "maxChars",
        [](Vm &, DisplayNode *, swf::TextField *f) {
            // A missing limit and a limit of 0 both mean no limit, and both read as null.
            const auto &m = f->settings().maxLength;
            return m && *m > 0 ? Value(double(*m)) : Value::null();
        },
        [](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) {
            const double d = vm.toNumber(v);
            // Null, NaN, 0 and negative numbers remove the limit. Larger values are capped to fit
            // 16 bits, so 70000 gives 65535, and a fraction below 1 is stored as 0, which also
            // reads as null.
            if (v.isNullish() || std::isnan(d) || d <= 0)
                f->editSettings().maxLength.reset();
            else
                f->editSettings().maxLength = uint16_t(std::min(d, 65535.0));
        });
    // Maps a script property to a boolean of the field's settings. With inverted set the two are
    // opposites, and comparing with != flips the value in both directions: selectable = false
    // stores noSelect = true, which reads back as false.
    auto flagProp = [&](const char *name, bool DefineEditText::*member, bool inverted = false) {
        fieldProperty(
            vm, proto, name,
            [member, inverted](Vm &, DisplayNode *, swf::TextField *f) { return Value(f->settings().*member != inverted); },
            [member, inverted](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) {
                f->editSettings().*member = vm.toBool(v) != inverted;
            });
    };
    flagProp("embedFonts", &DefineEditText::useOutlines);
    flagProp("html", &DefineEditText::html);
    flagProp("border", &DefineEditText::border);
    fieldProperty(
        vm, proto, "background", [](Vm &, DisplayNode *, swf::TextField *f) { return Value(f->background); },
        [](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) {
            f->background = vm.toBool(v);
            f->markDirty();
        });
    flagProp("wordWrap", &DefineEditText::wordWrap);
    flagProp("password", &DefineEditText::password);
    flagProp("multiline", &DefineEditText::multiline);
    flagProp("selectable", &DefineEditText::noSelect, true);
    fieldProperty(vm, proto, "length", [](Vm &vm, DisplayNode *n, swf::TextField *f) {
        // Counts the UTF-16 units of the plain text, so markup is not included, and a character
        // outside the basic plane counts as two.
        return Value(double(fieldText(vm, n, f).size()));
    });
    fieldProperty(vm, proto, "bottomScroll", [](Vm &, DisplayNode *, swf::TextField *f) { return Value(double(f->bottomScroll())); });
    fieldProperty(vm, proto, "textWidth", [](Vm &vm, DisplayNode *n, swf::TextField *f) {
        // Brings in the bound variable's value first, so that the text being measured is the one
        // the field shows.
        fieldText(vm, n, f);
        return Value(f->textWidth());
    });
    fieldProperty(vm, proto, "textHeight", [](Vm &vm, DisplayNode *n, swf::TextField *f) {
        fieldText(vm, n, f);
        return Value(f->textHeight());
    });
    fieldProperty(
        vm, proto, "restrict",
        [](Vm &, DisplayNode *, swf::TextField *f) { return f->hasRestrict ? Value(f->restrict) : Value::null(); },
        [](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) {
            // A null or undefined rule is kept apart from a text by hasRestrict. Since an empty
            // rule clears the flag as well, assigning "" reads back as null.
            f->hasRestrict = !v.isNullish();
            f->restrict = f->hasRestrict ? vm.toString(v) : QString();
            // An empty rule lets everything through, as no rule does.
            if (f->hasRestrict && f->restrict.isEmpty())
                f->hasRestrict = false;
        });
    fieldProperty(
        vm, proto, "condenseWhite", [](Vm &, DisplayNode *, swf::TextField *f) { return Value(f->condenseWhite); },
        [](Vm &vm, DisplayNode *, swf::TextField *f, const Value &v) { f->condenseWhite = vm.toBool(v); });
    fieldProperty(
        vm, proto, "mouseWheelEnabled",
        [extras](Vm &vm, DisplayNode *n, swf::TextField *) { return Value(extras(vm, n).mouseWheelEnabled); },
        [extras](Vm &vm, DisplayNode *n, swf::TextField *, const Value &v) { extras(vm, n).mouseWheelEnabled = vm.toBool(v); });
    fieldProperty(
        vm, proto, "styleSheet", [extras](Vm &vm, DisplayNode *n, swf::TextField *) { return extras(vm, n).styleSheet; },
        [extras](Vm &vm, DisplayNode *n, swf::TextField *, const Value &v) { extras(vm, n).styleSheet = v; });

    // ---- methods
    proto->defineNative(vm, QStringLiteral("replaceSel"), [](Vm &vm, Value t, const Args &a) {
        DisplayNode *n = nodeOf(t);
        swf::TextField *f = n ? n->textField() : nullptr;
        if (!f || a.isEmpty())
            return Value();
        // selectionBegin may lie after selectionEnd, so the two are put in order first: 7 and 3
        // give the range [3, 7). Negative indices are raised to 0.
        const int b = std::max(0, std::min(f->selectionBegin, f->selectionEnd));
        const int e = std::max(b, std::max(f->selectionBegin, f->selectionEnd));
        const QString s = vm.toString(a[0]);
        // The inserted text takes the field's format for new text. The replaceText method further
        // down passes no format.
        f->replaceText(b, e, s, &f->newTextFormat());
        // The selection collapses to a caret behind the inserted text: two characters put in at 3
        // leave it at 5.
        f->selectionBegin = f->selectionEnd = b + int(s.size());
        writeBoundVariable(vm, n, f);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("getTextFormat"), [](Vm &vm, Value t, const Args &a) {
        swf::TextField *f = fieldOf(t);
        if (!f)
            return Value();
        int b = 0, e = 0;
        // Arguments after the second are ignored. A range that selects nothing still gives a
        // TextFormat object, with all its values unset, and not undefined.
        if (!rangeArgs(vm, a, int(std::min<qsizetype>(a.size(), 2)), *f, &b, &e))
            return newFormatObject(vm, swf::TextFormat());
        return newFormatObject(vm, f->format(b, e));
    });
    proto->defineNative(vm, QStringLiteral("setTextFormat"), [](Vm &vm, Value t, const Args &a) {
        DisplayNode *n = nodeOf(t);
        swf::TextField *f = n ? n->textField() : nullptr;
        if (!f || a.isEmpty())
            return Value();
        // The format is the last argument; the numbers before it give the range.
        swf::TextFormat fmt;
        // The numbers come before the format: (fmt) covers the whole text, (2, fmt) the character
        // at 2, and (1, 4, fmt) the characters 1 to 3. If the last argument is not an object,
        // nothing is changed.
        if (!formatFrom(vm, a.back(), &fmt))
            return Value();
        int b = 0, e = 0;
        if (rangeArgs(vm, a, int(a.size()) - 1, *f, &b, &e))
            f->setFormat(b, e, fmt);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("removeTextField"), [](Vm &, Value t, const Args &) {
        if (DisplayNode *n = nodeOf(t); n && n->textField())
            n->removeTextField();
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("getNewTextFormat"), [](Vm &vm, Value t, const Args &) {
        swf::TextField *f = fieldOf(t);
        // The object is a copy, so changing it has no effect on the field until it is handed to
        // setNewTextFormat.
        return f ? newFormatObject(vm, f->newTextFormat()) : Value();
    });
    proto->defineNative(vm, QStringLiteral("setNewTextFormat"), [](Vm &vm, Value t, const Args &a) {
        swf::TextField *f = fieldOf(t);
        swf::TextFormat fmt;
        if (f && formatFrom(vm, arg(a, 0), &fmt))
            f->setNewTextFormat(fmt);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("getDepth"), [](Vm &, Value t, const Args &) {
        DisplayNode *n = nodeOf(t);
        // Nodes store their depth 16384 higher than scripts see it, so script depth 0 is 16384
        // here. createTextField adds the same number, and the two have to agree.
        return n ? Value(double(n->depth() - 16384)) : Value();
    });
    proto->defineNative(vm, QStringLiteral("replaceText"), [](Vm &vm, Value t, const Args &a) {
        DisplayNode *n = nodeOf(t);
        swf::TextField *f = n ? n->textField() : nullptr;
        if (!f || a.size() < 3)
            return Value();
        const double b = vm.toNumber(a[0]), e = vm.toNumber(a[1]);
        // Unlike the ranges of setTextFormat, an empty one is accepted: with equal indices the
        // text is put in at that place and nothing is removed.
        if (std::isnan(b) || std::isnan(e) || b < 0 || e < b)
            return Value();
        f->replaceText(clampToInt(b), clampToInt(e), vm.toString(a[2]));
        writeBoundVariable(vm, n, f);
        return Value();
    });
    hideAll(vm, proto);
    // The properties stay visible to for-in loops, the methods do not.
    for (const Property &p : proto->ownProperties())
        if (p.getter)
            proto->setFlags(vm, p.name, 0, DontEnum);
    // Named again because before SWF 8 these are plain slots without a getter, which the loop
    // above passes over. In later movies this repeats what the loop did.
    for (const char *n : {"gridFitType", "antiAliasType", "thickness", "sharpness", "filters"})
        proto->setFlags(vm, QString::fromLatin1(n), 0, DontEnum);

    // Defined on the constructor and not on the prototype, so it is called as
    // TextField.getFontList(). The list is fixed to the three generic names and does not depend on
    // the fonts installed.
    ctor->defineNative(vm, QStringLiteral("getFontList"), [](Vm &vm, Value, const Args &) {
        ArrayObject *a = vm.newArray();
        for (const char *n : {"_sans", "_serif", "_typewriter"})
            a->push(Value(QString::fromLatin1(n)));
        return Value(static_cast<Object *>(a));
    });

    // ---- createTextField on clips
    vm.clipProto->defineNative(vm, QStringLiteral("createTextField"), [](Vm &vm, Value t, const Args &a) {
        DisplayNode *n = nodeOf(t);
        // All six arguments are required: name, depth, x, y, width and height. Only a node with a
        // timeline can hold the new field.
        if (!n || !n->isTimeline() || a.size() < 6)
            return Value();
        const QString name = vm.toString(a[0]);
        const double depth = vm.toNumber(a[1]);
        if (std::isnan(depth))
            return Value();
        const QRectF box(num(vm, a, 2), num(vm, a, 3), num(vm, a, 4), num(vm, a, 5));
        for (double d : {box.x(), box.y(), box.width(), box.height()})
            if (!std::isfinite(d))
                return Value();
        // Turns the script's depth into the stored one, the reverse of what getDepth does. The
        // field is created in every movie version; only the returned value differs below.
        DisplayNode *field = n->createTextField(name, clampToInt(depth) + 16384, box);
        // Movies up to SWF 7 get nothing back; later ones get the field.
        if (!field || vm.swfVersion() < 8)
            return Value();
        return vm.clipValue(field);
    });
    // Hidden one by one, since this method sits on the shared clip prototype, which the hideAll
    // call above does not cover.
    vm.clipProto->setFlags(vm, QStringLiteral("createTextField"), DontEnum, 0);
}

void installTextFormat(Vm &vm)
{
    LibState &st = *vm.lib;
    NativeFunction *ctor = nullptr;
    Object *proto = defineClass(vm, vm.global, QStringLiteral("TextFormat"),
                                [](Vm &, Value, const Args &) { return Value(); }, &ctor);
    st.textFormatProto = proto;
    // new TextFormat(font, size, color, bold, italic, underline, url, target, align,
    // leftMargin, rightMargin, indent, leading): unset values stay null.
    ctor->construct = [](Vm &vm, Value, const Args &a) {
        // Every value starts unset, and the arguments are then written one after the other. A
        // missing argument leaves its value unset.
        Value v = newFormatObject(vm, swf::TextFormat());
        auto *o = static_cast<TextFormatObject *>(v.asObject());
        static const char *const order[] = {"font",   "size",   "color",      "bold",        "italic",
                                            "underline", "url", "target",     "align",       "leftMargin",
                                            "rightMargin", "indent", "leading"};
        // Arguments after the thirteenth are ignored. Values that are not in this list, such as
        // letterSpacing, kerning or tabStops, can only be set as properties.
        for (int i = 0; i < a.size() && i < 13; ++i)
            if (const FormatField *f = formatField(order[i]))
                writeFormat(vm, o, *f, a[i], true);
        return v;
    };
    for (const FormatField &field : kFormatFields) {
        // The accessors capture a pointer to the row, which holds because the table lives as long
        // as the program does.
        const FormatField *f = &field;
        defineAccessor(
            vm, proto, QString::fromLatin1(f->name),
            [f](Vm &vm, Value t, const Args &) -> Value {
                // The accessors sit on the prototype and can be reached with any object as this,
                // so the cast is checked; another object reads as undefined.
                auto *o = dynamic_cast<TextFormatObject *>(t.asObject());
                return o ? readFormat(vm, o, *f) : Value();
            },
            [f](Vm &vm, Value t, const Args &a) -> Value {
                if (auto *o = dynamic_cast<TextFormatObject *>(t.asObject()))
                    writeFormat(vm, o, *f, arg(a, 0), false);
                return Value();
            },
            0);
    }
    // getTextExtent(text[, width]): the size the text takes in this format, as a
    // one-line field (or one wrapped to `width`) would show it.
    proto->defineNative(vm, QStringLiteral("getTextExtent"), [](Vm &vm, Value t, const Args &a) {
        auto *o = dynamic_cast<TextFormatObject *>(t.asObject());
        if (!o || a.isEmpty())
            return Value();
        // Measuring needs a complete format, so the defaults come first and the values set on the
        // object are laid over them. The object itself is not changed.
        swf::TextFormat fmt = swf::TextFormat::defaults();
        fmt.merge(o->fmt);
        // NaN stands for no width. The isfinite test below relies on this to tell a wrapped field
        // from a one-line one.
        const double width = a.size() >= 2 ? vm.toNumber(a[1]) : std::nan("");
        const auto m = swf::TextField::measure(vm.toString(a[0]), fmt, width);
        // A bare object: it has no prototype, so not even toString.
        Object *r = vm.make<Object>(nullptr);
        r->set(vm, QStringLiteral("ascent"), Value(m.ascent));
        r->set(vm, QStringLiteral("descent"), Value(m.descent));
        r->set(vm, QStringLiteral("width"), Value(m.width));
        r->set(vm, QStringLiteral("height"), Value(m.height));
        // A field wrapped to a width is that wide; otherwise the text and its gutters.
        r->set(vm, QStringLiteral("textFieldWidth"), Value(std::isfinite(width) ? width : m.width + 4));
        // The height gets its 4 for the gutters whether or not a width was given: a text 14 high
        // needs a field of 18.
        r->set(vm, QStringLiteral("textFieldHeight"), Value(m.height + 4));
        return Value(r);
    });
}

// What a script may give the focus to: buttons, text fields (even those that cannot be
// selected), and clips that ask for it with focusEnabled or act as buttons (a press, release or
// roll handler).
bool focusable(Vm &vm, DisplayNode *n)
{
    if (n->textField())
        return true;
    // Whatever is neither a text field nor a timeline passes without further questions, because
    // setFocus has already turned down nodes that scripts cannot address.
    if (!n->isTimeline())
        return true;
    ClipObject *c = vm.clipObject(n);
    if (vm.toBool(c->get(vm, QStringLiteral("focusEnabled"))))
        return true;
    return hasButtonHandler(vm, c);
}

// Selection: the keyboard focus and the selection in the focused field. Indices are -1
// when no text field has the focus.
void installSelection(Vm &vm)
{
    LibState &st = *vm.lib;
    Object *sel = vm.newObject();
    // focusChanged broadcasts through this pointer, so the focus events still reach this object if
    // a script puts something else in the global Selection.
    st.selection = sel;
    vm.global->defineOwn(vm, QStringLiteral("Selection"), Value(sel), DontEnum);
    makeBroadcaster(vm, sel);
    // Gives null when there is no host, when nothing has the focus, and when the focus is on a
    // clip or button. The index methods turn that into -1.
    auto focusedField = [](Vm &vm) -> swf::TextField * {
        DisplayNode *n = vm.host ? vm.host->focus() : nullptr;
        return n ? n->textField() : nullptr;
    };
    sel->defineNative(vm, QStringLiteral("getFocus"), [](Vm &vm, Value, const Args &) {
        DisplayNode *n = vm.host ? vm.host->focus() : nullptr;
        return n ? Value(vm.targetPath(n, false)) : Value::null();
    });
    sel->defineNative(vm, QStringLiteral("setFocus"), [](Vm &vm, Value, const Args &a) {
        if (!vm.host || a.isEmpty())
            return Value(false);
        const Value v = a[0];
        if (v.isNullish()) {
            vm.host->setFocus(nullptr);
            return Value(true);
        }
        DisplayNode *target = nullptr;
        if (v.isString()) {
            // A path given as text starts from the running script's target clip, or from the root
            // when there is none.
            DisplayNode *from = vm.current && vm.current->target ? vm.current->target : vm.root();
            target = vm.resolveTarget(from, v.asString());
        } else if (v.isObject()) {
            target = nodeOf(v);
            if (!target) {
                // Anything else that is an object takes the focus away.
                vm.host->setFocus(nullptr);
                return Value(true);
            }
        }
        // A path that leads nowhere, a value that is neither text nor object, and a node that
        // cannot take the focus all give false and leave the focus where it was.
        if (!target || !target->isScriptable() || !focusable(vm, target))
            return Value(false);
        // Giving a text field the focus selects its whole text, even when it has the focus
        // already (the focus events then do not run again).
        if (vm.host->focus() == target) {
            if (swf::TextField *f = target->textField())
                f->setSelection(0, int(f->text().size()));
            return Value(true);
        }
        vm.host->setFocus(target);
        return Value(true);
    });
    sel->defineNative(vm, QStringLiteral("getBeginIndex"), [focusedField](Vm &vm, Value, const Args &) {
        swf::TextField *f = focusedField(vm);
        return Value(f ? double(std::min(f->selectionBegin, f->selectionEnd)) : -1.0);
    });
    sel->defineNative(vm, QStringLiteral("getEndIndex"), [focusedField](Vm &vm, Value, const Args &) {
        swf::TextField *f = focusedField(vm);
        return Value(f ? double(std::max(f->selectionBegin, f->selectionEnd)) : -1.0);
    });
    sel->defineNative(vm, QStringLiteral("getCaretIndex"), [focusedField](Vm &vm, Value, const Args &) {
        swf::TextField *f = focusedField(vm);
        // The caret is the end that moves, so it is not always the larger index. With
        // selectionBegin 7 and selectionEnd 3 the begin index is 3, the end index 7 and the caret
        // 3.
        return Value(f ? double(f->selectionEnd) : -1.0);
    });
    sel->defineNative(vm, QStringLiteral("setSelection"), [focusedField](Vm &vm, Value, const Args &a) {
        swf::TextField *f = focusedField(vm);
        if (!f || a.isEmpty())
            return Value();
        const int len = int(f->text().size());
        const double b = vm.toNumber(a[0]);
        const double e = a.size() >= 2 ? vm.toNumber(a[1]) : double(len);
        // Indices are held between 0 and the length, and NaN counts as 0. They are passed on in
        // the order given, without sorting, and a missing second index means the end of the text.
        auto idx = [len](double d) { return std::isnan(d) ? 0 : std::clamp(clampToInt(d), 0, len); };
        f->setSelection(idx(b), idx(e));
        return Value();
    });
    hideAll(vm, sel);
}

} // namespace

// installStyleSheet is given the TextField constructor, so installTextField has to run before it.
// The constructor is fetched from the global object, and the style sheet step is skipped if it is
// not an object there.
void installText(Vm &vm)
{
    installTextFormat(vm);
    installTextField(vm);
    if (Object *textField = vm.global->get(vm, QStringLiteral("TextField")).asObject())
        installStyleSheet(vm, textField);
    installSelection(vm);
    installTextSnapshot(vm);
}

// The focus moved: the field or clip that lost it hears onKillFocus(new), the one that got
// it onSetFocus(old), then the Selection listeners onSetFocus(old, new).
void focusChanged(Vm &vm, DisplayNode *from, DisplayNode *to)
{
    // Both values are made before any handler runs, so the two handlers and the listeners get the
    // same pair whatever a handler does in between. Null stands for no focus.
    const Value oldV = from ? vm.clipValue(from) : Value::null();
    const Value newV = to ? vm.clipValue(to) : Value::null();
    if (from)
        if (ClipObject *c = vm.existingClipObject(from))
            vm.callHandler(c, QStringLiteral("onKillFocus"), {newV});
    if (to)
        if (ClipObject *c = vm.existingClipObject(to))
            vm.callHandler(c, QStringLiteral("onSetFocus"), {oldV});
    // Runs even when one side is null, so listeners also hear when the focus is taken away
    // altogether.
    broadcast(vm, vm.lib->selection, QStringLiteral("onSetFocus"), {oldV, newV});
}

// The user changed a field's text: its variable follows, then onChanged runs on the field
// and on the field's listeners.
void textInput(Vm &vm, DisplayNode *field)
{
    swf::TextField *f = field ? field->textField() : nullptr;
    if (!f)
        return;
    // This has to come before the handlers: a handler that reads the field's text goes through
    // fieldText, which would otherwise replace what was just typed with the variable's old value.
    writeBoundVariable(vm, field, f);
    ClipObject *c = vm.clipObject(field);
    const Args args{Value(static_cast<Object *>(c))};
    vm.callHandler(c, QStringLiteral("onChanged"), args);
    // Only a list on the field itself counts, not an inherited one; without it there is nobody to
    // broadcast to.
    if (c->findOwn(vm, QStringLiteral("_listeners")))
        broadcast(vm, c, QStringLiteral("onChanged"), args);
}

} // namespace swf::avm1::lib
