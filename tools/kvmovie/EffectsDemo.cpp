/*
 * Builds a short demo movie in memory as a list of tags: a streamed tone, three shapes, a text
 * field, two filters and a blend mode. Characters are defined first, because the placements that
 * follow refer to them by id, and the loop at the end then adds the tags of each frame. Sizes and
 * positions come mostly from EffectsDemoLayout in pixels and are turned into twips, 20 to the
 * pixel. Nothing is written to disk here; the caller gets the finished structure.
 */
#include "EffectsDemo.h"
#include "Scene.h"

#include <cmath>

namespace kvm {

namespace {

using L = EffectsDemoLayout;

// These two tags are added as UnknownTag with a body built by hand, so their bytes must already be
// in file order.
enum : uint16_t { SoundStreamBlockCode = 19, SoundStreamHead2Code = 45 };

// Collects little-endian fields for tag bodies and filters. Each call returns the object, so a
// record can be written as one chain.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(int v) { b.push_back(uint8_t(v)); return *this; }
    Bytes& u16(int v) { return u8(v & 0xff).u8((v >> 8) & 0xff); }
    Bytes& fixed(double v)
    {
        // 16.16 fixed point: 8 becomes 0x00080000 and is stored as 00 00 08 00.
        const auto x = uint32_t(int32_t(std::lround(v * 65536)));
        return u16(int(x & 0xffff)).u16(int(x >> 16));
    }
    // 8.8 fixed point: 1 becomes 0x0100 and is stored as 00 01.
    Bytes& fixed8(double v) { return u16(int(uint16_t(int16_t(std::lround(v * 256))))); }
};

swf::DefineShape shapeOf(uint16_t id, const Art& art)
{
    swf::DefineShape s;
    s.version = 3;
    s.id = id;
    s.shape = toSwfShape(art, &s.bounds);
    return s;
}

swf::PlaceObject placeAt(uint16_t depth, uint16_t id, double x, double y)
{
    swf::PlaceObject p;
    // Version 3 of the placement is the one that can carry filters and a blend mode, which callers
    // add afterwards.
    p.version = 3;
    p.depth = depth;
    p.characterId = id;
    swf::Matrix m;
    m.translateX = int32_t(std::lround(x * 20));
    m.translateY = int32_t(std::lround(y * 20));
    p.matrix = m;
    return p;
}

// One frame of a 440 Hz tone, 16-bit mono samples in little-endian order.
std::vector<uint8_t> toneBlock(int frame, int samplesPerFrame)
{
    Bytes out;
    for (int i = 0; i < samplesPerFrame; ++i) {
        // Time runs from the start of the stream and not of the block, so the wave continues
        // without a jump from one frame to the next.
        const double t = double(frame * samplesPerFrame + i) / L::sampleRate;
        out.u16(int(uint16_t(int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * t))))));
    }
    return out.b;
}

} // namespace

swf::SwfFile buildEffectsDemo()
{
    swf::SwfFile file;
    file.header.version = 8;
    file.header.frameSize = swf::Rect{0, Movie::kWidth * 20, 0, Movie::kHeight * 20};
    // The rate is 8.8 fixed point, so whole frames per second go in the upper byte.
    file.header.frameRate = uint16_t(Movie::kFps << 8);
    file.header.frameCount = L::frames;
    file.tags.push_back(swf::FileAttributes{});
    swf::SetBackgroundColor bg;
    bg.color = swf::Rgba{255, 255, 255, 255};
    file.tags.push_back(bg);

    // Stream sound: uncompressed 16-bit mono at 11 kHz, one block per frame.
    const int samplesPerFrame = L::sampleRate / Movie::kFps;
    const uint8_t format = (1 << 2) | (1 << 1);       // 11 kHz, 16 bits, mono
    // The first byte describes playback, the second the stream itself, with 3 in its upper four
    // bits for uncompressed little-endian samples: 0x06 and 0x36.
    swf::UnknownTag head{SoundStreamHead2Code, Bytes().u8(format).u8((3 << 4) | format).u16(samplesPerFrame).b};
    file.tags.push_back(head);

    Art card;
    // The card is drawn from its own origin; the placement below moves it to its spot on the
    // stage.
    card.rect(0, 0, L::cardRight - L::cardLeft, L::cardBottom - L::cardTop, fill(QColor(255, 160, 0)));
    file.tags.push_back(shapeOf(1, card));
    Art disc;
    disc.ellipse(0, 0, L::discRadius, L::discRadius, fill(QColor(100, 180, 255)));
    file.tags.push_back(shapeOf(2, disc));
    Art halo;
    halo.ellipse(0, 0, 30, 30, fill(QColor(120, 60, 200)));
    file.tags.push_back(shapeOf(3, halo));

    swf::DefineFont font;
    font.version = 2;
    font.id = 4;
    font.name = "_sans";
    file.tags.push_back(font);
    swf::DefineEditText field;
    field.id = 5;
    field.bounds = swf::Rect{0, (L::fieldRight - L::fieldLeft) * 20, 0, (L::fieldBottom - L::fieldTop) * 20};
    field.border = true;
    field.fontId = 4;
    field.fontHeight = 18 * 20;
    field.color = swf::Rgba{20, 20, 60, 255};
    field.maxLength = 40;
    field.variableName = "answer";
    field.initialText = "Type here";
    file.tags.push_back(field);

    // The card casts a shadow down and to the right: black, 8 px soft, 8 px away at 45°.
    swf::PlaceObject cardPlace = placeAt(1, 1, L::cardLeft, L::cardTop);
    // After the colour come blur in x and y, angle in radians, distance and strength. In the last
    // byte 0x20 keeps the card itself visible and the low five bits hold the number of passes,
    // here 1.
    cardPlace.filters = std::vector<swf::Filter>{
        {0, Bytes().u8(0).u8(0).u8(0).u8(160).fixed(8).fixed(8).fixed(M_PI / 4).fixed(8).fixed8(1).u8(0x20 | 1).b}};
    file.tags.push_back(cardPlace);
    // A violet halo, blurred 16 px over three passes.
    swf::PlaceObject haloPlace = placeAt(2, 3, 420, 110);
    // The blur filter keeps its passes in the upper five bits, hence the shift.
    haloPlace.filters = std::vector<swf::Filter>{{1, Bytes().fixed(16).fixed(16).u8(3 << 3).b}};
    file.tags.push_back(haloPlace);
    // The disc multiplies with the card where they overlap.
    swf::PlaceObject discPlace = placeAt(3, 2, L::discX, L::discY);
    // Blending works on what lies beneath, so the disc needs a greater depth than the card.
    discPlace.blendMode = 3;
    file.tags.push_back(discPlace);
    swf::PlaceObject fieldPlace;
    fieldPlace.depth = 4;
    fieldPlace.characterId = 5;
    swf::Matrix m;
    m.translateX = L::fieldLeft * 20;
    m.translateY = L::fieldTop * 20;
    fieldPlace.matrix = m;
    fieldPlace.name = "answer_txt";
    file.tags.push_back(fieldPlace);

    // Frame 0 shows the placements made above. The loop runs as often as the header's frame count
    // says, and each ShowFrame closes one frame.
    for (int frame = 0; frame < L::frames; ++frame) {
        if (frame > 0) {
            // The disc drifts right across the card's edge and beyond.
            swf::PlaceObject move;
            move.version = 2;
            move.depth = 3;
            // With move set and no character given, the tag changes what already stands at depth
            // 3, and the blend mode stays. The matrix replaces the old one, so the position is
            // counted from the start: frame 5 lies 20 pixels right of discX.
            move.move = true;
            swf::Matrix dm;
            dm.translateX = int32_t((L::discX + 4 * frame) * 20);
            dm.translateY = L::discY * 20;
            move.matrix = dm;
            file.tags.push_back(move);
        }
        file.tags.push_back(swf::UnknownTag{SoundStreamBlockCode, toneBlock(frame, samplesPerFrame)});
        file.tags.push_back(swf::ShowFrame{});
    }
    return file;
}

} // namespace kvm
