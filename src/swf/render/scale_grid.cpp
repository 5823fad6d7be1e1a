#include "swf/render/scale_grid.h"
#include "swf/player/display_object.h"
#include "swf/render/hasher.h"
#include "swf/render/shape_geometry.h"

#include <algorithm>
#include <cmath>

namespace swf {

namespace {

Matrix toMatrix(const QTransform& t)
{
    auto fixed = [](double v) { return Fixed16(std::clamp(std::llround(v * 65536.0), -(1ll << 31), (1ll << 31) - 1)); };
    auto twips = [](double v) { return int32_t(std::clamp(std::llround(v), -(1ll << 31), (1ll << 31) - 1)); };
    Matrix m;
    m.scaleX = fixed(t.m11());
    m.rotateSkew0 = fixed(t.m12());
    m.rotateSkew1 = fixed(t.m21());
    m.scaleY = fixed(t.m22());
    m.translateX = twips(t.dx());
    m.translateY = twips(t.dy());
    return m;
}

// The straight-line stand-in for the layout over `area` (laid out), for what a path's
// points alone cannot carry: a gradient or bitmap stretched the way its shape was.
QTransform stretchOf(const QRectF& area, const QRectF& laidOut)
{
    if (area.width() <= 0 || area.height() <= 0)
        return QTransform::fromTranslate(laidOut.left() - area.left(), laidOut.top() - area.top());
    const double sx = laidOut.width() / area.width(), sy = laidOut.height() / area.height();
    return QTransform(sx, 0, 0, sy, laidOut.left() - area.left() * sx, laidOut.top() - area.top() * sy);
}

} // namespace

double ScaleGrid::Axis::map(double v) const
{
    const double left = gridLo - lo, right = hi - gridHi;
    const double full = scale * (hi - lo);
    if (left + right <= full) {
        if (v <= gridLo)
            return scale * lo + (v - lo);
        if (v >= gridHi)
            return scale * hi - (hi - v);
        return scale * lo + left + (v - gridLo) * (full - left - right) / (gridHi - gridLo);
    }
    // Too small for the corners: they share what room there is and the middle vanishes.
    const double k = full / (left + right);
    if (v <= gridLo)
        return scale * lo + (v - lo) * k;
    if (v >= gridHi)
        return scale * hi - (hi - v) * k;
    return scale * lo + left * k;
}

std::optional<ScaleGrid::Axis> ScaleGrid::axis(double gridLo, double gridHi, double lo, double hi, double scale)
{
    // The middle must be at least a twip across; a grid reaching past the content ends at
    // its edge, and one that misses it altogether has nothing to lay out.
    if (!(gridHi - gridLo >= 1) || !(hi > lo) || !(scale > 1e-9) || !std::isfinite(scale))
        return std::nullopt;
    Axis a;
    a.lo = lo;
    a.hi = hi;
    a.gridLo = std::max(gridLo, lo);
    a.gridHi = std::min(gridHi, hi);
    a.scale = scale;
    if (!(a.gridHi > a.gridLo))
        return std::nullopt;
    return a;
}

std::optional<ScaleGrid> ScaleGrid::make(const QRectF& grid, const QRectF& content, double sx, double sy)
{
    const auto x = axis(grid.left(), grid.right(), content.left(), content.right(), sx);
    const auto y = axis(grid.top(), grid.bottom(), content.top(), content.bottom(), sy);
    if (!x || !y)
        return std::nullopt;
    ScaleGrid g;
    g.m_x = *x;
    g.m_y = *y;
    return g;
}

std::optional<ScaleGrid> ScaleGrid::of(const DisplayObject& object)
{
    const auto& grid = object.scale9Grid();
    if (!grid || (object.kind() != DisplayObject::Kind::MovieClip && object.kind() != DisplayObject::Kind::Button))
        return std::nullopt;
    const QTransform& m = object.matrix();
    // A turn a script made back to where it started leaves rounding behind, not a turn.
    if (std::abs(m.m12()) > 1e-9 || std::abs(m.m21()) > 1e-9)
        return std::nullopt;
    const double sx = std::abs(m.m11()), sy = std::abs(m.m22());
    if (sx == 1 && sy == 1)
        return std::nullopt;
    return make(*grid, object.localBounds(), sx, sy);
}

bool ScaleGrid::laysOut(const DisplayObject& child)
{
    return child.container()
           && (child.kind() == DisplayObject::Kind::Shape || child.kind() == DisplayObject::Kind::MorphShape);
}

std::shared_ptr<ShapeGeometry> ScaleGrid::apply(const ShapeGeometry& geo, const QTransform& placement) const
{
    auto out = std::make_shared<ShapeGeometry>();
    out->linearLightGradients = geo.linearLightGradients;
    out->scaleFreeLines = geo.scaleFreeLines;
    out->lineReach = geo.lineReach;
    auto layOut = [&](const QPainterPath& path) {
        QPainterPath placed = placement.map(path);
        for (int i = 0; i < placed.elementCount(); ++i) {
            const QPainterPath::Element e = placed.elementAt(i);
            const QPointF p = map(QPointF(e.x, e.y));
            placed.setElementPositionAt(i, p.x(), p.y());
        }
        return placed;
    };
    auto fillLaidOut = [&](FillStyle style, const QPainterPath& path, const QPainterPath& laidOut) {
        if (style.type != FillStyle::Solid) {
            const QTransform stretch = stretchOf(placement.mapRect(path.boundingRect()), laidOut.boundingRect());
            style.matrix = toMatrix(toTransform(style.matrix) * placement * stretch);
        }
        return style;
    };
    // Lines keep their drawn width, though the shape's own placement in the object still
    // widens or narrows them as it would without a grid.
    const double placedWidth = std::sqrt(std::abs(placement.determinant()));
    for (const ShapeGeometry::Group& g : geo.groups) {
        ShapeGeometry::Group group;
        for (const ShapeGeometry::FillPart& f : g.fills) {
            QPainterPath p = layOut(f.path);
            out->pathBounds |= p.boundingRect();
            group.fills.push_back({fillLaidOut(f.style, f.path, p), std::move(p)});
        }
        for (const ShapeGeometry::LinePart& l : g.lines) {
            QPainterPath p = layOut(l.path);
            LineStyle style = l.style;
            style.width = uint16_t(std::clamp(std::lround(style.width * placedWidth), 0l, 65535l));
            if (style.fill)
                style.fill = fillLaidOut(*style.fill, l.path, p);
            out->pathBounds |= p.boundingRect();
            out->maxLineWidth = std::max(out->maxLineWidth, double(style.width));
            group.lines.push_back({std::move(style), std::move(p), nullptr});
        }
        out->groups.push_back(std::move(group));
    }
    const double half = out->maxLineWidth / 2;
    out->bounds = out->pathBounds.adjusted(-half, -half, half, half);
    out->outline = layOut(geo.outline);
    out->outline.setFillRule(Qt::WindingFill);
    return out;
}

uint64_t ScaleGrid::signature() const
{
    Hasher h;
    for (double v : {m_x.lo, m_x.hi, m_x.gridLo, m_x.gridHi, m_x.scale, m_y.lo, m_y.hi, m_y.gridLo, m_y.gridHi, m_y.scale})
        h.add(v);
    return h.h;
}

} // namespace swf
