#include "swf/render/renderer.h"
#include "swf/player/button.h"
#include "swf/player/movie.h"
#include "swf/player/movie_clip.h"
#include "swf/player/player.h"
#include "swf/player/text_field.h"
#include "swf/render/morph.h"
#include "swf/render/shape_geometry.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace swf {

namespace {

QTransform toTransform(const Matrix& m)
{
    return QTransform(m.scaleX / 65536.0, m.rotateSkew0 / 65536.0, m.rotateSkew1 / 65536.0,
                      m.scaleY / 65536.0, m.translateX, m.translateY);
}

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
        // Equal ratios make a hard edge; positions must still rise for the painter. At the
        // very end there is no room left: the first colour given for it stays.
        if (pos <= last) {
            if (last >= 1.0)
                continue;
            pos = std::min(1.0, last + 1e-6);
        }
        last = pos;
        base.emplace_back(pos, applyColorTransform(r.color, cx));
    }
    if (base.empty())
        base.emplace_back(0.0, QColor(0, 0, 0, 0));
    if (src.interpolationMode == 1 && base.size() > 1) {
        for (size_t i = 0; i + 1 < base.size(); ++i) {
            const auto& [p0, c0] = base[i];
            const auto& [p1, c1] = base[i + 1];
            const int steps = 8;
            for (int k = 0; k < steps; ++k) {
                const double t = double(k) / steps;
                QColor c(fromLinear(toLinear(c0.red()) * (1 - t) + toLinear(c1.red()) * t),
                         fromLinear(toLinear(c0.green()) * (1 - t) + toLinear(c1.green()) * t),
                         fromLinear(toLinear(c0.blue()) * (1 - t) + toLinear(c1.blue()) * t),
                         clamp255(c0.alpha() * (1 - t) + c1.alpha() * t));
                stops.append({p0 + (p1 - p0) * t, c});
            }
        }
        stops.append({base.back().first, base.back().second});
    } else {
        for (const auto& [p, c] : base)
            stops.append({p, c});
    }
    g.setStops(stops);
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
    m_p.setRenderHint(QPainter::Antialiasing, m_aa);
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, m_aa);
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
    // path costs as much as filling one.
    bool clipped = false;
    auto endClip = [&] {
        if (clipped) {
            m_p.restore();
            clipped = false;
        }
    };
    for (const auto& [depth, child] : list) {
        const int d = depth;
        const size_t before = masks.size();
        masks.erase(std::remove_if(masks.begin(), masks.end(), [d](const Mask& m) { return d > m.clipDepth; }),
                    masks.end());
        if (masks.size() != before)
            endClip();
        if (child->clipDepth() > 0) {
            endClip();
            masks.push_back({child->clipDepth(), coverage(*child, world)});
            continue;
        }
        if (!child->isVisible())
            continue;
        if (!masks.empty() && !clipped) {
            m_p.save();
            m_p.resetTransform();
            for (const Mask& m : masks)
                m_p.setClipPath(m.path, Qt::IntersectClip);
            clipped = true;
        }
        drawObject(*child, world, cx);
    }
    endClip();
}

void Renderer::drawObject(const DisplayObject& o, const QTransform& parentWorld, const ColorTransform& parentCx)
{
    const QTransform world = o.matrix() * parentWorld;
    const ColorTransform cx = o.colorTransform().then(parentCx);
    const Character* c = o.character();
    switch (o.kind()) {
    case DisplayObject::Kind::MovieClip:
        drawChildren(static_cast<const MovieClip&>(o).displayList(), world, cx);
        break;
    case DisplayObject::Kind::Button:
        drawChildren(static_cast<const Button&>(o).stateChildren(), world, cx);
        break;
    case DisplayObject::Kind::Shape:
        if (c)
            drawShapeCached(static_cast<const ShapeCharacter*>(c)->geometry(), world, cx);
        break;
    case DisplayObject::Kind::MorphShape:
        if (auto g = morphGeometry(o))
            drawGeometry(*g, world, cx);
        break;
    case DisplayObject::Kind::StaticText:
        drawStaticText(o, world, cx);
        break;
    case DisplayObject::Kind::EditText:
        drawEditText(o, world, cx);
        break;
    case DisplayObject::Kind::Bitmap:
        if (c)
            drawBitmap(static_cast<const BitmapCharacter*>(c)->image, QTransform::fromScale(20, 20) * world, cx, true);
        break;
    }
}

namespace {
constexpr size_t kCacheBytes = 48u << 20;
constexpr size_t kSeenKeys = 4096;
constexpr double kMaxCachedArea = 1024.0 * 1024.0;
} // namespace

const ShapeCache::Entry* ShapeCache::find(const Key& k) const
{
    for (const Entry& e : m_entries)
        if (e.key == k)
            return &e;
    return nullptr;
}

bool ShapeCache::seenBefore(const Key& k)
{
    if (std::find(m_seen.begin(), m_seen.end(), k) != m_seen.end())
        return true;
    if (m_seen.size() >= kSeenKeys)
        m_seen.clear();
    m_seen.push_back(k);
    return false;
}

void ShapeCache::insert(Entry e)
{
    const size_t bytes = size_t(e.image.sizeInBytes());
    if (m_bytes + bytes > kCacheBytes)
        clear();
    m_bytes += bytes;
    m_entries.push_back(std::move(e));
}

void ShapeCache::clear()
{
    m_entries.clear();
    m_seen.clear();
    m_bytes = 0;
}

void Renderer::drawShapeCached(const ShapeGeometry& geo, const QTransform& world, const ColorTransform& cx)
{
    // Whole-pixel translations reuse one picture; the rest of the offset is kept in
    // quarter pixels, finer than the eye can tell.
    const double ix = std::floor(world.dx()), iy = std::floor(world.dy());
    const QTransform linear(world.m11(), world.m12(), world.m21(), world.m22(), 0, 0);
    const QRectF local = linear.mapRect(geo.bounds);
    if (!m_cache || geo.bounds.isEmpty() || local.width() * local.height() > kMaxCachedArea) {
        drawGeometry(geo, world, cx);
        return;
    }
    auto q = [](double v) { return int64_t(std::llround(v * 4096.0)); };
    ShapeCache::Key key{&geo, q(world.m11()), q(world.m12()), q(world.m21()), q(world.m22()),
                        int64_t(std::lround((world.dx() - ix) * 4)), int64_t(std::lround((world.dy() - iy) * 4)),
                        m_aa ? 1 : 0, cx};
    const ShapeCache::Entry* e = m_cache->find(key);
    if (!e) {
        if (!m_cache->seenBefore(key)) {
            drawGeometry(geo, world, cx);
            return;
        }
        const double fx = key.fx / 4.0, fy = key.fy / 4.0;
        const QRectF b = local.translated(fx, fy).adjusted(-2, -2, 2, 2);
        const QPoint corner(int(std::floor(b.left())), int(std::floor(b.top())));
        const QSize size(int(std::ceil(b.right())) - corner.x(), int(std::ceil(b.bottom())) - corner.y());
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            Renderer inner(p, m_player, m_aa);
            inner.m_stageScale = m_stageScale;
            inner.drawGeometry(geo, linear * QTransform::fromTranslate(fx - corner.x(), fy - corner.y()), cx);
        }
        m_cache->insert({key, std::move(image), corner});
        e = m_cache->find(key);
    }
    const QTransform saved = m_p.transform();
    m_p.resetTransform();
    m_p.drawImage(QPoint(int(ix) + e->offset.x(), int(iy) + e->offset.y()), e->image);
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
    const double scale = std::sqrt(std::abs(world.determinant()));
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
            m_p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            m_p.fillPath(f.path, brush);
        }
        if (g.lines.empty())
            continue;
        // Lines are stroked in device space so their width follows the scale modes.
        m_p.resetTransform();
        for (const ShapeGeometry::LinePart& l : g.lines) {
            const LineStyle& s = l.style;
            double width = s.width * ((s.noHScale || s.noVScale) ? m_stageScale : scale);
            width = std::max(1.0, width);
            QBrush brush;
            if (s.fill) {
                bool clipped = false;
                QImage img;
                brush = fillBrush(*s.fill, cx, &clipped, &img);
                brush.setTransform(brush.transform() * world);
            } else {
                brush = QBrush(applyColorTransform(s.color, cx));
            }
            QPen pen(brush, width);
            pen.setCapStyle(s.startCap == 1 ? Qt::FlatCap : s.startCap == 2 ? Qt::SquareCap : Qt::RoundCap);
            pen.setJoinStyle(s.join == 1 ? Qt::BevelJoin : s.join == 2 ? Qt::MiterJoin : Qt::RoundJoin);
            if (s.join == 2)
                pen.setMiterLimit(std::max(1.0, s.miterLimit / 256.0));
            m_p.strokePath(world.map(l.path), pen);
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

void Renderer::drawEditText(const DisplayObject& o, const QTransform& world, const ColorTransform& cx)
{
    const auto* ec = static_cast<const EditTextCharacter*>(o.character());
    if (!ec)
        return;
    const DefineEditText& d = *ec->def;
    const auto& field = static_cast<const TextField&>(o);
    QString text = field.text();
    if (!d.variableName.empty() && m_player.scriptEngine() && o.parent()) {
        if (auto v = m_player.scriptEngine()->variableValue(m_player, *o.parent(), field.variableName()))
            text = *v;
    }
    // Work in stage pixels: twips / 20.
    m_p.setTransform(QTransform::fromScale(20, 20) * world);
    const QRectF box(QPointF(d.bounds.xMin / 20.0, d.bounds.yMin / 20.0), QPointF(d.bounds.xMax / 20.0, d.bounds.yMax / 20.0));
    if (d.border) {
        m_p.setPen(QPen(applyColorTransform(Rgba{0, 0, 0, 255}, cx), 0));
        m_p.setBrush(applyColorTransform(Rgba{255, 255, 255, 255}, cx));
        m_p.drawRect(box);
    }
    if (text.isEmpty() || d.password)
        return;
    // Text set in the movie's own outlines when the field asks for them and they exist.
    if (d.useOutlines && d.fontId && m_player.movie()) {
        const auto* f = m_player.movie()->characterAs<FontCharacter>(*d.fontId);
        if (f && !f->glyphs.empty()) {
            drawOutlinedText(*f, d, text, field.textColor(), world, cx);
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
    const QColor color = applyColorTransform(field.textColor(), cx);
    // A two-pixel gutter surrounds the text inside the field.
    const QRectF inner = box.adjusted(2 + d.leftMargin / 20.0 + d.indent / 20.0, 2, -2 - d.rightMargin / 20.0, -2);
    Qt::Alignment align = d.align == 1 ? Qt::AlignRight : d.align == 2 ? Qt::AlignHCenter
                        : d.align == 3 ? Qt::AlignJustify : Qt::AlignLeft;
    m_p.save();
    m_p.setClipRect(box, Qt::IntersectClip);
    if (d.html) {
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
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!d.multiline)
            shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_p.drawText(inner, shown, opt);
    }
    m_p.restore();
}

void Renderer::drawOutlinedText(const FontCharacter& font, const DefineEditText& d, const QString& source,
                                const Rgba& fieldColor, const QTransform& world, const ColorTransform& cx)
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
    auto widthOf = [&](const QString& s) {
        double w = 0;
        for (QChar ch : s)
            w += advance(font.glyphForCode(ch.unicode()));
        return w;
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
            if (!line.isEmpty() && widthOf(candidate) > right - left) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        lines << line;
    }
    m_p.save();
    m_p.setTransform(world);
    m_p.setClipRect(QRectF(QPointF(d.bounds.xMin, d.bounds.yMin), QPointF(d.bounds.xMax, d.bounds.yMax)), Qt::IntersectClip);
    double y = d.bounds.yMin + 40 + ascent;
    for (const QString& line : lines) {
        const double w = widthOf(line);
        double x = left;
        if (d.align == 1)
            x = right - w;
        else if (d.align == 2)
            x = left + (right - left - w) / 2;
        for (QChar ch : line) {
            const int g = font.glyphForCode(ch.unicode());
            if (g >= 0) {
                m_p.setTransform(QTransform(scale, 0, 0, scale, x, y) * world);
                m_p.fillPath(font.glyphs[size_t(g)], shown);
            }
            x += advance(g);
        }
        y += lineHeight;
    }
    m_p.restore();
}

void Renderer::drawBitmap(const QImage& image, const QTransform& world, const ColorTransform& cx, bool smooth)
{
    if (image.isNull())
        return;
    m_p.setTransform(world);
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, smooth && m_aa);
    m_p.drawImage(QPointF(0, 0), applyColorTransform(image, cx));
}

QPainterPath Renderer::coverage(const DisplayObject& o, const QTransform& parentWorld)
{
    const QTransform world = o.matrix() * parentWorld;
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
        for (const auto& [depth, child] : static_cast<const MovieClip&>(o).displayList())
            if (child->clipDepth() == 0)
                out.addPath(coverage(*child, world));
        break;
    case DisplayObject::Kind::Button:
        for (const auto& [depth, child] : static_cast<const Button&>(o).stateChildren())
            out.addPath(coverage(*child, world));
        break;
    case DisplayObject::Kind::StaticText:
    case DisplayObject::Kind::EditText: {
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
