#pragma once
// Nine-slice scaling. A sprite or button with a grid lays out the shapes directly in it by
// the grid when it is scaled: the corners keep their size, the top and bottom edges stretch
// across only, the left and right edges up and down only, and the middle both ways. The
// regions reach out to the object's content bounds. Its clips, text and bitmaps scale as
// usual. When the object is drawn smaller than its corners need, the corners shrink
// together until they meet.
//
// Shapes are laid out point by point, control points included, so a curve crossing a grid
// line bends rather than splitting; that is how such a shape looks in the player the
// format was made for, where authoring tools cut curves at the grid lines beforehand.
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <optional>

namespace swf {

class DisplayObject;
struct ShapeGeometry;

class ScaleGrid {
public:
    // The grid the object is drawn with at its present matrix; none when it has no grid,
    // its grid is empty, inverted or lies outside its content, the object is rotated or
    // skewed (a turned object scales plainly), or it is not scaled at all.
    static std::optional<ScaleGrid> of(const DisplayObject& object);
    // The layout of the object's bounds `content` by `grid` at scales sx, sy (the object's
    // own matrix, no rotation); none when the grid cannot be used.
    static std::optional<ScaleGrid> make(const QRectF& grid, const QRectF& content, double sx, double sy);

    // Where a point of the object's space goes, in the object's space multiplied by its
    // own scale: drawn with unscale() before the object's matrix it lands in place.
    QPointF map(const QPointF& p) const { return {m_x.map(p.x()), m_y.map(p.y())}; }
    // Undoes the object's scale. Line widths drawn under it keep their size, as an
    // object laid out by a grid keeps its outline as thin as drawn.
    QTransform unscale() const { return QTransform::fromScale(1 / m_x.scale, 1 / m_y.scale); }
    // A point of the object's own space in the units of map(), where unscale() took it from:
    // what is tested against shapes laid out by apply().
    QPointF scaled(const QPointF& p) const { return {p.x() * m_x.scale, p.y() * m_y.scale}; }
    // A shape placed in the object by `placement`, laid out by the grid, in the units of
    // map(). Gradient and bitmap fills stretch with their shapes.
    std::shared_ptr<ShapeGeometry> apply(const ShapeGeometry& geo, const QTransform& placement) const;
    // Whether `child` is one of the shapes the grid of the object holding it lays out: the
    // shapes and morphs right below it. Clips, text and bitmaps scale as usual.
    static bool laysOut(const DisplayObject& child);
    // Changes whenever the layout does.
    uint64_t signature() const;

private:
    struct Axis {
        double lo = 0, hi = 0;         // content bounds
        double gridLo = 0, gridHi = 0; // the middle region, within the bounds
        double scale = 1;
        double map(double v) const;
    };
    static std::optional<Axis> axis(double gridLo, double gridHi, double lo, double hi, double scale);
    Axis m_x, m_y;
};

} // namespace swf
