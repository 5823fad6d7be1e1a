/*
 * Draws SVG pictures into pixmaps of one size and builds icons from them. The list's own size is
 * drawn once at construction, while the larger versions for scaled screens are drawn on each
 * icon() call from the kept resource names.
 */
#include "platform/ImageList.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {
QImage draw(const QString& resource, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before drawing.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}
} // namespace

TPngImageList::TPngImageList(const QStringList& svgResources, int pixelSize)
    : m_pixelSize(pixelSize), m_sources(svgResources)
{
    for (const QString& resource : svgResources)
        m_pixmaps.push_back(QPixmap::fromImage(draw(resource, pixelSize)));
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
    if (p.isNull())
        return QIcon();
    QIcon icon(p);
    for (double scale : kScales) {
        if (scale == 1.0)
            continue;
        // Size 24 at scale 1.25 is drawn with 30 pixels; the ratio set below makes it count as 24
        // in layout.
        QPixmap scaled = QPixmap::fromImage(draw(m_sources[index], qRound(m_pixelSize * scale)));
        scaled.setDevicePixelRatio(scale);
        icon.addPixmap(scaled);
    }
    return icon;
}
