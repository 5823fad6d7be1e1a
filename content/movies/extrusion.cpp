// Extrusion: the turning screw carries granules through the heated barrel, the melt is
// pushed through the die as an endless pipe, the water bath cools it, the haul-off pulls it
// along and the saw cuts it into lengths.
#include "Parts.h"

#include <cmath>

namespace kvm::movies {

using namespace parts;

namespace {
// The pipe from the die face to `head`, orange until the bath, blue once the water has
// cooled it. Its bore shows as a dark line along the middle.
Art pipe(double from, double head, double y)
{
    Art a;
    const double bathIn = 300, bathOut = 372;
    if (head <= from + 0.5)
        return a;
    auto part = [&](double x0, double x1, QColor c) {
        x0 = std::max(x0, from);
        x1 = std::min(x1, head);
        if (x1 > x0 + 0.1)
            a.rect(x0, y - 10, x1 - x0, 20, fill(c));
    };
    part(from, bathIn, colour::melt);
    const int bands = 10;
    for (int i = 0; i < bands; ++i) {
        const double k = (i + 0.5) / bands;
        const QColor c = QColor::fromRgbF(colour::melt.redF() * (1 - k) + colour::product.redF() * k,
                                          colour::melt.greenF() * (1 - k) + colour::product.greenF() * k,
                                          colour::melt.blueF() * (1 - k) + colour::product.blueF() * k);
        part(bathIn + (bathOut - bathIn) * i / bands, bathIn + (bathOut - bathIn) * (i + 1) / bands + 0.5, c);
    }
    part(bathOut, 1000, colour::product);
    a.rect(from, y - 3, head - from, 6, fill(QColor(40, 40, 60, 120)));
    return a;
}
} // namespace

void buildExtrusion(Movie& m)
{
    chrome(m, QStringLiteral("Extrusion"));
    Timeline& t = m.root();
    const double cy = 170; // centre line of barrel and pipe

    Art bath;
    bath.rect(296, 150, 80, 70, outlined(QColor(200, 226, 250), colour::ink, 1.5));
    bath.rect(298, 160, 76, 58, fill(QColor(120, 180, 240, 160)));
    for (double x : {310.0, 336.0, 362.0})
        bath.rect(x - 3, 140, 6, 12, fill(colour::water.darker(120)));
    t.add(m.shape(bath));

    Art barrel;
    barrel.rect(40, cy - 28, 200, 56, outlined(colour::steel, colour::ink, 1.5));
    barrel.rect(40, cy - 20, 200, 40, fill(colour::cavity));
    barrel.rect(78, cy - 28, 24, 8, fill(colour::cavity));
    // Die: narrows the melt to the pipe's size around a mandrel that makes the bore.
    barrel.poly({QPointF(240, cy - 34), QPointF(270, cy - 18), QPointF(270, cy + 18), QPointF(240, cy + 34)},
                outlined(colour::steelDark, colour::ink, 1.5));
    barrel.rect(240, cy - 10, 30, 20, fill(colour::cavity));
    t.add(m.shape(barrel));

    Art material;
    material.art(granules(QRectF(60, cy - 18, 60, 36), 22, 11));
    material.rect(120, cy - 18, 50, 36, fill(QColor(250, 214, 150)));
    material.art(granules(QRectF(120, cy - 18, 50, 36), 10, 12, QColor(255, 196, 110)));
    material.rect(170, cy - 18, 70, 36, fill(colour::melt));
    material.rect(240, cy - 10, 30, 20, fill(colour::melt));
    Actor& inBarrel = t.add(m.shape(material), 1, {.alpha = 0});
    Art mandrel;
    mandrel.rect(236, cy - 3, 36, 6, outlined(colour::steelDark, colour::ink, 0.8));
    t.add(m.shape(mandrel));

    std::vector<int> screws = m.shapes(4, [&](double ph) {
        Art a;
        a.rect(20, cy - 6, 24, 12, outlined(colour::steelDark, colour::ink, 1));
        a.art(screw(44, cy, 186, 34, ph * 0.75));
        return a;
    });
    Actor& screwActor = t.add(screws[0]);
    Art drive;
    drive.roundRect(4, cy - 34, 32, 68, 5, outlined(QColor(70, 110, 150), colour::ink, 1.5));
    drive.text(QStringLiteral("M"), 20, cy + 6, 15, Qt::white, Align::Centre, true);
    t.add(m.shape(drive));
    Art heaters;
    for (double x : {110.0, 160.0, 200.0}) {
        heaters.art(heaterBand(x, cy - 36, 36, 8));
        heaters.art(heaterBand(x, cy + 28, 36, 8));
    }
    Actor& heat = t.add(m.shape(heaters));
    Art hopper;
    hopper.poly({QPointF(56, 60), QPointF(124, 60), QPointF(102, 124), QPointF(102, cy - 28), QPointF(78, cy - 28),
                 QPointF(78, 124)},
                outlined(colour::steelLight, colour::ink, 1.5));
    t.add(m.shape(hopper));
    Art heap;
    heap.art(granules(QRectF(66, 70, 48, 20), 22, 13));
    heap.art(granules(QRectF(76, 90, 28, 26), 12, 14));
    Actor& hopperHeap = t.add(m.shape(heap));

    // The pipe itself, drawn anew as it grows and after each cut. The saw stands where a
    // length of pipe still fits on the stage beyond it: each cut piece is a finished pipe.
    const double die = 270, sawX = 456, end = 546;
    std::vector<int> growth = m.shapes(40, [&](double k) { return pipe(die, die + k * (sawX - die), cy); });
    Actor& pipeActor = t.add(growth[0]);
    std::vector<int> length = m.shapes(12, [&](double k) { return pipe(die, sawX + k * (end - sawX), cy); });

    // Haul-off: two belts gripping the pipe; saw.
    std::vector<int> rollers = m.shapes(3, [&](double ph) {
        Art a;
        for (double y : {cy - 24, cy + 24}) {
            a.roundRect(384, y - 12, 50, 24, 12, outlined(QColor(60, 60, 66), colour::ink, 1.2));
            for (int i = 0; i < 3; ++i) {
                const double x = 392 + std::fmod(i * 13 + ph * 13, 39.0);
                a.ellipse(std::min(x, 426.0), y, 3, 3, fill(QColor(160, 160, 170)));
            }
        }
        return a;
    });
    Actor& haul = t.add(rollers[0]);
    Art saw;
    saw.ellipse(0, 0, 16, 16, outlined(colour::steelLight, colour::ink, 1.2));
    for (int i = 0; i < 12; ++i) {
        const double a0 = i * M_PI / 6;
        saw.poly({QPointF(16 * std::cos(a0), 16 * std::sin(a0)), QPointF(21 * std::cos(a0 + 0.2), 21 * std::sin(a0 + 0.2)),
                  QPointF(16 * std::cos(a0 + 0.4), 16 * std::sin(a0 + 0.4))},
                 fill(colour::steelDark));
    }
    saw.ellipse(0, 0, 3, 3, fill(colour::ink));
    Actor& sawActor = t.add(m.shape(saw), 1, {.x = sawX, .y = cy - 52});

    Art names;
    names.art(label(QStringLiteral("Hopper"), QPointF(132, 72), QPointF(118, 78)));
    names.art(label(QStringLiteral("Granules"), QPointF(132, 100), QPointF(100, 100)));
    names.art(label(QStringLiteral("Heaters"), QPointF(200, 118), QPointF(218, 135)));
    names.art(label(QStringLiteral("Screw"), QPointF(70, 240), QPointF(90, cy + 12)));
    names.art(label(QStringLiteral("Barrel"), QPointF(10, 270), QPointF(50, cy + 28)));
    names.art(label(QStringLiteral("Die"), QPointF(236, 250), QPointF(256, cy + 24)));
    names.art(label(QStringLiteral("Water bath"), QPointF(300, 260), QPointF(330, 220)));
    names.art(label(QStringLiteral("Haul-off"), QPointF(384, 236), QPointF(409, cy + 34)));
    t.add(m.shape(names));

    m.restCaption(QStringLiteral("Press Start to watch plastic pipe being extruded"));

    const Phase p1 = m.phase(4, QStringLiteral("Granules fall from the hopper onto the turning screw"));
    const Phase p2 = m.phase(4, QStringLiteral("Heaters and the turning screw melt the granules"));
    const Phase p3 = m.phase(5, QStringLiteral("The screw forces the melt through the die: a pipe"));
    const Phase p4 = m.phase(5, QStringLiteral("Water cools the pipe so it keeps its shape"));
    const Phase p5 = m.phase(6, QStringLiteral("The haul-off pulls the pipe; the saw cuts it to length"));
    screwActor.cycle(p1.first, p5.last, screws, 3);
    hopperHeap.set(p1.first, {.y = 0}).to(p5.last, {.y = 40}, Ease::Linear);
    for (int i = 0; i < 10; ++i) {
        const int start = p1.f(0.2 + i * 0.9);
        Actor& g = t.add(m.shape(granules(QRectF(-4, -4, 8, 8), 1, 60 + i)), start, {.x = 90, .y = 116});
        g.to(start + 8, {.y = cy}, Ease::In)
            .to(start + 48, {.x = 200, .tint = colour::melt, .tintAmt = 1}, Ease::Linear)
            .hide(start + 49);
    }
    heat.set(p1.first, {.tint = colour::heaterGlow, .tintAmt = 0}).to(p1.last, {.tintAmt = 0.6});

    inBarrel.set(p2.first, {.alpha = 0}).to(p2.f(2.5), {.alpha = 1});
    t.add(m.shape(heatWaves(180, cy - 40, 20)), p2.f(0.5)).hide(p2.last);

    // The pipe grows to the saw over phases 3 and 4.
    pipeActor.sequence(p3.f(0.5), p4.last, growth);
    haul.cycle(p4.first, p5.last, rollers, 3);
    sawActor.set(p5.first, {.rot = 0}).to(p5.last, {.rot = 1440}, Ease::Linear);
    // The haul-off draws a length past the saw, the saw comes down and cuts it, and the
    // piece drops onto the pile: twice, so the pile holds the pipes the saw has cut.
    // The saw's name goes up and down with it.
    Actor& sawName = t.add(m.shape(label(QStringLiteral("Saw"), QPointF(24, -30), QPointF(0, -12))), 1,
                           {.x = sawX, .y = cy - 52});
    const int cutAt = m.shape(pipe(die, sawX, cy));
    const int piece = m.shape(pipe(sawX, end, cy));
    for (int n = 0; n < 2; ++n) {
        const double t0 = n * 2.4;
        pipeActor.sequence(p5.f(t0), p5.f(t0 + 1.1), length);
        for (Actor* a : {&sawActor, &sawName})
            a->set(p5.f(t0 + 1.1), {.y = cy - 52}).to(p5.f(t0 + 1.6), {.y = cy}).to(p5.f(t0 + 2.1), {.y = cy - 52});
        pipeActor.swap(p5.f(t0 + 1.6), cutAt);
        Actor& cut = t.add(piece, p5.f(t0 + 1.6));
        cut.to(p5.f(t0 + 2.2), {.y = n == 0 ? 140.0 : 118.0}, Ease::In);
    }
    // The shape the die gives: a ring, seen end on.
    Art section;
    QPainterPath ring;
    ring.addEllipse(QPointF(90, 318), 26, 26);
    ring.addEllipse(QPointF(90, 318), 16, 16);
    section.path(ring, outlined(colour::product, colour::ink, 1.2));
    section.text(QStringLiteral("Pipe seen end on"), 126, 323, 13, colour::labelInk, Align::Left, true);
    t.add(m.shape(section), p3.f(1.5), {.alpha = 0}).to(p3.f(2.5), {.alpha = 1});
    t.add(m.shape(label(QStringLiteral("Finished pipes"), QPointF(300, 318), QPointF(470, 310))), p5.f(4.9));
}

} // namespace kvm::movies
