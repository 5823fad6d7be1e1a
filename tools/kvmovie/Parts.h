#pragma once
// Parts and colours the eight movies share, so that every machine is drawn in one style:
// steel in greys, heat in reds, cold in blues, plastic in the colour of its state.
#include "Scene.h"

namespace kvm::parts {

namespace colour {
inline const QColor ink(30, 36, 48);
inline const QColor steel(176, 186, 198);
inline const QColor steelDark(118, 130, 146);
inline const QColor steelLight(214, 221, 229);
inline const QColor cavity(250, 250, 252);
inline const QColor heater(206, 62, 42);
inline const QColor heaterGlow(255, 120, 40);
inline const QColor granule(236, 236, 214);
inline const QColor melt(255, 150, 40);
inline const QColor hot(255, 90, 30);
inline const QColor product(52, 120, 220);
inline const QColor water(80, 160, 235);
inline const QColor air(150, 200, 255);
inline const QColor frame(92, 100, 112);
inline const QColor labelInk(20, 40, 80);
} // namespace colour

// Title at the top left and the band the captions are written on.
void chrome(Movie& m, const QString& title);
// A part name with a thin leader line from the text to the point it names.
Art label(const QString& text, QPointF textAt, QPointF target, Align align = Align::Left);
// Heater bands drawn as a row of coils over a rectangle.
Art heaterBand(double x, double y, double w, double h);
// A heap of granules inside a rectangle (seeded, so every build draws the same heap).
Art granules(QRectF area, int count, unsigned seed, QColor c = colour::granule, double r = 3.2);
// A screw seen from the side: shaft and flights; `phase` (0..1) turns it by a flight pitch.
Art screw(double x, double y, double length, double diameter, double phase);
// Three wavy lines rising from a point: heat being given off.
Art heatWaves(double x, double y, double height, QColor c = colour::heaterGlow);
// A drop of water, a puff of air ... small signs of what flows where.
Art drop(double x, double y, double r, QColor c);

} // namespace kvm::parts
