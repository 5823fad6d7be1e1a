#include "TFlashPlayerControl.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

TFlashPlayerControl::TFlashPlayerControl(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // A click on the movie gives it the keyboard, as a plug-in's movie takes it.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TFlashPlayerControl::advanceFrame);
    m_player.urlHandler = [this](const QString& url, const QString& target) {
        static const QString prefix = QStringLiteral("FSCommand:");
        if (url.startsWith(prefix, Qt::CaseInsensitive))
            emit FSCommand(url.mid(prefix.size()), target);
        else if (url.startsWith(QLatin1String("print:"), Qt::CaseInsensitive))
            emit PrintRequested(target);
        else
            emit GetURL(url, target);
    };
    m_player.scriptStopped = [this](const QString& message) { emit ScriptStopped(message); };
    // Printing waits for the script that asked for it to finish.
    connect(this, &TFlashPlayerControl::PrintRequested, this, [this](const QString& target) {
        if (m_printPreview)
            PrintPreview(target);
    }, Qt::QueuedConnection);
}

TFlashPlayerControl::~TFlashPlayerControl() = default;

void TFlashPlayerControl::LoadMovie(int layer, const QString& path)
{
    if (layer != 0)
        return;
    m_timer.stop();
    m_path = path;
    m_error.clear();
    m_damage.reset();
    if (!m_player.loadFile(path, &m_error)) {
        repaintChanged();
        return;
    }
    // The first frame shows at once; the timer plays on from there.
    m_player.advance();
    m_timer.start(int(std::lround(1000.0 / m_player.frameRate())));
    repaintChanged();
}

void TFlashPlayerControl::TCallLabel(const QString& target, const QString& label)
{
    if (!m_player.hasMovie())
        throw EFlashError(QStringLiteral("No movie is loaded"));
    QString error;
    if (!m_player.callLabel(target, label, &error))
        throw EFlashError(error);
    repaintChanged();
}

bool TFlashPlayerControl::IsPlaying() const
{
    return m_player.root() && m_player.root()->isPlaying();
}

void TFlashPlayerControl::Play()
{
    if (m_player.root())
        m_player.root()->play();
}

void TFlashPlayerControl::Stop()
{
    if (m_player.root())
        m_player.root()->stop();
}

void TFlashPlayerControl::Rewind()
{
    if (m_player.root()) {
        m_player.root()->gotoFrame(1, false);
        repaintChanged();
    }
}

void TFlashPlayerControl::Forward()
{
    if (m_player.root()) {
        m_player.root()->nextFrame();
        repaintChanged();
    }
}

void TFlashPlayerControl::Back()
{
    if (m_player.root()) {
        m_player.root()->prevFrame();
        repaintChanged();
    }
}

void TFlashPlayerControl::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter p(&printer);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QImage frame = renderFrame(page.size());
    p.drawImage(QPoint(0, 0), frame);
}

void TFlashPlayerControl::advanceFrame()
{
    m_player.advance();
    repaintChanged();
}

void TFlashPlayerControl::repaintChanged()
{
    m_lastUpdate = m_damage.update(m_player, size());
    if (!m_lastUpdate.isEmpty())
        update(m_lastUpdate);
}

QImage TFlashPlayerControl::renderFrame(const QSize& size)
{
    return m_player.render(size);
}

void TFlashPlayerControl::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    // The renderer skips whatever lies wholly outside the clip.
    p.setClipRegion(e->region());
    m_player.render(p, size());
}

void TFlashPlayerControl::resizeEvent(QResizeEvent*)
{
    m_player.markDirty();
    m_damage.reset();
    m_damage.update(m_player, size());
}

QPointF TFlashPlayerControl::toStage(const QPointF& pos) const
{
    bool ok = false;
    const QTransform inv = m_player.stageToDevice(size()).inverted(&ok);
    return ok ? inv.map(pos) / 20.0 : QPointF();
}

namespace {

// The key code a movie's scripts see for a key: letters and digits are their upper-case
// character codes, the rest the codes of the PC keyboard; 0 for keys scripts cannot name.
int movieKeyCode(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

} // namespace

void TFlashPlayerControl::keyPressEvent(QKeyEvent* e)
{
    const int code = movieKeyCode(e->key());
    const QString text = e->text();
    const int ascii = text.isEmpty() ? 0 : text.at(0).unicode();
    if (!m_player.hasMovie() || (code == 0 && ascii == 0)) {
        QWidget::keyPressEvent(e);
        return;
    }
    m_player.keyDown(code, ascii);
    afterInput();
}

void TFlashPlayerControl::keyReleaseEvent(QKeyEvent* e)
{
    const int code = movieKeyCode(e->key());
    if (!m_player.hasMovie() || code == 0 || e->isAutoRepeat()) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    m_player.keyUp(code);
    afterInput();
}

void TFlashPlayerControl::afterInput()
{
    setCursor(m_player.overButton() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    repaintChanged();
}

void TFlashPlayerControl::mouseMoveEvent(QMouseEvent* e)
{
    m_player.mouseMove(toStage(e->position()));
    afterInput();
}

void TFlashPlayerControl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_player.mouseDown(toStage(e->position()));
        afterInput();
    }
}

void TFlashPlayerControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_player.mouseUp(toStage(e->position()));
        afterInput();
    }
}

QMenu* TFlashPlayerControl::buildMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool loaded = m_player.hasMovie();
    QAction* play = menu->addAction(tr("Play"), this, [this] { IsPlaying() ? Stop() : Play(); });
    play->setCheckable(true);
    play->setChecked(IsPlaying());
    QAction* loopAct = menu->addAction(tr("Loop"), this, [this](bool on) { setLoop(on); });
    loopAct->setCheckable(true);
    loopAct->setChecked(loop());
    menu->addSeparator();
    QAction* rewind = menu->addAction(tr("Rewind"), this, &TFlashPlayerControl::Rewind);
    QAction* forward = menu->addAction(tr("Forward"), this, &TFlashPlayerControl::Forward);
    QAction* back = menu->addAction(tr("Back"), this, &TFlashPlayerControl::Back);
    menu->addSeparator();
    QAction* print = menu->addAction(tr("Print..."), this, &TFlashPlayerControl::Print);
    for (QAction* a : {play, loopAct, rewind, forward, back, print})
        a->setEnabled(loaded);
    return menu;
}

void TFlashPlayerControl::contextMenuEvent(QContextMenuEvent* e)
{
    buildMenu()->popup(e->globalPos());
}

void TFlashPlayerControl::PrintPreview(const QString& target)
{
    (void)target; // the whole stage is printed: the clip is part of what it shows
    if (!m_player.hasMovie())
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pr) {
        QPainter p(pr);
        const QRect page = pr->pageLayout().paintRectPixels(pr->resolution());
        p.drawImage(QPoint(0, 0), renderFrame(page.size()));
    });
    preview.exec();
}
