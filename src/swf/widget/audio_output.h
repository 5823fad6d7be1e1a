#pragma once
// Plays a player's mixer through the default audio device. The device runs only while
// something sounds, and where there is no device (or it fails) the output steps aside: the
// player then keeps its sounds' timing by its own frame clock, silently.
#include "swf/sound/mixer.h"

#include <QObject>
#include <QTimer>
#include <memory>

class QAudioSink;
class QIODevice;

class AudioOutput : public QObject {
    Q_OBJECT
public:
    explicit AudioOutput(std::shared_ptr<swf::sound::Mixer> mixer, QObject* parent = nullptr);
    ~AudioOutput() override;

    // Whether there is an audio device to play on (checked once, when made).
    bool available() const { return m_available && !m_failed; }
    // Starts the device when the mixer has something to play.
    void wake();
    bool running() const;
    // Mixed frames handed to the device and not yet heard.
    size_t bufferedFrames() const;

signals:
    // The device could not be opened or stopped working; the player goes on without it.
    void failed();

private:
    void checkIdle();

    std::shared_ptr<swf::sound::Mixer> m_mixer;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QIODevice> m_source;
    QTimer m_idleTimer;
    int m_idleChecks = 0;
    bool m_available = false;
    bool m_failed = false;
};
