/*
 * Blends the start and end forms of a morph into one ordinary shape for a given t. Fill and line
 * styles are blended entry by entry, then the two edge lists are walked in step. The walk keeps an
 * absolute pen for the start, one for the end and one for the output. Points are blended as
 * absolute positions and written back as steps from the output pen, so the pens must move on
 * together after an edge.
 */
#include "swf/render/morph.h"

#include <algorithm>
#include <cmath>

namespace swf {

namespace {

int32_t lerpI(int32_t a, int32_t b, double t)
{
    // Widening b to double first keeps the difference from overflowing 32 bits. Halves round away
    // from zero: 10 to 15 at 0.5 gives 12.5, stored as 13.
    return int32_t(std::lround(a + (double(b) - a) * t));
}

uint8_t lerpB(uint8_t a, uint8_t b, double t)
{
    return uint8_t(std::clamp<long>(std::lround(a + (double(b) - a) * t), 0, 255));
}

Rgba lerpC(const Rgba& a, const Rgba& b, double t)
{
    return {lerpB(a.r, b.r, t), lerpB(a.g, b.g, t), lerpB(a.b, b.b, t), lerpB(a.a, b.a, t)};
}

Matrix lerpM(const Matrix& a, const Matrix& b, double t)
{
    return {lerpI(a.scaleX, b.scaleX, t), lerpI(a.scaleY, b.scaleY, t), lerpI(a.rotateSkew0, b.rotateSkew0, t),
            lerpI(a.rotateSkew1, b.rotateSkew1, t), lerpI(a.translateX, b.translateX, t),
            lerpI(a.translateY, b.translateY, t)};
}

FillStyle fillAt(const MorphFillStyle& m, double t)
{
    FillStyle f;
    f.type = m.type;
    f.color = lerpC(m.startColor, m.endColor, t);
    f.matrix = lerpM(m.startMatrix, m.endMatrix, t);
    f.bitmapId = m.bitmapId;
    f.gradient.spreadMode = m.spreadMode;
    f.gradient.interpolationMode = m.interpolationMode;
    f.gradient.focalPoint = Fixed8(lerpI(m.startFocal, m.endFocal, t));
    for (size_t i = 0; i < m.startRecords.size(); ++i) {
        const GradRecord& a = m.startRecords[i];
        // A start record without a partner is blended with itself and so stays constant; surplus
        // end records are dropped.
        const GradRecord& b = i < m.endRecords.size() ? m.endRecords[i] : a;
        f.gradient.records.push_back({lerpB(a.ratio, b.ratio, t), lerpC(a.color, b.color, t)});
    }
    return f;
}


} // namespace

Shape interpolateMorph(const DefineMorphShape& m, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    Shape s;
    for (const MorphFillStyle& f : m.fillStyles)
        s.fillStyles.push_back(fillAt(f, t));
    for (const MorphLineStyle& l : m.lineStyles) {
        LineStyle o;
        o.width = uint16_t(lerpI(l.startWidth, l.endWidth, t));
        o.color = lerpC(l.startColor, l.endColor, t);
        o.startCap = l.startCap;
        o.endCap = l.endCap;
        o.join = l.join;
        o.noHScale = l.noHScale;
        o.noVScale = l.noVScale;
        o.miterLimit = l.miterLimit;
        if (l.fill)
            o.fill = fillAt(*l.fill, t);
        s.lineStyles.push_back(o);
    }

    // Walk both edge lists together; the end list carries moves but no styles.
    size_t j = 0;
    const auto& end = m.endEdges;
    int64_t sx = 0, sy = 0, ex = 0, ey = 0; // absolute pens of start and end
    // Steps are taken from this rounded pen so that rounding cannot pile up. With steps of 1 and 2
    // at t 0.5, the points 1.5, 3 and 4.5 round to 2, 3 and 5, giving steps 2, 1, 2; rounding each
    // step alone would end at 6.
    int32_t ox = 0, oy = 0;                  // pen of the output (rounded)
    // Leaves j on the next end edge or past the list; of several moves in a row, the last wins.
    auto takeEndMoves = [&]() {
        while (j < end.size() && end[j].kind == ShapeRecord::StyleChange) {
            if (end[j].hasMove) {
                ex = end[j].moveX;
                ey = end[j].moveY;
            }
            ++j;
        }
    };
    for (const ShapeRecord& r : m.startEdges) {
        if (r.kind == ShapeRecord::StyleChange) {
            ShapeRecord out = r;
            if (r.hasMove) {
                sx = r.moveX;
                sy = r.moveY;
                // The matching move in the end shape, if the next end record is one.
                if (j < end.size() && end[j].kind == ShapeRecord::StyleChange) {
                    takeEndMoves();
                } else {
                    // Without a partner, the contour starts at the same point for any t.
                    ex = sx;
                    ey = sy;
                }
                out.moveX = lerpI(int32_t(sx), int32_t(ex), t);
                out.moveY = lerpI(int32_t(sy), int32_t(ey), t);
                ox = out.moveX;
                oy = out.moveY;
            }
            s.records.push_back(std::move(out));
            continue;
        }
        // The end list may have style changes where the start has none; they must be passed before
        // an edge is paired.
        takeEndMoves();
        // Once the end list runs out, the start edge stands in, drawn from the end pen.
        const ShapeRecord* e = j < end.size() ? &end[j++] : &r;
        auto controlOf = [](const ShapeRecord& rec, int64_t px, int64_t py, int64_t& cx, int64_t& cy, int64_t& ax, int64_t& ay) {
            if (rec.kind == ShapeRecord::CurvedEdge) {
                cx = px + rec.dx;
                cy = py + rec.dy;
                ax = cx + rec.anchorDx;
                ay = cy + rec.anchorDy;
            } else {
                ax = px + rec.dx;
                ay = py + rec.dy;
                // A control point halfway along leaves a line straight, which lets it be blended
                // with a curve.
                cx = (px + ax) / 2;
                cy = (py + ay) / 2;
            }
        };
        int64_t scx, scy, sax, say, ecx, ecy, eax, eay;
        controlOf(r, sx, sy, scx, scy, sax, say);
        controlOf(*e, ex, ey, ecx, ecy, eax, eay);
        const int32_t ax = lerpI(int32_t(sax), int32_t(eax), t), ay = lerpI(int32_t(say), int32_t(eay), t);
        ShapeRecord out;
        if (r.kind == ShapeRecord::StraightEdge && e->kind == ShapeRecord::StraightEdge) {
            out.kind = ShapeRecord::StraightEdge;
            out.dx = ax - ox;
            out.dy = ay - oy;
        } else {
            out.kind = ShapeRecord::CurvedEdge;
            const int32_t cx = lerpI(int32_t(scx), int32_t(ecx), t), cy = lerpI(int32_t(scy), int32_t(ecy), t);
            out.dx = cx - ox;
            out.dy = cy - oy;
            // Measured from the rounded control point, so both steps together land exactly on ax,
            // ay.
            out.anchorDx = ax - cx;
            out.anchorDy = ay - cy;
        }
        s.records.push_back(out);
        sx = sax;
        sy = say;
        ex = eax;
        ey = eay;
        ox = ax;
        oy = ay;
    }
    return s;
}

} // namespace swf
