#pragma once
#include <QString>

class QWidget;

namespace kv {

// The program's own message boxes, with their fixed captions.
bool confirm(QWidget* parent, const QString& text);        // Yes / No, true on Yes
void showError(QWidget* parent, const QString& text);      // caption "Error"
void showInformation(QWidget* parent, const QString& text); // caption "Information"

// Hook for tests: answers the boxes instead of showing them. kind is "confirm", "error" or
// "information"; the return value is the confirmation answer.
using DialogSink = bool (*)(const QString& kind, const QString& text);
void setDialogSink(DialogSink sink);

} // namespace kv
