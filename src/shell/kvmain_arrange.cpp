// Window arrangement commands of the main window: toolbar place, large buttons, full-screen
// animation, toolbars that cannot be closed, skins and the skinned splitter, Help, About, Exit,
// and the enabling of the animation items when their menus open.
#include "about/uAbout.h"
#include "platform/ErrorBox.h"
#include "platform/HelpRouter.h"
#include "platform/ImageList.h"
#include "platform/Skins.h"
#include "shell/uDataMod.h"
#include "shell/uKVMain.h"
#include "shell/uVistaFuncs.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QToolBar>

#include <memory>

namespace {

// Toolbars are closed through their window's close request (a floating toolbar's close box,
// the window manager); every such request goes to the close query instead.
class ToolbarCloseGuard : public QObject {
public:
    explicit ToolbarCloseGuard(TKVMainFrm* owner) : QObject(owner), m_owner(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_owner && event->type() == QEvent::ChildAdded) {
            // Toolbars are created after this guard; watch every child as it arrives and sort
            // the toolbars out when a close request comes.
            if (QObject* child = static_cast<QChildEvent*>(event)->child())
                child->installEventFilter(this);
            return false;
        }
        if (event->type() == QEvent::Close) {
            if (auto* bar = qobject_cast<QToolBar*>(watched)) {
                bool canClose = false;
                kv::guarded(m_owner, [&] { canClose = m_owner->HTMLToolbarCloseQuery(bar); });
                if (!canClose) {
                    event->ignore();
                    return true;
                }
            }
        }
        return false;
    }

private:
    TKVMainFrm* m_owner;
};

const char kInfoPaneWidth[] = "kvInfoPaneWidth";

} // namespace

void TKVMainFrm::File1Click()
{
    printAnimation2->setEnabled(FCurrentProcess > 0);
}

void TKVMainFrm::Edit1Click()
{
    CopyFlash->setEnabled(FCurrentProcess != 0);
}

void TKVMainFrm::PrintBtnClick()
{
    PrintAnimation1->setEnabled(FCurrentProcess != 0);
}

void TKVMainFrm::Top1Click(QObject* Sender)
{
    auto* item = qobject_cast<QAction*>(Sender);
    if (!item)
        return;
    // The group has already moved the check mark when the user clicked; a call from the
    // settings comes with the mark still elsewhere. Either way the toolbars follow the item,
    // and an item whose toolbars are already in place does nothing.
    const bool toBottom = item != Top1;
    const Qt::ToolBarArea target = toBottom ? BottomDock : TopDock;
    item->setChecked(true);
    if (toolBarArea(HTMLToolbar) == target && toolBarArea(FlashToolbar) == target)
        return;
    MoveToolbars(toBottom);
}

void TKVMainFrm::MoveToolbars(bool ToBottom)
{
    const Qt::ToolBarArea target = ToBottom ? BottomDock : TopDock;
    setUpdatesEnabled(false);
    // The animation toolbar keeps the start of the row and the information toolbar follows it,
    // as in the top dock; a hidden toolbar moves all the same and stays hidden.
    for (QToolBar* bar : {FlashToolbar, HTMLToolbar}) {
        const bool hidden = bar->isHidden();
        addToolBar(target, bar);
        bar->setHidden(hidden);
    }
    setUpdatesEnabled(true);
    AlignHTMLToolbar();
}

void TKVMainFrm::Large1Click()
{
    SetLargeButtons(Large1->isChecked());
}

void TKVMainFrm::SetLargeButtons(bool UseLarge)
{
    if (DataMod)
        ApplyButtonImages(UseLarge ? *DataMod->Buttons48 : *DataMod->Buttons24);
    for (QAction* size : {Size0, Size1, Size2, Size3, Size4}) {
        if (!UseLarge) {
            size->setFont(QFont()); // 100 %: the menu's own font
            continue;
        }
        QFont f = FontMenu->font();
        if (f.pixelSize() > 0)
            f.setPixelSize(qRound(f.pixelSize() * 1.5));
        else
            f.setPointSizeF(f.pointSizeF() * 1.5);
        size->setFont(f);
    }
}

void TKVMainFrm::FullScreenBtnClick()
{
    if (FullScreenBtn->isChecked()) {
        // The information pane keeps its width while hidden, to come back at it.
        EWBPanel->setProperty(kInfoPaneWidth, EWBPanel->width());
        EWBPanel->hide(); // the splitter's handle goes with it
        HTMLToolbar->hide();
        return;
    }
    const int infoWidth = EWBPanel->property(kInfoPaneWidth).isValid()
        ? EWBPanel->property(kInfoPaneWidth).toInt() : EWBPanel->width();
    // Whatever the window's width changed by while in full screen goes to the animation pane.
    // On a window narrower than the information pane the animation pane shrinks to its minimum.
    const int leftWidth = Splitter->width() - infoWidth - Splitter->handleWidth();
    EWBPanel->show();
    Splitter->setSizes({qMax(LeftTW->minimumWidth(), leftWidth), infoWidth});
    HTMLToolbar->show();
}

bool TKVMainFrm::HTMLToolbarCloseQuery(QToolBar* Sender)
{
    if (Sender && (Sender == HTMLToolbar || Sender == FlashToolbar)) {
        // Back into the dock it last sat in.
        Qt::ToolBarArea dock = toolBarArea(Sender);
        if (dock == Qt::NoToolBarArea)
            dock = Top1->isChecked() ? TopDock : BottomDock;
        const bool hidden = Sender->isHidden();
        addToolBar(dock, Sender);
        Sender->setHidden(hidden);
    }
    return false;
}

void TKVMainFrm::CreateSkinItems()
{
    installEventFilter(new ToolbarCloseGuard(this));

    for (const QString& name : kv::skinNames()) {
        QAction* item = SpTBXSubmenuItem1->addAction(name);
        item->setObjectName(QStringLiteral("Skin_") + QString(name).remove(QLatin1Char(' ')));
        item->setCheckable(true);
        item->setChecked(name == kv::currentSkinName());
        item->setData(name);
        SpTBXSkinGroupItem1->addAction(item);
        bind(item, [name] { kv::applySkin(name); });
    }
    connect(kv::SkinManager::instance(), &kv::SkinManager::skinChanged, this, [this](const QString& name) {
        for (QAction* item : SpTBXSkinGroupItem1->actions())
            item->setChecked(item->data().toString() == name);
        kv::guarded(this, [this] { SpTBXSkinGroupItem1SkinChange(); });
    });
}

void TKVMainFrm::SpTBXSkinGroupItem1SkinChange()
{
    // Automatic colours follow a theme that only older systems have; newer ones get the blue set.
    if (kv::currentSkinName() == QLatin1String("Office 2003") && IsVistaOrLater())
        kv::setOffice2003Scheme(kv::Office2003Scheme::Blue);
    Splitter->update();
    for (int i = 0; i < Splitter->count(); ++i)
        if (QSplitterHandle* h = Splitter->handle(i))
            h->update();
}

void TKVMainFrm::SplitterPaint(QPainter& painter, const QRect& rect)
{
    kv::paintSkinElement(painter, QRect(0, 0, rect.width(), rect.height()), QStringLiteral("Splitter"),
                         kv::SkinState::Normal, true, false, true);
}

void TKVMainFrm::Contents1Click(QObject* Sender)
{
    if (!DataMod || !DataMod->HelpRouter1)
        return;
    if (Sender == Contents1)
        DataMod->HelpRouter1->ShowContents();
    else
        DataMod->HelpRouter1->HelpKeyword(QString());
}

void TKVMainFrm::About1Click()
{
    // Released when it closes, also when showing it failed.
    auto about = std::make_unique<TAboutFrm>(this);
    about->exec();
}

void TKVMainFrm::Exit1Click()
{
    close(); // through FormCloseQuery, which asks "Close program?"
}
