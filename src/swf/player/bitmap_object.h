#pragma once
// A bitmap shown on the stage whose pixels a script owns (MovieClip.attachBitmap). The
// object keeps no copy: it reads the pixels each time it is drawn, so whatever the script
// changes afterwards shows at the next frame.
#include "swf/player/display_object.h"

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>

namespace swf {

class PixelSource {
public:
    virtual ~PixelSource() = default;
    // The pixels as premultiplied ARGB (or as RGB32 when none of them can be seen through),
    // valid until the source next changes; a null picture once the pixels are gone (the
    // bitmap was disposed or collected).
    virtual QImage picture() const = 0;
    // Moves on with every change a script may have made, so a viewer can tell new pixels
    // from the ones it showed.
    virtual uint64_t version() const = 0;
};

class BitmapObject : public DisplayObject {
public:
    // How the picture sits on the device grid: "auto" snaps to whole pixels when drawn at
    // its own size and upright, "always" whenever it is not turned or skewed, "never" never.
    enum class Snapping { Auto, Always, Never };

    BitmapObject(Player& player, std::shared_ptr<PixelSource> source, Snapping snapping, bool smoothing);

    const PixelSource& source() const { return *m_source; }
    std::shared_ptr<const PixelSource> sharedSource() const { return m_source; }
    Snapping snapping() const { return m_snapping; }
    bool smoothing() const { return m_smoothing; }
    QRectF localBounds() const override;

private:
    std::shared_ptr<PixelSource> m_source;
    Snapping m_snapping;
    bool m_smoothing;
};

} // namespace swf
