#pragma once
#include "platform/Errors.h"
#include <QString>
#include <exception>
#include <new>
#include <utility>

class QWidget;

namespace kv {

// The message as the standard error box shows it: a full stop is appended when the last
// character sorts after the full stop (so "Done!" stays, "No file" becomes "No file.").
QString errorBoxText(const QString& message);

// Caption of the standard error box: the executable's file name without its extension.
QString applicationTitle();

// Shows the standard error box (message, error icon, OK) for a failure that ended a handler.
void showErrorBox(QWidget* parent, const QString& message);

// Hook for tests: when set, the error box is not shown but the text handed to this function.
using ErrorBoxSink = void (*)(const QString& caption, const QString& text);
void setErrorBoxSink(ErrorBoxSink sink);

// Runs a handler body. A failure skips the rest of the handler and reaches the standard error
// box; no exception ever crosses Qt's event loop. Returns false when the body failed.
template <class F>
bool guarded(QWidget* parent, F&& body)
{
    try {
        std::forward<F>(body)();
        return true;
    } catch (const Error& e) {
        showErrorBox(parent, e.message());
    } catch (const std::bad_alloc&) {
        showErrorBox(parent, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        showErrorBox(parent, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showErrorBox(parent, QStringLiteral("Unexpected failure"));
    }
    return false;
}

} // namespace kv
