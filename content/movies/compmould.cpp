// Compression moulding: a preform is laid in the lower half of the hot mould, the press
// closes the mould and squeezes it into every part of the cavity, heat and pressure set the
// plastic hard, and the mould opens so the ejector can lift the bowl out.
#include "Parts.h"

#include <cmath>

namespace kvm::movies {

using namespace parts;

namespace {
constexpr double kCx = 275, kFace = 230; // centre line, parting line
constexpr double kRx = 70, kRy = 60;     // cavity (outside of the bowl)
constexpr double kWall = 12;

QPainterPath halfEllipse(double rx, double ry)
{
    QPainterPath p;
    p.moveTo(kCx - rx, kFace);
    p.arcTo(QRectF(kCx - rx, kFace - ry, rx * 2, ry * 2), 180, 180);
    p.closeSubpath();
    return p;
}

QPainterPath bowl()
{
    QPainterPath outer = halfEllipse(kRx, kRy);
    QPainterPath rim;
    rim.addRect(kCx - kRx - 14, kFace - 4, kRx * 2 + 28, 4);
    return outer.united(rim).subtracted(halfEllipse(kRx - kWall, kRy - kWall));
}

const QColor kPreform(226, 208, 150);
const QColor kCured(160, 40, 50);
} // namespace

void buildCompMould(Movie& m)
{
    chrome(m, QStringLiteral("Compression moulding"));
    Timeline& t = m.root();

    // Lower half: the cavity, heater cartridges and the ejector pin.
    Art lower;
    lower.rect(180, kFace, 190, 100, outlined(colour::steel, colour::ink, 1.5));
    lower.path(halfEllipse(kRx, kRy), fill(colour::cavity));
    lower.rect(kCx - kRx - 14, kFace, kRx * 2 + 28, 0.01, fill(colour::cavity));
    // The bore the ejector pin slides in, drawn open so the pin shows in front of the block.
    lower.rect(kCx - 6, kFace + kRy - 4, 12, 48, fill(colour::cavity));
    t.add(m.shape(lower));
    Art ejectPin;
    ejectPin.rect(kCx - 5, kFace + kRy - 2, 10, 44, outlined(colour::steelLight, colour::ink, 1));
    Actor& pin = t.add(m.shape(ejectPin));
    Art heatersLow, heatersUp;
    for (double x : {196.0, 340.0}) {
        heatersLow.rect(x, 250, 14, 60, outlined(colour::heater, QColor(120, 30, 20), 1));
        heatersUp.rect(x, 176, 14, 44, outlined(colour::heater, QColor(120, 30, 20), 1));
    }
    Actor& hotLow = t.add(m.shape(heatersLow));

    // The plastic: preform, squeezed into the cavity, cured bowl.
    QPainterPath pill;
    pill.addRoundedRect(kCx - 34, kFace + kRy - 24, 68, 22, 10, 10);
    const QPainterPath product = bowl();
    std::vector<int> squeeze = m.shapes(14, [&](double k) {
        // Material spreads up the walls from the bottom as the force comes down.
        QPainterPath reach;
        const double level = kFace + kRy - k * (kRy + 6);
        reach.addRect(kCx - 200, level, 400, 200);
        Art a;
        a.path(k >= 1 ? product : product.intersected(reach).united(pill.intersected(product.united(halfEllipse(kRx, kRy)))), fill(kPreform));
        return a;
    });
    Actor& plastic = t.add(m.shape(Art().path(pill, outlined(kPreform, kPreform.darker(140), 1))), 1, {.x = -200, .y = -57});
    plastic.hide(1);

    // Upper half: the force (plug) that shapes the inside of the bowl, on the press ram.
    Art upper;
    upper.rect(180, 170, 190, kFace - 170 - 4, outlined(colour::steel, colour::ink, 1.5));
    upper.path(halfEllipse(kRx - kWall, kRy - kWall).translated(0, 0), outlined(colour::steel, colour::ink, 1.5));
    upper.rect(kCx - kRx + kWall, kFace - 6, (kRx - kWall) * 2, 8, fill(colour::steel));
    upper.art(heatersUp);
    Actor& force = t.add(m.shape(upper), 1, {.y = -70});
    // The ram's rod comes out of its cylinder as far as the mould has come down.
    Art rodArt;
    rodArt.rect(266, 0, 18, 1, fill(colour::steelLight));
    rodArt.line({QPointF(266, 0), QPointF(266, 1)}, colour::ink, 0.05);
    Actor& rod = t.add(m.shape(rodArt), 1, {.y = 96, .sy = 4});
    Actor& hotUp = t.add(m.shape(heatersUp), 1, {.y = -70});
    hotUp.set(1, {.alpha = 0});

    // The press frame goes over the ram so the ram slides into its cylinder.
    Art press;
    press.rect(110, 44, 330, 26, outlined(colour::frame, colour::ink, 1.5));
    press.rect(122, 70, 16, 280, outlined(colour::steelLight, colour::ink, 1.2));
    press.rect(412, 70, 16, 280, outlined(colour::steelLight, colour::ink, 1.2));
    press.rect(110, 330, 330, 28, outlined(colour::frame, colour::ink, 1.5));
    press.rect(240, 70, 70, 26, outlined(QColor(70, 110, 150), colour::ink, 1.2)); // cylinder
    t.add(m.shape(press));

    Art names;
    names.art(label(QStringLiteral("Hydraulic press"), QPointF(330, 36), QPointF(360, 48)));
    names.art(label(QStringLiteral("Hydraulic ram"), QPointF(330, 104), QPointF(305, 88)));
    names.art(label(QStringLiteral("Lower mould (cavity)"), QPointF(380, 300), QPointF(360, 290)));
    names.art(label(QStringLiteral("Heaters"), QPointF(20, 300), QPointF(200, 290)));
    names.art(label(QStringLiteral("Ejector pin"), QPointF(300, 326), QPointF(kCx + 4, 320)));
    t.add(m.shape(names));
    Art upperNames;
    upperNames.art(label(QStringLiteral("Upper mould (force)"), QPointF(380, 212), QPointF(360, 212)));
    Actor& upperLabels = t.add(m.shape(upperNames), 1, {.y = -70});
    Actor& preformName = t.add(m.shape(label(QStringLiteral("Preform"), QPointF(20, 250), QPointF(60, 220))));
    preformName.hide(1);

    m.restCaption(QStringLiteral("Press Start, or take it step by step"));

    const Phase s1 = m.step(4, QStringLiteral("Place the preform in the press"));
    plastic.show(s1.first).set(s1.first, {.x = -200, .y = -57}).to(s1.f(1.2), {.x = -200, .y = -57})
        .to(s1.f(2.4), {.x = 0, .y = -57}, Ease::InOut).to(s1.f(3.2), {.y = 0}, Ease::InOut);
    preformName.show(s1.first).hide(s1.f(1.3));

    const Phase s2 = m.step(4.5, QStringLiteral("Close the mould"));
    for (Actor* a : {&force, &hotUp, &upperLabels})
        a->set(s2.first, {.y = -70}).to(s2.f(3), {.y = 0}, Ease::InOut);
    rod.set(s2.first, {.sy = 4}).to(s2.f(3), {.sy = 74}, Ease::InOut);
    plastic.set(s2.f(1.6), {.x = 0, .y = 0}).sequence(s2.f(1.6), s2.f(3), squeeze);
    // Beside the press, clear of the upper mould's name as it comes down.
    t.add(m.shape(Art().arrow(QPointF(75, 130), QPointF(75, 210), colour::ink, 5)), s2.first).hide(s2.last);
    t.add(m.shape(Art().text(QStringLiteral("Pressure"), 75, 122, 13, colour::ink, Align::Centre, true)), s2.first)
        .hide(s2.last);

    const Phase s3 = m.step(5, QStringLiteral("Heat the mould"));
    hotUp.set(s3.first, {.alpha = 1});
    for (Actor* a : {&hotLow, &hotUp})
        a->set(s3.first, {.tint = colour::heaterGlow, .tintAmt = 0}).to(s3.f(1), {.tintAmt = 0.8})
            .set(s3.f(4), {.tintAmt = 0.8}).to(s3.last, {.tintAmt = 0});
    plastic.set(s3.f(0.5), {.tint = kCured, .tintAmt = 0}).to(s3.f(4.2), {.tintAmt = 1}, Ease::Linear);
    t.add(m.shape(heatWaves(150, 260, 30)), s3.f(0.5)).hide(s3.f(4));
    t.add(m.shape(heatWaves(400, 260, 30)), s3.f(0.5)).hide(s3.f(4));
    t.add(m.shape(Art().text(QStringLiteral("Heat and pressure set the plastic hard"), 275, 138, 13, kCured, Align::Centre, true)),
          s3.f(1))
        .hide(s3.last);

    const Phase s4 = m.step(5, QStringLiteral("Open the mould"));
    hotUp.set(s4.first, {.alpha = 0});
    for (Actor* a : {&force, &upperLabels})
        a->set(s4.first, {.y = 0}).to(s4.f(1.6), {.y = -70}, Ease::InOut);
    rod.set(s4.first, {.sy = 74}).to(s4.f(1.6), {.sy = 4}, Ease::InOut);
    pin.set(s4.f(1.6), {.y = 0}).to(s4.f(2.6), {.y = -40});
    plastic.set(s4.f(1.6), {.x = 0, .y = 0}).to(s4.f(2.6), {.y = -40}).to(s4.f(3.8), {.x = 0, .y = -40})
        .to(s4.f(4.6), {.y = -40});
    t.add(m.shape(label(QStringLiteral("Finished bowl"), QPointF(30, 200), QPointF(210, 188))), s4.f(3.0));
}

} // namespace kvm::movies
