// User settings of the main window: restored once at start, written once at exit.
#include "platform/EmbeddedWB.h"
#include "platform/ErrorBox.h"
#include "platform/ProgramFiles.h"
#include "platform/RegFile.h"
#include "platform/Rounding.h"
#include "platform/Skins.h"
#include "shell/ShellSettings.h"
#include "shell/uKVMain.h"

#include <QAction>
#include <QEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

// Keeps the window's outer rectangle, frame included, at the wanted place until the window
// manager has put its frame around it. The frame is only known once the window is shown and
// managed, which can come some time after the window is first shown: until then the client
// area takes the whole rectangle, and whenever the frame's margins change the client area is
// set again so that the frame takes the rectangle. Once a frame was fitted, or after a couple
// of seconds without a window manager, the keeper goes; a user's own moves and resizes never
// change the margins and are left alone.
class OuterBoundsKeeper : public QObject {
public:
    OuterBoundsKeeper(TKVMainFrm* w, const QRect& r) : QObject(w), m_window(w), m_wanted(r)
    {
        // One keeper per window: a newer rectangle replaces the older one.
        for (QObject* child : w->children())
            if (auto* other = dynamic_cast<OuterBoundsKeeper*>(child); other && other != this)
                other->finish();
        w->installEventFilter(this);
        apply();
        if (w->isVisible())
            startWatching();
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Runs before the window's own show handling, which halves the panes from the outer width.
        if (watched == m_window && e->type() == QEvent::Show && !m_timer.isActive()) {
            apply();
            startWatching();
        }
        return false;
    }

    void finish()
    {
        m_timer.stop();
        m_window->removeEventFilter(this);
        deleteLater();
    }

private:
    static constexpr int kPollMs = 25;
    static constexpr int kGiveUpMs = 2500;

    void startWatching()
    {
        m_elapsed.start();
        m_timer.setInterval(kPollMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    QMargins margins() const
    {
        const QRect frame = m_window->frameGeometry();
        const QRect client = m_window->geometry();
        return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                frame.bottom() - client.bottom()};
    }

    void apply()
    {
        m_applied = margins();
        m_window->setGeometry(m_wanted.marginsRemoved(m_applied));
    }

    void poll()
    {
        if (m_window->isMaximized() || m_window->isFullScreen() || m_window->isMinimized()) {
            finish();
            return;
        }
        const QMargins now = margins();
        if (now != m_applied) {
            apply();
            m_window->SetAnimationPaneWidth(kv::divTrunc(m_wanted.width(), 2));
        }
        if (!now.isNull() || m_elapsed.elapsed() > kGiveUpMs)
            finish();
    }

    TKVMainFrm* m_window;
    QRect m_wanted;
    QMargins m_applied;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
};

class MainWindowSink : public kv::SettingsSink {
public:
    explicit MainWindowSink(TKVMainFrm* w) : m_w(w) {}
    void setTextBackground(const QString& value) override { m_w->FTextBackground = value; }
    void setFontSize(int level) override
    {
        m_w->FFontSize = level; // kept as read; the browser clamps its own size
        m_w->EWB->SetTextSize(level);
    }
    void moveToolbarsToBottom() override { m_w->Top1Click(m_w->Bottom1); }
    void setSkinByName(const QString& name) override { kv::applySkin(name); }
    void checkLargeButtons() override { m_w->Large1->setChecked(true); }
    QRect currentOuterBounds() const override { return m_w->frameGeometry(); }
    void setOuterBounds(const QRect& r) override { m_w->SetOuterBounds(r); }
    QList<QRect> screenGeometries() const override
    {
        QList<QRect> out;
        for (const QScreen* s : QGuiApplication::screens())
            out << s->geometry();
        return out;
    }

private:
    TKVMainFrm* m_w;
};

} // namespace

bool TKVMainFrm::LoadSettings()
{
    MainWindowSink sink(this);
    QList<kv::SettingsProblem> problems;
    const QString store = kv::RegFileStore::defaultPath();
    const bool restored = kv::loadSettings(sink, store, &problems);
    // A value that cannot be read is reported once, with where it comes from; the start goes on
    // with its default, and the save at exit writes a good value over it.
    if (!problems.isEmpty())
        kv::showErrorBox(this, kv::settingsProblemText(problems, store));
    return restored;
}

void TKVMainFrm::SetOuterBounds(const QRect& r)
{
    new OuterBoundsKeeper(this, r);
}

void TKVMainFrm::SaveSettings()
{
    // After a start-up that ended before the settings were restored, the window holds defaults,
    // not the user's choices: writing them would lose the stored settings.
    if (!FSettingsLoaded)
        return;
    kv::SavedSettings s;
    s.fontSize = FFontSize;
    s.textBackground = FTextBackground;
    s.toolbarsTop = Top1->isChecked();
    s.skin = kv::currentSkinName();
    s.large = Large1->isChecked();
    s.outerBounds = frameGeometry();
    kv::saveSettings(s, kv::RegFileStore::defaultPath());
}

void TKVMainFrm::ReadIniFile()
{
    MaxPictureHeight = kv::maxPictureHeightFromIni(kv::programFile(QStringLiteral("kelvora.ini")), MaxPictureHeight);
}
