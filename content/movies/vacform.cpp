// Vacuum forming: the clamped sheet is heated until soft, blown up into a bubble, the platen
// raises the former into it, the vacuum pulls the sheet tight over the former, and the platen
// lowers to leave the formed tray in the clamp.
#include "Parts.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kvm::movies {

using namespace parts;

namespace {
constexpr double kLeft = 130, kRight = 420; // clamped edges of the sheet
constexpr double kSheetY = 170;
constexpr double kRaise = 128;              // how far the platen rises

using Profile = std::function<double(double x)>;

double flat(double) { return kSheetY; }
double sag(double x) { return kSheetY + 10 * std::sin(M_PI * (x - kLeft) / (kRight - kLeft)); }
double bubble(double x) { return kSheetY - 75 * std::sin(M_PI * (x - kLeft) / (kRight - kLeft)); }
// Top of the raised platen and former, where the vacuum pulls the sheet down to.
double moulded(double x)
{
    if (x < 222 || x > 328)
        return kSheetY + 2;
    if (x < 238)
        return kSheetY + 2 - (x - 222) / 16.0 * 60;
    if (x > 312)
        return kSheetY + 2 - (328 - x) / 16.0 * 60;
    return kSheetY - 58;
}

Art sheet(const Profile& a, const Profile& b, double k)
{
    std::vector<QPointF> pts;
    for (double x = kLeft; x <= kRight + 0.01; x += 2)
        pts.emplace_back(x, a(x) + (b(x) - a(x)) * k);
    Art art;
    art.line(pts, colour::product, 5);
    return art;
}
} // namespace

void buildVacform(Movie& m)
{
    chrome(m, QStringLiteral("Vacuum forming"));
    Timeline& t = m.root();

    Art box;
    box.rect(110, 176, 330, 170, outlined(QColor(206, 212, 220), colour::ink, 1.5));
    box.rect(120, 186, 310, 150, fill(QColor(232, 236, 242)));
    box.rect(440, 300, 70, 40, outlined(QColor(70, 110, 150), colour::ink, 1.5));
    box.text(QStringLiteral("Pump"), 475, 325, 12, Qt::white, Align::Centre, true);
    box.rect(430, 314, 10, 10, fill(colour::steelDark));
    t.add(m.shape(box));

    // Platen with the former (the mould) on it, lowered.
    Art platen;
    const double low = kSheetY + 2 + kRaise;
    platen.rect(176, low, 198, 12, outlined(colour::steelDark, colour::ink, 1.2));
    platen.poly({QPointF(222, low), QPointF(238, low - 60), QPointF(312, low - 60), QPointF(328, low)},
                outlined(QColor(196, 160, 110), colour::ink, 1.2));
    for (double x : {190.0, 206.0, 344.0, 360.0})
        platen.rect(x - 1.5, low, 3, 12, fill(colour::ink));
    platen.rect(268, low + 12, 14, 36, outlined(colour::steel, colour::ink, 1));
    Actor& table = t.add(m.shape(platen));

    const std::vector<int> heating = m.shapes(8, [](double k) { return sheet(flat, sag, k); });
    const std::vector<int> blowing = m.shapes(12, [](double k) { return sheet(sag, bubble, k); });
    const std::vector<int> forming = m.shapes(14, [](double k) { return sheet(bubble, moulded, std::pow(k, 0.7)); });
    Actor& plastic = t.add(heating[0]);

    Art clamps;
    for (double x : {kLeft - 22, kRight - 2}) {
        clamps.rect(x, kSheetY - 12, 24, 9, outlined(colour::frame, colour::ink, 1));
        clamps.rect(x, kSheetY + 4, 24, 9, outlined(colour::frame, colour::ink, 1));
    }
    t.add(m.shape(clamps));

    // Heater on its rails; it slides over the sheet and back.
    Art heater;
    heater.rect(150, 62, 250, 34, outlined(QColor(120, 120, 130), colour::ink, 1.5));
    for (int i = 0; i < 10; ++i)
        heater.rect(160 + i * 24, 96, 18, 6, fill(colour::heater));
    Actor& heaterActor = t.add(m.shape(heater), 1, {.x = -420});

    Art names;
    // On the right-hand clamp, clear of the names that rise with the platen on the left.
    names.art(label(QStringLiteral("Clamp frame"), QPointF(446, 200), QPointF(kRight + 14, kSheetY + 8)));
    // The sheet is named where the clamp holds it, the one place it stays put in every frame.
    names.art(label(QStringLiteral("Thermoplastic sheet"), QPointF(330, 150), QPointF(kRight - 1, kSheetY)));
    names.art(label(QStringLiteral("Vacuum pump"), QPointF(440, 290), QPointF(470, 300)));
    t.add(m.shape(names));
    // The names of the platen and former ride with them.
    Art tableNames;
    tableNames.art(label(QStringLiteral("Former (mould)"), QPointF(14, low - 30), QPointF(240, low - 40)));
    tableNames.art(label(QStringLiteral("Platen"), QPointF(14, low + 10), QPointF(180, low + 6)));
    Actor& tableLabels = t.add(m.shape(tableNames));
    Actor& heaterName = t.add(m.shape(label(QStringLiteral("Heater"), QPointF(420, 70), QPointF(398, 78))));
    heaterName.hide(1);

    m.restCaption(QStringLiteral("Press Start, or take it step by step"));

    const Phase s1 = m.step(5, QStringLiteral("Heat the thermoplastic sheet"));
    heaterActor.set(s1.first, {.x = -420}).to(s1.f(1.0), {.x = 0}).set(s1.f(3.8), {.x = 0}).to(s1.last, {.x = -420});
    heaterActor.set(s1.f(1.0), {.tint = colour::heaterGlow, .tintAmt = 0}).to(s1.f(2.0), {.tintAmt = 0.7})
        .set(s1.f(3.6), {.tintAmt = 0.7}).to(s1.f(4.0), {.tintAmt = 0});
    heaterName.show(s1.f(1.0)).hide(s1.f(3.8));
    plastic.sequence(s1.f(1.5), s1.f(3.6), heating);
    plastic.set(s1.f(1.2), {.tint = colour::hot, .tintAmt = 0}).to(s1.f(3.4), {.tintAmt = 0.75});
    t.add(m.shape(heatWaves(275, 150, 30)), s1.f(1.5)).hide(s1.f(3.6));

    const Phase s2 = m.step(4, QStringLiteral("Blow air into the mould"));
    plastic.sequence(s2.f(0.4), s2.f(3.2), blowing);
    for (int i = 0; i < 3; ++i)
        for (double x : {200.0, 350.0}) {
            const int start = s2.f(0.2 + i * 1.0);
            Actor& a = t.add(m.shape(Art().arrow(QPointF(0, 20), QPointF(0, -20), colour::air.darker(130), 3)), start,
                             {.x = x, .y = 280});
            a.to(start + 20, {.y = 200, .alpha = 0}, Ease::Linear).hide(start + 21);
        }

    const Phase s3 = m.step(4, QStringLiteral("Raise the platen"));
    for (Actor* a : {&table, &tableLabels})
        a->set(s3.first, {.y = 0}).to(s3.f(3), {.y = -kRaise});
    t.add(m.shape(Art().arrow(QPointF(480, 274), QPointF(480, 214), colour::ink, 4)), s3.first).hide(s3.f(3));

    const Phase s4 = m.step(4.5, QStringLiteral("Mould the plastic sheet"));
    plastic.sequence(s4.f(0.5), s4.f(2.5), forming);
    plastic.to(s4.f(4), {.tintAmt = 0}, Ease::Linear);
    for (int i = 0; i < 3; ++i)
        for (double x : {190.0, 360.0}) {
            const int start = s4.f(0.2 + i * 0.9);
            Actor& a = t.add(m.shape(Art().arrow(QPointF(0, -16), QPointF(0, 16), colour::ink, 2.5)), start,
                             {.x = x, .y = 200});
            a.to(start + 18, {.y = 260, .alpha = 0}, Ease::Linear).hide(start + 19);
        }
    t.add(m.shape(label(QStringLiteral("Air sucked out"), QPointF(390, 240), QPointF(362, 250))), s4.f(0.2)).hide(s4.f(3));

    const Phase s5 = m.step(4.5, QStringLiteral("Lower the platen"));
    for (Actor* a : {&table, &tableLabels})
        a->set(s5.first, {.y = -kRaise}).to(s5.f(2.5), {.y = 0});
    t.add(m.shape(Art().arrow(QPointF(480, 214), QPointF(480, 274), colour::ink, 4)), s5.first).hide(s5.f(2.5));
    t.add(m.shape(label(QStringLiteral("Finished tray"), QPointF(330, 92), QPointF(290, 110))), s5.f(2.8));
}

} // namespace kvm::movies
