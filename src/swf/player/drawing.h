#pragma once
// What a script drew into a clip with the drawing API: lines, solid and gradient fills,
// kept as a shape of the movie's own kind so the renderer draws it like any other shape,
// below the clip's children.
#include "swf/format/types.h"

#include <QRectF>
#include <memory>

namespace swf {

struct ShapeGeometry;

class Drawing {
public:
    void clear();
    // thickness in pixels; negative: no line from here on.
    void lineStyle(double thickness, const Rgba& color);
    // The same with the ends, joins and scaling of `style` (its width and colour are ignored).
    void lineStyle(double thickness, const Rgba& color, const LineStyle& style);
    // Paints the current line with a gradient from here on; nothing without a line.
    void lineGradient(const FillStyle& fill);
    void beginFill(const FillStyle& fill);
    void endFill();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double cx, double cy, double x, double y);

    bool isEmpty() const { return m_shape.records.empty(); }
    // Built once per change.
    std::shared_ptr<const ShapeGeometry> geometry() const;
    QRectF bounds() const; // twips, lines included

private:
    void closeFill();
    void styleChange(bool move);
    int32_t tw(double px) const { return int32_t(std::lround(px * 20.0)); }

    Shape m_shape;
    uint32_t m_fill = 0, m_line = 0; // current style indexes, 0 none
    int32_t m_x = 0, m_y = 0;        // pen, twips
    int32_t m_fillStartX = 0, m_fillStartY = 0;
    bool m_fillOpen = false;
    mutable std::shared_ptr<const ShapeGeometry> m_geometry;
};

} // namespace swf
