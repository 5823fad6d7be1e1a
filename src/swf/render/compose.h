#pragma once
// Copying kept pictures onto the target without the painter. Most of a kept picture is
// either see-through (the corners around a round part, the margin left for antialiased
// edges) or wholly covered; only the pixels in between need mixing with what lies below.
// Knowing once where each kind lies lets every later copy skip the first, copy the second
// row by row, and mix only the rest, with the same values the painter's source-over gives.
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <vector>

namespace swf {

class PictureRuns {
public:
    // A stretch [from, to) of one row: `solid` when every pixel in it is wholly covered.
    // What no run holds is see-through.
    struct Run {
        int from, to;
        bool solid;
    };
    PictureRuns() = default;
    // Scans a premultiplied picture (Format_ARGB32_Premultiplied); any other leaves the
    // runs empty, which `isValid` tells.
    explicit PictureRuns(const QImage& picture);
    bool isValid() const { return !m_rowStart.empty(); }
    int height() const { return int(m_rowStart.size()) - 1; }
    const Run* rowBegin(int y) const { return m_runs.data() + m_rowStart[size_t(y)]; }
    const Run* rowEnd(int y) const { return m_runs.data() + m_rowStart[size_t(y) + 1]; }
    // Pixels the runs hold, solid ones and mixed ones.
    int64_t solidPixels() const { return m_solid; }
    int64_t mixedPixels() const { return m_mixed; }

private:
    std::vector<Run> m_runs;
    std::vector<uint32_t> m_rowStart; // a row's first run; one more for the end
    int64_t m_solid = 0, m_mixed = 0;
};

// The picture laid over what the painter's target holds, its top left corner at `at` in
// device pixels, as QPainter::drawImage with source-over would. False, having drawn
// nothing, when the painter's state asks for the painter itself: a target that is not a
// premultiplied image, a clip, a fade, another composition mode. The painter's transform
// is not looked at. `runs` are the picture's; they are found first when not yet known.
bool drawOverDirectly(QPainter& p, const QPoint& at, const QImage& picture, PictureRuns& runs);

} // namespace swf
