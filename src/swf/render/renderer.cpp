#include "swf/render/renderer.h"
#include "swf/player/bitmap_object.h"
#include "swf/player/button.h"
#include "swf/player/movie.h"
#include "swf/player/movie_clip.h"
#include "swf/player/player.h"
#include "swf/player/text_field.h"
#include "swf/render/coverage.h"
#include "swf/render/effects.h"
#include "swf/render/hasher.h"
#include "swf/render/morph.h"
#include "swf/render/scale_grid.h"
#include "swf/render/shape_geometry.h"

#include <QFontDatabase>
#include <QPainterPathStroker>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace swf {

namespace {

int clamp255(double v)
{
    return int(std::clamp(std::lround(v), 0L, 255L));
}

// Gradients blended in linear light are drawn with extra stops computed that way.
double toLinear(int c)
{
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

int fromLinear(double v)
{
    const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return clamp255(s * 255.0);
}

void setStops(QGradient& g, const Gradient& src, const ColorTransform& cx)
{
    QGradientStops stops;
    double last = -1;
    std::vector<std::pair<double, QColor>> base;
    for (const GradRecord& r : src.records) {
        double pos = r.ratio / 255.0;
        const QColor color = applyColorTransform(r.color, cx);
        // Positions must rise. A colour given again for a ratio no higher than the one
        // before shows as a band one step (of the 256 a gradient has) wide: the colour
        // before it holds for that step and gives way with a hard edge, as players show
        // it. At the very end there is no room left: the first colour given there stays.
        if (pos <= last) {
            if (last >= 1.0)
                continue;
            pos = std::min(1.0, last + 1.0 / 255.0);
            base.emplace_back(pos - 1e-6, base.back().second);
        }
        last = pos;
        base.emplace_back(pos, color);
    }
    if (base.empty())
        base.emplace_back(0.0, QColor(0, 0, 0, 0));
    if (src.interpolationMode == 1) {
        // In linear light the player weighs each stop's colour by its alpha before mixing
        // and takes the mix back to stored colour as it is, still weighed; the alpha then
        // applies once more when the gradient is laid over what is below. A stop that is
        // not opaque therefore comes out darker than the same stop mixed as stored.
        auto mix = [](const QColor& c0, const QColor& c1, double t) {
            const double a0 = c0.alpha() / 255.0, a1 = c1.alpha() / 255.0;
            auto ch = [&](int v0, int v1) { return fromLinear(toLinear(v0) * a0 * (1 - t) + toLinear(v1) * a1 * t); };
            return QColor(ch(c0.red(), c1.red()), ch(c0.green(), c1.green()), ch(c0.blue(), c1.blue()),
                          clamp255(c0.alpha() * (1 - t) + c1.alpha() * t));
        };
        for (size_t i = 0; i + 1 < base.size(); ++i) {
            const auto& [p0, c0] = base[i];
            const auto& [p1, c1] = base[i + 1];
            const int steps = 8;
            for (int k = 0; k < steps; ++k) {
                const double t = double(k) / steps;
                stops.append({p0 + (p1 - p0) * t, mix(c0, c1, t)});
            }
        }
        stops.append({base.back().first, mix(base.back().second, base.back().second, 0)});
    } else {
        for (const auto& [p, c] : base)
            stops.append({p, c});
    }
    g.setStops(stops);
    // Colours mix channel by channel, alpha included, before the result is weighed by its
    // alpha: from transparent black to white the middle is half-transparent grey, not
    // half-transparent white.
    g.setInterpolationMode(QGradient::ComponentInterpolation);
    g.setSpread(src.spreadMode == 1 ? QGradient::ReflectSpread
                : src.spreadMode == 2 ? QGradient::RepeatSpread : QGradient::PadSpread);
}

QString deviceFamily(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n.startsWith(QLatin1String("_sans"), Qt::CaseInsensitive))
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (n.startsWith(QLatin1String("_serif"), Qt::CaseInsensitive))
        return QStringLiteral("Serif");
    if (n.startsWith(QLatin1String("_typewriter"), Qt::CaseInsensitive))
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return n;
}

// Movies write HTML text in their own dialect: <font size> counts pixels, faces may be
// device font aliases. Turn it into what the rich text engine understands.
QString flashHtmlToRichText(const QString& html, double defaultPx)
{
    static const QRegularExpression fontOpen(QStringLiteral("<font\\b([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fontClose(QStringLiteral("</font\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attr(QStringLiteral("(\\w+)\\s*=\\s*[\"']([^\"']*)[\"']"));
    static const QRegularExpression textformat(QStringLiteral("</?textformat\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype pos = 0;
    auto it = fontOpen.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out += html.mid(pos, m.capturedStart() - pos);
        QString style;
        auto a = attr.globalMatch(m.captured(1));
        while (a.hasNext()) {
            const auto am = a.next();
            const QString name = am.captured(1).toLower(), value = am.captured(2);
            if (name == QLatin1String("size")) {
                bool ok = false;
                double px = value.toDouble(&ok);
                if (ok && (value.startsWith(QLatin1Char('+')) || value.startsWith(QLatin1Char('-'))))
                    px += defaultPx;
                if (ok)
                    style += QStringLiteral("font-size:%1px;").arg(px);
            } else if (name == QLatin1String("face")) {
                style += QStringLiteral("font-family:'%1';").arg(deviceFamily(value));
            } else if (name == QLatin1String("color")) {
                style += QStringLiteral("color:%1;").arg(value);
            }
        }
        out += QStringLiteral("<span style=\"%1\">").arg(style);
        pos = m.capturedEnd();
    }
    out += html.mid(pos);
    out.replace(fontClose, QStringLiteral("</span>"));
    out.replace(textformat, QString());
    return out;
}

// Plain text of a movie's HTML, with the first font size and colour it names.
QString htmlToPlain(const QString& html, double* sizePx, QColor* color)
{
    static const QRegularExpression breaks(QStringLiteral("<(br|/p|/li)\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression size(QStringLiteral("<font\\b[^>]*\\bsize\\s*=\\s*[\"']?(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression colour(QStringLiteral("<font\\b[^>]*\\bcolor\\s*=\\s*[\"']?(#[0-9a-fA-F]{6})"), QRegularExpression::CaseInsensitiveOption);
    if (const auto m = size.match(html); m.hasMatch())
        *sizePx = m.captured(1).toDouble();
    if (const auto m = colour.match(html); m.hasMatch())
        *color = QColor(m.captured(1));
    QString t = html;
    t.replace(breaks, QStringLiteral("\n"));
    t.remove(tags);
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    t.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    t.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&apos;"), QLatin1String("'"));
    t.replace(QLatin1String("&nbsp;"), QLatin1String(" ")).replace(QLatin1String("&amp;"), QLatin1String("&"));
    return t;
}

constexpr double kMaxCachedArea = 1024.0 * 1024.0;

// Its buffers are kept from one shape to the next; painting happens on one thread.
CoverageFiller& filler()
{
    thread_local CoverageFiller f;
    return f;
}
constexpr double kMaxTintedArea = 512.0 * 512.0;

// Copies a picture to the device at whole pixels; the painter's transform must be the
// identity. While smooth scaling is on the painter takes its general path for any picture,
// spans handed out to other threads, though one copied at whole pixels is never scaled;
// without it the picture is blended row by row in one go.
void drawAtPixel(QPainter& p, const QPoint& at, const QImage& image)
{
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    if (smooth)
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(at, image);
    if (smooth)
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}
constexpr int kManyEdges = 24;

} // namespace

QColor applyColorTransform(const Rgba& c, const ColorTransform& cx)
{
    return QColor(clamp255(c.r * cx.rMul + cx.rAdd), clamp255(c.g * cx.gMul + cx.gAdd),
                  clamp255(c.b * cx.bMul + cx.bAdd), clamp255(c.a * cx.aMul + cx.aAdd));
}

QImage applyColorTransform(const QImage& image, const ColorTransform& cx)
{
    if (cx.isIdentity())
        return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            line[x] = qRgba(clamp255(qRed(c) * cx.rMul + cx.rAdd), clamp255(qGreen(c) * cx.gMul + cx.gAdd),
                            clamp255(qBlue(c) * cx.bMul + cx.bAdd), clamp255(qAlpha(c) * cx.aMul + cx.aAdd));
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

Renderer::Renderer(QPainter& painter, Player& player, bool antialias, ShapeCache* cache)
    : m_p(painter), m_player(player), m_aa(antialias), m_cache(cache)
{
    const QTransform s = player.stageToDevice(painter.device() ? QSize(painter.device()->width(), painter.device()->height()) : QSize(550, 400));
    m_stageScale = std::sqrt(std::abs(s.determinant()));
    if (QPaintDevice* d = painter.device()) {
        m_visible = QRectF(0, 0, d->width(), d->height());
        m_device = QRect(0, 0, d->width(), d->height());
        m_targetArea = double(d->width()) * d->height();
    }
    else
        m_visible = QRectF(0, 0, 1e9, 1e9);
    // A painter clipped to a damaged area (a partial repaint) need not draw the rest.
    if (painter.hasClipping())
        m_visible &= painter.transform().mapRect(painter.clipBoundingRect()).adjusted(-1, -1, 1, 1);
    // A caller's clip is taken for the region of whole pixels a repaint sets.
    if (QPaintDevice* d = painter.device()) {
        const QRect device(0, 0, d->width(), d->height());
        if (!painter.hasClipping())
            m_clip.emplace(device);
        else if (painter.transform().type() == QTransform::TxNone)
            if ((m_clip = PixelClip::of(painter.clipRegion())))
                m_clip->intersect(device);
    }
    m_p.setRenderHint(QPainter::Antialiasing, m_aa);
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, m_aa);
    // Room for about eight screenfuls of pictures: enough for the parts of a busy movie in
    // their usual poses, bounded so that a print at printer resolution stays modest.
    if (m_cache) {
        m_cache->beginFrame();
        const QPaintDevice* d = painter.device();
        const double screen = d ? double(d->width()) * d->height() * 4 : 0;
        m_cache->setBudget(size_t(std::clamp(screen * 8, double(48u << 20), double(128u << 20))));
    }
}

void Renderer::drawClip(const MovieClip& clip, const QTransform& parentWorld, const ColorTransform& parentCx)
{
    drawChildren(clip.displayList(), clip.matrix() * parentWorld, clip.colorTransform().then(parentCx));
}

void Renderer::drawChildren(const std::map<int, std::unique_ptr<DisplayObject>>& list, const QTransform& world,
                            const ColorTransform& cx)
{
    struct Mask {
        int clipDepth;
        QPainterPath path;
    };
    std::vector<Mask> masks;
    // The clip is set once for a run of children under the same masks: setting a clip
    // path costs as much as filling one. Where the masks' outlines are complex, the run is
    // drawn into a picture of its own instead, cut by the masks' coverage.
    enum class Run { None, Clipped, Layered } run = Run::None;
    std::optional<MaskLayer> layer;
    const QRectF outerVisible = m_visible;
    const std::optional<PixelClip> outerClip = m_clip;
    auto maskPaths = [&] {
        std::vector<const QPainterPath*> paths;
        for (const Mask& m : masks)
            paths.push_back(&m.path);
        return paths;
    };
    auto endClip = [&] {
        if (run == Run::Clipped) {
            m_p.restore();
            m_clip = outerClip;
        } else if (run == Run::Layered) {
            finishMaskLayer(*layer, maskPaths());
            layer.reset();
        }
        run = Run::None;
        m_visible = outerVisible;
    };
    // The children a masked run starting at `from` holds: up to a mask ending or starting,
    // or a child that mixes with what lies below.
    auto runEnd = [&](auto from) {
        for (; from != list.end(); ++from) {
            const int d = from->first;
            const DisplayObject& c = *from->second;
            if (c.clipDepth() > 0 || std::any_of(masks.begin(), masks.end(), [d](const Mask& m) { return d > m.clipDepth; }))
                break;
            if (c.isVisible() && !drawsAlone(c))
                break;
        }
        return from;
    };
    for (auto it = list.begin(); it != list.end(); ++it) {
        const int d = it->first;
        const DisplayObject* child = it->second.get();
        if (std::any_of(masks.begin(), masks.end(), [d](const Mask& m) { return d > m.clipDepth; })) {
            endClip();
            masks.erase(std::remove_if(masks.begin(), masks.end(), [d](const Mask& m) { return d > m.clipDepth; }),
                        masks.end());
        }
        if (child->clipDepth() > 0) {
            endClip();
            masks.push_back({child->clipDepth(), coverage(*child, world)});
            continue;
        }
        if (!child->isVisible())
            continue;
        // A child that mixes with what lies below needs the target itself beneath it.
        if (run == Run::Layered && !drawsAlone(*child))
            endClip();
        if (!masks.empty() && run == Run::None) {
            // What the masks hide costs nothing: a run wholly outside them is skipped
            // without touching the painter's clip.
            QRectF area = outerVisible;
            for (const Mask& m : masks)
                area &= m.path.controlPointRect().adjusted(-1, -1, 1, 1);
            if (area.isEmpty())
                continue;
            if (drawsAlone(*child) && maskLayerPays(maskPaths(), area)) {
                layer.emplace();
                const auto end = runEnd(it);
                layer->key = runKey(it, end, world, cx, maskPaths(), area);
                if (layer->key)
                    if (const ShapeCache::Entry* e = m_cache->find(*layer->key)) {
                        // The same run under the same masks as a short while ago.
                        m_p.save();
                        m_p.resetTransform();
                        drawAtPixel(m_p, e->offset, e->image);
                        m_p.restore();
                        layer.reset();
                        it = std::prev(end);
                        continue;
                    }
                beginMaskLayer(*layer, area);
                run = Run::Layered;
            } else {
                m_p.save();
                m_p.resetTransform();
                for (const Mask& m : masks) {
                    m_p.setClipPath(m.path, Qt::IntersectClip);
                    clipKnownTo(m.path);
                }
                run = Run::Clipped;
            }
            m_visible = area;
        }
        if (run == Run::Layered)
            layer->inner->drawObject(*child, world * QTransform::fromTranslate(-layer->rect.left(), -layer->rect.top()), cx);
        else
            drawObject(*child, world, cx);
    }
    endClip();
}

std::optional<ShapeCache::Key> Renderer::runKey(std::map<int, std::unique_ptr<DisplayObject>>::const_iterator from,
                                                std::map<int, std::unique_ptr<DisplayObject>>::const_iterator to,
                                                const QTransform& world, const ColorTransform& cx,
                                                const std::vector<const QPainterPath*>& masks, const QRectF& area) const
{
    if (!m_cache || from == to)
        return std::nullopt;
    Hasher h;
    for (auto it = from; it != to; ++it) {
        const DisplayObject& c = *it->second;
        if (c.scriptMask() || c.isScriptMask())
            return std::nullopt;
        const auto content = contentSignature(c);
        if (!content)
            return std::nullopt;
        h.add(uint64_t(uint32_t(it->first)) << 1 | uint64_t(c.isVisible()));
        h.add(*content);
        h.add(c.matrix());
        h.add(c.colorTransform());
    }
    h.add(maskSignature(masks));
    // The grid's layout follows the bounds of the whole clip, not only of this run.
    if (m_slicing.grid)
        h.add(m_slicing.grid->signature());
    for (double v : {area.left(), area.top(), area.right(), area.bottom(), m_stageScale})
        h.add(v);
    auto q = [](double v) { return int64_t(std::llround(v * 4096.0)); };
    return ShapeCache::Key{&*from, q(world.m11()), q(world.m12()), q(world.m21()), q(world.m22()),
                           q(world.dx()), q(world.dy()), 3, cx, h.h};
}

std::optional<ShapeCache::Key> Renderer::maskedKey(const DisplayObject& o, const QTransform& parentWorld,
                                                   const ColorTransform& parentCx, const QPainterPath& mask,
                                                   const QRectF& area) const
{
    if (!m_cache)
        return std::nullopt;
    const auto content = contentSignature(o);
    if (!content)
        return std::nullopt;
    Hasher h;
    h.add(*content);
    h.add(uint64_t(o.isVisible()));
    h.add(o.matrix());
    h.add(o.colorTransform());
    if (const auto& sr = o.scrollRect())
        for (double v : {sr->x(), sr->y(), sr->width(), sr->height()})
            h.add(v);
    h.add(maskSignature({&mask}));
    if (m_slicing.covers(o))
        h.add(m_slicing.grid->signature());
    for (double v : {area.left(), area.top(), area.right(), area.bottom(), m_stageScale})
        h.add(v);
    auto q = [](double v) { return int64_t(std::llround(v * 4096.0)); };
    return ShapeCache::Key{&o, q(parentWorld.m11()), q(parentWorld.m12()), q(parentWorld.m21()), q(parentWorld.m22()),
                           q(parentWorld.dx()), q(parentWorld.dy()), 4, parentCx, h.h};
}

uint64_t Renderer::maskSignature(const std::vector<const QPainterPath*>& masks)
{
    Hasher h;
    for (const QPainterPath* path : masks) {
        h.add(uint64_t(path->elementCount()) << 1 | uint64_t(path->fillRule() == Qt::OddEvenFill));
        for (int i = 0; i < path->elementCount(); ++i) {
            const QPainterPath::Element e = path->elementAt(i);
            h.add(uint64_t(e.type));
            h.add(e.x);
            h.add(e.y);
        }
    }
    return h.h;
}

bool Renderer::drawsAlone(const DisplayObject& o)
{
    const uint8_t mode = o.blendMode();
    if (mode > BlendLayer)
        return false;
    // A group with a picture of its own keeps its children's modes within it.
    if (mode == BlendLayer || !o.filters().empty())
        return true;
    if (o.kind() == DisplayObject::Kind::MovieClip) {
        for (const auto& [depth, child] : static_cast<const MovieClip&>(o).displayList())
            if (!drawsAlone(*child))
                return false;
    } else if (o.kind() == DisplayObject::Kind::Button) {
        for (const auto& [depth, child] : static_cast<const Button&>(o).stateChildren())
            if (!drawsAlone(*child))
                return false;
    }
    return true;
}

namespace {

// True for an outline that is one rectangle square to the device: the painter clips to
// such a rectangle at next to no cost.
bool isDeviceRect(const QPainterPath& path)
{
    const int n = path.elementCount();
    if (n < 4)
        return false;
    const QRectF r = path.controlPointRect();
    QPointF at = path.elementAt(0);
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type != (i ? QPainterPath::LineToElement : QPainterPath::MoveToElement))
            return false;
        if ((e.x != r.left() && e.x != r.right()) || (e.y != r.top() && e.y != r.bottom()))
            return false;
        if (e.x != at.x() && e.y != at.y())
            return false;
        at = e;
    }
    return true;
}

} // namespace

void Renderer::clipKnownTo(const QPainterPath& path)
{
    if (!m_clip)
        return;
    if (isDeviceRect(path))
        if (const auto pixels = PixelClip::pixelsOf(path.controlPointRect())) {
            m_clip->intersect(*pixels);
            return;
        }
    m_clip.reset();
}

bool Renderer::maskLayerPays(const std::vector<const QPainterPath*>& masks, const QRectF& area) const
{
    // The painter clips antialiased outlines by rasterising them anew for each run, band by
    // band over the whole outline; the own filler sums them once, and the coverage is kept
    // while the masks hold still. Plain rectangles and drawings without antialiasing clip
    // cheaply as they are. The picture costs memory in proportion to its area, so a print
    // at printer resolution keeps the clip.
    if (m_plain || !m_aa || area.width() * area.height() > 16.0 * 1024 * 1024)
        return false;
    const double far = 1e7;
    bool anyComplex = false;
    for (const QPainterPath* m : masks) {
        const QRectF b = m->controlPointRect();
        if (!(b.left() > -far && b.top() > -far && b.right() < far && b.bottom() < far))
            return false;
        anyComplex = anyComplex || !isDeviceRect(*m);
    }
    return anyComplex;
}

void Renderer::beginMaskLayer(MaskLayer& layer, const QRectF& area)
{
    layer.rect = area.toAlignedRect();
    layer.picture = m_cache ? m_cache->newPicture(layer.rect.size()) : QImage(layer.rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (!m_cache)
        layer.picture.fill(Qt::transparent);
    layer.painter.emplace(&layer.picture);
    // The inner renderer draws for this one: the same scale, pictures and frame.
    layer.inner.reset(new Renderer(*layer.painter, m_player, m_aa));
    Renderer& inner = *layer.inner;
    inner.m_stageScale = m_stageScale;
    inner.m_targetArea = m_targetArea;
    inner.m_cache = m_cache;
    inner.m_inLayer = m_inLayer;
    inner.m_plain = m_plain;
    // Shapes of a clip with a grid are laid out in the picture as they are outside it.
    inner.m_slicing = m_slicing;
    inner.m_slicing.world = m_slicing.world * QTransform::fromTranslate(-layer.rect.left(), -layer.rect.top());
    inner.m_visible = area.translated(-layer.rect.topLeft()) & QRectF(QPointF(0, 0), QSizeF(layer.rect.size()));
}

void Renderer::finishMaskLayer(MaskLayer& layer, const std::vector<const QPainterPath*>& masks)
{
    layer.inner.reset();
    layer.painter.reset();
    const QRect& rect = layer.rect;
    // The coverage of all the masks at once is kept like a shape's picture: masks mostly
    // hold still while what they show moves.
    Hasher h;
    h.add(uint64_t(uint32_t(rect.left())) << 32 | uint32_t(rect.top()));
    h.add(uint64_t(uint32_t(rect.width())) << 32 | uint32_t(rect.height()));
    h.add(maskSignature(masks));
    static const char maskTag = 0;
    const ShapeCache::Key key{&maskTag, 0, 0, 0, 0, 0, 0, 2, ColorTransform(), h.h};
    const QImage* cut = nullptr;
    if (m_cache)
        if (const ShapeCache::Entry* e = m_cache->find(key))
            cut = &e->image;
    QImage fresh;
    if (!cut || cut->size() != rect.size()) {
        fresh = QImage(rect.size(), QImage::Format_Alpha8);
        fresh.fill(0);
        std::vector<uint8_t> one;
        for (size_t i = 0; i < masks.size(); ++i) {
            if (i == 0) {
                filler().coverageInto(*masks[i], rect, fresh.bits(), fresh.bytesPerLine());
                continue;
            }
            // Nested masks show only where every one of them covers.
            one.assign(size_t(rect.width()) * size_t(rect.height()), 0);
            filler().coverageInto(*masks[i], rect, one.data(), rect.width());
            for (int y = 0; y < rect.height(); ++y) {
                uchar* row = fresh.scanLine(y);
                const uint8_t* by = one.data() + size_t(y) * size_t(rect.width());
                for (int x = 0; x < rect.width(); ++x)
                    row[x] = uchar((row[x] * by[x] + 127) / 255);
            }
        }
        cut = &fresh;
    }
    cutByCoverage(layer.picture, *cut);
    m_p.save();
    m_p.resetTransform();
    drawAtPixel(m_p, rect.topLeft(), layer.picture);
    m_p.restore();
    if (!fresh.isNull() && m_cache && m_cache->seenBefore(key))
        m_cache->insert(key, {std::move(fresh), QPoint()});
    // The run's picture as cut is kept too when the same run came a short while ago.
    if (layer.key && m_cache->seenBefore(*layer.key))
        m_cache->insert(*layer.key, {std::move(layer.picture), rect.topLeft()});
    layer.picture = QImage();
}

QTransform Renderer::scriptMaskWorld(const DisplayObject& o, const QTransform& parentWorld)
{
    // The device matrix of the root follows from the object's own: the mask may sit
    // anywhere in the tree.
    bool invertible = true;
    const QTransform rootToDevice = o.parent() ? o.parent()->worldMatrix().inverted(&invertible) * parentWorld : parentWorld;
    const DisplayObject* mask = o.scriptMask();
    if (!invertible || !mask)
        return QTransform(0, 0, 0, 0, 0, 0);
    return mask->parent() ? mask->parent()->worldMatrix() * rootToDevice : rootToDevice;
}

void Renderer::drawObject(const DisplayObject& o, const QTransform& parentWorld, const ColorTransform& parentCx)
{
    if (m_visible.isEmpty())
        return;
    // An object a script made a mask hides and shows by its shape; it is not drawn.
    if (o.isScriptMask())
        return;
    if (const DisplayObject* mask = o.scriptMask(); mask && !mask->isRemoved()) {
        const QPainterPath path = coverage(*mask, scriptMaskWorld(o, parentWorld));
        const QRectF saved = m_visible;
        m_visible &= path.controlPointRect().adjusted(-1, -1, 1, 1);
        if (!m_visible.isEmpty() && drawsAlone(o) && maskLayerPays({&path}, m_visible)) {
            MaskLayer layer;
            layer.key = maskedKey(o, parentWorld, parentCx, path, m_visible);
            if (layer.key)
                if (const ShapeCache::Entry* e = m_cache->find(*layer.key)) {
                    m_p.save();
                    m_p.resetTransform();
                    drawAtPixel(m_p, e->offset, e->image);
                    m_p.restore();
                    m_visible = saved;
                    return;
                }
            beginMaskLayer(layer, m_visible);
            layer.inner->drawUnmasked(o, parentWorld * QTransform::fromTranslate(-layer.rect.left(), -layer.rect.top()),
                                      parentCx);
            finishMaskLayer(layer, {&path});
        } else if (!m_visible.isEmpty()) {
            m_p.save();
            m_p.resetTransform();
            m_p.setClipPath(path, Qt::IntersectClip);
            const std::optional<PixelClip> savedClip = m_clip;
            clipKnownTo(path);
            drawUnmasked(o, parentWorld, parentCx);
            m_p.restore();
            m_clip = savedClip;
        }
        m_visible = saved;
        return;
    }
    drawUnmasked(o, parentWorld, parentCx);
}

void Renderer::drawUnmasked(const DisplayObject& o, const QTransform& parentWorld, const ColorTransform& parentCx)
{
    const bool effects = !o.filters().empty() || blendNeedsLayer(o.blendMode());
    // A shape laid out by a grid may reach past where it would lie scaled plainly.
    if (o.kind() != DisplayObject::Kind::MovieClip && o.kind() != DisplayObject::Kind::Button && !effects && !m_slicing.covers(o)) {
        const QRectF b = deviceBounds(o, parentWorld);
        if (!b.isNull() && !b.intersects(m_visible))
            return;
    }
    QTransform world = o.matrix() * parentWorld;
    const ColorTransform cx = o.colorTransform().then(parentCx);
    // A scrolled object shows one rectangle of its space, moved to its origin: the
    // rectangle clips it on the device, and its content is drawn shifted by its corner.
    const QRectF savedVisible = m_visible;
    const bool scrolled = o.scrollRect().has_value();
    const std::optional<PixelClip> savedClip = scrolled ? m_clip : std::nullopt;
    if (scrolled) {
        const QPainterPath shown = scrollArea(o, world);
        m_visible &= shown.boundingRect().adjusted(-1, -1, 1, 1);
        if (m_visible.isEmpty()) {
            m_visible = savedVisible;
            return;
        }
        m_p.save();
        m_p.resetTransform();
        m_p.setClipPath(shown, Qt::IntersectClip);
        clipKnownTo(shown);
        world = QTransform::fromTranslate(-o.scrollRect()->x(), -o.scrollRect()->y()) * world;
    }
    if (const auto& background = o.opaqueBackground()) {
        // The background fills the pixels whose centres lie within the object's bounds,
        // as a filled rectangle of that size would.
        const QRectF b = contentBounds(o, world, true);
        const QRect area(QPoint(int(std::lround(b.left())), int(std::lround(b.top()))),
                         QPoint(int(std::lround(b.right())) - 1, int(std::lround(b.bottom())) - 1));
        if (!area.isEmpty()) {
            m_p.save();
            m_p.resetTransform();
            m_p.fillRect(area, applyColorTransform(*background, cx));
            m_p.restore();
        }
    }
    if (effects)
        drawWithEffects(o, world, cx);
    else if (scrolled || !drawKeptGroup(o, world, cx))
        drawContent(o, world, cx);
    if (scrolled) {
        m_p.restore();
        m_visible = savedVisible;
        m_clip = savedClip;
    }
}

QPainterPath Renderer::scrollArea(const DisplayObject& o, const QTransform& world)
{
    QPainterPath area;
    if (o.scrollRect())
        area.addRect(QRectF(QPointF(0, 0), o.scrollRect()->size()));
    return world.map(area);
}

void Renderer::drawChildrenOf(const DisplayObject& o, const std::map<int, std::unique_ptr<DisplayObject>>& list,
                              const QTransform& world, const ColorTransform& cx)
{
    const auto grid = ScaleGrid::of(o);
    const Slicing outer = m_slicing;
    m_slicing = grid ? Slicing{&*grid, &o, world} : Slicing{};
    // What a script drew lies below the clip's children.
    if (o.kind() == DisplayObject::Kind::MovieClip)
        if (const Drawing* d = static_cast<const MovieClip&>(o).drawing(); d && !d->isEmpty()) {
            if (grid)
                drawGeometry(*grid->apply(*d->geometry(), QTransform()), grid->unscale() * world, cx);
            else if (auto g = d->geometry())
                drawShapeCached(*g, world, cx, g);
        }
    drawChildren(list, world, cx);
    m_slicing = outer;
}

bool Renderer::Slicing::covers(const DisplayObject& o) const
{
    return grid && o.container() == owner && ScaleGrid::laysOut(o);
}

void Renderer::drawSliced(const DisplayObject& o, const ShapeGeometry& geo, const ColorTransform& cx)
{
    drawGeometry(*m_slicing.grid->apply(geo, o.matrix()), m_slicing.grid->unscale() * m_slicing.world, cx);
}

void Renderer::drawContent(const DisplayObject& o, const QTransform& world, const ColorTransform& cx)
{
    const Character* c = o.character();
    // Only the shapes right below an object with a grid are laid out by it: whatever they
    // hold themselves is not.
    const bool sliced = m_slicing.covers(o);
    switch (o.kind()) {
    case DisplayObject::Kind::MovieClip:
        drawChildrenOf(o, static_cast<const MovieClip&>(o).displayList(), world, cx);
        break;
    case DisplayObject::Kind::Button:
        drawChildrenOf(o, static_cast<const Button&>(o).stateChildren(), world, cx);
        break;
    case DisplayObject::Kind::Shape:
        if (!c)
            break;
        if (sliced)
            drawSliced(o, static_cast<const ShapeCharacter*>(c)->geometry(), cx);
        else
            drawShapeCached(static_cast<const ShapeCharacter*>(c)->geometry(), world, cx);
        break;
    case DisplayObject::Kind::MorphShape:
        if (auto g = morphGeometry(o)) {
            if (sliced)
                drawSliced(o, *g, cx);
            else
                drawGeometry(*g, world, cx);
        }
        break;
    case DisplayObject::Kind::StaticText:
        drawStaticText(o, world, cx);
        break;
    case DisplayObject::Kind::EditText:
        drawEditText(o, world, cx);
        break;
    case DisplayObject::Kind::Bitmap:
        if (c)
            drawBitmap(static_cast<const BitmapCharacter*>(c)->image, QTransform::fromScale(20, 20) * world, cx, true,
                       Kept{c, 0, nullptr});
        else if (const auto* b = dynamic_cast<const BitmapObject*>(&o))
            drawScriptBitmap(*b, world, cx);
        break;
    }
}

void Renderer::drawScriptBitmap(const BitmapObject& b, const QTransform& world, const ColorTransform& cx)
{
    QTransform m = QTransform::fromScale(20, 20) * world;
    // Snapping moves the picture onto whole device pixels so that it is copied rather
    // than resampled; a turned or skewed picture cannot be snapped.
    const bool upright = qFuzzyIsNull(m.m12()) && qFuzzyIsNull(m.m21());
    const bool ownSize = upright && qFuzzyCompare(m.m11(), 1.0) && qFuzzyCompare(m.m22(), 1.0);
    if (b.snapping() == BitmapObject::Snapping::Always ? upright : b.snapping() == BitmapObject::Snapping::Auto && ownSize)
        m = QTransform(m.m11(), 0, 0, m.m22(), std::round(m.dx()), std::round(m.dy()));
    drawBitmap(b.source().picture(), m, cx, b.smoothing(), Kept{&b.source(), b.source().version(), b.sharedSource()});
}

QRectF Renderer::contentBounds(const DisplayObject& o, const QTransform& world, bool tight) const
{
    QRectF out;
    auto children = [&](const std::map<int, std::unique_ptr<DisplayObject>>& list) {
        for (const auto& [depth, child] : list) {
            if (child->clipDepth() > 0 || !child->isVisible())
                continue;
            out |= contentBounds(*child, child->matrix() * world, tight);
        }
    };
    switch (o.kind()) {
    case DisplayObject::Kind::MovieClip:
        children(static_cast<const MovieClip&>(o).displayList());
        break;
    case DisplayObject::Kind::Button:
        children(static_cast<const Button&>(o).stateChildren());
        break;
    case DisplayObject::Kind::Shape:
    case DisplayObject::Kind::MorphShape:
        if (m_slicing.covers(o)) {
            std::shared_ptr<const ShapeGeometry> morph;
            if (const ShapeGeometry* geo = shownGeometry(o, morph))
                out = deviceBounds(*m_slicing.grid->apply(*geo, o.matrix()), m_slicing.grid->unscale() * m_slicing.world);
            break;
        }
        [[fallthrough]];
    default: {
        // deviceBounds takes the parent's matrix; this one is already the object's own.
        bool invertible = false;
        const QTransform parent = o.matrix().inverted(&invertible) * world;
        out = invertible && !tight ? deviceBounds(o, parent) : QRectF();
        if (out.isNull()) {
            const QRectF local = o.localBounds();
            if (!local.isNull())
                out = world.mapRect(local);
        }
        break;
    }
    }
    if (!o.filters().empty()) {
        std::vector<FilterParams> params;
        for (const Filter& f : o.filters())
            if (auto p = decodeFilter(f))
                params.push_back(*p);
        const double reach = filterReach(params, m_stageScale * 20);
        out.adjust(-reach, -reach, reach, reach);
    }
    return out;
}

// Without smoothing, the player draws a filtered object into a picture that starts on a
// whole pixel, taking the object's position down to it, and fills the pixels whose top left
// corner the shape covers rather than their centre. Placing the object half a pixel further
// on (less half a twip, so that an edge lying exactly on a corner, as whole twips often do,
// falls the player's way) makes the pixel-centre fill pick the same pixels.
static QTransform alignedForFilters(const QTransform& world, double stageScale)
{
    const double corner = 0.5 - std::min(0.25, stageScale / 2); // stageScale: device pixels a twip
    return QTransform(world.m11(), world.m12(), world.m13(), world.m21(), world.m22(), world.m23(),
                      std::floor(world.dx()) + corner, std::floor(world.dy()) + corner, world.m33());
}

void Renderer::drawWithEffects(const DisplayObject& o, const QTransform& placedAt, const ColorTransform& cx)
{
    const uint8_t mode = o.blendMode();
    // Taking away from or keeping only part of a group's picture needs the group's own
    // picture; drawn straight onto the stage these modes leave nothing to see.
    if ((mode == BlendAlpha || mode == BlendErase) && !m_inLayer)
        return;
    std::vector<FilterParams> filters;
    for (const Filter& f : o.filters())
        if (auto p = decodeFilter(f))
            filters.push_back(*p);
    const double pixelScale = m_stageScale * 20; // device pixels to a stage pixel
    const int reach = filterReach(filters, pixelScale);
    const QTransform world = !m_aa && !filters.empty() && placedAt.isAffine() ? alignedForFilters(placedAt, m_stageScale) : placedAt;
    // The object's picture covers what can show: its own extent within the visible area,
    // widened by what the filters may pull in from outside it. Alpha and erase act on the
    // group's picture within that extent only.
    // The group's picture is kept or taken away over the object's stated bounds exactly.
    const bool tight = mode == BlendAlpha || mode == BlendErase;
    QRectF area;
    if (tight) {
        area = m_visible.adjusted(-reach, -reach, reach, reach) & contentBounds(o, world, true);
    } else {
        // What shows is the visible part of the object's reach; what it is made from is the
        // part of the object within reach of that. The picture holds both and no more: a
        // shadow cast far away needs the object and where its shadow falls, not all that
        // lies between or around them.
        const QRectF own = contentBounds(o, world, false).adjusted(reach - 2, reach - 2, 2 - reach, 2 - reach);
        const QRectF shown = m_visible & own.adjusted(-reach, -reach, reach, reach);
        const QRectF source = own & shown.adjusted(-reach, -reach, reach, reach);
        area = shown.isEmpty() ? QRectF() : shown | source;
    }
    const QRect rect = area.toAlignedRect().intersected(QRect(-16384, -16384, 32768, 32768));
    if (rect.isEmpty() || double(rect.width()) * rect.height() > 64.0 * 1024 * 1024)
        return;
    // Filters cost far more than copying their result: an object that shows the same
    // picture at the same place as a short while ago is copied from the last time.
    std::optional<ShapeCache::Key> key;
    if (m_cache && !m_inLayer && !m_slicing.covers(o) && double(rect.width()) * rect.height() <= std::max(kMaxCachedArea, m_targetArea)) {
        if (const auto content = contentSignature(o)) {
            auto q = [](double v) { return int64_t(std::llround(v * 4096.0)); };
            Hasher h;
            h.add(*content);
            h.add(uint64_t(mode));
            h.add(uint64_t(uint32_t(rect.left())) << 32 | uint32_t(rect.top()));
            h.add(uint64_t(uint32_t(rect.width())) << 32 | uint32_t(rect.height()));
            h.add(m_stageScale);
            // What else shows decides which parts of the object are drawn into the picture.
            for (double v : {m_visible.left(), m_visible.top(), m_visible.right(), m_visible.bottom()})
                h.add(v);
            key = ShapeCache::Key{&o, q(world.m11()), q(world.m12()), q(world.m21()), q(world.m22()),
                                  q(world.dx()), q(world.dy()), m_aa ? 1 : 0, cx, h.h};
            if (const ShapeCache::Entry* e = m_cache->find(*key)) {
                const QTransform saved = m_p.transform();
                if (!blendNeedsLayer(mode) || mode == BlendLayer) {
                    m_p.resetTransform();
                    drawKept(*e, rect.topLeft(), e->image, true);
                } else {
                    blendPicture(m_p, rect.topLeft(), e->image, mode);
                }
                m_p.setTransform(saved);
                return;
            }
        }
    }
    QImage picture(rect.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        Renderer inner(p, m_player, m_aa);
        inner.m_plain = m_plain;
        inner.m_stageScale = m_stageScale;
        inner.m_inLayer = true;
        inner.m_slicing = m_slicing;
        inner.m_slicing.world = m_slicing.world * QTransform::fromTranslate(-rect.left(), -rect.top());
        inner.m_visible = QRectF(QPointF(0, 0), QSizeF(rect.size())) & m_visible.translated(-rect.topLeft()).adjusted(-reach, -reach, reach, reach);
        inner.drawContent(o, world * QTransform::fromTranslate(-rect.left(), -rect.top()), cx);
    }
    for (const FilterParams& f : filters)
        applyFilter(picture, f, pixelScale);
    const QTransform saved = m_p.transform();
    blendPicture(m_p, rect.topLeft(), picture, mode);
    m_p.setTransform(saved);
    if (key && m_cache->seenBefore(*key)) {
        keep(*key, std::move(picture), rect.topLeft());
    }
}

bool Renderer::keptGroupAllowed(const DisplayObject& o)
{
    if (o.blendMode() > BlendLayer || o.scale9Grid() || o.scriptMask() || o.isScriptMask())
        return false;
    switch (o.kind()) {
    case DisplayObject::Kind::EditText:
    case DisplayObject::Kind::Button:
        return false;
    case DisplayObject::Kind::MovieClip: {
        const auto& clip = static_cast<const MovieClip&>(o);
        if (const Drawing* d = clip.drawing(); d && !d->isEmpty())
            return false;
        for (const auto& [depth, child] : clip.displayList())
            if (!keptGroupAllowed(*child))
                return false;
        return true;
    }
    default:
        return true;
    }
}

bool Renderer::drawKeptGroup(const DisplayObject& o, const QTransform& world, const ColorTransform& cx)
{
    // Each part costs its own lookup and copy, however small: a clip holding many still
    // parts (a tiled background, a detailed drawing built of pieces) costs far less copied
    // as one picture. A clip of few parts gains little and would only hold more memory, and
    // looking through every clip's parts every frame would cost more than it saves.
    constexpr size_t kMinParts = 16;
    if (!m_cache || m_plain || m_inKeptGroup || m_inLayer || o.kind() != DisplayObject::Kind::MovieClip
        || static_cast<const MovieClip&>(o).displayList().size() < kMinParts || m_slicing.covers(o)
        || !world.isAffine() || m_device.isEmpty() || !keptGroupAllowed(o))
        return false;
    const auto content = contentSignature(o);
    if (!content)
        return false;
    // The picture's place follows from the group's content and matrix and the target's
    // size, which the key holds: the group's extent is found only when it is drawn.
    auto q = [](double v) { return int64_t(std::llround(v * 4096.0)); };
    Hasher h;
    h.add(*content);
    h.add(uint64_t(uint32_t(m_device.width())) << 32 | uint32_t(m_device.height()));
    h.add(m_stageScale);
    static const char groupTag = 0;
    h.add(uint64_t(reinterpret_cast<uintptr_t>(&groupTag)));
    const ShapeCache::Key key{&o, q(world.m11()), q(world.m12()), q(world.m21()), q(world.m22()),
                              q(world.dx()), q(world.dy()), m_aa ? 1 : 0, cx, h.h};
    const ShapeCache::Entry* e = m_cache->find(key);
    if (!e) {
        // Made the second time the group shows the same: a group that changes from frame
        // to frame is drawn part by part, as it would be anyway.
        if (!m_cache->seenBefore(key))
            return false;
        const QRectF bounds = contentBounds(o, world, false);
        if (bounds.isNull())
            return false;
        // The whole group as far as the target reaches, whatever else hides part of it
        // now: the same picture serves when that changes.
        const QRect rect = bounds.toAlignedRect() & m_device;
        if (rect.isEmpty() || double(rect.width()) * rect.height() > std::max(kMaxCachedArea, m_targetArea))
            return false;
        QImage picture = m_cache->newPicture(rect.size());
        {
            QPainter p(&picture);
            Renderer inner(p, m_player, m_aa);
            inner.m_stageScale = m_stageScale;
            inner.m_targetArea = m_targetArea;
            inner.m_cache = m_cache;
            inner.m_inKeptGroup = true;
            inner.m_visible = QRectF(QPointF(0, 0), QSizeF(rect.size()));
            inner.drawContent(o, world * QTransform::fromTranslate(-rect.left(), -rect.top()), cx);
        }
        e = keep(key, std::move(picture), rect.topLeft());
        if (!e)
            return false;
    }
    const QTransform saved = m_p.transform();
    m_p.resetTransform();
    drawKept(*e, e->offset, e->image, true);
    m_p.setTransform(saved);
    return true;
}

std::optional<uint64_t> Renderer::contentSignature(const DisplayObject& o)
{
    Hasher h;
    h.add(o.id());
    h.add(uint64_t(o.kind()));
    h.add(uint64_t(reinterpret_cast<uintptr_t>(o.character())));
    h.add(uint64_t(o.ratio()));
    for (const Filter& f : o.filters()) {
        h.add(uint64_t(f.id));
        h.add(uint64_t(f.bytes.size()));
        for (uint8_t b : f.bytes)
            h.add(uint64_t(b));
    }
    h.add(uint64_t(o.blendMode()));
    // A grid lays its shapes out anew at every scale: its picture is never kept.
    if (o.scale9Grid())
        return std::nullopt;
    if (const auto& bg = o.opaqueBackground())
        h.add(uint64_t(bg->r) << 16 | uint64_t(bg->g) << 8 | bg->b | uint64_t(1) << 32);
    // A script scrolls an object by moving the rectangle it shows.
    if (const auto& r = o.scrollRect())
        for (double v : {r->x(), r->y(), r->width(), r->height()})
            h.add(v);
    switch (o.kind()) {
    case DisplayObject::Kind::EditText:
    case DisplayObject::Kind::Button:
        return std::nullopt;
    case DisplayObject::Kind::MovieClip: {
        const auto& clip = static_cast<const MovieClip&>(o);
        if (const Drawing* d = clip.drawing(); d && !d->isEmpty())
            return std::nullopt;
        for (const auto& [depth, child] : clip.displayList()) {
            if (child->scriptMask() || child->isScriptMask())
                return std::nullopt;
            const auto inner = contentSignature(*child);
            if (!inner)
                return std::nullopt;
            h.add(uint64_t(uint32_t(depth)));
            h.add(*inner);
            h.add(uint64_t(uint32_t(child->clipDepth())) << 1 | uint64_t(child->isVisible()));
            h.add(child->matrix());
            h.add(child->colorTransform());
        }
        break;
    }
    case DisplayObject::Kind::Bitmap:
        // A script's pixels change without the display list knowing.
        if (const auto* b = dynamic_cast<const BitmapObject*>(&o)) {
            h.add(b->source().version());
            h.add(uint64_t(b->smoothing()) << 2 | uint64_t(b->snapping()));
        }
        break;
    default:
        break;
    }
    return h.h;
}

namespace {
constexpr size_t kSeenKeys = 4096;
constexpr uint64_t kRecentFrames = 16;
} // namespace

// Memory of pictures let go, kept for the next ones. A picture made from it gives its
// block back when its last copy goes, even after the cache itself is gone.
struct PicturePool {
    std::vector<std::pair<size_t, uchar*>> blocks; // size, memory
    size_t bytes = 0;
    size_t limit = 16u << 20;

    ~PicturePool()
    {
        for (auto& b : blocks)
            ::operator delete[](b.second);
    }
    uchar* take(size_t need, size_t* got)
    {
        // The smallest block that holds the picture without wasting more than half of it.
        size_t best = blocks.size();
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i].first >= need && blocks[i].first <= need * 2
                && (best == blocks.size() || blocks[i].first < blocks[best].first))
                best = i;
        if (best == blocks.size()) {
            *got = need;
            return static_cast<uchar*>(::operator new[](need));
        }
        auto [size, data] = blocks[best];
        blocks.erase(blocks.begin() + long(best));
        bytes -= size;
        *got = size;
        return data;
    }
    void give(size_t size, uchar* data)
    {
        if (bytes + size > limit || blocks.size() >= 64) {
            ::operator delete[](data);
            return;
        }
        blocks.emplace_back(size, data);
        bytes += size;
    }
};

namespace {
struct PictureBlock {
    std::weak_ptr<PicturePool> pool;
    size_t size;
    uchar* data;
};

void givePictureBack(void* info)
{
    auto* b = static_cast<PictureBlock*>(info);
    if (auto pool = b->pool.lock())
        pool->give(b->size, b->data);
    else
        ::operator delete[](b->data);
    delete b;
}
} // namespace

ShapeCache::ShapeCache() : m_pool(std::make_shared<PicturePool>()) {}
ShapeCache::~ShapeCache() = default;

QImage ShapeCache::newPicture(const QSize& size)
{
    const size_t stride = size_t(size.width()) * 4;
    size_t got = 0;
    uchar* data = m_pool->take(stride * size_t(size.height()), &got);
    auto* info = new PictureBlock{m_pool, got, data};
    QImage image(data, size.width(), size.height(), qsizetype(stride), QImage::Format_ARGB32_Premultiplied,
                 givePictureBack, info);
    image.fill(Qt::transparent);
    return image;
}

size_t ShapeCache::KeyHash::operator()(const Key& k) const
{
    // Every kept picture is looked up every frame it shows: the colour transform goes in
    // as it is rather than rounded, with zero added so that a negative zero, equal to
    // zero, sums up alike.
    Hasher h;
    h.add(uint64_t(reinterpret_cast<uintptr_t>(k.geometry)));
    for (int64_t v : {k.m11, k.m12, k.m21, k.m22, k.fx, k.fy, k.aa})
        h.add(uint64_t(v));
    h.add(k.content);
    for (double v : {k.cx.rMul, k.cx.gMul, k.cx.bMul, k.cx.aMul, k.cx.rAdd, k.cx.gAdd, k.cx.bAdd, k.cx.aAdd})
        h.add(v + 0.0);
    return size_t(h.h);
}

const ShapeCache::Entry* ShapeCache::find(const Key& k)
{
    auto it = m_entries.find(k);
    if (it == m_entries.end())
        return nullptr;
    it->second.lastUse = ++m_clock;
    return &it->second;
}

bool ShapeCache::seenBefore(const Key& k)
{
    auto [it, fresh] = m_seen.try_emplace(k, m_frame);
    const uint64_t last = it->second;
    it->second = m_frame;
    if (m_seen.size() > kSeenKeys)
        std::erase_if(m_seen, [this](const auto& kv) { return m_frame - kv.second > kRecentFrames; });
    if (m_seen.size() > kSeenKeys)
        m_seen.clear();
    return !fresh && m_frame - last <= kRecentFrames;
}

void ShapeCache::evictFor(size_t bytes)
{
    if (m_bytes + bytes <= m_budget)
        return;
    // The pictures used longest ago go first, down to three quarters of the budget so
    // that the next few pictures fit without another round.
    std::vector<std::pair<uint64_t, const Key*>> byAge;
    byAge.reserve(m_entries.size());
    for (const auto& [key, e] : m_entries)
        byAge.emplace_back(e.lastUse, &key);
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t target = m_budget / 4 * 3;
    std::vector<Key> gone;
    size_t left = m_bytes;
    for (const auto& [use, key] : byAge) {
        if (left + bytes <= target)
            break;
        const Entry& e = m_entries.at(*key);
        left -= size_t(e.image.sizeInBytes() + e.tinted.sizeInBytes());
        gone.push_back(*key);
    }
    for (const Key& k : gone)
        m_entries.erase(k);
    m_bytes = left;
}

void ShapeCache::insert(const Key& k, Entry e)
{
    const size_t bytes = size_t(e.image.sizeInBytes());
    evictFor(bytes);
    if (m_bytes + bytes > m_budget)
        return;
    e.lastUse = ++m_clock;
    m_bytes += bytes;
    m_entries.insert_or_assign(k, std::move(e));
}

const QImage& ShapeCache::tinted(const Key& k, const ColorTransform& cx)
{
    Entry& e = m_entries.at(k);
    const QImage& picture = e.image;
    if (!e.tinted.isNull() && e.tintedBy == cx)
        return e.tinted;
    const bool fresh = e.tinted.isNull();
    if (fresh) {
        e.tinted = QImage(picture.size(), QImage::Format_ARGB32_Premultiplied);
        m_bytes += size_t(e.tinted.sizeInBytes());
    }
    e.tintedBy = cx;
    QImage& out = e.tinted;
    // Pixels are premultiplied: each colour is taken back to its full strength, mapped and
    // clamped there, and weighed again by the new alpha.
    const float aMul = float(std::max(0.0, cx.aMul));
    const float mul[3] = {float(cx.rMul), float(cx.gMul), float(cx.bMul)};
    const float add[3] = {float(cx.rAdd), float(cx.gAdd), float(cx.bAdd)};
    auto map = [&](int channel, float full, float weigh) {
        return int(std::clamp(full * mul[channel] + add[channel], 0.0f, 255.0f) * weigh + 0.5f);
    };
    // Most pixels of a picture are either empty or wholly covered: the covered ones are
    // looked up, the few partly covered ones along the edges worked out.
    const float opaqueAlpha = std::min(255.0f, 255.0f * aMul);
    uint8_t opaque[3][256];
    for (int i = 0; i < 3; ++i)
        for (int v = 0; v < 256; ++v)
            opaque[i][v] = uint8_t(map(i, float(v), opaqueAlpha / 255.0f));
    const QRgb opaqueA = QRgb(int(opaqueAlpha + 0.5f)) << 24;
    auto tint = [&](QRgb c) -> QRgb {
        const uint a = c >> 24;
        if (a == 255)
            return opaqueA | uint(opaque[0][(c >> 16) & 0xff]) << 16 | uint(opaque[1][(c >> 8) & 0xff]) << 8
                   | opaque[2][c & 0xff];
        if (a == 0)
            return 0;
        const float alpha = std::min(255.0f, float(a) * aMul);
        const float toFull = 255.0f / float(a), weigh = alpha / 255.0f;
        return qRgba(map(0, float(qRed(c)) * toFull, weigh), map(1, float(qGreen(c)) * toFull, weigh),
                     map(2, float(qBlue(c)) * toFull, weigh), int(alpha + 0.5f));
    };
    uchar* bits = out.bits();
    const qsizetype bpl = out.bytesPerLine();
    if (e.runs) {
        // Only where the picture has anything: the empty rest stays empty from one tint to
        // the next.
        if (fresh)
            out.fill(0);
        e.runs->forEach([&](int y, int x, int n, bool) {
            const QRgb* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y)) + x;
            QRgb* to = reinterpret_cast<QRgb*>(bits + y * bpl) + x;
            for (int i = 0; i < n; ++i)
                to[i] = tint(in[i]);
        });
        return out;
    }
    const int w = picture.width(), h = picture.height();
    for (int y = 0; y < h; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        QRgb* to = reinterpret_cast<QRgb*>(bits + y * bpl);
        for (int x = 0; x < w; ++x)
            to[x] = tint(in[x]);
    }
    return out;
}

void ShapeCache::clear()
{
    m_entries.clear();
    m_seen.clear();
    m_bytes = 0;
}

void Renderer::drawShapeCached(const ShapeGeometry& geo, const QTransform& world, const ColorTransform& cx,
                               std::shared_ptr<const void> owner)
{
    // Whole-pixel translations reuse one picture; the rest of the offset is kept in
    // quarter pixels, finer than the eye can tell.
    const int64_t qx = std::llround(world.dx() * 4), qy = std::llround(world.dy() * 4);
    const int64_t ix = qx >= 0 ? qx / 4 : -((3 - qx) / 4), iy = qy >= 0 ? qy / 4 : -((3 - qy) / 4);
    const QTransform linear(world.m11(), world.m12(), world.m21(), world.m22(), 0, 0);
    const QRectF local = deviceBounds(geo, linear);
    // A shape as large as the target is kept too: a still background or a detailed drawing
    // filling the screen costs far more to fill again than to copy.
    const double maxArea = std::max(kMaxCachedArea, m_targetArea);
    if (!m_cache || local.isEmpty() || std::abs(world.dx()) > 1e7 || std::abs(world.dy()) > 1e7) {
        drawGeometry(geo, world, cx);
        return;
    }
    if (local.width() * local.height() > maxArea) {
        drawLargeShapeCached(geo, world, cx, local.translated(world.dx(), world.dy()), owner);
        return;
    }
    // Tints and fades change from frame to frame while the shape holds still. The picture
    // is kept untinted and the colour transform applied to its pixels as it is copied:
    // a transform that adds no alpha maps every pixel's colour as it maps the shape's
    // colours, edges and overlaps included (mixing colours and transforming them commute).
    // Alpha added to the edges' partial coverage would not, nor would gradients mixed in
    // linear light, and tinting a picture costs more per pixel than copying one, so
    // large pictures keep their transform in the key. Without antialiasing a shape's edge
    // shows the fraction of a pixel it was placed at, which a shared picture would round.
    const bool tintLater = m_aa && !cx.isIdentity() && cx.aAdd == 0 && !geo.linearLightGradients
                           && local.width() * local.height() <= kMaxTintedArea;
    if (tintLater && cx.aMul <= 0)
        return;
    auto q = [](double v) { return int64_t(std::llround(v * 4096.0)); };
    const ColorTransform drawnCx = tintLater ? ColorTransform() : cx;
    ShapeCache::Key key{&geo, q(world.m11()), q(world.m12()), q(world.m21()), q(world.m22()),
                        qx - ix * 4, qy - iy * 4, m_aa ? 1 : 0, drawnCx};
    const ShapeCache::Entry* e = m_cache->find(key);
    if (!e) {
        if (!m_cache->seenBefore(key)) {
            drawGeometry(geo, world, cx);
            return;
        }
        const double fx = key.fx / 4.0, fy = key.fy / 4.0;
        const QRectF b = local.translated(fx, fy);
        const QPoint corner(int(std::floor(b.left())), int(std::floor(b.top())));
        const QSize size(int(std::ceil(b.right())) - corner.x(), int(std::ceil(b.bottom())) - corner.y());
        QImage image = m_cache->newPicture(size);
        {
            QPainter p(&image);
            Renderer inner(p, m_player, m_aa);
            inner.m_stageScale = m_stageScale;
            inner.drawGeometry(geo, linear * QTransform::fromTranslate(fx - corner.x(), fy - corner.y()), drawnCx);
        }
        e = keep(key, std::move(image), corner, std::move(owner));
        if (!e) {
            drawGeometry(geo, world, cx);
            return;
        }
    }
    const QTransform saved = m_p.transform();
    m_p.resetTransform();
    const QPoint at(int(ix) + e->offset.x(), int(iy) + e->offset.y());
    if (!tintLater) {
        drawKept(*e, at, e->image, true);
    } else if (cx.rMul == 1 && cx.gMul == 1 && cx.bMul == 1 && cx.rAdd == 0 && cx.gAdd == 0 && cx.bAdd == 0) {
        // A fade alone: the painter weighs the picture by it as it blends.
        const double opacity = m_p.opacity();
        m_p.setOpacity(opacity * std::min(1.0, cx.aMul));
        drawAtPixel(m_p, at, e->image);
        m_p.setOpacity(opacity);
    } else {
        // A tint leaves empty pixels empty; full ones stay full unless it fades them.
        drawKept(*e, at, m_cache->tinted(key, cx), cx.aMul >= 1);
    }
    m_p.setTransform(saved);
}

const ShapeCache::Entry* Renderer::keep(const ShapeCache::Key& key, QImage picture, const QPoint& corner,
                                        std::shared_ptr<const void> owner)
{
    ShapeCache::Entry entry(std::move(picture), corner);
    entry.owner = std::move(owner);
    entry.runs.emplace(entry.image);
    m_cache->insert(key, std::move(entry));
    return m_cache->find(key); // nothing when the cache had no room for it
}

void Renderer::drawKept(const ShapeCache::Entry& e, const QPoint& at, const QImage& image, bool opaqueStays)
{
    if (e.runs && m_clip)
        if (QImage* target = writableTarget(m_p)) {
            e.runs->draw(*target, at, image, *m_clip, opaqueStays);
            return;
        }
    drawAtPixel(m_p, at, image);
}

void Renderer::drawLargeShapeCached(const ShapeGeometry& geo, const QTransform& world, const ColorTransform& cx,
                                    const QRectF& bounds, std::shared_ptr<const void> owner)
{
    // A shape larger than the target, a backdrop reaching past the stage's edges or a
    // gradient spread wider than what shows, is kept as the part of it that shows, at
    // that place only: a whole picture of it could take more memory than the cache holds.
    const QRect shown = (bounds & m_visible).toAlignedRect();
    if (shown.isEmpty() || double(shown.width()) * shown.height() > std::max(kMaxCachedArea, m_targetArea)) {
        drawGeometry(geo, world, cx);
        return;
    }
    Hasher h;
    h.add(uint64_t(uint32_t(shown.left())) << 32 | uint32_t(shown.top()));
    h.add(uint64_t(uint32_t(shown.width())) << 32 | uint32_t(shown.height()));
    auto bits = [](double v) { return std::bit_cast<int64_t>(v); };
    // The whole translation goes into the key (and 8 sets these keys apart from the
    // shared pictures' quarter pixels).
    const ShapeCache::Key key{&geo, bits(world.m11()), bits(world.m12()), bits(world.m21()), bits(world.m22()),
                              bits(world.dx()), bits(world.dy()), 8 | (m_aa ? 1 : 0), cx, h.h};
    const ShapeCache::Entry* e = m_cache->find(key);
    if (!e) {
        if (!m_cache->seenBefore(key)) {
            drawGeometry(geo, world, cx);
            return;
        }
        QImage image = m_cache->newPicture(shown.size());
        {
            QPainter p(&image);
            Renderer inner(p, m_player, m_aa);
            inner.m_stageScale = m_stageScale;
            inner.drawGeometry(geo, world * QTransform::fromTranslate(-shown.left(), -shown.top()), cx);
        }
        e = keep(key, std::move(image), shown.topLeft(), std::move(owner));
        if (!e) {
            drawGeometry(geo, world, cx);
            return;
        }
    }
    const QTransform saved = m_p.transform();
    m_p.resetTransform();
    drawKept(*e, e->offset, e->image, true);
    m_p.setTransform(saved);
}

std::shared_ptr<const ShapeGeometry> Renderer::morphGeometry(const DisplayObject& o)
{
    const auto* mc = static_cast<const MorphCharacter*>(o.character());
    if (!mc)
        return nullptr;
    auto it = mc->cache.find(o.ratio());
    if (it != mc->cache.end())
        return it->second;
    if (mc->cache.size() > 64)
        mc->cache.clear();
    auto geo = buildShapeGeometry(interpolateMorph(*mc->def, o.ratio() / 65535.0), false);
    mc->cache[o.ratio()] = geo;
    return geo;
}

QBrush Renderer::fillBrush(const FillStyle& f, const ColorTransform& cx, bool* clippedBitmap, QImage* bitmap)
{
    *clippedBitmap = false;
    switch (f.type) {
    case FillStyle::Solid:
        return QBrush(applyColorTransform(f.color, cx));
    case FillStyle::Linear: {
        QLinearGradient g(-16384, 0, 16384, 0);
        setStops(g, f.gradient, cx);
        QBrush b(g);
        b.setTransform(toTransform(f.matrix));
        return b;
    }
    case FillStyle::Radial:
    case FillStyle::Focal: {
        const double focal = f.type == FillStyle::Focal ? std::clamp(f.gradient.focalPoint / 256.0, -0.98, 0.98) : 0.0;
        QRadialGradient g(QPointF(0, 0), 16384, QPointF(focal * 16384, 0));
        setStops(g, f.gradient, cx);
        QBrush b(g);
        b.setTransform(toTransform(f.matrix));
        return b;
    }
    default: {
        const auto* bc = m_player.movie() ? m_player.movie()->characterAs<BitmapCharacter>(f.bitmapId) : nullptr;
        if (!bc || bc->image.isNull())
            return QBrush(Qt::NoBrush);
        const QImage img = applyColorTransform(bc->image, cx);
        if (f.type == FillStyle::ClippedBitmap || f.type == FillStyle::NonSmoothedClippedBitmap) {
            *clippedBitmap = true;
            *bitmap = img;
        }
        QBrush b(img);
        b.setTransform(toTransform(f.matrix));
        return b;
    }
    }
}

void Renderer::drawGeometry(const ShapeGeometry& geo, const QTransform& world, const ColorTransform& cx)
{
    if (cx.aMul <= 0 && cx.aAdd <= 0)
        return;
    for (const ShapeGeometry::Group& g : geo.groups) {
        m_p.setTransform(world);
        m_p.setPen(Qt::NoPen);
        for (const ShapeGeometry::FillPart& f : g.fills) {
            bool clipped = false;
            QImage img;
            const QBrush brush = fillBrush(f.style, cx, &clipped, &img);
            const bool smooth = m_aa && (f.style.type == FillStyle::RepeatingBitmap || f.style.type == FillStyle::ClippedBitmap);
            if (clipped) {
                // A clipped bitmap is drawn once, inside the shape.
                m_p.save();
                m_p.setClipPath(f.path, Qt::IntersectClip);
                m_p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                m_p.setTransform(toTransform(f.style.matrix) * world);
                m_p.drawImage(QPointF(0, 0), img);
                m_p.restore();
                continue;
            }
            // The painter fills simple outlines faster (whole runs at once); outlines of many
            // edges cost it far more than the own filler (see coverage.h).
            if (!m_plain && m_aa && f.style.type == FillStyle::Solid && f.path.elementCount() > kManyEdges
                && m_p.compositionMode() == QPainter::CompositionMode_SourceOver) {
                QPainterPath onDevice = world.map(f.path);
                onDevice.setFillRule(f.path.fillRule());
                if (filler().fill(m_p, onDevice, brush.color(), m_visible.toAlignedRect(), clipOrNull()))
                    continue;
            }
            m_p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            m_p.fillPath(f.path, brush);
        }
        if (g.lines.empty())
            continue;
        // A line scales with its shape: stroked in the shape's own coordinates, a squeezed
        // shape has thinner lines across the squeezed direction. Lines that keep their
        // width whatever the shape's scale are stroked on the device at the stage's scale.
        // Nothing is thinner than a pixel: thinner lines show as one-pixel hairlines.
        const double thinnest = [&] {
            // The least a unit length grows under the matrix (the smaller singular value).
            const double a = world.m11(), b = world.m12(), c = world.m21(), d = world.m22();
            const double p = a * a + b * b + c * c + d * d, q = std::abs(a * d - b * c);
            return std::sqrt(std::max(0.0, (p - std::sqrt(std::max(0.0, p * p - 4 * q * q))) / 2));
        }();
        // Without antialiasing a pixel belongs to a line when its centre lies on the line or
        // past its start, but not at its far end: a one-pixel line on a whole coordinate
        // takes the pixel before it. The painter decides such ties the other way; a shift
        // far below anything a movie can place settles them the player's way.
        const QTransform tie = m_aa ? QTransform() : QTransform::fromTranslate(-1.0 / 512, -1.0 / 512);
        for (const ShapeGeometry::LinePart& l : g.lines) {
            const LineStyle& s = l.style;
            const bool fixedWidth = s.noHScale || s.noVScale;
            QBrush brush;
            if (s.fill) {
                bool clipped = false;
                QImage img;
                brush = fillBrush(*s.fill, cx, &clipped, &img);
            } else {
                brush = QBrush(applyColorTransform(s.color, cx));
            }
            QPen pen(brush, 0);
            pen.setCapStyle(s.startCap == 1 ? Qt::FlatCap : s.startCap == 2 ? Qt::SquareCap : Qt::RoundCap);
            pen.setJoinStyle(s.join == 1 ? Qt::BevelJoin : s.join == 2 ? Qt::MiterJoin : Qt::RoundJoin);
            if (s.join == 2)
                pen.setMiterLimit(std::max(1.0, s.miterLimit / 256.0));
            // Solid antialiased lines of many edges are filled as the area they cover (see
            // coverage.h); a few straight edges the painter strokes as fast.
            const bool ownFill = !m_plain && m_aa && !s.fill && l.path.elementCount() > 2
                                 && m_p.compositionMode() == QPainter::CompositionMode_SourceOver;
            const QRect visible = m_visible.toAlignedRect();
            if (fixedWidth) {
                m_p.setTransform(tie);
                brush.setTransform(brush.transform() * world);
                pen.setBrush(brush);
                pen.setWidthF(std::max(1.0, s.width * m_stageScale));
                const QPainterPath onDevice = world.map(l.path);
                if (ownFill && filler().fill(m_p, QPainterPathStroker(pen).createStroke(onDevice), pen.color(), visible, clipOrNull()))
                    continue;
                m_p.strokePath(onDevice, pen);
                continue;
            }
            m_p.setTransform(world * tie);
            if (s.width * thinnest < 1.0) {
                // A cosmetic pen: one device pixel whatever the matrix.
                if (!s.fill)
                    pen.setWidthF(0);
                else
                    pen.setWidthF(1.0 / std::max(thinnest, 1e-9));
                pen.setCosmetic(!s.fill);
            } else {
                pen.setWidthF(s.width);
                if (ownFill) {
                    if (!l.outline) {
                        QPainterPath outline = QPainterPathStroker(pen).createStroke(l.path);
                        outline.setFillRule(Qt::WindingFill);
                        l.outline = std::make_shared<const QPainterPath>(std::move(outline));
                    }
                    if (filler().fill(m_p, world.map(*l.outline), pen.color(), visible, clipOrNull()))
                        continue;
                }
            }
            m_p.strokePath(l.path, pen);
        }
    }
}

void Renderer::drawStaticText(const DisplayObject& o, const QTransform& world, const ColorTransform& cx)
{
    const auto* tc = static_cast<const StaticTextCharacter*>(o.character());
    if (!tc || !m_player.movie())
        return;
    const QTransform textWorld = toTransform(tc->def->matrix) * world;
    const FontCharacter* font = nullptr;
    double height = 0, x = 0, y = 0;
    Rgba color;
    m_p.setPen(Qt::NoPen);
    for (const TextRecord& r : tc->def->records) {
        if (r.fontId) {
            font = m_player.movie()->characterAs<FontCharacter>(*r.fontId);
            height = r.height;
        }
        if (r.color)
            color = *r.color;
        if (r.xOffset)
            x = *r.xOffset;
        if (r.yOffset)
            y = *r.yOffset;
        const QColor qc = applyColorTransform(color, cx);
        for (const TextRecord::Glyph& g : r.glyphs) {
            if (font && g.index < font->glyphs.size()) {
                const double s = height / font->unitsPerEm;
                m_p.setTransform(QTransform(s, 0, 0, s, x, y) * textWorld);
                m_p.fillPath(font->glyphs[g.index], qc);
            }
            x += g.advance;
        }
    }
}

namespace {
// The field draws its text in one face, so the format of its first character (of the text
// yet to be typed when there is none) decides whether pairs are kerned.
bool fieldKerns(const TextField& field)
{
    const TextFormat f = field.text().isEmpty() ? field.newTextFormat() : field.format(0, 1);
    return f.kerning.value_or(false);
}
} // namespace

void Renderer::drawEditText(const DisplayObject& o, const QTransform& world, const ColorTransform& cx)
{
    // The field's own settings: scripts change them, and fields they make have no character.
    const auto& field = static_cast<const TextField&>(o);
    const DefineEditText& d = field.settings();
    QString text = shownText(m_player, o);
    // Work in stage pixels: twips / 20.
    m_p.setTransform(QTransform::fromScale(20, 20) * world);
    const QRectF box(QPointF(d.bounds.xMin / 20.0, d.bounds.yMin / 20.0), QPointF(d.bounds.xMax / 20.0, d.bounds.yMax / 20.0));
    if (d.border || field.background) {
        auto rgb = [](quint32 c) { return Rgba{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255}; };
        m_p.setPen(d.border ? QPen(applyColorTransform(rgb(field.borderColor), cx), 0) : QPen(Qt::NoPen));
        m_p.setBrush(field.background ? QBrush(applyColorTransform(rgb(field.backgroundColor), cx)) : QBrush(Qt::NoBrush));
        m_p.drawRect(box);
    }
    // A password field shows one star for every character.
    if (d.password)
        text = QString(field.text().size(), QLatin1Char('*'));
    // The input field the keyboard types into shows its caret and selection.
    const bool editing = m_player.focus() == &o && field.isInput();
    if (text.isEmpty() && !editing)
        return;
    // Text set in the movie's own outlines when the field asks for them and they exist.
    if (d.useOutlines && d.fontId && m_player.movie() && !editing) {
        const auto* f = m_player.movie()->characterAs<FontCharacter>(*d.fontId);
        if (f && !f->glyphs.empty()) {
            drawOutlinedText(*f, d, text, field.textColor(), world, cx, fieldKerns(field));
            return;
        }
    }
    QString family;
    bool bold = false, italic = false;
    if (d.fontId && m_player.movie())
        if (const auto* f = m_player.movie()->characterAs<FontCharacter>(*d.fontId)) {
            family = f->name;
            bold = f->bold;
            italic = f->italic;
        }
    if (d.fontClass && m_player.movie())
        family = m_player.movie()->decode(*d.fontClass);
    QFont font(deviceFamily(family));
    font.setPixelSize(std::max(1, int(std::lround(d.fontHeight / 20.0))));
    font.setBold(bold);
    font.setItalic(italic);
    // As the field measures its text: the font engine's pairs only for a kerning format.
    font.setKerning(fieldKerns(field));
    const QColor color = applyColorTransform(field.textColor(), cx);
    // A two-pixel gutter surrounds the text inside the field.
    const QRectF inner = box.adjusted(2 + d.leftMargin / 20.0 + d.indent / 20.0, 2, -2 - d.rightMargin / 20.0, -2);
    Qt::Alignment align = d.align == 1 ? Qt::AlignRight : d.align == 2 ? Qt::AlignHCenter
                        : d.align == 3 ? Qt::AlignJustify : Qt::AlignLeft;
    m_p.save();
    m_p.setClipRect(box, Qt::IntersectClip);
    const std::optional<PixelClip> savedClip = std::exchange(m_clip, std::nullopt);
    if (d.html && !d.password && !editing) {
        QTextDocument doc;
        doc.setDefaultFont(font);
        doc.setDocumentMargin(0);
        doc.setTextWidth(d.wordWrap ? inner.width() : -1);
        doc.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(color.name()));
        doc.setHtml(QStringLiteral("<body>") + flashHtmlToRichText(text, font.pixelSize()) + QStringLiteral("</body>"));
        m_p.translate(inner.topLeft());
        doc.drawContents(&m_p);
    } else {
        m_p.setFont(font);
        m_p.setPen(color);
        QTextOption opt(align | Qt::AlignTop);
        opt.setWrapMode(d.wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        QString shown = editing && !d.password ? field.text() : text;
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!d.multiline)
            shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!editing) {
            m_p.drawText(inner, shown, opt);
        } else {
            // Laid out by hand so the selection and the caret fall between the right
            // characters; line breaks count as one character each, as in the field.
            shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
            QTextLayout layout(shown, font);
            layout.setTextOption(opt);
            layout.setCacheEnabled(true);
            layout.beginLayout();
            double y = 0;
            while (true) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(inner.width());
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            layout.endLayout();
            const int b = std::min(field.selectionBegin, field.selectionEnd);
            const int e = std::max(field.selectionBegin, field.selectionEnd);
            QVector<QTextLayout::FormatRange> selections;
            if (e > b) {
                QTextLayout::FormatRange r;
                r.start = b;
                r.length = e - b;
                r.format.setBackground(QColor(0, 0, 0));
                r.format.setForeground(QColor(255, 255, 255));
                selections.append(r);
            }
            layout.draw(&m_p, inner.topLeft(), selections);
            if (e == b)
                layout.drawCursor(&m_p, inner.topLeft(), field.selectionEnd, 1);
        }
    }
    m_p.restore();
    m_clip = savedClip;
}

QString Renderer::shownText(Player& player, const DisplayObject& o)
{
    const auto& field = static_cast<const TextField&>(o);
    if (!field.variableName().isEmpty() && player.scriptEngine() && o.parent()) {
        if (auto v = player.scriptEngine()->variableValue(player, *o.parent(), field.variableName()))
            return *v;
    }
    return field.isHtml() ? field.htmlText() : field.text();
}

void Renderer::drawOutlinedText(const FontCharacter& font, const DefineEditText& d, const QString& source,
                                const Rgba& fieldColor, const QTransform& world, const ColorTransform& cx, bool kerning,
                                QPainterPath* outlines)
{
    double sizePx = d.fontHeight / 20.0;
    QColor color(fieldColor.r, fieldColor.g, fieldColor.b, fieldColor.a);
    QString text = d.html ? htmlToPlain(source, &sizePx, &color) : source;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const double height = sizePx * 20.0;             // twips
    const double scale = height / font.unitsPerEm;  // twips per font unit
    const QColor shown = applyColorTransform(Rgba{uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()),
                                                  uint8_t(color.alpha())}, cx);
    const DefineFont* def = font.def;
    const double ascent = def && def->hasLayout ? def->ascent * scale : height * 0.8;
    const double descent = def && def->hasLayout ? def->descent * scale : height * 0.2;
    const double lineHeight = ascent + descent + d.leading;
    auto advance = [&](int glyph) -> double {
        if (def && def->hasLayout && size_t(glyph) < def->advances.size())
            return def->advances[size_t(glyph)] * scale;
        return glyph >= 0 ? font.glyphs[size_t(glyph)].boundingRect().right() * scale : height / 3;
    };
    // The pen's move between two characters by the font's pair table, when the field kerns.
    const bool kerns = kerning && !font.kerningPairs.isEmpty();
    auto kern = [&](const QString& s, qsizetype i) -> double {
        return kerns && i > 0 ? font.kerning(s[i - 1].unicode(), s[i].unicode()) * scale : 0;
    };
    auto widthOf = [&](const QString& s) {
        double w = 0;
        for (qsizetype i = 0; i < s.size(); ++i)
            w += advance(font.glyphForCode(s[i].unicode())) + kern(s, i);
        return w;
    };
    // A line fits when its ink does: the last glyph's room after its outline may overhang.
    auto inkWidthOf = [&](const QString& s) {
        if (s.isEmpty())
            return 0.0;
        const int last = font.glyphForCode(s.back().unicode());
        const double ink = last >= 0 ? font.glyphs[size_t(last)].boundingRect().right() * scale : advance(last);
        return widthOf(s) - advance(last) + std::min(ink, advance(last));
    };
    // Lines, wrapped at spaces to the field's width when it wraps.
    const double left = d.bounds.xMin + 40 + d.leftMargin + d.indent;
    const double right = d.bounds.xMax - 40 - d.rightMargin;
    QStringList lines;
    for (const QString& para : text.split(QLatin1Char('\n'))) {
        if (!d.wordWrap) {
            lines << para;
            continue;
        }
        QString line;
        for (const QString& word : para.split(QLatin1Char(' '))) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && inkWidthOf(candidate) > right - left) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        lines << line;
    }
    std::optional<PixelClip> savedClip;
    if (!outlines) {
        m_p.save();
        m_p.setTransform(world);
        m_p.setClipRect(QRectF(QPointF(d.bounds.xMin, d.bounds.yMin), QPointF(d.bounds.xMax, d.bounds.yMax)), Qt::IntersectClip);
        savedClip = std::exchange(m_clip, std::nullopt);
    }
    double y = d.bounds.yMin + 40 + ascent;
    for (const QString& line : lines) {
        const double w = widthOf(line);
        double x = left;
        if (d.align == 1)
            x = right - w;
        else if (d.align == 2)
            x = left + (right - left - w) / 2;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const int g = font.glyphForCode(line[i].unicode());
            x += kern(line, i);
            if (g >= 0 && outlines) {
                outlines->addPath((QTransform(scale, 0, 0, scale, x, y) * world).map(font.glyphs[size_t(g)]));
            } else if (g >= 0) {
                m_p.setTransform(QTransform(scale, 0, 0, scale, x, y) * world);
                m_p.fillPath(font.glyphs[size_t(g)], shown);
            }
            x += advance(g);
        }
        y += lineHeight;
    }
    if (!outlines) {
        m_p.restore();
        m_clip = savedClip;
    }
}

void Renderer::drawBitmap(const QImage& image, const QTransform& world, const ColorTransform& cx, bool smooth,
                          const Kept& kept)
{
    if (image.isNull())
        return;
    // A picture resampled to another size or angle costs a lookup, often a blend and with
    // smoothing a weighing of four pixels for every device pixel it covers, where copying
    // it already resampled costs one blend. A bitmap shown at the same pose, colours and
    // pixels as a short while ago is kept resampled at device resolution. Drawn at its own
    // size on whole pixels it is copied anyway.
    const bool ownPlace = world.type() <= QTransform::TxTranslate && world.dx() == std::floor(world.dx())
                          && world.dy() == std::floor(world.dy());
    if (m_cache && !m_plain && kept.id && !ownPlace && std::abs(world.dx()) < 1e7 && std::abs(world.dy()) < 1e7) {
        const QRectF local = QTransform(world.m11(), world.m12(), world.m21(), world.m22(), 0, 0)
                                 .mapRect(QRectF(0, 0, image.width(), image.height()));
        if (!local.isEmpty() && local.width() * local.height() <= std::max(kMaxCachedArea, m_targetArea)) {
            // Whole-pixel moves share one picture; the fraction of a pixel left over decides
            // which source pixel each device pixel shows, so it is kept exactly.
            const double ix = std::floor(world.dx()), iy = std::floor(world.dy());
            const double fx = world.dx() - ix, fy = world.dy() - iy;
            auto bits = [](double v) { return std::bit_cast<int64_t>(v); };
            ShapeCache::Key key{kept.id, bits(world.m11()), bits(world.m12()), bits(world.m21()), bits(world.m22()),
                                bits(fx), bits(fy), int64_t(4 | (smooth ? 2 : 0) | (m_aa ? 1 : 0)), cx, kept.version};
            const ShapeCache::Entry* e = m_cache->find(key);
            if (!e && m_cache->seenBefore(key)) {
                // A pixel spare on every side for a smoothed or antialiased edge.
                const QRectF b = local.translated(fx, fy);
                const QPoint corner(int(std::floor(b.left())) - 1, int(std::floor(b.top())) - 1);
                const QSize size(int(std::ceil(b.right())) + 1 - corner.x(), int(std::ceil(b.bottom())) + 1 - corner.y());
                QImage picture = m_cache->newPicture(size);
                {
                    QPainter p(&picture);
                    p.setRenderHint(QPainter::Antialiasing, m_aa);
                    p.setTransform(QTransform(world.m11(), world.m12(), world.m21(), world.m22(), fx - corner.x(),
                                              fy - corner.y()));
                    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth && m_aa);
                    p.drawImage(QPointF(0, 0), applyColorTransform(image, cx));
                }
                e = keep(key, std::move(picture), corner, kept.owner);
            }
            if (e) {
                m_p.resetTransform();
                drawKept(*e, QPoint(int(ix) + e->offset.x(), int(iy) + e->offset.y()), e->image, true);
                m_p.setTransform(world);
                return;
            }
        }
    }
    m_p.setTransform(world);
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, smooth && m_aa);
    m_p.drawImage(QPointF(0, 0), applyColorTransform(image, cx));
}

QRectF Renderer::deviceBounds(const ShapeGeometry& geo, const QTransform& world, double stageScale)
{
    if (geo.groups.empty())
        return {};
    QRectF r = world.mapRect(geo.pathBounds);
    double pad = 1.5; // antialiased edges bleed into the next pixel
    if (geo.maxLineWidth > 0) {
        const double scale = std::sqrt(std::abs(world.determinant()));
        double width = std::max(1.0, geo.maxLineWidth * scale);
        if (geo.scaleFreeLines)
            width = std::max(width, geo.maxLineWidth * stageScale);
        // A skewed or squeezed matrix stretches lines along its longer axis. (The matrix
        // takes twips to pixels: a floor of 1 here would take a line's width in twips
        // for pixels and pad every outline by twenty times its lines' width.)
        const double stretch = std::max(std::hypot(world.m11(), world.m12()), std::hypot(world.m21(), world.m22()));
        if (scale > 0)
            width = std::max(width, geo.maxLineWidth * stretch);
        pad += width / 2 * geo.lineReach;
    }
    return r.adjusted(-pad, -pad, pad, pad);
}

QRectF Renderer::deviceBounds(const DisplayObject& o, const QTransform& parentWorld, double stageScale)
{
    const QTransform world = o.matrix() * parentWorld;
    const Character* c = o.character();
    switch (o.kind()) {
    case DisplayObject::Kind::Shape:
        return c ? deviceBounds(static_cast<const ShapeCharacter*>(c)->geometry(), world, stageScale) : QRectF();
    case DisplayObject::Kind::MorphShape:
        if (auto g = morphGeometry(o))
            return deviceBounds(*g, world, stageScale);
        return {};
    case DisplayObject::Kind::Bitmap:
    case DisplayObject::Kind::EditText: {
        const QRectF local = o.localBounds();
        return local.isNull() ? QRectF() : world.mapRect(local).adjusted(-2, -2, 2, 2);
    }
    case DisplayObject::Kind::StaticText: {
        // Glyphs may overhang the bounds a movie states for its text.
        const QRectF local = o.localBounds();
        if (local.isNull())
            return {};
        const QRectF r = world.mapRect(local);
        const double pad = 2 + 0.25 * std::max(r.width(), r.height());
        return r.adjusted(-pad, -pad, pad, pad);
    }
    case DisplayObject::Kind::MovieClip:
    case DisplayObject::Kind::Button:
        break;
    }
    return {};
}

const ShapeGeometry* Renderer::shownGeometry(const DisplayObject& o, std::shared_ptr<const ShapeGeometry>& morph)
{
    if (o.kind() == DisplayObject::Kind::MorphShape)
        return (morph = morphGeometry(o)).get();
    if (o.kind() == DisplayObject::Kind::Shape && o.character())
        return &static_cast<const ShapeCharacter*>(o.character())->geometry();
    return nullptr;
}

QPainterPath Renderer::coverage(const DisplayObject& o, const QTransform& parentWorld)
{
    // A scrolled mask covers with its content moved by the rectangle's corner, but the
    // rectangle does not cut it: masks are drawn from their shapes alone.
    // A shape in an object with a grid masks where it is drawn: laid out by the grid.
    if (ScaleGrid::laysOut(o))
        if (const auto grid = ScaleGrid::of(*o.container())) {
            std::shared_ptr<const ShapeGeometry> morph;
            QPainterPath out;
            out.setFillRule(Qt::WindingFill);
            if (const ShapeGeometry* geo = shownGeometry(o, morph))
                out = (grid->unscale() * parentWorld).map(grid->apply(*geo, o.matrix())->outline);
            return out;
        }
    const QTransform world = o.matrix() * parentWorld;
    if (const auto& sr = o.scrollRect())
        return ownCoverage(o, QTransform::fromTranslate(-sr->x(), -sr->y()) * world);
    return ownCoverage(o, world);
}

QPainterPath Renderer::ownCoverage(const DisplayObject& o, const QTransform& world)
{
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    const Character* c = o.character();
    switch (o.kind()) {
    case DisplayObject::Kind::Shape:
        if (c)
            out = world.map(static_cast<const ShapeCharacter*>(c)->geometry().outline);
        break;
    case DisplayObject::Kind::MorphShape:
        if (auto g = morphGeometry(o))
            out = world.map(g->outline);
        break;
    case DisplayObject::Kind::MovieClip:
        if (const Drawing* d = static_cast<const MovieClip&>(o).drawing(); d && !d->isEmpty())
            out.addPath(world.map(d->geometry()->outline));
        for (const auto& [depth, child] : static_cast<const MovieClip&>(o).displayList())
            if (child->clipDepth() == 0)
                out.addPath(coverage(*child, world));
        break;
    case DisplayObject::Kind::Button:
        for (const auto& [depth, child] : static_cast<const Button&>(o).stateChildren())
            out.addPath(coverage(*child, world));
        break;
    case DisplayObject::Kind::EditText: {
        // Text set in the movie's outlines masks with its glyphs, which may reach past the
        // field's box; other text masks with the box.
        const auto& field = static_cast<const TextField&>(o);
        const DefineEditText& d = field.settings();
        const auto* f = d.useOutlines && d.fontId && m_player.movie() ? m_player.movie()->characterAs<FontCharacter>(*d.fontId)
                                                                       : nullptr;
        if (f && !f->glyphs.empty() && !d.password) {
            drawOutlinedText(*f, d, shownText(m_player, o), field.textColor(), world, ColorTransform(), fieldKerns(field),
                             &out);
            break;
        }
        QPainterPath r;
        r.addRect(o.localBounds());
        out = world.map(r);
        break;
    }
    case DisplayObject::Kind::StaticText: {
        QPainterPath r;
        r.addRect(o.localBounds());
        out = world.map(r);
        break;
    }
    case DisplayObject::Kind::Bitmap: {
        QPainterPath r;
        r.addRect(o.localBounds());
        out = world.map(r);
        break;
    }
    }
    out.setFillRule(Qt::WindingFill);
    return out;
}

} // namespace swf
