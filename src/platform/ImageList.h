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
    QIcon icon(int index) const;

private:
    int m_pixelSize;
    std::vector<QPixmap> m_pixmaps;
};
