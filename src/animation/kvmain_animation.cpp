// The animation pane's handlers of the main window.
// Placeholder bodies: the animation pane fills them in.
#include "platform/PictureWidget.h"
#include "shell/uKVMain.h"

#include <QFrame>
#include <QToolBar>

void TKVMainFrm::ShowProcess(int n)
{
    delete FSplash;
    FSplash = nullptr;
    FCurrentProcess = n;
    FlashPanel->show();
    FlashToolbar->show();
    ShowProcessSteps(n);
}

void TKVMainFrm::StartBtnClick() {}
void TKVMainFrm::StopBtnClick() {}
void TKVMainFrm::ResetBtnClick() {}
void TKVMainFrm::stage1Click(QObject*) {}
void TKVMainFrm::FlashFSCommand(const QString&, const QString&) {}
void TKVMainFrm::PrintAnimation1Click() {}
void TKVMainFrm::CopyFlashClick() { CopyFlashImage(MovieFileOfProcess(FCurrentProcess)); }
void TKVMainFrm::CopyFlashImage(const QString&) {}
