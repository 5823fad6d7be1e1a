#pragma once
// What scripts see of the display list. The player's clips are reached through this small
// interface so the interpreter does not depend on how the player keeps its display list.
#include <optional>
#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>
#include <memory>

namespace swf {
class TextField;
class PixelSource;
}

namespace swf::avm1 {

struct DrawOp;

// Numbered as GetProperty/SetProperty number them in the byte code.
enum class ClipProp {
    X = 0, Y, XScale, YScale, CurrentFrame, TotalFrames, Alpha, Visible, Width, Height,
    Rotation, Target, FramesLoaded, Name, DropTarget, Url, HighQuality, FocusRect,
    SoundBufTime, Quality, XMouse, YMouse, Count
};

// One block of byte code: the bytes are shared, the block is [start, start + length).
struct Code {
    QByteArray bytes;
    int start = 0;
    int length = 0;
};

class DisplayNode {
public:
    virtual ~DisplayNode() = default;

    virtual QString name() const = 0;
    virtual void setName(const QString &) {}
    virtual DisplayNode *parent() const = 0;
    virtual QVector<DisplayNode *> children() const = 0;
    virtual int depth() const { return 0; }
    // A timeline (sprite or the main movie) as opposed to a shape, text or button.
    virtual bool isTimeline() const = 0;
    // Shapes and static text have no script face; clips, buttons and input text do.
    virtual bool isScriptable() const { return isTimeline(); }

    virtual int currentFrame() const { return 1; }
    virtual int totalFrames() const { return 1; }
    virtual int framesLoaded() const { return totalFrames(); }
    virtual bool isPlaying() const { return false; }
    virtual void play() {}
    virtual void stop() {}
    // Frames are 1-based; out-of-range frames are clamped by the player.
    virtual void gotoFrame(int frame, bool andPlay) { (void)frame; (void)andPlay; }
    // 0 when the timeline has no such label.
    virtual int frameOfLabel(const QString &label) const { (void)label; return 0; }
    // The actions of one frame of this timeline, in the order the movie lists them.
    virtual QVector<Code> frameActions(int frame) const { (void)frame; return {}; }

    virtual double number(ClipProp p) const { (void)p; return 0; }
    virtual void setNumber(ClipProp p, double v) { (void)p; (void)v; }
    virtual QString url() const { return QString(); }
    virtual int bytesTotal() const { return 0; }
    // False once the object has left the stage; its last path is kept for references that
    // find a new object of the same name there.
    virtual bool alive() const { return true; }
    virtual QString deadPath() const { return QString(); }

    // Display list changes scripts may ask for; each returns the new node or null.
    virtual DisplayNode *duplicate(const QString &name, int depth) { (void)name; (void)depth; return nullptr; }
    virtual DisplayNode *createEmptyChild(const QString &name, int depth) { (void)name; (void)depth; return nullptr; }
    // Whether this is an instance of the symbol exported under that name.
    virtual bool isSymbol(const QString &exportName) const { (void)exportName; return false; }
    virtual DisplayNode *attachChild(const QString &exportName, const QString &name, int depth)
    { (void)exportName; (void)name; (void)depth; return nullptr; }
    // A bitmap object at `depth` showing a script's pixels as they are at each drawing;
    // snapping is "auto", "always" or "never". False when this is no timeline.
    virtual bool attachBitmap(std::shared_ptr<swf::PixelSource> pixels, int depth, const QString &snapping, bool smoothing)
    { (void)pixels; (void)depth; (void)snapping; (void)smoothing; return false; }
    // Only clips made by scripts (or moved to a script depth) can be removed.
    virtual bool removeByScript() { return false; }
    virtual bool swapDepths(int depth) { (void)depth; return false; }
    // ---- for the built-in library (lib_clip.cpp) ----
    // Drawing API commands on a timeline; the player draws the result below its children.
    virtual void draw(const DrawOp &op) { (void)op; }
    // The placement matrix in the parent's pixels, and the content's bounds in its own pixels
    // (null when it shows nothing).
    virtual QTransform matrix() const { return QTransform(); }
    virtual void setMatrix(const QTransform &m) { (void)m; }
    virtual QRectF contentBounds() const { return QRectF(); }
    // The same without the width of lines: only the edges' own extent (getRect).
    virtual QRectF edgeBounds() const { return contentBounds(); }
    // Colour transform as multipliers (1 = unchanged) and offsets (-255..255), r g b a.
    virtual void colorTransform(double mul[4], double add[4]) const
    {
        for (int i = 0; i < 4; ++i) { mul[i] = 1; add[i] = 0; }
    }
    virtual void setColorTransform(const double mul[4], const double add[4]) { (void)mul; (void)add; }
    // The colour filled in below the object (0xRRGGBB), or false when it has none.
    // How the object's picture mixes with what lies below it (the SWF numbers: 0 and 1
    // normal, 2 layer ... 14 hard light), and whether it is kept as a cached picture.
    virtual int blendMode() const { return 0; }
    virtual void setBlendMode(int mode) { (void)mode; }
    virtual bool cacheAsBitmap() const { return false; }
    virtual void setCacheAsBitmap(bool on) { (void)on; }
    virtual bool opaqueBackground(quint32 *rgb) const { (void)rgb; return false; }
    virtual void setOpaqueBackground(bool on, quint32 rgb) { (void)on; (void)rgb; }
    // The part of its own space (pixels) the object shows at its origin; null for all.
    // The filters drawn over the node, each as the filter's kind number followed by its
    // settings as a movie stores them.
    virtual QVector<QByteArray> filters() const { return {}; }
    virtual void setFilters(const QVector<QByteArray> &f) { (void)f; }

    virtual QRectF scrollRect() const { return QRectF(); }
    virtual void setScrollRect(const QRectF &r) { (void)r; }
    // The nine-slice grid of a clip (pixels, in its own space), none when it has none.
    virtual std::optional<QRectF> scale9Grid() const { return std::nullopt; }
    virtual void setScale9Grid(const std::optional<QRectF> &r) { (void)r; }
    // Whether a focus rectangle marks the object while it has the keyboard focus; none
    // leaves it to the movie-wide _focusrect.
    virtual std::optional<bool> focusRect() const { return std::nullopt; }
    virtual void setFocusRect(std::optional<bool> on) { (void)on; }
    // Whether a stage point (pixels) lies on the object's filled shapes (shapeFlag) or in
    // its bounds.
    virtual bool hitsPoint(double x, double y, bool shapeFlag) const { (void)x; (void)y; (void)shapeFlag; return false; }
    // Dragging follows the mouse from the player's side; the rectangle is in the parent's
    // pixels (null: anywhere).
    virtual void startDrag(bool lockCenter, const QRectF &limits) { (void)lockCenter; (void)limits; }
    // Shows this object only where `mask` covers it (null: everywhere); false when either
    // has left the stage.
    virtual bool setMask(DisplayNode *mask) { (void)mask; return false; }
    virtual void stopDrag() {}
    // The clip this one was last dragged over, or null.
    virtual DisplayNode *dropTarget() const { return nullptr; }

    // ---- text fields (lib_text.cpp) ----
    // The player's edit text behind this node, or null for anything else.
    virtual swf::TextField *textField() const { return nullptr; }
    // createTextField: a new empty field in this timeline, box in pixels.
    virtual DisplayNode *createTextField(const QString &name, int depth, const QRectF &box)
    { (void)name; (void)depth; (void)box; return nullptr; }
    // Removes a field at a script depth, as removeMovieClip does for clips.
    virtual bool removeTextField() { return false; }

    // The characters of the static text this timeline shows directly, in depth order; "\n"
    // stands where a text starts a new line.
    virtual QString staticText() const { return QString(); }

    virtual DisplayNode *childAtDepth(int depth) const
    {
        for (DisplayNode *c : children())
            if (c->depth() == depth)
                return c;
        return nullptr;
    }
};

} // namespace swf::avm1
