#pragma once
// Which part of the picture a player shows changed since it was last looked at, so that a
// widget repaints that part alone. It compares what each drawn object looks like and where
// it lies on the device now with what it was at the last look: the area an object left and
// the area it came to are both repainted.
#include "swf/player/display_object.h"

#include <QColor>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QTransform>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

namespace swf {

class Player;
class Movie;

class DamageTracker {
public:
    // The area of a target of `size` that must be painted anew to show the player's present
    // frame, given that it showed the frame of the previous call. The whole target on the
    // first call and whenever the movie, the target's size, the background or the quality
    // changed; the bounding rectangle when the changes are scattered in many places; the
    // whole target again when that covers most of it anyway.
    QRegion update(Player& player, const QSize& size);
    // Forget what was shown: the next update reports the whole target.
    void reset() { m_valid = false; }

private:
    struct Item {
        QRectF bounds;       // device pixels, clipped to the masks over it
        uint64_t look = 0;   // everything that decides the object's pixels, hashed
    };
    using Items = std::unordered_map<uint64_t, Item>;
    using List = std::map<int, std::unique_ptr<DisplayObject>>;
    void walkList(Player& player, const List& list, const QTransform& world, const ColorTransform& cx,
                  const QRectF& area, uint64_t maskLook, Items& out) const;
    void walkObject(Player& player, const DisplayObject& o, const QTransform& parentWorld,
                    const ColorTransform& parentCx, const QRectF& area, uint64_t maskLook, Items& out) const;
    // Extent and look of a mask's whole content.
    void maskExtent(Player& player, const DisplayObject& o, const QTransform& parentWorld, QRectF* bounds,
                    uint64_t* look) const;

    Items m_items;
    bool m_valid = false;
    // The player's change count at the last look: while it stays the same nothing the
    // walk looks at has changed, so the walk is skipped.
    uint64_t m_changes = 0;
    // A field showing a script variable reads it anew every time, and scripts change
    // variables (and the pixels of bitmaps they show) without telling the display tree:
    // with one on show, every look walks.
    mutable bool m_readsVariables = false;
    QSize m_size;
    QColor m_background;
    bool m_antialias = true;
    const Movie* m_movie = nullptr;
    double m_stageScale = 1;
};

} // namespace swf
