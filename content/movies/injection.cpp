// Injection moulding: granules fed from the hopper are melted in the heated barrel, the screw
// draws back as melt gathers in front of it, then drives forward and fills the mould; water
// cools the cup, the mould opens and the ejector pins push the cup out.
#include "Parts.h"

namespace kvm::movies {

using namespace parts;

void buildInjection(Movie& m)
{
    chrome(m, QStringLiteral("Injection moulding"));
    Timeline& t = m.root();

    // Tie bars behind the mould, up to the end plate at the right edge of the stage; the
    // moving half opens by kOpen and then touches the end plate, so it never leaves the stage.
    constexpr double kOpen = 70, kEnd = 540;
    Art bars;
    bars.rect(366, 92, kEnd - 366, 6, outlined(colour::steelLight, colour::ink, 1));
    bars.rect(366, 252, kEnd - 366, 6, outlined(colour::steelLight, colour::ink, 1));
    bars.rect(kEnd, 80, 10, 190, fill(colour::frame));
    t.add(m.shape(bars));
    // The clamp ram between the moving half and the end plate: drawn from the plate, it
    // shortens as the mould opens.
    Art ramArt;
    ramArt.rect(-kOpen, 150, kOpen, 50, outlined(colour::steelDark, colour::ink, 1.2));
    Actor& ram = t.add(m.shape(ramArt), 1, {.x = kEnd});

    // Product (with its sprue) as it sits in the closed mould.
    QPainterPath cup;
    cup.addPolygon(QPolygonF({QPointF(372, 172), QPointF(398, 172), QPointF(398, 135), QPointF(440, 135),
                              QPointF(440, 147), QPointF(410, 147), QPointF(410, 203), QPointF(440, 203),
                              QPointF(440, 215), QPointF(398, 215), QPointF(398, 178), QPointF(372, 178)}));
    cup.closeSubpath();

    // Moving half with the core and its part of the cavity.
    Art moving;
    moving.rect(410, 100, 60, 150, outlined(colour::steel, colour::ink, 1.5));
    moving.rect(410, 135, 30, 12, fill(colour::cavity));
    moving.rect(410, 203, 30, 12, fill(colour::cavity));
    Actor& movingHalf = t.add(m.shape(moving));
    // Ejector pins inside the core, on their plate.
    Art pins;
    pins.rect(422, 160, 36, 6, outlined(colour::steelLight, colour::ink, 1));
    pins.rect(422, 184, 36, 6, outlined(colour::steelLight, colour::ink, 1));
    pins.rect(458, 156, 6, 38, outlined(colour::steelDark, colour::ink, 1));
    Actor& ejector = t.add(m.shape(pins));
    // Cooling channels of the moving half.
    Art chanM;
    for (double y : {118.0, 232.0})
        chanM.ellipse(452, y, 6, 6, outlined(colour::cavity, colour::ink, 1));
    Actor& channelsM = t.add(m.shape(chanM));

    // Fixed half with the sprue and its part of the cavity.
    Art fixed;
    fixed.rect(372, 100, 38, 150, outlined(colour::steel, colour::ink, 1.5));
    fixed.rect(398, 135, 12, 80, fill(colour::cavity));
    fixed.rect(372, 172, 26, 6, fill(colour::cavity));
    t.add(m.shape(fixed));
    Art chanF;
    for (double y : {118.0, 232.0})
        chanF.ellipse(385, y, 6, 6, outlined(colour::cavity, colour::ink, 1));
    Actor& channelsF = t.add(m.shape(chanF));

    // Barrel, nozzle and hopper.
    Art barrel;
    barrel.rect(60, 146, 290, 58, outlined(colour::steel, colour::ink, 1.5));
    barrel.rect(60, 154, 290, 42, fill(colour::cavity));
    barrel.rect(118, 146, 24, 8, fill(colour::cavity)); // throat under the hopper
    barrel.poly({QPointF(350, 156), QPointF(372, 168), QPointF(372, 182), QPointF(350, 194)},
                outlined(colour::steel, colour::ink, 1.5));
    barrel.rect(350, 172, 22, 6, fill(colour::cavity));
    t.add(m.shape(barrel));

    // Material in the barrel: granules at the back, softening, melt at the front. It is
    // revealed from the back as the screw carries the granules forward.
    Art material;
    material.art(granules(QRectF(84, 156, 110, 38), 36, 7));
    material.rect(194, 156, 60, 38, fill(QColor(250, 214, 150)));
    material.art(granules(QRectF(194, 156, 60, 38), 14, 8, QColor(255, 196, 110)));
    material.rect(254, 156, 76, 38, fill(colour::melt));
    Actor& barrelMaterial = t.add(m.shape(material), 1, {.alpha = 0});

    // Melt gathered in front of the screw: drawn leftwards from the nozzle end and stretched.
    Art pool;
    pool.rect(-120, 156, 120, 38, fill(colour::melt));
    Actor& meltPool = t.add(m.shape(pool), 1, {.x = 350, .sx = 0.01, .alpha = 0});

    // The screw: four turning positions; the shaft runs back into the drive.
    std::vector<int> screws = m.shapes(4, [](double ph) {
        Art a;
        a.rect(20, 168, 62, 14, outlined(colour::steelDark, colour::ink, 1));
        a.art(screw(80, 175, 250, 38, ph * 0.75));
        a.poly({QPointF(330, 157), QPointF(342, 175), QPointF(330, 193)}, outlined(colour::steel, colour::ink, 1));
        return a;
    });
    Actor& screwActor = t.add(screws[0]);

    Art drive;
    drive.roundRect(6, 136, 52, 78, 6, outlined(QColor(70, 110, 150), colour::ink, 1.5));
    drive.text(QStringLiteral("M"), 32, 182, 18, Qt::white, Align::Centre, true);
    t.add(m.shape(drive));

    Art heaters;
    for (double x : {170.0, 230.0, 290.0}) {
        heaters.art(heaterBand(x, 138, 50, 8));
        heaters.art(heaterBand(x, 204, 50, 8));
    }
    Actor& heaterActor = t.add(m.shape(heaters));

    Art hopper;
    hopper.poly({QPointF(92, 52), QPointF(168, 52), QPointF(142, 128), QPointF(142, 146), QPointF(118, 146),
                 QPointF(118, 128)},
                outlined(colour::steelLight, colour::ink, 1.5));
    t.add(m.shape(hopper));
    Art heap;
    heap.art(granules(QRectF(104, 64, 52, 20), 26, 3));
    heap.art(granules(QRectF(112, 84, 36, 20), 14, 4));
    heap.art(granules(QRectF(120, 104, 20, 20), 6, 5));
    Actor& hopperHeap = t.add(m.shape(heap));

    // Labels.
    Art names;
    names.art(label(QStringLiteral("Hopper"), QPointF(176, 62), QPointF(160, 70)));
    names.art(label(QStringLiteral("Plastic granules"), QPointF(4, 128), QPointF(110, 100)));
    names.art(label(QStringLiteral("Heaters"), QPointF(232, 118), QPointF(255, 139)));
    names.art(label(QStringLiteral("Barrel"), QPointF(70, 236), QPointF(90, 204)));
    names.art(label(QStringLiteral("Screw (piston)"), QPointF(160, 258), QPointF(170, 190)));
    names.art(label(QStringLiteral("Drive"), QPointF(8, 236), QPointF(28, 214)));
    names.art(label(QStringLiteral("Nozzle"), QPointF(300, 290), QPointF(362, 184)));
    names.art(label(QStringLiteral("Mould"), QPointF(372, 82), QPointF(400, 100)));
    names.art(label(QStringLiteral("Cooling channels"), QPointF(240, 86), QPointF(385, 113)));
    t.add(m.shape(names));
    // The pins' name goes along with them as the mould opens and they push the cup out.
    Actor& pinsName = t.add(m.shape(label(QStringLiteral("Ejector pins"), QPointF(392, 58), QPointF(440, 163))));

    // The tray the finished cup drops into; the cup falls in front of it.
    Art tray;
    tray.poly({QPointF(392, 318), QPointF(510, 318), QPointF(500, 350), QPointF(402, 350)},
              outlined(QColor(120, 120, 120), colour::ink, 1.5));
    Actor& trayActor = t.add(m.shape(tray));
    trayActor.hide(1);

    // The cup: grows from the sprue as the melt flows in, then keeps its shape.
    const QPointF gate(372, 175);
    std::vector<int> fills = m.shapes(16, [&](double k) {
        QPainterPath front;
        front.addEllipse(gate, 4 + k * 90, 4 + k * 90);
        Art a;
        a.path(k >= 1 ? cup : cup.intersected(front), fill(colour::melt));
        return a;
    });
    Actor& part = t.add(fills[0], 1);
    part.hide(1);

    m.restCaption(QStringLiteral("Press Start, or take it step by step"));

    // Step 1: granules fall from the hopper and are carried forward by the turning screw.
    const Phase s1 = m.step(5.5, QStringLiteral("Feed plastic granules into the machine"));
    screwActor.cycle(s1.first, s1.last, screws, 3);
    heaterActor.set(s1.first, {.tint = colour::heaterGlow, .tintAmt = 0}).to(s1.f(1.5), {.tintAmt = 0.6});
    hopperHeap.set(s1.first, {.y = 0}).to(s1.last, {.y = 22}, Ease::Linear);
    for (int i = 0; i < 6; ++i) {
        Art g = granules(QRectF(-4, -4, 8, 8), 1, 40 + i);
        const int start = s1.f(0.3 + i * 0.55);
        Actor& gr = t.add(m.shape(g), start, {.x = 130, .y = 128});
        gr.to(start + 10, {.y = 170}, Ease::In)
            .to(start + 50, {.x = 300, .tint = colour::melt, .tintAmt = 1}, Ease::Linear)
            .hide(start + 51);
    }
    barrelMaterial.set(s1.f(1.0), {.alpha = 0}).to(s1.f(3.5), {.alpha = 1});
    meltPool.set(s1.f(3.0), {.sx = 0.05, .alpha = 1}).to(s1.last, {.sx = 0.4});

    // Step 2: the screw turns and is pushed back by the melt it delivers to the front.
    const Phase s2 = m.step(4, QStringLiteral("Draw back the piston"));
    screwActor.cycle(s2.first, s2.last, screws, 3);
    screwActor.set(s2.first, {.x = 0}).to(s2.last, {.x = -70});
    barrelMaterial.set(s2.first, {.x = 0}).to(s2.last, {.x = -70});
    meltPool.set(s2.first, {.sx = 0.4}).to(s2.last, {.sx = 1.0});
    Art back;
    back.arrow(QPointF(300, 312), QPointF(220, 312), colour::ink, 4);
    t.add(m.shape(back), s2.f(0.5)).hide(s2.last);

    // Step 3: the screw drives forward like a piston and the melt fills the mould.
    const Phase s3 = m.step(4, QStringLiteral("Move the piston forward to fill the mould"));
    screwActor.swap(s3.first, screws[0]).set(s3.first, {.x = -70}).to(s3.f(2.6), {.x = 0});
    barrelMaterial.set(s3.first, {.x = -70}).to(s3.f(2.6), {.x = 0});
    meltPool.set(s3.first, {.sx = 1.0}).to(s3.f(2.6), {.sx = 0.4});
    part.show(s3.f(0.3)).sequence(s3.f(0.3), s3.f(2.7), fills);
    Art push;
    push.arrow(QPointF(220, 312), QPointF(300, 312), colour::hot, 4);
    t.add(m.shape(push), s3.first).hide(s3.f(2.8));

    // Step 4: water through the channels takes the heat away; the cup sets.
    const Phase s4 = m.step(4, QStringLiteral("Cool the plastic in the mould"));
    heaterActor.to(s4.f(1), {.tintAmt = 0});
    for (Actor* c : {&channelsF, &channelsM})
        c->set(s4.first, {.tint = colour::water, .tintAmt = 0}).to(s4.f(0.8), {.tintAmt = 1});
    part.set(s4.first, {.tint = colour::product, .tintAmt = 0}).to(s4.f(3.2), {.tintAmt = 1}, Ease::Linear);
    for (int i = 0; i < 3; ++i) {
        Actor& d = t.add(m.shape(drop(0, 0, 4, colour::water)), s4.f(0.4 + i * 0.9), {.x = 390.0 + i * 30, .y = 272});
        d.to(s4.f(0.4 + i * 0.9) + 18, {.y = 300, .alpha = 0}, Ease::In).hide(s4.f(0.4 + i * 0.9) + 19);
    }
    t.add(m.shape(Art().text(QStringLiteral("Water cools the mould"), 300, 330, 14, colour::water.darker(140), Align::Left, true)),
          s4.f(0.5))
        .hide(s4.last);

    // Step 5: the moving half slides back, the pins push the cup off the core into the gap
    // and it drops into the tray.
    const Phase s5 = m.step(5.5, QStringLiteral("Open the mould"));
    for (Actor* a : {&movingHalf, &channelsM, &ejector, &pinsName})
        a->set(s5.first, {.x = 0}).to(s5.f(1.8), {.x = kOpen});
    ram.set(s5.first, {.sx = 1}).to(s5.f(1.8), {.sx = 0.02}).hide(s5.f(1.8));
    channelsM.to(s5.f(1.0), {.tintAmt = 0});
    channelsF.to(s5.f(1.0), {.tintAmt = 0});
    part.set(s5.first, {.x = 0, .y = 0}).to(s5.f(1.8), {.x = kOpen});
    ejector.to(s5.f(2.6), {.x = kOpen - 30});
    pinsName.to(s5.f(2.6), {.x = kOpen - 30});
    part.to(s5.f(2.6), {.x = kOpen - 30}).to(s5.f(3.6), {.y = 120, .rot = 0}, Ease::In);
    trayActor.show(s5.f(2.0)).set(s5.f(2.0), {.alpha = 0}).to(s5.f(2.4), {.alpha = 1});
    t.add(m.shape(label(QStringLiteral("Finished cup"), QPointF(300, 356), QPointF(460, 329))), s5.f(3.8));
}

} // namespace kvm::movies
