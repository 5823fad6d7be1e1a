#include "info/BigPicSize.h"

#include "platform/Rounding.h"

#include <algorithm>
#include <climits>

namespace kv {

namespace {

// Window sizes far outside any screen come only from absurd settings; keep them in int range.
int toPixels(double value)
{
    const long long rounded = roundHalfEven(std::clamp(value, 1.0, double(INT_MAX)));
    return int(std::max(1LL, rounded));
}

} // namespace

QSize bigPicClientSize(QSize picture, QSize mainWindow, float maxPictureHeight)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return kBigPicDesignedSize;
    const double mw = mainWindow.width();
    const double mh = mainWindow.height();
    const int hmax = toPixels(mh * double(maxPictureHeight));
    const int wn = toPixels(double(w) * hmax / h);
    if (wn > mw)
        return QSize(std::max(1, mainWindow.width()), toPixels(mw * h / w));
    return QSize(wn, hmax);
}

} // namespace kv
