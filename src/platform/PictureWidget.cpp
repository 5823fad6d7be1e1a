/*
 * Shows one bitmap, at its own size or fitted to the control. PictureRect decides where the
 * picture goes, and both painting and RenderedImage follow it, so they agree. A resampled copy is
 * made only when the drawn size differs from the bitmap's, and is kept until another size or
 * another bitmap is needed.
 */
#include "platform/PictureWidget.h"
#include "platform/PictureFile.h"

#include "platform/Errors.h"
#include "platform/Lanczos.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

TImage32::TImage32(QWidget* parent) : QWidget(parent) {}

void TImage32::LoadFromFile(const QString& path)
{
    // On failure the exception leaves before SetBitmap, so the previous picture stays.
    QString why;
    QImage image = kv::readPictureFile(path, &why);
    if (image.isNull())
        throw kv::Error(QCoreApplication::translate("TImage32", "Cannot load picture %1: %2").arg(QFileInfo(path).fileName(), why));
    SetBitmap(image);
}

void TImage32::SetBitmap(const QImage& image)
{
    m_bitmap = image;
    // The cache is matched by size alone, so without this a new bitmap drawn at the same size
    // would show the old picture.
    m_cache = QImage();
    if (m_autoSize && !BitmapEmpty())
        resize(m_bitmap.size());
    updateGeometry();
    update();
}

void TImage32::SetAutoSize(bool on)
{
    m_autoSize = on;
    if (m_autoSize && !BitmapEmpty())
        resize(m_bitmap.size());
    update();
}

void TImage32::SetScaleMode(ScaleMode mode)
{
    m_scaleMode = mode;
    update();
}

void TImage32::SetBackground(const QColor& color)
{
    m_background = color;
    update();
}

QSize TImage32::sizeHint() const { return BitmapEmpty() ? QSize(0, 0) : m_bitmap.size(); }

QRect TImage32::PictureRect() const
{
    if (BitmapEmpty())
        return QRect();
    if (m_scaleMode == ScaleMode::Normal)
        return QRect(QPoint(0, 0), m_bitmap.size());
    // A 200 x 100 bitmap in a 300 x 300 control is fitted to 300 x 150 and placed at (0, 75).
    const QSize fitted = m_bitmap.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

const QImage& TImage32::scaledFor(QSize target) const
{
    if (m_cache.size() != target)
        m_cache = kv::lanczosResize(m_bitmap, target);
    return m_cache;
}

QImage TImage32::RenderedImage() const
{
    QImage out(size(), QImage::Format_ARGB32_Premultiplied);
    // An invalid colour means no background was set; the uncovered area then stays transparent.
    out.fill(m_background.isValid() ? m_background : QColor(Qt::transparent));
    QPainter p(&out);
    const QRect r = PictureRect();
    if (!r.isEmpty())
        p.drawImage(r.topLeft(), r.size() == m_bitmap.size() ? m_bitmap : scaledFor(r.size()));
    return out;
}

void TImage32::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_background.isValid())
        p.fillRect(rect(), m_background);
    const QRect r = PictureRect();
    if (r.isEmpty())
        return;
    if (r.size() == m_bitmap.size())
        p.drawImage(r.topLeft(), m_bitmap);
    else
        p.drawImage(r.topLeft(), scaledFor(r.size()));
}
