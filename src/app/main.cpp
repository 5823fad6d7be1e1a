// The program block: application, main window, data module, message loop.
#include "platform/CommandLine.h"
#include "platform/ErrorBox.h"
#include "platform/GraphicsPath.h"
#include "platform/Translations.h"
#include "shell/uDataMod.h"
#include "shell/uKVMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {
int answerEarly(kv::CommandLine::Action action)
{
    const QString text = action == kv::CommandLine::Action::Help ? kv::helpText() : kv::versionText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int usageError(const QString& message)
{
    std::fprintf(stderr, "kelvora: %s\nTry 'kelvora --help' for more information.\n",
                 message.toLocal8Bit().constData());
    return 2;
}
} // namespace

int main(int argc, char* argv[])
{
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    // Help and version are answered before the application object opens the display.
    const kv::CommandLine::Action early = kv::earlyAction(raw);
    if (early != kv::CommandLine::Action::Run)
        return answerEarly(early);

    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Before the first window: without graphics hardware, windows are composed in software.
    kv::chooseGraphicsPath();
    QApplication::setApplicationName(QStringLiteral("Kelvora"));
    QApplication::setOrganizationName(QStringLiteral("Tarvex"));
    QApplication::setApplicationVersion(QStringLiteral(KV_VERSION_STRING));
    // Window managers match the window to the desktop entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kelvora.Kelvora"));

    kv::installTranslations(app, QLocale().uiLanguages());

    const kv::CommandLine command = kv::parseCommandLine(app.arguments().mid(1));
    if (command.action == kv::CommandLine::Action::UsageError)
        return usageError(command.error);
    if (command.action != kv::CommandLine::Action::Run)
        return answerEarly(command.action);
    QString bank;
    if (!command.bankFile.isEmpty()) {
        const QFileInfo info(command.bankFile);
        if (!info.isFile())
            return usageError(QStringLiteral("%1: no such file").arg(command.bankFile));
        bank = info.absoluteFilePath();
    }

    auto mainForm = std::make_unique<TKVMainFrm>();
    // Only now do the toolbars' pictures resolve: nothing in the main window's creation may use
    // the data module.
    auto dataMod = std::make_unique<TDataMod>();
    mainForm->ApplyButtonImages(*dataMod->Buttons24);

    mainForm->show();
    if (!bank.isEmpty()) {
        // The test window is modal: it opens once the message loop runs, over the shown window.
        QTimer::singleShot(0, mainForm.get(), [form = mainForm.get(), bank] {
            kv::guarded(form, [&] { form->OpenBankFile(bank); });
        });
    }
    const int rc = app.exec();
    mainForm.reset(); // FormDestroy saves the settings while the data module still exists
    return rc;
}
