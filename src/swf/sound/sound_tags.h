#pragma once
// The sound tags of a movie file. The format reader keeps them as raw tags; these read them
// into plain data when a movie is built, and write them back for movies made in code.
#include "swf/format/tags.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swf::sound {

enum class Codec : uint8_t {
    PcmNative = 0,  // uncompressed in the byte order of the machine that made it (little-endian in practice)
    Adpcm = 1,
    Mp3 = 2,
    PcmLittle = 3,
    Nellymoser16k = 4,
    Nellymoser8k = 5,
    Nellymoser = 6,
    Speex = 11,
};

struct SoundFormat {
    Codec codec = Codec::PcmLittle;
    int rate = 44100;     // 5512, 11025, 22050 or 44100
    bool sixteenBit = true;
    bool stereo = false;
    int channels() const { return stereo ? 2 : 1; }
    bool operator==(const SoundFormat&) const = default;
};

// The stored four bits of a rate, and back.
int rateOfCode(int code);
int codeOfRate(int rate);

struct DefineSound {
    uint16_t id = 0;
    SoundFormat format;
    uint32_t sampleCount = 0; // per channel
    std::vector<uint8_t> data; // MP3: starts with the 16-bit seek samples
    bool operator==(const DefineSound&) const = default;
};

struct EnvelopePoint {
    uint32_t position44 = 0; // in samples at 44.1 kHz
    uint16_t left = 32768, right = 32768; // 32768 is full level
    bool operator==(const EnvelopePoint&) const = default;
};

struct SoundInfo {
    bool syncStop = false;
    bool syncNoMultiple = false;
    std::optional<uint32_t> inPoint44, outPoint44;
    uint16_t loops = 1;
    std::vector<EnvelopePoint> envelope;
    bool operator==(const SoundInfo&) const = default;
};

// StartSound (by id) and StartSound2 (by class name, resolved through the exports).
struct StartSound {
    uint16_t soundId = 0;
    std::string className; // StartSound2 only
    SoundInfo info;
    bool operator==(const StartSound&) const = default;
};

struct StreamHead {
    SoundFormat playback;
    SoundFormat stream;
    uint16_t samplesPerBlock = 0; // per frame, per channel
    int16_t latencySeek = 0;      // MP3 only
    bool operator==(const StreamHead&) const = default;
};

// Button sounds: for each of the four transitions (over-up to idle, idle to over-up,
// over-up to over-down, over-down to over-up) a sound id, 0 for none.
struct ButtonSounds {
    uint16_t buttonId = 0;
    uint16_t soundId[4] = {0, 0, 0, 0};
    SoundInfo info[4];
};

// Readers of raw tag bodies. Each returns nothing when the tag is not of that kind or its
// body is cut short or malformed; nothing here throws.
std::optional<DefineSound> readDefineSound(const UnknownTag& tag);
std::optional<StartSound> readStartSound(const UnknownTag& tag);
std::optional<StreamHead> readStreamHead(const UnknownTag& tag);
std::optional<ButtonSounds> readButtonSounds(const UnknownTag& tag);
bool isStreamBlock(const UnknownTag& tag);

// Writers, giving the tag as the format writer stores it.
UnknownTag writeDefineSound(const DefineSound& s);
UnknownTag writeStartSound(const StartSound& s);
UnknownTag writeStreamHead(const StreamHead& h, bool second = true);
UnknownTag writeStreamBlock(const std::vector<uint8_t>& data);

} // namespace swf::sound
