#include "swf/render/pixels.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KV_WIDE_MIX 1
#endif

namespace swf {

namespace {

// A region of more rectangles than this (a scattered repaint) is cut to them no faster
// than the painter clips it.
constexpr int kMaxClipRects = 32;
// Full pixels fewer than this in a row are mixed with their neighbours rather than copied
// as a stretch of their own, and empty ones fewer than this are mixed through: a stretch
// costs more to start than a few pixels cost to mix.
constexpr int kShortestCopy = 8;
constexpr int kShortestGap = 4;

inline void sourceOverOne(QRgb& d, QRgb s)
{
    const uint a = s >> 24;
    if (a == 255)
        d = s;
    else if (s)
        d = s + byteMul(d, 255 - a);
}

// The first column at or after x, below w, that is not `empty` (nothing at all) or not
// full, as `empty` says. Four pixels are tested at once: pictures are mostly long
// stretches of either.
inline int sameFrom(const QRgb* row, int x, int w, bool empty)
{
    if (empty) {
        for (; x + 4 <= w; x += 4) {
            uint64_t a, b;
            std::memcpy(&a, row + x, sizeof a);
            std::memcpy(&b, row + x + 2, sizeof b);
            if ((a | b) != 0)
                break;
        }
        while (x < w && row[x] == 0)
            ++x;
        return x;
    }
    for (; x + 4 <= w; x += 4)
        if ((row[x] & row[x + 1] & row[x + 2] & row[x + 3]) < 0xff000000u)
            break;
    while (x < w && row[x] >= 0xff000000u)
        ++x;
    return x;
}

#if defined(KV_WIDE_MIX)
// Eight pixels at a time where the processor has the wider registers; returns how many
// were laid. The same sums as below, so the same pixels.
__attribute__((target("avx2"))) int sourceOverWide(QRgb* dst, const QRgb* src, int n)
{
    const __m256i full = _mm256_set1_epi32(int(0xff000000u));
    const __m256i lowBytes = _mm256_set1_epi32(0x00ff00ff);
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i c255 = _mm256_set1_epi32(255);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, full), full)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        if (_mm256_testz_si256(s, s))
            continue;
        __m256i rest = _mm256_sub_epi32(c255, _mm256_srli_epi32(s, 24));
        rest = _mm256_or_si256(rest, _mm256_slli_epi32(rest, 16));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(d, lowBytes), rest);
        __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), rest);
        rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
        ag = _mm256_andnot_si256(lowBytes, _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_add_epi32(s, _mm256_or_si256(rb, ag)));
    }
    return i;
}

// Asked while the library's statics are set up, which may come before the compiler's own
// start-up code has looked at the processor.
const bool kWideMix = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

} // namespace

void fillPixels(QRgb* dst, int n, QRgb value)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(int(value));
    for (; i + 8 <= n; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), v);
    }
    if (i + 4 <= n) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
        i += 4;
    }
#endif
    for (; i < n; ++i)
        dst[i] = value;
}

void sourceOver(QRgb* dst, const QRgb* src, int n)
{
    int i = 0;
#if defined(KV_WIDE_MIX)
    if (n >= 8 && kWideMix)
        i = sourceOverWide(dst, src, n);
#endif
#if defined(__SSE2__)
    const __m128i full = _mm_set1_epi32(int(0xff000000u));
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i c255 = _mm_set1_epi32(255);
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i alphas = _mm_and_si128(s, full);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, full)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, _mm_setzero_si128())) == 0xffff)
            continue;
        // The rest of each destination pixel: its bytes times 255 - the source's alpha,
        // in 16-bit lanes, with the painter's rounding.
        __m128i rest = _mm_sub_epi32(c255, _mm_srli_epi32(s, 24));
        rest = _mm_or_si128(rest, _mm_slli_epi32(rest, 16));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, lowBytes), rest);
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), rest);
        rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
        ag = _mm_andnot_si128(lowBytes, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi32(s, _mm_or_si128(rb, ag)));
    }
#endif
    for (; i < n; ++i)
        sourceOverOne(dst[i], src[i]);
}

PixelClip::PixelClip(const QRect& rect) : m_bounds(rect.isEmpty() ? QRect() : rect) {}

std::optional<PixelClip> PixelClip::of(const QRegion& region)
{
    if (region.rectCount() > kMaxClipRects)
        return std::nullopt;
    PixelClip clip;
    clip.m_bounds = region.boundingRect();
    if (region.rectCount() > 1)
        clip.m_rects.assign(region.begin(), region.end());
    return clip;
}

std::optional<QRect> PixelClip::pixelsOf(const QRectF& rect)
{
    const double far = 1e7;
    if (!(std::abs(rect.left()) < far && std::abs(rect.right()) < far && std::abs(rect.top()) < far
          && std::abs(rect.bottom()) < far))
        return std::nullopt;
    const QRectF r = rect.normalized();
    const int left = qRound(r.left()), top = qRound(r.top()), right = qRound(r.right()), bottom = qRound(r.bottom());
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void PixelClip::intersect(const QRect& rect)
{
    if (isRect()) {
        m_bounds &= rect;
        return;
    }
    std::vector<QRect> kept;
    QRect bounds;
    for (const QRect& r : m_rects)
        if (const QRect both = r & rect; !both.isEmpty()) {
            kept.push_back(both);
            bounds |= both;
        }
    m_bounds = bounds;
    if (kept.size() > 1)
        m_rects = std::move(kept);
    else
        m_rects.clear();
}

QImage* writableTarget(QPainter& painter)
{
    QPaintDevice* d = painter.device();
    if (!d || d->devType() != QInternal::Image || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    auto* image = static_cast<QImage*>(d);
    if ((image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        || image->devicePixelRatio() != 1.0)
        return nullptr;
    return image;
}

PictureRuns::PictureRuns(const QImage& picture)
{
    if (picture.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const int w = picture.width(), h = picture.height();
    m_rows.reserve(size_t(h) + 1);
    for (int y = 0; y < h; ++y) {
        m_rows.push_back(int(m_runs.size()));
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        int mixFrom = -1; // start of the stretch being gathered for mixing
        auto endMix = [&](int to) {
            if (mixFrom >= 0 && to > mixFrom)
                m_runs.push_back({mixFrom, to - mixFrom});
            mixFrom = -1;
        };
        for (int x = 0; x < w;) {
            const bool empty = row[x] == 0, full = row[x] >= 0xff000000u;
            const int end = empty || full ? sameFrom(row, x + 1, w, empty) : x + 1;
            if (empty && (mixFrom < 0 || end == w || end - x >= kShortestGap)) {
                endMix(x);
            } else if (full && end - x >= kShortestCopy) {
                endMix(x);
                m_runs.push_back({x, x - end});
            } else if (mixFrom < 0) {
                mixFrom = x;
            }
            x = end;
        }
        endMix(w);
    }
    m_rows.push_back(int(m_runs.size()));
}

void PictureRuns::draw(QImage& target, const QPoint& at, const QImage& picture, const PixelClip& clip,
                       bool opaqueStays) const
{
    if (m_rows.empty())
        return;
    const QRect area = clip.bounds() & target.rect();
    const int rows = std::min(int(m_rows.size()) - 1, picture.height());
    const int first = std::max(0, area.top() - at.y()), last = std::min(rows - 1, area.bottom() - at.y());
    // The painter's own writes are done by now; the bits are shared with it, so they are
    // written in place rather than through a detaching accessor.
    uchar* bits = const_cast<uchar*>(target.constBits());
    const qsizetype bpl = target.bytesPerLine();
    if (clip.isRect() && area.contains(QRect(at, picture.size()))) {
        // Wholly inside: nothing to cut.
        for (int y = 0; y < rows; ++y) {
            QRgb* dst = reinterpret_cast<QRgb*>(bits + (at.y() + y) * bpl) + at.x();
            const QRgb* src = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int i = m_rows[size_t(y)], end = m_rows[size_t(y) + 1]; i < end; ++i) {
                const Run& r = m_runs[size_t(i)];
                if (r.n < 0 && opaqueStays)
                    std::memcpy(dst + r.x, src + r.x, size_t(-r.n) * sizeof(QRgb));
                else
                    sourceOver(dst + r.x, src + r.x, std::abs(r.n));
            }
        }
        return;
    }
    for (int y = first; y <= last; ++y) {
        const int ty = at.y() + y;
        QRgb* dst = reinterpret_cast<QRgb*>(bits + ty * bpl);
        const QRgb* src = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int i = m_rows[size_t(y)]; i < m_rows[size_t(y) + 1]; ++i) {
            const Run& r = m_runs[size_t(i)];
            const bool copy = r.n < 0 && opaqueStays;
            const int x0 = at.x() + r.x, x1 = x0 + std::abs(r.n);
            clip.cutRow(ty, std::max(x0, area.left()), std::min(x1, area.right() + 1), [&](int from, int to) {
                if (copy)
                    std::memcpy(dst + from, src + (from - at.x()), size_t(to - from) * sizeof(QRgb));
                else
                    sourceOver(dst + from, src + (from - at.x()), to - from);
            });
        }
    }
}

} // namespace swf
