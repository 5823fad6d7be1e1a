#include "platform/Dialogs.h"

#include <QMessageBox>

namespace kv {

namespace {
DialogSink g_sink = nullptr;
}

void setDialogSink(DialogSink sink) { g_sink = sink; }

bool confirm(QWidget* parent, const QString& text)
{
    if (g_sink)
        return g_sink(QStringLiteral("confirm"), text);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

void showError(QWidget* parent, const QString& text)
{
    if (g_sink) {
        g_sink(QStringLiteral("error"), text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, parent);
    box.exec();
}

void showInformation(QWidget* parent, const QString& text)
{
    if (g_sink) {
        g_sink(QStringLiteral("information"), text);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

} // namespace kv
