#pragma once
// Where the player draws a movie inside its widget: the whole movie scaled to the widget with
// its aspect ratio kept and centred, so the copy of the animation takes exactly that rectangle
// and none of the empty bands beside it.
#include <QRect>
#include <QSize>

struct TSwfHeader;

namespace kv {

// The frame size assumed when the movie's header cannot be read.
inline constexpr int kDefaultMovieWidth = 550;
inline constexpr int kDefaultMovieHeight = 400;

// The movie frame in whole pixels: (max - min) twips divided by 20, truncated toward zero;
// the default size without a header.
QSize movieFrameSize(const TSwfHeader* header);

// The movie's rectangle inside a widget of widgetSize. The aspect ratio is a 32-bit float,
// the fitted sizes are rounded half to even and the offsets use truncating division. An empty
// rectangle means there is nothing sensible to copy: a movie frame without area (its ratio
// is undefined) or a fitted size of 0 in either direction.
QRect fitSnapshot(QSize movie, QSize widgetSize);

} // namespace kv
