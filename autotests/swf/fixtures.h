/*
 * Builds small SWF movies in memory, so that tests need no files of their own. Shapes, placements
 * and sprites are made as tags, and movie() wraps a list of them in a header and serialises it to
 * bytes. Callers give pixels, which become twips here, 20 to the pixel; moveTo and lineBy take
 * twips directly. Tag order matters: a character is defined before it is placed, and ShowFrame
 * ends each frame.
 */
#pragma once
// Small movies built in code for the player tests.
#include "swf/format/writer.h"

#include <QByteArray>

namespace fixture {

using namespace swf;

inline ShapeRecord moveTo(int x, int y, std::optional<uint32_t> fill0, std::optional<uint32_t> fill1,
                          std::optional<uint32_t> line = std::nullopt)
{
    return ShapeRecord::moveTo(x, y, fill0, fill1, line);
}

inline ShapeRecord lineBy(int dx, int dy) { return ShapeRecord::straight(dx, dy); }

// An axis-aligned rectangle in pixels, drawn clockwise with its fill on fill style 1.
inline DefineShape rect(uint16_t id, int x0, int y0, int x1, int y1, Rgba color)
{
    DefineShape s;
    s.version = 3;
    s.id = id;
    // Stored as x range, then y range, not as two corners.
    s.bounds = {x0 * 20, x1 * 20, y0 * 20, y1 * 20};
    FillStyle f;
    f.color = color;
    s.shape.fillStyles = {f};
    const int w = (x1 - x0) * 20, h = (y1 - y0) * 20;
    s.shape.records = {moveTo(x0 * 20, y0 * 20, std::nullopt, 1u), lineBy(w, 0), lineBy(0, h), lineBy(-w, 0), lineBy(0, -h)};
    return s;
}

inline PlaceObject place(uint16_t depth, uint16_t id, int xPx = 0, int yPx = 0)
{
    PlaceObject p;
    p.depth = depth;
    p.characterId = id;
    Matrix m;
    m.translateX = xPx * 20;
    m.translateY = yPx * 20;
    p.matrix = m;
    return p;
}

// Shifts what already stands at the depth; no character id is set, so the character stays.
inline PlaceObject move(uint16_t depth, int xPx, int yPx)
{
    PlaceObject p;
    p.depth = depth;
    p.move = true;
    Matrix m;
    m.translateX = xPx * 20;
    m.translateY = yPx * 20;
    p.matrix = m;
    return p;
}

inline QByteArray movie(std::vector<Tag> tags, int widthPx = 100, int heightPx = 100, int version = 8,
                        Rgba background = {255, 255, 255, 255})
{
    SwfFile f;
    f.header.version = uint8_t(version);
    f.header.frameSize = {0, widthPx * 20, 0, heightPx * 20};
    // The rate is 8.8 fixed point: 12 frames a second, with the fraction in the low byte.
    f.header.frameRate = 12 << 8;
    int frames = 0;
    for (const Tag& t : tags)
        frames += t.as<ShowFrame>() ? 1 : 0;
    // A movie without ShowFrame still declares one frame.
    f.header.frameCount = uint16_t(std::max(1, frames));
    f.tags.push_back(SetBackgroundColor{background});
    for (Tag& t : tags)
        f.tags.push_back(std::move(t));
    const auto bytes = writeSwf(f);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// A sprite whose frame count is the number of ShowFrame tags it holds.
inline DefineSprite sprite(uint16_t id, std::vector<Tag> tags)
{
    DefineSprite s;
    s.id = id;
    int frames = 0;
    for (const Tag& t : tags)
        frames += t.as<ShowFrame>() ? 1 : 0;
    s.frameCount = uint16_t(frames);
    s.tags = std::move(tags);
    return s;
}

inline PlaceObject named(PlaceObject p, const char* name)
{
    p.name = name;
    return p;
}

} // namespace fixture
