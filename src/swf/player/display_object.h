#pragma once
// One entry of a display list: a placed shape, text, button or clip.
#include "swf/format/types.h"

#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace swf {

// A matrix from the file (16.16 scale and skew, translation in twips) as Qt's transform.
inline QTransform toTransform(const Matrix& m)
{
    return QTransform(m.scaleX / 65536.0, m.rotateSkew0 / 65536.0, m.rotateSkew1 / 65536.0, m.scaleY / 65536.0,
                      m.translateX, m.translateY);
}

class Player;
class MovieClip;
struct Character;

// Colour transform in the form the renderer applies: c' = c * mul + add, channels 0..255.
struct ColorTransform {
    double rMul = 1, gMul = 1, bMul = 1, aMul = 1;
    double rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;
    static ColorTransform fromCxForm(const CxForm&);
    // The transform of a child seen through its parent's: parent applied after this.
    ColorTransform then(const ColorTransform& outer) const;
    bool isIdentity() const;
    bool operator==(const ColorTransform&) const = default;
};

class DisplayObject {
public:
    enum class Kind { Shape, MorphShape, MovieClip, Button, StaticText, EditText, Bitmap };

    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    Kind kind() const { return m_kind; }
    Player& player() const { return *m_player; }
    MovieClip* parent() const { return m_parent; }
    // The button whose state shows this object, for objects a button places; scripts see it
    // as their parent, though the display list has none.
    DisplayObject* holder() const { return m_holder; }
    void setHolder(DisplayObject* b) { m_holder = b; }
    // The parent clip, or else the holding button.
    DisplayObject* container() const;
    MovieClip* root() const;
    // Depth as stored in the movie; ActionScript's getDepth() is depth() - 16384.
    int depth() const { return m_depth; }
    uint16_t characterId() const { return m_characterId; }
    const Character* character() const { return m_character; }
    // A number unique to this instance for the life of the player; never reused.
    uint64_t id() const { return m_id; }

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // Slash form as ActionScript's _target shows it: "/" for the root, "/a/b" below it.
    QString targetPath() const;
    // Dot form: "_level0", "_level0.a.b".
    QString dotPath() const;

    // Placement, in the parent's coordinates (twips).
    const QTransform& matrix() const { return m_matrix; }
    void setMatrix(const QTransform& m);
    const ColorTransform& colorTransform() const { return m_cxform; }
    void setColorTransform(const ColorTransform& c);
    int clipDepth() const { return m_clipDepth; } // > 0: this object masks depths up to it
    void setClipDepth(int d) { m_clipDepth = d; }
    uint16_t ratio() const { return m_ratio; }
    void setRatio(uint16_t r);
    bool isVisible() const { return m_visible; }
    // Effects a placement may ask for (movies of version 8 on): filters drawn in order over
    // the object's picture, the way that picture mixes with what lies below (0 and 1
    // normal, 2 layer, 3 multiply ... 14 hard light), and whether it is kept as a picture.
    const std::vector<Filter>& filters() const { return m_filters; }
    void setFilters(std::vector<Filter> f);
    uint8_t blendMode() const { return m_blendMode; }
    void setBlendMode(uint8_t mode);
    bool cacheAsBitmap() const { return m_cacheAsBitmap; }
    void setCacheAsBitmap(bool on);
    // A colour the object's bounds are filled with below it (its alpha is ignored: the
    // background is opaque); none for a transparent one.
    const std::optional<Rgba>& opaqueBackground() const { return m_opaqueBackground; }
    void setOpaqueBackground(std::optional<Rgba> c);
    // The part of the object's own space (twips) it shows, moved to its origin; none shows
    // all of it.
    const std::optional<QRectF>& scrollRect() const { return m_scrollRect; }
    void setScrollRect(std::optional<QRectF> r);
    // The nine-slice grid (twips, in the object's own space) of a sprite or button: when
    // the object is scaled, what lies outside it keeps its size. The movie's grid for the
    // character to begin with; a script may change or clear it. Stored as given: the
    // renderer leaves out a grid it cannot use.
    const std::optional<QRectF>& scale9Grid() const { return m_scale9Grid; }
    void setScale9Grid(std::optional<QRectF> r);
    // Whether a focus rectangle marks the object while it has the keyboard focus; none (as
    // placed) leaves it to the movie-wide setting.
    const std::optional<bool>& focusRect() const { return m_focusRect; }
    void setFocusRect(std::optional<bool> on) { m_focusRect = on; }
    // A mask a script set: only where `mask` covers does this object show, and the mask
    // itself is not drawn. An object masks one other at a time; giving it to another
    // takes it from the first. Null takes the mask away. The pairing ends when either
    // object goes.
    DisplayObject* scriptMask() const { return m_mask; }
    // Whether the object serves as a script's mask and so is not drawn itself. A mask of
    // the timeline's is never drawn, so one given to it has nothing to mask and shows.
    bool isScriptMask() const { return m_maskOf && m_maskOf->clipDepth() == 0 && !m_maskOf->isRemoved(); }
    void setScriptMask(DisplayObject* mask);

    // Properties in ActionScript's units: pixels, percent, degrees, 0..100 alpha.
    double x() const;
    double y() const;
    double xScale() const;
    double yScale() const;
    double rotation() const;
    double alpha() const;
    bool visible() const { return m_visible; }
    double width() const;
    double height() const;
    void setX(double);
    void setY(double);
    void setXScale(double);
    void setYScale(double);
    void setRotation(double);
    void setAlpha(double);
    void setVisible(bool);
    void setWidth(double);
    void setHeight(double);
    // Once a script moved the object, the timeline no longer moves it.
    bool isScriptTransformed() const { return m_scriptTransformed; }

    // Bounds of the content in its own coordinates (twips), and in the parent's.
    virtual QRectF localBounds() const;
    QRectF boundsInParent() const;
    // Matrix from this object's coordinates to the root's.
    QTransform worldMatrix() const;

    // Hook for the interpreter: its object for this instance. The player never reads it.
    void* scriptObject() const { return m_scriptObject; }
    void setScriptObject(void* o) { m_scriptObject = o; }

    // Part of the player's bookkeeping, set when the instance is placed.
    void attach(MovieClip* parent, int depth) { m_parent = parent; m_depth = depth; }
    bool placedByTimeline() const { return m_placedByTimeline; }
    void setPlacedByTimeline(bool b) { m_placedByTimeline = b; }
    // Content changed since the last render (used to repaint only when needed).
    void markDirty();
    // Taken off the display list (kept alive until the end of the tick).
    bool isRemoved() const { return m_removed; }
    void setRemoved() { m_removed = true; }
    void setScriptTransformed(bool b) { m_scriptTransformed = b; }
    // Instances made by the player for shapes, morphs, static text and bitmaps.
    static std::unique_ptr<DisplayObject> makeGraphic(Kind kind, Player& player, const Character* c);

protected:
    DisplayObject(Kind kind, Player& player, const Character* character);
    void decompose() const;

    Kind m_kind;
    Player* m_player;
    const Character* m_character;
    uint16_t m_characterId = 0;
    uint64_t m_id = 0;
    MovieClip* m_parent = nullptr;
    DisplayObject* m_holder = nullptr;
    int m_depth = 0;
    QString m_name;
    QTransform m_matrix;
    ColorTransform m_cxform;
    int m_clipDepth = 0;
    uint16_t m_ratio = 0;
    bool m_visible = true;
    std::vector<Filter> m_filters;
    uint8_t m_blendMode = 0;
    bool m_cacheAsBitmap = false;
    std::optional<Rgba> m_opaqueBackground;
    std::optional<QRectF> m_scrollRect;
    std::optional<QRectF> m_scale9Grid;
    std::optional<bool> m_focusRect;
    DisplayObject* m_mask = nullptr;
    DisplayObject* m_maskOf = nullptr;
    bool m_scriptTransformed = false;
    bool m_placedByTimeline = false;
    bool m_removed = false;
    void* m_scriptObject = nullptr;
    // Scale and rotation as a script last saw or set them; kept apart from the matrix so
    // that setting _rotation twice does not drift, as ActionScript expects.
    mutable bool m_decomposed = false;
    mutable double m_xScale = 1, m_yScale = 1, m_rotation = 0;
    // How far the y axis turns beyond the x axis's rotation (radians): a flipped or skewed
    // placement keeps it through script changes of scale and rotation.
    mutable double m_skew = 0;
    void setBoundsSize(double v, bool horizontal);
};

} // namespace swf
