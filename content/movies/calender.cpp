// Calendering: hot plastic dough from the mixer is squeezed between heated rollers into a
// sheet, each gap thinner than the last; cooling rollers set it and it is wound onto a roll.
#include "Parts.h"

#include <cmath>

namespace kvm::movies {

using namespace parts;

namespace {
// One point on the centre line of the sheet. route() lists the points in the order the plastic
// travels and sheet() draws the leading part of that list, so a sample's place in the list decides
// when it appears.
struct Sample {
    QPointF p;
    double width;
    double cool; // 0 hot .. 1 set
};

constexpr double kR = 36;
// Neighbouring heated rollers have centres 80 apart, which with radius 36 leaves 8 between their
// faces. The thinning of the sheet comes from the widths given in route(), not from these
// positions.
const QPointF kR1(140, 104), kR2(220, 104), kR3(220, 184), kR4(220, 264);
const QPointF kC1(330, 318), kC2(400, 318), kWind(492, 250);

std::vector<Sample> route()
{
    std::vector<Sample> out;
    // Angles are in degrees with y pointing down, so 90 is the bottom of a roller and going from
    // 180 to 90 passes its lower left. Points lie half a width outside the face, so the sheet
    // rests on the roller: radius 36 and width 9 put them 40.5 from the centre.
    auto arc = [&](QPointF c, double r, double a0, double a1, double w) {
        const int n = int(std::abs(a1 - a0) / 6) + 1;
        for (int i = 0; i <= n; ++i) {
            const double a = (a0 + (a1 - a0) * i / n) * M_PI / 180;
            out.push_back({c + QPointF(std::cos(a), std::sin(a)) * (r + w / 2), w, 0});
        }
    };
    // Continues from the last point already in the list, so the list must not be empty. That point
    // is not repeated, which is why the loop starts at 1.
    auto lineTo = [&](QPointF to, double w) {
        const QPointF from = out.back().p;
        const int n = int(std::hypot(to.x() - from.x(), to.y() - from.y()) / 6) + 1;
        for (int i = 1; i <= n; ++i)
            out.push_back({from + (to - from) * (double(i) / n), w, 0});
    };
    out.push_back({QPointF(180, 80), 10, 0});
    arc(kR2, kR, 180, 90, 9);    // round the second roller to the next gap
    arc(kR3, kR, -90, 90, 7);    // round the third, thinner
    arc(kR4, kR, -90, -270, 5);  // round the fourth, thinner still
    lineTo(kC1 + QPointF(0, -20), 5);
    lineTo(kC2 + QPointF(0, -20), 5);
    lineTo(kWind + QPointF(-6, -24), 5);
    // Cooling follows x, from 0 at 300 to 1 at 410. Above the first cooling roller, at x 330, it
    // is 30 / 110, about 0.27.
    for (Sample& s : out)
        s.cool = std::clamp((s.p.x() - 300) / 110.0, 0.0, 1.0) * (s.p.y() > 280 || s.p.x() > 420 ? 1 : 0);
    return out;
}

QColor mix(double k)
{
    return QColor::fromRgbF(colour::melt.redF() * (1 - k) + colour::product.redF() * k,
                            colour::melt.greenF() * (1 - k) + colour::product.greenF() * k,
                            colour::melt.blueF() * (1 - k) + colour::product.blueF() * k);
}

// Draws the sheet as far as it has come. share must stay within 0 to 1, since it picks how many
// samples of the path are read; at 0 only one sample is left and the result is empty.
Art sheet(double share)
{
    static const std::vector<Sample> path = route();
    Art a;
    const size_t count = size_t(std::lround(share * double(path.size() - 1))) + 1;
    size_t i = 0;
    while (i + 1 < count) {
        // Runs of one width and one colour step become one line.
        const double w = path[i].width;
        // Seven colour steps, 0 to 6; the last is reached only where cool is exactly 1.
        const int band = int(path[i].cool * 6);
        std::vector<QPointF> run{path[i].p};
        size_t j = i + 1;
        while (j < count) {
            // The point is added before the test, so a run also takes the first point of the next
            // one and no gap shows where width or colour changes.
            run.push_back(path[j].p);
            if (path[j].width != w || int(path[j].cool * 6) != band)
                break;
            ++j;
        }
        a.line(run, mix(band / 6.0), w);
        i = std::min(j, count - 1);
        if (j >= count)
            break;
    }
    return a;
}

// Drawn around (0, 0), so that an actor's x and y place its centre and its rot turns it on its
// axis.
Art roller(double r, QColor body, QColor mark)
{
    Art a;
    a.ellipse(0, 0, r, r, outlined(body, colour::ink, 1.5));
    a.ellipse(0, 0, r * 0.3, r * 0.3, outlined(body.darker(130), colour::ink, 1));
    // Marks on the face show it turning.
    for (int i = 0; i < 4; ++i) {
        const double ang = i * M_PI / 2;
        a.line({QPointF(std::cos(ang) * r * 0.4, std::sin(ang) * r * 0.4),
                QPointF(std::cos(ang) * r * 0.85, std::sin(ang) * r * 0.85)},
               mark, 3);
    }
    return a;
}
} // namespace

void buildCalender(Movie& m)
{
    chrome(m, QStringLiteral("Calendering"));
    Timeline& t = m.root();

    Art stand;
    stand.rect(120, 60, 160, 250, outlined(QColor(214, 219, 226), colour::ink, 1));
    stand.rect(300, 336, 130, 10, fill(colour::frame));
    stand.rect(470, 290, 44, 56, outlined(colour::frame, colour::ink, 1));
    t.add(m.shape(stand));

    const std::vector<int> growth = m.shapes(48, [](double k) { return sheet(k); });
    // Added before the rollers, so that they are drawn in front of the sheet.
    Actor& plastic = t.add(growth[0]);
    plastic.hide(1);

    const int heated = m.shape(roller(kR, QColor(196, 150, 140), QColor(120, 60, 50)));
    const int cooled = m.shape(roller(18, QColor(160, 200, 235), QColor(60, 100, 150)));
    Actor& r1 = t.add(heated, 1, {.x = kR1.x(), .y = kR1.y()});
    Actor& r2 = t.add(heated, 1, {.x = kR2.x(), .y = kR2.y()});
    Actor& r3 = t.add(heated, 1, {.x = kR3.x(), .y = kR3.y()});
    Actor& r4 = t.add(heated, 1, {.x = kR4.x(), .y = kR4.y()});
    Actor& c1 = t.add(cooled, 1, {.x = kC1.x(), .y = kC1.y()});
    Actor& c2 = t.add(cooled, 1, {.x = kC2.x(), .y = kC2.y()});

    // The finished sheet building up on the wind-up roll.
    Art reel;
    reel.ellipse(0, 0, 30, 30, outlined(colour::product, colour::product.darker(150), 1));
    reel.ellipse(0, 0, 8, 8, outlined(colour::steel, colour::ink, 1));
    // At scale 0.3 the radius is 9, just outside the core's 8. The core is a separate actor so
    // that it can turn and keep its size while the roll grows.
    Actor& wind = t.add(m.shape(reel), 1, {.x = kWind.x(), .y = kWind.y(), .s = 0.3});
    Art core;
    core.ellipse(0, 0, 8, 8, outlined(colour::steel, colour::ink, 1));
    core.line({QPointF(-6, 0), QPointF(6, 0)}, colour::ink, 2);
    Actor& windCore = t.add(m.shape(core), 1, {.x = kWind.x(), .y = kWind.y()});

    // Mixer above the first gap.
    Art mixer;
    mixer.poly({QPointF(140, 38), QPointF(220, 38), QPointF(196, 62), QPointF(164, 62)},
               outlined(colour::steelLight, colour::ink, 1.5));
    mixer.rect(164, 32, 32, 8, fill(colour::melt));
    t.add(m.shape(mixer));
    Art bankArt;
    bankArt.ellipse(180, 74, 16, 9, outlined(colour::melt, colour::hot.darker(130), 1));
    Actor& bank = t.add(m.shape(bankArt), 1, {.alpha = 0});

    Art names;
    names.art(label(QStringLiteral("Mixer"), QPointF(232, 48), QPointF(210, 46)));
    names.art(label(QStringLiteral("Heated rollers"), QPointF(290, 140), QPointF(250, 150)));
    names.art(label(QStringLiteral("Cooling rollers"), QPointF(300, 272), QPointF(330, 300)));
    // The core is there from the start; the roll of sheet grows around it.
    names.art(label(QStringLiteral("Wind-up roll"), QPointF(380, 215), QPointF(486, 250)));
    t.add(m.shape(names));

    m.restCaption(QStringLiteral("Press Start to watch plastic sheet being made"));

    const Phase p1 = m.phase(4, QStringLiteral("Hot plastic dough drops into the first gap"));
    const Phase p2 = m.phase(5, QStringLiteral("Heated rollers squeeze the dough into a sheet"));
    const Phase p3 = m.phase(5, QStringLiteral("Each gap is narrower, so the sheet gets thinner"));
    const Phase p4 = m.phase(4, QStringLiteral("Cooling rollers set the sheet"));
    const Phase p5 = m.phase(6, QStringLiteral("The finished sheet is wound onto a roll"));

    for (int i = 0; i < 5; ++i) {
        // The last drop starts at 0.2 + 4 * 0.7 = 3.0, inside this phase of 4. Each falls to y 74,
        // the centre of the bank of dough, and is then hidden.
        const int start = p1.f(0.2 + i * 0.7);
        Actor& blob = t.add(m.shape(Art().ellipse(0, 0, 7, 6, outlined(colour::melt, colour::hot.darker(130), 1))), start,
                            {.x = 180, .y = 60});
        blob.to(start + 14, {.y = 74}, Ease::In).hide(start + 15);
    }
    bank.set(p1.f(0.8), {.alpha = 0}).to(p1.f(3.0), {.alpha = 1});
    t.add(m.shape(label(QStringLiteral("Dough (hot plastic)"), QPointF(14, 58), QPointF(168, 72))), p1.first);
    t.add(m.shape(heatWaves(96, 210, 24)), p2.first).hide(p3.last);

    // Rollers turn with the sheet from the moment it forms; the wind-up roll fills.
    const int run0 = p2.first, run1 = p5.last;
    auto turn = [&](Actor& a, double turns) { a.set(run0, {.rot = 0}).to(run1, {.rot = 360 * turns}, Ease::Linear); };
    // The signs follow the path in route(): the sheet goes round the second and fourth rollers
    // with falling angles and round the third with rising ones. Rollers facing each other turn
    // opposite ways, so both faces move with the sheet.
    turn(r1, 4);
    turn(r2, -4);
    turn(r3, 4);
    turn(r4, -4);
    // Half the radius of the heated rollers, so more turns are needed for a similar speed at the
    // face.
    turn(c1, 7);
    turn(c2, 7);
    turn(windCore, 6);
    plastic.show(p2.first);
    const size_t n = growth.size();
    // Both ends are included, so consecutive slices share a shape and the sheet does not jump
    // between phases. With 48 shapes, 0 to 0.3 gives 0 to 14 and 0.3 to 0.62 gives 14 to 29.
    auto slice = [&](double a, double b) {
        return std::vector<int>(growth.begin() + long(a * (n - 1)), growth.begin() + long(b * (n - 1)) + 1);
    };
    plastic.sequence(p2.first, p2.last, slice(0, 0.3));
    plastic.sequence(p3.first, p3.last, slice(0.3, 0.62));
    // The shares match places on the path, which has 131 steps: 0.62 is about step 81, where the
    // sheet leaves the fourth roller, and 0.86 about step 112, above the second cooling roller.
    // Changing route() means choosing them again.
    plastic.sequence(p4.first, p4.last, slice(0.62, 0.86));
    plastic.sequence(p5.first, p5.f(2.0), slice(0.86, 1.0));
    t.add(m.shape(label(QStringLiteral("Sheet"), QPointF(290, 230), QPointF(262, 230))), p3.f(1.5));
    // The roll starts to grow at the moment the sheet's sequence ends, when its front has reached
    // the roll.
    wind.set(p5.f(2.0), {.s = 0.3}).to(p5.last, {.s = 1.0}, Ease::Linear);
    t.add(m.shape(label(QStringLiteral("Finished sheet"), QPointF(420, 170), QPointF(496, 236))), p5.f(4.0));
}

} // namespace kvm::movies
