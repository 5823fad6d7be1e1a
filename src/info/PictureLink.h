#pragma once
#include <QString>

namespace kv {

// A picture link is a link whose last address element contains "$"; it names a picture kept in
// the pages' pictures folder by the element without its first character.
bool isPictureLink(const QString& lastElement);

// The picture a picture link names, as a path relative to the program folder
// ("html\images\press.jpg"), or an empty string when the name could reach outside the pictures
// folder: a separator, a drive, "." or "..", or nothing at all. Pages come from the program
// folder, but a link must not be able to make the viewer read any other file.
QString pictureLinkFile(const QString& lastElement);

} // namespace kv
