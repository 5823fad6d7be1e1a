/*
 * Shows one picture in a modal window that a left click closes. The constructor builds an empty
 * viewer at its designed size with copying off; ShowPicture then loads a file, turns copying on
 * and refits the window, and each early return leaves the size as it was. Mouse events of the
 * picture widget reach the dialog through eventFilter, and showEvent centres the window, so
 * ShowPicture has to come before the window is shown.
 */
#include "info/BigPic.h"

#include "info/BigPicSize.h"
#include "info/PictureHeader.h"
#include "platform/ErrorBox.h"
#include "platform/Errors.h"
#include "platform/PictureWidget.h"
#include "platform/ProgramFiles.h"
#include "shell/uKVMain.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

TBigPicFrm::TBigPicFrm(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                              | Qt::MSWindowsFixedSizeDialogHint),
      m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("BigPicFrm"));
    setWindowTitle(QStringLiteral(" "));
    setModal(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MagPic = new TImage32(this);
    MagPic->setObjectName(QStringLiteral("MagPic"));
    // Centred, fitted with the aspect ratio kept, enlarged or reduced to the client area.
    MagPic->SetScaleMode(TImage32::ScaleMode::Resize);
    MagPic->installEventFilter(this);
    MagPic->setAccessibleName(tr("Enlarged picture"));
    MagPic->setAccessibleDescription(tr("Click the picture or press Esc to close the viewer."));
    layout->addWidget(MagPic);

    // Copying the enlarged picture is what a reader reaches for: a right click or Ctrl+C.
    TBXPopupMenu1 = new QMenu(this);
    TBXPopupMenu1->setObjectName(QStringLiteral("TBXPopupMenu1"));
    CopyPic1 = TBXPopupMenu1->addAction(tr("Copy picture"));
    CopyPic1->setObjectName(QStringLiteral("CopyPic1"));
    CopyPic1->setShortcut(QKeySequence::Copy);
    CopyPic1->setShortcutContext(Qt::WindowShortcut);
    CopyPic1->setEnabled(false);
    // Adding the action to the dialog as well lets Ctrl+C work while the popup menu is closed.
    addAction(CopyPic1);
    connect(CopyPic1, &QAction::triggered, this, [this] { kv::guarded(this, [this] { CopyPic1Click(); }); });

    // The size is fixed, so the user cannot resize the window; ShowPicture replaces it with
    // another fixed size.
    setFixedSize(kv::kBigPicDesignedSize);
}

TBigPicFrm::~TBigPicFrm() = default;

void TBigPicFrm::ShowPicture(const QString& path)
{
    if (!kv::fileExists(path))
        return;
    const QString file = kv::resolveCaseInsensitive(path);
    // A picture that declares no pixels in one direction cannot be sized or shown: it gets the
    // empty window, like a missing file, rather than a failure.
    QFile head(file);
    if (head.open(QIODevice::ReadOnly)) {
        // 64 bytes cover every field the check reads, the furthest ending at byte 26. An unknown
        // format gives no value and goes on to the loader, as does a file that could not be opened
        // here.
        const std::optional<QSize> declared = kv::declaredPictureSize(head.read(64));
        if (declared && (declared->width() == 0 || declared->height() == 0))
            return;
    }
    MagPic->LoadFromFile(file);
    const QImage& picture = MagPic->Bitmap();
    CopyPic1->setEnabled(!MagPic->BitmapEmpty());
    if (MagPic->BitmapEmpty())
        return;
    const QSize main = m_mainWindow ? m_mainWindow->frameGeometry().size() : QSize();
    if (main.isEmpty())
        return;
    // With MaxPictureHeight at 0.8 and a main window of 1000 x 700, the height limit is 560: an
    // 800 x 600 picture gets 747 x 560, while a 2000 x 500 one would need 2240 across and so gets
    // 1000 x 250.
    setFixedSize(kv::bigPicClientSize(picture.size(), main, MaxPictureHeight));
}

void TBigPicFrm::MagPicMouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        accept();
}

void TBigPicFrm::CopyPic1Click()
{
    if (MagPic->BitmapEmpty())
        return;
    QGuiApplication::clipboard()->setImage(MagPic->Bitmap());
}

bool TBigPicFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MagPic) {
        // Presses of every button are consumed here, though only the left one closes the viewer;
        // the popup menu hangs on the separate ContextMenu event.
        if (event->type() == QEvent::MouseButtonPress) {
            MagPicMouseDown(static_cast<QMouseEvent*>(event)->button());
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            if (CopyPic1->isEnabled())
                TBXPopupMenu1->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TBigPicFrm::showEvent(QShowEvent* event)
{
    // Opens over the middle of the main window, whatever size the picture gave it.
    if (m_mainWindow) {
        // move() places the outer frame, so frame rectangles are used for both windows rather than
        // client areas.
        QRect r = frameGeometry();
        r.moveCenter(m_mainWindow->frameGeometry().center());
        move(r.topLeft());
    }
    QDialog::showEvent(event);
}
