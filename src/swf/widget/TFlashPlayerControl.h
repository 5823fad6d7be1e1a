#pragma once
// The animation pane's movie player: shows a movie scaled to fit with its aspect kept,
// centred on the movie's background colour, plays it at its frame rate and loops.
#include "swf/player/player.h"
#include "swf/render/damage.h"

#include <QImage>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

class QMenu;
class AudioOutput;

// A command the movie cannot serve (no such clip or label).
class EFlashError : public std::runtime_error {
public:
    explicit EFlashError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class TFlashPlayerControl : public QWidget {
    Q_OBJECT
public:
    explicit TFlashPlayerControl(QWidget* parent = nullptr);
    ~TFlashPlayerControl() override;

    // Layer 0 replaces the movie shown; other layers are not supported and are ignored.
    // A missing or malformed file leaves the player empty and usable; nothing is raised.
    void LoadMovie(int layer, const QString& path);
    // Runs the actions of the frame labelled `label` in the clip named by `target`,
    // without moving that clip's playhead. Raises EFlashError when either is missing.
    void TCallLabel(const QString& target, const QString& label);

    QString movie() const { return m_path; }
    QString lastError() const { return m_error; }
    bool IsPlaying() const;
    void Play();
    void Stop();
    void Rewind();
    void Forward();
    void Back();
    bool loop() const { return m_player.loop(); }
    void setLoop(bool on) { m_player.setLoop(on); }
    // The view, as the player's own context menu offers it. Zooming in enlarges the movie
    // twice around a point of the control (up to kMaxZoom); zooming out halves it back, never
    // below showing all of it; a new movie starts showing all.
    static constexpr double kMaxZoom = 16;
    void ZoomIn(const QPointF& at);
    void ZoomOut();
    void ShowAll();
    double zoom() const { return m_player.zoom(); }
    // High draws antialiased at full resolution, Medium antialiased at half the resolution
    // (softer, and a quarter of the pixels to draw), Low with hard edges.
    enum class Quality { Low, Medium, High };
    Quality quality() const { return m_quality; }
    void setQuality(Quality q);

    // Sound: Mute silences the movie without stopping it; the setting stays for the next
    // movie loaded. hasAudioDevice tells whether sound is played at all (false under a
    // headless display or without a sound server; the movie then plays on silently).
    bool muted() const { return m_muted; }
    void setMuted(bool on);
    bool hasAudioDevice() const;

    // Moves the movie on by one frame, as the frame timer does.
    void advanceFrame();
    // What the control shows at a given size, without a window.
    QImage renderFrame(const QSize& size);
    swf::Player& player() { return m_player; }
    // The area the control last asked to repaint after the movie changed (empty when
    // nothing visible changed).
    QRegion lastUpdateRegion() const { return m_lastUpdate; }
    QMenu* contextMenuForTest(const QPoint& at = QPoint()) { return buildMenu(at); }

signals:
    void FSCommand(const QString& command, const QString& args);
    // getURL requests other than FSCommand; the host decides what to open.
    void GetURL(const QString& url, const QString& target);
    // The movie asked to print the clip `target` ("print:" URLs), or the user chose Print in
    // the control's menu (target empty). The host prints; the control has no printing of its own.
    void PrintRequested(const QString& target);
    // A script ran past its budget and was stopped; said once per movie.
    void ScriptStopped(const QString& message);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    // Keys go to the player with the key codes scripts know (see Player::keyDown).
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QPointF toStage(const QPointF& widgetPos) const;
    QMenu* buildMenu(const QPoint& at);
    void afterInput();
    void viewChanged();
    // Asks for a repaint of what changed on screen since the last time.
    void repaintChanged();
    void scheduleNextFrame();
    void onFrameTimer();

    swf::Player m_player;
    QTimer m_timer;
    QElapsedTimer m_clock;     // since the movie's first frame
    qint64 m_framesPlayed = 0; // frames advanced by the timer since then
    double m_framePeriodMs = 1000.0 / 12;
    swf::DamageTracker m_damage;
    QRegion m_lastUpdate;
    QString m_path;
    QString m_error;
    Quality m_quality = Quality::High;
    std::unique_ptr<AudioOutput> m_audio;
    bool m_muted = false;
};
