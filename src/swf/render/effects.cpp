#include "swf/render/effects.h"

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

// One channel of a picture as numbers 0..1 (premultiplied where colours are concerned).
struct Plane {
    int w = 0, h = 0;
    std::vector<float> v;
    Plane(int width, int height, float fill = 0) : w(width), h(height), v(size_t(width) * size_t(height), fill) {}
    float& at(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    float get(int x, int y, float outside) const
    {
        return x < 0 || y < 0 || x >= w || y >= h ? outside : v[size_t(y) * size_t(w) + size_t(x)];
    }
};

// A box of `width` pixels (fractional widths weigh the two outermost pixels in part),
// along one line of `n` values `stride` apart. Outside the line counts as `outside`.
void blurLine(float* line, int n, int stride, double width, float outside, std::vector<double>& sums,
              std::vector<float>& copy)
{
    const int r = int(std::floor((width - 1) / 2));
    const double part = (width - (2 * r + 1)) / 2;
    copy.resize(size_t(n));
    sums.assign(size_t(n) + 1, 0.0);
    for (int i = 0; i < n; ++i) {
        copy[size_t(i)] = line[size_t(i) * size_t(stride)];
        sums[size_t(i) + 1] = sums[size_t(i)] + copy[size_t(i)];
    }
    auto sumRange = [&](int a, int b) { // inclusive, values outside counted as `outside`
        if (b < a)
            return 0.0;
        const int ca = std::max(a, 0), cb = std::min(b, n - 1);
        double s = cb >= ca ? sums[size_t(cb) + 1] - sums[size_t(ca)] : 0.0;
        const int missing = (b - a + 1) - std::max(0, cb - ca + 1);
        return s + double(missing) * outside;
    };
    auto value = [&](int i) { return i < 0 || i >= n ? double(outside) : double(copy[size_t(i)]); };
    for (int i = 0; i < n; ++i) {
        double s = sumRange(i - r, i + r);
        if (part > 0)
            s += part * (value(i - r - 1) + value(i + r + 1));
        line[size_t(i) * size_t(stride)] = float(s / width);
    }
}

void blur(Plane& p, double bx, double by, int passes, float outside = 0)
{
    std::vector<double> sums;
    std::vector<float> copy;
    for (int pass = 0; pass < passes; ++pass) {
        if (bx > 1)
            for (int y = 0; y < p.h; ++y)
                blurLine(&p.at(0, y), p.w, 1, bx, outside, sums, copy);
        if (by > 1)
            for (int x = 0; x < p.w; ++x)
                blurLine(&p.at(x, 0), p.h, p.w, by, outside, sums, copy);
    }
}

Plane alphaOf(const QImage& image)
{
    Plane a(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            a.at(x, y) = qAlpha(line[x]) / 255.0f;
    }
    return a;
}

int to255(double v)
{
    return int(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

// 256 premultiplied colours along a filter's gradient.
std::vector<std::array<float, 4>> palette(const FilterParams& f)
{
    std::vector<std::array<float, 4>> out(256, {0, 0, 0, 0});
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
        const double alpha = (a.a + (b.a - a.a) * t) / 255.0;
        out[size_t(i)] = {float((a.r + (b.r - a.r) * t) / 255.0 * alpha), float((a.g + (b.g - a.g) * t) / 255.0 * alpha),
                          float((a.b + (b.b - a.b) * t) / 255.0 * alpha), float(alpha)};
    }
    return out;
}

// Puts `effect` (premultiplied, 0..1 per channel) together with the object's own picture
// as the filter's flags ask, into `image`.
void compose(QImage& image, const std::vector<std::array<float, 4>>& effect, const Plane& source, bool behind,
             bool knockout, bool showSource)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto& e = effect[size_t(y) * size_t(image.width()) + size_t(x)];
            const QRgb s = line[x];
            const float sa = source.v[size_t(y) * size_t(image.width()) + size_t(x)];
            float r, g, b, a;
            if (knockout || !showSource) {
                r = e[0];
                g = e[1];
                b = e[2];
                a = e[3];
            } else if (behind) { // the object over its effect
                r = qRed(s) / 255.0f + e[0] * (1 - sa);
                g = qGreen(s) / 255.0f + e[1] * (1 - sa);
                b = qBlue(s) / 255.0f + e[2] * (1 - sa);
                a = sa + e[3] * (1 - sa);
            } else { // the effect over the object
                r = e[0] + qRed(s) / 255.0f * (1 - e[3]);
                g = e[1] + qGreen(s) / 255.0f * (1 - e[3]);
                b = e[2] + qBlue(s) / 255.0f * (1 - e[3]);
                a = e[3] + sa * (1 - e[3]);
            }
            const int ia = to255(a);
            line[x] = qRgba(std::min(ia, to255(r)), std::min(ia, to255(g)), std::min(ia, to255(b)), ia);
        }
    }
}

// Shadows and glows: the object's outline blurred, moved and tinted; inner ones are made
// from the outline of what lies outside the object and show only on it.
void shadow(QImage& image, const FilterParams& f, double scale, bool gradient)
{
    const Plane src = alphaOf(image);
    Plane m = src;
    if (f.inner)
        for (float& v : m.v)
            v = 1 - v;
    blur(m, f.blurX * scale, f.blurY * scale, f.passes, f.inner ? 1.0f : 0.0f);
    const int dx = int(std::lround(std::cos(f.angle) * f.distance * scale));
    const int dy = int(std::lround(std::sin(f.angle) * f.distance * scale));
    const auto pal = gradient ? palette(f) : std::vector<std::array<float, 4>>();
    const float ca = f.color.a / 255.0f;
    const std::array<float, 4> tint{f.color.r / 255.0f * ca, f.color.g / 255.0f * ca, f.color.b / 255.0f * ca, ca};
    std::vector<std::array<float, 4>> effect(src.v.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            float v = std::clamp(float(m.get(x - dx, y - dy, f.inner ? 1.0f : 0.0f) * f.strength), 0.0f, 1.0f);
            const float sa = src.v[size_t(y) * size_t(src.w) + size_t(x)];
            std::array<float, 4> c = gradient ? pal[size_t(std::lround(v * 255))] : tint;
            float k = gradient ? 1.0f : v;
            if (f.inner)
                k *= sa;
            else if (f.knockout)
                k *= 1 - sa;
            for (float& ch : c)
                ch *= k;
            effect[size_t(y) * size_t(src.w) + size_t(x)] = c;
        }
    compose(image, effect, src, !f.inner, f.knockout, f.compositeSource);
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
    const auto pal = gradient ? palette(f) : std::vector<std::array<float, 4>>();
    auto tint = [](const Rgba& c) {
        const float a = c.a / 255.0f;
        return std::array<float, 4>{c.r / 255.0f * a, c.g / 255.0f * a, c.b / 255.0f * a, a};
    };
    const auto light = tint(f.highlight), dark = tint(f.color);
    const bool full = f.onTop, inner = f.inner && !full;
    std::vector<std::array<float, 4>> effect(src.v.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const float h = std::clamp(float((m.get(x + dx, y + dy, 0) - m.get(x - dx, y - dy, 0)) * f.strength),
                                       -1.0f, 1.0f);
            std::array<float, 4> c;
            if (gradient) {
                c = pal[size_t(std::clamp(std::lround(127.5 - h * 127.5), 0L, 255L))];
            } else {
                c = h >= 0 ? light : dark;
                for (float& ch : c)
                    ch *= std::abs(h);
            }
            const float sa = src.v[size_t(y) * size_t(src.w) + size_t(x)];
            const float k = full ? 1.0f : inner ? sa : 1 - sa;
            for (float& ch : c)
                ch *= k;
            effect[size_t(y) * size_t(src.w) + size_t(x)] = c;
        }
    compose(image, effect, src, !inner && !full, f.knockout, f.compositeSource);
}

void colorMatrix(QImage& image, const FilterParams& f)
{
    if (f.matrix.size() < 20)
        return;
    const float* m = f.matrix.data();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = qUnpremultiply(line[x]);
            const double in[4] = {double(qRed(c)), double(qGreen(c)), double(qBlue(c)), double(qAlpha(c))};
            int out[4];
            for (int row = 0; row < 4; ++row) {
                const float* k = m + row * 5;
                out[row] = int(std::clamp(std::lround(k[0] * in[0] + k[1] * in[1] + k[2] * in[2] + k[3] * in[3] + k[4]),
                                          0L, 255L));
            }
            line[x] = qPremultiply(qRgba(out[0], out[1], out[2], out[3]));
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

void blurPicture(QImage& image, const FilterParams& f, double scale)
{
    Plane ch[4] = {Plane(image.width(), image.height()), Plane(image.width(), image.height()),
                   Plane(image.width(), image.height()), Plane(image.width(), image.height())};
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            ch[0].at(x, y) = qRed(line[x]);
            ch[1].at(x, y) = qGreen(line[x]);
            ch[2].at(x, y) = qBlue(line[x]);
            ch[3].at(x, y) = qAlpha(line[x]);
        }
    }
    for (Plane& p : ch)
        blur(p, f.blurX * scale, f.blurY * scale, f.passes);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = int(std::clamp(std::lround(ch[3].at(x, y)), 0L, 255L));
            auto c = [&](int i) { return int(std::clamp(std::lround(ch[i].at(x, y)), 0L, long(a))); };
            line[x] = qRgba(c(0), c(1), c(2), a);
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

void blendPicture(QPainter& p, const QPoint& at, const QImage& picture, uint8_t mode)
{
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
