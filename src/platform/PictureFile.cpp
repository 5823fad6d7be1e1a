/*
 * Reads picture files, sending metafiles through a conversion to SVG and leaving the other formats
 * to QImageReader. Both metafile renderers check the header, convert a copy of the bytes with
 * their library, and pass the SVG text to one shared drawing function. Failures come back as a
 * null image, with the reason written to the caller's string if one was given.
 */
#include "platform/PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <cstdlib>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace kv {

namespace {

// Metafiles larger than this are not pictures of an information page.
constexpr qint64 kMaxMetafileBytes = 64 * 1024 * 1024;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Draws an SVG document into an image of its own size, scaled down to the largest side allowed.
QImage drawSvg(const QByteArray& svg, QSizeF wanted, QString* error)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        setError(error, QStringLiteral("The drawing of the metafile cannot be read"));
        return QImage();
    }
    // Without a usable size from the caller, the SVG's own size is taken. The comparison is
    // negated so that NaN, which fails every comparison, also counts as unusable.
    if (!(wanted.width() >= 1 && wanted.height() >= 1))
        wanted = renderer.defaultSize();
    if (!(wanted.width() >= 1 && wanted.height() >= 1) || !std::isfinite(wanted.width())
        || !std::isfinite(wanted.height())) {
        setError(error, QStringLiteral("The metafile has no size"));
        return QImage();
    }
    // Both sides shrink by the same factor and nothing is enlarged: 8192 x 2048 gets scale 0.5 and
    // becomes 4096 x 1024. The lower bound of 1 keeps a very thin drawing from rounding to an
    // empty image.
    const double scale = std::min(1.0, double(kMaxMetafileSide) / std::max(wanted.width(), wanted.height()));
    const QSize size(std::max(1, int(std::lround(wanted.width() * scale))),
                     std::max(1, int(std::lround(wanted.height() * scale))));
    // Metafiles are drawn on white paper: what they leave empty is paper, not a hole.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// The bytes from 0x80 up are compared as quint8 because char may be signed, and a negative value
// would never equal 0xD7. The size tests come first, so short data is refused before any byte is
// read.
bool isWmf(const QByteArray& d)
{
    if (d.size() >= 22 && quint8(d[0]) == 0xD7 && quint8(d[1]) == 0xCD && quint8(d[2]) == 0xC6
        && quint8(d[3]) == 0x9A)
        return true; // placeable header
    // Plain header: type 1 (memory) or 2 (disk), header size 9 words.
    return d.size() >= 18 && (d[0] == 1 || d[0] == 2) && d[1] == 0 && d[2] == 9 && d[3] == 0;
}

bool isEmf(const QByteArray& d)
{
    // The header record (type 1) with the " EMF" signature at offset 40.
    return d.size() >= 88 && d[0] == 1 && d[1] == 0 && d[2] == 0 && d[3] == 0 && d.mid(40, 4) == " EMF";
}

} // namespace

QImage renderWmf(const QByteArray& data, QString* error)
{
    if (!isWmf(data)) {
        setError(error, QStringLiteral("Not a Windows metafile"));
        return QImage();
    }
    wmfAPI_Options options = {};
    options.function = wmf_svg_function;
    wmfAPI* api = nullptr;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        setError(error, QStringLiteral("The metafile reader cannot start"));
        return QImage();
    }
    // The reader takes its input as writable bytes; it gets a copy of its own.
    QByteArray bytes = data;
    QByteArray svg;
    QSizeF size;
    // From here each step runs only if all before it succeeded. A failure does not return early,
    // so the reader is destroyed in one place for every outcome.
    bool ok = wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), long(bytes.size())) == wmf_E_None;
    wmfD_Rect bbox = {};
    ok = ok && wmf_scan(api, 0, &bbox) == wmf_E_None;
    unsigned int width = 0, height = 0;
    ok = ok && wmf_display_size(api, &width, &height, 96, 96) == wmf_E_None && width > 0 && height > 0;
    if (ok) {
        wmf_svg_t* svgData = WMF_SVG_GetData(api);
        // With no file given, the stream collects the SVG in memory.
        svgData->out = wmf_stream_create(api, nullptr);
        svgData->Description = const_cast<char*>("picture");
        svgData->bbox = bbox;
        svgData->width = width;
        svgData->height = height;
        ok = svgData->out && wmf_play(api, 0, &bbox) == wmf_E_None;
        // Destroying the stream hands over the collected text, so it is done even when playing
        // failed; the text is then dropped. The copy into svg has to be made before the reader is
        // destroyed, because buffer belongs to the reader.
        char* buffer = nullptr;
        unsigned long length = 0;
        if (svgData->out)
            wmf_stream_destroy(api, svgData->out, &buffer, &length);
        svgData->out = nullptr;
        if (ok && buffer && length > 0)
            svg = QByteArray(buffer, qsizetype(length));
        size = QSizeF(width, height);
    }
    wmf_api_destroy(api); // frees everything the reader allocated, the drawing's text included
    // An empty svg stands for a failure in any of the steps above, so one test covers them all.
    if (svg.isEmpty()) {
        setError(error, QStringLiteral("The Windows metafile is damaged"));
        return QImage();
    }
    return drawSvg(svg, size, error);
}

QImage renderEmf(const QByteArray& data, QString* error)
{
    if (!isEmf(data)) {
        setError(error, QStringLiteral("Not an enhanced metafile"));
        return QImage();
    }
    generatorOptions options = {};
    options.nameSpace = const_cast<char*>("");
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    QByteArray bytes = data;
    char* out = nullptr;
    size_t outLength = 0;
    const int converted = emf2svg(bytes.data(), size_t(bytes.size()), &out, &outLength, &options);
    QByteArray svg;
    if (converted && out && outLength > 0)
        svg = QByteArray(out, qsizetype(outLength));
    // The converter's output is released whether or not it was used; free accepts a null pointer.
    std::free(out);
    if (svg.isEmpty()) {
        setError(error, QStringLiteral("The enhanced metafile is damaged"));
        return QImage();
    }
    // A default QSizeF is invalid, which makes drawSvg take the size from the SVG.
    return drawSvg(svg, QSizeF(), error);
}

QImage readPictureFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return QImage();
    }
    // Peeking leaves the read position at the start, so readAll below still returns the whole
    // file.
    const QByteArray head = file.peek(2);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The signature is tested before the extension, so a bitmap named .wmf skips the metafile
    // branch and is read as BMP.
    if (head != "BM" && (suffix == QLatin1String("wmf") || suffix == QLatin1String("emf"))) {
        // The size is checked before reading, so an oversized file is never loaded into memory.
        // Direct calls to renderWmf and renderEmf do not pass this limit.
        if (file.size() > kMaxMetafileBytes) {
            setError(error, QStringLiteral("The metafile is too large"));
            return QImage();
        }
        const QByteArray data = file.readAll();
        return suffix == QLatin1String("wmf") ? renderWmf(data, error) : renderEmf(data, error);
    }
    file.close();
    QImageReader reader(path, head == "BM" ? QByteArray("bmp") : QByteArray());
    // Applies the orientation stored in the file, as photographs often have, so the image comes
    // out upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        setError(error, reader.errorString());
    return image;
}

} // namespace kv
