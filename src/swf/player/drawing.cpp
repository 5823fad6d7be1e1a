#include "swf/player/drawing.h"
#include "swf/render/shape_geometry.h"

#include <cmath>

namespace swf {

void Drawing::clear()
{
    *this = Drawing();
}

void Drawing::styleChange(bool move)
{
    ShapeRecord r;
    r.hasMove = move;
    r.moveX = m_x;
    r.moveY = m_y;
    r.fill0 = m_fill;
    r.fill1 = 0u;
    r.line = m_line;
    m_shape.records.push_back(r);
    m_geometry.reset();
}

void Drawing::lineStyle(double thickness, const Rgba& color)
{
    lineStyle(thickness, color, LineStyle());
}

void Drawing::lineGradient(const FillStyle& fill)
{
    if (m_line == 0)
        return;
    LineStyle s = m_shape.lineStyles[m_line - 1];
    s.fill = fill;
    m_shape.lineStyles.push_back(s);
    m_line = uint32_t(m_shape.lineStyles.size());
    styleChange(false);
}

void Drawing::lineStyle(double thickness, const Rgba& color, const LineStyle& style)
{
    if (thickness < 0 || std::isnan(thickness)) {
        m_line = 0;
    } else {
        LineStyle s = style;
        s.fill.reset();
        // Thickness 0 is the thinnest line the device can show.
        s.width = uint16_t(std::lround(std::min(thickness, 255.0) * 20.0));
        s.color = color;
        m_shape.lineStyles.push_back(s);
        m_line = uint32_t(m_shape.lineStyles.size());
    }
    styleChange(false);
}

void Drawing::closeFill()
{
    if (!m_fillOpen)
        return;
    // An open fill is closed with a straight edge back to where it began, drawn with the
    // line style in effect like any other edge.
    if (m_x != m_fillStartX || m_y != m_fillStartY) {
        m_shape.records.push_back(ShapeRecord::straight(m_fillStartX - m_x, m_fillStartY - m_y));
        m_x = m_fillStartX;
        m_y = m_fillStartY;
        m_geometry.reset();
    }
    m_fillOpen = false;
}

void Drawing::beginFill(const FillStyle& fill)
{
    closeFill();
    m_shape.fillStyles.push_back(fill);
    m_fill = uint32_t(m_shape.fillStyles.size());
    m_fillOpen = true;
    m_fillStartX = m_x;
    m_fillStartY = m_y;
    styleChange(true);
}

void Drawing::endFill()
{
    closeFill();
    m_fill = 0;
    styleChange(false);
}

void Drawing::moveTo(double x, double y)
{
    // Moving the pen inside a fill closes the contour drawn so far and starts another.
    const bool inFill = m_fillOpen;
    closeFill();
    m_x = tw(x);
    m_y = tw(y);
    if (inFill) {
        m_fillOpen = true;
        m_fillStartX = m_x;
        m_fillStartY = m_y;
    }
    styleChange(true);
}

void Drawing::lineTo(double x, double y)
{
    const int32_t nx = tw(x), ny = tw(y);
    m_shape.records.push_back(ShapeRecord::straight(nx - m_x, ny - m_y));
    m_x = nx;
    m_y = ny;
    m_geometry.reset();
}

void Drawing::curveTo(double cx, double cy, double x, double y)
{
    const int32_t ccx = tw(cx), ccy = tw(cy), nx = tw(x), ny = tw(y);
    m_shape.records.push_back(ShapeRecord::curved(ccx - m_x, ccy - m_y, nx - ccx, ny - ccy));
    m_x = nx;
    m_y = ny;
    m_geometry.reset();
}

std::shared_ptr<const ShapeGeometry> Drawing::geometry() const
{
    if (!m_geometry) {
        // A fill still open is shown closed, as it will be.
        Drawing closed = *this;
        closed.m_geometry.reset();
        closed.closeFill();
        m_geometry = buildShapeGeometry(closed.m_shape, false);
    }
    return m_geometry;
}

QRectF Drawing::bounds() const
{
    return isEmpty() ? QRectF() : geometry()->bounds;
}

} // namespace swf
