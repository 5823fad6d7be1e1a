#pragma once
// An antialiased filler for solid paths on the device. The painter's own antialiased filler
// rasterises a complex outline (a stroked line with many joins, say) band by band, walking
// the whole outline again for every band; a thin outline a few hundred pixels long then
// costs milliseconds. This one walks each edge once, summing the signed area every edge
// leaves in each pixel of one buffer, and reads coverage off running sums along the rows:
// the same exact-area coverage, in time proportional to the edges' length and the area.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <vector>

class QPainter;

namespace swf {

class PixelClip;

class CoverageFiller {
public:
    // Fills `path` (device coordinates) with a solid colour through the painter. Only the
    // part within `visible` is filled. False, with nothing painted, when the area is too
    // large to be worth it; the caller then fills the path another way. `clip`, when the
    // caller knows it, is what the painter's clip lets through: the coverage is then
    // written straight into the target under a clip too.
    bool fill(QPainter& painter, const QPainterPath& path, const QColor& color, const QRect& visible,
              const PixelClip* clip = nullptr);

    // The coverage (0-255) of each pixel of `area`, for tests.
    std::vector<uint8_t> coverage(const QPainterPath& path, const QRect& area);
    // The same written into rows of `bytesPerLine` bytes from `out`, which must hold zeros:
    // only covered pixels are written. Taken a bounded number of rows at a time, so that a
    // large area needs no more memory than a small one.
    void coverageInto(const QPainterPath& path, const QRect& area, uint8_t* out, qsizetype bytesPerLine);

private:
    // Sums the edges of the path into m_acc over m_area; false when it cannot.
    bool accumulate(const QPainterPath& path);
    void addLine(double x0, double y0, double x1, double y1);
    void addPiece(double xa, double ya, double xb, double yb);
    // A piece wholly within the sides, adding dy (signed by direction) to the row.
    void addWithin(float* row, double xa, double xb, double dy);
    // Coverage from a running sum, by the path's fill rule.
    static int level(float sum, bool oddEven);
    // Calls `run(y, x, levels, n, same)` for the runs of each row that have coverage:
    // `levels` holds n values, or is null for a run of n pixels at level `same` (the rest
    // of a row the path reaches past). Leaves the buffer cleared for the next path.
    template <typename Run>
    void sweep(bool oddEven, Run&& run);

    QRect m_area;              // pixels summed, on the device
    int m_stride = 0;          // m_area's width and room for edges at its right
    int m_row = 0;             // the row addPiece adds to
    std::vector<float> m_acc;  // per pixel: signed area added to the running sum there;
                               // all zero between paths
    std::vector<int> m_first, m_last; // per row: the columns of m_acc touched
    std::vector<uint8_t> m_levels;    // one row's coverage
    QImage m_picture;          // the coloured coverage, for painters it cannot write to
};

} // namespace swf
