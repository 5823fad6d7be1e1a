#pragma once
// A timeline instance: the root movie or a placed sprite, each with its own playhead and
// display list.
#include "swf/player/display_object.h"
#include "swf/player/script_engine.h"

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
    // display list is brought to what the timeline shows at that frame, keeping instances
    // that persist across the jump. The target frame's scripts are queued as when playing.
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
    void setClipActions(std::vector<ClipActionBlock> a) { m_clipActions = std::move(a); }

    // Script-made clips. Null when the depth is taken by ... nothing: an existing object at
    // the depth is replaced, as ActionScript does.
    MovieClip* createEmptyMovieClip(const QString& name, int depth);
    // A copy of this clip (same character, matrix, colour transform, clip actions) in the
    // same parent; null for the root.
    MovieClip* duplicate(const QString& name, int depth);
    // attachMovie: an instance of a sprite by character id (the exported name is resolved
    // by the caller through Player::exportedCharacter).
    MovieClip* attachSprite(uint16_t characterId, const QString& name, int depth);
    // Removes a script-made or duplicated clip (depth >= 0 in script terms); false otherwise.
    bool removeMovieClip();
    // Swaps this object's depth with the object (if any) at `depth` in the same parent.
    bool swapDepths(int depth);

    QRectF localBounds() const override;
    const Timeline* timeline() const { return m_timeline; }

    // Player internals.
    void advance();                 // one tick of this clip and its descendants
    void runFrameScripts(int frame);// queue the scripts of a frame
    std::map<int, std::unique_ptr<DisplayObject>>& displayList() { return m_children; }
    const std::map<int, std::unique_ptr<DisplayObject>>& displayList() const { return m_children; }
    void removeChildAt(int depth);
    void clear(); // remove every child (unload order: top first)
    void setLoaded(bool b) { m_loaded = b; }
    bool isLoaded() const { return m_loaded; }

private:
    void applyFrame(int frame, bool skipActions);
    void rebuildTo(int frame);

    const Timeline* m_timeline;
    std::map<int, std::unique_ptr<DisplayObject>> m_children;
    std::vector<ClipActionBlock> m_clipActions;
    int m_currentFrame = 0;
    bool m_playing = true;
    bool m_loaded = false;
    friend class Player;
};

} // namespace swf
