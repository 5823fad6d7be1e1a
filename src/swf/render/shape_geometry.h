#pragma once
// A shape's records turned into paintable paths, once per shape: each fill style gets the
// closed contours of the edges that carry it on either side, each line style the edges
// drawn with it. Coordinates stay in twips.
#include "swf/format/types.h"

#include <QPainterPath>
#include <memory>
#include <vector>

namespace swf {

struct ShapeGeometry {
    struct FillPart {
        FillStyle style;
        QPainterPath path;
    };
    struct LinePart {
        LineStyle style;
        QPainterPath path;
        // The area the line covers at its own width, in the shape's coordinates: the same
        // at every scale and place, so it is worked out once, when first drawn.
        mutable std::shared_ptr<const QPainterPath> outline;
    };
    // Styles are grouped as the records introduce them; a group's lines lie above its fills.
    struct Group {
        std::vector<FillPart> fills;
        std::vector<LinePart> lines;
    };
    std::vector<Group> groups;
    // Twips; includes half of each line's stated width.
    QRectF bounds;
    // The same without the lines' widths, and what the widest line may add around it once
    // its width is known on the device: miter joins and square caps reach further than
    // half the width.
    QRectF pathBounds;
    double maxLineWidth = 0;    // twips
    double lineReach = 0;       // multiple of half the widest line's device width
    bool scaleFreeLines = false; // some line keeps its width whatever the scale
    // Some gradient blends its colours in linear light, where a colour transform applied
    // to the finished picture gives other colours than one applied to the gradient's stops.
    bool linearLightGradients = false;
    // Union of all filled areas, for masks and the mouse.
    QPainterPath outline;
};

// windingRule: fill with the non-zero rule (the fourth kind of shape may ask for it);
// otherwise overlapping contours of one style cancel out (even-odd).
std::shared_ptr<ShapeGeometry> buildShapeGeometry(const Shape& shape, bool windingRule);
// Glyph outlines as one path.
QPainterPath glyphPath(const Shape& shape);

} // namespace swf
