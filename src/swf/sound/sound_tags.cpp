/*
 * Converts the sound tags of a movie between raw tag bytes and structs, in both directions. Each
 * reader checks the tag code first and returns nothing for another kind of tag, or when a
 * FormatError is thrown on the way, so callers never get a half-read struct. Sound format and
 * start information recur in several tags and go through shared helpers, whose read and write
 * halves must keep the same bit order. Sample data is passed along undecoded.
 */
#include "swf/sound/sound_tags.h"
#include "swf/format/bit_io.h"
#include "swf/format/tag_codes.h"

namespace swf::sound {

namespace {

// Reads the four bits after the codec: two for the rate, one for the sample size, one for stereo.
// The codec is passed in because the playback half of a stream head has none that is used.
SoundFormat readFormatBits(BitReader& in, uint32_t codec)
{
    SoundFormat f;
    f.codec = Codec(codec);
    f.rate = rateOfCode(int(in.ub(2)));
    f.sixteenBit = in.ub(1);
    f.stereo = in.ub(1);
    return f;
}

void writeFormatBits(BitWriter& out, const SoundFormat& f, uint32_t codec)
{
    out.ub(4, codec);
    out.ub(2, uint32_t(codeOfRate(f.rate)));
    out.flag(f.sixteenBit);
    out.flag(f.stereo);
}

SoundInfo readInfo(BitReader& in)
{
    SoundInfo s;
    // Two unused bits, which writeInfo() fills with zero so that the flags complete one byte.
    in.ub(2);
    s.syncStop = in.ub(1);
    s.syncNoMultiple = in.ub(1);
    // The flags come in the opposite order to the fields they announce: envelope, loops, out, in
    // here, but in point, out point, loops, envelope below.
    const bool envelope = in.ub(1), loops = in.ub(1), out = in.ub(1), inPoint = in.ub(1);
    if (inPoint)
        s.inPoint44 = in.u32();
    if (out)
        s.outPoint44 = in.u32();
    if (loops)
        s.loops = in.u16();
    if (envelope) {
        const int n = in.u8();
        for (int i = 0; i < n; ++i) {
            EnvelopePoint p;
            p.position44 = in.u32();
            p.left = in.u16();
            p.right = in.u16();
            s.envelope.push_back(p);
        }
    }
    return s;
}

void writeInfo(BitWriter& out, const SoundInfo& s)
{
    out.ub(2, 0);
    out.flag(s.syncStop);
    out.flag(s.syncNoMultiple);
    out.flag(!s.envelope.empty());
    // A loop count of 1 is left out of the tag, while 0 is written like any other number.
    out.flag(s.loops != 1);
    out.flag(s.outPoint44.has_value());
    out.flag(s.inPoint44.has_value());
    if (s.inPoint44)
        out.u32(*s.inPoint44);
    if (s.outPoint44)
        out.u32(*s.outPoint44);
    if (s.loops != 1)
        out.u16(s.loops);
    if (!s.envelope.empty()) {
        // The count is stored in one byte, so points after the 255th are dropped.
        const size_t n = std::min<size_t>(s.envelope.size(), 255);
        out.u8(uint8_t(n));
        for (size_t i = 0; i < n; ++i) {
            out.u32(s.envelope[i].position44);
            out.u16(s.envelope[i].left);
            out.u16(s.envelope[i].right);
        }
    }
}

} // namespace

int rateOfCode(int code)
{
    static const int rates[4] = {5512, 11025, 22050, 44100};
    // The mask keeps any code inside the table.
    return rates[code & 3];
}

// Picks the code by ranges, so rates outside the table work too: 48000 gives code 3, which reads
// back as 44100. The four table rates come back unchanged.
int codeOfRate(int rate)
{
    if (rate <= 8000)
        return 0;
    if (rate <= 16000)
        return 1;
    if (rate <= 32000)
        return 2;
    return 3;
}

std::optional<DefineSound> readDefineSound(const UnknownTag& tag)
{
    if (tag.code != TagCode::DefineSound)
        return std::nullopt;
    try {
        BitReader in(tag.data.data(), tag.data.size());
        DefineSound s;
        s.id = in.u16();
        // The codec's four bits are taken while the argument is evaluated, so they are read before
        // the rate and flags.
        s.format = readFormatBits(in, in.ub(4));
        s.sampleCount = in.u32();
        // For MP3 this still includes the two leading seek bytes, which decodeSound() steps over.
        s.data = in.rest();
        return s;
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

std::optional<StartSound> readStartSound(const UnknownTag& tag)
{
    if (tag.code != TagCode::StartSound && tag.code != TagCode::StartSound2)
        return std::nullopt;
    try {
        BitReader in(tag.data.data(), tag.data.size());
        StartSound s;
        // The tag code alone decides whether a sound id or a class name comes first; the start
        // information after it is the same.
        if (tag.code == TagCode::StartSound)
            s.soundId = in.u16();
        else
            s.className = in.string();
        s.info = readInfo(in);
        return s;
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

std::optional<StreamHead> readStreamHead(const UnknownTag& tag)
{
    if (tag.code != TagCode::SoundStreamHead && tag.code != TagCode::SoundStreamHead2)
        return std::nullopt;
    try {
        BitReader in(tag.data.data(), tag.data.size());
        StreamHead h;
        in.ub(4);
        // The four bits just skipped stand where a codec would be, so a fixed one is filled in for
        // playback.
        h.playback = readFormatBits(in, uint32_t(Codec::PcmLittle));
        h.stream = readFormatBits(in, in.ub(4));
        h.samplesPerBlock = in.u16();
        // The seek value belongs to MP3 streams only, and a head that ends before it is still
        // accepted.
        if (h.stream.codec == Codec::Mp3 && in.remaining() >= 2)
            h.latencySeek = in.s16();
        return h;
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

std::optional<ButtonSounds> readButtonSounds(const UnknownTag& tag)
{
    if (tag.code != TagCode::DefineButtonSound)
        return std::nullopt;
    try {
        BitReader in(tag.data.data(), tag.data.size());
        ButtonSounds b;
        b.buttonId = in.u16();
        for (int i = 0; i < 4; ++i) {
            b.soundId[i] = in.u16();
            // An id of 0 means no sound for that slot and has no start information after it;
            // reading one anyway would shift all later slots.
            if (b.soundId[i])
                b.info[i] = readInfo(in);
        }
        return b;
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

bool isStreamBlock(const UnknownTag& tag)
{
    return tag.code == TagCode::SoundStreamBlock;
}

UnknownTag writeDefineSound(const DefineSound& s)
{
    BitWriter out;
    out.u16(s.id);
    writeFormatBits(out, s.format, uint32_t(s.format.codec));
    out.u32(s.sampleCount);
    out.bytes(s.data);
    return UnknownTag{TagCode::DefineSound, out.out};
}

UnknownTag writeStartSound(const StartSound& s)
{
    BitWriter out;
    // A class name takes precedence: when it is set, soundId is not written and the tag becomes
    // StartSound2.
    const bool byName = !s.className.empty();
    if (byName)
        out.string(s.className);
    else
        out.u16(s.soundId);
    writeInfo(out, s.info);
    return UnknownTag{byName ? uint16_t(TagCode::StartSound2) : uint16_t(TagCode::StartSound), out.out};
}

UnknownTag writeStreamHead(const StreamHead& h, bool second)
{
    BitWriter out;
    // Four zero bits take the place of the playback codec, matching the four that readStreamHead()
    // skips.
    out.ub(4, 0);
    out.ub(2, uint32_t(codeOfRate(h.playback.rate)));
    out.flag(h.playback.sixteenBit);
    out.flag(h.playback.stereo);
    writeFormatBits(out, h.stream, uint32_t(h.stream.codec));
    out.u16(h.samplesPerBlock);
    // Written for every MP3 stream, even when the value is zero.
    if (h.stream.codec == Codec::Mp3)
        out.s16(h.latencySeek);
    return UnknownTag{second ? uint16_t(TagCode::SoundStreamHead2) : uint16_t(TagCode::SoundStreamHead), out.out};
}

// The bytes go in as given, so an MP3 block must already carry the four leading bytes that
// decodeStream() expects.
UnknownTag writeStreamBlock(const std::vector<uint8_t>& data)
{
    return UnknownTag{TagCode::SoundStreamBlock, data};
}

} // namespace swf::sound
