// The animation pane's handlers of the main window: switching to a process's movie, the
// command protocol with the movie's command clip, and copying the visible movie.
#include "animation/AnimationCommands.h"
#include "animation/SnapshotFit.h"
#include "animation/SwfFileInfo.h"
#include "info/ProcessCatalogue.h"
#include "platform/Accessibility.h"
#include "platform/ErrorBox.h"
#include "info/ProcessCatalogue.h"
#include "platform/PictureWidget.h"
#include "platform/PrintJob.h"
#include "platform/ProgramFiles.h"
#include "shell/uKVMain.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>

namespace {

// Holds back the repaint of every toolbar in one dock until the switch is complete, so the
// dock repaints once with the toolbar and its step buttons in their new state.
class DockUpdateBracket {
public:
    DockUpdateBracket(QMainWindow* window, Qt::ToolBarArea dock)
    {
        for (QToolBar* bar : window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
            if (window->toolBarArea(bar) == dock && bar->updatesEnabled()) {
                bar->setUpdatesEnabled(false);
                m_bars.append(bar);
            }
    }
    ~DockUpdateBracket()
    {
        for (QToolBar* bar : m_bars)
            if (bar)
                bar->setUpdatesEnabled(true);
    }
    DockUpdateBracket(const DockUpdateBracket&) = delete;
    DockUpdateBracket& operator=(const DockUpdateBracket&) = delete;

private:
    QList<QPointer<QToolBar>> m_bars;
};

// Sends a trigger's label to the command clip, then sets the three buttons. A command the
// movie cannot serve raises before the buttons change, so they keep their states.
void runCommand(TKVMainFrm& f, kv::AnimationTrigger trigger, int step = 0)
{
    // Without a movie there is nobody to send a label to; why the movie did not load was
    // said once when it was loaded, and a step or Print click need not say it again.
    if (!f.Flash->player().hasMovie() && trigger != kv::AnimationTrigger::End)
        return;
    const kv::AnimationCommand c = kv::animationCommand(trigger, step);
    if (!c.label.isEmpty())
        f.Flash->TCallLabel(QLatin1String(kv::kCommandClip), c.label);
    if (c.buttons) {
        f.StartBtn->setEnabled(c.buttons->start);
        f.StopBtn->setEnabled(c.buttons->stop);
        f.ResetBtn->setEnabled(c.buttons->reset);
    }
    // A screen reader cannot see the movie: the pane's description says what it shows now.
    QString caption;
    switch (trigger) {
    case kv::AnimationTrigger::Start:
        caption = TKVMainFrm::tr("Playing the whole process");
        break;
    case kv::AnimationTrigger::Stop:
        caption = TKVMainFrm::tr("Stopped");
        break;
    case kv::AnimationTrigger::Reset:
        caption = TKVMainFrm::tr("Back at the start");
        break;
    case kv::AnimationTrigger::Step:
        if (step >= 1 && step <= kv::kMaxSteps)
            caption = TKVMainFrm::tr("Step %1: %2").arg(step).arg(f.stages[step - 1]->toolTip());
        break;
    case kv::AnimationTrigger::End:
        caption = TKVMainFrm::tr("Finished");
        break;
    default:
        return;
    }
    kv::setAccessibleDescriptionNotified(f.Flash, caption);
}

// Prints the frame on screen now. It is drawn once, at the size a printer gets inside the
// margins, and that one picture serves the preview and the print, however the movie goes on.
void printAnimationFrame(TKVMainFrm& f)
{
    TFlashPlayerControl* flash = f.Flash;
    if (!flash->player().hasMovie())
        return;
    const kv::ProcessEntry* entry = kv::processEntry(f.FCurrentProcess);
    QString title = entry ? QString::fromUtf8(entry->name) : QFileInfo(flash->movie()).completeBaseName();
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    const QPageLayout layout = kv::printPageLayout();
    const QSize box = (layout.paintRect(QPageLayout::Inch).size() * kv::kPrinterPictureDpi).toSize();
    const QSize frameSize = flash->player().stageRect().size().scaled(box, Qt::KeepAspectRatio).toSize();
    if (frameSize.isEmpty())
        return;
    const QImage frame = flash->renderFrame(frameSize);
    kv::PrintJob::previewPicture(&f, {title, QUrl::fromLocalFile(flash->movie()).toDisplayString(), QDate::currentDate()},
                                 [frame](QSize room) {
                                     if (frame.width() <= room.width() && frame.height() <= room.height())
                                         return frame;
                                     return frame.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                                 });
}

} // namespace

void TKVMainFrm::ConnectFlash()
{
    // The player's own settings (show all, centred, high quality, the movie's background,
    // play on load and loop) are its defaults; looping is set here so it does not depend
    // on them.
    Flash->setLoop(true);
    connect(Flash, &TFlashPlayerControl::FSCommand, this, [this](const QString& command, const QString& args) {
        kv::guarded(this, [&] { FlashFSCommand(command, args); });
    });
    // A movie prints itself through a "print:" address, and the player's menu has Print too:
    // both preview the frame shown, once the script that asked has finished.
    connect(Flash, &TFlashPlayerControl::PrintRequested, this, [this] {
        kv::guarded(this, [this] { printAnimationFrame(*this); });
    }, Qt::QueuedConnection);
    // A runaway script is stopped by the player; say so once, quietly.
    connect(Flash, &TFlashPlayerControl::ScriptStopped, this, [this](const QString& message) {
        ShowHintInStatus(message);
    });
}

void TKVMainFrm::ShowProcess(int n)
{
    delete FSplash;
    FSplash = nullptr;
    const Qt::ToolBarArea dock = Top1->isChecked() ? TopDock : BottomDock;
    FCurrentProcess = n;
    if (const kv::ProcessEntry* row = kv::processEntry(n))
        Flash->setAccessibleName(tr("Animation of %1").arg(kv::processDisplayName(*row)));
    FlashPanel->show();
    QString movie;
    {
        DockUpdateBracket bracket(this, dock);
        FlashToolbar->show();
        ShowProcessSteps(n);
        movie = MovieFileOfProcess(n);
    }
    if (kv::fileExists(movie)) {
        Flash->LoadMovie(0, movie);
        if (!Flash->player().hasMovie()) {
            // A damaged or foreign file: the user is told once which file and why, and the
            // buttons that could only fail stay off until a movie plays.
            for (QAction* b : {StartBtn, StopBtn, ResetBtn})
                b->setEnabled(false);
            kv::showErrorBox(this, QStringLiteral("Cannot play %1: %2")
                                       .arg(QFileInfo(movie).fileName(), Flash->player().loadFailure()));
            return;
        }
        // A movie that cannot take "stop" is reported, but the page that asked for it still
        // opens: the switch itself has happened.
        kv::guarded(this, [this] { StopBtnClick(); });
    }
}

void TKVMainFrm::StartBtnClick() { runCommand(*this, kv::AnimationTrigger::Start); }

void TKVMainFrm::StopBtnClick() { runCommand(*this, kv::AnimationTrigger::Stop); }

void TKVMainFrm::ResetBtnClick() { runCommand(*this, kv::AnimationTrigger::Reset); }

void TKVMainFrm::stage1Click(QObject* Sender)
{
    for (int k = 0; k < 5; ++k)
        if (Sender == stages[k]) {
            runCommand(*this, kv::AnimationTrigger::Step, k + 1);
            return;
        }
}

void TKVMainFrm::FlashFSCommand(const QString& command, const QString&)
{
    if (command == QLatin1String(kv::kEndCommand))
        runCommand(*this, kv::AnimationTrigger::End);
}

void TKVMainFrm::PrintAnimation1Click() { runCommand(*this, kv::AnimationTrigger::Print); }

void TKVMainFrm::CopyFlashClick() { CopyFlashImage(MovieFileOfProcess(FCurrentProcess)); }

void TKVMainFrm::CopyFlashImage(const QString& MovieFile)
{
    if (MovieFile.isEmpty() || !kv::fileExists(MovieFile))
        return;
    // A header that cannot be read leaves the default frame size; a file that cannot be
    // opened or inflated raises and ends the command with the clipboard untouched.
    TSwfHeader header;
    const QSize movie = kv::movieFrameSize(ReadSwfHeader(MovieFile, header) ? &header : nullptr);
    const QRect area = kv::fitSnapshot(movie, Flash->size());
    if (area.isEmpty())
        return;
    // The whole control is drawn, as its window shows it, and the movie's rectangle cut
    // from that: drawing only the part could place the edges of shapes differently.
    // The grab is in device pixels (twice the logical size at a screen scale of 2): the
    // movie's rectangle is scaled to match, so the whole movie is copied at full resolution.
    const QPixmap shown = Flash->grab();
    const qreal scale = shown.devicePixelRatio();
    const QRect device(QPoint(qRound(area.left() * scale), qRound(area.top() * scale)),
                       QPoint(qRound((area.right() + 1) * scale) - 1, qRound((area.bottom() + 1) * scale) - 1));
    QPixmap picture = shown.copy(device);
    if (picture.isNull())
        return;
    picture.setDevicePixelRatio(1);
    QGuiApplication::clipboard()->setPixmap(picture);
}
