// User settings of the main window: restored once at start, written once at exit.
#include "platform/EmbeddedWB.h"
#include "platform/ProgramFiles.h"
#include "platform/RegFile.h"
#include "platform/Rounding.h"
#include "platform/Skins.h"
#include "shell/ShellSettings.h"
#include "shell/uKVMain.h"

#include <QAction>
#include <QEvent>
#include <QTimer>

namespace {

// Places the window so that its outer rectangle, frame included, is r. Before the window is
// shown its frame is not known yet: the client area takes r, and when the window comes up the
// frame is taken off again, so that the rectangle does not grow at every restart. A window
// manager may add its frame a little later; that is corrected once more, and the animation
// pane is given its half of the corrected width.
class OuterBoundsKeeper : public QObject {
public:
    OuterBoundsKeeper(TKVMainFrm* w, const QRect& r) : QObject(w), m_window(w), m_wanted(r)
    {
        w->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Runs before the window's own show handling, which halves the panes from the outer width.
        if (watched == m_window && e->type() == QEvent::Show) {
            m_window->removeEventFilter(this);
            correct();
            QTimer::singleShot(0, this, [this] {
                if (correct())
                    m_window->SetAnimationPaneWidth(kv::divTrunc(m_window->frameGeometry().width(), 2));
                deleteLater();
            });
        }
        return false;
    }

private:
    bool correct()
    {
        if (m_window->isMaximized() || m_window->isFullScreen() || m_window->frameGeometry() == m_wanted)
            return false;
        const QSize frameExtra = m_window->frameGeometry().size() - m_window->geometry().size();
        m_window->resize(m_wanted.size() - frameExtra);
        m_window->move(m_wanted.topLeft());
        return true;
    }

    TKVMainFrm* m_window;
    QRect m_wanted;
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
    void setOuterBounds(const QRect& r) override
    {
        m_w->move(r.topLeft()); // a window's position is that of its frame
        m_w->resize(r.size() - (m_w->frameGeometry().size() - m_w->geometry().size()));
        if (!m_w->isVisible())
            new OuterBoundsKeeper(m_w, r);
    }

private:
    TKVMainFrm* m_w;
};

} // namespace

bool TKVMainFrm::LoadSettings()
{
    MainWindowSink sink(this);
    return kv::loadSettings(sink, kv::RegFileStore::defaultPath());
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
