#include "swf/render/coverage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace swf {

namespace {

// Past this many pixels the buffer costs more to clear and sum than the painter's filler
// spends on all but the most complex outlines.
constexpr qint64 kMaxPixels = 1 << 20;
// Curves are cut into lines no further than this from the curve, in pixels: well below
// what one step of coverage shows.
constexpr double kFlatness = 0.05;

} // namespace

int CoverageFiller::level(float sum, bool oddEven)
{
    float v = std::abs(sum);
    if (oddEven) {
        v = std::fmod(v, 2.0f);
        if (v > 1.0f)
            v = 2.0f - v;
    }
    return v >= 1.0f ? 255 : int(v * 255.0f + 0.5f);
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
    if ((xa < 0) != (xb < 0) && xa != 0 && xb != 0)
        return split(0);
    if ((xa > width) != (xb > width) && xa != width && xb != width)
        return split(width);
    float* row = m_acc.data() + qsizetype(m_row) * m_stride;
    if (xa <= 0 && xb <= 0) {
        row[0] += float(dy);
        return;
    }
    if (xa >= width && xb >= width)
        return;
    // Each column the piece crosses takes the share of dy that falls in it. Of that share,
    // the part left of the piece's middle in the column is the pixel's coverage; the rest
    // carries on to the pixels to the right.
    const double left = std::min(xa, xb), right = std::max(xa, xb);
    const int first = int(left), last = std::min(int(std::ceil(right)) - 1, m_area.width() - 1);
    if (last <= first) {
        const double mid = (xa + xb) / 2 - first;
        row[first] += float(dy * (1 - mid));
        row[first + 1] += float(dy * mid);
        return;
    }
    const double perX = dy / (right - left);
    for (int c = first; c <= last; ++c) {
        const double from = std::max(left, double(c)), to = std::min(right, double(c + 1));
        const double d = perX * (to - from);
        const double mid = (from + to) / 2 - c;
        row[c] += float(d * (1 - mid));
        row[c + 1] += float(d * mid);
    }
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
    for (int r = int(top); r < bottom; ++r) {
        const double ya = std::max(top, double(r)), yb = std::min(bottom, double(r + 1));
        const double xa = x0 + (ya - y0) * dxdy, xb = x0 + (yb - y0) * dxdy;
        m_row = r;
        if (down)
            addPiece(xa, ya - r, xb, yb - r);
        else
            addPiece(xb, yb - r, xa, ya - r);
    }
}

bool CoverageFiller::accumulate(const QPainterPath& path)
{
    m_stride = m_area.width() + 2;
    m_acc.assign(size_t(m_stride) * size_t(m_area.height()), 0.0f);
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
            if (i + 2 >= n)
                return false;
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

bool CoverageFiller::fill(QPainter& painter, const QPainterPath& path, const QColor& color, const QRect& visible)
{
    const QRectF bounds = path.controlPointRect();
    if (path.isEmpty())
        return true;
    // Coordinates far off the device are left to the painter, which clips them first.
    const double far = 1e7;
    if (!(bounds.left() > -far && bounds.top() > -far && bounds.right() < far && bounds.bottom() < far))
        return false;
    m_area = bounds.toAlignedRect() & visible;
    if (m_area.isEmpty())
        return true;
    if (qint64(m_area.width()) * m_area.height() > kMaxPixels)
        return false;
    if (!accumulate(path))
        return false;
    const bool oddEven = path.fillRule() == Qt::OddEvenFill;
    // The colour at each of the 256 levels of coverage, premultiplied.
    QRgb shades[256];
    const QRgb full = qPremultiply(color.rgba());
    for (int a = 0; a < 256; ++a) {
        auto scale = [a](uint c) { return (c * uint(a) + 127) / 255; };
        shades[a] = qRgba(int(scale(qRed(full))), int(scale(qGreen(full))), int(scale(qBlue(full))),
                          int(scale(qAlpha(full))));
    }
    const int w = m_area.width(), h = m_area.height();
    if (m_picture.width() < w || m_picture.height() < h)
        m_picture = QImage(std::max(m_picture.width(), w), std::max(m_picture.height(), h),
                           QImage::Format_ARGB32_Premultiplied);
    int minX = w, maxX = -1, minY = h, maxY = -1;
    for (int y = 0; y < h; ++y) {
        const float* acc = m_acc.data() + qsizetype(y) * m_stride;
        QRgb* out = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        float sum = 0;
        int rowMin = w, rowMax = -1;
        for (int x = 0; x < w; ++x) {
            sum += acc[x];
            const int a = level(sum, oddEven);
            out[x] = shades[a];
            if (a) {
                rowMin = std::min(rowMin, x);
                rowMax = x;
            }
        }
        if (rowMax >= 0) {
            minX = std::min(minX, rowMin);
            maxX = std::max(maxX, rowMax);
            minY = std::min(minY, y);
            maxY = y;
        }
    }
    if (maxX < 0)
        return true;
    const QTransform saved = painter.transform();
    painter.resetTransform();
    painter.drawImage(m_area.topLeft() + QPoint(minX, minY), m_picture, QRect(minX, minY, maxX - minX + 1, maxY - minY + 1));
    painter.setTransform(saved);
    return true;
}

std::vector<uint8_t> CoverageFiller::coverage(const QPainterPath& path, const QRect& area)
{
    std::vector<uint8_t> out(size_t(std::max(0, area.width())) * size_t(std::max(0, area.height())), 0);
    m_area = area;
    if (area.isEmpty() || !accumulate(path))
        return out;
    const bool oddEven = path.fillRule() == Qt::OddEvenFill;
    for (int y = 0; y < area.height(); ++y) {
        float sum = 0;
        for (int x = 0; x < area.width(); ++x) {
            sum += m_acc[size_t(y) * size_t(m_stride) + size_t(x)];
            out[size_t(y) * size_t(area.width()) + size_t(x)] = uint8_t(level(sum, oddEven));
        }
    }
    return out;
}

} // namespace swf
