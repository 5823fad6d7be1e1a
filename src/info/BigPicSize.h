#pragma once
#include <QSize>

namespace kv {

// The picture viewer's client area before any picture is shown, and whenever none can be.
inline constexpr QSize kBigPicDesignedSize{491, 326};

// The client area of the picture viewer for a picture of the given size, shown over a main
// window whose outer rectangle has the given size: as tall as maxPictureHeight of the main
// window allows, never wider than the main window, with the picture's aspect ratio. Halves
// round to the even neighbour. A picture with no pixels in one direction has no aspect ratio:
// the viewer keeps its designed size. Neither side of the result is ever below one pixel.
QSize bigPicClientSize(QSize picture, QSize mainWindow, float maxPictureHeight);

} // namespace kv
