#pragma once
// Reading a picture file into an image: BMP, JPEG, PNG, icons, and Windows metafiles (WMF and
// EMF), which are drawn through their SVG form. The format comes from the file's extension, as
// the installed pages name their pictures; a file with the BMP signature is always a BMP.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace kv {

// The picture of the file, or a null image with *error saying why it could not be read.
QImage readPictureFile(const QString& path, QString* error = nullptr);

// A metafile's bytes drawn into an image at the size the file asks for (at 96 dots per inch,
// no larger than kMaxMetafileSide on either side). A null image when the data is no metafile
// of the kind or cannot be drawn.
QImage renderWmf(const QByteArray& data, QString* error = nullptr);
QImage renderEmf(const QByteArray& data, QString* error = nullptr);
constexpr int kMaxMetafileSide = 4096;

} // namespace kv
