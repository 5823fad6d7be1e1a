// kvsvgrender: draws an SVG diagram into a PNG picture of a given width.
//
//   kvsvgrender <in.svg> <out.png> <width>
//
// The height follows from the drawing's own aspect ratio. The picture is drawn on white so that
// it reads the same on every page background and in the clipboard.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    // The tool runs inside the build, often without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        err << "usage: kvsvgrender <in.svg> <out.png> <width>\n";
        return 2;
    }
    bool ok = false;
    const int width = args[3].toInt(&ok);
    if (!ok || width <= 0 || width > 10000) {
        err << "kvsvgrender: bad width \"" << args[3] << "\"\n";
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        err << "kvsvgrender: cannot read the drawing " << args[1] << "\n";
        return 1;
    }
    const QRectF box = svg.viewBoxF();
    if (box.width() <= 0 || box.height() <= 0) {
        err << "kvsvgrender: the drawing " << args[1] << " has no view box\n";
        return 1;
    }
    const int height = int(std::lround(width * box.height() / box.width()));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        svg.render(&p, QRectF(0, 0, width, height));
    }
    if (!image.save(args[2], "PNG")) {
        err << "kvsvgrender: cannot write " << args[2] << "\n";
        return 1;
    }
    return 0;
}
