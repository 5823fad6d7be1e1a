// The information pane's handlers of the main window.
// Placeholder bodies: the information pane fills them in.
#include "info/html_FileUtils.h"
#include "platform/EmbeddedWB.h"
#include "platform/ProgramFiles.h"
#include "shell/uKVMain.h"

#include <QAction>

void TKVMainFrm::EWBBeforeNavigate2(const QUrl& url, bool* Cancel)
{
    Q_UNUSED(Cancel);
    const int n = ProcessOfPage(UrlLastElement(url.toString()));
    if (n != FCurrentProcess)
        ShowProcess(n);
}

void TKVMainFrm::EWBCommandStateChange(int Command, bool Enable)
{
    if (Command == TEmbeddedWB::CSC_NAVIGATEFORWARD)
        FwdBtn->setEnabled(Enable);
    else if (Command == TEmbeddedWB::CSC_NAVIGATEBACK)
        BackBtn->setEnabled(Enable);
}

void TKVMainFrm::EWBShowContextMenu(int, const QPoint&, const QUrl&, bool* handled) { *handled = true; }

void TKVMainFrm::FwdBtnClick(QObject* Sender)
{
    if (Sender == FwdBtn)
        EWB->GoForward();
    else
        EWB->GoBack();
}

void TKVMainFrm::IndexBtnClick() { EWB->NavigateToPath(FHtmlDir + QStringLiteral("index.html")); }
void TKVMainFrm::FontBtnClick() {}
void TKVMainFrm::size0Click(QObject* Sender)
{
    if (auto* a = qobject_cast<QAction*>(Sender)) {
        FFontSize = a->data().toInt();
        EWB->SetTextSize(FFontSize);
    }
}
void TKVMainFrm::CopyTextClick() {}
void TKVMainFrm::CopyImage1Click() {}
void TKVMainFrm::PrintHTML1Click() {}
