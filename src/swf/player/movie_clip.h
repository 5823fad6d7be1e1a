#pragma once
// A timeline instance: the root movie or a placed sprite, each with its own playhead and
// display list.
#include "swf/format/tags.h"
#include "swf/player/display_object.h"
#include "swf/player/drawing.h"
#include "swf/player/script_engine.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace swf {

struct Timeline;

// onClipEvent handlers stored with a placed clip.
struct ClipActionBlock {
    uint32_t events = 0; // ClipEvent bits
    uint8_t keyCode = 0; // for KeyPress
    ActionBlock block;
};

class MovieClip : public DisplayObject {
public:
    MovieClip(Player& player, const Character* character, const Timeline* timeline);
    ~MovieClip() override;

    // Playhead. Frames are numbered from 1. gotoFrame clamps to the frames there are; the
    // display list is brought to what the timeline shows at that frame at once, keeping
    // instances that persist across the jump. The target frame's scripts are queued behind
    // the ones already waiting, as when playing; frames passed over run none, and neither
    // does the last frame when the goto asked for one past it.
    void play();
    void stop();
    bool isPlaying() const { return m_playing; }
    void gotoFrame(int frame, bool andPlay);
    // False when the clip has no such label (labels compare without regard to case).
    bool gotoLabel(const QString& label, bool andPlay);
    void nextFrame();
    void prevFrame();
    int currentFrame() const { return m_currentFrame; }
    int totalFrames() const;
    int framesLoaded() const;
    // Frame of a label, 0 when there is none.
    int frameOfLabel(const QString& label) const;
    // Labels of the timeline in frame order.
    std::vector<std::pair<int, QString>> frameLabels() const;

    // Children.
    DisplayObject* childByName(const QString& name) const; // case-insensitive below version 7
    DisplayObject* childAtDepth(int depth) const;
    std::vector<DisplayObject*> children() const; // in depth order, bottom first
    int highestDepth() const; // -1 when empty

    // Scripts of the timeline (frame numbers from 1, blocks in tag order).
    std::vector<ActionBlock> frameActions(int frame) const;
    std::vector<ActionBlock> frameInitActions(int frame) const;
    const std::vector<ClipActionBlock>& clipActions() const { return m_clipActions; }
    void setClipActions(std::vector<ClipActionBlock> a, uint32_t eventMask = 0xFFFFFFFFu)
    {
        m_clipActions = std::move(a);
        m_clipEventMask = eventMask;
    }

    // Script-made clips. Depths here are as stored in the movie: ActionScript's depth plus
    // 16384 (timeline objects sit below 16384). An object already at the depth is replaced.
    MovieClip* createEmptyMovieClip(const QString& name, int depth);
    // A copy of this clip (same character, matrix, colour transform, clip actions) in the
    // same parent; null for the root.
    MovieClip* duplicate(const QString& name, int depth);
    // attachMovie: an instance of a sprite by character id (the exported name is resolved
    // by the caller through Player::exportedCharacter).
    MovieClip* attachSprite(uint16_t characterId, const QString& name, int depth);
    // Removes a clip at a script depth (stored depth 16384 up to the reserved top range),
    // false otherwise.
    bool removeMovieClip();
    // Swaps this object's depth (stored scale) with the object, if any, at `depth` in the
    // same parent. The timeline stops moving both.
    bool swapDepths(int depth);

    QRectF localBounds() const override;
    const Timeline* timeline() const { return m_timeline; }
    // What scripts drew into the clip (drawn below its children); null when nothing was.
    const Drawing* drawing() const { return m_drawing.get(); }
    Drawing& drawingForScript();
    // Moves on whenever a script may have changed the drawing, so that a viewer can tell
    // a changed drawing from the one it showed.
    uint64_t drawingGeneration() const { return m_drawingGeneration; }

    // Player internals.
    void advancePlayhead();         // one tick of this clip's own playhead
    void enterFirstFrame();         // a new instance shows its first frame, queueing its scripts
    std::map<int, std::unique_ptr<DisplayObject>>& displayList() { return m_children; }
    const std::map<int, std::unique_ptr<DisplayObject>>& displayList() const { return m_children; }
    // Takes an object into the display list at `depth`, replacing what was there.
    DisplayObject* insertChild(int depth, std::unique_ptr<DisplayObject> child);
    void removeChildAt(int depth);
    void clear(); // remove every child
    // Event flags the placement declared for its clip actions: a block runs only for events
    // both in its own flags and in these.
    uint32_t clipEventMask() const { return m_clipEventMask; }

private:
    void applyFrame(int frame, bool scripts = true);
    void placed(bool loadEvent);
    void rebuildTo(int frame);
    void runCommand(const Tag& tag);
    void place(const PlaceObject& p);
    void applyPlacement(DisplayObject& obj, const PlaceObject& p, bool fresh);
    DisplayObject* newChild(uint16_t characterId, int depth);

    const Timeline* m_timeline;
    std::map<int, std::unique_ptr<DisplayObject>> m_children;
    std::vector<ClipActionBlock> m_clipActions;
    std::unique_ptr<Drawing> m_drawing;
    uint64_t m_drawingGeneration = 0;
    int m_currentFrame = 0;
    bool m_playing = true;
    uint32_t m_clipEventMask = 0xFFFFFFFFu;
    friend class Player;
    friend class Button;
};

} // namespace swf
