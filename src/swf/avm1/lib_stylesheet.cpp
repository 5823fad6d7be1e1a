// TextField.StyleSheet: named styles of CSS properties. The sheet keeps two plain objects a
// script can see: _css, each style's properties as given, and _styles, the TextFormat that
// transform() made of each. Both appear with the first style set; clear() replaces them.
#include "swf/avm1/lib.h"

#include <cmath>
#include <optional>

namespace swf::avm1::lib {

namespace {

bool isCssSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// parseInt(s, 10) as scripts know it: white space, a sign and the leading digits; NaN
// when there are none.
double leadingInteger(const QString &s)
{
    int i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    double v = 0;
    int digits = 0;
    for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, ++digits)
        v = v * 10 + (s[i].unicode() - '0');
    if (!digits)
        return std::nan("");
    return negative ? -v : v;
}

// A CSS property name as the sheet stores it: each dash goes, the letter after it becomes
// upper case ("font-size" -> "fontSize").
QString propertyName(const QString &css)
{
    QString out;
    for (int i = 0; i < css.size(); ++i) {
        if (css[i] == u'-' && i + 1 < css.size()) {
            out += css[++i].toUpper();
            continue;
        }
        if (css[i] != u'-')
            out += css[i];
    }
    return out;
}

struct Rule {
    QStringList selectors;
    std::vector<std::pair<QString, QString>> properties;
};

// The sheet's CSS reader. It is strict about the shape (selectors, then a block of
// name: value pairs) and lenient about characters: a selector is any run without white
// space, a name runs to its colon and a value to its ';' or '}'. A file with any rule out
// of shape is refused whole.
std::optional<std::vector<Rule>> parseCss(const QString &css)
{
    std::vector<Rule> rules;
    const int n = int(css.size());
    int i = 0;
    auto skipSpace = [&] {
        while (i < n && isCssSpace(css[i]))
            ++i;
    };
    while (true) {
        skipSpace();
        if (i >= n)
            return rules;
        const int open = int(css.indexOf(u'{', i));
        if (open < 0)
            return std::nullopt;
        Rule rule;
        for (QString s : css.mid(i, open - i).split(u',')) {
            s = s.trimmed();
            if (s.isEmpty() || std::any_of(s.begin(), s.end(), isCssSpace))
                return std::nullopt;
            rule.selectors << s;
        }
        i = open + 1;
        // Declarations; the end of the text may close the block only between them.
        while (true) {
            skipSpace();
            if (i >= n)
                break;
            if (css[i] == u'}') {
                ++i;
                break;
            }
            const int colon = int(css.indexOf(u':', i));
            if (colon < 0)
                return std::nullopt;
            const QString name = css.mid(i, colon - i);
            const QString trimmed = name.trimmed();
            if (std::any_of(trimmed.begin(), trimmed.end(), isCssSpace))
                return std::nullopt;
            i = colon + 1;
            skipSpace();
            const int start = i;
            while (i < n && css[i] != u';' && css[i] != u'}')
                ++i;
            if (i >= n)
                return std::nullopt;
            if (!name.isEmpty())
                rule.properties.emplace_back(propertyName(name), css.mid(start, i - start));
            if (css[i] == u'}') {
                ++i;
                break;
            }
            ++i; // ';'
        }
        rules.push_back(std::move(rule));
    }
}

// The sheet's own object slot `name`, made when missing.
Object *sheetTable(Vm &vm, Object *sheet, const QString &name)
{
    const Value v = sheet->get(vm, name);
    if (v.isObject())
        return v.asObject();
    Object *o = vm.newObject();
    sheet->set(vm, name, Value(o));
    return o;
}

Object *shallowCopy(Vm &vm, Object *from)
{
    Object *o = vm.newObject();
    // In creation order, so that a for-in meets the copy's names as it meets the original's.
    for (const QString &name : from->enumerate(vm))
        o->set(vm, name, from->get(vm, name));
    return o;
}

// Stores a copy of `style` and the format transform()
// makes of it, as setStyle and parseCSS both do.
void storeStyle(Vm &vm, Object *sheet, const QString &name, const Value &style)
{
    Object *css = sheetTable(vm, sheet, QStringLiteral("_css"));
    Object *copy = style.isObject() ? shallowCopy(vm, style.asObject()) : nullptr;
    // What is not an object stays under its name, but as no style.
    css->set(vm, name, copy ? Value(copy) : style);
    const Value format = vm.callMethod(Value(sheet), QStringLiteral("transform"), {copy ? Value(copy) : Value::null()});
    Object *styles = sheetTable(vm, sheet, QStringLiteral("_styles"));
    if (format.isObject())
        styles->set(vm, name, format);
    else
        styles->deleteProperty(vm, name);
}

// transform(style): the TextFormat for a style's CSS properties. Only the properties a
// text field can show are read, each in its CSS spelling; numbers are whole pixels.
Value transformStyle(Vm &vm, const Value &style)
{
    if (style.isNullish())
        return Value::null();
    const Value ctor = vm.global->get(vm, QStringLiteral("TextFormat"));
    const Value tf = vm.construct(ctor, {});
    if (!tf.isObject())
        return Value::null();
    auto prop = [&](const char *name) { return vm.getMember(style, QString::fromLatin1(name)); };
    auto set = [&](const char *name, const Value &v) { vm.setMember(tf, QString::fromLatin1(name), v); };
    auto text = [&](const Value &v) { return vm.toString(v); };

    const Value color = prop("color");
    if (color.isString()) {
        const QString c = color.asString();
        bool ok = c.size() == 7 && c.startsWith(u'#');
        const uint rgb = ok ? c.mid(1).toUInt(&ok, 16) : 0;
        if (ok)
            set("color", Value(double(rgb)));
    }
    const QString display = text(prop("display"));
    set("display", Value(display == QLatin1String("inline") || display == QLatin1String("none")
                             ? display : QStringLiteral("block")));
    if (const Value v = prop("fontFamily"); vm.toBool(v)) {
        // A list of faces keeps its commas; each face loses the white space before it.
        QStringList faces;
        for (QString face : text(v).split(u',')) {
            int k = 0;
            while (k < face.size() && isCssSpace(face[k]))
                ++k;
            face = face.mid(k);
            if (!face.isEmpty())
                faces << face;
        }
        set("font", Value(faces.join(u',')));
    }
    if (const Value v = prop("fontSize"); vm.toBool(v)) {
        const double size = leadingInteger(text(v));
        if (size > 0)
            set("size", Value(size));
    }
    const QString fontStyle = text(prop("fontStyle"));
    if (fontStyle == QLatin1String("normal") || fontStyle == QLatin1String("italic"))
        set("italic", Value(fontStyle == QLatin1String("italic")));
    const QString weight = text(prop("fontWeight"));
    if (weight == QLatin1String("normal") || weight == QLatin1String("bold"))
        set("bold", Value(weight == QLatin1String("bold")));
    {
        const Value v = prop("kerning");
        const double k = leadingInteger(text(v));
        set("kerning", Value((v.isString() && v.asString() == QLatin1String("true")) || (!std::isnan(k) && k != 0)));
    }
    // Leading and margins are integers in a format, where a value that is no number counts
    // as 0; letter spacing is a number and keeps NaN.
    auto integer = [&](const char *cssName, const char *formatName, bool keepNaN) {
        if (const Value v = prop(cssName); vm.toBool(v)) {
            const double d = leadingInteger(text(v));
            set(formatName, Value(std::isnan(d) && !keepNaN ? 0.0 : d));
        }
    };
    integer("leading", "leading", false);
    integer("letterSpacing", "letterSpacing", true);
    integer("marginLeft", "leftMargin", false);
    integer("marginRight", "rightMargin", false);
    const QString align = text(prop("textAlign")).toLower();
    for (const char *a : {"left", "center", "right", "justify"})
        if (align == QLatin1String(a))
            set("align", Value(align));
    const QString decoration = text(prop("textDecoration"));
    if (decoration == QLatin1String("none") || decoration == QLatin1String("underline"))
        set("underline", Value(decoration == QLatin1String("underline")));
    return tf;
}

Value parseInto(Vm &vm, const Value &t, const Args &a)
{
    Object *sheet = t.asObject();
    if (!sheet)
        return Value(false);
    const auto rules = parseCss(vm.toString(arg(a, 0)));
    if (!rules)
        return Value(false);
    for (const Rule &r : *rules) {
        for (const QString &selector : r.selectors) {
            Object *style = vm.newObject();
            for (const auto &[name, value] : r.properties)
                style->set(vm, name, Value(value));
            storeStyle(vm, sheet, selector, Value(style));
        }
    }
    return Value(true);
}

} // namespace

void installStyleSheet(Vm &vm, Object *textFieldCtor)
{
    Object *proto = defineClass(vm, textFieldCtor, QStringLiteral("StyleSheet"),
                                [](Vm &, Value, const Args &) { return Value(); });
    const int flags = DontEnum | DontDelete | ReadOnly;
    proto->defineNative(vm, QStringLiteral("getStyle"), [](Vm &vm, Value t, const Args &a) {
        Object *sheet = t.asObject();
        const Value css = sheet ? sheet->get(vm, QStringLiteral("_css")) : Value();
        if (!css.isObject())
            return Value::null();
        const Value style = css.asObject()->get(vm, vm.toString(arg(a, 0)));
        return style.isObject() ? Value(shallowCopy(vm, style.asObject())) : Value::null();
    }, flags);
    proto->defineNative(vm, QStringLiteral("setStyle"), [](Vm &vm, Value t, const Args &a) {
        if (Object *sheet = t.asObject()) {
            storeStyle(vm, sheet, vm.toString(arg(a, 0)), arg(a, 1));
        }
        return Value();
    }, flags);
    proto->defineNative(vm, QStringLiteral("getStyleNames"), [](Vm &vm, Value t, const Args &) {
        ArrayObject *names = vm.newArray();
        Object *sheet = t.asObject();
        const Value css = sheet ? sheet->get(vm, QStringLiteral("_css")) : Value();
        if (css.isObject()) {
            // In the order a for-in loop meets them: the newest first.
            const QStringList list = css.asObject()->enumerate(vm);
            for (auto it = list.crbegin(); it != list.crend(); ++it)
                vm.callMethod(Value(static_cast<Object *>(names)), QStringLiteral("push"), {Value(*it)});
        }
        return Value(static_cast<Object *>(names));
    }, flags);
    proto->defineNative(vm, QStringLiteral("clear"), [](Vm &vm, Value t, const Args &) {
        if (Object *sheet = t.asObject()) {
            sheet->set(vm, QStringLiteral("_css"), Value(vm.newObject()));
            sheet->set(vm, QStringLiteral("_styles"), Value(vm.newObject()));
        }
        return Value();
    }, flags);
    proto->defineNative(vm, QStringLiteral("transform"),
                        [](Vm &vm, Value, const Args &a) { return transformStyle(vm, arg(a, 0)); }, flags);
    proto->defineNative(vm, QStringLiteral("parseCSS"), parseInto, flags);
    proto->defineNative(vm, QStringLiteral("parse"), parseInto, flags);
    // load(url): the file arrives later; onData parses it and onLoad(success) follows.
    proto->defineNative(vm, QStringLiteral("load"), loadMethod, flags);
    proto->defineNative(vm, QStringLiteral("onData"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        const bool ok = !arg(a, 0).isUndefined() && vm.toBool(vm.callMethod(t, QStringLiteral("parseCSS"), {arg(a, 0)}));
        o->set(vm, QStringLiteral("loaded"), Value(ok));
        vm.callMethod(t, QStringLiteral("onLoad"), {Value(ok)});
        return Value();
    });
}

} // namespace swf::avm1::lib
