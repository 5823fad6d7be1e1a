/*
 * Finds the program's data files on a file system that tells letter case apart, although the paths
 * it is given may be Windows-style and in the wrong case. programFolder() supplies the root,
 * programFile() appends a relative path to it, and urlToNativePath() turns addresses into absolute
 * paths. These paths all end in resolveCaseInsensitive(), which looks at the disk on each call.
 * Folder strings carry a trailing "/" because names are appended to them directly.
 */
#include "platform/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kv {

namespace {

QString g_programFolderOverride;

QString withTrailingSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// The entry of dir whose name equals name without regard to case; name itself when none does.
QString matchEntry(const QString& dir, const QString& name)
{
    // An exact match wins even when other entries differ from it only in case; without one, the
    // first entry listed that matches is taken.
    if (QFileInfo::exists(dir + name))
        return name;
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return name;
}

} // namespace

QString programFolderFor(const QString& executableFolder, const QString& dataFromExecutable)
{
    const QString own = withTrailingSlash(executableFolder);
    const QFileInfo pages(resolveCaseInsensitive(own + QStringLiteral("HTML")));
    if (pages.isDir())
        return own;
    // From "/opt/kv/bin/" and "../share/data" this gives "/opt/kv/share/data/".
    return withTrailingSlash(QDir::cleanPath(own + dataFromExecutable));
}

QString programFolder()
{
    // Checked ahead of the cached answer, so a test can switch folders at any time and return to
    // the real one by setting an empty folder.
    if (!g_programFolderOverride.isEmpty())
        return g_programFolderOverride;
    // The answer cannot change while the program runs; looking at the disk once is enough.
    static const QString folder =
        programFolderFor(QCoreApplication::applicationDirPath(), QStringLiteral(KV_DATA_FROM_BIN));
    return folder;
}

void setProgramFolderForTesting(const QString& folder)
{
    g_programFolderOverride = folder.isEmpty() ? QString() : withTrailingSlash(folder);
}

QString resolveCaseInsensitive(const QString& nativePath)
{
    if (nativePath.isEmpty())
        return nativePath;
    const bool absolute = nativePath.startsWith(QLatin1Char('/'));
    // "/" alone is left out because current already starts as "/" and would become "//".
    const bool trailing = nativePath.endsWith(QLatin1Char('/')) && nativePath.size() > 1;
    const QStringList parts = nativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    bool missing = false;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString name = part;
        // After the first missing component nothing below can exist, so the disk is left alone.
        // With "HTML" on disk, "/opt/html/New/a.jpg" becomes "/opt/HTML/New/a.jpg".
        if (!missing && part != QLatin1String(".") && part != QLatin1String("..")) {
            // "./" serves the lookup only; the result of a relative path stays relative.
            const QString dir = current.isEmpty() ? QStringLiteral("./") : current;
            name = matchEntry(dir, part);
            missing = !QFileInfo::exists(dir + name);
        }
        current += name;
        if (i + 1 < parts.size())
            current += QLatin1Char('/');
    }
    if (trailing)
        current += QLatin1Char('/');
    return current;
}

QString programFile(const QString& windowsRelativePath)
{
    QString rel = windowsRelativePath;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The folder already ends in "/", so "\html\x.jpg" is cut to "html/x.jpg" before it is
    // appended.
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return resolveCaseInsensitive(programFolder() + rel);
}

bool fileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(resolveCaseInsensitive(path));
    return info.exists() && info.isFile();
}

QString urlToNativePath(const QUrl& url)
{
    if (url.isLocalFile())
        return resolveCaseInsensitive(url.toLocalFile());
    return urlToNativePath(url.toString());
}

QString urlToNativePath(const QString& addressOrWindowsPath)
{
    QString text = addressOrWindowsPath;
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return urlToNativePath(QUrl(text));
    // A drive letter has no meaning on this system: "C:\x" stands for "/x".
    if (text.size() >= 2 && text[1] == QLatin1Char(':') && text[0].isLetter())
        text.remove(0, 2);
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Comes after the drive is cut off, so "C:x" and "x" both become "/x".
    if (!text.startsWith(QLatin1Char('/')))
        text.prepend(QLatin1Char('/'));
    return resolveCaseInsensitive(QDir::cleanPath(text));
}

QUrl nativePathToUrl(const QString& nativePath) { return QUrl::fromLocalFile(nativePath); }

} // namespace kv
