#include "swf/player/display_object.h"
#include "swf/player/movie_clip.h"
#include "swf/player/player.h"
#include "swf/player/movie.h"

#include <QtMath>
#include <cmath>

namespace swf {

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
class Graphic : public DisplayObject {
public:
    Graphic(Kind k, Player& p, const Character* c) : DisplayObject(k, p, c) {}
};
} // namespace

std::unique_ptr<DisplayObject> DisplayObject::makeGraphic(Kind kind, Player& player, const Character* c)
{
    return std::make_unique<Graphic>(kind, player, c);
}

DisplayObject::DisplayObject(Kind kind, Player& player, const Character* character)
    : m_kind(kind), m_player(&player), m_character(character),
      m_characterId(character ? character->id : 0), m_id(player.nextInstanceId())
{
}

DisplayObject::~DisplayObject()
{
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
    for (const DisplayObject* o = this; o && o->m_parent; o = o->m_parent)
        path.prepend(QLatin1Char('/') + o->m_name);
    return path;
}

QString DisplayObject::dotPath() const
{
    if (!m_parent)
        return QStringLiteral("_level0");
    return m_parent->dotPath() + QLatin1Char('.') + m_name;
}

void DisplayObject::setMatrix(const QTransform& m)
{
    m_matrix = m;
    m_decomposed = false;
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

void DisplayObject::markDirty()
{
    m_player->markDirty();
}

void DisplayObject::decompose() const
{
    if (m_decomposed)
        return;
    const double a = m_matrix.m11(), b = m_matrix.m12(), c = m_matrix.m21(), d = m_matrix.m22();
    m_xScale = std::sqrt(a * a + b * b);
    m_yScale = std::sqrt(c * c + d * d);
    if (a * d - b * c < 0)
        m_yScale = -m_yScale;
    m_rotation = qRadiansToDegrees(std::atan2(b, a));
    m_decomposed = true;
}

double DisplayObject::x() const { return m_matrix.dx() / 20.0; }
double DisplayObject::y() const { return m_matrix.dy() / 20.0; }
double DisplayObject::xScale() const { decompose(); return m_xScale * 100.0; }
double DisplayObject::yScale() const { decompose(); return m_yScale * 100.0; }
double DisplayObject::rotation() const { decompose(); return m_rotation; }
double DisplayObject::alpha() const { return m_cxform.aMul * 100.0; }
double DisplayObject::width() const { return boundsInParent().width() / 20.0; }
double DisplayObject::height() const { return boundsInParent().height() / 20.0; }

static void rebuild(QTransform& m, double xs, double ys, double rotDeg)
{
    const double r = qDegreesToRadians(rotDeg);
    const double cs = std::cos(r), sn = std::sin(r);
    m.setMatrix(xs * cs, xs * sn, 0, -ys * sn, ys * cs, 0, m.dx(), m.dy(), 1);
}

void DisplayObject::setX(double v)
{
    if (!std::isfinite(v))
        return;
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
    if (!std::isfinite(v))
        return;
    decompose();
    m_xScale = v / 100.0;
    rebuild(m_matrix, m_xScale, m_yScale, m_rotation);
    m_scriptTransformed = true;
    markDirty();
}

void DisplayObject::setYScale(double v)
{
    if (!std::isfinite(v))
        return;
    decompose();
    m_yScale = v / 100.0;
    rebuild(m_matrix, m_xScale, m_yScale, m_rotation);
    m_scriptTransformed = true;
    markDirty();
}

void DisplayObject::setRotation(double v)
{
    if (!std::isfinite(v))
        return;
    decompose();
    // ActionScript keeps rotation within -180..180.
    v = std::fmod(v, 360.0);
    if (v > 180)
        v -= 360;
    else if (v < -180)
        v += 360;
    m_rotation = v;
    rebuild(m_matrix, m_xScale, m_yScale, m_rotation);
    m_scriptTransformed = true;
    markDirty();
}

void DisplayObject::setAlpha(double v)
{
    if (!std::isfinite(v))
        return;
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
}

void DisplayObject::setWidth(double v)
{
    const double w = localBounds().width() / 20.0;
    if (!std::isfinite(v) || w <= 0)
        return;
    decompose();
    // Width is measured along the rotated axes; scale the local width to it.
    setXScale(v / w * 100.0 * (m_xScale < 0 ? -1 : 1));
}

void DisplayObject::setHeight(double v)
{
    const double h = localBounds().height() / 20.0;
    if (!std::isfinite(v) || h <= 0)
        return;
    decompose();
    setYScale(v / h * 100.0 * (m_yScale < 0 ? -1 : 1));
}

QRectF DisplayObject::boundsInParent() const
{
    const QRectF b = localBounds();
    if (b.isNull())
        return QRectF(m_matrix.dx(), m_matrix.dy(), 0, 0);
    return m_matrix.mapRect(b);
}

QTransform DisplayObject::worldMatrix() const
{
    QTransform m = m_matrix;
    for (const MovieClip* p = m_parent; p; p = p->parent())
        m = m * p->matrix();
    return m;
}

} // namespace swf

#include "swf/player/movie.h"

namespace swf {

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
        return QRectF(0, 0, img.width() * 20.0, img.height() * 20.0);
    }
    default:
        return {};
    }
}

} // namespace swf
