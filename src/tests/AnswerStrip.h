#pragma once
// The answer strip of the test window: ten numbered cells with a tick or a cross for each
// answered question, painted onto an image so that its pixels can be checked without a window.
#include <QImage>
#include <cstdint>
#include <vector>

namespace kv {

inline constexpr int kAnswerCellWidth = 30;
inline constexpr int kAnswerStripWidth = 301;
inline constexpr int kAnswerStripHeight = 31;

// The two marks; resources "TICKPIC" and "CROSSPIC".
QImage tickPicture();
QImage crossPicture();

// states: AnswerState of each question in test order. redFrameCell: the cell to frame in red,
// or -1 for none.
QImage paintAnswerStrip(const std::vector<uint8_t>& states, int redFrameCell);

// The cell under a horizontal position of the strip (integer division, as the mouse reports it).
inline int answerStripCell(int x) { return x / kAnswerCellWidth; }

} // namespace kv
