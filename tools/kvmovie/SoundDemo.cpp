/*
 * Synthesises its samples and assembles the tags of a one-character movie in memory. The shape and
 * the click are defined first, then the stream head, because the frame loop refers to them by id
 * and format. Each pass of that loop emits one block of samples and closes with a ShowFrame, so a
 * frame carries exactly the sound that lasts as long as it does.
 */
#include "SoundDemo.h"

#include "swf/sound/sound_tags.h"

#include <algorithm>
#include <cmath>

namespace kvm {

namespace {

constexpr int kRate = 22050;
constexpr int kFps = 25;
constexpr int kSamplesPerFrame = kRate / kFps; // 882: a whole number, so frames and blocks agree
// At 25 frames a second a note lasts 0.4 s, so the 15 notes make 150 frames, or 6 s.
constexpr int kFramesPerNote = 10;
// A rising scale and back: C D E F G A B C, in hertz.
constexpr double kNotes[] = {261.63, 293.66, 329.63, 349.23, 392.00, 440.00, 493.88, 523.25,
                             493.88, 440.00, 392.00, 349.23, 329.63, 293.66, 261.63};
constexpr int kNoteCount = int(sizeof kNotes / sizeof kNotes[0]);

// Clamping before scaling keeps the result within ±20000, so the cast to 16 bits can't overflow.
// The low byte goes first, as PcmLittle requires.
void put16(std::vector<uint8_t>& out, double v)
{
    const auto s = int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 20000));
    out.push_back(uint8_t(s & 0xff));
    out.push_back(uint8_t((s >> 8) & 0xff));
}

swf::DefineShape box(uint16_t id, int w, int h, swf::Rgba color)
{
    swf::DefineShape s;
    s.version = 3;
    s.id = id;
    s.bounds = {0, w * 20, 0, h * 20};
    swf::FillStyle f;
    f.color = color;
    s.shape.fillStyles = {f};
    // Coordinates are twips, 20 to the pixel. Fill indices start at 1, and the four edges must
    // return to the origin to close the outline.
    s.shape.records = {swf::ShapeRecord::moveTo(0, 0, std::nullopt, 1u), swf::ShapeRecord::straight(w * 20, 0),
                       swf::ShapeRecord::straight(0, h * 20), swf::ShapeRecord::straight(-w * 20, 0),
                       swf::ShapeRecord::straight(0, -h * 20)};
    return s;
}

swf::PlaceObject at(uint16_t depth, std::optional<uint16_t> id, int x, int y)
{
    swf::PlaceObject p;
    p.depth = depth;
    p.characterId = id;
    // Without an id the tag changes what already sits at that depth, so a placement with an id
    // must come first.
    p.move = !id;
    swf::Matrix m;
    m.translateX = x * 20;
    m.translateY = y * 20;
    p.matrix = m;
    return p;
}

} // namespace

swf::SwfFile buildSoundDemo()
{
    using namespace swf::sound;
    swf::SwfFile f;
    f.header.version = 8;
    f.header.frameSize = {0, 400 * 20, 0, 200 * 20};
    f.header.frameRate = kFps << 8;
    const int frames = kNoteCount * kFramesPerNote;
    f.header.frameCount = uint16_t(frames);
    f.tags.push_back(swf::SetBackgroundColor{{240, 240, 232, 255}});
    f.tags.push_back(box(1, 400 / kNoteCount, 40, {40, 90, 160, 255}));

    // The click: a short decaying burst at 22 kHz.
    DefineSound click;
    click.id = 2;
    click.format = {Codec::PcmLittle, kRate, true, false};
    // 1102 samples, about 50 ms; the decay has reached about 0.0006 by the end, so the cut is
    // inaudible.
    for (int i = 0; i < kRate / 20; ++i)
        put16(click.data, std::sin(2 * M_PI * 1500 * i / kRate) * std::exp(-i / 150.0) * 0.6);
    click.sampleCount = uint32_t(click.data.size() / 2);
    f.tags.push_back(writeDefineSound(click));

    StreamHead head;
    head.playback = head.stream = {Codec::PcmLittle, kRate, true, false};
    head.samplesPerBlock = kSamplesPerFrame;
    f.tags.push_back(writeStreamHead(head));

    StartSound startClick;
    startClick.soundId = 2;
    // Carried across frames and notes, so the wave doesn't jump where the pitch or the block
    // changes.
    double phase = 0;
    for (int frame = 0; frame < frames; ++frame) {
        const int note = frame / kFramesPerNote;
        std::vector<uint8_t> block;
        for (int i = 0; i < kSamplesPerFrame; ++i) {
            // Each note swells in and out over its frames, so the steps can be heard.
            const double t = (double(frame % kFramesPerNote) * kSamplesPerFrame + i) / (kFramesPerNote * kSamplesPerFrame);
            phase += 2 * M_PI * kNotes[note] / kRate;
            put16(block, std::sin(phase) * std::sin(M_PI * t) * 0.5);
        }
        f.tags.push_back(writeStreamBlock(block));
        if (frame % kFramesPerNote == 0) {
            f.tags.push_back(writeStartSound(startClick));
            const int x = note * (400 / kNoteCount);
            f.tags.push_back(frame == 0 ? swf::Tag(at(1, 1, x, 80)) : swf::Tag(at(1, std::nullopt, x, 80)));
        }
        f.tags.push_back(swf::ShowFrame{});
    }
    return f;
}

} // namespace kvm
