#pragma once
#include <QDialog>

class QAction;
class QMenu;
class TImage32;

// The picture viewer: a small modal tool window that shows one picture of the information pages
// enlarged, sized from the picture's aspect ratio and the main window, and closed by a left
// click. Its owner creates it, calls ShowPicture once, runs it with exec() and destroys it.
class TBigPicFrm : public QDialog {
    Q_OBJECT
public:
    // mainWindow gives the rectangle the viewer is sized from and centred on (may be null:
    // then the viewer keeps its designed size and the platform places it).
    explicit TBigPicFrm(QWidget* mainWindow);
    ~TBigPicFrm() override;

    // Loads the picture and sizes the client area for it. A missing file, or a picture with no
    // pixels in one direction, leaves the designed empty window; a file that cannot be read as
    // a picture throws kv::Error and the window should not be shown.
    void ShowPicture(const QString& path);

    // Closes with the result OK on a left button press; other buttons do nothing.
    void MagPicMouseDown(Qt::MouseButton button);
    // Copies the picture as loaded (full resolution) to the clipboard; nothing when none.
    void CopyPic1Click();

    TImage32* MagPic = nullptr;
    QMenu* TBXPopupMenu1 = nullptr;
    QAction* CopyPic1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_mainWindow;
};
