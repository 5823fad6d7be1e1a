// Blow moulding: a tube of melt (the parison) is extruded down between the open mould halves,
// the mould closes and pinches it, air blown in presses it against the cold mould so it takes
// the bottle's shape, and the mould opens to release the bottle.
#include "Parts.h"

#include <cmath>

namespace kvm::movies {

using namespace parts;

namespace {
constexpr double kCx = 275;      // centre line
constexpr double kTop = 112;     // bottom of the die head
constexpr double kBottom = 300;  // bottom of the mould cavity
constexpr double kTube = 16;     // parison half width

// Half width of the bottle at height y (neck at the top, shoulder, body, base).
double bottle(double y)
{
    if (y < 130) return 11;
    if (y < 160) return 11 + (y - 130) / 30.0 * 35;
    if (y < 290) return 46;
    return 46 - (y - 290) * 0.6;
}

// The parison: a tube of `length` below the die, swollen towards the bottle by `blow`;
// hot orange cooling to the bottle's blue by `cool`.
Art parison(double length, double blow, double cool, bool pinched)
{
    Art a;
    std::vector<QPointF> left, right;
    const double end = kTop + length;
    for (double y = kTop; y <= end + 0.01; y += 4) {
        double w = kTube + (bottle(y) - kTube) * blow;
        if (pinched && y > kBottom - 6)
            w *= std::max(0.0, (end - y) / 10.0);
        left.emplace_back(kCx - w, y);
        right.emplace_back(kCx + w, y);
    }
    std::vector<QPointF> outline = left;
    outline.insert(outline.end(), right.rbegin(), right.rend());
    const QColor c = QColor::fromRgbF(colour::melt.redF() * (1 - cool) + colour::product.redF() * cool,
                                      colour::melt.greenF() * (1 - cool) + colour::product.greenF() * cool,
                                      colour::melt.blueF() * (1 - cool) + colour::product.blueF() * cool);
    a.poly(outline, outlined(c, c.darker(140), 1.5));
    // The hollow inside, lighter: a wall of plastic with air inside it.
    std::vector<QPointF> inner;
    for (const QPointF& p : left)
        inner.emplace_back(kCx - (kCx - p.x()) * 0.78, p.y());
    for (auto it = right.rbegin(); it != right.rend(); ++it)
        inner.emplace_back(kCx + (it->x() - kCx) * 0.78, it->y());
    if (inner.size() > 4)
        a.poly(inner, fill(QColor(255, 255, 255, 110)));
    return a;
}

// One mould half; side -1 is the left one. The cavity is the bottle's half outline.
Art mouldHalf(int side)
{
    Art a;
    const double face = kCx, outer = kCx + side * 110;
    a.rect(std::min(face, outer), kTop + 8, 110, kBottom - kTop + 22, outlined(colour::steel, colour::ink, 1.5));
    std::vector<QPointF> cav;
    for (double y = kTop + 8; y <= kBottom; y += 4)
        cav.emplace_back(face + side * bottle(y), y);
    cav.emplace_back(face, kBottom);
    cav.emplace_back(face, kTop + 8);
    a.poly(cav, fill(colour::cavity));
    for (double y : {150.0, 210.0, 270.0})
        a.ellipse(face + side * 80, y, 6, 6, outlined(colour::cavity, colour::ink, 1));
    // The names ride with the right half, so they point at the mould open or closed.
    if (side > 0) {
        a.art(label(QStringLiteral("Mould"), QPointF(face + 100, 106), QPointF(face + 70, kTop + 12)));
        a.art(label(QStringLiteral("Cooling channels"), QPointF(face + 20, 350), QPointF(face + 80, 276)));
    }
    return a;
}
} // namespace

void buildBlowMould(Movie& m)
{
    chrome(m, QStringLiteral("Blow moulding"));
    Timeline& t = m.root();

    // Extruder and die head above the mould.
    Art head;
    head.rect(30, 56, 210, 40, outlined(colour::steel, colour::ink, 1.5));
    head.art(heaterBand(70, 48, 40, 8));
    head.art(heaterBand(130, 48, 40, 8));
    head.art(heaterBand(70, 96, 40, 8));
    head.art(heaterBand(130, 96, 40, 8));
    head.rect(240, 50, 70, 62, outlined(colour::steelDark, colour::ink, 1.5));
    head.rect(30, 66, 245, 20, fill(colour::melt));
    head.rect(kCx - kTube, 86, kTube * 2, 26, fill(colour::melt));
    head.rect(kCx - 5, 60, 10, 56, outlined(colour::steelLight, colour::ink, 1)); // blow pin
    t.add(m.shape(head));

    const std::vector<int> growing = m.shapes(20, [](double k) { return parison(4 + k * (kBottom - kTop + 10), 0, 0, false); });
    const std::vector<int> blowing = m.shapes(16, [](double k) { return parison(kBottom - kTop, k, k * 0.3, true); });
    const std::vector<int> cooling = m.shapes(8, [](double k) { return parison(kBottom - kTop, 1, 0.3 + 0.7 * k, true); });
    Actor& left = t.add(m.shape(mouldHalf(-1)), 1, {.x = -80});
    Actor& right = t.add(m.shape(mouldHalf(1)), 1, {.x = 80});
    Art leftRam, rightRam;
    leftRam.rect(kCx - 150, 190, 40, 20, outlined(colour::steelDark, colour::ink, 1.2));
    rightRam.rect(kCx + 110, 190, 40, 20, outlined(colour::steelDark, colour::ink, 1.2));
    Actor& lr = t.add(m.shape(leftRam), 1, {.x = -80});
    Actor& rr = t.add(m.shape(rightRam), 1, {.x = 80});
    // In front of the mould halves: the mould is drawn cut open.
    Actor& tube = t.add(growing[0]);
    tube.hide(1);

    Art names;
    names.art(label(QStringLiteral("Extruder"), QPointF(40, 128), QPointF(60, 96)));
    names.art(label(QStringLiteral("Heaters"), QPointF(180, 40), QPointF(165, 50)));
    names.art(label(QStringLiteral("Die head"), QPointF(330, 64), QPointF(310, 76)));
    names.art(label(QStringLiteral("Air pipe"), QPointF(330, 86), QPointF(280, 90)));
    t.add(m.shape(names));
    Art parisonName = label(QStringLiteral("Parison"), QPointF(330, 150), QPointF(kCx + 14, 160));
    Actor& pn = t.add(m.shape(parisonName));
    pn.hide(1);

    m.restCaption(QStringLiteral("Press Start, or take it step by step"));

    const Phase s1 = m.step(5, QStringLiteral("Extrude the parison"));
    tube.show(s1.first).sequence(s1.first, s1.f(4.2), growing);
    pn.show(s1.f(2.5));

    const Phase s2 = m.step(3, QStringLiteral("Close the mould"));
    for (Actor* a : {&left, &lr})
        a->set(s2.first, {.x = -80}).to(s2.f(1.6), {.x = 0});
    for (Actor* a : {&right, &rr})
        a->set(s2.first, {.x = 80}).to(s2.f(1.6), {.x = 0});
    // The closing mould pinches the bottom of the tube shut.
    tube.swap(s2.f(1.6), blowing[0]);
    pn.hide(s2.f(1.6));

    const Phase s3 = m.step(5, QStringLiteral("Inflate the parison"));
    tube.sequence(s3.f(0.8), s3.f(3.0), blowing).sequence(s3.f(3.1), s3.last, cooling);
    for (int i = 0; i < 4; ++i) {
        const int start = s3.f(0.2 + i * 0.6);
        Actor& puff = t.add(m.shape(Art().arrow(QPointF(0, 0), QPointF(0, 40), colour::air.darker(130), 3)), start,
                            {.x = kCx, .y = 100, .alpha = 1});
        puff.to(start + 20, {.y = 180, .alpha = 0}, Ease::Linear).hide(start + 21);
    }
    // Below the mould's name, so that its leader crosses no other name.
    t.add(m.shape(label(QStringLiteral("Air blown in"), QPointF(330, 152), QPointF(kCx, 150))), s3.first).hide(s3.f(3));

    const Phase s4 = m.step(5, QStringLiteral("Open the mould"));
    for (Actor* a : {&left, &lr})
        a->set(s4.first, {.x = 0}).to(s4.f(1.5), {.x = -110});
    for (Actor* a : {&right, &rr})
        a->set(s4.first, {.x = 0}).to(s4.f(1.5), {.x = 110});
    // The bottle is cut from the die and set down, finished.
    Art bottleArt = parison(kBottom - kTop, 1, 1, true);
    const int finished = m.shape(bottleArt);
    tube.swap(s4.f(1.6), finished);
    tube.set(s4.f(1.6), {.x = 0, .y = 0}).to(s4.f(2.6), {.y = 40}, Ease::In);
    t.add(m.shape(label(QStringLiteral("Finished bottle"), QPointF(330, 170), QPointF(kCx + 40, 230))), s4.f(3.0));
}

} // namespace kvm::movies
