#pragma once
// Plain data of a movie file: what the reader produces and the writer consumes.
// Values are kept as stored (twips, 16.16 and 8.8 fixed point) so that reading what was
// written gives back exactly the same records.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace swf {

using Fixed16 = int32_t; // 16.16 fixed point
using Fixed8 = int16_t;  // 8.8 fixed point

struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool operator==(const Rect&) const = default;
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

struct Matrix {
    Fixed16 scaleX = 1 << 16, scaleY = 1 << 16;
    Fixed16 rotateSkew0 = 0, rotateSkew1 = 0;
    int32_t translateX = 0, translateY = 0; // twips
    bool operator==(const Matrix&) const = default;
};

// Multipliers in 8.8 (256 = 1.0), additions in colour units.
struct CxForm {
    Fixed8 rMul = 256, gMul = 256, bMul = 256, aMul = 256;
    int16_t rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;
    bool operator==(const CxForm&) const = default;
};

struct GradRecord {
    uint8_t ratio = 0;
    Rgba color;
    bool operator==(const GradRecord&) const = default;
};

struct Gradient {
    uint8_t spreadMode = 0;        // 0 pad, 1 reflect, 2 repeat
    uint8_t interpolationMode = 0; // 0 normal RGB, 1 linear RGB
    std::vector<GradRecord> records;
    Fixed8 focalPoint = 0;         // focal gradients only
    bool operator==(const Gradient&) const = default;
};

struct FillStyle {
    enum Type : uint8_t {
        Solid = 0x00, Linear = 0x10, Radial = 0x12, Focal = 0x13,
        RepeatingBitmap = 0x40, ClippedBitmap = 0x41,
        NonSmoothedRepeatingBitmap = 0x42, NonSmoothedClippedBitmap = 0x43
    };
    uint8_t type = Solid;
    Rgba color;
    Matrix matrix;     // gradients and bitmaps
    Gradient gradient;
    uint16_t bitmapId = 0;
    bool operator==(const FillStyle&) const = default;
};

struct LineStyle {
    uint16_t width = 20; // twips
    Rgba color;
    // Second form of line style (shapes of the fourth kind).
    uint8_t startCap = 0, endCap = 0; // 0 round, 1 none, 2 square
    uint8_t join = 0;                 // 0 round, 1 bevel, 2 miter
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    Fixed8 miterLimit = 3 << 8;
    std::optional<FillStyle> fill;    // a line painted with a fill instead of a colour
    bool operator==(const LineStyle&) const = default;
};

struct ShapeRecord {
    enum Kind : uint8_t { StyleChange, StraightEdge, CurvedEdge };
    Kind kind = StyleChange;
    // Style change
    bool hasMove = false;
    int32_t moveX = 0, moveY = 0;
    std::optional<uint32_t> fill0, fill1, line; // style indexes, 1-based, 0 = none
    bool hasNewStyles = false;
    std::vector<FillStyle> fillStyles;
    std::vector<LineStyle> lineStyles;
    // Edges: deltas in twips; a curve goes through its control point.
    int32_t dx = 0, dy = 0;        // straight: delta; curve: control delta
    int32_t anchorDx = 0, anchorDy = 0;
    bool operator==(const ShapeRecord&) const = default;

    // The records authors write most, for movies built in code.
    static ShapeRecord moveTo(int32_t x, int32_t y, std::optional<uint32_t> fill0 = std::nullopt,
                              std::optional<uint32_t> fill1 = std::nullopt,
                              std::optional<uint32_t> line = std::nullopt)
    {
        ShapeRecord r;
        r.hasMove = true;
        r.moveX = x;
        r.moveY = y;
        r.fill0 = fill0;
        r.fill1 = fill1;
        r.line = line;
        return r;
    }
    static ShapeRecord straight(int32_t dx, int32_t dy)
    {
        ShapeRecord r;
        r.kind = StraightEdge;
        r.dx = dx;
        r.dy = dy;
        return r;
    }
    static ShapeRecord curved(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy)
    {
        ShapeRecord r;
        r.kind = CurvedEdge;
        r.dx = controlDx;
        r.dy = controlDy;
        r.anchorDx = anchorDx;
        r.anchorDy = anchorDy;
        return r;
    }
};

struct Shape {
    std::vector<FillStyle> fillStyles;
    std::vector<LineStyle> lineStyles;
    std::vector<ShapeRecord> records;
    bool operator==(const Shape&) const = default;
};

struct ClipAction {
    uint32_t events = 0;
    uint8_t keyCode = 0;
    std::vector<uint8_t> actions;
    bool operator==(const ClipAction&) const = default;
};

struct Filter {
    uint8_t id = 0;
    std::vector<uint8_t> bytes; // kept raw: parsed only to find its length
    bool operator==(const Filter&) const = default;
};

struct ButtonRecord {
    uint8_t states = 0; // bit 0 up, 1 over, 2 down, 3 hit
    uint16_t characterId = 0;
    uint16_t depth = 0;
    Matrix matrix;
    std::optional<CxForm> cxform; // second kind of button only
    std::vector<Filter> filters;
    std::optional<uint8_t> blendMode;
    bool operator==(const ButtonRecord&) const = default;
};

struct ButtonCondAction {
    uint16_t conditions = 0; // event bits and key code (bits 9..15)
    std::vector<uint8_t> actions;
    bool operator==(const ButtonCondAction&) const = default;
};

struct MorphFillStyle {
    uint8_t type = FillStyle::Solid;
    Rgba startColor, endColor;
    Matrix startMatrix, endMatrix;
    uint8_t spreadMode = 0, interpolationMode = 0;
    std::vector<GradRecord> startRecords, endRecords;
    Fixed8 startFocal = 0, endFocal = 0;
    uint16_t bitmapId = 0;
    bool operator==(const MorphFillStyle&) const = default;
};

struct MorphLineStyle {
    uint16_t startWidth = 20, endWidth = 20;
    Rgba startColor, endColor;
    uint8_t startCap = 0, endCap = 0, join = 0;
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    Fixed8 miterLimit = 3 << 8;
    std::optional<MorphFillStyle> fill;
    bool operator==(const MorphLineStyle&) const = default;
};

struct TextRecord {
    std::optional<uint16_t> fontId;
    std::optional<Rgba> color;
    std::optional<int16_t> xOffset, yOffset;
    uint16_t height = 0; // present with fontId
    struct Glyph { uint32_t index = 0; int32_t advance = 0; bool operator==(const Glyph&) const = default; };
    std::vector<Glyph> glyphs;
    bool operator==(const TextRecord&) const = default;
};

struct KerningRecord {
    uint16_t code1 = 0, code2 = 0;
    int16_t adjustment = 0;
    bool operator==(const KerningRecord&) const = default;
};

} // namespace swf
