#pragma once
// Draws a display tree with QPainter. One renderer per painted frame.
#include "swf/player/display_object.h"

#include <QPainter>
#include <QPainterPath>
#include <QImage>
#include <map>
#include <vector>
#include <memory>

namespace swf {

class Player;
class MovieClip;
struct ShapeGeometry;

// Shapes drawn again and again at the same scale and rotation are kept as pictures and
// copied to the screen, which costs far less than filling their paths anew. Owned by the
// player; survives from frame to frame.
class ShapeCache {
public:
    struct Key {
        const void* geometry;
        int64_t m11, m12, m21, m22, fx, fy, aa;
        ColorTransform cx;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        QImage image;
        QPoint offset; // of the picture's corner from the whole-pixel translation
    };
    const Entry* find(const Key& k) const;
    // True the second time a key is asked for: only shapes seen before are worth a picture.
    bool seenBefore(const Key& k);
    void insert(Entry e);
    void clear();

private:
    std::vector<Entry> m_entries;
    std::vector<Key> m_seen;
    size_t m_bytes = 0;
};

class Renderer {
public:
    Renderer(QPainter& painter, Player& player, bool antialias, ShapeCache* cache = nullptr);

    // `world` maps the clip's parent coordinates (twips) to the device.
    void drawClip(const MovieClip& clip, const QTransform& world, const ColorTransform& cx);
    void drawObject(const DisplayObject& object, const QTransform& parentWorld, const ColorTransform& parentCx);
    void drawChildren(const std::map<int, std::unique_ptr<DisplayObject>>& list, const QTransform& world,
                      const ColorTransform& cx);
    void drawGeometry(const ShapeGeometry& geo, const QTransform& world, const ColorTransform& cx);
    void drawShapeCached(const ShapeGeometry& geo, const QTransform& world, const ColorTransform& cx);
    // The area an object covers, in device coordinates, for masking.
    QPainterPath coverage(const DisplayObject& object, const QTransform& parentWorld);

private:
    QBrush fillBrush(const FillStyle& style, const ColorTransform& cx, bool* clippedBitmap, QImage* bitmap);
    void drawStaticText(const DisplayObject& o, const QTransform& world, const ColorTransform& cx);
    void drawEditText(const DisplayObject& o, const QTransform& world, const ColorTransform& cx);
    void drawOutlinedText(const struct FontCharacter& font, const struct DefineEditText& d, const QString& text,
                          const Rgba& color, const QTransform& world, const ColorTransform& cx);
    void drawBitmap(const QImage& image, const QTransform& world, const ColorTransform& cx, bool smooth);
    std::shared_ptr<const ShapeGeometry> morphGeometry(const DisplayObject& o);

    QPainter& m_p;
    Player& m_player;
    bool m_aa;
    ShapeCache* m_cache;
    double m_stageScale;
};

QColor applyColorTransform(const Rgba& c, const ColorTransform& cx);
QImage applyColorTransform(const QImage& image, const ColorTransform& cx);

} // namespace swf
