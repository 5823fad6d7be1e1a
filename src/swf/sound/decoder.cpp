#include "swf/sound/decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace swf::sound {

namespace {

// Bits taken most significant first; reading past the end yields nothing more.
class Bits {
public:
    Bits(const uint8_t* data, size_t size) : m_data(data), m_bits(size * 8) {}
    size_t left() const { return m_bits - m_pos; }
    uint32_t take(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++m_pos)
            v = (v << 1) | ((m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1);
        return v;
    }
    int32_t takeSigned(int n)
    {
        const uint32_t v = take(n);
        return (v & (1u << (n - 1))) ? int32_t(v) - int32_t(1u << n) : int32_t(v);
    }

private:
    const uint8_t* m_data;
    size_t m_bits;
    size_t m_pos = 0;
};

constexpr int kStepSizes[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60,
    66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707,
    1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132,
    7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623,
    27086, 29794, 32767};

// How the step index moves after a code, by code size (2 to 5 bits), indexed by the code's
// magnitude bits.
constexpr int kIndex2[] = {-1, 2};
constexpr int kIndex3[] = {-1, -1, 2, 4};
constexpr int kIndex4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kIndex5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
const int* const kIndexTables[4] = {kIndex2, kIndex3, kIndex4, kIndex5};

struct AdpcmChannel {
    int sample = 0;
    int index = 0;
    int16_t next(uint32_t code, int bits)
    {
        const int step = kStepSizes[index];
        const uint32_t signBit = 1u << (bits - 1);
        // The magnitude bits add halving fractions of the step, on top of the smallest one.
        int diff = step >> (bits - 1);
        for (int b = bits - 2, shift = 0; b >= 0; --b, ++shift)
            if (code & (1u << b))
                diff += step >> shift;
        sample += (code & signBit) ? -diff : diff;
        sample = std::clamp(sample, -32768, 32767);
        index = std::clamp(index + kIndexTables[bits - 2][code & (signBit - 1)], 0, 88);
        return int16_t(sample);
    }
};

int16_t little16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
int16_t big16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// Sum of the jumps between neighbouring samples of one channel, read one way.
double roughness(const uint8_t* data, size_t frames, int channels, bool big)
{
    double sum = 0;
    const size_t n = std::min<size_t>(frames, 8192);
    for (size_t i = 1; i < n; ++i) {
        const uint8_t* a = data + (i - 1) * size_t(channels) * 2;
        const uint8_t* b = data + i * size_t(channels) * 2;
        sum += std::abs(int(big ? big16(b) : little16(b)) - int(big ? big16(a) : little16(a)));
    }
    return sum;
}

} // namespace

Pcm decodeUncompressed(const SoundFormat& format, const uint8_t* data, size_t size)
{
    Pcm pcm;
    pcm.rate = format.rate;
    pcm.channels = format.channels();
    const size_t bytesPerFrame = size_t(pcm.channels) * (format.sixteenBit ? 2 : 1);
    const size_t frames = std::min(size / bytesPerFrame, kMaxDecodedFrames);
    pcm.samples.resize(frames * size_t(pcm.channels));
    if (!format.sixteenBit) {
        // Eight-bit samples are unsigned around 128.
        for (size_t i = 0; i < pcm.samples.size(); ++i)
            pcm.samples[i] = int16_t((int(data[i]) - 128) << 8);
        return pcm;
    }
    // The first kind of uncompressed sound is in the byte order of the machine that made the
    // movie, which the file does not say. Sound is smooth from one sample to the next, read
    // the wrong way round it is noise: the order with the smaller jumps is the right one.
    bool big = false;
    if (format.codec == Codec::PcmNative)
        big = roughness(data, frames, pcm.channels, true) < roughness(data, frames, pcm.channels, false);
    for (size_t i = 0; i < pcm.samples.size(); ++i)
        pcm.samples[i] = big ? big16(data + 2 * i) : little16(data + 2 * i);
    return pcm;
}

Pcm decodeAdpcm(const SoundFormat& format, const uint8_t* data, size_t size, size_t maxFrames)
{
    Pcm pcm;
    pcm.rate = format.rate;
    pcm.channels = format.channels();
    const int channels = pcm.channels;
    Bits in(data, size);
    if (in.left() < 2)
        return pcm;
    const int bits = int(in.take(2)) + 2;
    AdpcmChannel state[2];
    // Packets of 4096 frames: each begins with every channel's first sample and step index
    // in the clear, followed by one code per channel for each further frame.
    const size_t headerBits = size_t(channels) * 22;
    while (in.left() >= headerBits && pcm.frames() < maxFrames) {
        for (int c = 0; c < channels; ++c) {
            state[c].sample = in.takeSigned(16);
            state[c].index = int(in.take(6));
            if (state[c].index > 88)
                state[c].index = 88;
            pcm.samples.push_back(int16_t(state[c].sample));
        }
        for (int i = 1; i < 4096 && in.left() >= size_t(bits * channels) && pcm.frames() < maxFrames; ++i)
            for (int c = 0; c < channels; ++c)
                pcm.samples.push_back(state[c].next(in.take(bits), bits));
    }
    return pcm;
}

Pcm decodeMp3(const uint8_t* data, size_t size, size_t maxFrames)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    Pcm pcm;
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh)
        return pcm;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Every rate, mono or stereo, always as 16-bit samples.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh) != MPG123_OK) {
        mpg123_delete(mh);
        return pcm;
    }
    unsigned char out[16384];
    bool first = true;
    bool formatKnown = false;
    while (pcm.frames() < maxFrames) {
        size_t done = 0;
        const int rc = first ? mpg123_decode(mh, data, size, out, sizeof out, &done)
                             : mpg123_decode(mh, nullptr, 0, out, sizeof out, &done);
        first = false;
        if (rc == MPG123_NEW_FORMAT || !formatKnown) {
            long rate = 0;
            int channels = 0, encoding = 0;
            if (mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK && channels > 0) {
                if (!pcm.samples.empty() && channels != pcm.channels)
                    break; // a change of layout midway: keep what came before it
                pcm.rate = int(rate);
                pcm.channels = channels;
                formatKnown = true;
            }
        }
        const auto* s = reinterpret_cast<const int16_t*>(out);
        pcm.samples.insert(pcm.samples.end(), s, s + done / 2);
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE || (rc != MPG123_OK && rc != MPG123_NEW_FORMAT))
            break;
    }
    mpg123_delete(mh);
    pcm.samples.resize(std::min(pcm.frames(), maxFrames) * size_t(pcm.channels));
    return pcm;
}

Pcm decodeSound(const SoundFormat& format, const std::vector<uint8_t>& data, uint32_t sampleCount)
{
    const size_t limit = sampleCount ? std::min<size_t>(sampleCount, kMaxDecodedFrames) : kMaxDecodedFrames;
    Pcm pcm;
    switch (format.codec) {
    case Codec::PcmNative:
    case Codec::PcmLittle:
        pcm = decodeUncompressed(format, data.data(), data.size());
        break;
    case Codec::Adpcm:
        pcm = decodeAdpcm(format, data.data(), data.size(), limit);
        break;
    case Codec::Mp3:
        // Two bytes of seek samples come before the frames.
        if (data.size() > 2)
            pcm = decodeMp3(data.data() + 2, data.size() - 2, limit);
        if (pcm.samples.empty()) {
            pcm.rate = format.rate;
            pcm.channels = format.channels();
        }
        break;
    default:
        // Not decoded here: silence as long as the sound says it is.
        pcm.rate = format.rate;
        pcm.channels = format.channels();
        pcm.samples.assign(limit == kMaxDecodedFrames ? 0 : limit * size_t(pcm.channels), 0);
        return pcm;
    }
    if (sampleCount && pcm.frames() > sampleCount)
        pcm.samples.resize(size_t(sampleCount) * size_t(pcm.channels));
    return pcm;
}

int StreamSound::frameAt(size_t sampleFrame) const
{
    auto it = std::upper_bound(frameStart.begin(), frameStart.end(), sampleFrame,
                               [](size_t s, const auto& entry) { return s < entry.second; });
    if (it == frameStart.begin())
        return 0;
    return std::prev(it)->first;
}

StreamSound decodeStream(const StreamHead& head, const std::vector<std::pair<int, const std::vector<uint8_t>*>>& blocks)
{
    StreamSound out;
    const SoundFormat& f = head.stream;
    out.pcm.rate = f.rate;
    out.pcm.channels = f.channels();
    if (f.codec == Codec::Mp3) {
        // The frames of all blocks form one MP3 stream; each block says how many samples it
        // holds, which places the frames on the sound's time line.
        std::vector<uint8_t> all;
        size_t at = 0;
        for (const auto& [frame, data] : blocks) {
            if (data->size() < 4)
                continue;
            const size_t count = size_t(data->at(0) | data->at(1) << 8);
            if (count == 0)
                continue;
            out.frameStart.emplace(frame, at);
            at += count;
            all.insert(all.end(), data->begin() + 4, data->end());
        }
        Pcm decoded = decodeMp3(all.data(), all.size());
        if (!decoded.samples.empty())
            out.pcm = std::move(decoded);
        return out;
    }
    for (const auto& [frame, data] : blocks) {
        if (out.pcm.frames() >= kMaxDecodedFrames)
            break;
        Pcm piece;
        if (f.codec == Codec::Adpcm)
            piece = decodeAdpcm(f, data->data(), data->size());
        else if (f.codec == Codec::PcmNative || f.codec == Codec::PcmLittle)
            piece = decodeUncompressed(f, data->data(), data->size());
        else
            piece.samples.assign(size_t(head.samplesPerBlock) * size_t(out.pcm.channels), 0);
        out.frameStart.emplace(frame, out.pcm.frames());
        out.pcm.samples.insert(out.pcm.samples.end(), piece.samples.begin(), piece.samples.end());
    }
    return out;
}

} // namespace swf::sound
