// Line bending: a line is drawn where the sheet is to bend, the sheet rests on supports over
// the strip heater's element, which softens the plastic along that line only; the soft sheet
// is lifted off the heater, bent over a jig and held until it sets. The plan view above shows
// the sheet from above, the side view below the same sheet on the heater and the jig.
#include "Parts.h"

namespace kvm::movies {

using namespace parts;

namespace {
const QColor kAcrylic(120, 190, 230, 190);
constexpr double kBendX = 300;
constexpr double kPlanTop = 66, kPlanBottom = 166;
constexpr double kSideY = 300;    // top face of the sheet on the heater's supports (side view)
constexpr double kSideBend = 220; // the bending line in the side view
constexpr double kJigBend = 470;  // the former's square edge on the jig
} // namespace

void buildLineBend(Movie& m)
{
    chrome(m, QStringLiteral("Line bending"));
    Timeline& t = m.root();

    Art views;
    views.text(QStringLiteral("From above"), 20, 60, 12, colour::labelInk, Align::Left, false);
    views.text(QStringLiteral("From the side"), 20, 214, 12, colour::labelInk, Align::Left, false);
    views.line({QPointF(10, 196), QPointF(540, 196)}, QColor(180, 190, 200), 1);
    t.add(m.shape(views));

    // Plan view: the left part of the sheet stays flat; the right part seems to shrink as it
    // is bent up towards the viewer.
    Art planLeft;
    // Each part is outlined on its three outer sides only: the join must not look like a line
    // that has already been drawn.
    planLeft.rect(150, kPlanTop, kBendX - 150, kPlanBottom - kPlanTop, fill(kAcrylic));
    planLeft.line({QPointF(kBendX, kPlanTop), QPointF(150, kPlanTop), QPointF(150, kPlanBottom), QPointF(kBendX, kPlanBottom)},
                  colour::ink, 1.2);
    t.add(m.shape(planLeft));
    Art planRight;
    planRight.rect(0, kPlanTop, 100, kPlanBottom - kPlanTop, fill(kAcrylic));
    planRight.line({QPointF(0, kPlanTop), QPointF(100, kPlanTop), QPointF(100, kPlanBottom), QPointF(0, kPlanBottom)},
                   colour::ink, 1.2);
    Actor& planR = t.add(m.shape(planRight), 1, {.x = kBendX});
    Art glowPlan;
    glowPlan.rect(kBendX - 8, kPlanTop, 16, kPlanBottom - kPlanTop, fill(QColor(255, 120, 40, 150)));
    Actor& planGlow = t.add(m.shape(glowPlan), 1, {.alpha = 0});
    // The line, drawn from the far edge to the near one.
    Art lineArt;
    lineArt.rect(-1.2, 0, 2.4, 1, fill(colour::ink));
    Actor& drawn = t.add(m.shape(lineArt), 1, {.x = kBendX, .y = kPlanTop, .sy = 0.01});
    drawn.hide(1);
    Art pen;
    pen.poly({QPointF(0, 0), QPointF(-5, -12), QPointF(5, -12)}, fill(colour::ink));
    pen.rect(-6, -62, 12, 50, outlined(QColor(230, 60, 60), colour::ink, 1));
    pen.rect(-6, -72, 12, 10, outlined(colour::ink, colour::ink, 1));
    Actor& penActor = t.add(m.shape(pen), 1, {.x = kBendX + 60, .y = kPlanTop - 10, .rot = 20});
    penActor.hide(1);

    // Side view: the strip heater, its element in a slot along the top, and two supports
    // that hold the sheet just above the element so only the strip over it is heated. The
    // sheet is drawn about its bending line so the parts move together.
    Art heater;
    heater.rect(90, kSideY + 12, 210, 26, outlined(QColor(200, 200, 190), colour::ink, 1.5));
    heater.rect(kSideBend - 10, kSideY + 12, 20, 10, fill(QColor(60, 60, 60)));
    heater.rect(96, kSideY + 38, 10, 18, fill(colour::frame));
    heater.rect(284, kSideY + 38, 10, 18, fill(colour::frame));
    for (double x : {110.0, 262.0})
        heater.rect(x, kSideY + 6, 12, 6, outlined(colour::steelDark, colour::ink, 1));
    t.add(m.shape(heater));
    Art element;
    element.rect(kSideBend - 6, kSideY + 13, 12, 5, fill(colour::heater));
    Actor& elementActor = t.add(m.shape(element));

    // The bending jig beside the heater: a base on the bench and a former that clamps the
    // sheet with its square edge on the line; it waits raised until the sheet is in place.
    Art bench;
    bench.rect(320, kSideY + 28, 225, 8, fill(QColor(150, 110, 70)));
    bench.rect(330, kSideY + 36, 10, 20, fill(QColor(120, 86, 56)));
    bench.rect(525, kSideY + 36, 10, 20, fill(QColor(120, 86, 56)));
    bench.rect(340, kSideY + 12, 200, 16, outlined(QColor(205, 170, 120), colour::ink, 1.2));
    t.add(m.shape(bench));
    Art former;
    former.rect(kJigBend - 110, kSideY - 38, 110, 44, outlined(QColor(205, 170, 120), colour::ink, 1.2));
    Actor& formerActor = t.add(m.shape(former), 1, {.y = -50});

    // The sheet, drawn about its bending line so the parts move together.
    Art sideLeft;
    sideLeft.rect(-120, 0, 120, 6, outlined(kAcrylic, colour::ink, 1));
    Actor& sideL = t.add(m.shape(sideLeft), 1, {.x = kSideBend, .y = kSideY});
    // The bending part pivots about the line.
    Art sideRight;
    sideRight.rect(0, 0, 70, 6, outlined(kAcrylic, colour::ink, 1));
    Actor& sideR = t.add(m.shape(sideRight), 1, {.x = kSideBend, .y = kSideY});
    Art soft;
    soft.ellipse(0, 3, 9, 5, fill(QColor(255, 120, 40, 200)));
    Actor& softActor = t.add(m.shape(soft), 1, {.x = kSideBend, .y = kSideY, .alpha = 0});

    Art names;
    names.art(label(QStringLiteral("Acrylic sheet"), QPointF(20, 120), QPointF(170, 116)));
    names.art(label(QStringLiteral("Strip heater"), QPointF(116, 360), QPointF(160, kSideY + 30)));
    names.art(label(QStringLiteral("Heating element"), QPointF(120, 262), QPointF(kSideBend + 3, kSideY + 15)));
    names.art(label(QStringLiteral("Supports"), QPointF(20, 290), QPointF(116, kSideY + 9)));
    names.art(label(QStringLiteral("Bending jig"), QPointF(380, 360), QPointF(420, kSideY + 20)));
    t.add(m.shape(names));

    m.restCaption(QStringLiteral("Press Start, or take it step by step"));

    const Phase s1 = m.step(5, QStringLiteral("Draw bending line on the plastic sheet"));
    penActor.show(s1.first).set(s1.first, {.x = kBendX + 60, .y = kPlanTop - 10, .rot = 20})
        .to(s1.f(1.0), {.x = kBendX, .y = kPlanTop, .rot = 10})
        .to(s1.f(3.6), {.y = kPlanBottom}, Ease::Linear)
        .to(s1.f(4.4), {.x = kBendX + 80, .y = kPlanBottom + 6, .rot = 30});
    penActor.hide(s1.f(4.5));
    drawn.show(s1.f(1.0)).set(s1.f(1.0), {.sy = 0.01}).to(s1.f(3.6), {.sy = kPlanBottom - kPlanTop}, Ease::Linear);
    t.add(m.shape(label(QStringLiteral("Bending line"), QPointF(340, 60), QPointF(kBendX + 2, 80))), s1.f(3.6));

    // The sheet lies on the supports with the line over the element, never on it.
    const Phase s2 = m.step(6, QStringLiteral("Heat the sheet"));
    elementActor.set(s2.first, {.tint = colour::heaterGlow, .tintAmt = 0}).to(s2.f(1), {.tintAmt = 1});
    for (Actor* a : {&planGlow, &softActor})
        a->set(s2.f(1.0), {.alpha = 0}).to(s2.f(5), {.alpha = 1});
    t.add(m.shape(heatWaves(kSideBend, kSideY - 6, 26)), s2.f(1.0)).hide(s2.f(5.5));
    t.add(m.shape(label(QStringLiteral("Softened along the line only"), QPointF(300, 240), QPointF(kSideBend + 2, kSideY + 2))),
          s2.f(3.0))
        .hide(s2.last + 1);

    // Soft, the sheet is lifted off the heater, laid on the jig with the line on the
    // former's edge, clamped, and bent up against the former; it is held until it sets.
    const Phase s3 = m.step(8, QStringLiteral("Bend the sheet"));
    const double lift = -40, across = kJigBend - kSideBend, onJig = kSideY + 6;
    for (Actor* a : {&sideL, &sideR, &softActor})
        a->set(s3.f(0.3), {.x = kSideBend, .y = kSideY})
            .to(s3.f(1.0), {.y = kSideY + lift})
            .to(s3.f(2.2), {.x = kSideBend + across})
            .to(s3.f(2.7), {.y = onJig});
    elementActor.to(s3.f(3.0), {.tintAmt = 0});
    formerActor.set(s3.f(2.8), {.y = -50}).to(s3.f(3.4), {.y = 0});
    sideR.set(s3.f(3.6), {.rot = 0}).to(s3.f(5.0), {.rot = -90});
    planR.set(s3.f(3.6), {.sx = 1}).to(s3.f(5.0), {.sx = 0.04});
    for (Actor* a : {&planGlow, &softActor})
        a->set(s3.f(5.2), {.alpha = 1}).to(s3.f(6.8), {.alpha = 0});
    t.add(m.shape(Art().text(QStringLiteral("Hold it until it cools"), 330, 232, 13, colour::water.darker(140), Align::Left, true)),
          s3.f(5.2))
        .hide(s3.f(6.8));
    t.add(m.shape(label(QStringLiteral("Finished 90\u00b0 bend"), QPointF(340, 240), QPointF(kJigBend + 3, kSideY - 40))),
          s3.f(6.8));
}

} // namespace kvm::movies
