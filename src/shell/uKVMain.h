#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QSplitter>
#include <QString>
#include <functional>

#include "swf/widget/TFlashPlayerControl.h"

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPainter;
class QToolBar;
class QToolButton;
class TEmbeddedWB;
class TImage32;
class TPngImageList;

// The animation pane: a plain widget that reports its resizes (the splash follows them).
class TToolWindow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void resized();

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// The splitter between the panes; its handle is painted by the main window (skins draw it).
class TKVSplitter : public QSplitter {
    Q_OBJECT
public:
    using QSplitter::QSplitter;
    std::function<void(QPainter&, const QRect&)> onPaint;

protected:
    QSplitterHandle* createHandle() override;
};

// The main window: every pane, toolbar, menu and field the program's commands work on.
// Handlers of each subsystem are defined in that subsystem's folder.
class TKVMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TKVMainFrm(QWidget* parent = nullptr);
    ~TKVMainFrm() override;

    // --- fields, in their documented order ---
    int FCurrentProcess = 0;
    QString FHtmlDir;
    TImage32* FSplash = nullptr;
    QString FQuestionFile;
    QString FTextBackground;
    int FFontSize = 2;
    QString FPicturePath;
    // True once the stored settings have been restored; a start-up that failed earlier must not
    // overwrite them with the unrestored state at exit.
    bool FSettingsLoaded = false;
    // How many FormCreate steps completed (13 = all); for tests and diagnostics.
    int FCreateSteps = 0;

    // --- components ---
    QMenuBar* menuToolbar = nullptr;
    QMenu* File1 = nullptr;
    QAction* PrintHTML2 = nullptr;
    QAction* printAnimation2 = nullptr;
    QAction* TBXSeparatorItem2 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Edit1 = nullptr;
    QAction* CopyFlash = nullptr;
    QAction* CopyText = nullptr;
    QAction* SelectAll = nullptr;
    QMenu* Toolbars1 = nullptr;
    QAction* Top1 = nullptr;
    QAction* Bottom1 = nullptr;
    QActionGroup* ToolbarsGroup = nullptr;
    QAction* Large1 = nullptr;
    QMenu* Test1 = nullptr;
    QAction* Alltopics1 = nullptr;
    QMenu* SpTBXSubmenuItem1 = nullptr;     // "Appearance"
    QActionGroup* SpTBXSkinGroupItem1 = nullptr; // one radio item per skin
    QMenu* help1 = nullptr;
    QAction* Contents1 = nullptr;
    QAction* Search1 = nullptr;
    QAction* SpTBXSeparatorItem1 = nullptr;
    QAction* About1 = nullptr;

    QToolBar* HTMLToolbar = nullptr;
    QAction* IndexBtn = nullptr;
    QAction* FwdBtn = nullptr;
    QAction* BackBtn = nullptr;
    QAction* CopyBtn = nullptr;
    QAction* FontBtn = nullptr;
    QMenu* FontMenu = nullptr;
    QAction* Size0 = nullptr;
    QAction* Size1 = nullptr;
    QAction* Size2 = nullptr;
    QAction* Size3 = nullptr;
    QAction* Size4 = nullptr;
    QAction* PrintBtn = nullptr;
    QMenu* PrintMenu = nullptr;
    QAction* PrintAnimation1 = nullptr;
    QAction* PrintHTML1 = nullptr;

    QToolBar* FlashToolbar = nullptr;
    QAction* StartBtn = nullptr;
    QAction* StopBtn = nullptr;
    QAction* ResetBtn = nullptr;
    QAction* FullScreenBtn = nullptr;
    QAction* TBXSeparatorItem1 = nullptr;
    QAction* stage1 = nullptr;
    QAction* stage2 = nullptr;
    QAction* stage3 = nullptr;
    QAction* stage4 = nullptr;
    QAction* stage5 = nullptr;
    QAction* stages[5] = {};

    TToolWindow* LeftTW = nullptr;
    QFrame* FlashPanel = nullptr;
    TFlashPlayerControl* Flash = nullptr; // the movie player of the animation pane
    TKVSplitter* Splitter = nullptr;
    QFrame* EWBPanel = nullptr;
    TEmbeddedWB* EWB = nullptr;
    QLabel* StatusLabel = nullptr;
    QMenu* PicPopUp = nullptr;
    QAction* CopyImage1 = nullptr;
    QWidget* HTMLToolbarSpacer = nullptr; // holds the information toolbar above its pane

    // Which toolbar area stands for a dock.
    static constexpr Qt::ToolBarArea TopDock = Qt::TopToolBarArea;
    static constexpr Qt::ToolBarArea BottomDock = Qt::BottomToolBarArea;

    // --- start-up and main window ---
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void ShowHintInStatus(const QString& hint);
    void PlaceOnWorkArea();
    // Places the window so that its outer rectangle, frame included, is r, also when the
    // window manager adds the frame only after the window is shown.
    void SetOuterBounds(const QRect& r);
    void SetupHelp();
    void LeftTWResize(QObject* Sender);
    // Gives the toolbars their pictures from an image list (24 or 48 pixels).
    void ApplyButtonImages(const TPngImageList& images);
    // Places the information toolbar above the information pane (its dock position).
    void AlignHTMLToolbar();
    // The animation pane's width; the information pane takes the rest.
    void SetAnimationPaneWidth(int width);

    // --- process catalogue ---
    int ProcessOfPage(const QString& pageName) const;
    QString MovieFileOfProcess(int process) const;
    void ShowProcessSteps(int process);

    // --- user settings (shell) ---
    bool LoadSettings();
    void SaveSettings();
    // FormCreate step 12: the optional ini file's "maxheight" into MaxPictureHeight.
    void ReadIniFile();

    // --- window arrangement (shell) ---
    void File1Click();
    void Edit1Click();
    void PrintBtnClick();
    void Top1Click(QObject* Sender);
    void MoveToolbars(bool ToBottom);
    void Large1Click();
    void SetLargeButtons(bool UseLarge);
    void FullScreenBtnClick();
    bool HTMLToolbarCloseQuery(QToolBar* Sender = nullptr);
    void CreateSkinItems();
    void SpTBXSkinGroupItem1SkinChange();
    void SplitterPaint(QPainter& painter, const QRect& rect);
    void Contents1Click(QObject* Sender);
    void About1Click();
    void Exit1Click();

    // --- information pane ---
    void EWBBeforeNavigate2(const QUrl& url, bool* Cancel);
    void EWBCommandStateChange(int Command, bool Enable);
    void EWBShowContextMenu(int kind, const QPoint& globalPos, const QUrl& imageUrl, bool* handled);
    void FwdBtnClick(QObject* Sender);
    void IndexBtnClick();
    void FontBtnClick();
    void size0Click(QObject* Sender);
    void CopyTextClick();
    void CopyImage1Click();
    void PrintHTML1Click();
    // The page's title changed: the location name decides the Index button.
    void EWBTitleChange(const QString& title);

    // --- animation pane ---
    void ShowProcess(int n);
    void StartBtnClick();
    void StopBtnClick();
    void ResetBtnClick();
    void stage1Click(QObject* Sender);
    void FlashFSCommand(const QString& command, const QString& args);
    void PrintAnimation1Click();
    void CopyFlashClick();
    void CopyFlashImage(const QString& MovieFile);
    // Gives the player its settings and routes its events to the handlers above.
    void ConnectFlash();

    // --- tests menu ---
    void BuildTestsMenu();
    void Alltopics1Click(QObject* Sender);
    void OpenTest(const QSet<int>& filter);
    // A bank named on the command line (a double-clicked file) replaces the installed one: the
    // Tests menu lists its topics and the test window opens on all of them.
    void OpenBankFile(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void createComponents();
    void createMenus();
    void createToolbars();
    // Names and descriptions for screen readers, and the Tab order through toolbars and panes.
    void describePanes();
    void createPanes();
    // Runs a handler at the boundary: failures reach the standard error box.
    void bind(QAction* action, std::function<void()> handler);
    bool m_shown = false;
    bool m_pendingHalfWidth = false;
};

extern TKVMainFrm* KVMainFrm;
// The picture viewer's largest picture height as a share of the main window height.
extern float MaxPictureHeight;
