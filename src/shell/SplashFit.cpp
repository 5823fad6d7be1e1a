#include "shell/SplashFit.h"

#include "platform/Rounding.h"

#include <algorithm>

namespace kv {

SplashPlacement fitSplash(int W, int H, int bw, int bh)
{
    if (bw > W) {
        // A pane of 10 pixels or less would leave no room at all: keep one pixel of picture
        // so the control stays a valid, if tiny, picture rather than a negative rectangle.
        const int w = std::max(W - 10, 1);
        const int h = int(roundHalfEven(double(static_cast<long long>(w) * bh) / bw));
        const QRect r(divTrunc(W - w, 2), divTrunc(H - h, 2), w, h);
        return {r, false, true};
    }
    const QRect r(divTrunc(W - bw, 2), divTrunc(H - bh, 2), bw, bh);
    return {r, true, false};
}

} // namespace kv
