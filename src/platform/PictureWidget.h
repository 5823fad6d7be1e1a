#pragma once
#include <QImage>
#include <QWidget>

// A picture control: shows a bitmap at its natural size or scaled to the control with the
// aspect ratio kept, resampled with our Lanczos filter (cached per target size).
class TImage32 : public QWidget {
    Q_OBJECT
public:
    enum class ScaleMode { Normal, Resize };

    explicit TImage32(QWidget* parent = nullptr);

    // Loads a picture file; throws kv::Error when it cannot be decoded.
    void LoadFromFile(const QString& path);
    void SetBitmap(const QImage& image);
    const QImage& Bitmap() const { return m_bitmap; }
    bool BitmapEmpty() const { return m_bitmap.isNull() || m_bitmap.width() == 0 || m_bitmap.height() == 0; }

    // AutoSize: the control takes the size of its bitmap.
    void SetAutoSize(bool on);
    bool AutoSize() const { return m_autoSize; }
    void SetScaleMode(ScaleMode mode);
    ScaleMode GetScaleMode() const { return m_scaleMode; }
    // Background painted where the picture does not cover the control.
    void SetBackground(const QColor& color);

    // The picture as the control shows it now (for tests and copying).
    QImage RenderedImage() const;
    // Where the picture lands inside the control.
    QRect PictureRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const QImage& scaledFor(QSize size) const;

    QImage m_bitmap;
    bool m_autoSize = false;
    ScaleMode m_scaleMode = ScaleMode::Normal;
    QColor m_background;
    mutable QImage m_cache;
};
