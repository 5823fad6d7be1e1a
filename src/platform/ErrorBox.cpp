/*
 * Shows an error in a modal box titled after the executable, or hands the same title and finished
 * text to a sink when one is set.
 */
#include "platform/ErrorBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace kv {

namespace {
ErrorBoxSink g_sink = nullptr;
}

QString errorBoxText(const QString& message)
{
    // Compares character codes: "Disk full" gains a full stop because letters sort above ".",
    // while a final "." or "!" stays as it is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString applicationTitle()
{
    const QString exe = QCoreApplication::applicationFilePath();
    if (exe.isEmpty())
        return QCoreApplication::applicationName();
    return QFileInfo(exe).completeBaseName();
}

void setErrorBoxSink(ErrorBoxSink sink) { g_sink = sink; }

void showErrorBox(QWidget* parent, const QString& message)
{
    const QString text = errorBoxText(message);
    if (g_sink) {
        g_sink(applicationTitle(), text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace kv
