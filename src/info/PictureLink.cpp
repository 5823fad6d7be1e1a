#include "info/PictureLink.h"

namespace kv {

bool isPictureLink(const QString& lastElement)
{
    return lastElement.contains(QLatin1Char('$'));
}

QString pictureLinkFile(const QString& lastElement)
{
    if (lastElement.isEmpty())
        return QString();
    // Whatever the first character is, it goes; the rest is taken as written (no decoding).
    const QString name = lastElement.mid(1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() == 0)
            return QString();
    }
    return QStringLiteral("html\\images\\") + name;
}

} // namespace kv
