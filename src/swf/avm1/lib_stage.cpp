// What Stage, MovieClip and Button offer beyond geometry: the display state (a movie may ask
// for full screen when its host lets it; Stage listeners hear onFullScreen), the hand cursor
// over clips and buttons, and the version of the movie a clip came from.
#include "swf/avm1/host.h"
#include "swf/avm1/lib.h"

namespace swf::avm1::lib {

namespace {

struct StageState : HostData {
    bool fullScreen = false;
};

StageState *stateOf(Vm &vm)
{
    Object *stage = vm.lib->stage;
    if (!stage)
        return nullptr;
    if (!stage->data<StageState>())
        stage->hostData = std::make_unique<StageState>();
    return stage->data<StageState>();
}

} // namespace

void installStageExtras(Vm &vm)
{
    if (Object *stage = vm.lib->stage) {
        // "fullScreen" and "normal" in any letter case; other words change nothing. The host
        // decides whether the movie may fill the screen; when it does, listeners hear
        // onFullScreen(isFullScreen) before the assignment returns.
        defineAccessor(
            vm, stage, QStringLiteral("displayState"),
            [](Vm &vm, Value, const Args &) {
                StageState *s = stateOf(vm);
                return Value(s && s->fullScreen ? QStringLiteral("fullScreen") : QStringLiteral("normal"));
            },
            [](Vm &vm, Value, const Args &a) {
                const QString want = vm.toString(arg(a, 0));
                bool full;
                if (want.compare(QLatin1String("fullScreen"), Qt::CaseInsensitive) == 0)
                    full = true;
                else if (want.compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0)
                    full = false;
                else
                    return Value();
                StageState *s = stateOf(vm);
                if (!s || s->fullScreen == full || !vm.host || !vm.host->setFullScreen(full))
                    return Value();
                s->fullScreen = full;
                broadcast(vm, vm.lib->stage, QStringLiteral("onFullScreen"), {Value(full)});
                return Value();
            });
    }
    if (Object *clip = vm.clipProto) {
        // Buttons and clips with handlers show the hand over them unless told otherwise.
        clip->defineOwn(vm, QStringLiteral("useHandCursor"), Value(true), DontEnum);
        // One movie plays here, so every clip comes from a movie of its version.
        clip->defineNative(vm, QStringLiteral("getSWFVersion"), [](Vm &vm, Value, const Args &) {
            return Value(double(vm.swfVersion()));
        });
    }
}

} // namespace swf::avm1::lib
