#pragma once
// Draws a display tree with QPainter. One renderer per painted frame.
#include "swf/player/display_object.h"
#include "swf/render/pixels.h"

#include <QPainter>
#include <QPainterPath>
#include <QImage>
#include <map>
#include <unordered_map>
#include <vector>
#include <memory>
#include <optional>

namespace swf {

class Player;
class MovieClip;
struct ShapeGeometry;
class ScaleGrid;

// Shapes drawn again and again at the same scale and rotation are kept as pictures and
// copied to the screen, which costs far less than filling their paths anew. Owned by the
// player; survives from frame to frame.
class ShapeCache {
public:
    // A shape's picture is keyed by its geometry; an object drawn through filters or a
    // blend mode by the object, with `content` summing up everything its picture shows.
    struct Key {
        const void* geometry;
        int64_t m11, m12, m21, m22, fx, fy, aa;
        ColorTransform cx;
        uint64_t content = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        Entry() = default;
        Entry(QImage picture, QPoint corner) : image(std::move(picture)), offset(corner) {}
        QImage image;
        QPoint offset; // of the picture's corner from the whole-pixel translation
        uint64_t lastUse = 0;
        // The picture as last tinted, and by what: a tint holds for many frames.
        QImage tinted;
        ColorTransform tintedBy;
        std::shared_ptr<const void> owner; // what the key's address points into
        // Where the picture has anything, for copying it without the painter.
        std::optional<PictureRuns> runs;
    };
    const Entry* find(const Key& k);
    // True when the key was asked for a short while ago. A picture costs more to make than
    // drawing the shape once (fresh memory, then blending it in); it pays when the same
    // pose comes back soon, as with shapes moving on a straight path or a short loop.
    bool seenBefore(const Key& k);
    // Counts the frames that measure how soon is soon.
    void beginFrame() { ++m_frame; }
    void insert(const Key& k, Entry e);
    // A cleared picture of that size. Its memory comes from pictures let go before when
    // one fits: fresh memory from the system costs more to touch than the drawing itself.
    QImage newPicture(const QSize& size);
    // The entry's picture with a colour transform that adds no alpha applied to its pixels.
    const QImage& tinted(const Key& k, const ColorTransform& cx);
    // Pictures for a larger target need more room to hold the same shapes.
    void setBudget(size_t bytes) { m_budget = bytes; }
    size_t budget() const { return m_budget; }
    size_t bytes() const { return m_bytes; }
    void clear();
    ShapeCache();
    ~ShapeCache();

private:
    void evictFor(size_t bytes);

    std::shared_ptr<struct PicturePool> m_pool;
    std::unordered_map<Key, Entry, KeyHash> m_entries;
    std::unordered_map<Key, uint64_t, KeyHash> m_seen; // frame last asked for
    uint64_t m_frame = 0;
    size_t m_bytes = 0;
    size_t m_budget = 48u << 20;
    uint64_t m_clock = 0;
};

class Renderer {
public:
    Renderer(QPainter& painter, Player& player, bool antialias, ShapeCache* cache = nullptr);
    // Draws without the cache and fills every path through the painter (see
    // Player::setPlainDrawing): the benchmark's measure of what the shortcuts save.
    void setPlain(bool on)
    {
        m_plain = on;
        if (on)
            m_cache = nullptr;
    }

    // `world` maps the clip's parent coordinates (twips) to the device.
    void drawClip(const MovieClip& clip, const QTransform& world, const ColorTransform& cx);
    void drawObject(const DisplayObject& object, const QTransform& parentWorld, const ColorTransform& parentCx);
    void drawChildren(const std::map<int, std::unique_ptr<DisplayObject>>& list, const QTransform& world,
                      const ColorTransform& cx);
    void drawGeometry(const ShapeGeometry& geo, const QTransform& world, const ColorTransform& cx);
    // `owner` keeps a geometry that does not live as long as its character (a script's
    // drawing, a morph's pose) alive while a picture of it is kept: the picture is found by
    // the geometry's address, which a later geometry must not take over.
    void drawShapeCached(const ShapeGeometry& geo, const QTransform& world, const ColorTransform& cx,
                         std::shared_ptr<const void> owner = {});
    void drawLargeShapeCached(const ShapeGeometry& geo, const QTransform& world, const ColorTransform& cx,
                              const QRectF& bounds, std::shared_ptr<const void> owner);
    // The area an object covers, in device coordinates, for masking.
    QPainterPath coverage(const DisplayObject& object, const QTransform& parentWorld);
    // The same, from the matrix of the object's own space.
    QPainterPath ownCoverage(const DisplayObject& object, const QTransform& world);
    // The rectangle a scrolled object shows, on the device; empty for one not scrolled.
    static QPainterPath scrollArea(const DisplayObject& object, const QTransform& world);
    // A rectangle on the device holding every pixel the object may touch, antialiased
    // edges and line joins included. Null when the object draws nothing by itself (clips
    // and buttons draw through their children) or its kind has no known extent.
    QRectF deviceBounds(const DisplayObject& object, const QTransform& parentWorld) const
    {
        return deviceBounds(object, parentWorld, m_stageScale);
    }
    QRectF deviceBounds(const ShapeGeometry& geo, const QTransform& world) const
    {
        return deviceBounds(geo, world, m_stageScale);
    }
    // The same without a painter; `stageScale` is the stage's pixels per twip on the device.
    static QRectF deviceBounds(const DisplayObject& object, const QTransform& parentWorld, double stageScale);
    static QRectF deviceBounds(const ShapeGeometry& geo, const QTransform& world, double stageScale);
    // The matrix from the parent of the object's script mask to the device, given the
    // object's parent's matrix to the device.
    static QTransform scriptMaskWorld(const DisplayObject& o, const QTransform& parentWorld);
    // The shape a morph shows at its ratio, kept per ratio with its character.
    static std::shared_ptr<const ShapeGeometry> morphGeometry(const DisplayObject& o);
    // The paths a shape or morph shows now (the morph's kept in `morph`); null for others.
    static const ShapeGeometry* shownGeometry(const DisplayObject& o, std::shared_ptr<const ShapeGeometry>& morph);
    // The text an edit field shows: its own, or the value of the variable it is bound to.
    static QString shownText(Player& player, const DisplayObject& field);
    // Nothing is drawn outside this device rectangle: the target, the painter's clip and
    // the masks in effect. Objects wholly outside it are skipped.
    QRectF visibleArea() const { return m_visible; }

private:
    // The object as drawObject draws it, leaving aside a mask a script gave it.
    void drawUnmasked(const DisplayObject& o, const QTransform& parentWorld, const ColorTransform& parentCx);
    // A run of masked objects drawn into a picture of its own, which the masks' coverage then
    // cuts as it is mixed into the target.
    struct MaskLayer {
        QRect rect; // on the device
        QImage picture;
        std::optional<QPainter> painter;
        std::unique_ptr<Renderer> inner;
        std::optional<ShapeCache::Key> key; // of the run's cut picture, when it may be kept
    };
    // The key of the cut picture of the run of children [from, to) under these masks;
    // nothing when some of them may change without the display list telling.
    std::optional<ShapeCache::Key> runKey(std::map<int, std::unique_ptr<DisplayObject>>::const_iterator from,
                                          std::map<int, std::unique_ptr<DisplayObject>>::const_iterator to,
                                          const QTransform& world, const ColorTransform& cx,
                                          const std::vector<const QPainterPath*>& masks, const QRectF& area) const;
    // The same for an object a script masked.
    std::optional<ShapeCache::Key> maskedKey(const DisplayObject& o, const QTransform& parentWorld,
                                             const ColorTransform& parentCx, const QPainterPath& mask,
                                             const QRectF& area) const;
    static uint64_t maskSignature(const std::vector<const QPainterPath*>& masks);
    // Whether masks of these shapes over `area` are better drawn through a picture than
    // through the painter's clip.
    bool maskLayerPays(const std::vector<const QPainterPath*>& masks, const QRectF& area) const;
    void beginMaskLayer(MaskLayer& layer, const QRectF& area);
    void finishMaskLayer(MaskLayer& layer, const std::vector<const QPainterPath*>& masks);
    // True when the object and all it holds look the same drawn into a picture of their own
    // as drawn straight onto the target: none mixes with what lies below.
    static bool drawsAlone(const DisplayObject& o);
    // A number that changes whenever anything the object's own picture shows changes (its
    // children's characters, places, colours, ratios, effects); nothing when some of it
    // may change without the display list telling (text fields, buttons, script drawings,
    // script masks), so that such an object is never kept as a picture.
    static std::optional<uint64_t> contentSignature(const DisplayObject& o);
    // A still clip of many parts drawn from one kept picture of them all; false when it is
    // not kept (yet), and the caller draws it part by part.
    bool drawKeptGroup(const DisplayObject& o, const QTransform& world, const ColorTransform& cx);
    // False when a clip's picture may not be kept whole: some part mixes with what lies
    // below or may change without the display list telling.
    static bool keptGroupAllowed(const DisplayObject& o);
    // The object itself, without its filters and blend mode; `world` and `cx` are its own.
    void drawContent(const DisplayObject& o, const QTransform& world, const ColorTransform& cx);
    // The object drawn into a picture of its own, filtered, then mixed into the target.
    void drawWithEffects(const DisplayObject& o, const QTransform& world, const ColorTransform& cx);
    // Device rectangle of everything the object and its children draw, filters included;
    // `tight` takes the bounds the movie states instead of every pixel an edge may touch.
    QRectF contentBounds(const DisplayObject& o, const QTransform& world, bool tight) const;
    QBrush fillBrush(const FillStyle& style, const ColorTransform& cx, bool* clippedBitmap, QImage* bitmap);
    void drawStaticText(const DisplayObject& o, const QTransform& world, const ColorTransform& cx);
    void drawEditText(const DisplayObject& o, const QTransform& world, const ColorTransform& cx);
    // With `outlines`, the glyphs are added to it on the device instead of being painted.
    void drawOutlinedText(const struct FontCharacter& font, const struct DefineEditText& d, const QString& text,
                          const Rgba& color, const QTransform& world, const ColorTransform& cx, bool kerning,
                          QPainterPath* outlines = nullptr);
    // What names a bitmap's pixels from frame to frame, for keeping it resampled: the
    // character or pixel source, the version of its pixels, and what keeps the name alive.
    struct Kept {
        const void* id = nullptr;
        uint64_t version = 0;
        std::shared_ptr<const void> owner;
    };
    void drawBitmap(const QImage& image, const QTransform& world, const ColorTransform& cx, bool smooth,
                    const Kept& kept);
    void drawScriptBitmap(const class BitmapObject& b, const QTransform& world, const ColorTransform& cx);

    QPainter& m_p;
    Player& m_player;
    bool m_aa;
    ShapeCache* m_cache;
    double m_stageScale;
    double m_targetArea = 0; // pixels of the device painted on
    QRectF m_visible;
    // The painter's clip, while it is known to be a few rectangles of whole pixels (the
    // device's own when there is none): fills and pictures are then written straight into
    // the target, cut to it. Nothing while the clip is an outline.
    std::optional<PixelClip> m_clip;
    const PixelClip* clipOrNull() const { return m_clip ? &*m_clip : nullptr; }
    // Narrows the known clip as the painter's clip to `path` (on the device) narrows it.
    void clipKnownTo(const QPainterPath& path);
    // Copies a kept picture to the device at `at`, tinted by `cx` when that is not nothing.
    void drawKept(const ShapeCache::Entry& e, const QPoint& at, const QImage& image, bool opaqueStays);
    // Puts a picture into the cache with where it has anything found for drawKept; the entry
    // as kept.
    const ShapeCache::Entry* keep(const ShapeCache::Key& key, QImage picture, const QPoint& corner,
                                  std::shared_ptr<const void> owner = {});
    // Drawing into a group's own picture, where alpha and erase have something to act on.
    bool m_inLayer = false;
    // Drawing a kept group's picture: the groups within it are not kept again.
    bool m_inKeptGroup = false;
    QRect m_device; // the target's pixels
    // While the children of an object with a nine-slice grid are drawn: the grid and the
    // object's matrix to the device. Its shapes are laid out by the grid; anything drawn
    // further down is not.
    struct Slicing {
        const ScaleGrid* grid = nullptr;
        const DisplayObject* owner = nullptr;
        QTransform world;
        bool covers(const DisplayObject& o) const;
    };
    Slicing m_slicing;
    // The shape (or morph) `o` laid out by the grid of the slicing in effect, drawn.
    void drawSliced(const DisplayObject& o, const ShapeGeometry& geo, const ColorTransform& cx);
    void drawChildrenOf(const DisplayObject& o, const std::map<int, std::unique_ptr<DisplayObject>>& list,
                        const QTransform& world, const ColorTransform& cx);
    bool m_plain = false;
};

QColor applyColorTransform(const Rgba& c, const ColorTransform& cx);
QImage applyColorTransform(const QImage& image, const ColorTransform& cx);

} // namespace swf
