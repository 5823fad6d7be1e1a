#pragma once
// A movie whose behaviour lives in its script rather than on its timeline: a class with a
// subclass, a clip attached from the library, a picture drawn at run time, a key listener
// and an interval. It shows that movies made the way the authoring tools of the time made
// them play here; the player tests play it and check what it traces.
#include "swf/format/tags.h"

namespace kvm {

swf::SwfFile buildScriptDemo();

} // namespace kvm
