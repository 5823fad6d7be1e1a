#pragma once
// The command protocol between the animation toolbar and a movie: which frame label each
// trigger sends to the command clip and how it leaves the Start, Stop and Reset buttons.
// The animation's state lives only in those three enabled flags.
#include <QString>
#include <optional>

namespace kv {

// Every command goes to this clip of the loaded movie.
inline constexpr const char* kCommandClip = "_root.caller_mc";
// The only command a movie sends back that the program acts on.
inline constexpr const char* kEndCommand = "end";

struct AnimationButtons {
    bool start = false;
    bool stop = false;
    bool reset = false;
    bool operator==(const AnimationButtons&) const = default;
};

enum class AnimationTrigger { Loaded, Start, Stop, Reset, End, Step, Print };

struct AnimationCommand {
    QString label;                           // empty: nothing is sent
    std::optional<AnimationButtons> buttons; // empty: the three buttons keep their states
};

// The label and the button states of one trigger; step is 1..5 for AnimationTrigger::Step.
AnimationCommand animationCommand(AnimationTrigger trigger, int step = 0);

// "stage1".."stage5" for steps 1..5, empty for any other number.
QString stepLabel(int step);

} // namespace kv
