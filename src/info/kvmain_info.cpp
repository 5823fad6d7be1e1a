// The information pane's handlers of the main window: how the window reacts to the browser
// (links, history, context menus) and drives it (index, text size, copy, print).
#include "info/BigPic.h"
#include "info/PictureLink.h"
#include "info/html_FileUtils.h"
#include "platform/EmbeddedWB.h"
#include "platform/ErrorBox.h"
#include "platform/Errors.h"
#include "platform/PictureFile.h"
#include "platform/PrintJob.h"
#include "platform/ProgramFiles.h"
#include "shell/uKVMain.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QPointer>

#include <memory>

namespace {

// "Other" command number the browser reports when the state of the document changed as a whole.
constexpr int kUpdateCommands = -1;

// The page's title, or its address when it has none.
QString locationName(const TEmbeddedWB* ewb)
{
    const QString title = ewb->title();
    return title.isEmpty() ? ewb->LocationURL() : title;
}

} // namespace

void TKVMainFrm::EWBBeforeNavigate2(const QUrl& url, bool* Cancel)
{
    // The browser raises no event of its own when only the title changes; follow it here so
    // that the Index button always matches the page shown.
    connect(EWB, &QWebEngineView::titleChanged, this, &TKVMainFrm::EWBTitleChange,
            Qt::UniqueConnection);

    // The address as the browser holds it: escapes such as %20 stay as written (the picture
    // rule takes no decoding), only letters beyond ASCII read as themselves.
    const QString element = UrlLastElement(
        url.toString(QUrl::EncodeSpaces | QUrl::EncodeDelimiters | QUrl::EncodeReserved));
    if (kv::isPictureLink(element)) {
        // Cancelled first: the page and its history stay as they are whatever happens next.
        *Cancel = true;
        const QString relative = kv::pictureLinkFile(element);
        // A name that could leave the pictures folder shows nothing, like a missing picture.
        const QString path = relative.isEmpty() ? QString() : kv::programFile(relative);
        // The viewer's own message loop runs once the browser has finished deciding about this
        // navigation; a nested loop inside the browser's decision is not safe.
        QPointer<TKVMainFrm> self(this);
        QMetaObject::invokeMethod(this, [self, path] {
            if (!self)
                return;
            kv::guarded(self, [&] {
                std::unique_ptr<TBigPicFrm> viewer(new TBigPicFrm(self));
                viewer->ShowPicture(path);
                viewer->exec();
            });
        }, Qt::QueuedConnection);
        return;
    }
    const int n = ProcessOfPage(element);
    if (n != FCurrentProcess)
        ShowProcess(n);
}

void TKVMainFrm::EWBCommandStateChange(int Command, bool Enable)
{
    if (Command == TEmbeddedWB::CSC_NAVIGATEFORWARD)
        FwdBtn->setEnabled(Enable);
    else if (Command == TEmbeddedWB::CSC_NAVIGATEBACK)
        BackBtn->setEnabled(Enable);
    IndexBtn->setEnabled(!locationName(EWB).contains(QLatin1String("index"), Qt::CaseSensitive));
}

void TKVMainFrm::EWBTitleChange(const QString&)
{
    kv::guarded(this, [this] { EWBCommandStateChange(kUpdateCommands, true); });
}

void TKVMainFrm::EWBShowContextMenu(int kind, const QPoint& globalPos, const QUrl& imageUrl,
                                    bool* handled)
{
    *handled = true;
    FPicturePath.clear();
    if (kind == TEmbeddedWB::CONTEXT_MENU_IMAGE) {
        // Only a picture that is a file of this computer can be copied; any other (a remote
        // address, a picture made by the page) gets no menu at all.
        if (!imageUrl.isValid() || imageUrl.isEmpty())
            return;
        const QString path = kv::urlToNativePath(UrlToFilePath(imageUrl.toString()));
        if (kv::fileExists(path)) {
            FPicturePath = path;
            PicPopUp->popup(globalPos);
        }
        return;
    }
    if (kind == TEmbeddedWB::CONTEXT_MENU_TEXTSELECT) {
        // Selected text gets the browser's own menu, without the entries that would leave the
        // pane (page source, saving, the inspector).
        // The browser builds that menu from the request it has just reported; without one
        // there is nothing to show.
        if (!EWB->lastContextMenuRequest())
            return;
        QMenu* menu = EWB->createStandardContextMenu();
        for (QWebEnginePage::WebAction hidden :
             {QWebEnginePage::ViewSource, QWebEnginePage::SavePage, QWebEnginePage::InspectElement,
              QWebEnginePage::OpenLinkInNewWindow, QWebEnginePage::OpenLinkInNewTab,
              QWebEnginePage::OpenLinkInNewBackgroundTab, QWebEnginePage::DownloadLinkToDisk}) {
            if (QAction* a = EWB->pageAction(hidden))
                menu->removeAction(a);
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPos);
        return;
    }
    // Anything else: no menu.
}

void TKVMainFrm::FwdBtnClick(QObject* Sender)
{
    if (Sender == FwdBtn)
        EWB->GoForward();
    else if (Sender == BackBtn)
        EWB->GoBack();
}

void TKVMainFrm::IndexBtnClick()
{
    const QString index = kv::programFile(QStringLiteral("html\\index.html"));
    if (kv::fileExists(index))
        EWB->NavigateToPath(index);
}

void TKVMainFrm::FontBtnClick()
{
    for (QAction* item : FontMenu->actions()) {
        if (item->isSeparator())
            continue;
        item->setChecked(item->data().toInt() == FFontSize);
    }
}

void TKVMainFrm::size0Click(QObject* Sender)
{
    auto* item = qobject_cast<QAction*>(Sender);
    if (!item)
        return;
    FFontSize = item->data().toInt();
    EWB->SetTextSize(FFontSize);
}

void TKVMainFrm::CopyTextClick()
{
    // The whole page goes, whatever was selected, and nothing is left selected afterwards.
    EWB->SelectAll();
    EWB->CopySelection();
    EWB->ClearSelection();
}

void TKVMainFrm::CopyImage1Click()
{
    if (!kv::fileExists(FPicturePath))
        return;
    QString why;
    const QImage picture = kv::readPictureFile(kv::resolveCaseInsensitive(FPicturePath), &why);
    if (picture.isNull())
        throw kv::Error(tr("Cannot copy the picture %1: %2").arg(QFileInfo(FPicturePath).fileName(), why));
    QGuiApplication::clipboard()->setImage(picture);
}

void TKVMainFrm::PrintHTML1Click()
{
    // Only a loaded page can be printed; an empty pane has nothing to preview.
    const QUrl shown = EWB->url();
    if (shown.isEmpty() || shown.scheme() == QLatin1String("about"))
        return;
    kv::PrintJob::previewWebPage(this, EWB->page(),
                                 {locationName(EWB), shown.toDisplayString(), QDate::currentDate()});
}
