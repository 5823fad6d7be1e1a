#include "platform/ImageList.h"

#include <QPainter>
#include <QSvgRenderer>

TPngImageList::TPngImageList(const QStringList& svgResources, int pixelSize) : m_pixelSize(pixelSize)
{
    for (const QString& resource : svgResources) {
        QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(resource);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        m_pixmaps.push_back(QPixmap::fromImage(image));
    }
}

QPixmap TPngImageList::pixmap(int index) const
{
    if (index < 0 || index >= size())
        return QPixmap();
    return m_pixmaps[size_t(index)];
}

QIcon TPngImageList::icon(int index) const
{
    const QPixmap p = pixmap(index);
    return p.isNull() ? QIcon() : QIcon(p);
}
