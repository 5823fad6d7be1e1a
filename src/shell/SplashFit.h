#pragma once
#include <QRect>

namespace kv {

struct SplashPlacement {
    QRect bounds;   // the picture control's bounds inside the pane
    bool autoSize;  // natural size
    bool scaled;    // drawn scaled to the control, aspect ratio kept
};

// Fits a bw x bh splash picture into a W x H animation pane: at natural size and centred when
// it fits the width; otherwise shrunk to the pane width less a 10-pixel margin. Only the width
// decides, so a scaled picture taller than the pane overflows it equally at top and bottom.
SplashPlacement fitSplash(int paneWidth, int paneHeight, int bitmapWidth, int bitmapHeight);

} // namespace kv
