#include "swf/render/compose.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace swf {

namespace {

// A wholly covered stretch shorter than this is mixed along with its neighbours: the mixing
// copies whole blocks of covered pixels as they are, at a fraction of an instruction a pixel,
// while a run of its own costs as much to set up as a few hundred pixels do to mix. Where
// parts abut, the pixels along their edges would otherwise cut a row into many short runs.
constexpr int kMinSolid = 256;
// A see-through gap shorter than this stays inside the run around it, for the same reason.
constexpr int kMinGap = 256;

inline bool solid(QRgb s) { return s >= 0xff000000u; }

// Each byte of a premultiplied pixel times a / 255, rounded as the painter rounds.
inline QRgb byteTimes(QRgb x, uint a)
{
    uint rb = (x & 0xff00ff) * a;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint ag = ((x >> 8) & 0xff00ff) * a;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return ag | rb;
}

// Source-over of one premultiplied pixel. A covered pixel leaves the target nothing (times
// zero) and a see-through one leaves it whole (times 255 is exact).
inline QRgb over(QRgb d, QRgb s)
{
    return s + byteTimes(d, 255 - (s >> 24));
}

#if defined(__x86_64__)
__attribute__((target("avx2"), always_inline)) inline __m256i overAvx2(__m256i sv, __m256i dv)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00ff00ff);
    const __m256i half = _mm256_set1_epi16(0x80);
    __m256i rest = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(sv, 24));
    rest = _mm256_or_si256(rest, _mm256_slli_epi32(rest, 16));
    __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(dv, lowBytes), rest);
    __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), rest);
    rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
    ag = _mm256_andnot_si256(lowBytes, _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half));
    return _mm256_add_epi32(sv, _mm256_or_si256(rb, ag));
}

// The same eight pixels at a time, with the rounding above in 16-bit lanes. Mixed runs still
// hold short see-through and covered stretches: a block wholly of either is skipped or copied.
// The last few pixels of a run go through the same steps, loaded and stored under a mask:
// the runs along the edges of abutting parts are often only a pixel or two long.
__attribute__((target("avx2"))) void mixRowAvx2(QRgb* d, const QRgb* s, int n)
{
    const __m256i alphaBits = _mm256_set1_epi32(int(0xff000000u));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        if (_mm256_testz_si256(sv, sv))
            continue;
        auto* dp = reinterpret_cast<__m256i*>(d + i);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(sv, alphaBits), alphaBits)) == -1)
            _mm256_storeu_si256(dp, sv);
        else
            _mm256_storeu_si256(dp, overAvx2(sv, _mm256_loadu_si256(dp)));
    }
    if (i < n) {
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        auto* dp = reinterpret_cast<int*>(d + i);
        const __m256i sv = _mm256_maskload_epi32(reinterpret_cast<const int*>(s + i), mask);
        _mm256_maskstore_epi32(dp, mask, overAvx2(sv, _mm256_maskload_epi32(dp, mask)));
    }
}

// Four at a time with what every x86-64 processor has.
void mixRowSse2(QRgb* d, const QRgb* s, int n)
{
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i alphaBits = _mm_set1_epi32(int(0xff000000u));
    const __m128i full = _mm_set1_epi32(255);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sv, _mm_setzero_si128())) == 0xffff)
            continue;
        auto* dp = reinterpret_cast<__m128i*>(d + i);
        const __m128i a = _mm_and_si128(sv, alphaBits);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alphaBits)) == 0xffff) {
            _mm_storeu_si128(dp, sv);
            continue;
        }
        __m128i rest = _mm_sub_epi32(full, _mm_srli_epi32(sv, 24));
        rest = _mm_or_si128(rest, _mm_slli_epi32(rest, 16));
        const __m128i dv = _mm_loadu_si128(dp);
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(dv, lowBytes), rest);
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(dv, 8), rest);
        rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
        ag = _mm_andnot_si128(lowBytes, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
        _mm_storeu_si128(dp, _mm_add_epi32(sv, _mm_or_si128(rb, ag)));
    }
    for (; i < n; ++i)
        d[i] = over(d[i], s[i]);
}

using MixRow = void (*)(QRgb*, const QRgb*, int);
const MixRow mixRow = [] {
    __builtin_cpu_init(); // may run before the library's own start-up code
    return __builtin_cpu_supports("avx2") ? mixRowAvx2 : mixRowSse2;
}();
#else
void mixRow(QRgb* d, const QRgb* s, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = over(d[i], s[i]);
}
#endif

} // namespace

PictureRuns::PictureRuns(const QImage& picture)
{
    if (picture.format() != QImage::Format_ARGB32_Premultiplied || picture.isNull())
        return;
    const int w = picture.width(), h = picture.height();
    m_rowStart.reserve(size_t(h) + 1);
    for (int y = 0; y < h; ++y) {
        m_rowStart.push_back(uint32_t(m_runs.size()));
        const auto* s = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        int x = 0;
        while (x < w) {
            while (x < w && s[x] == 0)
                ++x;
            if (x == w)
                break;
            int e = x;
            while (e < w && solid(s[e]))
                ++e;
            if (e - x >= kMinSolid) {
                m_runs.push_back({x, e, true});
                m_solid += e - x;
                x = e;
                continue;
            }
            // A mixed run: up to a long covered stretch or a wide gap.
            const int start = x;
            int end = x;
            while (x < w) {
                if (s[x] == 0) {
                    int g = x;
                    while (g < w && s[g] == 0)
                        ++g;
                    if (g - x >= kMinGap || g == w)
                        break;
                    x = g;
                } else if (solid(s[x])) {
                    int g = x;
                    while (g < w && solid(s[g]))
                        ++g;
                    if (g - x >= kMinSolid)
                        break;
                    x = end = g;
                } else {
                    end = ++x;
                }
            }
            m_runs.push_back({start, end, false});
            m_mixed += end - start;
            x = end;
        }
    }
    m_rowStart.push_back(uint32_t(m_runs.size()));
}

bool drawOverDirectly(QPainter& p, const QPoint& at, const QImage& picture, PictureRuns& runs)
{
    // A clip (a mask, a scrolled area) is by far the most common reason to leave it to the
    // painter: it is asked first.
    if (p.hasClipping())
        return false;
    QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Image || p.opacity() != 1.0
        || p.compositionMode() != QPainter::CompositionMode_SourceOver
        || picture.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    auto* target = static_cast<QImage*>(device);
    if (target->format() != QImage::Format_ARGB32_Premultiplied || target->devicePixelRatio() != 1.0)
        return false;
    if (!runs.isValid())
        runs = PictureRuns(picture);
    if (runs.height() != picture.height())
        return false;
    const QRect area = QRect(at, picture.size()) & target->rect();
    if (area.isEmpty())
        return true;
    // The painter's own writes are done by now; the bits are shared with it.
    uchar* bits = const_cast<uchar*>(target->constBits());
    const qsizetype bpl = target->bytesPerLine();
    const uchar* source = picture.constBits();
    const qsizetype sourceBpl = picture.bytesPerLine();
    // Runs in the picture's columns, cut to the part of the target that holds it.
    const int left = area.left() - at.x(), right = area.right() + 1 - at.x();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int row = y - at.y();
        auto* d = reinterpret_cast<QRgb*>(bits + y * bpl);
        const auto* s = reinterpret_cast<const QRgb*>(source + row * sourceBpl);
        for (const PictureRuns::Run* r = runs.rowBegin(row), *end = runs.rowEnd(row); r != end; ++r) {
            const int from = std::max(r->from, left), to = std::min(r->to, right);
            if (from >= to)
                continue;
            if (r->solid)
                std::memcpy(d + at.x() + from, s + from, size_t(to - from) * sizeof(QRgb));
            else
                mixRow(d + at.x() + from, s + from, to - from);
        }
    }
    return true;
}

} // namespace swf
