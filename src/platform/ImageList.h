#pragma once
#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <vector>

// A list of button pictures of one size, drawn from vector sources so that the 24 and the
// 48 pixel lists show the same picture at each index.
class TPngImageList {
public:
    TPngImageList(const QStringList& svgResources, int pixelSize);

    int size() const { return int(m_pixmaps.size()); }
    int pixelSize() const { return m_pixelSize; }
    // An empty pixmap / icon for an index outside the list.
    QPixmap pixmap(int index) const;
    // The icon carries the picture drawn afresh for each usual screen scale, so that a button
    // on a scaled screen shows a sharp drawing and never an enlarged small one.
    QIcon icon(int index) const;

    // The screen scales the icons are drawn for.
    static constexpr double kScales[] = {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

private:
    int m_pixelSize;
    QStringList m_sources;
    std::vector<QPixmap> m_pixmaps;
};
