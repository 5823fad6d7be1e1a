// Window arrangement commands of the main window.
// Placeholder bodies: the shell fills them in.
#include "platform/ImageList.h"
#include "shell/uDataMod.h"
#include "shell/uKVMain.h"

#include <QPainter>

void TKVMainFrm::File1Click() {}
void TKVMainFrm::Edit1Click() {}
void TKVMainFrm::PrintBtnClick() {}
void TKVMainFrm::Top1Click(QObject*) {}
void TKVMainFrm::MoveToolbars(bool) {}
void TKVMainFrm::Large1Click() { SetLargeButtons(Large1->isChecked()); }
void TKVMainFrm::SetLargeButtons(bool UseLarge)
{
    if (DataMod)
        ApplyButtonImages(UseLarge ? *DataMod->Buttons48 : *DataMod->Buttons24);
}
void TKVMainFrm::FullScreenBtnClick() {}
bool TKVMainFrm::HTMLToolbarCloseQuery() { return false; }
void TKVMainFrm::CreateSkinItems() {}
void TKVMainFrm::SpTBXSkinGroupItem1SkinChange() {}
void TKVMainFrm::SplitterPaint(QPainter& painter, const QRect& rect) { painter.fillRect(rect, palette().window()); }
void TKVMainFrm::Contents1Click(QObject*) {}
void TKVMainFrm::About1Click() {}
void TKVMainFrm::Exit1Click() { close(); }
