/*
 * Plays sounds by giving each accepted request an instance with a fractional read position,
 * counted in the sound's own frames. mix() and skip() both go through run(), which moves every
 * instance on by the same span and, when there is an output buffer, adds the resampled sound into
 * a float accumulator that is clamped to 16 bits at the end. Instances that run out are dropped
 * and their ids wait in m_finished for takeFinished(). One mutex guards this state: run() and
 * advanceInstance() do not lock, so their caller must already hold it.
 */
#include "swf/sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace swf::sound {

std::pair<double, double> envelopeLevel(const std::vector<EnvelopePoint>& env, double pos)
{
    if (env.empty())
        return {1.0, 1.0};
    // A stored level of 32768 is full volume; larger values are held at 1.
    auto level = [](uint16_t v) { return std::min(1.0, v / 32768.0); };
    if (pos <= env.front().position44)
        return {level(env.front().left), level(env.front().right)};
    for (size_t i = 1; i < env.size(); ++i) {
        const EnvelopePoint& a = env[i - 1];
        const EnvelopePoint& b = env[i];
        // The first point at or after pos closes the segment. With points at 0 (level 0) and 44100
        // (level 32768), pos 11025 gives t = 0.25 and a level of 0.25.
        if (pos > b.position44)
            continue;
        const double span = double(b.position44) - double(a.position44);
        const double t = span > 0 ? (pos - a.position44) / span : 1.0;
        return {level(a.left) + (level(b.left) - level(a.left)) * t,
                level(a.right) + (level(b.right) - level(a.right)) * t};
    }
    return {level(env.back().left), level(env.back().right)};
}

// The lower bound keeps the rate positive, as advanceInstance() divides by it.
Mixer::Mixer(int outputRate) : m_rate(std::max(1000, outputRate)) {}

void Mixer::setOutputRate(int rate)
{
    // Positions are kept in each sound's own frames and the step is worked out anew in each run,
    // so no instance needs converting here.
    std::lock_guard g(m_lock);
    m_rate = std::max(1000, rate);
}

uint64_t Mixer::play(const PlayRequest& r)
{
    std::lock_guard g(m_lock);
    // Handled before the samples are checked, so a stop request needs no pcm. Instances removed
    // this way are not reported by takeFinished().
    if (r.info.syncStop) {
        std::erase_if(m_playing, [&](const Instance& i) { return i.request.soundId == r.soundId; });
        return 0;
    }
    if (!r.pcm || r.pcm->frames() == 0 || r.pcm->rate <= 0)
        return 0;
    if (r.info.syncNoMultiple
        && std::any_of(m_playing.begin(), m_playing.end(), [&](const Instance& i) { return i.request.soundId == r.soundId; }))
        return 0;
    Instance in;
    in.id = ++m_nextId;
    in.request = r;
    const double frames = double(r.pcm->frames());
    // In and out points count at 44.1 kHz, so they are scaled to the sound's rate: at 22050 an in
    // point of 44100 becomes frame 22050. Both are capped at the sound's length.
    const double per44 = r.pcm->rate / 44100.0;
    in.begin = r.info.inPoint44 ? std::min(frames, *r.info.inPoint44 * per44) : 0.0;
    in.end = r.info.outPoint44 ? std::min(frames, *r.info.outPoint44 * per44) : frames;
    if (in.end <= in.begin)
        return 0;
    in.position = in.begin + double(r.startFrame);
    // A loop count of 0 still plays once.
    in.loopsLeft = std::max<int>(1, r.info.loops);
    // A start beyond the end of the part played begins in a later loop, or not at all.
    while (in.position >= in.end && in.loopsLeft > 1) {
        // With a part of 1000 frames, 4 loops and a start at 2500, two rounds leave position 500
        // and 2 loops, the current one included.
        in.position -= in.end - in.begin;
        --in.loopsLeft;
    }
    if (in.position >= in.end)
        return 0;
    m_playing.push_back(std::move(in));
    return m_playing.back().id;
}

void Mixer::stop(uint64_t instance)
{
    std::lock_guard g(m_lock);
    std::erase_if(m_playing, [&](const Instance& i) { return i.id == instance; });
}

void Mixer::stopSound(uint16_t soundId)
{
    std::lock_guard g(m_lock);
    std::erase_if(m_playing, [&](const Instance& i) { return i.request.soundId == soundId; });
}

void Mixer::stopGroup(uint64_t group)
{
    std::lock_guard g(m_lock);
    std::erase_if(m_playing, [&](const Instance& i) { return i.request.group == group; });
}

void Mixer::stopAll()
{
    std::lock_guard g(m_lock);
    m_playing.clear();
}

bool Mixer::isPlaying(uint64_t instance) const
{
    std::lock_guard g(m_lock);
    return std::any_of(m_playing.begin(), m_playing.end(), [&](const Instance& i) { return i.id == instance; });
}

bool Mixer::isSoundPlaying(uint16_t soundId) const
{
    std::lock_guard g(m_lock);
    return std::any_of(m_playing.begin(), m_playing.end(), [&](const Instance& i) { return i.request.soundId == soundId; });
}

size_t Mixer::activeCount() const
{
    std::lock_guard g(m_lock);
    return m_playing.size();
}

std::optional<size_t> Mixer::positionFrames(uint64_t instance) const
{
    std::lock_guard g(m_lock);
    // The fraction of the position is cut off here, while positionMs() keeps it.
    for (const Instance& i : m_playing)
        if (i.id == instance)
            return size_t(i.position);
    return std::nullopt;
}

std::optional<double> Mixer::positionMs(uint64_t instance) const
{
    std::lock_guard g(m_lock);
    for (const Instance& i : m_playing)
        if (i.id == instance)
            return i.position * 1000.0 / i.request.pcm->rate;
    return std::nullopt;
}

ChannelTransform Mixer::groupTransform(uint64_t group) const
{
    std::lock_guard g(m_lock);
    auto it = m_groups.find(group);
    // A group that was never set plays unchanged, the same default run() uses.
    return it == m_groups.end() ? ChannelTransform{} : it->second;
}

ChannelTransform Mixer::globalTransform() const
{
    std::lock_guard g(m_lock);
    return m_global;
}

void Mixer::resetTransforms()
{
    std::lock_guard g(m_lock);
    m_groups.clear();
    m_global = ChannelTransform{};
}

void Mixer::setGroupTransform(uint64_t group, const ChannelTransform& t)
{
    std::lock_guard g(m_lock);
    m_groups[group] = t;
}

void Mixer::setGlobalTransform(const ChannelTransform& t)
{
    std::lock_guard g(m_lock);
    m_global = t;
}

void Mixer::setMuted(bool muted)
{
    std::lock_guard g(m_lock);
    m_muted = muted;
}

bool Mixer::muted() const
{
    std::lock_guard g(m_lock);
    return m_muted;
}

uint64_t Mixer::clock() const
{
    std::lock_guard g(m_lock);
    return m_clock;
}

std::vector<uint64_t> Mixer::takeFinished()
{
    std::lock_guard g(m_lock);
    std::vector<uint64_t> out;
    // Swapping leaves the member list empty, so an id is handed out once.
    out.swap(m_finished);
    return out;
}

void Mixer::mix(int16_t* out, size_t frames)
{
    std::lock_guard g(m_lock);
    run(out, frames);
}

void Mixer::skip(size_t frames)
{
    std::lock_guard g(m_lock);
    run(nullptr, frames);
}

namespace {
// The gains from a sound's left and right channel to the two outputs: the group's
// transform seen through the global one.
void combine(const ChannelTransform& inner, const ChannelTransform& outer, double g[4])
{
    // Scripts may set any number; beyond ten times the level it is only noise.
    auto f = [](double percent) { return std::isfinite(percent) ? std::clamp(percent, -1000.0, 1000.0) / 100 : 0.0; };
    // Percentages become factors, so a group volume of 50 under a global volume of 50 gives 0.5 *
    // 0.5 = 0.25 on the straight paths.
    const double vi = f(inner.volume), vo = f(outer.volume);
    const double a[4] = {f(inner.ll) * vi, f(inner.lr) * vi, f(inner.rl) * vi, f(inner.rr) * vi};
    const double b[4] = {f(outer.ll) * vo, f(outer.lr) * vo, f(outer.rl) * vo, f(outer.rr) * vo};
    // left in -> left out: via left (a.ll then b.ll) or via right (a.lr then b.rl).
    g[0] = a[0] * b[0] + a[1] * b[2]; // L -> L
    // The arrays are ordered ll, lr, rl, rr: the first index of each product picks the way out of
    // the group's transform, the second the way on through the global one.
    g[1] = a[0] * b[1] + a[1] * b[3]; // L -> R
    g[2] = a[2] * b[0] + a[3] * b[2]; // R -> L
    g[3] = a[2] * b[1] + a[3] * b[3]; // R -> R
}
} // namespace

// Adds one instance's sound to acc, or only moves it on when acc is null. Returns false once its
// last loop is used up, which tells run() to drop it.
bool Mixer::advanceInstance(Instance& in, float* acc, size_t frames, const ChannelTransform&, double g[4])
{
    const Pcm& pcm = *in.request.pcm;
    // Source frames per output frame: a 22050 sound on a 44100 output moves 0.5 at a time, and the
    // samples between are interpolated.
    const double step = double(pcm.rate) / m_rate;
    const double step44 = 44100.0 / m_rate;
    const int ch = pcm.channels;
    // Cannot wrap below zero, because play() refuses a sound without frames.
    const size_t last = pcm.frames() - 1;
    const auto& env = in.request.info.envelope;
    for (size_t i = 0; i < frames; ++i) {
        if (in.position >= in.end) {
            if (--in.loopsLeft <= 0)
                return false;
            // The overshoot carries into the next loop so that repeats do not drift: with a part
            // from 0 to 100, position 100.5 goes on at 0.5.
            in.position = in.begin + (in.position - in.end);
            // A part shorter than one step can be overshot by more than its own length; it then
            // starts again at its beginning.
            if (in.position >= in.end)
                in.position = in.begin;
        }
        if (acc) {
            const size_t i0 = std::min(size_t(in.position), last);
            // The last frame has no successor and is blended with itself, not with the start of
            // the next loop.
            const size_t i1 = std::min(i0 + 1, last);
            const double t = in.position - std::floor(in.position);
            const int16_t* s0 = &pcm.samples[i0 * size_t(ch)];
            const int16_t* s1 = &pcm.samples[i1 * size_t(ch)];
            const double l = s0[0] + (s1[0] - s0[0]) * t;
            const double r = ch > 1 ? s0[1] + (s1[1] - s0[1]) * t : l;
            double el = 1, er = 1;
            // elapsed44 is not wound back at a loop, so the envelope runs once across all loops.
            if (!env.empty())
                std::tie(el, er) = envelopeLevel(env, in.elapsed44);
            acc[2 * i] += float((l * g[0] + r * g[2]) * el);
            acc[2 * i + 1] += float((l * g[1] + r * g[3]) * er);
        } else if (env.empty()) {
            // Skipping needs no samples: jump to the end of this loop or of the span.
            const double room = (in.end - in.position) / step;
            // Rounded up so that the jump reaches the end of the part. With 300.5 steps of room
            // and 1000 frames to go it takes 301, and the next pass wraps the half step left over.
            const double take = std::min(double(frames - i), std::ceil(room));
            in.position += take * step;
            in.elapsed44 += take * step44;
            // The loop's own increment adds the last one.
            i += size_t(take) - 1;
            continue;
        }
        in.position += step;
        in.elapsed44 += step44;
    }
    // Reports the end in the call that reaches it; otherwise the instance would count as playing
    // until the next mix or skip.
    if (in.position >= in.end && in.loopsLeft <= 1)
        return false;
    return true;
}

void Mixer::run(int16_t* out, size_t frames)
{
    // The clock moves even when muted or when nothing is playing.
    m_clock += frames;
    if (out) {
        // Sums are kept in float so that loud sounds can exceed 16 bits until all are added: two
        // samples of 30000 make 60000, cut to 32767 only on output.
        m_acc.assign(frames * 2, 0.0f);
    }
    for (auto it = m_playing.begin(); it != m_playing.end();) {
        double g[4];
        auto group = m_groups.find(it->request.group);
        combine(group == m_groups.end() ? ChannelTransform{} : group->second, m_global, g);
        if (advanceInstance(*it, out ? m_acc.data() : nullptr, frames, m_global, g)) {
            ++it;
        } else {
            m_finished.push_back(it->id);
            // erase() returns the following instance, so the iterator is not advanced as well.
            it = m_playing.erase(it);
        }
    }
    if (!out)
        return;
    // Muting blanks only the output; the instances have already moved on and keep their timing.
    for (size_t i = 0; i < frames * 2; ++i)
        out[i] = m_muted ? 0 : int16_t(std::clamp(m_acc[i], -32768.0f, 32767.0f));
}

} // namespace swf::sound
