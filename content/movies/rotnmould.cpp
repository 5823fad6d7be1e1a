// Rotational moulding: plastic powder is put in the open mould, the closed mould turns about
// two axes in the oven so the melting powder coats the whole inside wall evenly, goes on
// turning in the cooling chamber until the plastic has set, and then opens to free the
// hollow product.
#include "Parts.h"

#include <cmath>

namespace kvm::movies {

using namespace parts;

namespace {
constexpr double kOuter = 82, kInner = 70;
const QPointF kCentre(270, 210);
const QColor kPowder(240, 236, 200);

// Half of the mould shell around the origin; top when `upper`, with its clamp lugs.
Art shell(bool upper)
{
    // Built arc by arc: a boolean of two discs would leave an edge along the parting line.
    const QRectF outer(-kOuter, -kOuter, 2 * kOuter, 2 * kOuter), inner(-kInner, -kInner, 2 * kInner, 2 * kInner);
    const double start = upper ? 0 : 180;
    QPainterPath half;
    half.arcMoveTo(outer, start);
    half.arcTo(outer, start, 180);
    half.lineTo(upper ? -kInner : kInner, 0);
    half.arcTo(inner, start + 180, -180);
    half.closeSubpath();
    Art a;
    a.path(half, outlined(QColor(150, 160, 176), colour::ink, 1.5));
    for (double x : {-kOuter - 14, kOuter + 2})
        a.rect(x, upper ? -8 : 0, 12, 8, outlined(colour::steelDark, colour::ink, 1));
    if (upper)
        a.rect(-8, -kOuter - 12, 16, 12, outlined(colour::steelDark, colour::ink, 1));
    return a;
}

Art flame(double x, double y, double h)
{
    Art a;
    QPainterPath p;
    p.moveTo(x - 7, y);
    p.cubicTo(x - 8, y - h * 0.5, x - 2, y - h * 0.7, x, y - h);
    p.cubicTo(x + 2, y - h * 0.7, x + 8, y - h * 0.5, x + 7, y);
    p.closeSubpath();
    a.path(p, outlined(QColor(255, 160, 40), QColor(220, 80, 20), 1));
    return a;
}
} // namespace

void buildRotnMould(Movie& m)
{
    chrome(m, QStringLiteral("Rotational moulding"));
    Timeline& t = m.root();

    // Oven walls: drawn cut open so the mould inside stays in view.
    Art oven;
    oven.rect(150, 100, 240, 230, fill(QColor(255, 180, 120, 60)));
    oven.rect(150, 100, 240, 14, outlined(QColor(170, 80, 60), colour::ink, 1));
    oven.rect(150, 316, 240, 14, outlined(QColor(170, 80, 60), colour::ink, 1));
    oven.rect(376, 114, 14, 202, outlined(QColor(170, 80, 60), colour::ink, 1));
    oven.rect(150, 114, 14, 70, outlined(QColor(170, 80, 60), colour::ink, 1));
    oven.rect(150, 236, 14, 80, outlined(QColor(170, 80, 60), colour::ink, 1));
    oven.text(QStringLiteral("Oven"), 372, 132, 13, QColor(150, 50, 30), Align::Right, true);
    Actor& ovenActor = t.add(m.shape(oven), 1, {.alpha = 0});
    std::vector<int> flames = {m.shape(Art().art(flame(200, 314, 18)).art(flame(270, 314, 24)).art(flame(340, 314, 18))),
                               m.shape(Art().art(flame(200, 314, 24)).art(flame(270, 314, 17)).art(flame(340, 314, 23)))};
    Actor& burners = t.add(flames[0]);
    burners.hide(1);

    // Arm that holds and turns the mould; motor at its far end.
    Art arm;
    arm.rect(40, kCentre.y() - 6, 150, 12, outlined(colour::steelLight, colour::ink, 1.2));
    arm.roundRect(14, kCentre.y() - 30, 40, 60, 6, outlined(QColor(70, 110, 150), colour::ink, 1.5));
    arm.text(QStringLiteral("M"), 34, kCentre.y() + 6, 15, Qt::white, Align::Centre, true);
    t.add(m.shape(arm));

    // Powder heap at the bottom of the cavity, thinning as it melts onto the wall.
    std::vector<int> heap = m.shapes(10, [](double k) {
        QPainterPath cav, below;
        cav.addEllipse(QPointF(0, 0), kInner - 1, kInner - 1);
        below.addRect(-100, 40 + k * 29, 200, 60);
        Art a;
        if (k < 1)
            a.path(cav.intersected(below), outlined(kPowder, kPowder.darker(130), 0.8));
        return a;
    });
    Actor& powder = t.add(heap[0], 1, {.x = kCentre.x(), .y = kCentre.y()});
    powder.hide(1);
    // The coat on the inside wall, thickening as the mould turns.
    std::vector<int> coat = m.shapes(12, [](double k) {
        QPainterPath ring, inner;
        ring.addEllipse(QPointF(0, 0), kInner, kInner);
        inner.addEllipse(QPointF(0, 0), kInner - 1 - k * 9, kInner - 1 - k * 9);
        Art a;
        a.path(ring.subtracted(inner), fill(colour::melt));
        return a;
    });
    Actor& wall = t.add(coat[0], 1, {.x = kCentre.x(), .y = kCentre.y()});
    wall.hide(1);

    Actor& lower = t.add(m.shape(shell(false)), 1, {.x = kCentre.x(), .y = kCentre.y()});
    Actor& upper = t.add(m.shape(shell(true)), 1, {.x = 440, .y = 120});

    Art names;
    names.art(label(QStringLiteral("Arm"), QPointF(70, 250), QPointF(110, kCentre.y() + 6)));
    names.art(label(QStringLiteral("Motor"), QPointF(14, 170), QPointF(34, kCentre.y() - 30)));
    t.add(m.shape(names));
    // Named while it stands still: while it turns it has no fixed point to name.
    Actor& mouldName = t.add(m.shape(label(QStringLiteral("Mould (two halves)"), QPointF(400, 230),
                                           QPointF(kCentre.x() + 76, 236))));

    m.restCaption(QStringLiteral("Press Start, or take it step by step"));

    // Step 1: powder is tipped into the lower half, then the lid is clamped on.
    const Phase s1 = m.step(5, QStringLiteral("Add plastic powder to the mould"));
    Art scoop;
    scoop.poly({QPointF(-30, -10), QPointF(20, -10), QPointF(30, 10), QPointF(-24, 10)}, outlined(colour::steelLight, colour::ink, 1.2));
    scoop.rect(-70, -4, 42, 8, outlined(QColor(150, 110, 70), colour::ink, 1));
    Actor& scoopActor = t.add(m.shape(scoop), s1.first, {.x = 240, .y = 84});
    scoopActor.to(s1.f(0.8), {.rot = 35}).set(s1.f(2.6), {.rot = 35}).to(s1.f(3.2), {.rot = 0}).hide(s1.f(3.3));
    for (int i = 0; i < 14; ++i) {
        const int start = s1.f(0.8 + i * 0.13);
        Actor& grain = t.add(m.shape(Art().ellipse(0, 0, 2.6, 2.6, fill(kPowder.darker(110)))), start,
                             {.x = 262.0 + (i % 5) * 4, .y = 94});
        grain.to(start + 16, {.y = 255}, Ease::In).hide(start + 17);
    }
    powder.show(s1.f(1.6)).set(s1.f(1.6), {.alpha = 0}).to(s1.f(2.8), {.alpha = 1});
    t.add(m.shape(label(QStringLiteral("Plastic powder"), QPointF(400, 300), QPointF(290, 270))), s1.f(2.4)).hide(s1.last + 1);
    upper.set(s1.f(3.3), {.x = 440, .y = 120}).to(s1.f(4.6), {.x = kCentre.x(), .y = kCentre.y()});

    // Step 2: in the oven the mould turns about two axes at once (the spin in the picture
    // and the tumble about the arm, seen as the mould narrowing and widening); the melting
    // powder coats the wall.
    const Phase s2 = m.step(9, QStringLiteral("Heat and rotate the mould"));
    // Cooling belongs to the same step: the mould goes on turning out of the oven until the
    // plastic has set, so it cannot sag or run, and only then is it opened.
    const Phase cool = m.stepGoesOn(6, QStringLiteral("Cool the mould, still turning on both axes"));
    ovenActor.set(s2.first, {.alpha = 0}).to(s2.f(1), {.alpha = 1});
    burners.show(s2.f(0.6)).cycle(s2.f(0.6), s2.last, flames, 4).hide(s2.last + 1);
    const int turnFrom = s2.f(1.0), turnTo = cool.f(4.8);
    mouldName.hide(turnFrom).show(turnTo + 1);
    // The powder is not carried round the spin: it keeps tumbling at the bottom while the
    // wall turns; it does go with the tumble about the arm, which tilts the whole mould.
    for (Actor* a : {&lower, &upper, &wall, &powder}) {
        // Speeds up in the oven, keeps going through the cooling and comes to rest upright.
        if (a != &powder)
            a->set(turnFrom, {.rot = 0}).to(s2.last, {.rot = 900}, Ease::In).to(turnTo, {.rot = 1440}, Ease::Out);
        a->set(turnFrom, {.sy = 1});
        const int half = Movie::frames(0.7);
        bool narrow = true;
        for (int f = turnFrom + half; f + half <= turnTo; f += half, narrow = !narrow)
            a->to(f, {.sy = narrow ? 0.45 : 1.0});
        a->to(turnTo, {.sy = 1});
    }
    wall.show(s2.f(2.0)).sequence(s2.f(2.0), s2.f(7.5), coat);
    powder.sequence(s2.f(2.0), s2.f(7.5), heap);
    Art turning;
    turning.text(QStringLiteral("Turns on two axes"), 400, 170, 13, colour::labelInk, Align::Left, true);
    QPainterPath curl;
    curl.moveTo(420, 190);
    curl.cubicTo(450, 176, 480, 186, 486, 206);
    turning.path(curl, stroke(colour::labelInk, 2.5));
    turning.poly({QPointF(480, 204), QPointF(492, 204), QPointF(486, 214)}, fill(colour::labelInk));
    // The second axis runs along the arm: a loop around it.
    QPainterPath loop;
    loop.moveTo(104, kCentre.y() - 22);
    loop.cubicTo(124, kCentre.y() - 30, 132, kCentre.y() + 22, 112, kCentre.y() + 26);
    turning.path(loop, stroke(colour::labelInk, 2.5));
    turning.poly({QPointF(116, kCentre.y() + 20), QPointF(116, kCentre.y() + 32), QPointF(106, kCentre.y() + 26)},
                 fill(colour::labelInk));
    t.add(m.shape(turning), s2.f(1.0)).hide(turnTo);
    t.add(m.shape(heatWaves(420, 150, 24)), s2.f(1.0)).hide(s2.last);

    // Out of the oven into the cooling chamber: fans blow air and water is sprayed on the
    // turning mould until the plastic has set.
    ovenActor.set(cool.first, {.alpha = 1}).to(cool.f(0.8), {.alpha = 0});
    Art chamber;
    chamber.rect(150, 100, 240, 14, outlined(QColor(90, 140, 190), colour::ink, 1));
    for (double x : {200.0, 250.0, 300.0, 350.0})
        chamber.rect(x - 4, 114, 8, 8, fill(colour::water.darker(130)));
    chamber.text(QStringLiteral("Cooling chamber"), 386, 96, 13, QColor(40, 90, 150), Align::Right, true);
    Actor& chamberActor = t.add(m.shape(chamber), cool.f(0.4), {.alpha = 0});
    chamberActor.to(cool.f(1.0), {.alpha = 1}).to(cool.last, {.alpha = 1}).hide(cool.last + 1);
    for (int i = 0; i < 8; ++i) {
        const int start = cool.f(0.8 + i * 0.45);
        Actor& d = t.add(m.shape(drop(0, 0, 3.5, colour::water)), start, {.x = 200.0 + (i % 4) * 50, .y = 126});
        d.to(start + 14, {.y = 150, .alpha = 0}, Ease::In).hide(start + 15);
    }
    for (int i = 0; i < 3; ++i) {
        const int start = cool.f(0.6 + i * 1.2);
        Actor& a = t.add(m.shape(Art().arrow(QPointF(0, 0), QPointF(-40, 0), colour::air.darker(130), 3)), start,
                         {.x = 440, .y = 190.0 + i * 40});
        a.to(start + 18, {.x = 390, .alpha = 0}, Ease::Linear).hide(start + 19);
    }
    wall.set(cool.f(0.5), {.tint = colour::product, .tintAmt = 0}).to(cool.f(4.5), {.tintAmt = 1});

    // Step 3: the mould, cool and still, is unclamped: the lid lifts and the hollow part
    // comes out.
    const Phase s3 = m.step(5, QStringLiteral("Open the mould"));
    upper.set(s3.f(0.5), {.y = kCentre.y()}).to(s3.f(1.5), {.y = kCentre.y() - 100});
    wall.set(s3.f(1.5), {.x = kCentre.x(), .y = kCentre.y()}).to(s3.f(3.0), {.x = 460, .y = 130});
    t.add(m.shape(label(QStringLiteral("Finished hollow ball, cut open"), QPointF(300, 56), QPointF(420, 80))), s3.f(3.2));
}

} // namespace kvm::movies
