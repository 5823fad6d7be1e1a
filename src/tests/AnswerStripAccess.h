#pragma once
// Screen-reader access to the answer strip: the strip is a list, each question's cell an item
// named by its number and state ("Question 3: right").
class TAnswerStripBox;

namespace kv {

// Registers the strip's accessibility interfaces with Qt (once per process).
void installAnswerStripAccessibility();
// Tells assistive tools that the keyboard moved to another cell of the strip.
void announceAnswerCellFocus(TAnswerStripBox* strip);

} // namespace kv
