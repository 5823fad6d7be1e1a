#pragma once
// Filters and blend modes: what a placement of a version 8 movie can ask to be done with
// an object's picture once it is drawn.
#include "swf/format/types.h"

#include <QImage>
#include <QPainter>
#include <optional>
#include <vector>

namespace swf {

// A filter's settings as stored, decoded. Distances and blur sizes are in stage pixels.
struct FilterParams {
    enum Kind : uint8_t { DropShadow = 0, Blur = 1, Glow = 2, Bevel = 3, GradientGlow = 4, Convolution = 5,
                          ColorMatrix = 6, GradientBevel = 7 };
    uint8_t kind = Blur;
    Rgba color;                  // drop shadow, glow; the shadow of a bevel
    Rgba highlight;              // bevel
    double blurX = 0, blurY = 0;
    double angle = 0, distance = 0; // radians, stage pixels
    double strength = 1;
    bool inner = false, knockout = false, compositeSource = true, onTop = false;
    int passes = 1;
    std::vector<Rgba> gradientColors;
    std::vector<uint8_t> gradientRatios;
    // Convolution
    int matrixX = 0, matrixY = 0;
    double divisor = 1, bias = 0;
    std::vector<float> matrix;   // convolution (x * y) or colour matrix (20)
    Rgba defaultColor;
    bool clamp = true, preserveAlpha = false;
};

// Nothing for bytes that do not hold a whole filter of a known kind.
std::optional<FilterParams> decodeFilter(const Filter& f);

// How far (in device pixels) the filters may draw beyond the object's own pixels, with
// `pixelScale` device pixels to a stage pixel.
int filterReach(const std::vector<FilterParams>& filters, double pixelScale);

// Applies a filter to a premultiplied picture in place; the picture keeps its size, so it
// must already have room for what the filter adds around the object.
void applyFilter(QImage& image, const FilterParams& f, double pixelScale);

// Blend modes as placements number them.
enum BlendMode : uint8_t { BlendNormal = 1, BlendLayer = 2, BlendMultiply = 3, BlendScreen = 4, BlendLighten = 5,
                           BlendDarken = 6, BlendDifference = 7, BlendAdd = 8, BlendSubtract = 9, BlendInvert = 10,
                           BlendAlpha = 11, BlendErase = 12, BlendOverlay = 13, BlendHardLight = 14 };

// Whether an object drawn with this mode needs a picture of its own first.
inline bool blendNeedsLayer(uint8_t mode) { return mode >= BlendLayer && mode <= BlendHardLight; }

// Scales each pixel of a premultiplied picture by the 8-bit coverage at the same place.
void cutByCoverage(QImage& picture, const QImage& coverage);
// Mixes a premultiplied picture into what the painter holds, at `at` in device pixels,
// by the blend mode; the painter's clip applies.
void blendPicture(QPainter& p, const QPoint& at, const QImage& picture, uint8_t mode);

} // namespace swf
