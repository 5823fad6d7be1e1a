#pragma once
// Writing premultiplied pixels straight into the picture a painter draws on. Going through
// the painter costs a pass over every pixel of a picture, empty ones included, and its
// clip needs a picture of its own to copy from; where the clip is known to be a few
// rectangles of whole pixels, cutting what is written to them is all the clip asks for.
#include <QImage>
#include <QRect>
#include <QRegion>
#include <algorithm>
#include <optional>
#include <vector>

class QPainter;

namespace swf {

// Each byte of a premultiplied pixel times a / 255, rounded as the painter rounds.
inline uint byteMul(uint x, uint a)
{
    uint rb = (x & 0xff00ff) * a;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint ag = ((x >> 8) & 0xff00ff) * a;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return ag | rb;
}

// `n` pixels of one value from `dst` on.
void fillPixels(QRgb* dst, int n, QRgb value);

// `n` premultiplied pixels laid over `dst`, as the painter's source-over mixes them.
void sourceOver(QRgb* dst, const QRgb* src, int n);

// The pixels a painter's clip lets through, as rectangles of whole pixels on the device.
class PixelClip {
public:
    explicit PixelClip(const QRect& rect);
    // Nothing when the region has too many rectangles to be worth cutting to one by one.
    static std::optional<PixelClip> of(const QRegion& region);
    // The pixels the painter's clip to a rectangle path square to the device lets through:
    // those whose centres lie inside it. Nothing for coordinates too far off to round.
    static std::optional<QRect> pixelsOf(const QRectF& rect);

    void intersect(const QRect& rect);
    const QRect& bounds() const { return m_bounds; }
    bool isRect() const { return m_rects.empty(); }
    // Calls `part(from, to)` for each stretch of columns [x0, x1) of row y inside the clip.
    template <typename Part>
    void cutRow(int y, int x0, int x1, Part&& part) const
    {
        if (isRect()) {
            cutTo(m_bounds, y, x0, x1, part);
            return;
        }
        for (const QRect& r : m_rects)
            cutTo(r, y, x0, x1, part);
    }

private:
    PixelClip() = default;
    template <typename Part>
    static void cutTo(const QRect& r, int y, int x0, int x1, Part& part)
    {
        if (y < r.top() || y > r.bottom())
            return;
        const int from = std::max(x0, r.left()), to = std::min(x1, r.right() + 1);
        if (from < to)
            part(from, to);
    }
    QRect m_bounds;             // the one rectangle, or the bounds of several
    std::vector<QRect> m_rects; // disjoint, when there are several
};

// The picture a painter draws on, when it may be written directly: a premultiplied (or
// opaque) picture at one pixel per pixel, drawn over at full opacity.
QImage* writableTarget(QPainter& painter);

// Where a premultiplied picture has anything, row by row: stretches of fully covered
// pixels, copied as they are, and of the rest, mixed; the empty parts are left out.
class PictureRuns {
public:
    explicit PictureRuns(const QImage& picture);
    // Lays `picture` (the one measured, or one with its empty pixels at the same places,
    // as a tint leaves them) over `target` with its corner at `at`, within `clip`.
    // `opaqueStays` is false for a picture whose full pixels may have become partial.
    void draw(QImage& target, const QPoint& at, const QImage& picture, const PixelClip& clip, bool opaqueStays) const;
    // Calls `run(y, x, n, full)` for each stretch that has anything, `full` when all its n
    // pixels are fully covered.
    template <typename F>
    void forEach(F&& run) const
    {
        for (size_t y = 0; y + 1 < m_rows.size(); ++y)
            for (int i = m_rows[y]; i < m_rows[y + 1]; ++i)
                run(int(y), m_runs[size_t(i)].x, std::abs(m_runs[size_t(i)].n), m_runs[size_t(i)].n < 0);
    }
    size_t bytes() const { return m_runs.size() * sizeof(Run) + m_rows.size() * sizeof(int); }

private:
    struct Run {
        int x;
        int n; // negative: -n full pixels
    };
    std::vector<Run> m_runs;
    std::vector<int> m_rows; // the first run of each row, and one past the last row's
};

} // namespace swf
