#pragma once
// Mixes the sounds a movie plays into one stereo stream of 16-bit samples. GUI-free: the
// player starts and stops sounds here, an audio output (or the player's own clock, where
// there is no audio device) pulls or skips the mixed samples.
//
// Times inside a sound (in and out points, envelope points) count samples at 44.1 kHz, as
// the movie file gives them, whatever the sound's own rate.
#include "swf/sound/decoder.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace swf::sound {

// How a sound's two channels reach the two speakers, in percent: left-to-left, left-to-right,
// right-to-left, right-to-right, and an overall volume (percent) applied on top.
struct ChannelTransform {
    double ll = 100, lr = 0, rl = 0, rr = 100;
    double volume = 100;
    bool operator==(const ChannelTransform&) const = default;
};

struct PlayRequest {
    std::shared_ptr<const Pcm> pcm;
    uint16_t soundId = 0;      // the sound character, for stop-by-id and no-multiple
    uint64_t group = 0;        // the owner whose transform applies (0: only the global one)
    SoundInfo info;            // in/out points, loops, envelope
    size_t startFrame = 0;     // start this many sample frames in (streams, Sound.start(offset))
};

// The level of an envelope at a time since the start (44.1 kHz samples): straight lines
// between points, the first point's level before it and the last one's after it; full
// level without points. Levels in 0..1 for the left and right channel.
std::pair<double, double> envelopeLevel(const std::vector<EnvelopePoint>& envelope, double position44);

class Mixer {
public:
    explicit Mixer(int outputRate = 44100);

    int outputRate() const { return m_rate; }
    // The output runs at a rate the device takes; sounds playing keep their place.
    void setOutputRate(int rate);

    // Starts a sound; 0 when it was not started (no samples, or sync no-multiple and
    // already playing). A sync-stop request stops every instance of its sound instead.
    uint64_t play(const PlayRequest& request);
    void stop(uint64_t instance);
    void stopSound(uint16_t soundId);
    void stopGroup(uint64_t group);
    void stopAll();
    bool isPlaying(uint64_t instance) const;
    bool isSoundPlaying(uint16_t soundId) const;
    size_t activeCount() const;
    // Where a playing instance is inside its sound (sample frames of the sound), and how
    // many loops it finished; nothing once it ended.
    std::optional<size_t> positionFrames(uint64_t instance) const;
    std::optional<double> positionMs(uint64_t instance) const;

    // Transforms: per group, and the global one every sound passes through.
    void setGroupTransform(uint64_t group, const ChannelTransform& t);
    void setGlobalTransform(const ChannelTransform& t);
    ChannelTransform groupTransform(uint64_t group) const;
    ChannelTransform globalTransform() const;
    // Back to every sound at full volume, as a newly loaded movie starts.
    void resetTransforms();
    void setMuted(bool muted);
    bool muted() const;

    // Writes `frames` stereo frames (interleaved left, right) of everything playing and
    // moves every sound on by as much. With nothing playing the output is silence.
    void mix(int16_t* out, size_t frames);
    // Moves every sound on by `frames` without producing any output: the clock of a player
    // that has no audio device.
    void skip(size_t frames);
    // Output frames mixed or skipped since the mixer was made.
    uint64_t clock() const;
    // Instances that ended since the last call (played to their end, not stopped).
    std::vector<uint64_t> takeFinished();

private:
    struct Instance {
        uint64_t id = 0;
        PlayRequest request;
        double position = 0;    // sample frames of the sound
        double begin = 0, end = 0; // the part played, in sample frames
        int loopsLeft = 1;
        double elapsed44 = 0;   // time since the start, for the envelope
    };
    void run(int16_t* out, size_t frames);
    bool advanceInstance(Instance& in, float* acc, size_t frames, const ChannelTransform& t, double g[4]);

    mutable std::mutex m_lock;
    int m_rate;
    uint64_t m_nextId = 0;
    uint64_t m_clock = 0;
    bool m_muted = false;
    std::vector<Instance> m_playing;
    std::vector<uint64_t> m_finished;
    std::unordered_map<uint64_t, ChannelTransform> m_groups;
    ChannelTransform m_global;
    std::vector<float> m_acc;
};

} // namespace swf::sound
