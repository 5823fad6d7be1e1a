#pragma once
// A movie in the style of the version 8 authoring tools: a card with a drop shadow, a
// blurred halo, a disc that mixes with what lies below it by multiplying, a tone played as
// stream sound frame by frame and a text field the viewer can type into. The tests draw
// it and check each of these.
#include "swf/format/tags.h"

namespace kvm {

swf::SwfFile buildEffectsDemo();

// Where its parts lie on the stage (pixels), for the tests that look at them.
struct EffectsDemoLayout {
    static constexpr int cardLeft = 60, cardTop = 60, cardRight = 260, cardBottom = 200;
    static constexpr int discX = 260, discY = 130, discRadius = 60; // on the first frame
    static constexpr int fieldLeft = 60, fieldTop = 260, fieldRight = 360, fieldBottom = 292;
    static constexpr int frames = 24;
    static constexpr int sampleRate = 11025;
};

} // namespace kvm
