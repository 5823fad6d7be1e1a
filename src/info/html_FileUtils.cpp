/*
 * Edits addresses as plain text, with no URL parsing.
 */
#include "info/html_FileUtils.h"

QString UrlToFilePath(const QString& address)
{
    QString result = address;
    const int at = result.indexOf(QLatin1String("file:///"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        result.remove(at, 8);
    result.replace(QLatin1String("%20"), QLatin1String(" "));
    result.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return result;
}

QString UrlLastElement(const QString& address)
{
    const int slash = address.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        return address.mid(slash + 1);
    // With neither separator found, sep is -1 and the whole address comes back.
    const int sep = qMax(address.lastIndexOf(QLatin1Char('\\')), address.lastIndexOf(QLatin1Char(':')));
    return address.mid(sep + 1);
}
