#pragma once
#include <QImage>
#include <QSize>

namespace kv {

// Separable Lanczos (radius 3) resampling of a picture to the given size. Works in
// premultiplied ARGB so transparent edges do not bleed dark fringes.
QImage lanczosResize(const QImage& source, QSize target);

} // namespace kv
