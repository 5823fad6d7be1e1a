#pragma once
// The seam between the player and the ActionScript interpreter. The player owns at most one
// engine per loaded movie; without one, movies play their timelines and run no scripts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <QPointF>
#include <QString>

namespace swf {

class Player;
class DisplayObject;
class MovieClip;
class Button;

// Bytes of one action list (DoAction, DoInitAction, a button condition or a clip event).
// The bytes stay valid while the movie that holds them is loaded.
struct ActionBlock {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int swfVersion = 0;
};

// Events the player reports to the interpreter, in the order the player sees them. The bit
// values are those of the clip event flags stored in the movie file, so the bits of a
// ClipActionBlock can be tested with them directly.
enum class ClipEvent : uint32_t {
    Load = 1u << 0,
    EnterFrame = 1u << 1,
    Unload = 1u << 2,
    MouseMove = 1u << 3,
    MouseDown = 1u << 4,
    MouseUp = 1u << 5,
    KeyDown = 1u << 6,
    KeyUp = 1u << 7,
    Data = 1u << 8,
    Initialize = 1u << 9,
    Press = 1u << 10,
    Release = 1u << 11,
    ReleaseOutside = 1u << 12,
    RollOver = 1u << 13,
    RollOut = 1u << 14,
    DragOver = 1u << 15,
    DragOut = 1u << 16,
    KeyPress = 1u << 17,
    Construct = 1u << 18,
};

class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;

    // DoInitAction blocks of a frame, run before that frame's other scripts.
    virtual void runInitActions(Player&, const ActionBlock&) = 0;
    // A frame's DoAction blocks, run after the whole display list of the frame is built.
    // A goto from inside (clip.gotoFrame) is allowed and takes effect at once.
    virtual void runFrameActions(Player&, MovieClip& clip, const ActionBlock&) = 0;
    // The clip left the display list; the player forgets it right after this call.
    virtual void clipRemoved(MovieClip&) = 0;
    // A clip was created (by the timeline or by a script) and is on the display list.
    virtual void clipConstructed(MovieClip&) {}
    // The timeline placed an object that is not a clip (a button, a text, a shape).
    virtual void objectPlaced(DisplayObject&) {}

    // An action list of a button's condition table; it runs in the scope of the button's
    // parent timeline. By default it is treated as a frame action block of that timeline.
    virtual void runButtonActions(Player& player, Button& button, MovieClip& parent,
                                  const ActionBlock& block)
    {
        (void)button;
        runFrameActions(player, parent, block);
    }
    // An onClipEvent block of a placed clip whose event flags include `event`.
    virtual void runClipEventActions(Player& player, MovieClip& clip, ClipEvent event,
                                     const ActionBlock& block)
    {
        (void)event;
        runFrameActions(player, clip, block);
    }
    // Every event of every live clip and button, so that handlers assigned by scripts
    // (onEnterFrame, onRelease, ...) can run. Called after any onClipEvent blocks of it.
    virtual void dispatchEvent(Player&, DisplayObject&, ClipEvent) {}

    // How a clip answers the mouse. A clip acts as a button while a script has given it a
    // press, release, roll or drag handler (its own or its class's) and its `enabled` is true;
    // it is then hit where its own content is drawn, or where its `hitArea` clip is.
    struct MouseTarget {
        bool active = false;
        bool handCursor = true;
        DisplayObject* hitArea = nullptr;
    };
    virtual MouseTarget mouseTarget(Player&, MovieClip& clip)
    {
        (void)clip;
        return {};
    }
    // Whether an object's drawn content covers a point of the stage (in twips), shape by
    // shape, the way a script's hitTest(x, y, true) tests it.
    virtual bool hitsStagePoint(Player&, DisplayObject& object, const QPointF& stageTwips)
    {
        (void)object;
        (void)stageTwips;
        return false;
    }

    // A tick begins, before any frame moves: timers due by the player's clock run.
    virtual void tickStarted(Player&) {}
    // Input the player received, for the Key and Mouse listeners: KeyDown, KeyUp,
    // MouseDown, MouseUp or MouseMove.
    virtual void inputEvent(Player&, ClipEvent) {}
    // A sound the mixer played to its end (an id Player::startSound returned).
    virtual void soundFinished(Player&, uint64_t instance) { (void)instance; }

    // The keyboard focus moved (either may be null): by a click, by Tab or by a script.
    virtual void focusChanged(Player&, DisplayObject* from, DisplayObject* to) { (void)from; (void)to; }
    // The user changed the text of an input field by typing, deleting or pasting.
    virtual void textInput(Player&, DisplayObject& field) { (void)field; }

    // The value of a text field's bound variable (its variable name as stored, resolved
    // from `scope`, the field's parent timeline); nothing when the variable is undefined.
    virtual std::optional<QString> variableValue(Player&, MovieClip& scope, const QString& name)
    {
        (void)scope;
        (void)name;
        return std::nullopt;
    }
};

// Creates the interpreter for a newly loaded movie. The interpreter's sources in avm1/ define
// it; when that folder has no sources the engine library defines one returning null.
std::unique_ptr<ScriptEngine> createScriptEngine();

} // namespace swf
