#pragma once
// A movie with sound: a tune as the root timeline's stream sound, a bar that steps along
// with each note so that pictures and sound can be seen to keep together, and a click as an
// event sound at the start of every bar. It shows the player keeping the timeline in step
// with the sound; the sound tests play it.
#include "swf/format/tags.h"

namespace kvm {

swf::SwfFile buildSoundDemo();

} // namespace kvm
