#include "tests/AnswerStrip.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

// Resources of a static library are registered by hand before first use.
static void ensureTestPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(testpictures);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace kv {

QImage tickPicture()
{
    ensureTestPictures();
    static const QImage image(QStringLiteral(":/tests/TICKPIC"));
    return image;
}

QImage crossPicture()
{
    ensureTestPictures();
    static const QImage image(QStringLiteral(":/tests/CROSSPIC"));
    return image;
}

// Arial whose character cell (ascent + descent) is 13 pixels high: the largest pixel size
// whose cell still fits, since the font engine here sizes fonts by the em, not by the cell.
static QFont numberFont()
{
    static const QFont font = [] {
        QFont f(QStringLiteral("Arial"));
        f.setStyleStrategy(QFont::NoAntialias);
        int size = 13;
        for (; size > 6; --size) {
            f.setPixelSize(size);
            if (QFontMetrics(f).ascent() + QFontMetrics(f).descent() <= 13)
                break;
        }
        f.setPixelSize(size);
        return f;
    }();
    return font;
}

// An outline from (x1, y1) to (x2 - 1, y2 - 1), not filled.
static void outline(QPainter& p, int x1, int y1, int x2, int y2)
{
    p.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

QImage paintAnswerStrip(const std::vector<uint8_t>& states, int redFrameCell)
{
    QImage image(kAnswerStripWidth, kAnswerStripHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 0));
    const QFont font = numberFont();
    p.setFont(font);
    const int ascent = QFontMetrics(font).ascent();

    // Ten cells whatever the number of questions.
    outline(p, 0, 0, 301, 30);
    const QImage tick = tickPicture();
    const QImage cross = crossPicture();
    for (size_t i = 0; i < states.size(); ++i) {
        const int x = kAnswerCellWidth * int(i);
        p.drawLine(x + kAnswerCellWidth, 0, x + kAnswerCellWidth, 29);
        // The text cell's top-left corner is at (x + 2, 1).
        p.drawText(x + 2, 1 + ascent, QString::number(i + 1));
        if (states[i] == 1)
            p.drawImage(x + 10, 13, tick);
        else if (states[i] == 2)
            p.drawImage(x + 10, 13, cross);
    }
    if (redFrameCell >= 0) {
        p.setPen(QPen(Qt::red, 0));
        outline(p, kAnswerCellWidth * redFrameCell + 1, 1, kAnswerCellWidth * (redFrameCell + 1), 29);
    }
    return image;
}

} // namespace kv
