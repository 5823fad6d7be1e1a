#pragma once
#include <QByteArray>
#include <QSize>
#include <optional>

namespace kv {

// The picture size a BMP or PNG file declares in its header, read without decoding the
// picture; nothing for other formats or a header too short to tell. The picture decoders refuse
// a picture that declares no pixels in one direction, but such a file is still a picture file
// of the kind the viewer is asked to show: this tells it apart from a broken one.
std::optional<QSize> declaredPictureSize(const QByteArray& head);

} // namespace kv
