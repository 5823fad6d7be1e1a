#pragma once
#include "swf/format/tags.h"

namespace swf {
// The shape a morph shows at t (0 = start, 1 = end). Points are blended as absolute
// positions, so points shared by several contours stay shared.
Shape interpolateMorph(const DefineMorphShape& morph, double t);
} // namespace swf
