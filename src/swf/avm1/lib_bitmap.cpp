// flash.display.BitmapData: a picture of pixels scripts read and change. The player keeps
// pixels with their colour multiplied by their alpha (so a half-transparent colour read back
// may differ by one from what was written) and answers a call it cannot carry out with a
// number: -1 for a disposed bitmap or missing arguments, -2, -3, ... when the first, second,
// ... object argument is not what the method needs.
#include "swf/avm1/lib.h"
#include "swf/avm1/host.h"
#include "swf/avm1/display.h"
#include "swf/player/bitmap_object.h"

#include <QImage>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <numeric>
#include <QTransform>
#include <vector>

namespace swf::avm1::lib {

namespace {

struct Bitmap;

// What bitmap objects on the stage read of a bitmap. It outlives the bitmap: when the
// collector takes a bitmap no script can reach any more, its last pixels stay on show.
struct ShownPixels : swf::PixelSource {
    Bitmap *owner = nullptr;
    int width = 0, height = 0;
    std::vector<quint32> kept; // the pixels once the owner is gone
    uint64_t lastVersion = 0;
    // Whether every pixel was opaque at the version last looked at: the stage draws such a
    // picture as a plain copy instead of blending each pixel over what lies beneath.
    mutable struct {
        const quint32 *data = nullptr;
        size_t size = 0;
        uint64_t version = 0;
        bool opaque = false;
    } seen;

    QImage picture() const override;
    uint64_t version() const override;
};

struct Bitmap : HostData {
    int width = 0;
    int height = 0;
    bool transparent = true;
    bool disposed = false;
    std::vector<quint32> pixels; // premultiplied ARGB, row by row
    uint64_t version = 0;        // moves on with every call that may change the pixels
    // Made when the bitmap is first shown on the stage; a copy of the bitmap is not shown.
    struct Link {
        std::shared_ptr<ShownPixels> p;
        Link() = default;
        Link(const Link &) {}
        Link &operator=(const Link &) { return *this; }
    } shown;

    Bitmap() = default;
    Bitmap(const Bitmap &) = default;
    ~Bitmap() override
    {
        if (ShownPixels *s = shown.p.get()) {
            s->owner = nullptr;
            s->width = width;
            s->height = height;
            s->kept = std::move(pixels);
            s->lastVersion = version + 1;
        }
    }

    quint32 &at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

QImage ShownPixels::picture() const
{
    const std::vector<quint32> &p = owner ? owner->pixels : kept;
    const int w = owner ? owner->width : width, h = owner ? owner->height : height;
    if (p.empty() || size_t(w) * size_t(h) != p.size())
        return {}; // disposed
    const uint64_t v = version();
    if (seen.data != p.data() || seen.size != p.size() || seen.version != v) {
        seen = {p.data(), p.size(), v,
                std::all_of(p.begin(), p.end(), [](quint32 c) { return c >= 0xFF000000u; })};
    }
    // An opaque premultiplied pixel is laid out as the same word in the plain RGB format.
    return QImage(reinterpret_cast<const uchar *>(p.data()), w, h, w * 4,
                  seen.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
}

uint64_t ShownPixels::version() const
{
    return owner ? owner->version : lastVersion;
}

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
// argument unusable); a negative size covers nothing.
bool rawRectArg(Vm &vm, const Value &v, QRect *out)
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
    *out = QRect(toInt32(d[0]), toInt32(d[1]), std::max(0, toInt32(d[2])), std::max(0, toInt32(d[3])));
    return true;
}

// The pixels a rectangle argument covers inside the bitmap.
bool rectArg(Vm &vm, const Value &v, const Bitmap &b, QRect *out)
{
    QRect r;
    if (!rawRectArg(vm, v, &r))
        return false;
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

// A pixel as scripts read it. An opaque bitmap's pixels are read as kept: one that came in
// with some transparency (copied raw from a transparent bitmap) reads back unchanged.
quint32 colorAt(Bitmap &b, int x, int y)
{
    return b.transparent ? unpremultiply(b.at(x, y)) : b.at(x, y);
}

// hitTest takes a point only when x and y are its own: an object that merely inherits
// them from its prototype is refused.
bool ownPointArg(Vm &vm, const Value &v, QPoint *out)
{
    Object *o = v.asObject();
    if (!o || !o->findOwn(vm, QStringLiteral("x")) || !o->findOwn(vm, QStringLiteral("y")))
        return false;
    *out = QPoint(toCoord(vm, o->get(vm, QStringLiteral("x"))), toCoord(vm, o->get(vm, QStringLiteral("y"))));
    return true;
}


// Where a block of pixels goes when copied from `srcRect` of one bitmap to `dest` in
// another: both ends are cut to their bitmaps, and what is cut off one end is cut off the
// other too, so each source pixel keeps its place relative to the destination point.
struct Span {
    QRect src;  // in the source bitmap
    QPoint dst; // top left in the destination
    int width() const { return src.width(); }
    int height() const { return src.height(); }
    bool empty() const { return src.isEmpty(); }
};

Span copySpan(const QRect &srcRect, const QSize &srcSize, QPoint dest, const QSize &dstSize)
{
    QRect s = srcRect.intersected(QRect(QPoint(0, 0), srcSize));
    if (s.isEmpty())
        return {};
    dest += s.topLeft() - srcRect.topLeft();
    const QRect d = QRect(dest, s.size()).intersected(QRect(QPoint(0, 0), dstSize));
    if (d.isEmpty())
        return {};
    s = QRect(s.topLeft() + (d.topLeft() - dest), d.size());
    return {s, d.topLeft()};
}

// A pixel as a bitmap of this kind keeps it: an opaque bitmap has no alpha to lose.
quint32 storedFor(const Bitmap &b, quint32 argb)
{
    return premultiply(b.transparent ? argb : (argb | 0xFF000000u));
}

// A flash.geom.ColorTransform's multipliers and offsets, in the order red, green, blue,
// alpha; false for any object that is not one.
bool colorTransformArg(Vm &vm, const Value &v, double mul[4], double add[4])
{
    Object *o = v.asObject();
    if (!o || !inherits(o, vm.lib->colorTransformProto))
        return false;
    const char *muls[4] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier"};
    const char *adds[4] = {"redOffset", "greenOffset", "blueOffset", "alphaOffset"};
    for (int i = 0; i < 4; ++i) {
        mul[i] = vm.toNumber(o->get(vm, QString::fromLatin1(muls[i])));
        add[i] = vm.toNumber(o->get(vm, QString::fromLatin1(adds[i])));
    }
    return true;
}

// A colour (not premultiplied) through a colour transform, each channel cut to 0..255.
quint32 transformColor(quint32 argb, const double mul[4], const double add[4])
{
    const int shifts[4] = {16, 8, 0, 24};
    quint32 out = 0;
    for (int i = 0; i < 4; ++i) {
        const double c = double((argb >> shifts[i]) & 255) * mul[i] + add[i];
        const quint32 v = c >= 255 ? 255u : c > 0 ? quint32(c) : 0u;
        out |= v << shifts[i];
    }
    return out;
}

// A premultiplied pixel drawn over another, as paint lies over what is below it.
quint32 sourceOver(quint32 top, quint32 below)
{
    const quint32 a = top >> 24;
    if (a == 255)
        return top;
    if (a == 0)
        return below;
    quint32 out = 0;
    for (int shift : {0, 8, 16, 24}) {
        const quint32 t = (top >> shift) & 255, d = (below >> shift) & 255;
        out |= std::min<quint32>(255, t + (d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

Value attach(Object *o, int w, int h, bool transparent, quint32 fill)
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
        ++b->version;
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

// The "minimal standard" generator of Park and Miller (x' = 16807 x mod 2^31 - 1), which
// both noise methods draw from: the same seed gives the same picture every time.
class MinimalRandom {
public:
    explicit MinimalRandom(qint64 seed)
    {
        constexpr qint64 m = 2147483647;
        if (seed <= 0)
            seed = -(seed % (m - 1)) + 1;
        m_state = std::min(seed, m - 1);
    }
    qint64 next()
    {
        // Schrage's method keeps 16807 * x inside 32 bits.
        constexpr qint64 m = 2147483647, a = 16807, q = 127773, r = 2836;
        m_state = a * (m_state % q) - r * (m_state / q);
        if (m_state <= 0)
            m_state += m;
        return m_state;
    }

private:
    qint64 m_state;
};

// Ken Perlin's gradient noise on a lattice of 256 points a side, with a gradient table for
// each of the four channels, as the well-known turbulence filter builds it from one seed.
class PerlinLattice {
public:
    explicit PerlinLattice(qint64 seed)
    {
        MinimalRandom rnd(seed);
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < kSize; ++i) {
                m_select[i] = i;
                double g[2];
                for (double &v : g)
                    v = double(rnd.next() % (2 * kSize) - kSize) / kSize;
                const double len = std::hypot(g[0], g[1]);
                m_grad[k][i][0] = len > 0 ? g[0] / len : 0;
                m_grad[k][i][1] = len > 0 ? g[1] / len : 0;
            }
        for (int i = kSize - 1; i > 0; --i)
            std::swap(m_select[i], m_select[rnd.next() % kSize]);
        for (int i = 0; i < kSize + 2; ++i) {
            m_select[kSize + i] = m_select[i];
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 2; ++j)
                    m_grad[k][kSize + i][j] = m_grad[k][i][j];
        }
    }

    // How a tiled lattice wraps: cells from `wrap` on fold back by `width` (or height).
    struct Stitch {
        int width = 0, height = 0, wrapX = 0, wrapY = 0;
    };

    double noise(int channel, double x, double y, const Stitch *stitch) const
    {
        // Shifted far to the positive side so that truncation floors for any point a
        // bitmap can ask for.
        const double tx = x + kShift, ty = y + kShift;
        int bx0 = int(tx), by0 = int(ty);
        int bx1 = bx0 + 1, by1 = by0 + 1;
        const double rx0 = tx - int(tx), ry0 = ty - int(ty), rx1 = rx0 - 1, ry1 = ry0 - 1;
        if (stitch) {
            if (bx0 >= stitch->wrapX) bx0 -= stitch->width;
            if (bx1 >= stitch->wrapX) bx1 -= stitch->width;
            if (by0 >= stitch->wrapY) by0 -= stitch->height;
            if (by1 >= stitch->wrapY) by1 -= stitch->height;
        }
        bx0 &= kMask, bx1 &= kMask, by0 &= kMask, by1 &= kMask;
        const int i = m_select[bx0], j = m_select[bx1];
        const auto &g = m_grad[channel];
        auto dot = [&](int b, double rx, double ry) { return rx * g[b][0] + ry * g[b][1]; };
        auto curve = [](double t) { return t * t * (3 - 2 * t); };
        auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
        const double sx = curve(rx0), sy = curve(ry0);
        const double a = lerp(sx, dot(m_select[i + by0], rx0, ry0), dot(m_select[j + by0], rx1, ry0));
        const double b = lerp(sx, dot(m_select[i + by1], rx0, ry1), dot(m_select[j + by1], rx1, ry1));
        return lerp(sy, a, b);
    }

private:
    static constexpr int kSize = 256, kMask = 255, kShift = 4096;
    int m_select[2 * kSize + 2];
    double m_grad[4][2 * kSize + 2][2];
};

// Noise goes into the pixels as they are kept, its colour values already taken as weighed
// by alpha: where the alpha is low the colours are cut to it, and a half-transparent pixel
// shows lighter over white than its colour times its alpha would.
quint32 noisePixel(const int v[4])
{
    const int a = v[3];
    return quint32(a) << 24 | quint32(std::min(v[0], a)) << 16 | quint32(std::min(v[1], a)) << 8 | quint32(std::min(v[2], a));
}

struct PerlinSettings {
    double baseX = 0, baseY = 0;
    int octaves = 0;
    qint64 seed = 0;
    bool stitch = false, fractal = false, gray = false;
    int channels = 7;
    std::vector<QPointF> offsets; // per octave, in pixels
};

// Fills the bitmap with fractal noise (each octave adding its signed value) or turbulence
// (their sizes), octave n at 2^n times the base frequency of 1/baseX by 1/baseY per pixel
// and half the weight of the one before. Channels not asked for are 0, alpha 255; grey
// noise puts the red channel's value in all three colours.
void perlinNoise(Bitmap &b, const PerlinSettings &s)
{
    const PerlinLattice lattice(s.seed);
    double fx = s.baseX != 0 && std::isfinite(s.baseX) ? 1 / s.baseX : 0;
    double fy = s.baseY != 0 && std::isfinite(s.baseY) ? 1 / s.baseY : 0;
    PerlinLattice::Stitch first;
    if (s.stitch) {
        // A tiling picture needs a whole number of lattice cells across it: the frequency
        // moves to the nearer of the two that give one.
        auto fit = [](double f, int size) {
            if (f == 0)
                return f;
            const double lo = std::floor(size * f) / size, hi = std::ceil(size * f) / size;
            return lo > 0 && f / lo < hi / f ? lo : hi;
        };
        fx = fit(fx, b.width);
        fy = fit(fy, b.height);
        first.width = int(b.width * fx + 0.5);
        first.height = int(b.height * fy + 0.5);
        first.wrapX = 4096 + first.width;
        first.wrapY = 4096 + first.height;
    }
    // Past twenty octaves the rest add less than a thousandth of a level, however many a
    // movie asks for: they are left out rather than computed for every pixel.
    const int octaves = std::clamp(s.octaves, 0, 20);
    const bool alpha = b.transparent && (s.channels & 8);
    int used[4];
    int count = 0;
    for (int c = 0; c < 3; ++c)
        if (s.gray ? c == 0 : bool(s.channels & (1 << c)))
            used[count++] = c;
    if (alpha)
        used[count++] = 3;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            int v[4] = {0, 0, 0, 255};
            for (int u = 0; u < count; ++u) {
                const int c = used[u];
                PerlinLattice::Stitch st = first;
                double sum = 0, weight = 1, scale = 1;
                for (int o = 0; o < octaves; ++o) {
                    const QPointF off = size_t(o) < s.offsets.size() ? s.offsets[size_t(o)] : QPointF();
                    const double n = lattice.noise(u, (x + off.x()) * fx * scale, (y + off.y()) * fy * scale,
                                                   s.stitch ? &st : nullptr);
                    sum += (s.fractal ? n : std::abs(n)) * weight;
                    weight /= 2;
                    scale *= 2;
                    if (s.stitch) {
                        st.width *= 2;
                        st.wrapX = 2 * st.wrapX - 4096;
                        st.height *= 2;
                        st.wrapY = 2 * st.wrapY - 4096;
                    }
                }
                const double level = s.fractal ? (sum * 255 + 255) / 2 : sum * 255;
                v[c] = int(std::clamp(level, 0.0, 255.0));
            }
            if (s.gray)
                v[1] = v[2] = v[0];
            b.at(x, y) = noisePixel(v);
        }
}

// Fills the bitmap with random values between low and high for each channel asked for,
// the others 0 and alpha 255; grey noise draws one value for all three colours.
void whiteNoise(Bitmap &b, qint64 seed, int low, int high, int channels, bool gray)
{
    MinimalRandom rnd(seed);
    low = std::clamp(low, 0, 255);
    high = std::clamp(high, 0, 255);
    if (high < low)
        std::swap(low, high);
    const int span = high - low + 1;
    const bool alpha = b.transparent && (channels & 8);
    for (quint32 &p : b.pixels) {
        int v[4] = {0, 0, 0, 255};
        if (gray) {
            v[0] = v[1] = v[2] = low + int(rnd.next() % span);
        } else {
            for (int c = 0; c < 3; ++c)
                if (channels & (1 << c))
                    v[c] = low + int(rnd.next() % span);
        }
        if (alpha)
            v[3] = low + int(rnd.next() % span);
        p = noisePixel(v);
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
            attach(o, int(w), int(h), a.size() > 2 ? vm.toBool(a[2]) : true, a.size() > 3 ? toColor(vm, a[3]) : 0xFFFFFFFFu);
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
        return attach(o, int(w), int(h), a.size() > 2 ? vm.toBool(a[2]) : true, a.size() > 3 ? toColor(vm, a[3]) : 0xFFFFFFFFu);
    };

    // BitmapData.loadBitmap(exportName): a new bitmap holding a copy of the picture the
    // movie exports under that name; undefined when there is none. It counts as
    // transparent when any of its pixels can be seen through.
    ctor->defineNative(vm, QStringLiteral("loadBitmap"), [ctor](Vm &vm, Value, const Args &a) {
        if (a.isEmpty() || !vm.host)
            return Value();
        const QImage image = vm.host->exportedBitmap(vm.toString(a[0])).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull() || !sizeAllowed(vm, image.width(), image.height()))
            return Value();
        Object *o = vm.newObject();
        o->setProto(ctor->get(vm, QStringLiteral("prototype")).asObject());
        auto b = std::make_unique<Bitmap>();
        b->width = image.width();
        b->height = image.height();
        b->transparent = false;
        b->pixels.resize(size_t(b->width) * size_t(b->height));
        for (int y = 0; y < b->height; ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < b->width; ++x) {
                b->at(x, y) = line[x];
                b->transparent = b->transparent || (line[x] >> 24) != 255;
            }
        }
        o->hostData = std::move(b);
        return Value(o);
    });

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
        return Value(b.contains(x, y) ? double(colorAt(b, x, y) & 0xFFFFFF) : 0.0);
    });
    method(vm, proto, "getPixel32", 2, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        const int x = toCoord(vm, a[0]), y = toCoord(vm, a[1]);
        return Value(b.contains(x, y) ? double(qint32(colorAt(b, x, y))) : 0.0);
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
    // findColor false, differs from) the colour asked for. The pixels are compared as
    // kept, with their colour multiplied by their alpha. An opaque bitmap compares colour
    // only: the masked pixel against the colour's red, green and blue as given.
    method(vm, proto, "getColorBoundsRect", 2, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        const quint32 mask = toColor(vm, a[0]), color = toColor(vm, a[1]);
        const bool find = a.size() > 2 ? vm.toBool(a[2]) : true;
        int x0 = b.width, y0 = b.height, x1 = -1, y1 = -1;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                const bool match = b.transparent ? (b.at(x, y) & mask) == (color & mask)
                                                 : (b.at(x, y) & mask & 0xFFFFFFu) == (color & 0xFFFFFFu);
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
    // hitTest(firstPoint, firstAlphaThreshold, secondObject, secondBitmapPoint = (0, 0),
    // secondAlphaThreshold = 1): whether this bitmap, placed at firstPoint, has a pixel at
    // least as opaque as its threshold where the second object is: a point, a rectangle, or
    // another bitmap placed at secondBitmapPoint whose pixel there passes its own threshold.
    method(vm, proto, "hitTest", 3, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        QPoint first;
        if (!ownPointArg(vm, a[0], &first))
            return Value(-2.0);
        const int threshold = toInt32(vm.toNumber(a[1]));
        auto passes = [](Bitmap &bm, int x, int y, int t) { return int(bm.at(x, y) >> 24) >= t; };
        Object *second = a[2].asObject();
        if (second && second->data<Bitmap>()) {
            Bitmap *other = bitmapOf(a[2]);
            if (!other)
                return Value(-3.0);
            QPoint at(0, 0);
            if (a.size() > 3 && !ownPointArg(vm, a[3], &at))
                return Value(-4.0);
            const int otherThreshold = a.size() > 4 ? toInt32(vm.toNumber(a[4])) : 1;
            const QRect both = QRect(first, QSize(b.width, b.height)) & QRect(at, QSize(other->width, other->height));
            for (int y = both.top(); y <= both.bottom(); ++y)
                for (int x = both.left(); x <= both.right(); ++x)
                    if (passes(b, x - first.x(), y - first.y(), threshold) && passes(*other, x - at.x(), y - at.y(), otherThreshold))
                        return Value(true);
            return Value(false);
        }
        QRect r;
        if (rawRectArg(vm, a[2], &r)) {
            r = r.translated(-first).intersected(QRect(0, 0, b.width, b.height));
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (passes(b, x, y, threshold))
                        return Value(true);
            return Value(false);
        }
        QPoint p;
        if (!pointArg(vm, a[2], &p))
            return Value(-3.0);
        p -= first;
        // A single point never hits a pixel nothing can be seen of, whatever the threshold.
        return Value(b.contains(p.x(), p.y()) && (b.at(p.x(), p.y()) >> 24) != 0 && passes(b, p.x(), p.y(), threshold));
    });

    // The source bitmap, rectangle and destination point the copying methods start with:
    // -2 for a source that is no bitmap, -3 for a disposed one, -4 for a bad rectangle; a
    // bad point is the origin. The span says which pixels go where.
    struct CopyArgs {
        Bitmap *src = nullptr;
        Span span;
        std::vector<quint32> from; // the source's pixels, taken before any change
        quint32 at(int x, int y) const { return from[size_t(span.src.y() + y) * size_t(src->width) + size_t(span.src.x() + x)]; }
    };
    auto copyArgs = [](Vm &vm, Bitmap &b, const Args &a, CopyArgs *out) -> double {
        Object *so = a[0].asObject();
        if (!so || !so->data<Bitmap>())
            return -2;
        out->src = bitmapOf(a[0]);
        if (!out->src)
            return -3;
        QRect rect;
        if (!rawRectArg(vm, a[1], &rect))
            return -4;
        QPoint dest(0, 0);
        pointArg(vm, a[2], &dest);
        out->span = copySpan(rect, QSize(out->src->width, out->src->height), dest, QSize(b.width, b.height));
        out->from = out->src->pixels;
        return 0;
    };

    // threshold(source, sourceRect, destPoint, operation, threshold, color = 0,
    // mask = 0xFFFFFFFF, copySource = false): each source pixel of the rectangle, masked, is
    // compared with the masked threshold; those that pass become `color` here (at the
    // same place relative to destPoint), the others are copied when copySource is set,
    // as kept, even into an opaque bitmap.
    // Answers how many passed. Pixels are compared as kept, premultiplied.
    method(vm, proto, "threshold", 5, [copyArgs](Vm &vm, Bitmap &b, Value, const Args &a) {
        CopyArgs c; // the source may be this very bitmap: its pixels are taken before any change
        if (const double error = copyArgs(vm, b, a, &c))
            return Value(error);
        const QString op = vm.toString(a[3]);
        const quint32 limit = toColor(vm, a[4]);
        const quint32 color = a.size() > 5 ? toColor(vm, a[5]) : 0;
        const quint32 mask = a.size() > 6 ? toColor(vm, a[6]) : 0xFFFFFFFFu;
        const bool copySource = a.size() > 7 && vm.toBool(a[7]);
        // An operation the player does not know compares as "<".
        std::function<bool(quint32, quint32)> test = std::less<quint32>();
        if (op == QLatin1String("<="))
            test = std::less_equal<quint32>();
        else if (op == QLatin1String(">"))
            test = std::greater<quint32>();
        else if (op == QLatin1String(">="))
            test = std::greater_equal<quint32>();
        else if (op == QLatin1String("=="))
            test = std::equal_to<quint32>();
        else if (op == QLatin1String("!="))
            test = std::not_equal_to<quint32>();
        const quint32 stored = premultiply(color); // kept with its alpha, even when opaque
        int count = 0;
        for (int y = 0; y < c.span.height(); ++y)
            for (int x = 0; x < c.span.width(); ++x) {
                const quint32 p = c.at(x, y);
                quint32 &d = b.at(c.span.dst.x() + x, c.span.dst.y() + y);
                if (test(p & mask, limit & mask)) {
                    d = stored;
                    ++count;
                } else if (copySource) {
                    d = p;
                }
            }
        return Value(double(count));
    });

    // colorTransform(rect, colorTransform): the pixels of the rectangle through the
    // transform. Answers -1 whether or not anything changed.
    method(vm, proto, "colorTransform", 2, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        QRect r;
        if (!rectArg(vm, a[0], b, &r))
            return Value(-2.0);
        double mul[4], add[4];
        if (!colorTransformArg(vm, a[1], mul, add))
            return Value(-3.0);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                b.at(x, y) = storedFor(b, transformColor(unpremultiply(b.at(x, y)), mul, add));
        return Value(-1.0);
    });

    // pixelDissolve(source, sourceRect, destPoint, randomSeed, numPixels, fillColor = 0):
    // changes numPixels more pixels of the rectangle (placed at destPoint) each call, in an
    // order fixed by the seed, to the source's pixels or, when the source is this bitmap,
    // to fillColor. Answers the seed to pass next time; calls that pass it on in turn
    // cover every pixel of the rectangle once before any is visited again.
    method(vm, proto, "pixelDissolve", 4, [copyArgs](Vm &vm, Bitmap &b, Value, const Args &a) {
        CopyArgs c;
        if (const double error = copyArgs(vm, b, a, &c))
            return Value(error);
        const qint64 seed = toInt32(vm.toNumber(a[3]));
        const Span &span = c.span;
        const qint64 n = qint64(span.width()) * span.height();
        if (n == 0)
            return Value(double(seed));
        qint64 count = a.size() > 4 ? toInt32(vm.toNumber(a[4])) : n / 30;
        count = std::clamp<qint64>(count, 0, n);
        const quint32 fill = storedFor(b, a.size() > 5 ? toColor(vm, a[5]) : 0);
        const bool same = c.src == &b;
        // Visiting index k at k * step (mod n), step sharing no factor with n, reaches every
        // pixel exactly once in n steps while scattering them over the rectangle.
        qint64 step = std::max<qint64>(1, qint64(double(n) * 0.618));
        while (std::gcd(step, n) != 1)
            ++step;
        qint64 k = ((seed % n) + n) % n;
        for (qint64 i = 0;; ++i) {
            const qint64 at = (k * step) % n;
            const int x = int(at % span.width()), y = int(at / span.width());
            quint32 &d = b.at(span.dst.x() + x, span.dst.y() + y);
            if (same) {
                d = fill;
            } else {
                const quint32 p = c.at(x, y);
                d = b.transparent ? p : storedFor(b, unpremultiply(p));
            }
            if (i == count)
                break;
            k = (k + 1) % n;
        }
        return Value(double(k));
    });

    // draw(source, matrix, colorTransform, blendMode, clipRect, smoothing): paints another
    // bitmap, or a clip as the player shows it, over this one, through the matrix and
    // colour transform, inside clipRect.
    method(vm, proto, "draw", 1, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        Bitmap *src = bitmapOf(a[0]);
        DisplayNode *node = src ? nullptr : nodeOf(a[0]);
        if (!src && !node)
            return Value();
        QTransform m;
        if (Object *mo = a.size() > 1 ? a[1].asObject() : nullptr; mo && inherits(mo, vm.lib->matrixProto)) {
            double v[6];
            const char *names[6] = {"a", "b", "c", "d", "tx", "ty"};
            for (int i = 0; i < 6; ++i)
                v[i] = vm.toNumber(mo->get(vm, QString::fromLatin1(names[i])));
            m = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
        }
        double mul[4], add[4];
        const bool colored = a.size() > 2 && colorTransformArg(vm, a[2], mul, add);
        QRect clip(0, 0, b.width, b.height);
        if (a.size() > 4 && !rectArg(vm, a[4], b, &clip))
            clip = QRect(0, 0, b.width, b.height);
        if (node) {
            if (!colored) {
                std::fill(mul, mul + 4, 1.0);
                std::fill(add, add + 4, 0.0);
            }
            if (vm.host && !clip.isEmpty()) {
                QImage target(reinterpret_cast<uchar *>(b.pixels.data()), b.width, b.height, b.width * 4,
                              QImage::Format_ARGB32_Premultiplied);
                vm.host->drawNode(node, target, m, mul, add, clip, a.size() > 5 && vm.toBool(a[5]));
            }
            return Value();
        }
        bool invertible = false;
        const QTransform inv = m.inverted(&invertible);
        if (!invertible)
            return Value();
        const std::vector<quint32> from = src->pixels;
        for (int y = clip.top(); y <= clip.bottom(); ++y)
            for (int x = clip.left(); x <= clip.right(); ++x) {
                // The source pixel under this pixel's centre.
                const QPointF s = inv.map(QPointF(x + 0.5, y + 0.5));
                const int sx = int(std::floor(s.x())), sy = int(std::floor(s.y()));
                if (sx < 0 || sy < 0 || sx >= src->width || sy >= src->height)
                    continue;
                quint32 p = from[size_t(sy) * size_t(src->width) + size_t(sx)];
                if (colored)
                    p = premultiply(transformColor(unpremultiply(p), mul, add));
                b.at(x, y) = sourceOver(p, b.at(x, y));
            }
        return Value();
    });

    // copyPixels(source, sourceRect, destPoint, alphaBitmap, alphaPoint, mergeAlpha = false):
    // the pixels as they are or, with mergeAlpha, laid over what is here. An alpha bitmap
    // (placed at alphaPoint over the source) scales the source's transparency by its own.
    method(vm, proto, "copyPixels", 3, [copyArgs](Vm &vm, Bitmap &b, Value, const Args &a) {
        CopyArgs c;
        if (const double err = copyArgs(vm, b, a, &c))
            return Value(err);
        Bitmap *alpha = a.size() > 3 ? bitmapOf(a[3]) : nullptr;
        QPoint alphaAt(0, 0);
        if (alpha && a.size() > 4)
            pointArg(vm, a[4], &alphaAt);
        const bool merge = a.size() > 5 && vm.toBool(a[5]);
        for (int y = 0; y < c.span.height(); ++y)
            for (int x = 0; x < c.span.width(); ++x) {
                quint32 p = c.at(x, y);
                if (alpha) {
                    const int ax = c.span.src.x() + x - alphaAt.x(), ay = c.span.src.y() + y - alphaAt.y();
                    const quint32 k = alpha->contains(ax, ay) ? alpha->at(ax, ay) >> 24 : 0;
                    quint32 q = 0;
                    for (int shift : {0, 8, 16, 24})
                        q |= ((((p >> shift) & 255) * k + 127) / 255) << shift;
                    p = q;
                }
                quint32 &d = b.at(c.span.dst.x() + x, c.span.dst.y() + y);
                if (merge || alpha)
                    d = sourceOver(p, d);
                else
                    d = b.transparent ? p : (p | 0xFF000000u);
            }
        return Value();
    });

    // copyChannel(source, sourceRect, destPoint, sourceChannel, destChannel): one channel
    // (1 red, 2 green, 4 blue, 8 alpha) of the source's colours into one of these.
    method(vm, proto, "copyChannel", 5, [copyArgs](Vm &vm, Bitmap &b, Value, const Args &a) {
        CopyArgs c;
        if (const double err = copyArgs(vm, b, a, &c))
            return Value(err);
        auto shiftOf = [](int channel) {
            switch (channel) {
            case 1: return 16;
            case 2: return 8;
            case 4: return 0;
            case 8: return 24;
            default: return -1;
            }
        };
        const int from = shiftOf(toInt32(vm.toNumber(a[3]))), to = shiftOf(toInt32(vm.toNumber(a[4])));
        if (from < 0 || to < 0 || (to == 24 && !b.transparent))
            return Value();
        for (int y = 0; y < c.span.height(); ++y)
            for (int x = 0; x < c.span.width(); ++x) {
                const quint32 v = (unpremultiply(c.at(x, y)) >> from) & 255;
                quint32 &d = b.at(c.span.dst.x() + x, c.span.dst.y() + y);
                d = storedFor(b, (unpremultiply(d) & ~(255u << to)) | v << to);
            }
        return Value();
    });

    // merge(source, sourceRect, destPoint, redMultiplier, greenMultiplier, blueMultiplier,
    // alphaMultiplier): each channel mixed as (source * m + this * (256 - m)) / 256.
    method(vm, proto, "merge", 7, [copyArgs](Vm &vm, Bitmap &b, Value, const Args &a) {
        CopyArgs c;
        if (const double err = copyArgs(vm, b, a, &c))
            return Value(err);
        qint64 mul[4];
        for (int i = 0; i < 4; ++i)
            mul[i] = toInt32(vm.toNumber(a[3 + i]));
        const int shifts[4] = {16, 8, 0, 24};
        for (int y = 0; y < c.span.height(); ++y)
            for (int x = 0; x < c.span.width(); ++x) {
                const quint32 s = unpremultiply(c.at(x, y));
                quint32 &d = b.at(c.span.dst.x() + x, c.span.dst.y() + y);
                const quint32 o = unpremultiply(d);
                quint32 out = 0;
                for (int i = 0; i < 4; ++i) {
                    const qint64 v = (qint64((s >> shifts[i]) & 255) * mul[i] + qint64((o >> shifts[i]) & 255) * (256 - mul[i])) / 256;
                    out |= quint32(std::clamp<qint64>(v, 0, 255)) << shifts[i];
                }
                d = storedFor(b, out);
            }
        return Value();
    });

    // paletteMap(source, sourceRect, destPoint, redArray, greenArray, blueArray, alphaArray):
    // each channel's value picks an entry of its array (256 colours); the entries picked
    // are added up. A channel without an array keeps its value.
    method(vm, proto, "paletteMap", 3, [copyArgs](Vm &vm, Bitmap &b, Value, const Args &a) {
        CopyArgs c;
        if (const double err = copyArgs(vm, b, a, &c))
            return Value(err);
        const int shifts[4] = {16, 8, 0, 24};
        std::vector<quint32> table[4];
        for (int i = 0; i < 4; ++i) {
            Object *arr = a.size() > 3 + i ? a[3 + i].asObject() : nullptr;
            if (!arr)
                continue;
            table[i].resize(256);
            for (int k = 0; k < 256; ++k)
                table[i][size_t(k)] = toColor(vm, arr->get(vm, QString::number(k)));
        }
        for (int y = 0; y < c.span.height(); ++y)
            for (int x = 0; x < c.span.width(); ++x) {
                const quint32 s = unpremultiply(c.at(x, y));
                quint32 out = 0;
                for (int i = 0; i < 4; ++i) {
                    const quint32 v = (s >> shifts[i]) & 255;
                    out += table[i].empty() ? v << shifts[i] : table[i][v];
                }
                b.at(c.span.dst.x() + x, c.span.dst.y() + y) = storedFor(b, out);
            }
        return Value();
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
    // perlinNoise(baseX, baseY, numOctaves, randomSeed, stitch, fractalNoise,
    // channelOptions = 7, grayScale = false, offsets = null)
    method(vm, proto, "perlinNoise", 6, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        PerlinSettings s;
        s.baseX = vm.toNumber(a[0]);
        s.baseY = vm.toNumber(a[1]);
        s.octaves = toInt32(vm.toNumber(a[2]));
        s.seed = toInt32(vm.toNumber(a[3]));
        s.stitch = vm.toBool(a[4]);
        s.fractal = vm.toBool(a[5]);
        s.channels = a.size() > 6 ? toInt32(vm.toNumber(a[6])) : 7;
        s.gray = a.size() > 7 && vm.toBool(a[7]);
        if (Object *list = a.size() > 8 ? a[8].asObject() : nullptr) {
            const int n = std::clamp(toInt32(vm.toNumber(list->get(vm, QStringLiteral("length")))), 0, 20);
            for (int i = 0; i < n; ++i) {
                Object *pt = list->get(vm, QString::number(i)).asObject();
                auto coord = [&](const char *name) {
                    const double v = pt ? vm.toNumber(pt->get(vm, QString::fromLatin1(name))) : 0;
                    return std::isfinite(v) ? v : 0.0;
                };
                s.offsets.emplace_back(coord("x"), coord("y"));
            }
        }
        perlinNoise(b, s);
        return Value();
    });
    // noise(randomSeed, low = 0, high = 255, channelOptions = 7, grayScale = false)
    method(vm, proto, "noise", 1, [](Vm &vm, Bitmap &b, Value, const Args &a) {
        whiteNoise(b, toInt32(vm.toNumber(a[0])), a.size() > 1 ? toInt32(vm.toNumber(a[1])) : 0,
                   a.size() > 2 ? toInt32(vm.toNumber(a[2])) : 255, a.size() > 3 ? toInt32(vm.toNumber(a[3])) : 7,
                   a.size() > 4 && vm.toBool(a[4]));
        return Value();
    });
    method(vm, proto, "dispose", 0, [](Vm &, Bitmap &b, Value, const Args &) {
        b.disposed = true;
        b.pixels.clear();
        b.pixels.shrink_to_fit();
        return Value();
    });
    // MovieClip.attachBitmap(bitmap, depth, pixelSnapping = "auto", smoothing = false): a
    // bitmap object in the clip at that depth, showing the bitmap's pixels as they are at
    // each frame. It replaces what stands at the depth and goes with the clip.
    vm.clipProto->defineNative(vm, QStringLiteral("attachBitmap"), [](Vm &vm, Value t, const Args &a) {
        DisplayNode *n = nodeOf(t);
        Bitmap *b = a.size() >= 2 ? bitmapOf(a[0]) : nullptr;
        if (!n || !b)
            return Value();
        const double d = vm.toNumber(a[1]);
        const int depth = int(std::clamp<qint64>(qint64(toInt32(d)) + 16384, INT_MIN, INT_MAX));
        if (!b->shown.p) {
            b->shown.p = std::make_shared<ShownPixels>();
            b->shown.p->owner = b;
        }
        n->attachBitmap(b->shown.p, depth, a.size() > 2 ? vm.toString(a[2]) : QStringLiteral("auto"),
                        a.size() > 3 && vm.toBool(a[3]));
        return Value();
    });
    vm.clipProto->setFlags(vm, QStringLiteral("attachBitmap"), DontEnum, 0);
    hideAll(vm, proto);
    for (const char *name : {"width", "height", "transparent", "rectangle"})
        proto->setFlags(vm, QString::fromLatin1(name), 0, DontEnum);
}

} // namespace swf::avm1::lib
