// The program block: application, main window, data module, message loop.
#include "platform/ErrorBox.h"
#include "platform/GraphicsPath.h"
#include "shell/uDataMod.h"
#include "shell/uKVMain.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Before the first window: without graphics hardware, windows are composed in software.
    kv::chooseGraphicsPath();
    QApplication::setApplicationName(QStringLiteral("Kelvora"));
    QApplication::setOrganizationName(QStringLiteral("Tarvex"));

    auto mainForm = std::make_unique<TKVMainFrm>();
    // Only now do the toolbars' pictures resolve: nothing in the main window's creation may use
    // the data module.
    auto dataMod = std::make_unique<TDataMod>();
    mainForm->ApplyButtonImages(*dataMod->Buttons24);

    mainForm->show();
    const int rc = app.exec();
    mainForm.reset(); // FormDestroy saves the settings while the data module still exists
    return rc;
}
