/*
 * Bridges the movie player and the ActionScript VM: display objects are wrapped as nodes that
 * scripts can read and change, the player itself is wrapped as a host for the script library, and
 * the player's events are turned into VM calls. Avm1Engine builds the VM on first use and hands
 * out one NodeAdapter per object id, so both directions meet in adapterFor. Entry points that run
 * script pass through frameCheck first, which creates the VM if needed and opens a new VM frame
 * when the player's tick has moved on. Scripts work in pixels while the player stores twips, 20 to
 * the pixel, so positions and sizes are converted in the adapters. Removal is the delicate part: a
 * clip's adapter outlives the clip, and m_unloading decides whether a removed clip still counts as
 * present.
 */
#include "swf/avm1/engine.h"
#include "swf/avm1/clip_object.h"
#include "swf/avm1/host.h"
#include "swf/avm1/lib.h"
#include "swf/avm1/vm.h"
#include "swf/player/bitmap_object.h"
#include "swf/player/button.h"
#include "swf/player/movie.h"
#include "swf/player/movie_clip.h"
#include "swf/player/player.h"
#include "swf/player/text_field.h"
#include "swf/render/morph.h"
#include "swf/render/renderer.h"
#include "swf/render/scale_grid.h"
#include "swf/render/shape_geometry.h"

#include <QClipboard>
#include <QPainter>
#include <QFile>
#include <QPainterPathStroker>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace swf {
std::unique_ptr<ScriptEngine> createScriptEngine() { return std::make_unique<avm1::Avm1Engine>(); }
}

namespace swf::avm1 {

// One display object as scripts see it. Clips are held directly (the player tells us when
// one goes); other objects are found again through their parent and depth each time, so a
// shape the timeline removed is never touched after it is gone.
class NodeAdapter : public DisplayNode {
public:
    // For anything but a clip, this asks the engine for the parent's adapter, which may create
    // that one in turn. A non-clip without a parent gets a null m_parent, so object() finds
    // nothing for it.
    NodeAdapter(Avm1Engine &e, DisplayObject *o) : m_engine(e), m_id(o->id()), m_depth(o->depth())
    {
        if (o->kind() == DisplayObject::Kind::MovieClip)
            m_clip = static_cast<MovieClip *>(o);
        else
            m_parent = o->parent() ? m_engine.adapterFor(o->parent()) : nullptr;
    }

    // Resolves the adapter to a live object on each call, which is why the methods below call it
    // first and test for null. Callers shouldn't keep the pointer past code that may change the
    // display list.
    DisplayObject *object() const
    {
        // A removed clip counts as gone, except while the engine is running unload or focus
        // handlers for it. Without that exception, `this` would already be dead inside onUnload.
        if (m_clip)
            return m_clip->isRemoved() && !m_engine.unloading() ? nullptr : m_clip;
        if (m_dead || !m_parent)
            return nullptr;
        // Once the parent's adapter has been killed its clip() is null, so objects below a removed
        // clip stop resolving without being told themselves.
        MovieClip *p = m_parent->clip();
        if (!p)
            return nullptr;
        // The id is compared because another object may since have been placed at the same depth;
        // only the one this adapter was made for is accepted.
        DisplayObject *o = p->childAtDepth(m_depth);
        return o && o->id() == m_id ? o : nullptr;
    }
    MovieClip *clip() const { return m_clip; }
    // Cuts the adapter off from its clip, called from clipRemoved while the clip still exists. The
    // path has to be read before m_clip is cleared, as it can't be worked out afterwards.
    void kill()
    {
        if (m_clip && m_deadPath.isEmpty())
            m_deadPath = m_clip->dotPath();
        m_clip = nullptr;
        m_dead = true;
    }
    bool alive() const override { return object() != nullptr; }
    // Gives the path a clip had when it went. Between leaving the stage and kill() it is read from
    // the clip itself; a clip still on stage gives an empty string.
    QString deadPath() const override
    {
        if (!m_deadPath.isEmpty())
            return m_deadPath;
        return m_clip && m_clip->isRemoved() ? m_clip->dotPath() : QString();
    }
    quint64 id() const { return m_id; }

    QString name() const override { auto *o = object(); return o ? o->name() : QString(); }
    void setName(const QString &n) override { if (auto *o = object()) o->setName(n); }
    DisplayNode *parent() const override
    {
        auto *o = object();
        return o && o->container() ? m_engine.adapterFor(o->container()) : nullptr;
    }
    // Clips list their children straight from m_clip, so this still works on a removed clip until
    // kill(). A button lists the characters of its state only when it is live; other kinds give an
    // empty list.
    QVector<DisplayNode *> children() const override
    {
        QVector<DisplayNode *> out;
        if (m_clip) {
            for (DisplayObject *c : m_clip->children())
                out.append(m_engine.adapterFor(c));
        } else if (auto *o = object(); o && o->kind() == DisplayObject::Kind::Button) {
            auto *b = static_cast<Button *>(o);
            if (b->live())
                for (const auto &[depth, c] : b->stateChildren())
                    out.append(m_engine.adapterFor(c.get()));
        }
        return out;
    }
    int depth() const override { auto *o = object(); return o ? o->depth() : 0; }
    bool isTimeline() const override { return m_clip != nullptr; }
    bool isScriptable() const override
    {
        auto *o = object();
        return o && (o->kind() == DisplayObject::Kind::MovieClip || o->kind() == DisplayObject::Kind::Button
                     || o->kind() == DisplayObject::Kind::EditText);
    }
    // The frame getters read m_clip without asking object(), so a clip that has left the stage
    // still reports its frames until it is killed. Objects without a timeline answer as if they
    // had a single frame.
    int currentFrame() const override { return m_clip ? m_clip->currentFrame() : 1; }
    int totalFrames() const override { return m_clip ? m_clip->totalFrames() : 1; }
    int framesLoaded() const override { return m_clip ? m_clip->framesLoaded() : 1; }
    bool isPlaying() const override { return m_clip && m_clip->isPlaying(); }
    // A clip that has left the stage no longer moves, even while its own script still runs.
    void play() override { if (object()) m_clip->play(); }
    void stop() override { if (object()) m_clip->stop(); }
    void gotoFrame(int f, bool andPlay) override { if (object()) m_clip->gotoFrame(f, andPlay); }
    int frameOfLabel(const QString &l) const override { return m_clip ? m_clip->frameOfLabel(l) : 0; }
    QVector<Code> frameActions(int frame) const override
    {
        QVector<Code> out;
        if (m_clip)
            for (const ActionBlock &b : m_clip->frameActions(frame))
                out.append(codeOf(b));
        return out;
    }
    // Wraps a block of the movie's bytecode for the VM. The result borrows the bytes, so a Code
    // must not be kept beyond the movie it came from.
    static Code codeOf(const ActionBlock &b)
    {
        Code c;
        // No copy: the movie keeps its bytes while it is loaded, and so does this engine.
        c.bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(b.data), qsizetype(b.size));
        c.start = 0;
        c.length = int(b.size);
        return c;
    }

    // Reads a numeric property in the units scripts use. A vanished object gives 0, as does a
    // property with no case here.
    double number(ClipProp p) const override
    {
        auto *o = object();
        if (!o)
            return 0;
        switch (p) {
        case ClipProp::X: return o->x();
        case ClipProp::Y: return o->y();
        case ClipProp::XScale: return o->xScale();
        case ClipProp::YScale: return o->yScale();
        case ClipProp::Alpha: return o->alpha();
        case ClipProp::Visible: return o->visible() ? 1 : 0;
        case ClipProp::Width: return o->width();
        case ClipProp::Height: return o->height();
        case ClipProp::Rotation: return o->rotation();
        // The mouse is turned from pixels to twips, mapped into the object's own space, then
        // turned back and rounded to a whole pixel. For an unscaled clip placed at x = 100 pixels
        // with the mouse at 150: 3000 twips maps to 1000, which gives 50. A matrix that can't be
        // inverted yields Qt's identity, so the stage position is returned.
        case ClipProp::XMouse: {
            const QPointF m = o->player().mousePosition() * 20.0;
            bool inv = false;
            const QPointF l = o->worldMatrix().inverted(&inv).map(m);
            return std::round(l.x() / 20.0);
        }
        case ClipProp::YMouse: {
            const QPointF m = o->player().mousePosition() * 20.0;
            bool inv = false;
            const QPointF l = o->worldMatrix().inverted(&inv).map(m);
            return std::round(l.y() / 20.0);
        }
        default: return 0;
        }
    }
    void setNumber(ClipProp p, double v) override
    {
        auto *o = object();
        if (!o)
            return;
        switch (p) {
        case ClipProp::X: o->setX(v); break;
        case ClipProp::Y: o->setY(v); break;
        case ClipProp::XScale: o->setXScale(v); break;
        case ClipProp::YScale: o->setYScale(v); break;
        case ClipProp::Alpha: o->setAlpha(v); break;
        case ClipProp::Visible: o->setVisible(v != 0); break;
        // Text fields are handled apart: setting a side changes the field's box, where other
        // objects go through setWidth or setHeight.
        case ClipProp::Width:
        case ClipProp::Height:
            if (auto *field = dynamic_cast<swf::TextField *>(o))
                field->setBoxSide(v, p == ClipProp::Width);
            else if (p == ClipProp::Width)
                o->setWidth(v);
            else
                o->setHeight(v);
            break;
        case ClipProp::Rotation: o->setRotation(v); break;
        default: break;
        }
    }
    int bytesTotal() const override
    {
        // The whole movie is in memory, so what is loaded is all there is: the movie's length
        // (uncompressed, as its header gives it) for the root, its tags' bytes for a sprite.
        return m_clip && m_clip->timeline() ? int(m_clip->timeline()->byteLength) : 0;
    }

    // Clips are copied by the player; anything else is tried as a text field, and objects that are
    // neither give null.
    DisplayNode *duplicate(const QString &name, int depth) override
    {
        if (!m_clip)
            return duplicateField(name, depth);
        MovieClip *c = m_clip->duplicate(name, depth);
        return c ? m_engine.adapterFor(c) : nullptr;
    }
    // A copied text field keeps only where it is placed, how it is tinted and whether it
    // takes typing: its box, text and other settings start over as a new empty field's, so
    // it stands where the original stood before auto-size moved it.
    DisplayNode *duplicateField(const QString &name, int depth)
    {
        auto *src = dynamic_cast<swf::TextField *>(object());
        MovieClip *parent = m_parent ? m_parent->clip() : nullptr;
        if (!src || !parent)
            return nullptr;
        auto field = std::make_unique<swf::TextField>(parent->player(), QRectF());
        field->setName(name);
        // insertChild takes ownership, so the plain pointer is kept to go on setting up the field
        // after the move.
        swf::TextField *raw = field.get();
        parent->insertChild(depth, std::move(field));
        const QTransform &m = src->matrix();
        // The auto-size shift is in the field's own space, so it goes through the matrix;
        // subtracting the mapped origin leaves a pure offset without the translation. With a shift
        // of 40 twips and a horizontal scale of 2, the copy is placed 80 twips, or 4 pixels,
        // further left than the source's matrix says.
        const QPointF shift = m.map(QPointF(src->autoSizeShift(), 0)) - m.map(QPointF(0, 0));
        raw->setMatrix(QTransform(m.m11(), m.m12(), m.m21(), m.m22(), m.dx() - shift.x(), m.dy() - shift.y()));
        raw->setColorTransform(src->colorTransform());
        raw->editSettings().readOnly = src->settings().readOnly;
        return m_engine.adapterFor(raw);
    }
    DisplayNode *createEmptyChild(const QString &name, int depth) override
    {
        MovieClip *c = m_clip ? m_clip->createEmptyMovieClip(name, depth) : nullptr;
        return c ? m_engine.adapterFor(c) : nullptr;
    }
    // Id 0 means no character, as attachChild also treats it. Rejecting it first keeps a clip
    // without a character from matching a name that isn't exported.
    bool isSymbol(const QString &exportName) const override
    {
        if (!m_clip || !m_clip->characterId())
            return false;
        return m_clip->player().exportedCharacter(exportName) == m_clip->characterId();
    }
    DisplayNode *attachChild(const QString &exportName, const QString &name, int depth) override
    {
        if (!m_clip)
            return nullptr;
        const uint16_t id = m_clip->player().exportedCharacter(exportName);
        MovieClip *c = id ? m_clip->attachSprite(id, name, depth) : nullptr;
        return c ? m_engine.adapterFor(c) : nullptr;
    }
    // Places the pixels as a child at the given depth, handing the shared pixel source on to the
    // new object. It does nothing and returns false when the clip is off the stage or there are no
    // pixels.
    bool attachBitmap(std::shared_ptr<PixelSource> pixels, int depth, const QString &snapping, bool smoothing) override
    {
        if (!object() || !m_clip || !pixels)
            return false;
        // Anything but the two other names snaps as "auto" does.
        const auto snap = snapping == QLatin1String("always") ? BitmapObject::Snapping::Always
                          : snapping == QLatin1String("never") ? BitmapObject::Snapping::Never
                                                                : BitmapObject::Snapping::Auto;
        m_clip->insertChild(depth, std::make_unique<BitmapObject>(m_clip->player(), std::move(pixels), snap, smoothing));
        return true;
    }
    bool removeByScript() override { return m_clip && m_clip->removeMovieClip(); }
    // Joins the text of the clip's direct static text children in the order children() gives them;
    // nested clips are not searched.
    QString staticText() const override
    {
        QString out;
        if (!object() || !m_clip || !m_clip->player().movie())
            return out;
        const Movie &movie = *m_clip->player().movie();
        for (DisplayObject *c : m_clip->children()) {
            if (c->kind() != DisplayObject::Kind::StaticText || !c->character())
                continue;
            const DefineText *def = static_cast<const StaticTextCharacter *>(c->character())->def;
            // A record without a font id goes on with the previous record's font, so this lives
            // outside the record loop. It starts as null for each text so that a font doesn't
            // carry over from the text before.
            const FontCharacter *font = nullptr;
            // Each text starts on a line of its own, and so does a record that moves down.
            bool startOfText = true;
            for (const TextRecord &r : def->records) {
                if (r.fontId)
                    font = movie.characterAs<FontCharacter>(*r.fontId);
                if (r.glyphs.empty())
                    continue;
                // The break is added only when there is text before it and that text doesn't
                // already end in one, so the result never starts with a line break and holds no
                // doubled ones from here.
                if ((startOfText || r.yOffset) && !out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
                    out += QLatin1Char('\n');
                startOfText = false;
                // Glyph numbers are indexes into the font's code table. One past its end, or any
                // glyph before a font is known, adds no character.
                for (const TextRecord::Glyph &g : r.glyphs)
                    if (font && g.index < font->codes.size())
                        out += QChar(char16_t(font->codes[g.index]));
            }
        }
        return out;
    }
    swf::TextField *textField() const override { return dynamic_cast<swf::TextField *>(object()); }
    DisplayNode *createTextField(const QString &name, int depth, const QRectF &box) override
    {
        if (!object() || !m_clip)
            return nullptr;
        // The field stands at (x, y) in its parent; its box starts at its own origin.
        auto field = std::make_unique<swf::TextField>(m_clip->player(), QRectF(0, 0, box.width() * 20.0, box.height() * 20.0));
        field->setName(name);
        swf::TextField *raw = field.get();
        m_clip->insertChild(depth, std::move(field));
        // The position is set in pixels through the same setters as _x and _y, after the box's
        // size was converted to twips for the constructor.
        raw->setX(box.x());
        raw->setY(box.y());
        return m_engine.adapterFor(raw);
    }
    bool removeTextField() override
    {
        // Like removeMovieClip: only what stands at a depth scripts use can go.
        auto *o = object();
        // The range is half open: depth 16384 may be removed, 16383 and 2130706416 may not.
        // Objects the timeline placed below that range therefore stay.
        constexpr int firstScriptDepth = 16384, firstReservedDepth = 2130706416;
        if (!o || !o->parent() || o->depth() < firstScriptDepth || o->depth() >= firstReservedDepth)
            return false;
        // The object may be destroyed by this call, so `o` must not be used after it. Later
        // lookups through this adapter find nothing at the depth, or an object with another id.
        o->parent()->removeChildAt(o->depth());
        return true;
    }
    bool swapDepths(int depth) override { return m_clip && m_clip->swapDepths(depth); }
    DisplayNode *childAtDepth(int depth) const override
    {
        DisplayObject *c = m_clip ? m_clip->childAtDepth(depth) : nullptr;
        return c ? m_engine.adapterFor(c) : nullptr;
    }

    // ---- the library's view (pixels) ----
    static FillStyle gradientFill(const DrawOp &op)
    {
        auto rgba = [](quint32 rgb, double alpha) {
            // Alpha runs from 0 to 100 in scripts and 0 to 255 here, so 40 becomes 102. Rounding
            // matters: 100 * 2.55 comes out just below 255 in floating point, and cutting it off
            // would make full opacity 254.
            const int a = int(std::lround(std::clamp(alpha, 0.0, 100.0) * 2.55));
            return Rgba{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(a)};
        };
        FillStyle f;
        // A focus off the centre makes the radial gradient the focal kind.
        f.type = !op.radial ? FillStyle::Linear : op.focal != 0 ? FillStyle::Focal : FillStyle::Radial;
        // Ratios are limited to 0 to 255 before the narrowing, since a value such as 256 would
        // otherwise wrap to 0 and put the stop at the wrong end.
        for (const DrawOp::Stop &st : op.stops)
            f.gradient.records.push_back({uint8_t(std::clamp(st.ratio, 0, 255)), rgba(st.rgb, st.alpha)});
        f.gradient.spreadMode = uint8_t(op.spread);
        f.gradient.interpolationMode = op.linearRgb ? 1 : 0;
        // The focal point is held in 8.8 fixed point: 0.5 becomes 128.
        f.gradient.focalPoint = Fixed8(std::lround(op.focal * 256.0));
        // The script's matrix maps the gradient's square (819.2 pixels either way of
        // its centre) to the clip's pixels; in twips only the translation changes.
        auto fixed = [](double v) { return Fixed16(std::clamp(v * 65536.0, -2147483647.0, 2147483647.0)); };
        // The four linear entries are 16.16 fixed point, so a scale of 1 becomes 65536. The clamp
        // keeps huge script values inside 32 bits.
        f.matrix.scaleX = fixed(op.m[0]);
        f.matrix.rotateSkew0 = fixed(op.m[1]);
        f.matrix.rotateSkew1 = fixed(op.m[2]);
        f.matrix.scaleY = fixed(op.m[3]);
        // Pixels to twips, held to a billion either way so the conversion to a 32-bit integer
        // can't overflow.
        f.matrix.translateX = int32_t(std::clamp(op.m[4] * 20.0, -1e9, 1e9));
        f.matrix.translateY = int32_t(std::clamp(op.m[5] * 20.0, -1e9, 1e9));
        return f;
    }
    // Carries one drawing command from the library over to the clip's own Drawing. The commands
    // build on one another, as a fill style applies to the lines that follow, so they have to
    // arrive in the script's order.
    void draw(const DrawOp &op) override
    {
        if (!object() || !m_clip)
            return;
        Drawing &d = m_clip->drawingForScript();
        auto rgba = [](quint32 rgb, double alpha) {
            const int a = int(std::lround(std::clamp(alpha, 0.0, 100.0) * 2.55));
            return Rgba{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(a)};
        };
        switch (op.kind) {
        case DrawOp::Clear: d.clear(); break;
        case DrawOp::LineStyle: {
            LineStyle s;
            // Scripts give one cap style for the whole line, so both ends get it.
            s.startCap = s.endCap = uint8_t(op.caps);
            s.join = uint8_t(op.joint);
            // 8.8 fixed point again: a miter limit of 3 is stored as 768.
            s.miterLimit = Fixed8(std::lround(op.miterLimit * 256.0));
            s.noHScale = op.noHScale;
            s.noVScale = op.noVScale;
            s.pixelHinting = op.pixelHinting;
            d.lineStyle(op.width, rgba(op.rgb, op.alpha), s);
            break;
        }
        case DrawOp::BeginFill: {
            FillStyle f;
            f.color = rgba(op.rgb, op.alpha);
            d.beginFill(f);
            break;
        }
        case DrawOp::BeginGradient:
            d.beginFill(gradientFill(op));
            break;
        case DrawOp::LineGradient:
            d.lineGradient(gradientFill(op));
            break;
        case DrawOp::EndFill: d.endFill(); break;
        case DrawOp::MoveTo: d.moveTo(op.x, op.y); break;
        case DrawOp::LineTo: d.lineTo(op.x, op.y); break;
        case DrawOp::CurveTo: d.curveTo(op.cx, op.cy, op.x, op.y); break;
        }
    }
    // Only the translation is divided by 20. The other four entries are ratios and mean the same
    // in twips as in pixels. A vanished object gives the identity.
    QTransform matrix() const override
    {
        auto *o = object();
        if (!o)
            return QTransform();
        const QTransform &m = o->matrix();
        return QTransform(m.m11(), m.m12(), m.m21(), m.m22(), m.dx() / 20.0, m.dy() / 20.0);
    }
    // The inverse of matrix(): a translation of 10 pixels is stored as 200 twips. Marking the
    // object as script-transformed has the same purpose as in setColorTransform.
    void setMatrix(const QTransform &m) override
    {
        if (auto *o = object()) {
            o->setMatrix(QTransform(m.m11(), m.m12(), m.m21(), m.m22(), m.dx() * 20.0, m.dy() * 20.0));
            o->setScriptTransformed(true);
        }
    }
    // Bounds in the object's own space, in pixels. A rectangle with neither width nor height comes
    // back as the default one, without its position.
    QRectF contentBounds() const override
    {
        auto *o = object();
        if (!o)
            return QRectF();
        const QRectF b = boundsOf(o);
        return b.isNull() ? QRectF() : QRectF(b.x() / 20.0, b.y() / 20.0, b.width() / 20.0, b.height() / 20.0);
    }
    // Like contentBounds, but shapes and drawings are measured along their paths, so thick lines
    // don't enlarge the result.
    QRectF edgeBounds() const override
    {
        auto *o = object();
        if (!o)
            return QRectF();
        const QRectF b = edgesOf(o);
        return b.isNull() ? QRectF() : QRectF(b.x() / 20.0, b.y() / 20.0, b.width() / 20.0, b.height() / 20.0);
    }
    // Fills both arrays in the order red, green, blue, alpha, which setColorTransform expects
    // back. With no object they hold the values of a default ColorTransform.
    void colorTransform(double mul[4], double add[4]) const override
    {
        ColorTransform c;
        if (auto *o = object())
            c = o->colorTransform();
        const double m[4] = {c.rMul, c.gMul, c.bMul, c.aMul}, a[4] = {c.rAdd, c.gAdd, c.bAdd, c.aAdd};
        for (int i = 0; i < 4; ++i) {
            mul[i] = m[i];
            add[i] = a[i];
        }
    }
    void setColorTransform(const double mul[4], const double add[4]) override
    {
        // The player keeps multipliers in 8.8 fixed point and offsets as whole numbers, both
        // in 16 bits: what does not fit wraps.
        auto wrap = [](double v) { return std::isfinite(v) ? double(int16_t(uint16_t(int64_t(std::floor(v))))) : 0.0; };
        double m[4], a[4];
        for (int i = 0; i < 4; ++i) {
            // Multipliers are cut down to steps of 1/256: 0.3 becomes 76/256, or 0.296875. A
            // multiplier of 128 scales to 32768, which wraps to -32768 and ends as -128.
            m[i] = wrap(mul[i] * 256.0) / 256.0;
            // Offsets lose their fraction by rounding down, then wrap: 40000 becomes -25536.
            // Infinite and NaN input gives 0.
            a[i] = wrap(add[i]);
        }
        if (auto *o = object()) {
            o->setColorTransform({m[0], m[1], m[2], m[3], a[0], a[1], a[2], a[3]});
            // As with _x and the like, a clip a script has recoloured no longer follows the
            // timeline's placements.
            o->setScriptTransformed(true);
        }
    }
    // Tests a point given in pixels against the object's bounding box, or against its actual
    // shapes when shapeFlag is set. Any matrix on the way that can't be inverted counts as a miss.
    bool hitsPoint(double x, double y, bool shapeFlag) const override
    {
        auto *o = object();
        if (!o)
            return false;
        // The point is taken in the root's space: moving or scaling _root does not change
        // which point of a clip a pair of coordinates names.
        QTransform toRoot = o->worldMatrix();
        const DisplayObject *top = o;
        while (top->parent())
            top = top->parent();
        // The world matrix ends with the root's own matrix, so appending that matrix's inverse
        // cancels it. When the object is itself the top one, its matrix is kept.
        if (top != o) {
            bool rootOk = false;
            toRoot = toRoot * top->matrix().inverted(&rootOk);
            if (!rootOk)
                return false;
        }
        const QPointF stage(x * 20.0, y * 20.0);
        bool ok = false;
        const QPointF local = toRoot.inverted(&ok).map(stage);
        if (!ok)
            return false;
        // The box test returns before the mask is looked at, so a script mask narrows only the
        // shape test.
        if (!shapeFlag)
            return boundsOf(o).contains(local);
        if (!hitsShape(o, local))
            return false;
        // A clip masked by a script answers only where its mask covers the point (masks set
        // on clips inside it do not narrow the test).
        if (const DisplayObject *mask = o->scriptMask()) {
            bool maskOk = false;
            // The mask may sit elsewhere in the tree, so it gets its own matrix to the root's
            // space, built the same way as the object's: the root's matrix is taken out unless the
            // mask is the root.
            const QTransform maskToRoot = top != mask ? mask->worldMatrix() * top->matrix().inverted() : mask->worldMatrix();
            const QPointF m = maskToRoot.inverted(&maskOk).map(stage);
            return maskOk && hitsShape(mask, m);
        }
        return true;
    }
    // The same shape test for a point of the stage (twips): where the mouse hits a clip.
    bool hitsStage(const QPointF &stage) const
    {
        // Here the whole world matrix is undone, the root's part included, because the point comes
        // from the mouse on the stage and not from a script's coordinates.
        auto *o = object();
        if (!o)
            return false;
        bool ok = false;
        const QPointF local = o->worldMatrix().inverted(&ok).map(stage);
        if (!ok || !hitsShape(o, local))
            return false;
        if (const DisplayObject *mask = o->scriptMask()) {
            const QPointF m = mask->worldMatrix().inverted(&ok).map(stage);
            return ok && hitsShape(mask, m);
        }
        return true;
    }
    void startDrag(bool lockCenter, const QRectF &limits) override
    {
        if (auto *o = object())
            o->player().startDrag(*o, lockCenter, limits);
    }
    void stopDrag() override
    {
        if (auto *o = object())
            o->player().stopDrag();
    }
    // The player may find nothing under the object; adapterFor passes that null on.
    DisplayNode *dropTarget() const override
    {
        auto *o = object();
        return o ? m_engine.adapterFor(o->player().dropTarget(*o)) : nullptr;
    }
    int blendMode() const override
    {
        auto *o = object();
        return o ? o->blendMode() : 0;
    }
    void setBlendMode(int mode) override
    {
        if (auto *o = object())
            o->setBlendMode(uint8_t(mode));
    }
    bool cacheAsBitmap() const override
    {
        auto *o = object();
        return o && o->cacheAsBitmap();
    }
    void setCacheAsBitmap(bool on) override
    {
        if (auto *o = object())
            o->setCacheAsBitmap(on);
    }
    // Writes to rgb only when it returns true, so the caller's value is left alone when no
    // background is set.
    bool opaqueBackground(quint32 *rgb) const override
    {
        auto *o = object();
        if (!o || !o->opaqueBackground())
            return false;
        const Rgba &c = *o->opaqueBackground();
        *rgb = quint32(c.r) << 16 | quint32(c.g) << 8 | c.b;
        return true;
    }
    // The background is stored with full alpha; turning it off clears the optional and ignores
    // rgb.
    void setOpaqueBackground(bool on, quint32 rgb) override
    {
        if (auto *o = object())
            o->setOpaqueBackground(on ? std::optional<Rgba>(Rgba{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255})
                                      : std::nullopt);
    }
    // Packs each filter as one id byte followed by its parameter bytes. setFilters reads the same
    // layout, so the two have to change together.
    QVector<QByteArray> filters() const override
    {
        QVector<QByteArray> out;
        if (auto *o = object())
            for (const Filter &f : o->filters()) {
                QByteArray b(1, char(f.id));
                b.append(reinterpret_cast<const char *>(f.bytes.data()), qsizetype(f.bytes.size()));
                out.append(b);
            }
        return out;
    }
    // Replaces the whole list: entries are split back into id and parameters, empty ones are
    // skipped, and an empty list removes the filters. A 5-byte entry gives an id and 4 parameter
    // bytes.
    void setFilters(const QVector<QByteArray> &list) override
    {
        auto *o = object();
        if (!o)
            return;
        std::vector<Filter> out;
        for (const QByteArray &b : list) {
            if (b.isEmpty())
                continue;
            Filter f;
            f.id = uint8_t(b[0]);
            f.bytes.assign(reinterpret_cast<const uint8_t *>(b.constData()) + 1,
                           reinterpret_cast<const uint8_t *>(b.constData()) + b.size());
            out.push_back(std::move(f));
        }
        o->setFilters(std::move(out));
    }
    QRectF scrollRect() const override
    {
        auto *o = object();
        if (!o || !o->scrollRect())
            return QRectF();
        const QRectF &r = *o->scrollRect();
        return QRectF(r.x() / 20.0, r.y() / 20.0, r.width() / 20.0, r.height() / 20.0);
    }
    // A rectangle with both sides zero means no scrolling window and clears the setting, matching
    // the empty rectangle that scrollRect() returns when there is none.
    void setScrollRect(const QRectF &r) override
    {
        if (auto *o = object())
            o->setScrollRect(r.isNull() ? std::nullopt
                                        : std::optional<QRectF>(QRectF(r.x() * 20.0, r.y() * 20.0, r.width() * 20.0, r.height() * 20.0)));
    }
    std::optional<QRectF> scale9Grid() const override
    {
        auto *o = object();
        if (!o || !o->scale9Grid())
            return std::nullopt;
        const QRectF &r = *o->scale9Grid();
        return QRectF(r.x() / 20.0, r.y() / 20.0, r.width() / 20.0, r.height() / 20.0);
    }
    // Unlike scrollRect, absence is told by the optional itself, so a rectangle of zero size is
    // still passed on as a grid.
    void setScale9Grid(const std::optional<QRectF> &r) override
    {
        if (auto *o = object())
            o->setScale9Grid(r ? std::optional<QRectF>(QRectF(r->x() * 20.0, r->y() * 20.0, r->width() * 20.0, r->height() * 20.0))
                               : std::nullopt);
    }
    std::optional<bool> focusRect() const override
    {
        auto *o = object();
        return o ? o->focusRect() : std::nullopt;
    }
    void setFocusRect(std::optional<bool> on) override
    {
        if (auto *o = object())
            o->setFocusRect(on);
    }
    // Null removes the mask. A mask that no longer resolves to an object is refused, and the mask
    // set earlier stays in place instead of being cleared by accident.
    bool setMask(DisplayNode *mask) override
    {
        auto *o = object();
        if (!o)
            return false;
        DisplayObject *m = nullptr;
        if (mask) {
            auto *adapter = dynamic_cast<NodeAdapter *>(mask);
            m = adapter ? adapter->object() : nullptr;
            if (!m)
                return false;
        }
        o->setScriptMask(m);
        return true;
    }

private:
    // A morph shape's bounds at the ratio it was last drawn with (twips).
    QRectF morphBounds(const DisplayObject *o) const
    {
        const auto *m = static_cast<const MorphCharacter *>(o->character())->def;
        const double t = m_engine.shownRatio(*o) / 65535.0;
        const QRectF a = QRectF(QPointF(m->startBounds.xMin, m->startBounds.yMin), QPointF(m->startBounds.xMax, m->startBounds.yMax));
        const QRectF b = QRectF(QPointF(m->endBounds.xMin, m->endBounds.yMin), QPointF(m->endBounds.xMax, m->endBounds.yMax));
        return QRectF(QPointF(a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t),
                      QPointF(a.right() + (b.right() - a.right()) * t, a.bottom() + (b.bottom() - a.bottom()) * t));
    }

    // The player's bounds of o (twips, o's space), with morph shapes as last drawn.
    QRectF boundsOf(const DisplayObject *o) const
    {
        if (o->kind() == DisplayObject::Kind::MorphShape && o->character())
            return morphBounds(o);
        if (o->kind() != DisplayObject::Kind::MovieClip)
            return o->localBounds();
        const auto *c = static_cast<const MovieClip *>(o);
        const Drawing *d = c->drawing();
        QRectF r = d ? d->bounds() : QRectF();
        for (DisplayObject *child : c->children()) {
            const QRectF own = boundsOf(child);
            const QRectF b = own.isNull() ? QRectF(child->matrix().dx(), child->matrix().dy(), 0, 0)
                                          : child->matrix().mapRect(own);
            if (b.isValid() || !b.isNull())
                r = r.isNull() ? b : r.united(b);
        }
        return r;
    }

    // The extent of o's edges and those of its descendants (twips, o's space), lines'
    // widths left out.
    QRectF edgesOf(const DisplayObject *o) const
    {
        if (o->kind() == DisplayObject::Kind::MovieClip) {
            const auto *c = static_cast<const MovieClip *>(o);
            QRectF r;
            if (const Drawing *d = c->drawing(); d && !d->isEmpty())
                r = d->geometry()->pathBounds;
            for (DisplayObject *child : c->children()) {
                const QRectF b = edgesOf(child);
                if (!b.isNull())
                    r = r.isNull() ? child->matrix().mapRect(b) : r.united(child->matrix().mapRect(b));
            }
            return r;
        }
        if (o->kind() == DisplayObject::Kind::Shape && o->character())
            return static_cast<const ShapeCharacter *>(o->character())->geometry().pathBounds;
        return boundsOf(o);
    }

    // A morph shape's paths at a ratio, kept with the ones the renderer made.
    static std::shared_ptr<const ShapeGeometry> morphGeometryAt(const DisplayObject *o, quint16 ratio)
    {
        const auto *mc = static_cast<const MorphCharacter *>(o->character());
        auto it = mc->cache.find(ratio);
        if (it != mc->cache.end())
            return it->second;
        // Bounds the memory a long morph takes: when a new ratio is needed and more than 64 are
        // held, the cache is emptied as a whole. Callers hold shared pointers, so paths in use
        // survive that.
        if (mc->cache.size() > 64)
            mc->cache.clear();
        auto geometry = buildShapeGeometry(interpolateMorph(*mc->def, ratio / 65535.0), false);
        mc->cache[ratio] = geometry;
        return geometry;
    }

    // The paths a shape or morph shows now; null for other objects.
    std::shared_ptr<const ShapeGeometry> geometryOf(const DisplayObject *o) const
    {
        if (!o->character())
            return nullptr;
        // An aliasing pointer with no owner: it refers to the geometry inside the character
        // without keeping it alive or ever deleting it. It is valid only as long as the character
        // is, so it shouldn't be stored.
        if (o->kind() == DisplayObject::Kind::Shape)
            return std::shared_ptr<const ShapeGeometry>(std::shared_ptr<const ShapeGeometry>(),
                                                        &static_cast<const ShapeCharacter *>(o->character())->geometry());
        // Uses the ratio last drawn and not the current one, so a hit agrees with the picture on
        // screen.
        if (o->kind() == DisplayObject::Kind::MorphShape)
            return morphGeometryAt(o, m_engine.shownRatio(*o));
        return nullptr;
    }

    // Whether a point (twips, in a shape's space) lies in one of its fills or on one of its
    // lines, a line covering half its width on either side (a hairline at least a pixel).
    static bool hitsGeometry(const ShapeGeometry &g, const QPointF &p)
    {
        if (g.outline.contains(p))
            return true;
        for (const ShapeGeometry::Group &group : g.groups) {
            for (const ShapeGeometry::LinePart &line : group.lines) {
                // Widths are in twips, so 20 is one pixel: a line of width 0 or 5 can be hit up to
                // 10 twips from its path, one of width 60 up to 30.
                const double width = std::max<double>(line.style.width, 20.0);
                const double half = width / 2.0;
                // A cheap rejection. Building a stroke outline is costly, and the control points'
                // box always contains the curve, so most distant lines end here.
                if (!line.path.controlPointRect().adjusted(-half, -half, half, half).contains(p))
                    continue;
                QPainterPathStroker stroker;
                stroker.setWidth(width);
                // The numbers follow the line style record: for caps 1 is none and 2 is square,
                // for joins 1 is bevel and 2 is miter, and other values are round.
                stroker.setCapStyle(line.style.startCap == 1 ? Qt::FlatCap
                                    : line.style.startCap == 2 ? Qt::SquareCap : Qt::RoundCap);
                stroker.setJoinStyle(line.style.join == 1 ? Qt::BevelJoin
                                     : line.style.join == 2 ? Qt::MiterJoin : Qt::RoundJoin);
                QPainterPath stroke = stroker.createStroke(line.path);
                // A stroke's outline can overlap itself where the line bends or crosses. Under the
                // odd-even rule those overlaps would count as holes and miss the point.
                stroke.setFillRule(Qt::WindingFill);
                if (stroke.contains(p))
                    return true;
            }
        }
        return false;
    }

    // Whether a point (twips, in the text's space) lies on one of a static text's glyphs: the
    // gaps between letters and lines are not hit.
    bool hitsStaticText(const DisplayObject *o, const QPointF &p) const
    {
        const auto *text = static_cast<const StaticTextCharacter *>(o->character());
        const Movie *movie = o->player().movie();
        if (!text->def || !movie || !o->localBounds().contains(p))
            return false;
        const Matrix &m = text->def->matrix;
        // The text has a matrix of its own inside the object. Its linear part is 16.16 fixed
        // point, so 65536 is a scale of 1, while the translation is already in twips.
        const QTransform toText(m.scaleX / 65536.0, m.rotateSkew0 / 65536.0, m.rotateSkew1 / 65536.0, m.scaleY / 65536.0,
                                m.translateX, m.translateY);
        bool ok = false;
        const QPointF q = toText.inverted(&ok).map(p);
        if (!ok)
            return false;
        const FontCharacter *font = nullptr;
        // Pen position and height carry over between records, since a record states only what
        // changes. An offset, where given, sets the position outright and isn't added to it.
        double height = 0, x = 0, y = 0;
        for (const TextRecord &r : text->def->records) {
            if (r.fontId) {
                font = movie->characterAs<FontCharacter>(*r.fontId);
                height = r.height;
            }
            if (r.xOffset)
                x = *r.xOffset;
            if (r.yOffset)
                y = *r.yOffset;
            for (const TextRecord::Glyph &g : r.glyphs) {
                if (font && g.index < font->glyphs.size() && height > 0) {
                    // Glyph outlines are in font units, so the point is scaled to them instead of
                    // scaling each outline. With height 240 and 1024 units to the em the scale is
                    // 0.234375, and a point 60 twips right of the pen is tested at 256 units.
                    const double scale = height / font->unitsPerEm;
                    const QPointF inGlyph((q.x() - x) / scale, (q.y() - y) / scale);
                    if (font->glyphs[g.index].contains(inGlyph))
                        return true;
                }
                // The pen moves on even when the glyph couldn't be tested; otherwise the letters
                // after it would be tested in the wrong place.
                x += g.advance;
            }
        }
        return false;
    }

    // Whether a point (twips, in o's own space) is on a filled or stroked part of o or of
    // any of its descendants.
    bool hitsShape(const DisplayObject *o, const QPointF &p) const
    {
        if (o->kind() == DisplayObject::Kind::MovieClip) {
            const auto *c = static_cast<const MovieClip *>(o);
            // A clip with a grid is hit where its shapes are drawn: laid out by the grid.
            const auto grid = ScaleGrid::of(*o);
            // With a grid, the paths and the point both have to be brought into the grid's space.
            // Converting only one of them would compare positions in different scales.
            if (const Drawing *d = c->drawing(); d && !d->isEmpty()
                && (grid ? hitsGeometry(*grid->apply(*d->geometry(), QTransform()), grid->scaled(p))
                         : hitsGeometry(*d->geometry(), p)))
                return true;
            // A clipping layer is not hit itself; what it clips is hit only inside it.
            const auto kids = c->children();
            auto hitsChild = [this, &p, &grid](const DisplayObject *child) {
                // A child the grid lays out is tested in this clip's space, its matrix already
                // applied to the paths by the grid. Other children get the point mapped into their
                // own space, and one with a matrix that can't be inverted is missed.
                if (grid && ScaleGrid::laysOut(*child)) {
                    const auto geo = geometryOf(child);
                    return geo && hitsGeometry(*grid->apply(*geo, child->matrix()), grid->scaled(p));
                }
                bool ok = false;
                const QPointF q = child->matrix().inverted(&ok).map(p);
                return ok && hitsShape(child, q);
            };
            for (DisplayObject *child : kids) {
                // Hidden children and clipping layers are passed over here, though a layer is
                // still consulted below for the children it covers.
                if (!child->isVisible() || child->clipDepth() > 0 || !hitsChild(child))
                    continue;
                // Stays true only while the point lies inside each layer that covers this child. A
                // layer at depth 5 with clip depth 8 covers depths 6 to 8, so a child at depth 9
                // isn't limited by it.
                bool clipped = true;
                for (const DisplayObject *layer : kids)
                    if (layer->clipDepth() > 0 && layer->depth() < child->depth() && child->depth() <= layer->clipDepth()
                        && !hitsChild(layer))
                        clipped = false;
                if (clipped)
                    return true;
            }
            return false;
        }
        if (const auto geo = geometryOf(o))
            return hitsGeometry(*geo, p);
        if (o->kind() == DisplayObject::Kind::StaticText && o->character())
            return hitsStaticText(o, p);
        return o->localBounds().contains(p);
    }

    Avm1Engine &m_engine;
    // Id and depth together identify an object that isn't a clip; object() needs both to find it
    // again.
    quint64 m_id;
    int m_depth;
    // Set for clips only, and null again after kill(), so a null value alone doesn't say whether
    // this was a clip.
    MovieClip *m_clip = nullptr;
    // Not owned. clipRemoved takes a killed adapter out of the lookup table but leaves it in the
    // engine's m_owned, so this pointer still leads to an adapter, one whose clip() is null.
    NodeAdapter *m_parent = nullptr;
    bool m_dead = false;
    QString m_deadPath;
};

// The player as the library sees it.
class PlayerHost : public Host {
public:
    PlayerHost(Player &p, Avm1Engine &e) : m_player(p), m_engine(e) {}
    // The stage rectangle is in twips; mousePosition below is already in pixels and passes through
    // unchanged.
    QSizeF stageSize() const override { return m_player.stageRect().size() / 20.0; }
    QPointF mousePosition() const override { return m_player.mousePosition(); }
    bool isKeyDown(int code) const override { return m_player.isKeyDown(code); }
    int lastKeyCode() const override { return m_player.lastKeyCode(); }
    int lastKeyAscii() const override { return m_player.lastKeyAscii(); }
    void setMouseVisible(bool v) override { m_player.setMouseVisible(v); }
    DisplayNode *focus() const override { return m_engine.adapterFor(m_player.focus()); }
    void setFocus(DisplayNode *n) override
    {
        // The static cast relies on each node given to the host having come from adapterFor. A
        // node whose object is gone clears the focus, just as null does.
        m_player.setFocus(n ? static_cast<NodeAdapter *>(n)->object() : nullptr);
    }
    QSize screenSize() const override
    {
        // Without a GUI application, as in a console run, there is no screen to ask for, and an
        // empty size is returned.
        const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
        return screen ? screen->size() : QSize();
    }
    // The low bit of the first FileAttributes tag decides; a movie without that tag answers false.
    bool movieUsesNetwork() const override
    {
        if (const Movie *m = m_player.movie())
            for (const Tag &t : m->file().tags)
                if (const auto *fa = t.as<FileAttributes>())
                    return fa->flags & 1;
        return false;
    }
    bool setFullScreen(bool) override { return m_player.allowScriptFullScreen; }
    void setClipboardText(const QString &text) override
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            if (QClipboard *c = QGuiApplication::clipboard())
                c->setText(text);
    }
    // Resolves the address relative to the movie's file. An empty path or a file that can't be
    // opened returns false and leaves out untouched.
    bool readLocalFile(const QString &url, QByteArray *out) override
    {
        const QString path = localFileFor(m_player.movieFile(), url);
        QFile f(path);
        if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
            return false;
        *out = f.readAll();
        return true;
    }

    // Returns -1 when the name leads to no samples, which a caller can tell apart from a sound of
    // length 0.
    double soundDurationMs(const QString &name) const override
    {
        const auto pcm = m_player.soundSamples(m_player.exportedCharacter(name));
        return pcm ? pcm->durationMs() : -1;
    }
    // Returns the id of the playing instance, or 0 when there is no such sound. That id is what
    // soundPositionMs takes and soundFinished later reports.
    quint64 startSound(const QString &name, double offsetMs, int loops, quint64 group) override
    {
        const uint16_t id = m_player.exportedCharacter(name);
        const auto pcm = m_player.soundSamples(id);
        if (!pcm)
            return 0;
        sound::SoundInfo info;
        info.loops = uint16_t(std::clamp(loops, 1, 65535));
        // A negative, infinite or NaN offset starts the sound from its beginning, so the
        // conversion to an unsigned size below never sees one.
        const double offset = std::isfinite(offsetMs) && offsetMs > 0 ? offsetMs : 0;
        // Milliseconds become a sample position by the sound's own rate: 500 ms at 44100 samples
        // per second is 22050.
        return m_player.startSound(id, info, group, size_t(offset / 1000.0 * pcm->rate));
    }
    // An empty name stops everything in the group. With a name, the group is ignored and that
    // sound is stopped wherever it plays; an unknown name stops nothing.
    void stopSounds(const QString &name, quint64 group) override
    {
        if (name.isEmpty())
            m_player.mixer().stopGroup(group);
        else if (const uint16_t id = m_player.exportedCharacter(name))
            m_player.mixer().stopSound(id);
    }
    void stopAllSounds() override { m_player.mixer().stopAll(); }
    double soundPositionMs(quint64 instance) const override
    {
        return m_player.mixer().positionMs(instance).value_or(-1);
    }
    // Group 0 stands for the global transform, here and in setSoundTransform. The four gains keep
    // the order ll, lr, rl, rr in both directions.
    void soundTransform(quint64 group, double *volume, double g[4]) const override
    {
        const sound::ChannelTransform t = group ? m_player.mixer().groupTransform(group) : m_player.mixer().globalTransform();
        *volume = t.volume;
        g[0] = t.ll, g[1] = t.lr, g[2] = t.rl, g[3] = t.rr;
    }
    void setSoundTransform(quint64 group, double volume, const double g[4]) override
    {
        const sound::ChannelTransform t{g[0], g[1], g[2], g[3], volume};
        if (group == 0)
            m_player.mixer().setGlobalTransform(t);
        else
            m_player.mixer().setGroupTransform(group, t);
    }

    QImage exportedBitmap(const QString &name) const override
    {
        const Movie *m = m_player.movie();
        const auto *b = m ? m->characterAs<BitmapCharacter>(m_player.exportedCharacter(name)) : nullptr;
        return b ? b->image : QImage();
    }

    // Paints a node into a bitmap with the ordinary renderer. Nothing is drawn when the node is
    // gone, the target is null, or the node's own matrix can't be inverted, as that matrix has to
    // be undone.
    void drawNode(DisplayNode *node, QImage &target, const QTransform &matrix, const double mul[4], const double add[4],
                  const QRect &clip, bool smooth) override
    {
        const DisplayObject *o = node ? static_cast<NodeAdapter *>(node)->object() : nullptr;
        bool invertible = false;
        const QTransform own = o ? o->matrix().inverted(&invertible) : QTransform();
        if (!o || !invertible || target.isNull())
            return;
        QPainter painter(&target);
        painter.setClipRect(clip);
        Renderer r(painter, m_player, smooth);
        ColorTransform cx;
        cx.rMul = mul[0], cx.gMul = mul[1], cx.bMul = mul[2], cx.aMul = mul[3];
        cx.rAdd = add[0], cx.gAdd = add[1], cx.bAdd = add[2], cx.aAdd = add[3];
        // The renderer places the object by its own matrix (twips); undoing that leaves its
        // content in its own space, which the caller's matrix then maps to pixels.
        r.drawObject(*o, own * QTransform::fromScale(1 / 20.0, 1 / 20.0) * matrix, cx);
    }

private:
    Player &m_player;
    Avm1Engine &m_engine;
};

Avm1Engine::Avm1Engine() = default;
Avm1Engine::~Avm1Engine() = default;

// Returns the one adapter for an object, making it on first request. Having a single adapter per
// id means two references to the same object compare equal as pointers.
NodeAdapter *Avm1Engine::adapterFor(DisplayObject *o)
{
    if (!o)
        return nullptr;
    auto it = m_adapters.constFind(o->id());
    if (it != m_adapters.constEnd())
        return it.value();
    // The constructor may call back into this function for the parent and insert there, so the
    // iterator above must not be used from here on.
    auto owned = std::make_unique<NodeAdapter>(*this, o);
    NodeAdapter *a = owned.get();
    m_owned.push_back(std::move(owned));
    m_adapters.insert(o->id(), a);
    return a;
}

// Keeps a copy, because the VM may not exist yet; ensureVm applies it when it creates one.
void Avm1Engine::setBudget(const Budget &b)
{
    m_budget = std::make_unique<Budget>(b);
    if (m_vm)
        m_vm->setBudget(b);
}

int Avm1Engine::unsupportedActions() const { return m_vm ? m_vm->unsupportedActions() : 0; }

// Creates the VM the first time it is needed and returns at once afterwards, so the SWF version,
// limits and callbacks are those of the first player passed in.
void Avm1Engine::ensureVm(Player &p)
{
    if (m_vm)
        return;
    m_player = &p;
    m_vm = std::make_unique<Vm>(p.swfVersion());
    if (m_budget)
        m_vm->setBudget(*m_budget);
    // The movie's own recursion limit is brought into 1 to 256: a tag asking for 1000 gets 256,
    // and one asking for 0 gets 1.
    if (const Movie *movie = p.movie())
        for (const Tag &t : movie->file().tags)
            if (const auto *limits = t.as<ScriptLimits>())
                // Deeper than the default is not granted: every script call also nests on the native stack.
                m_vm->maxRecursion = std::clamp<int>(limits->maxRecursionDepth, 1, 256);
    // m_player and m_vm are already set here, and the root's adapter and the host complete the VM
    // before any block is run on it.
    m_vm->setRoot(adapterFor(p.root()));
    m_host = std::make_unique<PlayerHost>(p, *this);
    m_vm->host = m_host.get();
    m_vm->onTrace = [this](const QString &s) { if (m_player) m_player->trace(s); };
    m_vm->onGetUrl = [this](const QString &url, const QString &target, int) {
        if (m_player)
            m_player->getUrl(url, target);
    };
    // A stopped script is reported to both listeners, the engine's own and the player's, each only
    // if it is set.
    m_vm->onAbort = [this](const QString &why) {
        if (onScriptStopped)
            onScriptStopped(why);
        if (m_player && m_player->scriptStopped)
            m_player->scriptStopped(why);
    };
}

// Opens a VM frame at most once per player tick, however many blocks and handlers run in it. Code
// that is about to run script calls this first; without it, work in a new tick would count toward
// the previous frame.
void Avm1Engine::frameCheck(Player &p)
{
    ensureVm(p);
    if (p.ticks() != m_lastTick) {
        m_lastTick = p.ticks();
        m_vm->beginFrame();
    }
}

// Init actions belong to no clip instance, so they run with the root as their target.
void Avm1Engine::runInitActions(Player &p, const ActionBlock &b)
{
    frameCheck(p);
    m_vm->runBlock(NodeAdapter::codeOf(b), adapterFor(p.root()));
}

void Avm1Engine::runFrameActions(Player &p, MovieClip &clip, const ActionBlock &b)
{
    frameCheck(p);
    m_vm->runBlock(NodeAdapter::codeOf(b), adapterFor(&clip));
}

void Avm1Engine::runClipEventActions(Player &p, MovieClip &clip, ClipEvent e, const ActionBlock &b)
{
    frameCheck(p);
    // The initialize and construct blocks already see the clip's class.
    if (e == ClipEvent::Initialize || e == ClipEvent::Construct)
        lib::classifyClip(*m_vm, adapterFor(&clip));
    m_vm->runBlock(NodeAdapter::codeOf(b), adapterFor(&clip));
}

// The order matters. The adapter is killed first so that the library and the VM already see the
// clip as gone, and the table entry goes last because both calls still read the iterator. The
// adapter itself isn't deleted here, as scripts may hold references to it.
void Avm1Engine::clipRemoved(MovieClip &clip)
{
    auto it = m_adapters.find(clip.id());
    if (it == m_adapters.end())
        return;
    it.value()->kill();
    if (m_vm) {
        lib::clipGone(*m_vm, it.value());
        m_vm->nodeRemoved(it.value());
    }
    m_adapters.erase(it);
}

// Names the clip before the library hears of it, so that the name is in place when clipMade runs.
// The root has no container and gets neither step.
void Avm1Engine::clipConstructed(MovieClip &clip)
{
    // Clips placed without a name are called "instance1", "instance2", ... in the order
    // they appear, so scripts can still reach them.
    if (clip.container() && clip.placedByTimeline() && clip.name().isEmpty())
        clip.setName(QStringLiteral("instance%1").arg(++m_unnamed));
    if (clip.container()) {
        ensureVm(clip.player());
        lib::clipMade(*m_vm, adapterFor(&clip));
    }
}

// Objects with no recorded ratio answer with their current one.
quint16 Avm1Engine::shownRatio(const DisplayObject &o) const
{
    return m_shownRatio.value(o.id(), o.ratio());
}

// Records a morph's ratio as soon as it is placed; from then on tickStarted moves the record
// forward. The name counter is the one clipConstructed uses, so numbers don't repeat across kinds.
void Avm1Engine::objectPlaced(DisplayObject &o)
{
    if (o.kind() == DisplayObject::Kind::MorphShape)
        m_shownRatio.insert(o.id(), o.ratio());
    // Buttons and text fields without a name count among the "instanceN" names too.
    if ((o.kind() == DisplayObject::Kind::Button || o.kind() == DisplayObject::Kind::EditText)
        && o.parent() && o.name().isEmpty())
        o.setName(QStringLiteral("instance%1").arg(++m_unnamed));
}

// Runs the handler function a script has set on an object for an event. Code blocks attached to
// the placement go through runClipEventActions instead.
void Avm1Engine::dispatchEvent(Player &p, DisplayObject &o, ClipEvent e)
{
    if (!m_vm)
        return;
    auto it = m_adapters.constFind(o.id());
    if (it == m_adapters.constEnd())
        return; // no script has touched it, so no handler can be set on it
    // Constructors run before the script object is looked up, so this step doesn't depend on one
    // existing.
    if (e == ClipEvent::Construct) {
        frameCheck(p);
        lib::runClipConstructor(*m_vm, it.value());
        return;
    }
    // Initialize only assigns the class: it has no handler name, so the switch below returns for
    // it.
    if (e == ClipEvent::Initialize)
        lib::classifyClip(*m_vm, it.value());
    ClipObject *c = m_vm->existingClipObject(it.value());
    if (!c)
        return;
    const char *name = nullptr;
    switch (e) {
    case ClipEvent::EnterFrame: name = "onEnterFrame"; break;
    case ClipEvent::Load: name = "onLoad"; break;
    case ClipEvent::Unload: name = "onUnload"; break;
    case ClipEvent::MouseMove: name = "onMouseMove"; break;
    case ClipEvent::MouseDown: name = "onMouseDown"; break;
    case ClipEvent::MouseUp: name = "onMouseUp"; break;
    case ClipEvent::Press: name = "onPress"; break;
    case ClipEvent::Release: name = "onRelease"; break;
    case ClipEvent::ReleaseOutside: name = "onReleaseOutside"; break;
    case ClipEvent::RollOver: name = "onRollOver"; break;
    case ClipEvent::RollOut: name = "onRollOut"; break;
    case ClipEvent::DragOver: name = "onDragOver"; break;
    case ClipEvent::DragOut: name = "onDragOut"; break;
    case ClipEvent::Data: name = "onData"; break;
    case ClipEvent::KeyDown: name = "onKeyDown"; break;
    case ClipEvent::KeyUp: name = "onKeyUp"; break;
    default: return;
    }
    frameCheck(p);
    // While unload handlers run, the clips being removed are still what their references and
    // `this` point at; they are gone for scripts once the player has forgotten them.
    const int wasUnloading = m_unloading;
    if (e == ClipEvent::Unload)
        ++m_unloading;
    // The handler may itself cause further unloading, so the count saved beforehand is put back
    // instead of being lowered by one.
    m_vm->callHandler(c, QString::fromLatin1(name));
    m_unloading = wasUnloading;
}

// Decides whether a clip reacts to the mouse like a button, and with which cursor and hit area.
// Each early return hands back the default target.
ScriptEngine::MouseTarget Avm1Engine::mouseTarget(Player &p, MovieClip &clip)
{
    MouseTarget t;
    if (clip.isRemoved())
        return t;
    // on(press) and the other button events placed on the clip's instance count as handlers.
    constexpr uint32_t buttonEvents = uint32_t(ClipEvent::Press) | uint32_t(ClipEvent::Release)
        | uint32_t(ClipEvent::ReleaseOutside) | uint32_t(ClipEvent::RollOver) | uint32_t(ClipEvent::RollOut)
        | uint32_t(ClipEvent::DragOver) | uint32_t(ClipEvent::DragOut);
    // A block counts only if its event is also in the clip's event mask and is one of the button
    // events; a clip with just an enterFrame block doesn't qualify.
    const bool placedHandlers = std::any_of(clip.clipActions().begin(), clip.clipActions().end(), [&](const ClipActionBlock &a) {
        return a.events & clip.clipEventMask() & buttonEvents;
    });
    ClipObject *c = nullptr;
    if (placedHandlers) {
        frameCheck(p);
        // Handlers placed on the instance make the clip a target even if no script has touched it,
        // so the script object is asked for with clipObject here, not with existingClipObject as
        // below.
        c = m_vm->clipObject(adapterFor(&clip));
    } else {
        // Without a script object no script has given the clip a handler.
        auto it = m_adapters.constFind(clip.id());
        if (!m_vm || it == m_adapters.constEnd() || !(c = m_vm->existingClipObject(it.value())))
            return t;
        // Needed before the property reads below, since those can run script code.
        frameCheck(p);
    }
    // The handlers and properties may be getters a script defined: they run here.
    if (!placedHandlers && !lib::hasButtonHandler(*m_vm, c))
        return t;
    // A script can switch the clip off through this property, whichever way its handlers were set.
    if (!m_vm->toBool(c->get(*m_vm, QStringLiteral("enabled"))))
        return t;
    t.active = true;
    t.handCursor = m_vm->toBool(c->get(*m_vm, QStringLiteral("useHandCursor")));
    // A hitArea that isn't a display object fails the cast and leaves the target's default; one
    // that has left the stage resolves to null.
    if (auto *area = dynamic_cast<NodeAdapter *>(lib::nodeOf(c->get(*m_vm, QStringLiteral("hitArea")))))
        t.hitArea = area->object();
    return t;
}

bool Avm1Engine::hitsStagePoint(Player &, DisplayObject &object, const QPointF &stageTwips)
{
    NodeAdapter *a = adapterFor(&object);
    return a && a->hitsStage(stageTwips);
}

// Start-of-tick work: bring the morph ratios up to date, then run due timers, then deliver
// finished loads, then local messages. Timer code therefore runs before handlers for loads
// delivered in the same tick.
void Avm1Engine::tickStarted(Player &p)
{
    frameCheck(p);
    // The previous frame has been drawn with the morphs' ratios as they are now.
    for (auto it = m_shownRatio.begin(); it != m_shownRatio.end();) {
        // Entries are looked up by id, so an object that has been destroyed is found missing
        // rather than touched, and its entry is dropped along with those of removed objects.
        const DisplayObject *o = p.objectById(it.key());
        if (!o || o->isRemoved()) {
            it = m_shownRatio.erase(it);
        } else {
            it.value() = o->ratio();
            ++it;
        }
    }
    m_vm->runTimers(p.scriptClockMs());
    lib::deliverLoads(*m_vm);
    lib::deliverLocalMessages(*m_vm);
}

void Avm1Engine::soundFinished(Player &p, uint64_t instance)
{
    frameCheck(p);
    lib::soundFinished(*m_vm, instance);
}

// Broadcasts to the listeners of the Key and Mouse objects. Handlers on the clips themselves are
// reached through dispatchEvent, and events with no case here are ignored.
void Avm1Engine::inputEvent(Player &p, ClipEvent e)
{
    frameCheck(p);
    LibState &st = *m_vm->lib;
    switch (e) {
    case ClipEvent::KeyDown: lib::broadcast(*m_vm, st.key, QStringLiteral("onKeyDown")); break;
    case ClipEvent::KeyUp: lib::broadcast(*m_vm, st.key, QStringLiteral("onKeyUp")); break;
    case ClipEvent::MouseDown: lib::broadcast(*m_vm, st.mouse, QStringLiteral("onMouseDown")); break;
    case ClipEvent::MouseUp: lib::broadcast(*m_vm, st.mouse, QStringLiteral("onMouseUp")); break;
    case ClipEvent::MouseMove: lib::broadcast(*m_vm, st.mouse, QStringLiteral("onMouseMove")); break;
    default: break;
    }
}

// Either side may be null when the focus comes from or goes to nothing; adapterFor turns that into
// a null node.
void Avm1Engine::focusChanged(Player &p, DisplayObject *from, DisplayObject *to)
{
    frameCheck(p);
    // An object that loses the focus because it is leaving the stage is still itself for
    // the handlers that hear of it.
    const int wasUnloading = m_unloading;
    if (from && from->isRemoved())
        ++m_unloading;
    lib::focusChanged(*m_vm, adapterFor(from), adapterFor(to));
    m_unloading = wasUnloading;
}

void Avm1Engine::textInput(Player &p, DisplayObject &field)
{
    frameCheck(p);
    lib::textInput(*m_vm, adapterFor(&field));
}

// Reads a variable for the player as text. An undefined one gives no value, which keeps it
// distinct from a variable holding an empty string. Only ensureVm is called, so the read doesn't
// open a new VM frame.
std::optional<QString> Avm1Engine::variableValue(Player &p, MovieClip &scope, const QString &name)
{
    ensureVm(p);
    Value v = m_vm->readVariable(adapterFor(&scope), name);
    if (v.isUndefined())
        return std::nullopt;
    return m_vm->toString(v);
}

} // namespace swf::avm1
