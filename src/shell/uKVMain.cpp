/*
 * Builds the main window: an animation pane and an information pane on either side of a splitter,
 * with menus, two toolbars and a status bar around them. The constructor creates the widgets first
 * and then runs FormCreate, which loads the splash picture, the start page and the stored
 * settings. The first show event runs FormShow for the work that needs real sizes. Closing asks
 * for confirmation, and the destructor saves the settings. Menu and toolbar commands run inside
 * kv::guarded, so a failing handler is stopped at that boundary.
 */
#include "shell/uKVMain.h"

#include "info/ProcessCatalogue.h"
#include "platform/Accessibility.h"
#include "platform/Dialogs.h"
#include "platform/EmbeddedWB.h"
#include "platform/ErrorBox.h"
#include "platform/ImageList.h"
#include "platform/PictureWidget.h"
#include "platform/ProgramFiles.h"
#include "platform/Rounding.h"
#include "shell/SplashFit.h"
#include "shell/WorkArea.h"
#include "shell/uDataMod.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TKVMainFrm* KVMainFrm = nullptr;

// The program-wide largest picture height of the viewer, as a share of the main window height.
float MaxPictureHeight = 0.75f;

void TToolWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The widget already has its new size here, so the slot connected in createPanes can read
    // rect() directly.
    emit resized();
}

namespace {
// Leaves the painting to the splitter's onPaint and falls back to the palette's window colour
// while none is set. The callback is looked up at each paint, so it may be assigned after the
// handle was created.
class PaintedHandle : public QSplitterHandle {
public:
    PaintedHandle(Qt::Orientation o, TKVSplitter* parent) : QSplitterHandle(o, parent), m_owner(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_owner->onPaint)
            m_owner->onPaint(p, rect());
        else
            p.fillRect(rect(), palette().window());
    }

private:
    TKVSplitter* m_owner;
};
} // namespace

namespace {
// Runs a function after the watched widget was resized (once the event has been handled).
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> f) : QObject(parent), m_f(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The watcher is the timer's context object, so a pending call is dropped if the watcher
        // is destroyed first. Two resizes in a row queue two calls, so the function must bear
        // being repeated.
        if (e->type() == QEvent::Resize)
            QTimer::singleShot(0, this, [this] { m_f(); });
        // False lets the event go on to the watched widget, which still has to handle its own
        // resize.
        return false;
    }

private:
    std::function<void()> m_f;
};
} // namespace

QSplitterHandle* TKVSplitter::createHandle() { return new PaintedHandle(orientation(), this); }

// KVMainFrm is set first, so code that runs while the components are being built can already reach
// the window. FormCreate comes last because it works on the panes and toolbars that
// createComponents makes.
TKVMainFrm::TKVMainFrm(QWidget* parent) : QMainWindow(parent)
{
    KVMainFrm = this;
    createComponents();
    // Failures of FormCreate end it at that step; start-up goes on with what it has.
    kv::guarded(this, [this] { FormCreate(); });
}

TKVMainFrm::~TKVMainFrm()
{
    // QWidget deletes the child widgets only after this body has run, so FormDestroy can still use
    // them. The guard gets no parent window, as this one is going away.
    kv::guarded(nullptr, [this] { FormDestroy(); });
    // Cleared only while it still points here, so destroying one window does not unregister
    // another that took its place.
    if (KVMainFrm == this)
        KVMainFrm = nullptr;
}

// The connection has this window as its context and ends with it. A checkable action has already
// changed its mark when triggered arrives, so a handler reads the new state, not the old one.
void TKVMainFrm::bind(QAction* action, std::function<void()> handler)
{
    connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] {
        kv::guarded(this, handler);
    });
}

void TKVMainFrm::createComponents()
{
    setObjectName(QStringLiteral("KVMainFrm"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    resize(631, 512);
    // The order matters: createToolbars ends with describePanes, which names the panes and the
    // menu bar and takes File1 for its shortcut, so both must exist by then.
    createPanes();
    createMenus();
    createToolbars();
}

void TKVMainFrm::createPanes()
{
    Splitter = new TKVSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(4);
    Splitter->setOpaqueResize(true); // the panes follow the mouse while dragging
    // Dragging stops at a pane's minimum width instead of folding the pane away. With the minimum
    // of 1 set below, the animation pane can become very narrow but does not vanish.
    Splitter->setChildrenCollapsible(false);
    Splitter->onPaint = [this](QPainter& p, const QRect& r) { SplitterPaint(p, r); };

    LeftTW = new TToolWindow(Splitter);
    LeftTW->setObjectName(QStringLiteral("LeftTW"));
    LeftTW->setMinimumWidth(1);
    // The lambda reads FlashPanel when it runs, so it can be connected before the panel is created
    // below. LeftTW has no layout, which is why the panel's geometry is set by hand before the
    // splash is refitted.
    connect(LeftTW, &TToolWindow::resized, this, [this] {
        FlashPanel->setGeometry(LeftTW->rect()); // the panel fills the pane
        kv::guarded(this, [this] { LeftTWResize(LeftTW); });
    });
    FlashPanel = new QFrame(LeftTW);
    FlashPanel->setObjectName(QStringLiteral("FlashPanel"));
    FlashPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    FlashPanel->setLineWidth(1);
    auto* flashLayout = new QVBoxLayout(FlashPanel);
    flashLayout->setContentsMargins(1, 1, 1, 1);
    Flash = new TFlashPlayerControl(FlashPanel);
    Flash->setObjectName(QStringLiteral("Flash"));
    flashLayout->addWidget(Flash);
    ConnectFlash();

    EWBPanel = new QFrame(Splitter);
    EWBPanel->setObjectName(QStringLiteral("EWBPanel"));
    EWBPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* ewbLayout = new QVBoxLayout(EWBPanel);
    ewbLayout->setContentsMargins(1, 1, 1, 1);
    EWB = new TEmbeddedWB(EWBPanel);
    EWB->setObjectName(QStringLiteral("EWB"));
    ewbLayout->addWidget(EWB);
    // The answer comes back through the cancel pointer, so this connection has to stay direct. If
    // it were queued, the handler would write only after the emitter had gone on.
    connect(EWB, &TEmbeddedWB::BeforeNavigate2, this, [this](const QUrl& url, bool* cancel) {
        kv::guarded(this, [&] { EWBBeforeNavigate2(url, cancel); });
    });
    connect(EWB, &TEmbeddedWB::CommandStateChange, this, [this](int command, bool enable) {
        kv::guarded(this, [&] { EWBCommandStateChange(command, enable); });
    });
    connect(EWB, &TEmbeddedWB::ShowContextMenu, this,
            [this](int kind, const QPoint& pos, const QUrl& image, bool* handled) {
                kv::guarded(this, [&] { EWBShowContextMenu(kind, pos, image, handled); });
            });

    // Added in this order, the animation pane is index 0 and the information pane index 1. The
    // stretch factors, the sizes and handle(1) in AlignHTMLToolbar count on that.
    Splitter->addWidget(LeftTW);
    Splitter->addWidget(EWBPanel);
    // Stretch 0 lets the animation pane keep its width when the window is resized, while the
    // information pane takes up the difference.
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    // 302 and 325 pixels plus the 4-pixel handle add up to the 631 set in createComponents.
    // FormCreate replaces this split with half the window's width, unless it fails before that
    // step.
    Splitter->setSizes({302, 631 - 302 - 4});
    setCentralWidget(Splitter);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("Statusbar"));
    bar->setSizeGripEnabled(true);
    StatusLabel = new QLabel(bar);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setMinimumHeight(20);
    bar->addWidget(StatusLabel, 1);
    setStatusBar(bar);

    PicPopUp = new QMenu(this);
    PicPopUp->setObjectName(QStringLiteral("PicPopUp"));
    CopyImage1 = PicPopUp->addAction(tr("Copy picture to clipboard"));
    CopyImage1->setObjectName(QStringLiteral("CopyImage1"));
    bind(CopyImage1, [this] { CopyImage1Click(); });
}

void TKVMainFrm::createMenus()
{
    menuToolbar = new QMenuBar(this);
    menuToolbar->setObjectName(QStringLiteral("menuToolbar"));
    setMenuBar(menuToolbar);
    auto named = [](QAction* a, const char* name) {
        a->setObjectName(QLatin1String(name));
        return a;
    };
    // The handlers run just before a menu opens, which is the moment to bring its items up to
    // date. The handler is captured by copy because the parameter is gone when the signal comes.
    auto guardShow = [this](QMenu* menu, std::function<void()> handler) {
        connect(menu, &QMenu::aboutToShow, this, [this, handler] { kv::guarded(this, handler); });
    };

    File1 = menuToolbar->addMenu(tr("File"));
    File1->setObjectName(QStringLiteral("File1"));
    guardShow(File1, [this] { File1Click(); });
    PrintHTML2 = named(File1->addAction(tr("Print information text")), "PrintHTML2");
    bind(PrintHTML2, [this] { PrintHTML1Click(); });
    printAnimation2 = named(File1->addAction(tr("Print animation")), "printAnimation2");
    bind(printAnimation2, [this] { PrintAnimation1Click(); });
    TBXSeparatorItem2 = named(File1->addSeparator(), "TBXSeparatorItem2");
    Exit1 = named(File1->addAction(tr("Exit")), "Exit1");
    bind(Exit1, [this] { Exit1Click(); });

    Edit1 = menuToolbar->addMenu(tr("Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    guardShow(Edit1, [this] { Edit1Click(); });
    CopyFlash = named(Edit1->addAction(tr("Copy animation")), "CopyFlash");
    bind(CopyFlash, [this] { CopyFlashClick(); });
    CopyText = named(Edit1->addAction(tr("Copy text")), "CopyText");
    CopyText->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    bind(CopyText, [this] { CopyTextClick(); });
    SelectAll = named(Edit1->addAction(tr("Select all")), "SelectAll");
    SelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // "Select all" selects the whole information page, which is what the item promises.
    bind(SelectAll, [this] { EWB->SelectAll(); });

    Toolbars1 = menuToolbar->addMenu(tr("Toolbars"));
    Toolbars1->setObjectName(QStringLiteral("Toolbars1"));
    ToolbarsGroup = new QActionGroup(this);
    ToolbarsGroup->setExclusive(true);
    Top1 = named(Toolbars1->addAction(tr("Toolbars at top")), "Top1");
    Top1->setCheckable(true);
    Top1->setChecked(true);
    Bottom1 = named(Toolbars1->addAction(tr("Toolbars at bottom")), "Bottom1");
    Bottom1->setCheckable(true);
    ToolbarsGroup->addAction(Top1);
    ToolbarsGroup->addAction(Bottom1);
    // Both items call one handler and pass themselves as the sender. In an exclusive group
    // triggered also fires when the item already ticked is chosen, so Top1Click can be called for
    // the dock already in use.
    bind(Top1, [this] { Top1Click(Top1); });
    bind(Bottom1, [this] { Top1Click(Bottom1); });
    Large1 = named(Toolbars1->addAction(tr("Use large buttons")), "Large1");
    Large1->setCheckable(true); // AutoCheck: the mark toggles before the handler runs
    bind(Large1, [this] { Large1Click(); });

    Test1 = menuToolbar->addMenu(tr("Tests"));
    Test1->setObjectName(QStringLiteral("Test1"));
    Alltopics1 = named(Test1->addAction(tr("All topics")), "Alltopics1");
    bind(Alltopics1, [this] { Alltopics1Click(Alltopics1); });

    SpTBXSubmenuItem1 = menuToolbar->addMenu(tr("Appearance"));
    SpTBXSubmenuItem1->setObjectName(QStringLiteral("SpTBXSubmenuItem1"));
    SpTBXSkinGroupItem1 = new QActionGroup(this);
    SpTBXSkinGroupItem1->setObjectName(QStringLiteral("SpTBXSkinGroupItem1"));
    SpTBXSkinGroupItem1->setExclusive(true);
    CreateSkinItems();

    help1 = menuToolbar->addMenu(tr("Help"));
    help1->setObjectName(QStringLiteral("help1"));
    Contents1 = named(help1->addAction(tr("Contents")), "Contents1");
    bind(Contents1, [this] { Contents1Click(Contents1); });
    Search1 = named(help1->addAction(tr("Search for help on")), "Search1");
    bind(Search1, [this] { Contents1Click(Search1); });
    SpTBXSeparatorItem1 = named(help1->addSeparator(), "SpTBXSeparatorItem1");
    About1 = named(help1->addAction(tr("About")), "About1");
    bind(About1, [this] { About1Click(); });
}

void TKVMainFrm::createToolbars()
{
    // The hint serves twice: as the tooltip, and as the status tip that Qt sends as an event and
    // event() writes into StatusLabel.
    auto item = [this](QToolBar* bar, const char* name, const QString& caption, const QString& hint) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };

    HTMLToolbar = new QToolBar(tr("Information"), this);
    HTMLToolbar->setObjectName(QStringLiteral("HTMLToolbar"));
    HTMLToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    HTMLToolbar->setFloatable(false);
    // An empty widget ahead of the buttons. It starts at width 0, and AlignHTMLToolbar widens it
    // to push the buttons to the right.
    HTMLToolbarSpacer = new QWidget(HTMLToolbar);
    HTMLToolbarSpacer->setObjectName(QStringLiteral("HTMLToolbarSpacer"));
    HTMLToolbarSpacer->setFixedWidth(0);
    HTMLToolbar->addWidget(HTMLToolbarSpacer);
    IndexBtn = item(HTMLToolbar, "IndexBtn", tr("Index"), tr("Index of topics"));
    bind(IndexBtn, [this] { IndexBtnClick(); });
    FwdBtn = item(HTMLToolbar, "FwdBtn", tr("Foward"), tr("Move forward"));
    bind(FwdBtn, [this] { FwdBtnClick(FwdBtn); });
    BackBtn = item(HTMLToolbar, "BackBtn", tr("Back"), tr("Move back"));
    bind(BackBtn, [this] { FwdBtnClick(BackBtn); });
    CopyBtn = item(HTMLToolbar, "CopyBtn", tr("Copy"), tr("Copy selected text"));
    bind(CopyBtn, [this] { CopyTextClick(); });

    FontMenu = new QMenu(this);
    FontMenu->setObjectName(QStringLiteral("FontMenu"));
    const char* sizeNames[] = {"Size0", "Size1", "Size2", "Size3", "Size4"};
    const char* sizeCaptions[] = {QT_TR_NOOP("Smallest"), QT_TR_NOOP("Small"), QT_TR_NOOP("Medium"),
                                  QT_TR_NOOP("Large"), QT_TR_NOOP("Largest")};
    // Pointers to the members let one loop fill Size0 to Size4, so the three arrays must keep the
    // same order. For i = 2 the loop makes the Medium item, names it Size2, gives it 2 as its data
    // and stores it in Size2.
    QAction** sizes[] = {&Size0, &Size1, &Size2, &Size3, &Size4};
    for (int i = 0; i < 5; ++i) {
        QAction* a = FontMenu->addAction(tr(sizeCaptions[i]));
        a->setObjectName(QLatin1String(sizeNames[i]));
        a->setData(i); // Tag
        a->setCheckable(true);
        *sizes[i] = a;
        bind(a, [this, a] { size0Click(a); });
    }
    FontBtn = item(HTMLToolbar, "FontBtn", QString(), tr("Font options"));
    FontBtn->setMenu(FontMenu);
    // With the InstantPopup mode set below, pressing the button opens the menu and does not
    // trigger the action. The handler therefore hangs on the menu's aboutToShow; PrintBtn works
    // the same way.
    connect(FontMenu, &QMenu::aboutToShow, this, [this] { kv::guarded(this, [this] { FontBtnClick(); }); });

    PrintMenu = new QMenu(this);
    PrintMenu->setObjectName(QStringLiteral("PrintMenu"));
    PrintAnimation1 = PrintMenu->addAction(tr("Print animation"));
    PrintAnimation1->setObjectName(QStringLiteral("PrintAnimation1"));
    bind(PrintAnimation1, [this] { PrintAnimation1Click(); });
    PrintHTML1 = PrintMenu->addAction(tr("Print text"));
    PrintHTML1->setObjectName(QStringLiteral("PrintHTML1"));
    bind(PrintHTML1, [this] { PrintHTML1Click(); });
    PrintBtn = item(HTMLToolbar, "PrintBtn", QString(), tr("Print options"));
    PrintBtn->setMenu(PrintMenu);
    connect(PrintMenu, &QMenu::aboutToShow, this, [this] { kv::guarded(this, [this] { PrintBtnClick(); }); });
    for (QAction* a : {FontBtn, PrintBtn}) {
        // Popup mode and hover state belong to the tool button that the toolbar made for the
        // action, not to the action itself, hence the lookup.
        auto* button = qobject_cast<QToolButton*>(HTMLToolbar->widgetForAction(a));
        if (!button)
            continue;
        button->setPopupMode(QToolButton::InstantPopup);
        // While its menu is open the button never hears the mouse leave; when the menu closes
        // elsewhere it would stay lit as if the mouse were still on it.
        connect(a->menu(), &QMenu::aboutToHide, button, [button] {
            // The zero timer lets the menu finish closing before the mouse position is tested. If
            // the mouse is still over the button, the highlight is right and stays.
            QTimer::singleShot(0, button, [button] {
                if (!button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
                    button->setAttribute(Qt::WA_UnderMouse, false);
                    button->update();
                }
            });
        });
    }

    FlashToolbar = new QToolBar(tr("Animation"), this);
    FlashToolbar->setObjectName(QStringLiteral("FlashToolbar"));
    FlashToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FlashToolbar->setFloatable(false);
    StartBtn = item(FlashToolbar, "StartBtn", tr("Start"), tr("Run the whole animation"));
    bind(StartBtn, [this] { StartBtnClick(); });
    StopBtn = item(FlashToolbar, "StopBtn", tr("Stop"), tr("Stop then animation"));
    bind(StopBtn, [this] { StopBtnClick(); });
    ResetBtn = item(FlashToolbar, "ResetBtn", tr("Reset"), tr("Reset to the start"));
    bind(ResetBtn, [this] { ResetBtnClick(); });
    FullScreenBtn = item(FlashToolbar, "FullScreenBtn", tr("Full screen"),
                         tr("Show full screen animation"));
    FullScreenBtn->setCheckable(true); // AutoCheck, GroupIndex 1: its own group of one
    bind(FullScreenBtn, [this] { FullScreenBtnClick(); });
    TBXSeparatorItem1 = FlashToolbar->addSeparator();
    TBXSeparatorItem1->setObjectName(QStringLiteral("TBXSeparatorItem1"));
    // Captions, names and data count the steps from 1, while stages starts at 0. For k = 2 the
    // action is named stage3, reads "Step 3", carries 3 as its data and is held by both stage3 and
    // stages[2].
    QAction** stageFields[] = {&stage1, &stage2, &stage3, &stage4, &stage5};
    for (int k = 0; k < 5; ++k) {
        QAction* a = FlashToolbar->addAction(tr("Step %1").arg(k + 1));
        a->setObjectName(QStringLiteral("stage%1").arg(k + 1));
        a->setData(k + 1); // Tag
        *stageFields[k] = a;
        stages[k] = a;
        bind(a, [this, a] { stage1Click(a); });
    }
    // A hidden animation toolbar takes no room in the row, so the spacer has to be worked out
    // again when the toolbar appears or disappears.
    connect(FlashToolbar, &QToolBar::visibilityChanged, this, [this] { AlignHTMLToolbar(); });
    // Whenever the animation toolbar changes its width (another process with other steps, large
    // buttons), the information toolbar is put back above its pane.
    FlashToolbar->installEventFilter(new ResizeWatcher(FlashToolbar, [this] { AlignHTMLToolbar(); }));
    // Only the two docks the program has: a toolbar dragged elsewhere would leave "Toolbars at
    // top/bottom" telling something untrue.
    for (QToolBar* bar : {HTMLToolbar, FlashToolbar})
        bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);

    // The animation toolbar is added first and so stands before the information toolbar in their
    // shared row. AlignHTMLToolbar relies on this when it subtracts the animation toolbar's width.
    addToolBar(TopDock, FlashToolbar);
    addToolBar(TopDock, HTMLToolbar);
    // Qt shows the actions' status tips in the status bar itself; the hint event does it here.
    for (QToolBar* bar : {HTMLToolbar, FlashToolbar})
        bar->toggleViewAction()->setEnabled(false);
    describePanes();
}

void TKVMainFrm::describePanes()
{
    HTMLToolbar->setAccessibleName(tr("Information toolbar"));
    FlashToolbar->setAccessibleName(tr("Animation toolbar"));
    for (QToolBar* bar : {HTMLToolbar, FlashToolbar})
        kv::describeToolbarButtons(bar);
    menuToolbar->setAccessibleName(tr("Menu bar"));
    LeftTW->setAccessibleName(tr("Animation pane"));
    Flash->setAccessibleName(tr("Animation"));
    Flash->setAccessibleDescription(tr("No process chosen yet"));
    // The animation can be reached with Tab, so its step is read out when it changes.
    Flash->setFocusPolicy(Qt::TabFocus);
    EWBPanel->setAccessibleName(tr("Information pane"));
    EWB->setAccessibleName(tr("Information page"));
    EWB->setAccessibleDescription(tr("The page about the plastics processes; its links lead to the "
                                     "processes and enlarge their pictures."));
    Splitter->setAccessibleName(tr("Divider between the animation and the information"));
    StatusLabel->setAccessibleName(tr("Hint"));
    // F10 opens the menus from the keyboard, whatever the style does with the Alt key.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        menuToolbar->setFocus(Qt::MenuBarFocusReason);
        menuToolbar->setActiveAction(File1->menuAction());
    });
    // Tab goes through the toolbars in the order they are shown, then on to the panes in the
    // order the window holds them (the page, then the animation, then back to the toolbars).
    QWidget* previous = nullptr;
    for (QToolBar* bar : {FlashToolbar, HTMLToolbar}) {
        for (QAction* action : bar->actions()) {
            QWidget* button = bar->widgetForAction(action);
            // Entries without a widget or without keyboard focus, such as the spacer, stay out of
            // the chain. previous is left alone for them, so the next button is linked to the last
            // one that counted.
            if (!button || button->focusPolicy() == Qt::NoFocus)
                continue;
            if (previous)
                setTabOrder(previous, button);
            previous = button;
        }
    }
}

QMenu* TKVMainFrm::createPopupMenu()
{
    return nullptr; // the toolbars cannot be hidden or closed
}

bool TKVMainFrm::event(QEvent* e)
{
    // QMainWindow would show the tip as a temporary status bar message, which hides StatusLabel
    // while it lasts. Returning true ends the handling here. An empty tip, sent when the mouse
    // leaves an item, clears the label.
    if (e->type() == QEvent::StatusTip) {
        ShowHintInStatus(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void TKVMainFrm::ShowHintInStatus(const QString& hint) { StatusLabel->setText(hint); }

void TKVMainFrm::ApplyButtonImages(const TPngImageList& images)
{
    struct Pic { QAction* action; int index; };
    // The numbers are positions in the picture list, which TDataMod sorts by file name, so one
    // table serves both sizes. They do not follow the button order: forward is 2 and back is 1.
    // Adding a picture file can shift them.
    const Pic pics[] = {{IndexBtn, 0}, {FwdBtn, 2},  {BackBtn, 1},   {CopyBtn, 5},
                        {FontBtn, 3},  {PrintBtn, 6}, {StartBtn, 8}, {StopBtn, 7},
                        {ResetBtn, 10}, {FullScreenBtn, 9}, {stage1, 16}, {stage2, 17},
                        {stage3, 18}, {stage4, 19}, {stage5, 20}};
    for (const Pic& p : pics)
        p.action->setIcon(images.icon(p.index));
    // Without this the toolbars would go on drawing at their previous icon size, and larger
    // pictures would be scaled down to it.
    const QSize size(images.pixelSize(), images.pixelSize());
    HTMLToolbar->setIconSize(size);
    FlashToolbar->setIconSize(size);
}

void TKVMainFrm::AlignHTMLToolbar()
{
    if (!HTMLToolbarSpacer || !Splitter)
        return;
    // The information toolbar starts above the information pane; when the animation toolbar
    // shares its row it takes the room before it.
    int target = Splitter->handle(1) ? Splitter->handle(1)->geometry().left() : LeftTW->width();
    int room = width();
    if (FlashToolbar->isVisible() && toolBarArea(FlashToolbar) == toolBarArea(HTMLToolbar)) {
        // Both values are counted from where the information toolbar starts, so the animation
        // toolbar's width comes off each. The size hint is used because the row may not have been
        // laid out again yet.
        target -= FlashToolbar->sizeHint().width();
        room -= FlashToolbar->sizeHint().width();
    }
    // Never push the toolbar's own buttons into the overflow menu: the spacer gives way first.
    const int buttons = HTMLToolbar->sizeHint().width() - HTMLToolbarSpacer->width();
    // With a window 1000 wide, the handle at 500, a 300-wide animation toolbar in the same row and
    // 400 of buttons, target is 200 and room 700. The limit is 700 - 400 - 8 = 292, so the spacer
    // becomes 196. In a 700-wide window room is 400, the limit drops to 0 and the spacer
    // disappears.
    const int spacer = qBound(0, target - 4, qMax(0, room - buttons - 8));
    // Stopping at an unchanged width also ends the round in which a new spacer resizes the
    // animation toolbar and the ResizeWatcher calls back here.
    if (spacer == HTMLToolbarSpacer->width())
        return;
    HTMLToolbarSpacer->setFixedWidth(spacer);
    // The toolbar keeps its own size (it takes the rest of its row), so nothing else would make
    // it lay its buttons out again behind the wider or narrower spacer.
    if (QLayout* buttonsLayout = HTMLToolbar->layout()) {
        buttonsLayout->invalidate();
        buttonsLayout->activate();
    }
}

// FCreateSteps is raised after each step, so when an exception ends the method it still holds the
// last step that finished. A value of 7, for example, means that loading the splash failed.
void TKVMainFrm::FormCreate()
{
    FCreateSteps = 0;
    FFontSize = 2;
    FCreateSteps = 1;
    FTextBackground = QStringLiteral("#FFFFFF");
    FCreateSteps = 2;
    // FHtmlDir has to end in a separator, because relative names such as Images/Splash.png are
    // appended to it directly.
    FHtmlDir = kv::programFile(QStringLiteral("HTML\\"));
    FCreateSteps = 3;
    FQuestionFile = kv::programFile(QStringLiteral("questions\\kelvora.qx"));
    FCreateSteps = 4;
    setWindowTitle(QStringLiteral("Kelvora"));
    FCreateSteps = 5;
    // Step 6, the hint event, is the status-tip event handled in event().
    FCreateSteps = 6;
    // Hiding the player's panel and its toolbar leaves the animation pane to the splash picture.
    FlashPanel->hide();
    FlashToolbar->hide();
    FCreateSteps = 7;

    const QString splash = kv::resolveCaseInsensitive(FHtmlDir + QStringLiteral("Images/Splash.png"));
    if (kv::fileExists(splash)) {
        FSplash = new TImage32(); // without owner: whoever releases it clears the field
        FSplash->setObjectName(QStringLiteral("FSplash"));
        FSplash->setParent(LeftTW);
        FSplash->SetAutoSize(true);
        FSplash->LoadFromFile(splash); // scaled displays are Lanczos-resampled by the control
        // A widget stays hidden after setParent until it is shown explicitly.
        FSplash->show();
    }
    FCreateSteps = 8;

    const QString index = kv::resolveCaseInsensitive(FHtmlDir + QStringLiteral("index.html"));
    if (kv::fileExists(index))
        EWB->NavigateToPath(index);
    FCreateSteps = 9;

    BuildTestsMenu();
    FCreateSteps = 10;

    EWB->SetTextSize(FFontSize);
    FCreateSteps = 11;

    ReadIniFile();
    FCreateSteps = 12;

    // FSettingsLoaded becomes true whether LoadSettings restored anything or not. It stays false
    // only when this call or an earlier step threw, and FormDestroy then saves nothing. Without
    // restored settings the window is placed on the work area instead.
    const bool restored = LoadSettings();
    FSettingsLoaded = true;
    if (restored)
        SetAnimationPaneWidth(kv::divTrunc(frameGeometry().width(), 2));
    else
        PlaceOnWorkArea();
    FCreateSteps = 13;
}

void TKVMainFrm::PlaceOnWorkArea()
{
    QRect area;
    if (kv::queryWorkArea(area)) {
        SetOuterBounds(area); // the frame, title bar included, fills the work area
    } else {
        // Adding the flag to the current state keeps the window's other state bits.
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // The frame width is read only after the window was placed. The division drops the remainder:
    // an outer width of 1281 gives a pane of 640.
    SetAnimationPaneWidth(kv::divTrunc(frameGeometry().width(), 2));
}

void TKVMainFrm::SetAnimationPaneWidth(int w)
{
    // Before the window is shown neither its layout nor its frame is final: the half width is
    // taken again from the outer width then.
    m_pendingHalfWidth = !isVisible();
    // A splitter that has not been laid out may have no width yet, so the window's own width
    // stands in. For a total of 1000 and w = 500 the panes get 500 and 496, with 4 left for the
    // handle. qMax keeps the information pane at 1 or more when w uses up the whole width.
    const int total = Splitter->width() > 0 ? Splitter->width() : width();
    Splitter->setSizes({w, qMax(1, total - w - Splitter->handleWidth())});
    // LeftTW is resized directly as well, so its width() gives the new value even if the splitter
    // has not arranged its panes yet.
    LeftTW->resize(w, LeftTW->height());
}

void TKVMainFrm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Show events come again after the window was hidden or minimised; m_shown keeps the start-up
    // work to the first one.
    if (!m_shown) {
        m_shown = true;
        if (m_pendingHalfWidth) {
            // Activating the layout first gives the splitter its real width, which the next call
            // divides. The window counts as visible by now, so that call also resets
            // m_pendingHalfWidth.
            layout()->activate();
            SetAnimationPaneWidth(kv::divTrunc(frameGeometry().width(), 2));
        }
        kv::guarded(this, [this] { FormShow(); });
    }
}

void TKVMainFrm::FormShow()
{
    // Large buttons come before the alignment, because the toolbar widths measured there depend on
    // the button size.
    if (Large1->isChecked())
        SetLargeButtons(true);
    LeftTWResize(nullptr);
    AlignHTMLToolbar();
    SetupHelp();
}

void TKVMainFrm::SetupHelp()
{
    const QString helpFile = kv::programFile(QStringLiteral("Help\\Kelvora.chm"));
    // DataMod is created after this window's constructor has finished, so this work is done from
    // FormShow and still checks the pointer. The router receives the path even when the file is
    // missing. Without a router, HTML Help or the file, Contents and Search are greyed out, and
    // this method does not enable them again.
    if (DataMod && DataMod->HelpRouter1) {
        DataMod->HelpRouter1->SetHelpFile(helpFile);
        DataMod->HelpRouter1->SetOwnerWindow(this);
    }
    if (DataMod && DataMod->HelpRouter1 && DataMod->HelpRouter1->HtmlHelpAvailable() && kv::fileExists(helpFile)) {
        DataMod->HelpRouter1->helpType = THelpRouter::htHTMLhelp;
    } else {
        Contents1->setEnabled(false);
        Search1->setEnabled(false);
    }
}

void TKVMainFrm::LeftTWResize(QObject*)
{
    // Resizes can arrive before FormCreate has loaded the splash, or when there is no splash file
    // at all; then there is nothing to fit.
    if (!FSplash || FSplash->BitmapEmpty())
        return;
    const QImage& bmp = FSplash->Bitmap();
    const kv::SplashPlacement fit = kv::fitSplash(LeftTW->width(), LeftTW->height(), bmp.width(), bmp.height());
    FSplash->SetAutoSize(fit.autoSize);
    FSplash->SetScaleMode(fit.scaled ? TImage32::ScaleMode::Resize : TImage32::ScaleMode::Normal);
    // The geometry is set last, so the bounds from kv::fitSplash have the final word over any
    // sizing that the two mode changes cause.
    FSplash->setGeometry(fit.bounds);
    LeftTW->update();
}

void TKVMainFrm::closeEvent(QCloseEvent* e)
{
    // Starting from false means that a failure while asking counts as No, and the window stays
    // open.
    bool canClose = false;
    kv::guarded(this, [&] { canClose = FormCloseQuery(); });
    if (canClose) {
        e->accept();
        // The help window belongs to the program: it goes with the main window, so that the
        // program ends (and saves the settings) on Yes, whatever help is open.
        if (DataMod && DataMod->HelpRouter1)
            DataMod->HelpRouter1->CloseWindow();
    } else
        e->ignore();
}

bool TKVMainFrm::FormCloseQuery() { return kv::confirm(this, tr("Close program?")); }

void TKVMainFrm::FormDestroy()
{
    // A start-up that failed before the settings were restored must not overwrite them.
    if (FSettingsLoaded)
        SaveSettings();
    // The splash is also a child of LeftTW. Deleting it here removes it from that parent, so the
    // pane does not delete it again, and a null pointer is allowed when no splash was loaded.
    delete FSplash;
    FSplash = nullptr;
}
