#pragma once
// Turns the sound data of a movie into 16-bit samples: uncompressed, ADPCM and MP3.
// Nellymoser and Speex decode to silence of the right length, so a movie's timing and a
// script's idea of a sound's duration stay right even where it cannot be heard.
#include "swf/sound/sound_tags.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace swf::sound {

struct Pcm {
    int rate = 44100;
    int channels = 1;
    std::vector<int16_t> samples; // interleaved
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    double durationMs() const { return rate > 0 ? double(frames()) * 1000.0 / rate : 0; }
};

// Longest sound decoded: ten minutes. Longer data is cut there, so that a small file
// claiming hours of sound cannot take all memory.
constexpr size_t kMaxDecodedFrames = size_t(44100) * 60 * 10;

// One sound's data as DefineSound stores it (MP3 with its leading seek count). At most
// `sampleCount` frames are kept when it is not 0; uncompressed and silent codecs use it as
// the length.
Pcm decodeSound(const SoundFormat& format, const std::vector<uint8_t>& data, uint32_t sampleCount);

// The pieces, for the stream decoder and the tests.
Pcm decodeUncompressed(const SoundFormat& format, const uint8_t* data, size_t size);
Pcm decodeAdpcm(const SoundFormat& format, const uint8_t* data, size_t size, size_t maxFrames = kMaxDecodedFrames);
// Bare MP3 frames; the rate and channels come from the frames themselves.
Pcm decodeMp3(const uint8_t* data, size_t size, size_t maxFrames = kMaxDecodedFrames);

// A timeline's stream sound: the blocks of its frames decoded into one run of samples, and
// where in it each frame that carries a block begins.
struct StreamSound {
    Pcm pcm;
    std::map<int, size_t> frameStart; // frame (from 1) -> first sample frame of its block
    // The frame whose sound is playing at a sample position: the last frame starting at or
    // before it (0 when none).
    int frameAt(size_t sampleFrame) const;
};

StreamSound decodeStream(const StreamHead& head, const std::vector<std::pair<int, const std::vector<uint8_t>*>>& blocks);

} // namespace swf::sound
