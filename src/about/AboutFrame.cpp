#include "about/AboutFrame.h"

#include <QRect>

namespace kv {

namespace {
// Fills [x0, x1) × [y0, y1), clipped to the picture.
void fill(QImage& img, int x0, int y0, int x1, int y1, QRgb colour)
{
    const QRect r = QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)).intersected(img.rect());
    for (int y = r.top(); y <= r.bottom() && !r.isEmpty(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            line[x] = colour;
    }
}
} // namespace

void frameAboutPicture(QImage& picture)
{
    if (picture.isNull())
        return;
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = picture.width();
    const int h = picture.height();
    const QRgb white = qRgba(255, 255, 255, 255);
    const QRgb grey = qRgba(127, 127, 127, 255);
    fill(picture, 0, 0, w, 10, white);
    fill(picture, 0, 0, 10, h, white);
    fill(picture, 0, h - 10, w, h, white);
    fill(picture, w - 10, 0, w, h, white);
    // The line runs from x 0 to x w - 1 inclusive on the last row.
    fill(picture, 0, h - 1, w, h, grey);
}

} // namespace kv
