/*
 * Feeds 16-bit stereo sound from the shared mixer to the default audio device, which pulls it
 * through a read-only QIODevice. The constructor settles the format and builds sink and source but
 * starts nothing. wake() starts the sink once the mixer has active sounds, and a timer stops it
 * again after silence, so wake() has to be called whenever new sound may have begun. A device
 * failure makes available() false for good, and wake() then does nothing.
 */
#include "audio_output.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

namespace {

// What the device reads: whatever the mixer makes, for as long as it is asked.
class MixerSource : public QIODevice {
public:
    explicit MixerSource(std::shared_ptr<swf::sound::Mixer> mixer) : m_mixer(std::move(mixer)) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return (1 << 16) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // A frame is two 16-bit samples, 4 bytes: a request for 4098 bytes mixes 1024 frames and
        // returns 4096, never half a frame.
        const qint64 frames = maxSize / 4;
        m_mixer->mix(reinterpret_cast<int16_t*>(data), size_t(frames));
        return frames * 4;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<swf::sound::Mixer> m_mixer;
};

} // namespace

AudioOutput::AudioOutput(std::shared_ptr<swf::sound::Mixer> mixer, QObject* parent)
    : QObject(parent), m_mixer(std::move(mixer))
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    m_available = !device.isNull();
    if (!m_available)
        return;
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    // Only the rate gives way; readData and bufferedFrames both count on 4-byte frames.
    if (!device.isFormatSupported(format))
        format.setSampleRate(device.preferredFormat().sampleRate() > 0 ? device.preferredFormat().sampleRate() : 48000);
    m_mixer->setOutputRate(format.sampleRate());
    m_sink = std::make_unique<QAudioSink>(device, format);
    // About a tenth of a second: short enough that a movie's pictures and sound agree.
    m_sink->setBufferSize(format.bytesForDuration(100000));
    m_source = std::make_unique<MixerSource>(m_mixer);
    m_source->open(QIODevice::ReadOnly);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State s) {
        if (s == QAudio::StoppedState && m_sink->error() != QAudio::NoError && m_sink->error() != QAudio::UnderrunError) {
            m_failed = true;
            emit failed();
        }
    });
    m_idleTimer.setInterval(500);
    connect(&m_idleTimer, &QTimer::timeout, this, &AudioOutput::checkIdle);
}

AudioOutput::~AudioOutput()
{
    // m_source is declared after m_sink and so destroyed before it; stopping here ends the sink's
    // reads first.
    if (m_sink)
        m_sink->stop();
}

bool AudioOutput::running() const
{
    return m_sink && m_sink->state() == QAudio::ActiveState;
}

void AudioOutput::wake()
{
    if (!available() || m_mixer->activeCount() == 0)
        return;
    m_idleChecks = 0;
    if (m_sink->state() == QAudio::ActiveState)
        return;
    if (m_sink->state() == QAudio::SuspendedState)
        m_sink->resume();
    else
        m_sink->start(m_source.get());
    m_idleTimer.start();
}

void AudioOutput::checkIdle()
{
    // After a second of silence the device is let go, so an idle movie costs nothing.
    if (!m_sink || m_mixer->activeCount() > 0) {
        m_idleChecks = 0;
        return;
    }
    if (++m_idleChecks >= 2) {
        m_sink->stop();
        m_idleTimer.stop();
    }
}

size_t AudioOutput::bufferedFrames() const
{
    if (!running())
        return 0;
    // With a 17640-byte buffer and 7640 bytes free, 10000 bytes are waiting, which is 2500 frames.
    const qint64 bytes = m_sink->bufferSize() - m_sink->bytesFree();
    return bytes > 0 ? size_t(bytes / 4) : 0;
}
