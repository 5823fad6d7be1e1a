/*
 * Keeps where and how a placed object appears, and converts between its matrix in twips and the
 * pixels, percent and degrees scripts use. Placement setters mark the player dirty only on a real
 * change, while the script setters for position, scale, rotation, size and alpha also flag the
 * object as script-transformed. Scales, rotation and skew are cached beside the matrix: decompose
 * fills the cache, script setters edit it, rebuild writes the matrix from it, and setMatrix makes
 * it stale. Sizes come from localBounds, which goes by the character's type.
 */
#include "swf/player/display_object.h"
#include "swf/player/movie_clip.h"
#include "swf/player/player.h"
#include "swf/player/movie.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace swf {

// Multipliers are stored in 256ths, so 256 is 1.0 and 128 is one half. The additions are already
// on the 0..255 scale and stay as they are.
ColorTransform ColorTransform::fromCxForm(const CxForm& c)
{
    ColorTransform t;
    t.rMul = c.rMul / 256.0;
    t.gMul = c.gMul / 256.0;
    t.bMul = c.bMul / 256.0;
    t.aMul = c.aMul / 256.0;
    t.rAdd = c.rAdd;
    t.gAdd = c.gAdd;
    t.bAdd = c.bAdd;
    t.aAdd = c.aAdd;
    return t;
}

// Works out (c * mul + add) * o.mul + o.add as one transform. With 0.5 and 10 followed by 2 and 5
// the result is 1 and 25: a channel of 100 goes to 60, then 125, the same as 100 + 25.
ColorTransform ColorTransform::then(const ColorTransform& o) const
{
    ColorTransform t;
    t.rMul = rMul * o.rMul;
    t.gMul = gMul * o.gMul;
    t.bMul = bMul * o.bMul;
    t.aMul = aMul * o.aMul;
    t.rAdd = rAdd * o.rMul + o.rAdd;
    t.gAdd = gAdd * o.gMul + o.gAdd;
    t.bAdd = bAdd * o.bMul + o.bAdd;
    t.aAdd = aAdd * o.aMul + o.aAdd;
    return t;
}

bool ColorTransform::isIdentity() const
{
    return *this == ColorTransform{};
}

namespace {
// Opens the protected base constructor to make_unique and adds no behaviour, so such objects use
// the base localBounds.
class Graphic : public DisplayObject {
public:
    Graphic(Kind k, Player& p, const Character* c) : DisplayObject(k, p, c) {}
};
} // namespace

std::unique_ptr<DisplayObject> DisplayObject::makeGraphic(Kind kind, Player& player, const Character* c)
{
    return std::make_unique<Graphic>(kind, player, c);
}

// The character may be null, as for an attached bitmap; its id is then 0 and there is no grid.
DisplayObject::DisplayObject(Kind kind, Player& player, const Character* character)
    : m_kind(kind), m_player(&player), m_character(character),
      m_characterId(character ? character->id : 0), m_id(player.nextInstanceId())
{
    if (character && character->scalingGrid) {
        const Rect& g = *character->scalingGrid;
        m_scale9Grid = QRectF(QPointF(g.xMin, g.yMin), QPointF(g.xMax, g.yMax));
    }
}

// Both sides of a mask pairing are undone, so neither partner keeps a pointer to a dead object.
// These calls reach the player, which must therefore outlive its objects.
DisplayObject::~DisplayObject()
{
    setScriptMask(nullptr);
    if (m_maskOf)
        m_maskOf->setScriptMask(nullptr);
    m_player->objectDestroyed(m_id);
}

MovieClip* DisplayObject::root() const
{
    return m_player->root();
}

QString DisplayObject::targetPath() const
{
    if (!m_parent)
        return QStringLiteral("/");
    QString path;
    // The walk stops before the object without a container, so the root's name stays out: b inside
    // a gives "/b", then "/a/b".
    for (const DisplayObject* o = this; o && o->container(); o = o->container())
        path.prepend(QLatin1Char('/') + o->m_name);
    return path;
}

DisplayObject* DisplayObject::container() const
{
    return m_parent ? static_cast<DisplayObject*>(m_parent) : m_holder;
}

QString DisplayObject::dotPath() const
{
    const DisplayObject* up = container();
    if (!up)
        return QStringLiteral("_level0");
    return up->dotPath() + QLatin1Char('.') + m_name;
}

void DisplayObject::setMatrix(const QTransform& m)
{
    // A timeline holding an object still places it again on every frame; the same matrix
    // changes nothing on screen.
    const bool moved = m != m_matrix;
    m_matrix = m;
    // The cache goes stale even for an equal matrix, so a negative scale a script had set is read
    // anew from the matrix.
    m_decomposed = false;
    if (moved)
        markDirty();
}

void DisplayObject::setColorTransform(const ColorTransform& c)
{
    if (m_cxform == c)
        return;
    m_cxform = c;
    markDirty();
}

void DisplayObject::setRatio(uint16_t r)
{
    if (m_ratio == r)
        return;
    m_ratio = r;
    markDirty();
}

void DisplayObject::setFilters(std::vector<Filter> f)
{
    if (f == m_filters)
        return;
    m_filters = std::move(f);
    markDirty();
}

void DisplayObject::setBlendMode(uint8_t mode)
{
    if (mode == m_blendMode)
        return;
    m_blendMode = mode;
    markDirty();
}

void DisplayObject::setCacheAsBitmap(bool on)
{
    if (on == m_cacheAsBitmap)
        return;
    m_cacheAsBitmap = on;
    markDirty();
}

void DisplayObject::setOpaqueBackground(std::optional<Rgba> c)
{
    // Alpha is fixed before the comparison, so colours that differ in alpha alone count as no
    // change.
    if (c)
        c->a = 255;
    if (c == m_opaqueBackground)
        return;
    m_opaqueBackground = c;
    markDirty();
}

void DisplayObject::setScrollRect(std::optional<QRectF> r)
{
    // Written as a negated >= so that a NaN side clears the rectangle too, as a negative one does.
    // Zero sides are kept.
    if (r && !(r->width() >= 0 && r->height() >= 0))
        r.reset();
    if (r == m_scrollRect)
        return;
    m_scrollRect = r;
    markDirty();
}

void DisplayObject::setScale9Grid(std::optional<QRectF> r)
{
    if (r == m_scale9Grid)
        return;
    m_scale9Grid = r;
    markDirty();
}

void DisplayObject::setScriptMask(DisplayObject* mask)
{
    // An object cannot mask itself; asking for it clears the mask.
    if (mask == this)
        mask = nullptr;
    if (mask == m_mask)
        return;
    // Both old pairings are cut before the new one is made, so m_mask and m_maskOf keep pointing
    // at each other. If A is masked by M and B takes M, A ends up with no mask and M belongs to B.
    if (m_mask)
        m_mask->m_maskOf = nullptr;
    if (mask && mask->m_maskOf)
        mask->m_maskOf->m_mask = nullptr;
    m_mask = mask;
    if (mask)
        mask->m_maskOf = this;
    markDirty();
}

void DisplayObject::markDirty()
{
    m_player->markDirty();
}

void DisplayObject::decompose() const
{
    if (m_decomposed)
        return;
    const double a = m_matrix.m11(), b = m_matrix.m12(), c = m_matrix.m21(), d = m_matrix.m22();
    // Both scales read as lengths of the matrix's axes; a mirrored placement shows as a y
    // axis turned half a turn against the x axis, not as a negative scale.
    m_xScale = std::sqrt(a * a + b * b);
    m_yScale = std::sqrt(c * c + d * d);
    const double xAngle = std::atan2(b, a);
    m_rotation = qRadiansToDegrees(xAngle);
    // A plain quarter turn (0, 1, -1, 0) has both axes at 90 degrees and so no skew. An axis of
    // zero length has no direction, and the skew is then taken as 0.
    m_skew = (a == 0 && b == 0) || (c == 0 && d == 0) ? 0 : std::atan2(-c, d) - xAngle;
    m_decomposed = true;
}

double DisplayObject::x() const { return m_matrix.dx() / 20.0; }
double DisplayObject::y() const { return m_matrix.dy() / 20.0; }
double DisplayObject::xScale() const { decompose(); return m_xScale * 100.0; }
double DisplayObject::yScale() const { decompose(); return m_yScale * 100.0; }
double DisplayObject::rotation() const { decompose(); return m_rotation; }
double DisplayObject::alpha() const { return m_cxform.aMul * 100.0; }
// The player measures the box with each edge at a whole twip.
double DisplayObject::width() const
{
    // Edges at 10.4 and 50.6 twips round to 10 and 51, giving 2.05 pixels where the plain
    // difference would give 2.01.
    const QRectF b = boundsInParent();
    return (std::round(b.right()) - std::round(b.left())) / 20.0;
}
double DisplayObject::height() const
{
    const QRectF b = boundsInParent();
    return (std::round(b.bottom()) - std::round(b.top())) / 20.0;
}

// The reverse of decompose: the x axis lies at the rotation, the y axis at rotation plus skew, and
// the translation is kept. Scales 2 and 1 at 90 degrees give (0, 2, -1, 0).
static void rebuild(QTransform& m, double xs, double ys, double rotDeg, double skew)
{
    // Scripts may set an infinite scale or a rotation that is not a number; they read those
    // back, but the matrix that draws the object stays finite.
    constexpr double kMaxScale = 1e6;
    // Infinity becomes the limit here, but clamp passes NaN through, so the scale setters turn NaN
    // away first.
    xs = std::clamp(xs, -kMaxScale, kMaxScale);
    ys = std::clamp(ys, -kMaxScale, kMaxScale);
    if (!std::isfinite(rotDeg))
        rotDeg = 0;
    const double r = qDegreesToRadians(rotDeg);
    const double cs = std::cos(r), sn = std::sin(r);
    const double ycs = std::cos(r + skew), ysn = std::sin(r + skew);
    m.setMatrix(xs * cs, xs * sn, 0, -ys * ysn, ys * ycs, 0, m.dx(), m.dy(), 1);
}

void DisplayObject::setX(double v)
{
    if (!std::isfinite(v))
        return;
    // Only the translation changes, so the cached scales and rotation stay valid.
    m_matrix.setMatrix(m_matrix.m11(), m_matrix.m12(), 0, m_matrix.m21(), m_matrix.m22(), 0, v * 20.0, m_matrix.dy(), 1);
    m_scriptTransformed = true;
    markDirty();
}

void DisplayObject::setY(double v)
{
    if (!std::isfinite(v))
        return;
    m_matrix.setMatrix(m_matrix.m11(), m_matrix.m12(), 0, m_matrix.m21(), m_matrix.m22(), 0, m_matrix.dx(), v * 20.0, 1);
    m_scriptTransformed = true;
    markDirty();
}

void DisplayObject::setXScale(double v)
{
    if (std::isnan(v))
        return;
    // The cache must be current before one value is replaced, or rebuild would write an old y
    // scale, rotation or skew into the matrix.
    decompose();
    m_xScale = v / 100.0;
    rebuild(m_matrix, m_xScale, m_yScale, m_rotation, m_skew);
    m_scriptTransformed = true;
    markDirty();
}

void DisplayObject::setYScale(double v)
{
    if (std::isnan(v))
        return;
    decompose();
    // A negative scale stays negative in the cache and reads back that way, though decompose would
    // find a positive length.
    m_yScale = v / 100.0;
    rebuild(m_matrix, m_xScale, m_yScale, m_rotation, m_skew);
    m_scriptTransformed = true;
    markDirty();
}

void DisplayObject::setRotation(double v)
{
    if (std::isnan(v))
        return;
    decompose();
    // ActionScript keeps rotation within -180..180; an infinite angle has none and reads
    // back as NaN.
    v = std::fmod(v, 360.0);
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 270
    // becomes -90, -200 becomes 160, and 540 stays at 180.
    if (v > 180)
        v -= 360;
    else if (v < -180)
        v += 360;
    m_rotation = v;
    rebuild(m_matrix, m_xScale, m_yScale, m_rotation, m_skew);
    m_scriptTransformed = true;
    markDirty();
}

void DisplayObject::setAlpha(double v)
{
    if (!std::isfinite(v))
        return;
    // The value is not limited to 0..100, and alpha added by the colour transform is left alone.
    m_cxform.aMul = v / 100.0;
    m_scriptTransformed = true;
    markDirty();
}

void DisplayObject::setVisible(bool v)
{
    if (m_visible == v)
        return;
    m_visible = v;
    markDirty();
    // What cannot be seen cannot keep the keyboard focus.
    if (!v)
        m_player->focusLost(*this);
}

void DisplayObject::setWidth(double v) { setBoundsSize(v, true); }
void DisplayObject::setHeight(double v) { setBoundsSize(v, false); }

// Width and height are sizes of the box around the object in its parent. Setting one makes
// both scales again what that box shows: each axis scale is the box side divided by the side
// the unscaled local bounds would have at the current rotation, with the side being set
// taking the new value.
void DisplayObject::setBoundsSize(double v, bool horizontal)
{
    const QRectF local = localBounds();
    const double w = local.width() / 20.0, h = local.height() / 20.0;
    // A size that is not finite is ignored, and so is any size for an object without extent, which
    // no scale could make bigger.
    if (!std::isfinite(v) || (w <= 0 && h <= 0))
        return;
    decompose();
    const double r = qDegreesToRadians(std::isfinite(m_rotation) ? m_rotation : 0.0);
    const double cs = std::abs(std::cos(r)), sn = std::abs(std::sin(r));
    const double boxW = cs * w + sn * h, boxH = sn * w + cs * h;
    // An unrotated line has a box side of zero, which the division below could not take.
    if (boxW <= 0 || boxH <= 0)
        return;
    const double curW = width(), curH = height();
    // For 100 by 50 pixels of content, unrotated and at full scale, a width of 200 gives xs = 200
    // / 100 = 2 and ys = 50 / 50 = 1.
    const double xs = (horizontal ? v : curW) / boxW, ys = (horizontal ? curH : v) / boxH;
    // The sign carries over so that an axis with a negative scale stays mirrored: -1 with xs at 2
    // becomes -2.
    m_xScale = m_xScale < 0 ? -xs : xs;
    m_yScale = m_yScale < 0 ? -ys : ys;
    rebuild(m_matrix, m_xScale, m_yScale, m_rotation, m_skew);
    m_scriptTransformed = true;
    markDirty();
}

QRectF DisplayObject::boundsInParent() const
{
    const QRectF b = localBounds();
    // An object without content still has a place, so it reports a box of no size at its position.
    if (b.isNull())
        return QRectF(m_matrix.dx(), m_matrix.dy(), 0, 0);
    return m_matrix.mapRect(b);
}

QTransform DisplayObject::worldMatrix() const
{
    QTransform m = m_matrix;
    // Qt applies the left factor first, so the object's own matrix comes before each parent's: x
    // 10 in a parent scaled by 2 and placed at 5 lands at 25.
    for (const MovieClip* p = m_parent; p; p = p->parent())
        m = m * p->matrix();
    return m;
}

} // namespace swf

#include "swf/player/movie.h"

namespace swf {

// Normalizing swaps edges stored in reverse, so width and height do not come out negative.
static QRectF rectOf(const Rect& r)
{
    return QRectF(QPointF(r.xMin, r.yMin), QPointF(r.xMax, r.yMax)).normalized();
}

QRectF DisplayObject::localBounds() const
{
    if (!m_character)
        return {};
    switch (m_character->type) {
    case Character::Type::Shape:
        return rectOf(static_cast<const ShapeCharacter*>(m_character)->def->bounds);
    case Character::Type::MorphShape: {
        const auto* m = static_cast<const MorphCharacter*>(m_character)->def;
        // The ratio runs from 0 (start shape) to 65535 (end shape), and each edge moves in a
        // straight line: at 32768 a left edge going from 0 to 100 is at about 50.
        const double t = m_ratio / 65535.0;
        const QRectF a = rectOf(m->startBounds), b = rectOf(m->endBounds);
        return QRectF(QPointF(a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t),
                      QPointF(a.right() + (b.right() - a.right()) * t, a.bottom() + (b.bottom() - a.bottom()) * t));
    }
    case Character::Type::StaticText:
        return rectOf(static_cast<const StaticTextCharacter*>(m_character)->def->bounds);
    case Character::Type::EditText:
        return rectOf(static_cast<const EditTextCharacter*>(m_character)->def->bounds);
    case Character::Type::Bitmap: {
        const QImage& img = static_cast<const BitmapCharacter*>(m_character)->image;
        // A pixel is 20 twips, so an image of 30 by 10 measures 600 by 200.
        return QRectF(0, 0, img.width() * 20.0, img.height() * 20.0);
    }
    // Types not handled above have no bounds here; Button, for one, overrides this method and
    // measures its children.
    default:
        return {};
    }
}

} // namespace swf
