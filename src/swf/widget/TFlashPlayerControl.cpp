#include "TFlashPlayerControl.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

TFlashPlayerControl::TFlashPlayerControl(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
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
    QAction* print = menu->addAction(tr("Print..."), this, [this] { emit PrintRequested(QString()); });
    for (QAction* a : {play, loopAct, rewind, forward, back, print})
        a->setEnabled(loaded);
    return menu;
}

void TFlashPlayerControl::contextMenuEvent(QContextMenuEvent* e)
{
    buildMenu()->popup(e->globalPos());
}
