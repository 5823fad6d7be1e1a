// kvsvg: renders an SVG drawing to a PNG picture at build time.
//   kvsvg IN.svg OUT.png [WIDTHxHEIGHT]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Takes the drawing's own default size unless a third argument gives one, then paints it into a
// transparent image and saves that. Returns 2 for bad arguments and 1 when a file cannot be read
// or written.
int main(int argc, char* argv[])
{
    // Qt chooses its platform plugin while the application object is built, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kvsvg IN.svg OUT.png [WIDTHxHEIGHT]\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "kvsvg: cannot read %s\n", argv[1]);
        return 1;
    }
    QSize size = renderer.defaultSize();
    if (argc > 3) {
        const QStringList parts = QString::fromLatin1(argv[3]).split(QLatin1Char('x'));
        // toInt gives 0 for text that is not a number, so "800xabc" is refused just as "800x0" is.
        if (parts.size() != 2 || parts[0].toInt() <= 0 || parts[1].toInt() <= 0) {
            std::fprintf(stderr, "kvsvg: bad size %s\n", argv[3]);
            return 2;
        }
        size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "kvsvg: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
