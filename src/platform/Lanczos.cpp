/*
 * Resizes an image in two one-dimensional passes, along the rows and then down the columns. The
 * weights are worked out beforehand, once per axis, so the passes themselves only multiply and
 * add. Between them the picture is a float buffer as wide as the target and as tall as the source;
 * rounding to bytes waits until the second pass has summed each pixel, so no precision or
 * overshoot is lost halfway.
 */
#include "platform/Lanczos.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

namespace {

constexpr double kRadius = 3.0;

// The product of sinc(x) and sinc(x / 3), cut to zero from 3 outwards. At 0 the formula would be 0
// / 0, so a tiny x returns the limit, 1. Between 1 and 2 the value is negative, about -0.135 at
// 1.5, which is why sums can overshoot at sharp edges.
double lanczos(double x)
{
    x = std::fabs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= kRadius)
        return 0.0;
    const double px = M_PI * x;
    return kRadius * std::sin(px) * std::sin(px / kRadius) / (px * px);
}

// For each destination index, the first source index and the normalised weights.
struct Contributions {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // count[i] weights per destination, at offset i * stride
    int stride = 0;
};

Contributions contributions(int srcSize, int dstSize)
{
    Contributions c;
    const double scale = double(dstSize) / srcSize;
    // When shrinking, widen the kernel so every source pixel contributes (no aliasing).
    const double support = scale < 1.0 ? kRadius / scale : kRadius;
    const double filterScale = scale < 1.0 ? scale : 1.0;
    // Room for the widest window that floor and ceil below can give. Halving an axis makes support
    // 6 and stride 14.
    c.stride = int(std::ceil(support * 2)) + 2;
    c.first.resize(dstSize);
    c.count.resize(dstSize);
    c.weights.assign(size_t(dstSize) * c.stride, 0.0f);
    for (int i = 0; i < dstSize; ++i) {
        // Pixel centres lie at half coordinates. From 100 pixels to 50, i = 10 has its centre at
        // 21, so lo is 15, hi is 27 and n is 13.
        const double center = (i + 0.5) / scale;
        int lo = int(std::floor(center - support));
        int hi = int(std::ceil(center + support));
        lo = std::max(lo, 0);
        hi = std::min(hi, srcSize - 1);
        int n = std::min(hi - lo + 1, c.stride);
        double total = 0;
        std::vector<double> w(n);
        for (int k = 0; k < n; ++k) {
            w[k] = lanczos((lo + k + 0.5 - center) * filterScale);
            total += w[k];
        }
        c.first[i] = lo;
        c.count[i] = n;
        // Dividing by the total makes the weights sum to 1 even where the window was cut at an
        // edge, so borders do not darken.
        for (int k = 0; k < n; ++k)
            c.weights[size_t(i) * c.stride + k] = float(total != 0 ? w[k] / total : (k == 0 ? 1 : 0));
    }
    return c;
}

inline uchar clampByte(float v) { return uchar(std::clamp(int(std::lround(v)), 0, 255)); }

} // namespace

QImage lanczosResize(const QImage& source, QSize target)
{
    if (source.isNull() || target.width() <= 0 || target.height() <= 0)
        return QImage();
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (target == src.size())
        return src;
    const int sw = src.width(), sh = src.height(), dw = target.width(), dh = target.height();

    // Horizontal pass into a float buffer, then vertical pass into the result.
    const Contributions cx = contributions(sw, dw);
    // Four floats per pixel, in the order alpha, red, green, blue; the vertical pass relies on it.
    std::vector<float> mid(size_t(dw) * sh * 4);
    for (int y = 0; y < sh; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        float* out = &mid[size_t(y) * dw * 4];
        for (int x = 0; x < dw; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            const float* w = &cx.weights[size_t(x) * cx.stride];
            for (int k = 0; k < cx.count[x]; ++k) {
                const QRgb p = line[cx.first[x] + k];
                a += w[k] * qAlpha(p);
                r += w[k] * qRed(p);
                g += w[k] * qGreen(p);
                b += w[k] * qBlue(p);
            }
            out[x * 4 + 0] = a;
            out[x * 4 + 1] = r;
            out[x * 4 + 2] = g;
            out[x * 4 + 3] = b;
        }
    }
    const Contributions cy = contributions(sh, dh);
    QImage result(dw, dh, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < dh; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const float* w = &cy.weights[size_t(y) * cy.stride];
        for (int x = 0; x < dw; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = 0; k < cy.count[y]; ++k) {
                const float* p = &mid[(size_t(cy.first[y] + k) * dw + x) * 4];
                a += w[k] * p[0];
                r += w[k] * p[1];
                g += w[k] * p[2];
                b += w[k] * p[3];
            }
            const uchar A = clampByte(a);
            // Ringing may push a colour above its alpha; premultiplied data must not.
            line[x] = qRgba(std::min(clampByte(r), A), std::min(clampByte(g), A),
                            std::min(clampByte(b), A), A);
        }
    }
    return result;
}

} // namespace kv
