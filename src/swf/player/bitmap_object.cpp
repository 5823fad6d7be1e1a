/*
 * Measures a script-owned bitmap from its source's current picture at 20 twips a pixel, so bounds
 * turn empty once the pixels are gone.
 */
#include "swf/player/bitmap_object.h"

namespace swf {

BitmapObject::BitmapObject(Player& player, std::shared_ptr<PixelSource> source, Snapping snapping, bool smoothing)
    : DisplayObject(Kind::Bitmap, player, nullptr), m_source(std::move(source)), m_snapping(snapping), m_smoothing(smoothing)
{
}

QRectF BitmapObject::localBounds() const
{
    const QImage p = m_source->picture();
    return p.isNull() ? QRectF() : QRectF(0, 0, p.width() * 20.0, p.height() * 20.0);
}

} // namespace swf
