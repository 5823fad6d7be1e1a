#include "TFlashPlayerControl.h"
#include "audio_output.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

TFlashPlayerControl::TFlashPlayerControl(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // A click on the movie gives it the keyboard, as a plug-in's movie takes it.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TFlashPlayerControl::onFrameTimer);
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
    m_audio = std::make_unique<AudioOutput>(m_player.sharedMixer());
    m_player.setAudioDriven(m_audio->available());
    // A device that fails leaves the movie to its own clock.
    connect(m_audio.get(), &AudioOutput::failed, this, [this] { m_player.setAudioDriven(false); });
}

TFlashPlayerControl::~TFlashPlayerControl() = default;

void TFlashPlayerControl::setMuted(bool on)
{
    m_muted = on;
    m_player.mixer().setMuted(on);
}

bool TFlashPlayerControl::hasAudioDevice() const
{
    return m_audio && m_audio->available();
}

void TFlashPlayerControl::LoadMovie(int layer, const QString& path)
{
    if (layer != 0)
        return;
    m_timer.stop();
    m_path = path;
    m_error.clear();
    m_damage.reset();
    m_player.setZoom(1, QPointF());
    if (!m_player.loadFile(path, &m_error)) {
        repaintChanged();
        return;
    }
    // The first frame shows at once; the timer plays on from there.
    m_player.advance();
    m_audio->wake();
    m_framePeriodMs = 1000.0 / m_player.frameRate();
    m_framesPlayed = 0;
    m_clock.start();
    scheduleNextFrame();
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

void TFlashPlayerControl::viewChanged()
{
    // Everything on screen moves: the tracker starts again from the new view, and the whole
    // control is repainted once.
    m_player.markDirty();
    m_damage.reset();
    m_damage.update(m_player, size());
    update();
}

void TFlashPlayerControl::ZoomIn(const QPointF& at)
{
    if (!m_player.hasMovie())
        return;
    // The point under the cursor stays where it was as the movie grows around it.
    const QPointF focusNow = toStage(QPointF(width() / 2.0, height() / 2.0)) * 20;
    const QPointF under = toStage(at) * 20;
    const double z = std::min(kMaxZoom, m_player.zoom() * 2);
    const double k = m_player.zoom() / z;
    m_player.setZoom(z, under + (focusNow - under) * k);
    viewChanged();
}

void TFlashPlayerControl::ZoomOut()
{
    const double z = m_player.zoom() / 2;
    if (z <= 1) {
        ShowAll();
        return;
    }
    m_player.setZoom(z, toStage(QPointF(width() / 2.0, height() / 2.0)) * 20);
    viewChanged();
}

void TFlashPlayerControl::ShowAll()
{
    m_player.setZoom(1, QPointF());
    viewChanged();
}

void TFlashPlayerControl::setQuality(Quality q)
{
    m_quality = q;
    m_player.setAntialiasing(q != Quality::Low);
    viewChanged();
}

void TFlashPlayerControl::advanceFrame()
{
    m_player.advance();
    m_audio->wake();
    repaintChanged();
}

// Frames fall due on a fixed schedule from the start of the movie (frame n at n periods),
// so a timer that fires a little late, or whole milliseconds that do not divide the period,
// do not slow the movie down: the next wait is measured to the next frame's due time.
void TFlashPlayerControl::scheduleNextFrame()
{
    const double due = double(m_framesPlayed + 1) * m_framePeriodMs;
    const double wait = due - double(m_clock.nsecsElapsed()) / 1e6;
    m_timer.start(std::max(0, int(std::ceil(wait))));
}

void TFlashPlayerControl::onFrameTimer()
{
    if (!m_player.hasMovie())
        return;
    const auto due = qint64(double(m_clock.nsecsElapsed()) / 1e6 / m_framePeriodMs);
    // A frame or two late (a busy moment) is caught up; far behind (the machine stalled or
    // the program was stopped) the schedule starts afresh rather than racing through frames.
    constexpr qint64 kCatchUp = 3;
    if (due - m_framesPlayed > kCatchUp)
        m_framesPlayed = due - 1;
    const int heard = m_audio->running() ? m_player.rootStreamFrame(m_audio->bufferedFrames()) : 0;
    if (heard > 0) {
        // A stream sound sets the pace: the timeline follows the frame being heard, moving on
        // several frames at once (drawing only the last) when it fell behind and waiting when
        // it ran ahead. Up to two seconds are caught up; beyond that the movie jumps.
        const int limit = int(2 * m_player.frameRate());
        for (int n = 0; n < limit && m_player.root() && m_player.root()->currentFrame() < heard
             && m_player.rootStreamFrame(m_audio->bufferedFrames()) > 0; ++n)
            m_player.advance();
        m_framesPlayed = due;
    } else {
        while (m_framesPlayed < due) {
            m_player.advance();
            ++m_framesPlayed;
        }
    }
    m_audio->wake();
    repaintChanged();
    scheduleNextFrame();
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
    if (m_quality == Quality::Medium) {
        // Drawn at half the device resolution and smoothed up to the control's size.
        const qreal dpr = devicePixelRatioF();
        const QSize half((std::max(1, int(std::ceil(width() * dpr / 2)))), std::max(1, int(std::ceil(height() * dpr / 2))));
        const QImage picture = m_player.render(half);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), picture);
        return;
    }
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

QMenu* TFlashPlayerControl::buildMenu(const QPoint& at)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool loaded = m_player.hasMovie();
    const QPointF where = at.isNull() ? QPointF(width() / 2.0, height() / 2.0) : QPointF(at);
    QAction* zoomIn = menu->addAction(tr("Zoom In"), this, [this, where] { ZoomIn(where); });
    zoomIn->setEnabled(loaded && zoom() < kMaxZoom);
    QAction* zoomOut = menu->addAction(tr("Zoom Out"), this, &TFlashPlayerControl::ZoomOut);
    zoomOut->setEnabled(loaded && zoom() > 1);
    QAction* showAll = menu->addAction(tr("Show All"), this, &TFlashPlayerControl::ShowAll);
    showAll->setEnabled(loaded && zoom() > 1);
    QMenu* qualityMenu = menu->addMenu(tr("Quality"));
    auto* qualities = new QActionGroup(qualityMenu);
    const std::pair<QString, Quality> levels[] = {
        {tr("Low"), Quality::Low}, {tr("Medium"), Quality::Medium}, {tr("High"), Quality::High}};
    for (const auto& [name, level] : levels) {
        const Quality q = level;
        QAction* a = qualityMenu->addAction(name, this, [this, q] { setQuality(q); });
        a->setCheckable(true);
        a->setChecked(m_quality == q);
        qualities->addAction(a);
    }
    qualityMenu->setEnabled(loaded);
    menu->addSeparator();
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
    QAction* mute = menu->addAction(tr("Mute"), this, [this](bool on) { setMuted(on); });
    mute->setCheckable(true);
    mute->setChecked(m_muted);
    menu->addSeparator();
    QAction* print = menu->addAction(tr("Print..."), this, [this] { emit PrintRequested(QString()); });
    for (QAction* a : {play, loopAct, rewind, forward, back, print})
        a->setEnabled(loaded);
    return menu;
}

void TFlashPlayerControl::contextMenuEvent(QContextMenuEvent* e)
{
    buildMenu(e->pos())->popup(e->globalPos());
}
