#pragma once
#include <QImage>

namespace kv {
// Decorates the About window's picture: a white band 10 pixels wide along each edge, then a
// grey line over the bottom row. Fills overwrite the pixels (no blending) and stay inside the
// picture. The picture becomes 32-bit ARGB.
void frameAboutPicture(QImage& picture);
} // namespace kv
