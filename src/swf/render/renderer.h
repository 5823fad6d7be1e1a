#pragma once
// Draws a display tree with QPainter. One renderer per painted frame.
#include "swf/player/display_object.h"

#include <QPainter>
#include <QPainterPath>
#include <map>
#include <memory>

namespace swf {

class Player;
class MovieClip;
struct ShapeGeometry;

class Renderer {
public:
    Renderer(QPainter& painter, Player& player, bool antialias);

    // `world` maps the clip's parent coordinates (twips) to the device.
    void drawClip(const MovieClip& clip, const QTransform& world, const ColorTransform& cx);
    void drawObject(const DisplayObject& object, const QTransform& parentWorld, const ColorTransform& parentCx);
    void drawChildren(const std::map<int, std::unique_ptr<DisplayObject>>& list, const QTransform& world,
                      const ColorTransform& cx);
    void drawGeometry(const ShapeGeometry& geo, const QTransform& world, const ColorTransform& cx);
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
    double m_stageScale;
};

QColor applyColorTransform(const Rgba& c, const ColorTransform& cx);
QImage applyColorTransform(const QImage& image, const ColorTransform& cx);

} // namespace swf
