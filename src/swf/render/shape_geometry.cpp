/*
 * Turns a shape's records into paths by replaying them with a pen position and three current style
 * numbers. Each edge is dropped into a bucket for every style it carries, and each new style table
 * opens a fresh group of buckets. Once all records are read, the fill buckets are stitched into
 * closed contours, while line paths are used as they were drawn; bounds and line measures are
 * gathered on the way. Glyphs take the same route with a table of one fill.
 */
#include "swf/render/shape_geometry.h"

#include <algorithm>
#include <unordered_map>

namespace swf {

namespace {

// `ctrl` means something only when `curve` is set. Reversing swaps just the ends, since a
// quadratic curve run backwards has the same control point.
struct Edge {
    QPoint from, ctrl, to;
    bool curve = false;
    Edge reversed() const { return Edge{to, ctrl, from, curve}; }
};

// The inner casts to 32 bits matter: a negative y widened directly would spill ones over x's half.
// (1, -1) gives 0x00000001FFFFFFFF.
uint64_t key(const QPoint& p)
{
    return (uint64_t(uint32_t(p.x())) << 32) | uint32_t(p.y());
}

// The path must already stand at `e.from`, which is not checked or added here.
void addEdge(QPainterPath& path, const Edge& e)
{
    if (e.curve)
        path.quadTo(e.ctrl, e.to);
    else
        path.lineTo(e.to);
}

// Joins edges end to start into closed contours. Edges that do not meet are closed as
// they are, as a player would fill them.
QPainterPath stitch(const std::vector<Edge>& edges, Qt::FillRule rule)
{
    QPainterPath path;
    path.setFillRule(rule);
    // Several edges may leave one point, hence a multimap. Points are whole numbers, so ends meet
    // only when exactly equal.
    std::unordered_multimap<uint64_t, size_t> byStart;
    byStart.reserve(edges.size());
    for (size_t i = 0; i < edges.size(); ++i)
        byStart.emplace(key(edges[i].from), i);
    std::vector<bool> used(edges.size(), false);
    // Hands out an unused edge starting at the point and marks it, or gives -1. As no edge is
    // handed out twice, the walk below must end.
    auto take = [&](const QPoint& at) -> long {
        auto [lo, hi] = byStart.equal_range(key(at));
        for (auto it = lo; it != hi; ++it)
            if (!used[it->second]) {
                used[it->second] = true;
                return long(it->second);
            }
        return -1;
    };
    for (size_t i = 0; i < edges.size(); ++i) {
        if (used[i])
            continue;
        used[i] = true;
        const QPoint start = edges[i].from;
        path.moveTo(start);
        addEdge(path, edges[i]);
        QPoint cur = edges[i].to;
        while (cur != start) {
            const long next = take(cur);
            if (next < 0)
                break;
            addEdge(path, edges[size_t(next)]);
            cur = edges[size_t(next)].to;
        }
        path.closeSubpath();
    }
    return path;
}

struct GroupBuilder {
    std::vector<FillStyle> fillStyles;
    std::vector<LineStyle> lineStyles;
    // Style number n of the records uses slot n - 1 here and in the line vectors; number 0 means
    // no style.
    std::vector<std::vector<Edge>> fillEdges; // per fill style
    std::vector<QPainterPath> linePaths;      // per line style
    std::vector<QPoint> lineEnds;
};

} // namespace

std::shared_ptr<ShapeGeometry> buildShapeGeometry(const Shape& shape, bool windingRule)
{
    auto geo = std::make_shared<ShapeGeometry>();
    const Qt::FillRule rule = windingRule ? Qt::WindingFill : Qt::OddEvenFill;
    std::vector<GroupBuilder> groups(1);
    groups[0].fillStyles = shape.fillStyles;
    groups[0].lineStyles = shape.lineStyles;
    auto reset = [](GroupBuilder& g) {
        g.fillEdges.assign(g.fillStyles.size(), {});
        g.linePaths.assign(g.lineStyles.size(), {});
        // A point no drawing is expected to reach, so that a style's first edge starts with a
        // move.
        g.lineEnds.assign(g.lineStyles.size(), QPoint(INT_MIN, INT_MIN));
    };
    reset(groups[0]);

    QPoint pos;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    for (const ShapeRecord& r : shape.records) {
        if (r.kind == ShapeRecord::StyleChange) {
            if (r.hasNewStyles) {
                // New tables must be in place before the numbers below are read, because numbers
                // in the same record refer to them. The pen position carries over.
                groups.emplace_back();
                groups.back().fillStyles = r.fillStyles;
                groups.back().lineStyles = r.lineStyles;
                reset(groups.back());
                fill0 = fill1 = line = 0;
            }
            // Moves are absolute, unlike the edges' deltas.
            if (r.hasMove)
                pos = QPoint(r.moveX, r.moveY);
            // An absent number keeps the style in effect, while a present 0 switches it off.
            if (r.fill0)
                fill0 = *r.fill0;
            if (r.fill1)
                fill1 = *r.fill1;
            if (r.line)
                line = *r.line;
            continue;
        }
        Edge e;
        e.from = pos;
        if (r.kind == ShapeRecord::StraightEdge) {
            e.to = pos + QPoint(r.dx, r.dy);
        } else {
            e.curve = true;
            // The end is relative to the control point, not to the start: from (0, 0), deltas (10,
            // 0) and (0, 10) end at (10, 10).
            e.ctrl = pos + QPoint(r.dx, r.dy);
            e.to = e.ctrl + QPoint(r.anchorDx, r.anchorDy);
        }
        pos = e.to;
        GroupBuilder& g = groups.back();
        // Indexes past the table are ignored, as players do.
        if (fill0 && fill0 <= g.fillEdges.size())
            g.fillEdges[fill0 - 1].push_back(e.reversed());
        // Side 1 keeps the drawn direction and side 0 takes the reverse, so the edges around one
        // fill run the same way and can be chained. An edge between two fills goes to both.
        if (fill1 && fill1 <= g.fillEdges.size())
            g.fillEdges[fill1 - 1].push_back(e);
        if (line && line <= g.linePaths.size()) {
            QPainterPath& p = g.linePaths[line - 1];
            // Moving only when the pen has jumped keeps touching edges in one subpath, so they are
            // joined rather than capped.
            if (g.lineEnds[line - 1] != e.from)
                p.moveTo(e.from);
            addEdge(p, e);
            g.lineEnds[line - 1] = e.to;
        }
    }

    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    for (GroupBuilder& g : groups) {
        ShapeGeometry::Group out;
        for (size_t i = 0; i < g.fillEdges.size(); ++i) {
            if (g.fillEdges[i].empty())
                continue;
            QPainterPath p = stitch(g.fillEdges[i], rule);
            geo->bounds |= p.boundingRect();
            geo->pathBounds |= p.boundingRect();
            outline.addPath(p);
            geo->linearLightGradients = geo->linearLightGradients || g.fillStyles[i].gradient.interpolationMode == 1;
            // The path is moved away here, so its bounds and outline must be taken before.
            out.fills.push_back({g.fillStyles[i], std::move(p)});
        }
        for (size_t i = 0; i < g.linePaths.size(); ++i) {
            if (g.linePaths[i].isEmpty())
                continue;
            const double half = g.lineStyles[i].width / 2.0;
            geo->bounds |= g.linePaths[i].boundingRect().adjusted(-half, -half, half, half);
            geo->pathBounds |= g.linePaths[i].boundingRect();
            const LineStyle& s = g.lineStyles[i];
            geo->maxLineWidth = std::max(geo->maxLineWidth, double(s.width));
            // A miter reaches miterLimit widths from the join; a square cap sqrt(2) halves.
            const double reach = s.join == 2 ? 2.0 * std::max(1.0, s.miterLimit / 256.0) : 1.5;
            // Counted in half widths: a mitered line with a limit of 768 gives 2 * 3 = 6. The
            // largest over all lines is kept, whichever line is widest.
            geo->lineReach = std::max(geo->lineReach, reach);
            geo->scaleFreeLines = geo->scaleFreeLines || s.noHScale || s.noVScale;
            geo->linearLightGradients = geo->linearLightGradients || (s.fill && s.fill->gradient.interpolationMode == 1);
            out.lines.push_back({g.lineStyles[i], std::move(g.linePaths[i]), nullptr});
        }
        // Groups that drew nothing are dropped, so groups need not match the style tables one to
        // one.
        if (!out.fills.empty() || !out.lines.empty())
            geo->groups.push_back(std::move(out));
    }
    geo->outline = outline;
    return geo;
}

QPainterPath glyphPath(const Shape& shape)
{
    // Glyph edges name fill style 1 on one side, as shapes do; a table with one style lets
    // the shape rules orient them, so holes come out right whichever side was used.
    Shape withStyle = shape;
    // With one entry, edges naming a higher style number are ignored.
    withStyle.fillStyles = {FillStyle{}};
    withStyle.lineStyles.clear();
    const auto geo = buildShapeGeometry(withStyle, false);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const auto& g : geo->groups)
        for (const auto& f : g.fills)
            path.addPath(f.path);
    return path;
}

} // namespace swf
