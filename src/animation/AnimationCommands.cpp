/*
 * Pure lookups: the result depends only on the arguments, so the caller must send the label and
 * apply the button states itself.
 */
#include "animation/AnimationCommands.h"

namespace kv {

QString stepLabel(int step)
{
    if (step < 1 || step > 5)
        return QString();
    return QStringLiteral("stage%1").arg(step);
}

AnimationCommand animationCommand(AnimationTrigger trigger, int step)
{
    switch (trigger) {
    case AnimationTrigger::Loaded: // a freshly loaded movie is stopped the way Stop does it
    case AnimationTrigger::Stop:
        return {QStringLiteral("stop"), AnimationButtons{true, false, true}};
    case AnimationTrigger::Start:
        return {QStringLiteral("start"), AnimationButtons{false, true, true}};
    case AnimationTrigger::Reset:
        return {QStringLiteral("reset"), AnimationButtons{true, false, false}};
    // Only Reset stays enabled, and Reset in turn enables Start again.
    case AnimationTrigger::End:
        return {QString(), AnimationButtons{false, false, true}};
    // Only this case reads step; the default 0 gives an empty label, so nothing is sent.
    case AnimationTrigger::Step:
        return {stepLabel(step), std::nullopt};
    case AnimationTrigger::Print:
        return {QStringLiteral("print"), std::nullopt};
    }
    return {};
}

} // namespace kv
