#pragma once
#include <QString>

// Address helpers for what the embedded browser reports. They work on the text exactly as the
// rules below say; turning their results into native paths is kv::urlToNativePath's job.

// Removes the first "file:///" (any letter case), turns every "%20" into a space and every "/"
// into "\". No other escape is decoded.
QString UrlToFilePath(const QString& address);

// The text after the last "/"; without any "/", the text after the last "\" or ":" (or all).
QString UrlLastElement(const QString& address);
