/*
 * Shows modal message boxes, or passes their kind and text to a sink when one is set. The sink is
 * a single pointer shared by the whole program and read afresh on each call.
 */
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace kv {

namespace {
DialogSink g_sink = nullptr;
}

// Passing nullptr brings the real boxes back.
void setDialogSink(DialogSink sink) { g_sink = sink; }

bool confirm(QWidget* parent, const QString& text)
{
    if (g_sink)
        return g_sink(QStringLiteral("confirm"), text);
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("kv::Dialogs", "Confirm"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // Escape or closing the box counts as No, so only Yes returns true.
    return box.exec() == QMessageBox::Yes;
}

void showError(QWidget* parent, const QString& text)
{
    if (g_sink) {
        g_sink(QStringLiteral("error"), text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("kv::Dialogs", "Error"), text, QMessageBox::Ok, parent);
    box.exec();
}

void showInformation(QWidget* parent, const QString& text)
{
    if (g_sink) {
        g_sink(QStringLiteral("information"), text);
        return;
    }
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("kv::Dialogs", "Information"), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

} // namespace kv
