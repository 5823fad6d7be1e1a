#include "swf/render/coverage.h"
#include "swf/render/pixels.h"

#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace swf {

namespace {

// Past this many pixels the buffer costs more to clear and sum than the painter's filler
// spends on all but the most complex outlines.
constexpr qint64 kMaxPixels = 1 << 20;
// Curves are cut into lines no further than this from the curve, in pixels: well below
// what one step of coverage shows.
constexpr double kFlatness = 0.05;

// Coverage 0-255 from a running sum: the non-zero rule counts any winding as inside, the
// odd-even rule alternates, every second unit of winding being outside.
template <bool OddEven>
inline int levelOf(float sum)
{
    float v = std::abs(sum);
    if (OddEven && v > 1.0f) {
        v -= 2.0f * std::floor(v * 0.5f);
        if (v > 1.0f)
            v = 2.0f - v;
    }
    return v >= 1.0f ? 255 : int(v * 255.0f + 0.5f);
}

// Fewer columns of one level than this are given their level one by one: a run of its own
// costs the caller more than a few single levels.
constexpr int kShortestRun = 16;

// The first column at or after x, below end, where an edge adds to the running sum. Eight
// columns, then four, are tested at once: most rows of a large path hold long stretches
// of nothing.
inline int zerosFrom(const float* acc, int x, int end)
{
    for (; x + 8 <= end; x += 8) {
        uint64_t a, b, c, d;
        std::memcpy(&a, acc + x, sizeof a);
        std::memcpy(&b, acc + x + 2, sizeof b);
        std::memcpy(&c, acc + x + 4, sizeof c);
        std::memcpy(&d, acc + x + 6, sizeof d);
        if ((a | b | c | d) != 0)
            break;
    }
    for (; x + 4 <= end; x += 4) {
        uint64_t a, b;
        std::memcpy(&a, acc + x, sizeof a);
        std::memcpy(&b, acc + x + 2, sizeof b);
        if ((a | b) != 0)
            break;
    }
    // A negative zero has a bit set but adds nothing either.
    while (x < end && acc[x] == 0.0f)
        ++x;
    return x;
}

} // namespace

int CoverageFiller::level(float sum, bool oddEven)
{
    return oddEven ? levelOf<true>(sum) : levelOf<false>(sum);
}

void CoverageFiller::addPiece(double xa, double ya, double xb, double yb)
{
    // One piece of an edge within one row (ya, yb in [0, 1] of the row at m_row).
    const double dy = yb - ya;
    if (dy == 0)
        return;
    const double width = m_area.width();
    // Past the left side the piece covers everything to its right, as an edge along the
    // side would; past the right side it covers nothing that is kept.
    auto split = [&](double at) {
        const double t = (at - xa) / (xb - xa);
        const double ym = ya + (yb - ya) * t;
        addPiece(xa, ya, at, ym);
        addPiece(at, ym, xb, yb);
    };
    float* row = m_acc.data() + qsizetype(m_row) * m_stride;
    // Most pieces lie wholly within the sides; only the others need cutting at them.
    if (!(xa > 0 && xb > 0 && xa < width && xb < width)) {
        if ((xa < 0) != (xb < 0) && xa != 0 && xb != 0)
            return split(0);
        if ((xa > width) != (xb > width) && xa != width && xb != width)
            return split(width);
        if (xa >= width && xb >= width)
            return;
        if (xa <= 0 && xb <= 0) {
            row[0] += float(dy);
            m_first[size_t(m_row)] = 0;
            return;
        }
    }
    addWithin(row, xa, xb, dy);
}

inline void CoverageFiller::addWithin(float* row, double xa, double xb, double dy)
{
    // Each column the piece crosses takes the share of dy that falls in it. Of that share,
    // the part left of the piece's middle in the column is the pixel's coverage; the rest
    // carries on to the pixels to the right.
    const double left = std::min(xa, xb), right = std::max(xa, xb);
    // Both are within [0, width] here: truncation rounds down, and the ceiling of the right
    // end follows from it without a call into the maths library.
    const int rightFloor = int(right);
    const int first = int(left), last = std::min(rightFloor - (double(rightFloor) == right ? 1 : 0), m_area.width() - 1);
    m_first[size_t(m_row)] = std::min(m_first[size_t(m_row)], first);
    m_last[size_t(m_row)] = std::max(m_last[size_t(m_row)], std::max(first, last) + 1);
    if (last <= first) {
        const double mid = (xa + xb) / 2 - first;
        row[first] += float(dy * (1 - mid));
        row[first + 1] += float(dy * mid);
        return;
    }
    const double perX = dy / (right - left);
    auto partColumn = [&](int c) {
        const double from = std::max(left, double(c)), to = std::min(right, double(c + 1));
        const double d = perX * (to - from);
        const double mid = (from + to) / 2 - c;
        row[c] += float(d * (1 - mid));
        row[c + 1] += float(d * mid);
    };
    // Columns between the end ones are crossed whole: each takes half its share and passes
    // half on, the same amount every time.
    partColumn(first);
    const float half = float(perX * 0.5);
    for (int c = first + 1; c < last; ++c) {
        row[c] += half;
        row[c + 1] += half;
    }
    partColumn(last);
}

void CoverageFiller::addLine(double x0, double y0, double x1, double y1)
{
    if (y0 == y1)
        return;
    const double height = m_area.height();
    if ((y0 <= 0 && y1 <= 0) || (y0 >= height && y1 >= height))
        return;
    const double dxdy = (x1 - x0) / (y1 - y0);
    // Pieces keep the edge's direction: its sign is what the fill rule counts.
    const bool down = y1 > y0;
    const double top = std::max(0.0, std::min(y0, y1)), bottom = std::min(height, std::max(y0, y1));
    // A line within the sides gives pieces within them: they skip the cutting.
    const double width = m_area.width();
    const bool within = x0 > 0 && x1 > 0 && x0 < width && x1 < width;
    for (int r = int(top); r < bottom; ++r) {
        const double ya = std::max(top, double(r)), yb = std::min(bottom, double(r + 1));
        const double xa = x0 + (ya - y0) * dxdy, xb = x0 + (yb - y0) * dxdy;
        m_row = r;
        if (within) {
            const double dy = down ? (yb - r) - (ya - r) : (ya - r) - (yb - r);
            if (dy != 0)
                addWithin(m_acc.data() + qsizetype(r) * m_stride, xa, xb, dy);
            continue;
        }
        if (down)
            addPiece(xa, ya - r, xb, yb - r);
        else
            addPiece(xb, yb - r, xa, ya - r);
    }
}

bool CoverageFiller::accumulate(const QPainterPath& path)
{
    m_stride = m_area.width() + 2;
    // The buffer is all zero: growing it is enough.
    if (m_acc.size() < size_t(m_stride) * size_t(m_area.height()))
        m_acc.resize(size_t(m_stride) * size_t(m_area.height()), 0.0f);
    m_first.assign(size_t(m_area.height()), INT_MAX);
    m_last.assign(size_t(m_area.height()), 0);
    const double ox = m_area.left(), oy = m_area.top();
    QPointF start, at;
    bool open = false;
    auto lineTo = [&](const QPointF& to) {
        addLine(at.x() - ox, at.y() - oy, to.x() - ox, to.y() - oy);
        at = to;
    };
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // Every contour is closed for filling.
            if (open)
                lineTo(start);
            start = at = QPointF(e.x, e.y);
            open = true;
            break;
        case QPainterPath::LineToElement:
            lineTo(QPointF(e.x, e.y));
            break;
        case QPainterPath::CurveToElement: {
            if (i + 2 >= n) {
                i = n;
                break;
            }
            const QPointF p0 = at, p1(e.x, e.y), p2(path.elementAt(i + 1).x, path.elementAt(i + 1).y),
                          p3(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
            i += 2;
            // A cubic strays from the lines through n evenly spaced points by at most
            // 3/4 of its second difference over n squared.
            const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
            const double dd = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
            const int steps = std::clamp(int(std::ceil(std::sqrt(0.75 * dd / kFlatness))), 1, 256);
            for (int k = 1; k <= steps; ++k) {
                const double t = double(k) / steps, u = 1 - t;
                lineTo(k == steps ? p3
                                  : u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
            }
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    if (open)
        lineTo(start);
    return true;
}

template <typename Run>
void CoverageFiller::sweep(bool oddEven, Run&& run)
{
    const int w = m_area.width();
    if (m_levels.size() < size_t(w) + 2)
        m_levels.resize(size_t(w) + 2);
    for (int y = 0; y < m_area.height(); ++y) {
        const int first = m_first[size_t(y)];
        if (first == INT_MAX)
            continue;
        // Columns past the last one touched keep the running sum they reach; it is not
        // zero where the path goes on past the area's right side.
        const int end = std::min(w, std::max(first + 1, m_last[size_t(y)] + 1));
        float* acc = m_acc.data() + qsizetype(y) * m_stride;
        float sum = 0;
        uint8_t* levels = m_levels.data() - first;
        // Inside and between edges nothing is added: the level stays. Such stretches are
        // handed on as runs of one level (none at all outside the path), so that neither
        // this loop nor the caller goes through the inside of a large fill or of a ring
        // pixel by pixel; the columns near edges get a level each.
        uint8_t now = 0;
        int from = first; // start of the columns given a level each and not yet handed on
        for (int x = first; x < end;) {
            if (const float d = acc[x]; d != 0.0f) {
                sum += d;
                now = uint8_t(oddEven ? levelOf<true>(sum) : levelOf<false>(sum));
                levels[x++] = now;
                continue;
            }
            const int still = zerosFrom(acc, x, end);
            if (still - x < kShortestRun) {
                std::fill(levels + x, levels + still, now);
                x = still;
                continue;
            }
            if (x > from)
                run(y, from, levels + from, x - from, 0);
            if (now)
                run(y, x, nullptr, still - x, now);
            x = from = still;
        }
        if (end > from)
            run(y, from, levels + from, end - from, 0);
        if (const int stop = std::min(m_stride, m_last[size_t(y)] + 1); stop > first)
            std::memset(acc + first, 0, size_t(stop - first) * sizeof(float));
        if (const int rest = level(sum, oddEven); rest && end < w)
            run(y, end, nullptr, w - end, rest);
    }
}

bool CoverageFiller::fill(QPainter& painter, const QPainterPath& path, const QColor& color, const QRect& visible,
                          const PixelClip* clip)
{
    const QRectF bounds = path.controlPointRect();
    if (path.isEmpty())
        return true;
    // Coordinates far off the device are left to the painter, which clips them first.
    const double far = 1e7;
    if (!(bounds.left() > -far && bounds.top() > -far && bounds.right() < far && bounds.bottom() < far))
        return false;
    QRect area = bounds.toAlignedRect() & visible;
    // A painter on a picture without a fade, and without a clip or with one known to be
    // rectangles, is written to directly, and only where the path covers; any other gets
    // a picture of the coverage to copy.
    QImage* target = !painter.hasClipping() || clip ? writableTarget(painter) : nullptr;
    if (target) {
        area &= target->rect();
        if (clip)
            area &= clip->bounds();
    }
    if (area.isEmpty())
        return true;
    if (qint64(area.width()) * area.height() > kMaxPixels)
        return false;
    m_area = area;
    if (!accumulate(path))
        return false;
    const bool oddEven = path.fillRule() == Qt::OddEvenFill;
    // The colour at each of the 256 levels of coverage, premultiplied.
    QRgb shades[256];
    const QRgb full = qPremultiply(color.rgba());
    for (int a = 0; a < 256; ++a)
        shades[a] = byteMul(full, uint(a));
    const bool opaque = qAlpha(full) == 255;
    if (target) {
        // The painter's own writes are done by now; the bits are shared with it, so they
        // are written in place rather than through a detaching accessor.
        uchar* bits = const_cast<uchar*>(target->constBits());
        const qsizetype bpl = target->bytesPerLine();
        auto write = [&](int y, int x, const uint8_t* levels, int n, int same) {
            QRgb* dst = reinterpret_cast<QRgb*>(bits + (m_area.top() + y) * bpl) + m_area.left() + x;
            if (!levels) {
                const QRgb src = shades[same];
                if (qAlpha(src) == 255)
                    fillPixels(dst, n, src);
                else
                    for (int i = 0; i < n; ++i)
                        dst[i] = src + byteMul(dst[i], 255 - qAlpha(src));
                return;
            }
            for (int i = 0; i < n; ++i) {
                const uint a = levels[i];
                if (a == 0)
                    continue;
                if (a == 255 && opaque) {
                    dst[i] = full;
                    continue;
                }
                const QRgb src = shades[a];
                dst[i] = src + byteMul(dst[i], 255 - qAlpha(src));
            }
        };
        if (!clip || clip->isRect()) {
            sweep(oddEven, write);
            return true;
        }
        // Several rectangles: each run is cut to those across its row.
        const int left = m_area.left(), top = m_area.top();
        sweep(oddEven, [&](int y, int x, const uint8_t* levels, int n, int same) {
            clip->cutRow(top + y, left + x, left + x + n, [&](int from, int to) {
                write(y, from - left, levels ? levels + (from - left - x) : nullptr, to - from, same);
            });
        });
        return true;
    }
    const int w = m_area.width(), h = m_area.height();
    if (m_picture.width() < w || m_picture.height() < h)
        m_picture = QImage(std::max(m_picture.width(), w), std::max(m_picture.height(), h),
                           QImage::Format_ARGB32_Premultiplied);
    int minX = w, maxX = 0, minY = h, maxY = -1;
    int lastRow = -1;
    sweep(oddEven, [&](int y, int x, const uint8_t* levels, int n, int same) {
        QRgb* out = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        if (y != lastRow) {
            // Rows are written whole: the picture holds an earlier path's pixels.
            std::fill(out, out + w, QRgb(0));
            for (int r = lastRow + 1; r < y; ++r)
                std::fill(reinterpret_cast<QRgb*>(m_picture.scanLine(r)), reinterpret_cast<QRgb*>(m_picture.scanLine(r)) + w, QRgb(0));
            lastRow = y;
        }
        if (!levels) {
            fillPixels(out + x, n, shades[same]);
        } else {
            for (int i = 0; i < n; ++i)
                out[x + i] = shades[levels[i]];
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x + n);
        minY = std::min(minY, y);
        maxY = y;
    });
    if (maxY < 0)
        return true;
    // Copied at whole pixels: smooth scaling would only send the painter down its general
    // path for pictures.
    const QTransform saved = painter.transform();
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(m_area.topLeft() + QPoint(minX, minY), m_picture, QRect(minX, minY, maxX - minX, maxY - minY + 1));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.setTransform(saved);
    return true;
}

std::vector<uint8_t> CoverageFiller::coverage(const QPainterPath& path, const QRect& area)
{
    std::vector<uint8_t> out(size_t(std::max(0, area.width())) * size_t(std::max(0, area.height())), 0);
    if (!area.isEmpty())
        coverageInto(path, area, out.data(), area.width());
    return out;
}

void CoverageFiller::coverageInto(const QPainterPath& path, const QRect& area, uint8_t* out, qsizetype bytesPerLine)
{
    if (area.isEmpty() || path.isEmpty())
        return;
    const bool oddEven = path.fillRule() == Qt::OddEvenFill;
    const int bandRows = int(std::max<qint64>(1, kMaxPixels / area.width()));
    for (int top = 0; top < area.height(); top += bandRows) {
        m_area = QRect(area.left(), area.top() + top, area.width(), std::min(bandRows, area.height() - top));
        if (!accumulate(path))
            return;
        sweep(oddEven, [&](int y, int x, const uint8_t* levels, int n, int same) {
            uint8_t* row = out + qsizetype(top + y) * bytesPerLine;
            if (!levels)
                std::fill(row + x, row + x + n, uint8_t(same));
            else
                std::copy(levels, levels + n, row + x);
        });
    }
}

} // namespace swf
