// Sound: decoding the movie's sound data, the mixer's arithmetic (loops, in and out points,
// envelopes, transforms), and the player's event and stream sounds on movies built in code.
#include "fixtures.h"
#include "swf/player/player.h"
#include "swf/sound/decoder.h"
#include "swf/sound/mixer.h"
#include "swf/widget/TFlashPlayerControl.h"

#include <QMenu>
#include <QtTest>
#include <lame/lame.h>

#include <cmath>

using namespace swf;
using namespace swf::sound;

namespace {

std::shared_ptr<const Pcm> clip(std::vector<int16_t> samples, int rate = 44100, int channels = 1)
{
    auto p = std::make_shared<Pcm>();
    p->rate = rate;
    p->channels = channels;
    p->samples = std::move(samples);
    return p;
}

// Left channel of `frames` mixed frames.
std::vector<int> mixLeft(Mixer& m, size_t frames, std::vector<int>* right = nullptr)
{
    std::vector<int16_t> out(frames * 2);
    m.mix(out.data(), frames);
    std::vector<int> left;
    for (size_t i = 0; i < frames; ++i) {
        left.push_back(out[2 * i]);
        if (right)
            right->push_back(out[2 * i + 1]);
    }
    return left;
}

// A movie at 25 frames a second whose root carries an 8-bit 11025 Hz stream sound: each
// frame's block is 441 samples (one frame's time) of a level that names the frame, so the
// mixed output tells which frame's sound is heard.
QByteArray streamMovie(int frames, bool stopAtEnd = false)
{
    SwfFile f;
    f.header.version = 8;
    f.header.frameSize = {0, 2000, 0, 2000};
    f.header.frameRate = 25 << 8;
    f.header.frameCount = uint16_t(frames);
    StreamHead h;
    h.stream = h.playback = SoundFormat{Codec::PcmLittle, 11025, false, false};
    h.samplesPerBlock = 441;
    f.tags.push_back(writeStreamHead(h));
    for (int i = 1; i <= frames; ++i) {
        f.tags.push_back(writeStreamBlock(std::vector<uint8_t>(441, uint8_t(128 + i))));
        if (stopAtEnd && i == frames)
            f.tags.push_back(DoAction{{0x07, 0x00}}); // stop
        f.tags.push_back(ShowFrame{});
    }
    const auto bytes = writeSwf(f);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// The frame number a stream movie's mixed sample names (see streamMovie), 0 for silence.
int frameOfLevel(int sample) { return (sample + 128) / 256; }

} // namespace

class TestSound : public QObject {
    Q_OBJECT
private slots:
    void uncompressed_data();
    void uncompressed();
    void adpcm();
    void mp3();
    void silentCodecsKeepTheirLength();
    void malformedDataNeverCrashes();
    void tagsRoundTrip();
    void envelope_data();
    void envelope();
    void loopsAndPoints_data();
    void loopsAndPoints();
    void syncRules();
    void transformsAndMute();
    void resamplesToTheOutputRate();
    void skipKeepsTimeAndReportsTheEnd();
    void eventSoundsOfFrames();
    void streamFollowsTheTimeline();
    void streamRestartsAtAJump();
    void widgetMuteAndSilentPlay();
};

void TestSound::uncompressed_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<bool>("sixteen");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("8-bit is unsigned around 128")
        << int(Codec::PcmLittle) << false << QByteArray("\x80\xff\x00", 3) << QList<int>{0, 127 << 8, -32768};
    QTest::newRow("16-bit little-endian")
        << int(Codec::PcmLittle) << true << QByteArray("\x01\x00\xff\xff\x00\x80", 6) << QList<int>{1, -1, -32768};
    // The native-order kind: a smooth ramp stored big-endian is read as such...
    QByteArray big;
    QList<int> ramp;
    for (int i = 0; i < 64; ++i) {
        const int v = i * 300 - 9000;
        big.append(char((v >> 8) & 0xff)).append(char(v & 0xff));
        ramp << v;
    }
    QTest::newRow("native order, big-endian ramp") << int(Codec::PcmNative) << true << big << ramp;
    // ...and the same ramp stored little-endian stays little-endian.
    QByteArray little;
    for (int v : ramp)
        little.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    QTest::newRow("native order, little-endian ramp") << int(Codec::PcmNative) << true << little << ramp;
}

void TestSound::uncompressed()
{
    QFETCH(int, codec);
    QFETCH(bool, sixteen);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, expected);
    const SoundFormat f{Codec(codec), 22050, sixteen, false};
    const Pcm p = decodeSound(f, std::vector<uint8_t>(bytes.begin(), bytes.end()), 0);
    QCOMPARE(p.rate, 22050);
    QCOMPARE(p.channels, 1);
    QList<int> got(p.samples.begin(), p.samples.end());
    QCOMPARE(got, expected);
}

void TestSound::adpcm()
{
    // Two-bit codes from sample 1000 at step index 0: +1, -1, +0, -0, worked out by hand
    // from the step table (7, 8, 9, 10, 11 ...) and the index moves (-1, +2).
    const std::vector<uint8_t> mono = {0x00, 0xfa, 0x00, 0x72};
    const Pcm p = decodeSound({Codec::Adpcm, 11025, true, false}, mono, 0);
    QCOMPARE(std::vector<int16_t>(p.samples), (std::vector<int16_t>{1000, 1010, 997, 1002, 997}));
    QCOMPARE(p.rate, 11025);
    // The sample count cuts the decoded run short.
    QCOMPARE(decodeSound({Codec::Adpcm, 11025, true, false}, mono, 3).samples.size(), size_t(3));

    // Stereo: the header holds both channels' start, then codes alternate left, right.
    // Four-bit codes: left +7 (0111), right -0 (1000) from 0 and -100 at index 0.
    // left: diff = 7>>3 + 7 + 3 + 1 = 11 -> 11; right: diff = 0 -> -100.
    std::string bits = "10"; // four-bit codes
    auto put = [&](int value, int n) {
        for (int i = n - 1; i >= 0; --i)
            bits += ((value >> i) & 1) ? '1' : '0';
    };
    put(0, 16), put(0, 6), put(-100 & 0xffff, 16), put(0, 6), put(7, 4), put(8, 4);
    while (bits.size() % 8)
        bits += '0';
    std::vector<uint8_t> stereo;
    for (size_t i = 0; i < bits.size(); i += 8)
        stereo.push_back(uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2)));
    const Pcm s = decodeSound({Codec::Adpcm, 11025, true, true}, stereo, 0);
    QCOMPARE(s.channels, 2);
    QCOMPARE(std::vector<int16_t>(s.samples), (std::vector<int16_t>{0, -100, 11, -100}));
}

void TestSound::mp3()
{
    // Half a second of a 441 Hz tone, encoded here, decoded back: same rate, about the same
    // length, the same pitch (zero crossings) and about the same loudness.
    const int rate = 22050, n = rate / 2, amplitude = 12000;
    std::vector<short> tone(n);
    for (int i = 0; i < n; ++i)
        tone[size_t(i)] = short(amplitude * std::sin(2 * M_PI * 441 * i / rate));
    lame_t enc = lame_init();
    lame_set_in_samplerate(enc, rate);
    lame_set_out_samplerate(enc, rate);
    lame_set_num_channels(enc, 1);
    lame_set_mode(enc, MONO);
    lame_set_brate(enc, 64);
    lame_set_bWriteVbrTag(enc, 0);
    QCOMPARE(lame_init_params(enc), 0);
    std::vector<uint8_t> mp3(size_t(n) + 8192);
    int size = lame_encode_buffer(enc, tone.data(), tone.data(), n, mp3.data(), int(mp3.size()));
    size += lame_encode_flush(enc, mp3.data() + size, int(mp3.size()) - size);
    lame_close(enc);
    mp3.resize(size_t(size));
    // DefineSound keeps two bytes of seek samples in front of the frames.
    std::vector<uint8_t> data = {0, 0};
    data.insert(data.end(), mp3.begin(), mp3.end());
    const Pcm p = decodeSound({Codec::Mp3, 22050, true, false}, data, 0);
    QCOMPARE(p.rate, rate);
    QCOMPARE(p.channels, 1);
    QVERIFY2(p.frames() >= size_t(n) && p.frames() < size_t(n) + 4 * 1152, qPrintable(QString::number(p.frames())));
    // Away from the encoder's delay at the start and its padding at the end.
    int crossings = 0;
    double power = 0;
    const size_t from = 2000, to = size_t(n) - 1000;
    for (size_t i = from; i < to; ++i) {
        crossings += (p.samples[i - 1] < 0) != (p.samples[i] < 0);
        power += double(p.samples[i]) * p.samples[i];
    }
    const double seconds = double(to - from) / rate;
    QVERIFY2(std::abs(crossings / seconds - 882) < 30, qPrintable(QString::number(crossings / seconds)));
    const double rms = std::sqrt(power / double(to - from));
    QVERIFY2(std::abs(rms - amplitude / std::sqrt(2.0)) < amplitude * 0.15, qPrintable(QString::number(rms)));
    // A stream decodes its blocks' frames as one and places each block by its sample count.
    std::vector<uint8_t> block = {uint8_t(n & 0xff), uint8_t(n >> 8), 0, 0};
    block.insert(block.end(), mp3.begin(), mp3.end());
    StreamHead h;
    h.stream = {Codec::Mp3, 22050, true, false};
    const StreamSound st = decodeStream(h, {{3, &block}});
    QCOMPARE(st.frameStart.at(3), size_t(0));
    QVERIFY(st.pcm.frames() >= size_t(n));
}

void TestSound::silentCodecsKeepTheirLength()
{
    const Pcm p = decodeSound({Codec::Nellymoser, 22050, true, false}, std::vector<uint8_t>(64, 0x55), 2205);
    QCOMPARE(p.frames(), size_t(2205));
    QCOMPARE(p.durationMs(), 100.0);
    QVERIFY(std::all_of(p.samples.begin(), p.samples.end(), [](int16_t s) { return s == 0; }));
}

void TestSound::malformedDataNeverCrashes()
{
    // Cut-off and random bytes through every decoder and the tag readers.
    std::vector<uint8_t> junk;
    uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1103515245 + 12345;
        junk.push_back(uint8_t(x >> 16));
    }
    for (Codec c : {Codec::PcmNative, Codec::Adpcm, Codec::Mp3, Codec::PcmLittle, Codec::Speex})
        for (size_t len : {size_t(0), size_t(1), size_t(3), size_t(7), junk.size()})
            for (bool stereo : {false, true})
                decodeSound({c, 44100, true, stereo}, std::vector<uint8_t>(junk.begin(), junk.begin() + long(len)), 0);
    for (uint16_t code : {14, 15, 18, 45, 17, 89})
        for (size_t len : {size_t(0), size_t(1), size_t(5), size_t(40)}) {
            const UnknownTag t{code, std::vector<uint8_t>(junk.begin(), junk.begin() + long(len))};
            readDefineSound(t), readStartSound(t), readStreamHead(t), readButtonSounds(t);
        }
    // A sound claiming a billion samples decodes to no more than the data holds.
    QVERIFY(decodeSound({Codec::Adpcm, 44100, true, false}, junk, 1000000000).frames() < 20000);
}

void TestSound::tagsRoundTrip()
{
    DefineSound d{7, {Codec::Adpcm, 22050, true, true}, 1234, {1, 2, 3}};
    QCOMPARE(*readDefineSound(writeDefineSound(d)), d);
    StartSound s;
    s.soundId = 7;
    s.info.syncNoMultiple = true;
    s.info.inPoint44 = 10;
    s.info.outPoint44 = 99999;
    s.info.loops = 3;
    s.info.envelope = {{0, 0, 32768}, {44100, 32768, 0}};
    QCOMPARE(*readStartSound(writeStartSound(s)), s);
    StartSound byName;
    byName.className = "beep";
    QCOMPARE(*readStartSound(writeStartSound(byName)), byName);
    StreamHead h;
    h.playback = {Codec::PcmLittle, 44100, true, true};
    h.stream = {Codec::Mp3, 44100, true, true};
    h.samplesPerBlock = 1764;
    h.latencySeek = -5;
    QCOMPARE(*readStreamHead(writeStreamHead(h)), h);
}

void TestSound::envelope_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    // Fade in on the left from 1000 to 3000, out on the right from 3000 to 5000.
    QTest::newRow("before the first point") << 0.0 << 0.0 << 1.0;
    QTest::newRow("on the first point") << 1000.0 << 0.0 << 1.0;
    QTest::newRow("halfway up") << 2000.0 << 0.5 << 1.0;
    QTest::newRow("on the middle point") << 3000.0 << 1.0 << 1.0;
    QTest::newRow("a quarter down") << 3500.0 << 1.0 << 0.75;
    QTest::newRow("after the last point") << 9000.0 << 1.0 << 0.0;
}

void TestSound::envelope()
{
    QFETCH(double, position);
    QFETCH(double, left);
    QFETCH(double, right);
    const std::vector<EnvelopePoint> env = {{1000, 0, 32768}, {3000, 32768, 32768}, {5000, 32768, 0}};
    const auto [l, r] = envelopeLevel(env, position);
    QCOMPARE(l, left);
    QCOMPARE(r, right);
    QCOMPARE(envelopeLevel({}, position), std::make_pair(1.0, 1.0));
}

void TestSound::loopsAndPoints_data()
{
    QTest::addColumn<int>("inPoint");
    QTest::addColumn<int>("outPoint"); // -1: none
    QTest::addColumn<int>("loops");
    QTest::addColumn<int>("startFrame");
    QTest::addColumn<QList<int>>("expected");
    // The sound is 100, 200, 300, 400 at 44.1 kHz.
    QTest::newRow("once") << 0 << -1 << 1 << 0 << QList<int>{100, 200, 300, 400, 0, 0};
    QTest::newRow("three loops") << 0 << -1 << 3 << 0 << QList<int>{100, 200, 300, 400, 100, 200, 300, 400, 100, 200, 300, 400, 0};
    QTest::newRow("in and out points") << 1 << 3 << 2 << 0 << QList<int>{200, 300, 200, 300, 0};
    QTest::newRow("started part way") << 0 << -1 << 2 << 3 << QList<int>{400, 100, 200, 300, 400, 0};
    QTest::newRow("started in a later loop") << 0 << -1 << 2 << 6 << QList<int>{300, 400, 0};
    QTest::newRow("out point past the end") << 2 << 99 << 1 << 0 << QList<int>{300, 400, 0};
}

void TestSound::loopsAndPoints()
{
    QFETCH(int, inPoint);
    QFETCH(int, outPoint);
    QFETCH(int, loops);
    QFETCH(int, startFrame);
    QFETCH(QList<int>, expected);
    Mixer m(44100);
    PlayRequest r;
    r.pcm = clip({100, 200, 300, 400});
    if (inPoint)
        r.info.inPoint44 = uint32_t(inPoint);
    if (outPoint >= 0)
        r.info.outPoint44 = uint32_t(outPoint);
    r.info.loops = uint16_t(loops);
    r.startFrame = size_t(startFrame);
    const uint64_t id = m.play(r);
    QVERIFY(id);
    const std::vector<int> got = mixLeft(m, size_t(expected.size()));
    QCOMPARE(QList<int>(got.begin(), got.end()), expected);
    QCOMPARE(m.activeCount(), size_t(0));
    QCOMPARE(m.takeFinished(), std::vector<uint64_t>{id});
}

void TestSound::syncRules()
{
    Mixer m(44100);
    PlayRequest r;
    r.pcm = clip(std::vector<int16_t>(100, 1000));
    r.soundId = 5;
    QVERIFY(m.play(r));
    QVERIFY(m.play(r)); // the same sound twice is mixed twice
    QCOMPARE(mixLeft(m, 1).front(), 2000);
    PlayRequest once = r;
    once.info.syncNoMultiple = true;
    QCOMPARE(m.play(once), uint64_t(0)); // already playing: not started again
    QCOMPARE(m.activeCount(), size_t(2));
    PlayRequest other = r;
    other.soundId = 6;
    QVERIFY(m.play(other));
    PlayRequest stop = r;
    stop.info.syncStop = true;
    QCOMPARE(m.play(stop), uint64_t(0));
    QVERIFY(!m.isSoundPlaying(5));
    QVERIFY(m.isSoundPlaying(6));
    QVERIFY(m.takeFinished().empty()); // stopped, not finished
    QVERIFY(m.play(once)); // nothing of it playing now
}

void TestSound::transformsAndMute()
{
    Mixer m(44100);
    PlayRequest r;
    r.pcm = clip({1000, -2000, 1000, -2000}, 44100, 2); // left 1000, right -2000
    r.group = 9;
    m.play(r);
    m.setGroupTransform(9, {50, 0, 0, 100, 100}); // left at half
    std::vector<int> right;
    QCOMPARE(mixLeft(m, 1, &right).front(), 500);
    QCOMPARE(right.front(), -2000);
    m.setGroupTransform(9, {0, 100, 100, 0, 100}); // channels swapped
    m.setGlobalTransform({100, 0, 0, 100, 50});     // and everything at half volume
    right.clear();
    QCOMPARE(mixLeft(m, 1, &right).front(), -1000);
    QCOMPARE(right.front(), 500);
    // Muted, sounds move on but nothing is heard.
    m.setMuted(true);
    right.clear();
    QCOMPARE(mixLeft(m, 2, &right), (std::vector<int>{0, 0}));
    QCOMPARE(m.activeCount(), size_t(0));
}

void TestSound::resamplesToTheOutputRate()
{
    // A sound at a quarter of the output rate lasts four times as many output frames,
    // with straight lines between its samples.
    Mixer m(44100);
    PlayRequest r;
    r.pcm = clip({0, 400, 800}, 11025);
    m.play(r);
    const std::vector<int> got = mixLeft(m, 13);
    QCOMPARE(got, (std::vector<int>{0, 100, 200, 300, 400, 500, 600, 700, 800, 800, 800, 800, 0}));
}

void TestSound::skipKeepsTimeAndReportsTheEnd()
{
    Mixer m(44100);
    PlayRequest r;
    r.pcm = clip(std::vector<int16_t>(44100, 7), 22050); // two seconds
    r.info.loops = 2;
    const uint64_t id = m.play(r);
    m.skip(44100 * 3); // three seconds: in the second loop
    QCOMPARE(*m.positionFrames(id), size_t(22050)); // one second into the second loop
    QCOMPARE(m.clock(), uint64_t(44100 * 3));
    m.skip(44100);
    QVERIFY(!m.isPlaying(id));
    QCOMPARE(m.takeFinished(), std::vector<uint64_t>{id});
}

void TestSound::eventSoundsOfFrames()
{
    // Frame 2 starts a 10-frame sound, frame 3 starts it again unless it plays (no multiple),
    // frame 4 stops it; a button's press sound plays on press.
    DefineSound d{1, {Codec::PcmLittle, 11025, false, false}, 4410, std::vector<uint8_t>(4410, 200)};
    StartSound start;
    start.soundId = 1;
    StartSound noMultiple = start;
    noMultiple.info.syncNoMultiple = true;
    StartSound stop = start;
    stop.info.syncStop = true;
    Player p;
    QVERIFY(p.loadBytes(fixture::movie({writeDefineSound(d), ShowFrame{}, writeStartSound(start), ShowFrame{},
                                        writeStartSound(noMultiple), ShowFrame{}, writeStartSound(stop), ShowFrame{}})));
    p.advance();
    QCOMPARE(p.mixer().activeCount(), size_t(0));
    p.advance();
    QCOMPARE(p.mixer().activeCount(), size_t(1));
    p.advance();
    QCOMPARE(p.mixer().activeCount(), size_t(1));
    p.advance();
    QCOMPARE(p.mixer().activeCount(), size_t(0));
    // Looping back to frame 2 starts it again, and without a device it runs by the frame
    // clock: 0.4 s at 12 frames a second ends within the fifth frame after.
    p.advance();
    p.advance();
    QCOMPARE(p.root()->currentFrame(), 2);
    QVERIFY(p.mixer().isSoundPlaying(1));
    p.root()->stop();
    for (int i = 0; i < 4; ++i)
        p.advance();
    QVERIFY(p.mixer().isSoundPlaying(1));
    p.advance();
    QVERIFY(!p.mixer().isSoundPlaying(1));
}

void TestSound::streamFollowsTheTimeline()
{
    Player p;
    QVERIFY(p.loadBytes(streamMovie(8, true)));
    p.advance();
    for (int frame = 1; frame <= 7; ++frame) {
        QCOMPARE(p.root()->currentFrame(), frame);
        // Without a device the sound keeps exactly to the frames: what plays now is this
        // frame's block.
        QCOMPARE(p.rootStreamFrame(), frame);
        QCOMPARE(frameOfLevel(mixLeft(p.mixer(), 1).front()), frame);
        p.advance();
    }
    // The last frame's script stops the root: the stream stops with it.
    QCOMPARE(p.root()->currentFrame(), 8);
    QVERIFY(!p.root()->isPlaying());
    QCOMPARE(p.mixer().activeCount(), size_t(0));
    QCOMPARE(p.rootStreamFrame(), 0);
}

void TestSound::streamRestartsAtAJump()
{
    Player p;
    QVERIFY(p.loadBytes(streamMovie(10)));
    p.advance();
    p.advance();
    QCOMPARE(p.rootStreamFrame(), 2);
    // A goto starts the stream afresh at the sound of the frame it lands on; what is mixed
    // next is that frame's block.
    p.root()->gotoFrame(7, true);
    QCOMPARE(p.rootStreamFrame(), 7);
    QCOMPARE(frameOfLevel(mixLeft(p.mixer(), 4).back()), 7);
    p.root()->gotoFrame(3, true);
    QCOMPARE(frameOfLevel(mixLeft(p.mixer(), 4).back()), 3);
    // Playing on from there, the sound the mixer makes keeps with the frame shown.
    for (int i = 0; i < 4; ++i) {
        p.advance();
        QCOMPARE(p.rootStreamFrame(), p.root()->currentFrame());
    }
    // Stopped, the stream goes silent.
    p.root()->stop();
    p.advance();
    QCOMPARE(p.mixer().activeCount(), size_t(0));
}

void TestSound::widgetMuteAndSilentPlay()
{
    TFlashPlayerControl w;
    w.resize(100, 100);
    const QByteArray movie = streamMovie(20);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stream.swf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(movie);
    f.close();
    w.LoadMovie(0, path);
    QVERIFY(w.player().hasMovie());
    // The context menu's Mute item silences the mixer and stays for the next movie.
    QMenu* menu = w.contextMenuForTest();
    QAction* mute = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QLatin1String("Mute"))
            mute = a;
    QVERIFY(mute && mute->isCheckable() && !mute->isChecked());
    mute->trigger();
    delete menu;
    QVERIFY(w.muted());
    QVERIFY(w.player().mixer().muted());
    w.LoadMovie(0, path);
    QVERIFY(w.player().mixer().muted());
    w.setMuted(false);
    QVERIFY(!w.player().mixer().muted());
    // Whether or not this machine has an audio device, the timeline plays on by the clock:
    // half a second at 25 frames a second shows about a dozen frames.
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(w.player().root()->currentFrame() >= 10, 3000);
}

QTEST_MAIN(TestSound)
#include "tst_swfsound.moc"
