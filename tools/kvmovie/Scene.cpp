/*
 * Turns drawings and keyed motion into an SWF movie. Art collects painter paths with their styles,
 * Movie stores each Art under a character id, and actors on a Timeline say which id shows where on
 * a frame. Phases claim consecutive frames and add captions; build then writes labels, stop
 * scripts, the command clip, the shapes and the placement tags. Actor::at works out the pose that
 * tags, preview and layoutFaults share, so a change there reaches all three. build comes last,
 * since it needs the final length.
 */
#include "Scene.h"

#include "ActionAsm.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kvm {

// ---------------------------------------------------------------- drawing

namespace {

QString fontFamily(bool bold)
{
    // The fonts are loaded from their files so that every build draws the same letters,
    // whatever the machine's font configuration prefers.
    static QString regular, heavy;
    static bool loaded = false;
    if (!loaded) {
        // The flag is set before loading is tried, so a missing file is not looked for again.
        // addApplicationFont gives -1 on failure: regular then falls back to Sans, and bold to
        // whatever regular became.
        loaded = true;
        const char* dir = "/usr/share/fonts/truetype/dejavu/";
        int r = QFontDatabase::addApplicationFont(QString::fromLatin1(dir) + QStringLiteral("DejaVuSans.ttf"));
        int b = QFontDatabase::addApplicationFont(QString::fromLatin1(dir) + QStringLiteral("DejaVuSans-Bold.ttf"));
        regular = r >= 0 ? QFontDatabase::applicationFontFamilies(r).value(0) : QStringLiteral("Sans");
        heavy = b >= 0 ? QFontDatabase::applicationFontFamilies(b).value(0) : regular;
    }
    return bold ? heavy : regular;
}

// Maps the elapsed share of a tween to the share of the change made. Each curve runs from 0 to 1,
// and InOut joins its halves at 0.5: t = 0.25 gives 0.125, t = 0.75 gives 0.875.
double ease(Ease e, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (e) {
    case Ease::Linear: return t;
    case Ease::In: return t * t;
    case Ease::Out: return 1 - (1 - t) * (1 - t);
    case Ease::InOut: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

} // namespace

Art& Art::path(const QPainterPath& p, Style s)
{
    items.push_back({p, s});
    return *this;
}

Art& Art::rect(double x, double y, double w, double h, Style s)
{
    QPainterPath p;
    p.addRect(x, y, w, h);
    return path(p, s);
}

Art& Art::roundRect(double x, double y, double w, double h, double r, Style s)
{
    QPainterPath p;
    p.addRoundedRect(x, y, w, h, r, r);
    return path(p, s);
}

Art& Art::ellipse(double cx, double cy, double rx, double ry, Style s)
{
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), rx, ry);
    return path(p, s);
}

namespace {
QPainterPath polyline(const std::vector<QPointF>& points)
{
    QPainterPath p;
    p.moveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        p.lineTo(points[i]);
    return p;
}
} // namespace

Art& Art::poly(const std::vector<QPointF>& points, Style s)
{
    if (points.empty())
        return *this;
    QPainterPath p = polyline(points);
    p.closeSubpath();
    return path(p, s);
}

Art& Art::line(const std::vector<QPointF>& points, QColor c, double width)
{
    if (points.empty())
        return *this;
    return path(polyline(points), stroke(c, width));
}

// The shaft stops at the base of the head, otherwise its round cap would stick out past the tip.
// The head is at least 8 long: width 2 gives 8, width 5 gives 16. Two equal points have no
// direction and draw nothing.
Art& Art::arrow(QPointF a, QPointF b, QColor c, double width)
{
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    if (len < 1e-6)
        return *this;
    const QPointF u = d / len, n(-u.y(), u.x());
    const double head = std::max(8.0, width * 3.2);
    const QPointF base = b - u * head;
    line({a, base}, c, width);
    return poly({b, base + n * head * 0.55, base - n * head * 0.55}, fill(c));
}

// y is the baseline, and x the left edge, middle or right edge as align asks. The letters become
// one filled path, and the note keeps wording and box for layoutFaults.
Art& Art::text(const QString& s, double x, double y, double size, QColor c, Align align, bool bold)
{
    // Outlines are taken at a large size and scaled down, which keeps small text smooth.
    QFont font(fontFamily(bold));
    font.setPixelSize(100);
    font.setBold(bold);
    font.setKerning(true);
    const double k = size / 100.0;
    double width = QFontMetricsF(font).horizontalAdvance(s) * k;
    double x0 = x;
    if (align == Align::Centre)
        x0 -= width / 2;
    else if (align == Align::Right)
        x0 -= width;
    QPainterPath p;
    p.addText(0, 0, font, s);
    QTransform t;
    t.translate(x0, y);
    t.scale(k, k);
    path(t.map(p), fill(c));
    items.back().annotation = true;
    notes.push_back({s, items.back().path.boundingRect(), false, {}, {}});
    return *this;
}

Art& Art::art(const Art& other, const QTransform& t)
{
    // Line widths are plain numbers that mapping the path does not change, so they grow by the
    // square root of the area factor: scaling by 2 and 8 gives 4. A mirrored copy has a negative
    // determinant, hence the absolute value.
    const double k = std::sqrt(std::abs(t.determinant()));
    for (const Item& i : other.items) {
        Style s = i.style;
        s.width *= k;
        items.push_back({t.map(i.path), s, i.annotation});
    }
    for (const Note& n : other.notes)
        notes.push_back({n.text, t.mapRect(n.box), n.leader, t.map(n.from), t.map(n.target)});
    return *this;
}

QRectF Art::bounds() const
{
    QRectF r;
    for (const Item& i : items) {
        // A stroke lies on both sides of its path, so half its width is added, plus one pixel.
        // toSwfShape writes this box as the shape's bounds.
        const double m = i.style.line.alpha() > 0 ? i.style.width / 2 + 1 : 1;
        r = r.united(i.path.boundingRect().adjusted(-m, -m, m, m));
    }
    return r;
}

void paintArt(QPainter& p, const Art& art)
{
    for (const Art::Item& i : art.items) {
        p.setBrush(i.style.fill.alpha() > 0 ? QBrush(i.style.fill) : Qt::NoBrush);
        if (i.style.line.alpha() > 0 && i.style.width > 0) {
            QPen pen(i.style.line, i.style.width);
            // DefineShape up to version 3 draws lines with round joins and caps, so the painter
            // has to do the same.
            pen.setJoinStyle(Qt::RoundJoin);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
        } else {
            p.setPen(Qt::NoPen);
        }
        p.drawPath(i.path);
    }
}

// ---------------------------------------------------------------- shape records

namespace {

struct Seg {
    bool curve = false;
    QPointF c1, c2, end; // cubic controls when curve
};
struct Contour {
    QPointF start;
    std::vector<Seg> segs;
    QPolygonF poly; // anchors and controls, for orientation and nesting
};

std::vector<Contour> contoursOf(const QPainterPath& path)
{
    std::vector<Contour> out;
    QPointF cur;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            out.push_back({QPointF(e.x, e.y), {}, {}});
            out.back().poly << QPointF(e.x, e.y);
            cur = QPointF(e.x, e.y);
        } else if (e.isLineTo()) {
            if (out.empty())
                out.push_back({cur, {}, {cur}});
            out.back().segs.push_back({false, {}, {}, QPointF(e.x, e.y)});
            out.back().poly << QPointF(e.x, e.y);
            cur = QPointF(e.x, e.y);
        } else if (e.isCurveTo()) {
            // Qt stores a cubic as three elements: first control, second control, end. The two
            // that follow are read here and skipped below, or they would be taken for elements of
            // their own.
            const QPainterPath::Element d1 = path.elementAt(i + 1), d2 = path.elementAt(i + 2);
            if (out.empty())
                out.push_back({cur, {}, {cur}});
            Seg s{true, QPointF(e.x, e.y), QPointF(d1.x, d1.y), QPointF(d2.x, d2.y)};
            // Points along the curve keep the polygon on the curve's side of its chord.
            auto at = [&](double t) {
                const double u = 1 - t;
                return cur * (u * u * u) + s.c1 * (3 * u * u * t) + s.c2 * (3 * u * t * t) + s.end * (t * t * t);
            };
            out.back().poly << at(0.25) << at(0.5) << at(0.75) << s.end;
            out.back().segs.push_back(s);
            cur = s.end;
            i += 2;
        }
    }
    return out;
}

// Shoelace sum. With y growing downwards a positive result means clockwise on screen: (0,0),
// (1,0), (1,1), (0,1) gives 1, and the inside lies to the right of the direction of travel.
double signedArea(const QPolygonF& p)
{
    double a = 0;
    for (int i = 0; i < p.size(); ++i) {
        const QPointF& u = p[i];
        const QPointF& v = p[(i + 1) % p.size()];
        a += u.x() * v.y() - v.x() * u.y();
    }
    return a / 2;
}

// SWF coordinates are whole twips, twenty to a pixel: 2.5 pixels become 50.
int twips(double px) { return int(std::lround(px * 20)); }

} // namespace

// Writes an Art as one SWF shape: a visible item is split into contours, and each contour becomes
// a style change with a move, followed by its edges. bounds may be null; otherwise it receives the
// box in twips, stroke margin included.
swf::Shape toSwfShape(const Art& art, swf::Rect* bounds)
{
    swf::Shape shape;
    auto rgba = [](QColor c) {
        return swf::Rgba{uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()), uint8_t(c.alpha())};
    };
    // Style numbers start at 1 because 0 means no style. Items with the same colour share one
    // entry.
    auto fillIndex = [&](QColor c) {
        swf::FillStyle f;
        f.type = swf::FillStyle::Solid;
        f.color = rgba(c);
        for (size_t i = 0; i < shape.fillStyles.size(); ++i)
            if (shape.fillStyles[i] == f)
                return uint32_t(i + 1);
        shape.fillStyles.push_back(f);
        return uint32_t(shape.fillStyles.size());
    };
    auto lineIndex = [&](QColor c, double w) {
        swf::LineStyle l;
        // A visible line keeps at least one twip: 0.8 pixels give 16, while 0.01 rounds to 0 and
        // is raised to 1. The upper limit is what 16 bits hold.
        l.width = uint16_t(std::clamp(twips(w), 1, 65535));
        l.color = rgba(c);
        for (size_t i = 0; i < shape.lineStyles.size(); ++i)
            if (shape.lineStyles[i] == l)
                return uint32_t(i + 1);
        shape.lineStyles.push_back(l);
        return uint32_t(shape.lineStyles.size());
    };

    // Edges are stored as differences between end points rounded from their absolute positions, so
    // rounding does not add up. Three steps of 0.33 pixels become 7, 6 and 7 twips, 20 in all;
    // rounding each step by itself would give 21.
    int cx = 0, cy = 0; // pen position in twips
    for (const Art::Item& item : art.items) {
        const bool filled = item.style.fill.alpha() > 0;
        const bool lined = item.style.line.alpha() > 0 && item.style.width > 0;
        if (!filled && !lined)
            continue;
        const uint32_t fi = filled ? fillIndex(item.style.fill) : 0;
        const uint32_t li = lined ? lineIndex(item.style.line, item.style.width) : 0;
        const std::vector<Contour> contours = contoursOf(item.path);
        for (size_t ci = 0; ci < contours.size(); ++ci) {
            const Contour& c = contours[ci];
            if (c.segs.empty())
                continue;
            // The fill goes on the side of each edge where the shape's inside is: the inner
            // side of an outline, the outer side of a hole (a contour inside an odd number of
            // others). Edge-based and scanline players then agree on the result.
            int nesting = 0;
            if (filled)
                for (size_t cj = 0; cj < contours.size(); ++cj)
                    if (cj != ci && contours[cj].poly.containsPoint(c.start, Qt::OddEvenFill))
                        ++nesting;
            // A clockwise contour has its inner side on the right, and odd nesting swaps the
            // sides. A clockwise hole in one outline has nesting 1, so its fill goes left, outside
            // the hole.
            const bool insideRight = (signedArea(c.poly) > 0) != (nesting % 2 == 1);
            swf::ShapeRecord sc;
            sc.kind = swf::ShapeRecord::StyleChange;
            sc.hasMove = true;
            sc.moveX = twips(c.start.x());
            sc.moveY = twips(c.start.y());
            // fill0 is the fill to the left of an edge as it is drawn, fill1 the one to its right.
            // A filled item sets exactly one of them, a bare line neither.
            sc.fill0 = filled && !insideRight ? fi : 0;
            sc.fill1 = filled && insideRight ? fi : 0;
            sc.line = li;
            shape.records.push_back(sc);
            cx = sc.moveX;
            cy = sc.moveY;
            QPointF from = c.start;
            auto lineTo = [&](QPointF p) {
                const int x = twips(p.x()), y = twips(p.y());
                if (x == cx && y == cy)
                    return;
                shape.records.push_back(swf::ShapeRecord::straight(x - cx, y - cy));
                cx = x;
                cy = y;
            };
            auto quadTo = [&](QPointF ctrl, QPointF p) {
                const int qx = twips(ctrl.x()), qy = twips(ctrl.y());
                const int x = twips(p.x()), y = twips(p.y());
                // A control point that rounds onto either end leaves no bend, so the piece is
                // written as a straight edge.
                if ((qx == cx && qy == cy) || (qx == x && qy == y)) {
                    lineTo(p);
                    return;
                }
                shape.records.push_back(swf::ShapeRecord::curved(qx - cx, qy - cy, x - qx, y - qy));
                cx = x;
                cy = y;
            };
            for (const Seg& s : c.segs) {
                if (!s.curve) {
                    lineTo(s.end);
                    from = s.end;
                    continue;
                }
                // Each cubic is cut into pieces small enough for one quadratic each.
                const double chord = std::hypot(s.end.x() - from.x(), s.end.y() - from.y());
                // The count goes by the distance between the curve's ends: a quarter circle of
                // radius 60 spans about 85 pixels and gets 4 pieces, one of radius 10 spans about
                // 14 and gets 2.
                const int pieces = chord > 40 ? 4 : chord > 12 ? 2 : 1;
                auto bez = [&](double t) {
                    const double u = 1 - t;
                    return from * (u * u * u) + s.c1 * (3 * u * u * t) + s.c2 * (3 * u * t * t) + s.end * (t * t * t);
                };
                auto deriv = [&](double t) {
                    const double u = 1 - t;
                    return (s.c1 - from) * (3 * u * u) + (s.c2 - s.c1) * (6 * u * t) + (s.end - s.c2) * (3 * t * t);
                };
                for (int k = 0; k < pieces; ++k) {
                    const double t0 = double(k) / pieces, t1 = double(k + 1) / pieces;
                    const QPointF p0 = bez(t0), p3 = bez(t1);
                    // A cubic's handle is a third of the derivative at that end. Scaling by the
                    // piece's share of t gives the handles the piece would have as a cubic of its
                    // own.
                    const QPointF d0 = deriv(t0) * ((t1 - t0) / 3), d1 = deriv(t1) * ((t1 - t0) / 3);
                    const QPointF c1 = p0 + d0, c2 = p3 - d1;
                    // Exact where the cubic is a quadratic in disguise: from (0,0) to (12,0) with
                    // handles (4,8) and (8,8) it gives (9,12) - (3,0) = (6,12).
                    quadTo((c1 + c2) * 0.75 - (p0 + p3) * 0.25, p3);
                }
                from = s.end;
            }
            // A filled contour has to close or its fill would have an open side. The comparison is
            // in twips, so an end that rounds onto the start adds no edge. A contour with just a
            // line stays open.
            if (filled && (twips(c.start.x()) != cx || twips(c.start.y()) != cy))
                lineTo(c.start);
        }
    }
    if (bounds) {
        const QRectF b = art.bounds();
        *bounds = swf::Rect{twips(b.left()), twips(b.right()), twips(b.top()), twips(b.bottom())};
    }
    return shape;
}

// ---------------------------------------------------------------- actors

Actor& Actor::set(int frame, const P& p)
{
    // A key carries the properties set in P, and at() looks past it for the others. Without the
    // tween mark the old value holds until this frame and then jumps.
    m_keys.push_back({frame, false, Ease::Linear, p, std::nullopt, std::nullopt});
    return *this;
}

Actor& Actor::to(int frame, const P& p, Ease e)
{
    // The tween starts at the last earlier key with the same property, so a pause before the
    // motion needs a set on the frame where the motion should begin.
    m_keys.push_back({frame, true, e, p, std::nullopt, std::nullopt});
    return *this;
}

Actor& Actor::show(int frame)
{
    // The empty P leaves the motion tracks alone, so an actor hidden in mid-tween reappears where
    // the tween has got to.
    m_keys.push_back({frame, false, Ease::Linear, {}, std::nullopt, true});
    return *this;
}

Actor& Actor::hide(int frame)
{
    m_keys.push_back({frame, false, Ease::Linear, {}, std::nullopt, false});
    return *this;
}

Actor& Actor::swap(int frame, int character)
{
    m_keys.push_back({frame, false, Ease::Linear, {}, character, std::nullopt});
    return *this;
}

// Swaps the characters in turn and starts over at the end of the list: frames 1 to 10, two
// characters and each = 3 swap on 1, 4, 7 and 10. With each = 0 the loop would not advance, hence
// the check.
Actor& Actor::cycle(int first, int last, const std::vector<int>& characters, int each)
{
    if (characters.empty() || each < 1)
        return *this;
    for (int f = first, i = 0; f <= last; f += each, ++i)
        swap(f, characters[size_t(i) % characters.size()]);
    return *this;
}

// Spreads the characters once over the range. Five over 10 to 20 fall on 10, 12, 15, 17 and 20, as
// the division drops fractions. If several land on one frame, the later one wins in at().
Actor& Actor::sequence(int first, int last, const std::vector<int>& characters)
{
    const int n = int(characters.size());
    for (int i = 0; i < n; ++i)
        swap(first + (n > 1 ? (last - first) * i / (n - 1) : 0), characters[size_t(i)]);
    return *this;
}

Actor::Pose Actor::at(int frame) const
{
    std::vector<const Key*> keys;
    for (const Key& k : m_keys)
        keys.push_back(&k);
    // Keys may be added in any order. The sort is stable, so of two keys on one frame the one
    // added later wins.
    std::stable_sort(keys.begin(), keys.end(), [](const Key* a, const Key* b) { return a->frame < b->frame; });

    // Follows one property and ignores keys without it, so properties move independently. Keys up
    // to the frame set the value; the first later one decides whether it moves or holds. With x =
    // 100 at frame 10 and a to() of 200 at 20, frame 15 gives 150 for Linear and 125 for Ease::In.
    auto track = [&](auto get, double def) {
        double val = def;
        int valFrame = m_from;
        for (const Key* k : keys) {
            const std::optional<double> v = get(k->p);
            if (!v)
                continue;
            if (k->frame <= frame) {
                val = *v;
                valFrame = k->frame;
                continue;
            }
            // The key lies after frame and valFrame does not, so the divisor is at least 1. Before
            // the actor's first frame this test fails and the value holds.
            if (k->tween && frame >= valFrame) {
                const double t = double(frame - valFrame) / double(k->frame - valFrame);
                return val + (*v - val) * ease(k->ease, t);
            }
            return val;
        }
        return val;
    };
    Pose p;
    p.x = track([](const P& q) { return q.x; }, 0);
    p.y = track([](const P& q) { return q.y; }, 0);
    // An axis given by itself beats the common scale s of the same key; a key with neither leaves
    // the axis alone.
    p.sx = track([](const P& q) { return q.sx ? q.sx : q.s; }, 1);
    p.sy = track([](const P& q) { return q.sy ? q.sy : q.s; }, 1);
    p.rot = track([](const P& q) { return q.rot; }, 0);
    p.alpha = track([](const P& q) { return q.alpha; }, 1);
    p.tintAmt = track([](const P& q) { return q.tintAmt; }, 0);
    auto channel = [](int which) {
        return [which](const P& q) -> std::optional<double> {
            if (!q.tint)
                return std::nullopt;
            return which == 0 ? q.tint->red() : which == 1 ? q.tint->green() : q.tint->blue();
        };
    };
    p.tint = QColor(int(std::lround(track(channel(0), 255))), int(std::lround(track(channel(1), 255))),
                    int(std::lround(track(channel(2), 255))));
    p.character = m_firstCharacter;
    p.visible = frame >= m_from;
    for (const Key* k : keys) {
        if (k->frame > frame)
            break;
        if (k->character)
            p.character = *k->character;
        // A show key cannot reveal an actor before the frame it was added for.
        if (k->visible)
            p.visible = *k->visible && frame >= m_from;
    }
    return p;
}

// Qt applies these calls to a point in reverse: scale, rotation about the drawing's own origin,
// then the move. With sx = 2, rot = 90 and x = 100, the point (1,0) becomes (2,0), (0,2) and
// (100,2).
QTransform Actor::matrix(const Pose& p) const
{
    QTransform t;
    t.translate(p.x, p.y);
    t.rotate(p.rot);
    t.scale(p.sx, p.sy);
    return t;
}

// ---------------------------------------------------------------- timelines

Actor& Timeline::add(int character, int fromFrame, const P& p, const QString& name)
{
    // Actors are held by pointer, so the reference returned here stays valid while more are added.
    auto a = std::make_unique<Actor>();
    a->m_firstCharacter = character;
    a->m_from = fromFrame;
    a->name = name;
    // Depths count from 1 in the order of adding, so later actors lie on top.
    a->depth = int(m_actors.size()) + 1;
    a->set(fromFrame, p);
    m_actors.push_back(std::move(a));
    return *m_actors.back();
}

// A frame holds one label and a second replaces the first, while scripts on one frame add up in
// order.
void Timeline::label(int frame, const QString& name) { m_labels[frame] = name; }

void Timeline::action(int frame, const std::vector<uint8_t>& bytes) { m_actions[frame].push_back(bytes); }

// A label or script past the set length stretches the timeline. Actor keys do not, so the hide key
// of a caption that ends on the last frame adds no frame.
int Timeline::frameCount() const
{
    int n = std::max(1, m_frames);
    if (!m_labels.empty())
        n = std::max(n, m_labels.rbegin()->first);
    if (!m_actions.empty())
        n = std::max(n, m_actions.rbegin()->first);
    return n;
}

namespace {

// Scale and skew are 16.16 fixed point, so 1.0 becomes 65536. Qt's m12 is the share of x that goes
// into y, which is rotateSkew0 in SWF; exchanging the two skews would turn rotations the other
// way.
swf::Matrix toSwfMatrix(const QTransform& t)
{
    swf::Matrix m;
    auto fixed = [](double v) { return int32_t(std::lround(v * 65536.0)); };
    m.scaleX = fixed(t.m11());
    m.rotateSkew0 = fixed(t.m12());
    m.rotateSkew1 = fixed(t.m21());
    m.scaleY = fixed(t.m22());
    m.translateX = twips(t.dx());
    m.translateY = twips(t.dy());
    return m;
}

// A tint is a blend: the old colour is multiplied by 1 - tintAmt and the tint added for the rest,
// with 256 standing for 1.0. A tintAmt of 0.25 towards red 200 gives rMul 192 and rAdd 50, so red
// 100 becomes 125.
swf::CxForm toCxForm(const Actor::Pose& p)
{
    swf::CxForm c;
    const double keep = 1 - std::clamp(p.tintAmt, 0.0, 1.0);
    c.rMul = c.gMul = c.bMul = int16_t(std::lround(keep * 256));
    c.rAdd = int16_t(std::lround(p.tint.red() * (1 - keep)));
    c.gAdd = int16_t(std::lround(p.tint.green() * (1 - keep)));
    c.bAdd = int16_t(std::lround(p.tint.blue() * (1 - keep)));
    c.aMul = int16_t(std::lround(std::clamp(p.alpha, 0.0, 1.0) * 256));
    return c;
}

} // namespace

// The player's display list carries over from frame to frame, so each pose is compared with what
// was last placed and just the differences are written. ShowFrame has to come last, because it
// ends the frame.
std::vector<swf::Tag> Timeline::tags() const
{
    std::vector<swf::Tag> out;
    struct Shown {
        bool placed = false;
        int character = 0;
        swf::Matrix matrix;
        swf::CxForm cx;
    };
    std::vector<Shown> shown(m_actors.size());
    const int frames = frameCount();
    for (int f = 1; f <= frames; ++f) {
        if (auto l = m_labels.find(f); l != m_labels.end())
            out.push_back(swf::FrameLabel{l->second.toStdString(), false});
        for (size_t i = 0; i < m_actors.size(); ++i) {
            const Actor& a = *m_actors[i];
            const Actor::Pose pose = a.at(f);
            Shown& s = shown[i];
            const bool visible = pose.visible && pose.character != 0;
            if (!visible) {
                if (s.placed) {
                    swf::RemoveObject r;
                    r.version = 2;
                    r.depth = uint16_t(a.depth);
                    out.push_back(r);
                    // Forgetting the placement makes the next showing a full one, with name and
                    // clip depth again.
                    s.placed = false;
                }
                continue;
            }
            const swf::Matrix m = toSwfMatrix(a.matrix(pose));
            const swf::CxForm cx = toCxForm(pose);
            swf::PlaceObject po;
            po.version = 2;
            po.depth = uint16_t(a.depth);
            if (!s.placed) {
                po.characterId = uint16_t(pose.character);
                po.matrix = m;
                if (!(cx == swf::CxForm{}))
                    po.cxform = cx;
                if (!a.name.isEmpty())
                    po.name = a.name.toStdString();
                if (a.clipDepth > 0)
                    po.clipDepth = uint16_t(a.clipDepth);
            } else {
                // Compared after rounding to file units, so a move too small to store costs no
                // tag.
                if (s.character == pose.character && s.matrix == m && s.cx == cx)
                    continue;
                po.move = true;
                if (s.character != pose.character)
                    po.characterId = uint16_t(pose.character);
                if (!(s.matrix == m) || po.characterId)
                    po.matrix = m;
                // A colour that returns to normal is still sent, because leaving it out would keep
                // the old tint. A swap repeats the transform unless it is the default.
                if (!(s.cx == cx) || (po.characterId && !(cx == swf::CxForm{})))
                    po.cxform = cx;
            }
            out.push_back(po);
            s = {true, pose.character, m, cx};
        }
        if (auto a = m_actions.find(f); a != m_actions.end())
            for (const auto& bytes : a->second)
                out.push_back(swf::DoAction{bytes});
        out.push_back(swf::ShowFrame{});
    }
    return out;
}

// ---------------------------------------------------------------- phases and the movie

int Phase::f(double seconds) const { return std::clamp(first + Movie::frames(seconds), first, last); }
// Goes to the nearest frame and stays inside the phase: for frames 10 to 20 a share of 0.25 gives
// 13, and 1.2 gives 20.
int Phase::at(double share) const
{
    return std::clamp(first + int(std::lround((last - first) * share)), first, last);
}

Movie::Movie(const QString& title, QColor background) : m_title(title), m_background(background) {}

int Movie::shape(const Art& art)
{
    const int id = m_nextId++;
    m_art[id] = art;
    return id;
}

// t covers 0 to 1 with both ends drawn: 5 shapes get 0, 0.25, 0.5, 0.75 and 1. A single shape is
// drawn at 1, which also avoids dividing by zero.
std::vector<int> Movie::shapes(int count, const std::function<Art(double t)>& make)
{
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(shape(make(count > 1 ? double(i) / (count - 1) : 1.0)));
    return ids;
}

namespace {
const QColor kCaptionInk(255, 255, 255);
const QColor kCaptionBand(38, 70, 110);
}

void Movie::addCaption(int first, int last, const QString& text, bool isStep, int step)
{
    Art a;
    const QString shown = isStep ? QStringLiteral("Step %1: %2").arg(step).arg(text) : text;
    a.text(shown, kWidth / 2.0, 388, 15, kCaptionInk, Align::Centre, true);
    Actor& c = m_root.add(shape(a), first);
    c.hide(last + 1);
}

// Takes the next free frames, at least one, and moves the cursor past them, so the order of calls
// is the order of play. Twelve frames from cursor 2 cover 2 to 13, and the next phase starts at
// 14.
Phase Movie::phase(double seconds, const QString& caption)
{
    Phase p;
    p.first = m_cursor;
    p.last = m_cursor + std::max(1, frames(seconds)) - 1;
    m_cursor = p.last + 1;
    addCaption(p.first, p.last, caption, false, 0);
    m_phases.push_back(p);
    return p;
}

Phase Movie::step(double seconds, const QString& caption)
{
    Phase p;
    p.first = m_cursor;
    p.last = m_cursor + std::max(1, frames(seconds)) - 1;
    p.step = ++m_steps;
    m_cursor = p.last + 1;
    addCaption(p.first, p.last, caption, true, p.step);
    m_phases.push_back(p);
    return p;
}

// Adds frames under a new caption to the step before, with the same number. Because of continued,
// build gives this phase no label and puts no stop at the join, so both parts play in one go.
Phase Movie::stepGoesOn(double seconds, const QString& caption)
{
    if (m_phases.empty() || m_phases.back().step == 0)
        throw std::logic_error("only a step can go on");
    Phase p;
    p.first = m_cursor;
    p.last = m_cursor + std::max(1, frames(seconds)) - 1;
    p.step = m_phases.back().step;
    p.continued = true;
    m_cursor = p.last + 1;
    addCaption(p.first, p.last, caption, false, 0);
    m_phases.push_back(p);
    return p;
}

void Movie::restCaption(const QString& caption) { addCaption(1, 1, caption, false, 0); }

// Adds labels, scripts, a mask and the command clip to the movie itself, so it is to be called
// once, after the last phase.
swf::SwfFile Movie::build()
{
    const int last = length();
    if (last < 2)
        throw std::logic_error("a movie needs at least one phase");
    m_root.setFrameCount(last);

    // The root rests on its first frame; each step stops at its end unless the whole run
    // is playing; the run's last frame tells the host it has ended and holds.
    m_root.label(1, QStringLiteral("rest"));
    m_root.action(1, ActionAsm().stop().bytes());
    for (size_t i = 0; i < m_phases.size(); ++i) {
        const Phase& p = m_phases[i];
        if (p.step > 0 && !p.continued)
            m_root.label(p.first, QStringLiteral("s%1").arg(p.step));
        // The last frame has its own script below, which stops in either case and sends end just
        // for a whole run.
        if (p.last == last)
            continue;
        const bool goesOn = i + 1 < m_phases.size() && m_phases[i + 1].continued;
        // The root variable whole is true while the entire animation plays, and the script then
        // jumps over stop. With whole false a step halts here.
        if (p.step > 0 && !goesOn)
            m_root.action(p.last, ActionAsm().pushString(QStringLiteral("whole")).getVariable()
                                      .ifTrue(QStringLiteral("on")).stop().mark(QStringLiteral("on")).bytes());
    }
    // Once it has ended the run is over: the next Start begins a new one.
    m_root.action(last, ActionAsm().pushString(QStringLiteral("whole")).getVariable().logicalNot()
                            .ifTrue(QStringLiteral("quiet")).fscommand(QStringLiteral("end"))
                            .pushString(QStringLiteral("whole")).pushBool(false).setVariable()
                            .mark(QStringLiteral("quiet")).stop().bytes());

    // The command clip: it stays on its first frame; the host runs its labelled frames.
    Timeline caller;
    caller.action(1, ActionAsm().stop().bytes());
    int cf = 2;
    // Each command takes a frame of its own, since a frame holds one label. start, stop, reset and
    // print land on 2 to 5, stage1 on 6.
    auto command = [&](const QString& label, const ActionAsm& a) {
        caller.label(cf, label);
        caller.action(cf, a.bytes());
        ++cf;
    };
    const QString root = QStringLiteral("_root");
    // "start" promises the whole animation. A whole run that was stopped goes on from where
    // it stopped; otherwise (at rest, after a step, after the end) the run starts from its
    // first frame, so a step's stop or the looping root cannot cut it short.
    command(QStringLiteral("start"), ActionAsm().pushValueOf(root + QStringLiteral(".whole"))
                                         .ifTrue(QStringLiteral("resume"))
                                         .setMemberBool(root, QStringLiteral("whole"), true)
                                         .callOn(root, QStringLiteral("gotoAndPlay"), std::vector<double>{2})
                                         .jump(QStringLiteral("done"))
                                         .mark(QStringLiteral("resume"))
                                         .callOn(root, QStringLiteral("play"))
                                         .mark(QStringLiteral("done")));
    // stop leaves whole set, which is how start knows to resume; reset and the stage commands
    // clear it.
    command(QStringLiteral("stop"), ActionAsm().callOn(root, QStringLiteral("stop")));
    command(QStringLiteral("reset"), ActionAsm().setMemberBool(root, QStringLiteral("whole"), false)
                                         .callOn(root, QStringLiteral("gotoAndStop"), std::vector<double>{1}));
    command(QStringLiteral("print"), ActionAsm().getUrl(QStringLiteral("print:#bframe"), root));
    for (int k = 1; k <= m_steps; ++k)
        command(QStringLiteral("stage%1").arg(k),
                ActionAsm().setMemberBool(root, QStringLiteral("whole"), false)
                    .callOn(root, QStringLiteral("gotoAndPlay"), QStringLiteral("s%1").arg(k)));
    // Parts may reach past the stage (a mould opening, a tie bar); a player showing the whole
    // movie in a wider or taller window would show them in the bands beside it. A mask the
    // size of the stage under everything keeps the picture inside its frame.
    Actor& frameMask = m_root.add(shape(Art().rect(0, 0, kWidth, kHeight, fill(Qt::black))), 1);
    // The mask has to lie lowest, so the actors move up by one and it takes depth 1. Its clip
    // depth covers the depths above it up to 15999. The command clip is added after the shift and
    // sits at 16000, outside the mask.
    for (const auto& a : m_root.actors())
        a->depth += 1;
    frameMask.depth = 1;
    frameMask.clipDepth = 15999;

    const int callerId = m_nextId++;
    Actor& callerActor = m_root.add(callerId, 1, {}, QStringLiteral("caller_mc"));
    callerActor.depth = 16000;

    swf::SwfFile file;
    file.header.compression = 'C';
    file.header.version = 7;
    file.header.frameSize = swf::Rect{0, kWidth * 20, 0, kHeight * 20};
    file.header.frameRate = uint16_t(kFps << 8);
    file.header.frameCount = uint16_t(last);
    swf::SetBackgroundColor bg;
    bg.color = swf::Rgba{uint8_t(m_background.red()), uint8_t(m_background.green()),
                         uint8_t(m_background.blue()), 255};
    file.tags.push_back(bg);
    for (const auto& [id, art] : m_art) {
        swf::DefineShape d;
        // Version 3 is the first whose colours carry alpha, which see-through fills such as the
        // label backing need.
        d.version = 3;
        d.id = uint16_t(id);
        d.shape = toSwfShape(art, &d.bounds);
        file.tags.push_back(std::move(d));
    }
    swf::DefineSprite sprite;
    sprite.id = uint16_t(callerId);
    sprite.tags = caller.tags();
    sprite.frameCount = uint16_t(caller.frameCount());
    file.tags.push_back(std::move(sprite));
    // Placements follow the definitions, because a character has to be defined before it can be
    // placed.
    for (swf::Tag& t : m_root.tags())
        file.tags.push_back(std::move(t));
    return file;
}

QImage Movie::preview(int frame, double scale) const
{
    QImage img(int(kWidth * scale), int(kHeight * scale), QImage::Format_ARGB32_Premultiplied);
    img.fill(m_background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto& actor : m_root.actors()) {
        const Actor::Pose pose = actor->at(frame);
        // Ids without an Art, such as 0 or the command clip, find nothing here and are passed
        // over.
        auto it = m_art.find(pose.character);
        if (!pose.visible || it == m_art.end())
            continue;
        Art art = it->second;
        if (pose.tintAmt > 0) {
            auto mix = [&](QColor c) {
                if (c.alpha() == 0)
                    return c;
                const double k = std::clamp(pose.tintAmt, 0.0, 1.0);
                return QColor(int(c.red() * (1 - k) + pose.tint.red() * k),
                              int(c.green() * (1 - k) + pose.tint.green() * k),
                              int(c.blue() * (1 - k) + pose.tint.blue() * k), c.alpha());
            };
            for (auto& i : art.items) {
                i.style.fill = mix(i.style.fill);
                i.style.line = mix(i.style.line);
            }
        }
        p.save();
        p.scale(scale, scale);
        // Combining applies the actor's matrix first and the preview scale after it; replacing the
        // transform would lose the scale.
        p.setTransform(actor->matrix(pose), true);
        p.setOpacity(std::clamp(pose.alpha, 0.0, 1.0));
        paintArt(p, art);
        p.restore();
    }
    return img;
}

// ---------------------------------------------------------------- layout check

namespace {

// A part counts where it is drawn solidly enough to be seen as the thing a leader names.
constexpr double kSolid = 0.35;

bool onItem(const Art::Item& item, const QPointF& p)
{
    if (item.style.fill.alphaF() * 1.0 >= kSolid && item.path.contains(p))
        return true;
    if (item.style.line.alphaF() >= kSolid && item.style.width > 0) {
        QPainterPathStroker stroker;
        // A line is tested one pixel wider than drawn, so a leader that ends right beside it still
        // counts: width 0.5 is tested as 2, width 3 as 4.
        stroker.setWidth(std::max(item.style.width, 1.0) + 1.0);
        return stroker.createStroke(item.path).contains(p);
    }
    return false;
}

bool segmentCrossesRect(QPointF a, QPointF b, const QRectF& r)
{
    // Sampled: leaders are short and boxes are text-sized, so a step of half a pixel is exact
    // enough to tell crossing from passing by.
    const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
    const int steps = std::max(1, int(len * 2));
    for (int i = 0; i <= steps; ++i) {
        const QPointF p = a + (b - a) * (double(i) / steps);
        if (r.contains(p))
            return true;
    }
    return false;
}

} // namespace

// Returns one sentence for each fault on the frame, or an empty list. Visible actors are gathered
// first and their notes brought into stage coordinates, so that writing from different actors can
// be compared.
QStringList Movie::layoutFaults(int frame) const
{
    struct Placed {
        const Actor* actor;
        const Art* art;
        QTransform matrix;
        double alpha;
    };
    std::vector<Placed> shown;
    for (const auto& actor : m_root.actors()) {
        // A mask is not drawn. Counted as a part, the stage-sized one would give leaders something
        // to end on everywhere.
        if (actor->clipDepth > 0)
            continue;
        const Actor::Pose pose = actor->at(frame);
        auto it = m_art.find(pose.character);
        if (!pose.visible || it == m_art.end() || pose.alpha < kSolid)
            continue;
        shown.push_back({actor.get(), &it->second, actor->matrix(pose), pose.alpha});
    }
    struct Writing {
        Art::Note note;
        size_t layer; // index in `shown`: what is drawn later lies above
    };
    std::vector<Writing> writing;
    for (size_t i = 0; i < shown.size(); ++i)
        for (const Art::Note& n : shown[i].art->notes)
            writing.push_back({{n.text, shown[i].matrix.mapRect(n.box), n.leader, shown[i].matrix.map(n.from),
                                shown[i].matrix.map(n.target)},
                               i});

    QStringList faults;
    const QString at = QStringLiteral("frame %1: ").arg(frame);
    for (size_t a = 0; a < writing.size(); ++a)
        for (size_t b = a + 1; b < writing.size(); ++b) {
            const QRectF overlap = writing[a].note.box & writing[b].note.box;
            if (overlap.width() > 0.5 && overlap.height() > 0.5)
                faults << at + QStringLiteral("\"%1\" overlaps \"%2\"").arg(writing[a].note.text, writing[b].note.text);
        }
    auto onPart = [&](const QPointF& p) {
        for (const Placed& s : shown) {
            bool ok = false;
            // Items are tested in their own coordinates, so the stage point goes back through the
            // actor's matrix. An actor scaled to nothing has no inverse and is passed over.
            const QPointF local = s.matrix.inverted(&ok).map(p);
            if (!ok)
                continue;
            // Annotations do not count, otherwise the dot that label draws at its target would
            // satisfy the check by itself.
            for (const Art::Item& item : s.art->items)
                if (!item.annotation && onItem(item, local))
                    return true;
        }
        return false;
    };
    for (const Writing& w : writing) {
        if (!w.note.leader)
            continue;
        if (!onPart(w.note.target))
            faults << at + QStringLiteral("the leader of \"%1\" ends on nothing drawn").arg(w.note.text);
        for (const Writing& other : writing)
            if (&other != &w && segmentCrossesRect(w.note.from, w.note.target, other.note.box.adjusted(1, 1, -1, -1)))
                faults << at + QStringLiteral("the leader of \"%1\" crosses \"%2\"").arg(w.note.text, other.note.text);
    }
    // A part drawn later over a piece of writing hides it.
    for (const Writing& w : writing) {
        const QRectF box = w.note.box.adjusted(1, 1, -1, -1);
        // Starts above the writing's own actor, so items of the same Art are not held against it.
        for (size_t i = w.layer + 1; i < shown.size(); ++i) {
            for (const Art::Item& item : shown[i].art->items) {
                if (item.annotation || (item.style.fill.alphaF() < kSolid && item.style.line.alphaF() < kSolid))
                    continue;
                const QPainterPath drawn = shown[i].matrix.map(item.path);
                if (drawn.intersects(box)) {
                    faults << at + QStringLiteral("a part covers \"%1\"").arg(w.note.text);
                    // Ends the outer loop as well, so a piece of writing is reported once however
                    // many parts cover it.
                    i = shown.size();
                    break;
                }
            }
        }
    }
    return faults;
}

} // namespace kvm
