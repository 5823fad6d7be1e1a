// flash.display.BitmapData: a picture of pixels scripts read and change. The player keeps
// pixels with their colour multiplied by their alpha (so a half-transparent colour read back
// may differ by one from what was written) and answers a call it cannot carry out with a
// number: -1 for a disposed bitmap or missing arguments, -2, -3, ... when the first, second,
// ... object argument is not what the method needs.
#include "swf/avm1/lib.h"

#include <QImage>
#include <cmath>
#include <vector>

namespace swf::avm1::lib {

namespace {

struct Bitmap : HostData {
    int width = 0;
    int height = 0;
    bool transparent = true;
    bool disposed = false;
    std::vector<quint32> pixels; // premultiplied ARGB, row by row

    quint32 &at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Colour to stored pixel: each channel times alpha, rounded.
quint32 premultiply(quint32 argb)
{
    const quint32 a = argb >> 24;
    if (a == 255)
        return argb;
    auto ch = [a](quint32 c) { return (c * a + 127) / 255; };
    return a << 24 | ch((argb >> 16) & 255) << 16 | ch((argb >> 8) & 255) << 8 | ch(argb & 255);
}

// Stored pixel to colour: each channel divided by alpha, rounded to nearest with halves down.
quint32 unpremultiply(quint32 p)
{
    const quint32 a = p >> 24;
    if (a == 255)
        return p;
    if (a == 0)
        return 0;
    auto ch = [a](quint32 c) { return std::min<quint32>(255, (c * 255 + (a - 1) / 2) / a); };
    return a << 24 | ch((p >> 16) & 255) << 16 | ch((p >> 8) & 255) << 8 | ch(p & 255);
}

quint32 toColor(Vm &vm, const Value &v) { return quint32(toInt32(vm.toNumber(v))); }
int toCoord(Vm &vm, const Value &v) { return toInt32(vm.toNumber(v)); }

Bitmap *bitmapOf(const Value &v)
{
    Object *o = v.asObject();
    Bitmap *b = o ? o->data<Bitmap>() : nullptr;
    return b && !b->disposed ? b : nullptr;
}

// The largest bitmap a movie may make: 2880 pixels a side before SWF 10; from SWF 10 on,
// 8191 a side and fewer than 2^24 pixels in all.
bool sizeAllowed(Vm &vm, double w, double h)
{
    if (!(w >= 1) || !(h >= 1))
        return false;
    if (vm.swfVersion() < 10)
        return w <= 2880 && h <= 2880;
    return w <= 8191 && h <= 8191 && w * h < 16777216.0;
}

Object *newRectangle(Vm &vm, double x, double y, double w, double h)
{
    Object *r = newOf(vm, vm.lib->rectangleProto);
    r->set(vm, QStringLiteral("x"), Value(x));
    r->set(vm, QStringLiteral("y"), Value(y));
    r->set(vm, QStringLiteral("width"), Value(w));
    r->set(vm, QStringLiteral("height"), Value(h));
    return r;
}

// A rectangle argument: any object with x, y, width and height (a missing one makes the
// argument unusable). Answers the pixels it covers inside the bitmap.
bool rectArg(Vm &vm, const Value &v, const Bitmap &b, QRect *out)
{
    Object *o = v.asObject();
    if (!o)
        return false;
    double d[4];
    const char *names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::fromLatin1(names[i]);
        if (!o->hasProperty(vm, n))
            return false;
        d[i] = vm.toNumber(o->get(vm, n));
    }
    const int x = toInt32(d[0]), y = toInt32(d[1]);
    const QRect r(x, y, std::max(0, toInt32(d[2])), std::max(0, toInt32(d[3])));
    *out = r.intersected(QRect(0, 0, b.width, b.height));
    return true;
}

bool pointArg(Vm &vm, const Value &v, QPoint *out)
{
    Object *o = v.asObject();
    if (!o || !o->hasProperty(vm, QStringLiteral("x")) || !o->hasProperty(vm, QStringLiteral("y")))
        return false;
    *out = QPoint(toCoord(vm, o->get(vm, QStringLiteral("x"))), toCoord(vm, o->get(vm, QStringLiteral("y"))));
    return true;
}

Value attach(Vm &vm, Object *o, int w, int h, bool transparent, quint32 fill)
{
    auto b = std::make_unique<Bitmap>();
    b->width = w;
    b->height = h;
    b->transparent = transparent;
    b->pixels.assign(size_t(w) * size_t(h), premultiply(transparent ? fill : (fill | 0xFF000000u)));
    o->hostData = std::move(b);
    return Value(o);
}

using Method = std::function<Value(Vm &, Bitmap &, Value, const Args &)>;

// A method that needs `required` arguments and a live bitmap.
void method(Vm &vm, Object *proto, const char *name, int required, Method fn)
{
    proto->defineNative(vm, QString::fromLatin1(name), [required, fn](Vm &vm, Value t, const Args &a) {
        Bitmap *b = bitmapOf(t);
        if (!b || a.size() < required)
            return Value(-1.0);
        return fn(vm, *b, t, a);
    });
}

// Flood fill from one pixel over the pixels of exactly its colour, four ways connected.
void floodFill(Bitmap &b, int x, int y, quint32 stored)
{
    const quint32 from = b.at(x, y);
    if (from == stored)
        return;
    std::vector<QPoint> todo{{x, y}};
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        if (!b.contains(p.x(), p.y()) || b.at(p.x(), p.y()) != from)
            continue;
        b.at(p.x(), p.y()) = stored;
        todo.push_back({p.x() + 1, p.y()});
        todo.push_back({p.x() - 1, p.y()});
        todo.push_back({p.x(), p.y() + 1});
        todo.push_back({p.x(), p.y() - 1});
    }
}

} // namespace

void installBitmap(Vm &vm)
{
    Object *flash = vm.global->get(vm, QStringLiteral("flash")).asObject();
    if (!flash)
        return;
    Object *display = vm.newObject();
    flash->defineOwn(vm, QStringLiteral("display"), Value(display), 0);

    // new BitmapData(width, height, transparent = true, fill = 0xFFFFFFFF): a size the player
    // does not allow makes no object at all.
    NativeFunction *ctor = nullptr;
    Object *proto = defineClass(vm, display, QStringLiteral("BitmapData"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o || o->hostData || a.size() < 2)
            return Value();
        const double w = std::trunc(vm.toNumber(a[0])), h = std::trunc(vm.toNumber(a[1]));
        if (sizeAllowed(vm, w, h))
            attach(vm, o, int(w), int(h), a.size() > 2 ? vm.toBool(a[2]) : true, a.size() > 3 ? toColor(vm, a[3]) : 0xFFFFFFFFu);
        return Value();
    }, &ctor);
    // The channel bits copyChannel and the like take; plain properties of the class.
    for (auto [name, bit] : {std::pair{"RED_CHANNEL", 1}, {"GREEN_CHANNEL", 2}, {"BLUE_CHANNEL", 4}, {"ALPHA_CHANNEL", 8}})
        ctor->defineOwn(vm, QString::fromLatin1(name), Value(double(bit)), 0);
    ctor->construct = [ctor](Vm &vm, Value, const Args &a) {
        if (a.size() < 2)
            return Value();
        const double w = std::trunc(vm.toNumber(a[0])), h = std::trunc(vm.toNumber(a[1]));
        if (!sizeAllowed(vm, w, h))
            return Value();
        Object *o = vm.newObject();
        o->setProto(ctor->get(vm, QStringLiteral("prototype")).asObject());
        return attach(vm, o, int(w), int(h), a.size() > 2 ? vm.toBool(a[2]) : true, a.size() > 3 ? toColor(vm, a[3]) : 0xFFFFFFFFu);
    };

    // Size and kind are read through the prototype, and list in for-in like own values.
    auto readOnly = [&](const char *name, std::function<Value(Vm &, Bitmap &)> get) {
        defineAccessor(vm, proto, QString::fromLatin1(name), [get](Vm &vm, Value t, const Args &) {
            Bitmap *b = bitmapOf(t);
            return b ? get(vm, *b) : Value(-1.0);
        }, {}, 0);
    };
    readOnly("width", [](Vm &, Bitmap &b) { return Value(double(b.width)); });
    readOnly("height", [](Vm &, Bitmap &b) { return Value(double(b.height)); });
    readOnly("transparent", [](Vm &, Bitmap &b) { return Value(b.transparent); });
    readOnly("rectangle", [](Vm &vm, Bitmap &b) { return Value(newRectangle(vm, 0, 0, b.width, b.height)); });

    method(vm, proto, "getPixel", 2, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        const int x = toCoord(vm, a[0]), y = toCoord(vm, a[1]);
        return Value(b.contains(x, y) ? double(unpremultiply(b.at(x, y)) & 0xFFFFFF) : 0.0);
    });
    method(vm, proto, "getPixel32", 2, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        const int x = toCoord(vm, a[0]), y = toCoord(vm, a[1]);
        return Value(b.contains(x, y) ? double(qint32(unpremultiply(b.at(x, y)))) : 0.0);
    });
    // setPixel keeps the pixel's alpha; setPixel32 sets it too, on transparent bitmaps.
    method(vm, proto, "setPixel", 3, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        const int x = toCoord(vm, a[0]), y = toCoord(vm, a[1]);
        if (b.contains(x, y)) {
            const quint32 alpha = unpremultiply(b.at(x, y)) & 0xFF000000u;
            b.at(x, y) = premultiply(alpha | (toColor(vm, a[2]) & 0xFFFFFF));
        }
        return Value(0.0);
    });
    method(vm, proto, "setPixel32", 3, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        const int x = toCoord(vm, a[0]), y = toCoord(vm, a[1]);
        if (b.contains(x, y)) {
            const quint32 c = toColor(vm, a[2]);
            b.at(x, y) = premultiply(b.transparent ? c : (c | 0xFF000000u));
        }
        return Value(0.0);
    });
    method(vm, proto, "fillRect", 2, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        QRect r;
        if (!rectArg(vm, a[0], b, &r))
            return Value(-2.0);
        const quint32 c = toColor(vm, a[1]);
        const quint32 stored = premultiply(b.transparent ? c : (c | 0xFF000000u));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                b.at(x, y) = stored;
        return Value(0.0);
    });
    // Answers whether a pixel was filled: 1 when the start lies inside the bitmap.
    method(vm, proto, "floodFill", 3, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        const int x = toCoord(vm, a[0]), y = toCoord(vm, a[1]);
        if (!b.contains(x, y))
            return Value(0.0);
        const quint32 c = toColor(vm, a[2]);
        const quint32 stored = premultiply(b.transparent ? c : (c | 0xFF000000u));
        if (b.at(x, y) == stored)
            return Value(0.0);
        floodFill(b, x, y, stored);
        return Value(1.0);
    });
    // The smallest rectangle around the pixels whose colour, masked, equals (or with
    // findColor false, differs from) the colour asked for.
    method(vm, proto, "getColorBoundsRect", 2, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        const quint32 mask = toColor(vm, a[0]), color = toColor(vm, a[1]);
        const bool find = a.size() > 2 ? vm.toBool(a[2]) : true;
        int x0 = b.width, y0 = b.height, x1 = -1, y1 = -1;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                const bool match = (unpremultiply(b.at(x, y)) & mask) == (color & mask);
                if (match == find) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        if (x1 < 0)
            return Value(newRectangle(vm, 0, 0, 0, 0));
        return Value(newRectangle(vm, x0, y0, x1 - x0 + 1, y1 - y0 + 1));
    });
    // Moves the picture by (dx, dy); what moves out is lost, what is uncovered stays.
    method(vm, proto, "scroll", 2, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        const int dx = toCoord(vm, a[0]), dy = toCoord(vm, a[1]);
        const std::vector<quint32> old = b.pixels;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                const int sx = x - dx, sy = y - dy;
                if (b.contains(sx, sy))
                    b.at(x, y) = old[size_t(sy) * size_t(b.width) + size_t(sx)];
            }
        return Value(0.0);
    });
    method(vm, proto, "clone", 0, [](Vm &vm, Bitmap &b, Value t, const Args &) {
        Object *o = vm.newObject();
        o->setProto(t.asObject()->proto());
        auto c = std::make_unique<Bitmap>(b);
        o->hostData = std::move(c);
        return Value(o);
    });
    // compare(other): 0 when both hold the same pixels, -3 or -4 when the widths or the
    // heights differ, else a new transparent bitmap of the differences: where the colours
    // differ, opaque and each channel this one's less the other's (wrapping); where only
    // the alphas differ, white with the alphas' difference.
    method(vm, proto, "compare", 1, [](Vm &vm, Bitmap &b, Value t, const Args &a) {
        Bitmap *other = bitmapOf(a[0]);
        if (!other)
            return Value(-2.0);
        if (other == &b)
            return Value(0.0);
        if (other->width != b.width)
            return Value(-3.0);
        if (other->height != b.height)
            return Value(-4.0);
        auto diff = std::make_unique<Bitmap>();
        diff->width = b.width;
        diff->height = b.height;
        diff->transparent = true;
        diff->pixels.assign(b.pixels.size(), 0);
        bool same = true;
        for (size_t i = 0; i < b.pixels.size(); ++i) {
            const quint32 p = unpremultiply(b.pixels[i]), q = unpremultiply(other->pixels[i]);
            if (p == q)
                continue;
            same = false;
            if ((p & 0xFFFFFFu) != (q & 0xFFFFFFu)) {
                quint32 d = 0xFF000000u;
                for (int shift : {16, 8, 0})
                    d |= ((((p >> shift) & 255) - ((q >> shift) & 255)) & 255) << shift;
                diff->pixels[i] = d;
            } else {
                diff->pixels[i] = premultiply(((((p >> 24) - (q >> 24)) & 255) << 24) | 0xFFFFFFu);
            }
        }
        if (same)
            return Value(0.0);
        Object *o = vm.newObject();
        o->setProto(t.asObject()->proto());
        o->hostData = std::move(diff);
        return Value(o);
    });
    // applyFilter(source, sourceRect, destPoint, filter): the source's pixels within the
    // rectangle, filtered as an object's picture is on the stage, land at destPoint. What a
    // filter would pull in from beyond the rectangle counts as empty.
    method(vm, proto, "applyFilter", 4, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        Bitmap *src = bitmapOf(a[0]);
        if (!src)
            return Value(-2.0);
        QRect r;
        if (!rectArg(vm, a[1], *src, &r))
            return Value(-3.0);
        QPoint at;
        if (!pointArg(vm, a[2], &at))
            return Value(-4.0);
        if (r.isEmpty())
            return Value(0.0);
        QImage picture(r.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < r.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
            for (int x = 0; x < r.width(); ++x)
                line[x] = src->at(r.left() + x, r.top() + y);
        }
        if (!filterPicture(vm, a[3], picture))
            return Value(-5.0);
        for (int y = 0; y < r.height(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
            for (int x = 0; x < r.width(); ++x)
                if (b.contains(at.x() + x, at.y() + y))
                    b.at(at.x() + x, at.y() + y) = b.transparent ? line[x] : premultiply(unpremultiply(line[x]) | 0xFF000000u);
        }
        return Value(0.0);
    });
    method(vm, proto, "dispose", 0, [](Vm &, Bitmap &b, Value, const Args &) {
        b.disposed = true;
        b.pixels.clear();
        b.pixels.shrink_to_fit();
        return Value();
    });
    hideAll(vm, proto);
    for (const char *name : {"width", "height", "transparent", "rectangle"})
        proto->setFlags(vm, QString::fromLatin1(name), 0, DontEnum);
}

} // namespace swf::avm1::lib
