/*
 * Builds the shared pieces of the machine drawings. Apart from chrome, which puts its shape on the
 * movie's root timeline, the functions take positions and sizes and return an Art by value. They
 * keep no state, so a caller can join pieces with Art::art and register the result with
 * Movie::shape. What is added to an Art first lies lowest, and label relies on that order.
 */
#include "Parts.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kvm::parts {

// Later actors lie on top, so this has to be called before the captions are added or the band
// would hide them.
void chrome(Movie& m, const QString& title)
{
    Art band;
    band.rect(0, 368, Movie::kWidth, 32, fill(QColor(38, 70, 110)));
    band.text(title, 12, 26, 20, colour::ink, Align::Left, true);
    m.root().add(m.shape(band));
}

Art label(const QString& text, QPointF textAt, QPointF target, Align align)
{
    Art t;
    t.text(text, textAt.x(), textAt.y(), 13, colour::labelInk, align, true);
    // A pale backing keeps the name readable over busy parts.
    const QRectF b = t.bounds().adjusted(-2, -1, 2, 1);
    // The leader leaves the name from the point of its box nearest the part it names.
    const QPointF from(std::clamp(target.x(), b.left(), b.right()), std::clamp(target.y(), b.top(), b.bottom()));
    Art a;
    a.line({from, target}, QColor(60, 70, 90), 1);
    a.ellipse(target.x(), target.y(), 2.2, 2.2, fill(QColor(60, 70, 90)));
    a.roundRect(b.x(), b.y(), b.width(), b.height(), 3, fill(QColor(255, 255, 255, 200)));
    // Text marks itself as annotation. The leader, dot and backing need the mark here, or
    // layoutFaults would take the dot for the part the leader should end on.
    for (Art::Item& i : a.items)
        i.annotation = true;
    t.notes.clear(); // the name is one note with its leader, not bare text
    a.art(t);
    a.notes.push_back({text, b, true, from, target});
    return a;
}

Art heaterBand(double x, double y, double w, double h)
{
    Art a;
    a.rect(x, y, w, h, outlined(colour::heater, QColor(120, 30, 20), 1));
    // One coil for each 9 pixels of width, at least two: a width of 60 gives 6 coils centred at 5,
    // 15, 25 and so on.
    const int coils = std::max(2, int(w / 9));
    for (int i = 0; i < coils; ++i) {
        const double cx = x + (i + 0.5) * w / coils;
        a.line({QPointF(cx - 2, y + 1), QPointF(cx + 2, y + h - 1)}, QColor(120, 30, 20), 1);
    }
    return a;
}

Art granules(QRectF area, int count, unsigned seed, QColor c, double r)
{
    Art a;
    std::mt19937 rng(seed);
    // Centres keep r away from the edges, so the area must be at least 2r wide and high.
    std::uniform_real_distribution<double> ux(area.left() + r, area.right() - r);
    std::uniform_real_distribution<double> uy(area.top() + r, area.bottom() - r);
    std::uniform_real_distribution<double> us(0.8, 1.15);
    for (int i = 0; i < count; ++i) {
        const double k = us(rng);
        a.ellipse(ux(rng), uy(rng), r * k, r * 0.8 * k, outlined(c, c.darker(160), 0.8));
    }
    return a;
}

Art screw(double x, double y, double length, double diameter, double phase)
{
    Art a;
    const double r = diameter / 2;
    const double shaft = r * 0.45;
    a.rect(x, y - shaft, length, shaft * 2, outlined(colour::steelDark, colour::ink, 1));
    const double pitch = diameter * 0.9;
    // The whole part of phase is dropped, so 1.0 draws the same as 0. The loop starts one pitch
    // early to let a flight slide in at the left: diameter 20 has a pitch of 18, and phase 0.5
    // starts at x - 9, then x + 9.
    const double offset = std::fmod(phase, 1.0) * pitch;
    for (double fx = x - pitch + offset; fx < x + length; fx += pitch) {
        const double x0 = std::max(x, fx), x1 = std::min(x + length, fx + diameter * 0.35);
        if (x1 <= x0 + 1)
            continue;
        // A flight leans across the shaft: the near side of the helix.
        a.poly({QPointF(x0, y - r), QPointF(std::min(x1, x0 + 6), y - r), QPointF(std::min(x1 + 4, x + length), y + r),
                QPointF(std::min(x0 + 4, x + length), y + r)},
               outlined(colour::steel, colour::ink, 1));
    }
    return a;
}

Art heatWaves(double x, double y, double height, QColor c)
{
    Art a;
    for (int i = -1; i <= 1; ++i) {
        QPainterPath p;
        const double x0 = x + i * 9;
        p.moveTo(x0, y);
        p.cubicTo(x0 - 5, y - height * 0.33, x0 + 5, y - height * 0.66, x0, y - height);
        a.path(p, stroke(c, 2));
    }
    return a;
}

Art drop(double x, double y, double r, QColor c)
{
    Art a;
    QPainterPath p;
    p.moveTo(x, y - r * 1.8);
    p.cubicTo(x + r * 0.4, y - r, x + r, y - r * 0.4, x + r, y);
    p.cubicTo(x + r, y + r * 0.6, x + r * 0.5, y + r, x, y + r);
    p.cubicTo(x - r * 0.5, y + r, x - r, y + r * 0.6, x - r, y);
    p.cubicTo(x - r, y - r * 0.4, x - r * 0.4, y - r, x, y - r * 1.8);
    p.closeSubpath();
    a.path(p, outlined(c, c.darker(150), 0.8));
    return a;
}

} // namespace kvm::parts
