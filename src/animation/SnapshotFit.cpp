#include "animation/SnapshotFit.h"

#include "animation/SwfFileInfo.h"
#include "platform/Rounding.h"

namespace kv {

QSize movieFrameSize(const TSwfHeader* header)
{
    if (!header)
        return QSize(kDefaultMovieWidth, kDefaultMovieHeight);
    // 64-bit differences: the coordinates are signed 32-bit values read from the file.
    const long long w = (static_cast<long long>(header->Xmax) - header->Xmin) / 20;
    const long long h = (static_cast<long long>(header->Ymax) - header->Ymin) / 20;
    auto clamp = [](long long v) { return static_cast<int>(qBound<long long>(-(1LL << 30), v, 1LL << 30)); };
    return QSize(clamp(w), clamp(h));
}

QRect fitSnapshot(QSize movie, QSize widgetSize)
{
    // A frame without area has no aspect ratio; copying some guess of it would put a wrong
    // picture on the clipboard, so nothing is copied.
    if (movie.width() <= 0 || movie.height() <= 0)
        return QRect();
    const float ratio = static_cast<float>(static_cast<double>(movie.width()) / movie.height());
    const int W = widgetSize.width();
    const int H = widgetSize.height();
    long long fittedW = W;
    long long fittedH = roundHalfEven(static_cast<double>(W) / static_cast<double>(ratio));
    if (fittedH > H) {
        fittedH = H;
        fittedW = roundHalfEven(static_cast<double>(H) * static_cast<double>(ratio));
    }
    // A widget without width or height shows nothing: an empty bitmap would only wipe what the
    // user had on the clipboard.
    if (fittedW <= 0 || fittedH <= 0)
        return QRect();
    const int x0 = divTrunc(W - static_cast<int>(fittedW), 2);
    const int y0 = divTrunc(H - static_cast<int>(fittedH), 2);
    return QRect(x0, y0, static_cast<int>(fittedW), static_cast<int>(fittedH));
}

} // namespace kv
