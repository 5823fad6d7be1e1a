// System: what the player tells a movie about itself and the computer (capabilities, the
// security sandbox, the input method) and the few settings a movie may change (the code page
// of loaded text, the clipboard).
#include "swf/avm1/host.h"
#include "swf/avm1/lib.h"

#include <QLocale>
#include <QUrl>

namespace swf::avm1::lib {

namespace {

// The player's version as movies read it from getVersion() and System.capabilities: platform,
// then major, minor, build and revision numbers.
const char *const kPlayerVersion = "LNX 10,0,0,0";

QSize screenOf(Vm &vm)
{
    QSize s = vm.host ? vm.host->screenSize() : QSize();
    if (s.isEmpty() && vm.host)
        s = vm.host->stageSize().toSize();
    return s;
}

void installCapabilities(Vm &vm, Object *system)
{
    Object *caps = vm.newObject();
    system->defineOwn(vm, QStringLiteral("capabilities"), Value(caps), DontEnum);
    // What this player can do: sound and pictures, printing and MP3, but no camera, no
    // microphone, no video streams and no screen broadcasting.
    static const std::pair<const char *, bool> flags[] = {
        {"avHardwareDisable", true}, {"hasAccessibility", false}, {"hasAudio", true}, {"hasAudioEncoder", false},
        {"hasEmbeddedVideo", false}, {"hasIME", false}, {"hasMP3", true}, {"hasPrinting", true},
        {"hasScreenBroadcast", false}, {"hasScreenPlayback", false}, {"hasStreamingAudio", true},
        {"hasStreamingVideo", false}, {"hasVideoEncoder", false}, {"isDebugger", false}, {"localFileReadDisable", false}};
    for (const auto &[name, on] : flags)
        caps->defineOwn(vm, QString::fromLatin1(name), Value(on), DontEnum | DontDelete);
    const QString language = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
    caps->defineOwn(vm, QStringLiteral("language"), Value(language.isEmpty() || language == QLatin1String("C") ? QStringLiteral("en") : language), DontEnum | DontDelete);
    caps->defineOwn(vm, QStringLiteral("manufacturer"), Value(QStringLiteral("Kelvora Linux")), DontEnum | DontDelete);
    caps->defineOwn(vm, QStringLiteral("os"), Value(QStringLiteral("Linux")), DontEnum | DontDelete);
    caps->defineOwn(vm, QStringLiteral("playerType"), Value(QStringLiteral("StandAlone")), DontEnum | DontDelete);
    caps->defineOwn(vm, QStringLiteral("version"), Value(QString::fromLatin1(kPlayerVersion)), DontEnum | DontDelete);
    caps->defineOwn(vm, QStringLiteral("screenColor"), Value(QStringLiteral("color")), DontEnum | DontDelete);
    caps->defineOwn(vm, QStringLiteral("screenDPI"), Value(72.0), DontEnum | DontDelete);
    caps->defineOwn(vm, QStringLiteral("pixelAspectRatio"), Value(1.0), DontEnum | DontDelete);
    // The screen is asked each time: the movie may move to another one.
    defineAccessor(vm, caps, QStringLiteral("screenResolutionX"), [](Vm &vm, Value, const Args &) { return Value(double(screenOf(vm).width())); });
    defineAccessor(vm, caps, QStringLiteral("screenResolutionY"), [](Vm &vm, Value, const Args &) { return Value(double(screenOf(vm).height())); });
    // All of the above in one query string, as the player would send it to a server.
    defineAccessor(vm, caps, QStringLiteral("serverString"), [caps](Vm &vm, Value, const Args &) {
        auto yes = [&](const char *name) { return vm.toBool(caps->get(vm, QString::fromLatin1(name))) ? QStringLiteral("t") : QStringLiteral("f"); };
        auto text = [&](const char *name) { return QString::fromLatin1(QUrl::toPercentEncoding(vm.toString(caps->get(vm, QString::fromLatin1(name))))); };
        const QSize screen = screenOf(vm);
        QStringList parts = {
            QStringLiteral("A=") + yes("hasAudio"), QStringLiteral("SA=") + yes("hasStreamingAudio"),
            QStringLiteral("SV=") + yes("hasStreamingVideo"), QStringLiteral("EV=") + yes("hasEmbeddedVideo"),
            QStringLiteral("MP3=") + yes("hasMP3"), QStringLiteral("AE=") + yes("hasAudioEncoder"),
            QStringLiteral("VE=") + yes("hasVideoEncoder"), QStringLiteral("ACC=") + yes("hasAccessibility"),
            QStringLiteral("PR=") + yes("hasPrinting"), QStringLiteral("SP=") + yes("hasScreenPlayback"),
            QStringLiteral("SB=") + yes("hasScreenBroadcast"), QStringLiteral("DEB=") + yes("isDebugger"),
            QStringLiteral("V=") + text("version"), QStringLiteral("M=") + text("manufacturer"),
            QStringLiteral("R=%1x%2").arg(screen.width()).arg(screen.height()), QStringLiteral("DP=") + text("screenDPI"),
            QStringLiteral("COL=") + text("screenColor"), QStringLiteral("AR=") + text("pixelAspectRatio"),
            QStringLiteral("OS=") + text("os"), QStringLiteral("L=") + text("language"),
            QStringLiteral("IME=") + yes("hasIME"), QStringLiteral("PT=") + text("playerType"),
            QStringLiteral("AVD=") + yes("avHardwareDisable"), QStringLiteral("LFD=") + yes("localFileReadDisable")};
        return Value(parts.join(QLatin1Char('&')));
    });
}

void installSecurity(Vm &vm, Object *system)
{
    Object *security = vm.newObject();
    system->defineOwn(vm, QStringLiteral("security"), Value(security), DontEnum);
    // Domains and policy files are about servers; a movie playing from disk has none.
    for (const char *name : {"allowDomain", "allowInsecureDomain", "loadPolicyFile"})
        security->defineNative(vm, QString::fromLatin1(name), [](Vm &, Value, const Args &) { return Value(); });
    // A movie from disk plays in the local sandbox its file attributes choose: with the
    // network, or with local files.
    defineAccessor(vm, security, QStringLiteral("sandboxType"), [](Vm &vm, Value, const Args &) {
        const bool network = vm.host && vm.host->movieUsesNetwork();
        return Value(network ? QStringLiteral("localWithNetwork") : QStringLiteral("localWithFile"));
    });
}

void installIme(Vm &vm, Object *system)
{
    // No input method editor: typing goes straight into text fields.
    Object *ime = vm.newObject();
    system->defineOwn(vm, QStringLiteral("IME"), Value(ime), DontEnum);
    makeBroadcaster(vm, ime);
    static const std::pair<const char *, const char *> modes[] = {
        {"ALPHANUMERIC_FULL", "ALPHANUMERIC_FULL"}, {"ALPHANUMERIC_HALF", "ALPHANUMERIC_HALF"},
        {"CHINESE", "CHINESE"}, {"JAPANESE_HIRAGANA", "JAPANESE_HIRAGANA"}, {"JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_FULL"},
        {"JAPANESE_KATAKANA_HALF", "JAPANESE_KATAKANA_HALF"}, {"KOREAN", "KOREAN"}, {"UNKNOWN", "UNKNOWN"}};
    for (const auto &[name, value] : modes)
        ime->defineOwn(vm, QString::fromLatin1(name), Value(QString::fromLatin1(value)), DontEnum | DontDelete | ReadOnly);
    ime->defineNative(vm, QStringLiteral("getEnabled"), [](Vm &, Value, const Args &) { return Value(false); });
    ime->defineNative(vm, QStringLiteral("setEnabled"), [](Vm &, Value, const Args &) { return Value(false); });
    ime->defineNative(vm, QStringLiteral("getConversionMode"), [](Vm &, Value, const Args &) { return Value(QStringLiteral("UNKNOWN")); });
    ime->defineNative(vm, QStringLiteral("setConversionMode"), [](Vm &, Value, const Args &) { return Value(false); });
    ime->defineNative(vm, QStringLiteral("setCompositionString"), [](Vm &, Value, const Args &) { return Value(false); });
    ime->defineNative(vm, QStringLiteral("doConversion"), [](Vm &, Value, const Args &) { return Value(false); });
}

} // namespace

void installSystem(Vm &vm)
{
    Object *system = vm.newObject();
    vm.lib->system = system;
    vm.global->defineOwn(vm, QStringLiteral("System"), Value(system), DontEnum);
    // Loaded text is read as UTF-8 unless a movie asks for the computer's code page.
    system->defineOwn(vm, QStringLiteral("useCodepage"), Value(false), DontEnum);
    // Movies from SWF 7 on match domains exactly; older ones by their last two parts.
    system->defineOwn(vm, QStringLiteral("exactSettings"), Value(vm.swfVersion() >= 7), DontEnum);
    system->defineNative(vm, QStringLiteral("setClipboard"), [](Vm &vm, Value, const Args &a) {
        if (vm.host)
            vm.host->setClipboardText(vm.toString(arg(a, 0)));
        return Value();
    });
    // The player has no settings panel to show.
    system->defineNative(vm, QStringLiteral("showSettings"), [](Vm &, Value, const Args &) { return Value(); });
    installCapabilities(vm, system);
    installSecurity(vm, system);
    installIme(vm, system);

    vm.global->defineNative(vm, QStringLiteral("getVersion"), [](Vm &, Value, const Args &) {
        return Value(QString::fromLatin1(kPlayerVersion));
    });
}

} // namespace swf::avm1::lib
