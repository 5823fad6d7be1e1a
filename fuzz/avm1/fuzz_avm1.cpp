// Fuzz target for the interpreter. The first byte picks the mode:
//   even: the rest is action byte code, run on a small in-memory clip tree;
//   odd:  the rest is a whole movie, played for a few frames with its scripts.
// Crashes, sanitizer reports and hangs past the script budget are the findings.
#include "fake_clip.h"
#include "swf/avm1/vm.h"
#include "swf/player/player.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

static void runCode(const uint8_t *data, size_t size)
{
    using namespace swf::avm1;
    for (int version : {5, 7}) {
        Vm vm(version);
        auto root = std::make_unique<avm1test::FakeClip>(QString(), nullptr, 5);
        auto *child = new avm1test::FakeClip(QStringLiteral("a"), root.get(), 3);
        new avm1test::FakeClip(QStringLiteral("b"), child, 2);
        const QByteArray code(reinterpret_cast<const char *>(data), qsizetype(size));
        child->actions[2] << code;
        child->labels[QStringLiteral("l")] = 2;
        vm.setRoot(root.get());
        vm.setBudget({20000, 200});
        vm.onTrace = [](const QString &) {};
        vm.beginFrame();
        vm.runBlock(Code{code, 0, int(code.size())}, root.get());
        vm.beginFrame();
        vm.runBlock(Code{code, 0, int(code.size())}, child);
        vm.collectGarbage();
    }
}

static void runMovie(const uint8_t *data, size_t size)
{
    swf::Player player;
    player.traceSink = [](const QString &) {};
    if (!player.loadBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        return;
    for (int i = 0; i < 4; ++i)
        player.advance();
    QString error;
    player.callLabel(QStringLiteral("_root.caller_mc"), QStringLiteral("start"), &error);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    if (data[0] & 1)
        runMovie(data + 1, size - 1);
    else
        runCode(data + 1, size - 1);
    return 0;
}
