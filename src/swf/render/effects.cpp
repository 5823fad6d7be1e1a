#include "swf/render/effects.h"
#include "swf/render/pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace swf {

namespace {

// Little-endian fields of a stored filter.
class FieldReader {
public:
    explicit FieldReader(const std::vector<uint8_t>& b) : m_b(b) {}
    bool ok() const { return m_ok; }
    uint8_t u8()
    {
        if (m_pos >= m_b.size()) {
            m_ok = false;
            return 0;
        }
        return m_b[m_pos++];
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(u8()) << (8 * i);
        return v;
    }
    Rgba rgba()
    {
        Rgba c;
        c.r = u8();
        c.g = u8();
        c.b = u8();
        c.a = u8();
        return c;
    }
    double fixed16() { return int32_t(u32()) / 65536.0; }
    double fixed8()
    {
        const uint16_t lo = u8(), hi = u8();
        return int16_t(uint16_t(lo | (hi << 8))) / 256.0;
    }
    float f32()
    {
        const uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return std::isfinite(f) ? f : 0.0f;
    }

private:
    const std::vector<uint8_t>& m_b;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Filters work on the 8-bit premultiplied pixels of the object's own picture, which holds
// only the object and what its filters add around it: whole-number sums and products,
// never a floating-point copy of the picture.

// An alpha plane of a picture, or any one-byte-per-pixel plane.
struct Plane {
    int w = 0, h = 0;
    std::vector<uint8_t> v;
    Plane(int width, int height) : w(width), h(height), v(size_t(width) * size_t(height), 0) {}
    uint8_t at(int x, int y, uint8_t outside) const
    {
        return x < 0 || y < 0 || x >= w || y >= h ? outside : v[size_t(y) * size_t(w) + size_t(x)];
    }
};

// Weights of a box `width` pixels wide in 9.23 fixed point: `whole` for each pixel of the
// window of 2r + 1, `outer` for each of the two pixels beyond it that a fractional width
// takes in part. A window's sum weighed this way never exceeds 255 << 23, so the
// arithmetic stays in 32 bits, where the compiler can work on many pixels at once.
struct Box {
    int r;
    uint32_t whole, outer;
    explicit Box(double width)
    {
        r = int(std::floor((width - 1) / 2));
        const double part = (width - (2 * r + 1)) / 2;
        whole = uint32_t(std::llround(8388608.0 / width));
        outer = uint32_t(std::llround(8388608.0 * part / width));
    }
    static uint8_t value(uint32_t sum, uint32_t edges, uint32_t whole, uint32_t outer)
    {
        return uint8_t(std::min<uint32_t>((sum * whole + edges * outer + (1u << 22)) >> 23, 255u));
    }
    uint8_t value(uint32_t sum, uint32_t edges) const { return value(sum, edges, whole, outer); }
};

// The box along `n` bytes `step` apart, in place. Beyond both ends the line holds `outside`.
void blurLine(uint8_t* line, int n, ptrdiff_t step, const Box& box, int outside, std::vector<uint8_t>& copy)
{
    const int r = box.r, pad = r + 1;
    copy.assign(size_t(n) + 2 * size_t(pad), uint8_t(outside));
    for (int i = 0; i < n; ++i)
        copy[size_t(pad + i)] = line[i * step];
    const uint8_t* c = copy.data() + pad;
    uint32_t sum = 0;
    for (int k = -r; k <= r; ++k)
        sum += c[k];
    if (box.outer) {
        for (int i = 0; i < n; ++i) {
            line[i * step] = box.value(sum, c[i - r - 1] + c[i + r + 1]);
            sum += c[i + r + 1] - c[i - r];
        }
    } else {
        for (int i = 0; i < n; ++i) {
            line[i * step] = box.value(sum, 0);
            sum += c[i + r + 1] - c[i - r];
        }
    }
}

// The box down every byte column of `rows` lines of `cols` bytes at once, line by line, so
// that memory is read in the order it lies. Processors with wide vector units get a copy
// of their own, chosen when the program starts.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void blurColumns(uint8_t* bits, int cols, int rows, ptrdiff_t lineStep, const Box& box, int outside,
                 std::vector<uint8_t>& copy, std::vector<uint32_t>& sums)
{
    const int r = box.r, pad = r + 1;
    // The lines between `pad` lines of `outside` above and below.
    copy.resize((size_t(rows) + 2 * size_t(pad)) * size_t(cols));
    std::memset(copy.data(), outside, size_t(pad) * size_t(cols));
    std::memset(copy.data() + size_t(pad + rows) * size_t(cols), outside, size_t(pad) * size_t(cols));
    for (int y = 0; y < rows; ++y)
        std::memcpy(copy.data() + size_t(pad + y) * size_t(cols), bits + y * lineStep, size_t(cols));
    auto row = [&](int y) { return copy.data() + size_t(pad + y) * size_t(cols); };
    sums.assign(size_t(cols), 0);
    for (int k = -r; k <= r; ++k) {
        const uint8_t* src = row(k);
        for (int x = 0; x < cols; ++x)
            sums[size_t(x)] += src[x];
    }
    // Locals the compiler knows nothing writes to, so that each line's loop runs on many
    // bytes at once.
    const uint32_t whole = box.whole, outer = box.outer;
    uint32_t* __restrict sum = sums.data();
    for (int y = 0; y < rows; ++y) {
        uint8_t* __restrict out = bits + y * lineStep;
        const uint8_t* __restrict before = row(y - r - 1);
        const uint8_t* __restrict after = row(y + r + 1);
        const uint8_t* __restrict leaving = row(y - r);
        if (outer) {
            for (int x = 0; x < cols; ++x) {
                out[x] = Box::value(sum[x], uint32_t(before[x] + after[x]), whole, outer);
                sum[x] += uint32_t(after[x]) - uint32_t(leaving[x]);
            }
        } else {
            for (int x = 0; x < cols; ++x) {
                out[x] = Box::value(sum[x], 0, whole, 0);
                sum[x] += uint32_t(after[x]) - uint32_t(leaving[x]);
            }
        }
    }
}

// Pixels of `Px` turned over on the diagonal: `h` lines of `w` pixels (`srcStep` bytes
// apart) become `w` lines of `h` pixels (`dstStep` bytes apart). Done in small squares
// so that both sides stay in the cache.
template <typename Px>
void transpose(const uint8_t* src, ptrdiff_t srcStep, int w, int h, uint8_t* dst, ptrdiff_t dstStep)
{
    constexpr int kBlock = 32;
    for (int y0 = 0; y0 < h; y0 += kBlock)
        for (int x0 = 0; x0 < w; x0 += kBlock) {
            const int y1 = std::min(h, y0 + kBlock), x1 = std::min(w, x0 + kBlock);
            for (int y = y0; y < y1; ++y) {
                const uint8_t* s = src + y * srcStep;
                for (int x = x0; x < x1; ++x)
                    std::memcpy(dst + x * dstStep + ptrdiff_t(y) * ptrdiff_t(sizeof(Px)), s + x * ptrdiff_t(sizeof(Px)),
                                sizeof(Px));
            }
        }
}

// Blurs `channels` interleaved byte planes (as many bytes a pixel, `lineStep` a line).
// Across, the picture is turned over so that its lines become columns: blurring columns
// works on whole lines of memory at once.
void blur(uint8_t* bits, int w, int h, int channels, ptrdiff_t lineStep, double bx, double by, int passes,
          int outside = 0)
{
    std::vector<uint8_t> copy, turned;
    std::vector<uint32_t> sums;
    // Boxes are whole and centred on the pixel: an odd number of screen pixels, the
    // amount rounded down to the odd width at or below it. Two pixels or less leave the
    // picture as it was, which is why a blur of 1 stays sharp on a stage shown twice as large.
    auto whole = [](double v) {
        const int n = int(std::floor(std::min(v, 1.0e6)));
        return double(std::max(1, n % 2 ? n : n - 1));
    };
    bx = whole(bx);
    by = whole(by);
    const Box across(bx), down(by);
    const ptrdiff_t turnedStep = ptrdiff_t(h) * channels;
    auto turn = [&](const uint8_t* src, ptrdiff_t srcStep, int sw, int sh, uint8_t* dst, ptrdiff_t dstStep) {
        if (channels == 4)
            transpose<uint32_t>(src, srcStep, sw, sh, dst, dstStep);
        else
            transpose<uint8_t>(src, srcStep, sw, sh, dst, dstStep);
    };
    for (int pass = 0; pass < passes; ++pass) {
        if (bx > 1) {
            if (channels == 1 || channels == 4) {
                turned.resize(size_t(w) * size_t(turnedStep));
                turn(bits, lineStep, w, h, turned.data(), turnedStep);
                blurColumns(turned.data(), int(turnedStep), w, turnedStep, across, outside, copy, sums);
                turn(turned.data(), turnedStep, h, w, bits, lineStep);
            } else {
                for (int c = 0; c < channels; ++c)
                    for (int y = 0; y < h; ++y)
                        blurLine(bits + y * lineStep + c, w, channels, across, outside, copy);
            }
        }
        if (by > 1)
            blurColumns(bits, w * channels, h, lineStep, down, outside, copy, sums);
    }
}

void blur(Plane& p, double bx, double by, int passes, int outside = 0)
{
    blur(p.v.data(), p.w, p.h, 1, p.w, bx, by, passes, outside);
}

Plane alphaOf(const QImage& image)
{
    Plane a(image.width(), image.height());
    for (int y = 0; y < a.h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* out = a.v.data() + size_t(y) * size_t(a.w);
        for (int x = 0; x < a.w; ++x)
            out[x] = uint8_t(qAlpha(line[x]));
    }
    return a;
}

// a * b / 255, rounded, for a and b in 0..255.
inline int mul255(int a, int b)
{
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

using Premul = std::array<int, 4>; // r, g, b, a; colours already weighed by alpha

Premul premultiplied(const Rgba& c)
{
    return {mul255(c.r, c.a), mul255(c.g, c.a), mul255(c.b, c.a), c.a};
}

// 256 premultiplied colours along a filter's gradient.
std::vector<Premul> palette(const FilterParams& f)
{
    std::vector<Premul> out(256, Premul{0, 0, 0, 0});
    const size_t n = std::min(f.gradientColors.size(), f.gradientRatios.size());
    if (n == 0)
        return out;
    for (int i = 0; i < 256; ++i) {
        size_t k = 0;
        while (k + 1 < n && f.gradientRatios[k + 1] <= i)
            ++k;
        Rgba a = f.gradientColors[k], b = a;
        double t = 0;
        if (i < f.gradientRatios[0]) {
            a = b = f.gradientColors[0];
        } else if (k + 1 < n) {
            b = f.gradientColors[k + 1];
            const int span = f.gradientRatios[k + 1] - f.gradientRatios[k];
            t = span > 0 ? double(i - f.gradientRatios[k]) / span : 0;
        }
        auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
        out[size_t(i)] = premultiplied(Rgba{uint8_t(mix(a.r, b.r)), uint8_t(mix(a.g, b.g)), uint8_t(mix(a.b, b.b)),
                                            uint8_t(mix(a.a, b.a))});
    }
    return out;
}

// Puts an effect's pixel `e` together with the object's own pixel `s` as the filter's
// flags ask: the effect alone, the object over its effect, or the effect over the object.
Q_ALWAYS_INLINE QRgb compose(const Premul& e, QRgb s, bool behind, bool effectOnly)
{
    int r, g, b, a;
    if (effectOnly || (behind && s == 0)) {
        r = e[0], g = e[1], b = e[2], a = e[3];
    } else if (behind) {
        const int k = 255 - qAlpha(s);
        r = qRed(s) + mul255(e[0], k), g = qGreen(s) + mul255(e[1], k), b = qBlue(s) + mul255(e[2], k);
        a = qAlpha(s) + mul255(e[3], k);
    } else {
        const int k = 255 - e[3];
        r = e[0] + mul255(qRed(s), k), g = e[1] + mul255(qGreen(s), k), b = e[2] + mul255(qBlue(s), k);
        a = e[3] + mul255(qAlpha(s), k);
    }
    a = std::min(a, 255);
    return qRgba(std::min(r, a), std::min(g, a), std::min(b, a), a);
}

inline Premul scaled(Premul c, int k)
{
    for (int& ch : c)
        ch = mul255(ch, k);
    return c;
}

// The plane moved by (dx, dy): out(x, y) = p(x - dx, y - dy), `outside` where that falls
// off the plane. Reading the moved copy row by row spares the pixel loops a bounds test.
Plane shifted(const Plane& p, int dx, int dy, uint8_t outside)
{
    Plane out(p.w, p.h);
    std::fill(out.v.begin(), out.v.end(), outside);
    const int x0 = std::clamp(dx, 0, p.w), x1 = std::clamp(p.w + dx, 0, p.w);
    if (x1 <= x0)
        return out;
    for (int y = 0; y < p.h; ++y) {
        const int sy = y - dy;
        if (sy < 0 || sy >= p.h)
            continue;
        std::memcpy(out.v.data() + size_t(y) * size_t(p.w) + size_t(x0),
                    p.v.data() + size_t(sy) * size_t(p.w) + size_t(x0 - dx), size_t(x1 - x0));
    }
    return out;
}

// A colour weighed by each of the 256 amounts of an 8-bit mask.
std::vector<Premul> ramp(const Premul& c)
{
    std::vector<Premul> out(256);
    for (int k = 0; k < 256; ++k)
        out[size_t(k)] = scaled(c, k);
    return out;
}

// Puts the effect's pixels over or under the object's as compose() does, row by row. An
// effect pixel with nothing in it leaves the object's pixel as it is (or clears it when
// the effect shows alone), which is most of a picture: the effect lies along the edges.
template <typename EffectAt>
void composeRows(QImage& image, const Plane& alpha, bool behind, bool effectOnly, EffectAt&& effectAt)
{
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* sa = alpha.v.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const Premul c = effectAt(size_t(y) * size_t(w) + size_t(x), sa[x]);
            if (c[3] == 0 && c[0] == 0 && c[1] == 0 && c[2] == 0) {
                // Over or under nothing, a premultiplied pixel stays as it is.
                if (effectOnly)
                    line[x] = 0;
                continue;
            }
            line[x] = compose(c, line[x], behind, effectOnly);
        }
    }
}

// Shadows and glows: the object's outline blurred, moved and tinted; inner ones are made
// from the outline of what lies outside the object and show only on it.
void shadow(QImage& image, const FilterParams& f, double scale, bool gradient)
{
    const Plane src = alphaOf(image);
    Plane m = src;
    const uint8_t outside = f.inner ? 255 : 0;
    if (f.inner)
        for (uint8_t& v : m.v)
            v = uint8_t(255 - v);
    blur(m, f.blurX * scale, f.blurY * scale, f.passes, outside);
    const int dx = int(std::lround(std::cos(f.angle) * f.distance * scale));
    const int dy = int(std::lround(std::sin(f.angle) * f.distance * scale));
    const Plane moved = shifted(m, dx, dy, outside);
    // The effect's colour for each mask value after the strength: a gradient's own colour
    // there, or the tint weighed by it.
    const int strength = int(std::lround(std::clamp(f.strength, 0.0, 255.0) * 256));
    std::vector<Premul> colours(256);
    {
        const auto pal = gradient ? palette(f) : ramp(premultiplied(f.color));
        for (int k = 0; k < 256; ++k)
            colours[size_t(k)] = pal[size_t(std::min(255, (k * strength + 128) >> 8))];
    }
    const bool inner = f.inner, knockout = f.knockout;
    composeRows(image, src, !inner, f.knockout || !f.compositeSource, [&](size_t i, int sa) {
        const Premul& c = colours[moved.v[i]];
        const int k = inner ? sa : knockout ? 255 - sa : 255;
        return k == 255 ? c : k == 0 ? Premul{0, 0, 0, 0} : scaled(c, k);
    });
}

// Bevels: the blurred outline compared with itself moved towards and away from the light
// gives lit and shaded edges.
void bevel(QImage& image, const FilterParams& f, double scale, bool gradient)
{
    const Plane src = alphaOf(image);
    Plane m = src;
    blur(m, f.blurX * scale, f.blurY * scale, f.passes);
    const double ox = std::cos(f.angle) * f.distance * scale, oy = std::sin(f.angle) * f.distance * scale;
    const int dx = int(std::lround(ox)), dy = int(std::lround(oy));
    const Plane towards = shifted(m, -dx, -dy, 0), away = shifted(m, dx, dy, 0);
    const bool full = f.onTop, inner = f.inner && !full;
    const int strength = int(std::lround(std::clamp(f.strength, 0.0, 255.0) * 256));
    // The effect's colour for each difference of the two outlines, -255..255.
    std::vector<Premul> colours(511);
    {
        const auto pal = gradient ? palette(f) : std::vector<Premul>();
        const auto light = ramp(premultiplied(f.highlight)), dark = ramp(premultiplied(f.color));
        for (int diff = -255; diff <= 255; ++diff) {
            const int h = std::clamp((diff * strength + (diff >= 0 ? 128 : -128)) / 256, -255, 255);
            colours[size_t(diff + 255)] = gradient ? pal[size_t((256 - h) >> 1 > 255 ? 255 : (256 - h) >> 1)]
                                                   : h >= 0 ? light[size_t(h)] : dark[size_t(-h)];
        }
    }
    composeRows(image, src, !inner && !full, f.knockout || !f.compositeSource, [&](size_t i, int sa) {
        const Premul& c = colours[size_t(towards.v[i] - away.v[i] + 255)];
        const int k = full ? 255 : inner ? sa : 255 - sa;
        return k == 255 ? c : k == 0 ? Premul{0, 0, 0, 0} : scaled(c, k);
    });
}

void colorMatrix(QImage& image, const FilterParams& f)
{
    if (f.matrix.size() < 20)
        return;
    // The matrix in 16.16 fixed point; the offsets (in 0..255 units) likewise. Entries past
    // any sensible size are held so that the sums stay within 64 bits.
    int64_t k[20];
    for (int i = 0; i < 20; ++i)
        k[i] = std::llround(std::clamp(double(f.matrix[size_t(i)]), -1e6, 1e6) * 65536.0);
    QRgb lastIn = 0, lastOut = 0;
    bool haveLast = false;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Runs of one colour are common: whole areas of a shape.
            if (haveLast && line[x] == lastIn) {
                line[x] = lastOut;
                continue;
            }
            const QRgb c = qUnpremultiply(line[x]);
            const int64_t in[4] = {qRed(c), qGreen(c), qBlue(c), qAlpha(c)};
            int out[4];
            for (int row = 0; row < 4; ++row) {
                const int64_t* m = k + row * 5;
                const int64_t v = (m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3] + m[4] + 32768) >> 16;
                out[row] = int(std::clamp<int64_t>(v, 0, 255));
            }
            lastIn = line[x];
            lastOut = qPremultiply(qRgba(out[0], out[1], out[2], out[3]));
            haveLast = true;
            line[x] = lastOut;
        }
    }
}

void convolve(QImage& image, const FilterParams& f)
{
    if (f.matrixX <= 0 || f.matrixY <= 0 || f.matrix.size() < size_t(f.matrixX) * size_t(f.matrixY))
        return;
    const QImage in = image.copy();
    const double divisor = f.divisor == 0 ? 1 : f.divisor;
    const QRgb fallback = qRgba(f.defaultColor.r, f.defaultColor.g, f.defaultColor.b, f.defaultColor.a);
    const int cx = f.matrixX / 2, cy = f.matrixY / 2;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < f.matrixY; ++j)
                for (int i = 0; i < f.matrixX; ++i) {
                    int sx = x + i - cx, sy = y + j - cy;
                    QRgb c;
                    if (sx < 0 || sy < 0 || sx >= in.width() || sy >= in.height()) {
                        if (!f.clamp) {
                            c = fallback;
                        } else {
                            sx = std::clamp(sx, 0, in.width() - 1);
                            sy = std::clamp(sy, 0, in.height() - 1);
                            c = qUnpremultiply(reinterpret_cast<const QRgb*>(in.constScanLine(sy))[sx]);
                        }
                    } else {
                        c = qUnpremultiply(reinterpret_cast<const QRgb*>(in.constScanLine(sy))[sx]);
                    }
                    const double k = f.matrix[size_t(j) * size_t(f.matrixX) + size_t(i)];
                    sum[0] += k * qRed(c);
                    sum[1] += k * qGreen(c);
                    sum[2] += k * qBlue(c);
                    sum[3] += k * qAlpha(c);
                }
            auto channel = [&](int i) { return int(std::clamp(std::lround(sum[i] / divisor + f.bias), 0L, 255L)); };
            const int a = f.preserveAlpha ? qAlpha(qUnpremultiply(line[x])) : channel(3);
            line[x] = qPremultiply(qRgba(channel(0), channel(1), channel(2), a));
        }
    }
}

// Rounding may leave a blurred premultiplied colour a step above its alpha: held back,
// byte by byte (blue, green, red, alpha in memory).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void holdColoursToAlpha(uint8_t* __restrict p, int pixels)
{
    for (int x = 0; x < pixels; ++x, p += 4) {
        const uint8_t a = p[3];
        p[0] = std::min(p[0], a);
        p[1] = std::min(p[1], a);
        p[2] = std::min(p[2], a);
    }
}

void blurPicture(QImage& image, const FilterParams& f, double scale)
{
    // Premultiplied colours blur channel by channel like alpha.
    blur(image.bits(), image.width(), image.height(), 4, image.bytesPerLine(), f.blurX * scale, f.blurY * scale,
         f.passes);
    for (int y = 0; y < image.height(); ++y) {
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            holdColoursToAlpha(image.scanLine(y), image.width());
        } else {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = line[x];
                const int a = qAlpha(c);
                line[x] = qRgba(std::min(qRed(c), a), std::min(qGreen(c), a), std::min(qBlue(c), a), a);
            }
        }
    }
}

} // namespace

std::optional<FilterParams> decodeFilter(const Filter& filter)
{
    FieldReader in(filter.bytes);
    FilterParams f;
    f.kind = filter.id;
    auto flags = [&](bool bevelKind) {
        const uint8_t b = in.u8();
        f.inner = b & 0x80;
        f.knockout = b & 0x40;
        f.compositeSource = b & 0x20;
        if (bevelKind) {
            f.onTop = b & 0x10;
            f.passes = b & 0x0f;
        } else {
            f.passes = b & 0x1f;
        }
    };
    switch (filter.id) {
    case FilterParams::DropShadow:
        f.color = in.rgba();
        f.blurX = in.fixed16();
        f.blurY = in.fixed16();
        f.angle = in.fixed16();
        f.distance = in.fixed16();
        f.strength = in.fixed8();
        flags(false);
        break;
    case FilterParams::Blur: {
        f.blurX = in.fixed16();
        f.blurY = in.fixed16();
        f.passes = in.u8() >> 3;
        break;
    }
    case FilterParams::Glow:
        f.color = in.rgba();
        f.blurX = in.fixed16();
        f.blurY = in.fixed16();
        f.strength = in.fixed8();
        flags(false);
        break;
    case FilterParams::Bevel:
        // Movies store the lit side's colour first, then the shaded side's.
        f.highlight = in.rgba();
        f.color = in.rgba();
        f.blurX = in.fixed16();
        f.blurY = in.fixed16();
        f.angle = in.fixed16();
        f.distance = in.fixed16();
        f.strength = in.fixed8();
        flags(true);
        break;
    case FilterParams::GradientGlow:
    case FilterParams::GradientBevel: {
        const int n = in.u8();
        for (int i = 0; i < n; ++i)
            f.gradientColors.push_back(in.rgba());
        for (int i = 0; i < n; ++i)
            f.gradientRatios.push_back(in.u8());
        f.blurX = in.fixed16();
        f.blurY = in.fixed16();
        f.angle = in.fixed16();
        f.distance = in.fixed16();
        f.strength = in.fixed8();
        flags(true);
        break;
    }
    case FilterParams::Convolution: {
        f.matrixX = in.u8();
        f.matrixY = in.u8();
        f.divisor = in.f32();
        f.bias = in.f32();
        for (int i = 0; i < f.matrixX * f.matrixY; ++i)
            f.matrix.push_back(in.f32());
        f.defaultColor = in.rgba();
        const uint8_t b = in.u8();
        f.clamp = b & 0x02;
        f.preserveAlpha = b & 0x01;
        break;
    }
    case FilterParams::ColorMatrix:
        for (int i = 0; i < 20; ++i)
            f.matrix.push_back(in.f32());
        break;
    default:
        return std::nullopt;
    }
    if (!in.ok())
        return std::nullopt;
    // Sizes beyond what any screen shows are cut down so that a damaged file cannot ask
    // for endless work.
    f.blurX = std::clamp(f.blurX, 0.0, 255.0);
    f.blurY = std::clamp(f.blurY, 0.0, 255.0);
    f.distance = std::clamp(f.distance, -2000.0, 2000.0);
    f.passes = std::clamp(f.passes, 0, 15);
    return f;
}

int filterReach(const std::vector<FilterParams>& filters, double scale)
{
    double reach = 0;
    for (const FilterParams& f : filters) {
        switch (f.kind) {
        case FilterParams::ColorMatrix:
        case FilterParams::Convolution:
            reach += f.kind == FilterParams::Convolution ? std::max(f.matrixX, f.matrixY) : 0;
            break;
        default:
            reach += (std::max(f.blurX, f.blurY) / 2 * std::max(1, f.passes) + std::abs(f.distance)) * scale;
        }
    }
    return int(std::ceil(std::min(reach, 4096.0))) + 2;
}

void applyFilter(QImage& image, const FilterParams& f, double scale)
{
    if (image.isNull())
        return;
    switch (f.kind) {
    case FilterParams::Blur:
        if (f.passes > 0)
            blurPicture(image, f, scale);
        break;
    case FilterParams::DropShadow:
    case FilterParams::Glow:
        shadow(image, f, scale, false);
        break;
    case FilterParams::GradientGlow:
        shadow(image, f, scale, true);
        break;
    case FilterParams::Bevel:
        bevel(image, f, scale, false);
        break;
    case FilterParams::GradientBevel:
        bevel(image, f, scale, true);
        break;
    case FilterParams::ColorMatrix:
        colorMatrix(image, f);
        break;
    case FilterParams::Convolution:
        convolve(image, f);
        break;
    }
}

// The picture the painter draws on, when its pixels may be written directly: no clip and
// no fade to honour.
static QImage* plainTarget(QPainter& p)
{
    QPaintDevice* d = p.device();
    if (!d || d->devType() != QInternal::Image || p.hasClipping() || p.opacity() != 1.0)
        return nullptr;
    auto* image = static_cast<QImage*>(d);
    return image->format() == QImage::Format_ARGB32_Premultiplied && image->devicePixelRatio() == 1.0 ? image : nullptr;
}

static inline int div255(int x)
{
    return (x + (x >> 8) + 0x80) >> 8;
}

// Runs `mix` over every pixel of the object that the target holds, writing the result in place.
// `skipClear` leaves the target as it is where the object is wholly see-through, for the modes
// where that changes nothing.
template <bool skipClear, typename Mix>
static void blendRows(QImage& target, const QRect& area, const QPoint& at, const QImage& picture, Mix mix)
{
    // The painter's own writes are done by now; the bits are shared with it.
    uchar* bits = const_cast<uchar*>(target.constBits());
    const qsizetype bpl = target.bytesPerLine();
    const int n = area.width();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* d = reinterpret_cast<QRgb*>(bits + y * bpl) + area.left();
        const auto* s = reinterpret_cast<const QRgb*>(picture.constScanLine(y - at.y())) + (area.left() - at.x());
        // Objects and what lies below them are mostly flat fills, so a pixel usually meets the
        // same pair of colours as the one before it: the last result is kept for that pair.
        QRgb lastA = d[0], lastB = s[0];
        QRgb last = skipClear && lastB == 0 ? lastA : mix(lastA, lastB);
        for (int x = 0; x < n; ++x) {
            const QRgb b = s[x];
            if (skipClear && b == 0)
                continue;
            const QRgb a = d[x];
            if (a != lastA || b != lastB) {
                lastA = a;
                lastB = b;
                last = mix(a, b);
            }
            d[x] = last;
        }
    }
}

// The separable modes: each colour from the target's and the object's colour and alphas, with
// the alphas joined as one layer over another.
template <typename Channel>
static void blendChannels(QImage& target, const QRect& area, const QPoint& at, const QImage& picture, Channel channel)
{
    blendRows<true>(target, area, at, picture, [channel](QRgb a, QRgb b) {
        const int sa = qAlpha(b), da = qAlpha(a);
        return qRgba(channel(qRed(a), qRed(b), da, sa), channel(qGreen(a), qGreen(b), da, sa),
                     channel(qBlue(a), qBlue(b), da, sa), 255 - div255((255 - sa) * (255 - da)));
    });
}

// Every blend mode computed in one pass straight into the target, to the same values as the
// painter's compositing below gives; the painter takes several passes and fresh pictures for
// some modes and spreads others over threads whose time counts too.
static bool blendDirectly(QPainter& p, const QPoint& at, const QImage& picture, uint8_t mode)
{
    if (mode < BlendMultiply || mode > BlendHardLight || picture.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    QImage* target = plainTarget(p);
    if (!target)
        return false;
    const QRect area = QRect(at, picture.size()) & target->rect();
    if (area.isEmpty())
        return true;
    QImage& t = *target;
    // What each mode leaves of a colour where the other layer is see-through.
    auto rest = [](int dc, int sc, int da, int sa) { return sc * (255 - da) + dc * (255 - sa); };
    // Overlay and hard light multiply or screen by twice a colour; they differ only in
    // which layer's colour chooses.
    auto multiplyOrScreen = [rest](bool multiply, int dc, int sc, int da, int sa) {
        return multiply ? div255(2 * sc * dc + rest(dc, sc, da, sa))
                        : div255(sa * da - 2 * (da - dc) * (sa - sc) + rest(dc, sc, da, sa));
    };
    switch (mode) {
    case BlendMultiply:
        blendChannels(t, area, at, picture, [rest](int dc, int sc, int da, int sa) {
            return div255(sc * dc + rest(dc, sc, da, sa));
        });
        break;
    case BlendScreen:
        blendChannels(t, area, at, picture, [](int dc, int sc, int, int) { return 255 - div255((255 - sc) * (255 - dc)); });
        break;
    case BlendLighten:
        blendChannels(t, area, at, picture, [rest](int dc, int sc, int da, int sa) {
            return div255(std::max(sc * da, dc * sa) + rest(dc, sc, da, sa));
        });
        break;
    case BlendDarken:
        blendChannels(t, area, at, picture, [rest](int dc, int sc, int da, int sa) {
            return div255(std::min(sc * da, dc * sa) + rest(dc, sc, da, sa));
        });
        break;
    case BlendDifference:
        blendChannels(t, area, at, picture, [](int dc, int sc, int da, int sa) {
            return sc + dc - div255(2 * std::min(sc * da, dc * sa));
        });
        break;
    case BlendOverlay:
        // Hard light with the layers' roles swapped: the colour below picks multiply or screen.
        blendChannels(t, area, at, picture, [multiplyOrScreen](int dc, int sc, int da, int sa) {
            return multiplyOrScreen(2 * dc < da, dc, sc, da, sa);
        });
        break;
    case BlendHardLight:
        // Below the object's middle grey the colours below are multiplied, above it
        // screened, by twice the object's colour; where one of them is see-through the
        // other shows through as it would over nothing.
        blendChannels(t, area, at, picture, [multiplyOrScreen](int dc, int sc, int da, int sa) {
            return multiplyOrScreen(2 * sc < sa, dc, sc, da, sa);
        });
        break;
    case BlendAdd:
        // Each byte saturates on its own, alpha included.
        blendRows<true>(t, area, at, picture, [](QRgb a, QRgb b) {
            return qRgba(std::min(255, qRed(a) + qRed(b)), std::min(255, qGreen(a) + qGreen(b)),
                         std::min(255, qBlue(a) + qBlue(b)), std::min(255, qAlpha(a) + qAlpha(b)));
        });
        break;
    case BlendSubtract:
        // What lies below less the object, made opaque over the object's whole picture.
        blendRows<false>(t, area, at, picture, [](QRgb a, QRgb b) {
            return qRgba(std::max(0, qRed(a) - qRed(b)), std::max(0, qGreen(a) - qGreen(b)),
                         std::max(0, qBlue(a) - qBlue(b)), 255);
        });
        break;
    case BlendInvert:
        // The colours below turn over in proportion to the object's opacity.
        blendRows<true>(t, area, at, picture, [](QRgb a, QRgb b) {
            const int sa = qAlpha(b), da = qAlpha(a);
            auto turn = [&](int c) { return sa + c - div255(2 * std::min(sa * da, c * sa)); };
            return qRgba(turn(qRed(a)), turn(qGreen(a)), turn(qBlue(a)), 255 - div255((255 - sa) * (255 - da)));
        });
        break;
    case BlendAlpha:
        // Where the object is see-through what lies below goes too.
        blendRows<false>(t, area, at, picture, [](QRgb a, QRgb b) {
            const uint sa = qAlpha(b);
            return sa == 255 ? a : byteMul(a, sa);
        });
        break;
    case BlendErase:
        blendRows<true>(t, area, at, picture, [](QRgb a, QRgb b) {
            const uint sa = qAlpha(b);
            return sa == 255 ? 0 : byteMul(a, 255 - sa);
        });
        break;
    }
    return true;
}

void cutByCoverage(QImage& picture, const QImage& coverage)
{
    const QSize size = picture.size().boundedTo(coverage.size());
    for (int y = 0; y < size.height(); ++y) {
        auto* s = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const uchar* c = coverage.constScanLine(y);
        // Most of a mask is wholly in or wholly out; only its edges scale.
        for (int x = 0; x < size.width(); ++x)
            if (c[x] != 255)
                s[x] = c[x] ? byteMul(s[x], c[x]) : 0;
    }
}

void blendPicture(QPainter& p, const QPoint& at, const QImage& picture, uint8_t mode)
{
    if (blendDirectly(p, at, picture, mode))
        return;
    p.save();
    p.resetTransform();
    QPainter::CompositionMode cm = QPainter::CompositionMode_SourceOver;
    switch (mode) {
    case BlendMultiply: cm = QPainter::CompositionMode_Multiply; break;
    case BlendScreen: cm = QPainter::CompositionMode_Screen; break;
    case BlendLighten: cm = QPainter::CompositionMode_Lighten; break;
    case BlendDarken: cm = QPainter::CompositionMode_Darken; break;
    case BlendDifference: cm = QPainter::CompositionMode_Difference; break;
    case BlendAdd: cm = QPainter::CompositionMode_Plus; break;
    case BlendOverlay: cm = QPainter::CompositionMode_Overlay; break;
    case BlendHardLight: cm = QPainter::CompositionMode_HardLight; break;
    case BlendAlpha: cm = QPainter::CompositionMode_DestinationIn; break;
    case BlendErase: cm = QPainter::CompositionMode_DestinationOut; break;
    case BlendInvert: {
        // White in the object's coverage, taken away from what lies below: the colours
        // below turn over in proportion to the object's opacity.
        QImage white(picture.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < picture.height(); ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            auto* d = reinterpret_cast<QRgb*>(white.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const int a = qAlpha(s[x]);
                d[x] = qRgba(a, a, a, a);
            }
        }
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.drawImage(at, white);
        p.restore();
        return;
    }
    case BlendSubtract: {
        // What lies below less the object: turned over, the object added, turned back.
        const QRect area(at, picture.size());
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.fillRect(area, Qt::white);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        p.drawImage(at, picture);
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.fillRect(area, Qt::white);
        p.restore();
        return;
    }
    default: break;
    }
    p.setCompositionMode(cm);
    p.drawImage(at, picture);
    p.restore();
}

} // namespace swf
