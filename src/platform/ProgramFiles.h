#pragma once
#include <QString>
#include <QUrl>

namespace kv {

// The program folder: where the pages, movies, bank and help are found. Native, with a trailing
// "/". Decided by programFolderFor() from the running executable's folder.
QString programFolder();

// The one rule that places the program folder. An executable whose own folder holds the pages
// ("HTML") runs from a self-contained folder, as the build tree lays it out; any other executable
// was installed under a prefix and finds the data at dataFromExecutable, a path relative to its
// folder (for the usual layout "../share/kelvora"). Native, with a trailing "/".
QString programFolderFor(const QString& executableFolder, const QString& dataFromExecutable);
// Tests may point the program at another folder (a fixture program folder).
void setProgramFolderForTesting(const QString& folder);

// Resolves a native path component by component without regard to letter case, because the
// installed folders are named with more than one letter case ("HTML\" and "html\images\").
// Components that exist are returned in their real case; the first missing one and all after
// it are kept as written. A trailing separator is kept.
QString resolveCaseInsensitive(const QString& nativePath);

// A documented relative Windows-style path ("html\images\x.jpg", "Flash\Injection.swf")
// resolved against the program folder: native, absolute, case-corrected.
QString programFile(const QString& windowsRelativePath);

// True when the path names an existing file (not a folder), letter case aside.
bool fileExists(const QString& path);

// The one place that turns what the browser and the address helpers produce into native paths:
// a file URL, or the Windows-style text of UrlToFilePath ("home\x\HTML\a.jpg", whose root the
// URL form dropped, or "C:\..." which has no meaning here and maps under the root).
QString urlToNativePath(const QString& addressOrWindowsPath);
QString urlToNativePath(const QUrl& url);

// The file URL of a native path, for navigating the browser.
QUrl nativePathToUrl(const QString& nativePath);

} // namespace kv
