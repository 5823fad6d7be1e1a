#pragma once
// A movie and everything that plays it, without any widget: load, advance frame by frame,
// render into an image. The widget and the command-line tool both drive this class.
#include "swf/player/movie_clip.h"
#include "swf/player/script_engine.h"
#include "swf/sound/mixer.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

namespace swf {

class Movie;       // the parsed file: header, dictionary, root timeline
class Button;
class TextField;
struct Frame;

class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Replaces the movie. On failure the player is left empty (no movie) and `error` says why.
    bool loadFile(const QString& path, QString* error = nullptr);
    bool loadBytes(const QByteArray& bytes, QString* error = nullptr);
    void unload();
    bool hasMovie() const { return m_root != nullptr; }
    // Why the last load failed, as a phrase a message can end with ("the file is not a
    // Flash movie"); empty after a load that worked.
    QString loadFailure() const { return m_loadFailure; }
    const Movie* movie() const { return m_movie.get(); }
    // The file the movie came from; empty for a movie loaded from bytes. Scripts read the
    // files beside it (XML.load, LoadVars.load).
    QString movieFile() const { return m_movieFile; }
    // Whether a movie's script may switch to full screen (Stage.displayState). A player
    // without a window of its own lets it; the program's player widget does not.
    bool allowScriptFullScreen = true;
    // The size of the movie file as it was read (getBytesTotal of the root).
    qint64 movieBytes() const { return m_movieBytes; }

    // Movie facts (defaults when nothing is loaded).
    int swfVersion() const;
    double frameRate() const;   // frames per second, never below 1
    QRectF stageRect() const;   // twips
    QColor backgroundColor() const;
    int frameCount() const;

    // Playback. The first advance after loading shows frame 1; each further one moves every
    // playing timeline on by a frame, looping the root when `loop` is set.
    void advance();
    bool loop() const { return m_loop; }
    void setLoop(bool l) { m_loop = l; }
    // Total advances since loading.
    int ticks() const { return m_ticks; }

    // Draws the movie into `size`, scaled to show all of it with its aspect kept, centred,
    // the background colour around it.
    QImage render(const QSize& size);
    void render(QPainter& painter, const QSize& size);
    // Where the stage lies inside a target of that size (pixels), the view's zoom included.
    QTransform stageToDevice(const QSize& size) const;
    // The view: zoom 1 shows the whole stage; above 1 the stage is enlarged that many times
    // around `focus` (twips), which is kept far enough from the edges that the stage fills
    // the target where it can.
    void setZoom(double zoom, const QPointF& focus);
    double zoom() const { return m_zoom; }
    QPointF zoomFocus() const { return m_zoomFocus; }
    // Whether anything visible changed since the last render.
    bool needsRepaint() const { return m_dirty; }
    void markDirty()
    {
        m_dirty = true;
        ++m_changes;
    }
    // Grows with every visible change (as markDirty), and unlike needsRepaint is not reset
    // by drawing: a watcher keeps the count it last saw, and while the count stays the same
    // the display tree looks as it did then.
    uint64_t changeCount() const { return m_changes; }

    // The display tree.
    MovieClip* root() const { return m_root.get(); }
    // Resolves a target path ("_root.a.b", "/a/b", "a.b", "../x", "_parent", "this") from
    // `relativeTo` (the root when null). Null when nothing is there.
    DisplayObject* findTarget(const QString& path, MovieClip* relativeTo = nullptr) const;
    // Character id of an exported name (attachMovie), 0 when none.
    uint16_t exportedCharacter(const QString& name) const;

    // Runs the actions of the frame with that label in the clip named by target without
    // moving its playhead. False when the clip or the label is missing.
    bool callLabel(const QString& target, const QString& label, QString* error = nullptr);
    // Runs the actions of one frame of a clip (ActionScript's call()).
    void callFrame(MovieClip& clip, int frame);

    // Mouse in stage pixels (the widget maps its coordinates first).
    void mouseMove(const QPointF& stagePixels);
    void mouseDown(const QPointF& stagePixels);
    void mouseUp(const QPointF& stagePixels);
    QPointF mousePosition() const { return m_mouse; } // stage pixels
    bool isMouseDown() const { return m_mouseDown; }
    // Whether the cursor is over an enabled button, or over a clip acting as one whose
    // useHandCursor is true: the widget shows a hand then.
    bool overButton() const { return m_hover != 0 && m_hoverHand; }

    // Keyboard. The widget (or a test) reports each key with the key code scripts know
    // (Key.LEFT is 37, letters are their upper-case codes) and the character it types (0
    // for none). Scripts hear it at once: Key listeners, onClipEvent(keyDown/keyUp).
    void keyDown(int keyCode, int ascii);
    void keyUp(int keyCode);
    // The number a button's key condition (and onClipEvent(keyPress)) gives a key; 0 for
    // keys they cannot name.
    static int buttonKeyOf(int keyCode, int ascii);
    bool isKeyDown(int keyCode) const;
    int lastKeyCode() const { return m_lastKeyCode; }
    int lastKeyAscii() const { return m_lastKeyAscii; }
    // Keyboard focus: the object keys go to first (an input text field types them). Null
    // when nothing has it. Every change is told to the script engine.
    DisplayObject* focus() const;
    void setFocus(DisplayObject* object);
    // Whether the focus is in a text field that takes typing: the widget then keeps keys
    // such as Tab and the letters to itself.
    bool typingInField() const;
    // The selected text of the focused field (empty when none), and typing or pasting text
    // into it over its selection.
    QString selectedText() const;
    void insertText(const QString& text);
    void selectAllInField();
    // Moves the focus to the next (or previous) input text field on stage, in the order
    // the fields stand on the stage: top to bottom, then left to right.
    bool focusNextField(bool backwards);
    // The object (or one of its ancestors) was hidden or removed: a focus inside it ends.
    void focusLost(const DisplayObject& object);

    // Mouse.hide()/show(): whether the widget should show its pointer over the movie.
    bool mouseVisible() const { return m_mouseVisible; }
    void setMouseVisible(bool v) { m_mouseVisible = v; }
    // startDrag: the object follows the mouse (its centre on the pointer with lockCenter,
    // else keeping its offset), kept inside `limits` (parent pixels) when given.
    void startDrag(DisplayObject& object, bool lockCenter, const QRectF& limits);
    void stopDrag();
    DisplayObject* dragged() const;
    // The clip the object was last dragged over (its _droptarget): the innermost clip drawing
    // under the pointer, apart from the object itself; null when none.
    DisplayObject* dropTarget(const DisplayObject& object) const;
    // The player's clock for script timers: advances by one frame's time each tick, so a
    // movie's intervals run the same however fast it is played.
    double scriptClockMs() const { return m_ticks * 1000.0 / frameRate(); }

    // Sound. Every sound the movie plays goes into the mixer. Where an audio output pulls
    // the mixer (setAudioDriven), the sounds move on as the device plays them; otherwise each
    // advance moves them on by one frame's time, so that a player without a device (tests,
    // the command-line tool) keeps the same timing, silently.
    sound::Mixer& mixer() { return *m_mixer; }
    std::shared_ptr<sound::Mixer> sharedMixer() const { return m_mixer; }
    void setAudioDriven(bool on) { m_audioDriven = on; }
    bool audioDriven() const { return m_audioDriven; }
    // Starts the sound character `soundId`; 0 when it was not started. `group` picks the
    // transform it plays through (0: none but the global one).
    uint64_t startSound(uint16_t soundId, const sound::SoundInfo& info, uint64_t group = 0, size_t startFrame = 0);
    // The decoded samples of a sound character, null when the id is not a sound.
    std::shared_ptr<const sound::Pcm> soundSamples(uint16_t soundId) const;
    // The root timeline's frame whose stream sound is being heard, the output's buffered
    // frames (at the mixer's rate) taken off; 0 when the root plays no stream sound.
    int rootStreamFrame(size_t bufferedFrames = 0) const;
    // A frame of a clip was entered by playing or by a goto: its event sounds start and its
    // stream sound starts, or carries on when the clip just moved on by one frame.
    void frameEntered(MovieClip& clip, int frame);
    // One of a button's four sounds (0 roll out, 1 roll over, 2 press, 3 release).
    void buttonSound(Button& button, int transition);

    // Interpreter. The player creates one per loaded movie with createScriptEngine(); a test
    // or a host may set its own instead (null disables scripts).
    ScriptEngine* scriptEngine() const { return m_script.get(); }
    void setScriptEngine(std::unique_ptr<ScriptEngine> e) { m_script = std::move(e); }
    // Milliseconds since the movie was loaded (getTimer).
    qint64 elapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

    // Host hooks. trace() output; getURL requests ("FSCommand:name" URLs included).
    std::function<void(const QString&)> traceSink;
    std::function<void(const QString& url, const QString& target)> urlHandler;
    // Told (once per movie) when the interpreter stopped a script that ran too long.
    std::function<void(const QString& message)> scriptStopped;
    void trace(const QString& line) { if (traceSink) traceSink(line); }
    void getUrl(const QString& url, const QString& target) { if (urlHandler) urlHandler(url, target); }

    // Rendering quality: high antialiases edges; low draws them hard, as a player set to
    // low quality does.
    bool antialiasing() const { return m_antialias; }
    void setAntialiasing(bool on)
    {
        m_antialias = on;
        markDirty();
    }
    // Plain drawing: every shape filled through the painter's paths on every frame, no
    // pictures kept from frame to frame and no own filler, as the renderer first drew. The
    // benchmark draws with it beside the normal renderer in the same run, so that its
    // figures say how much faster the renderer is, whatever the machine's load.
    bool plainDrawing() const { return m_plainDrawing; }
    void setPlainDrawing(bool on)
    {
        m_plainDrawing = on;
        markDirty();
    }

    // Internals shared with the display objects.
    uint64_t nextInstanceId() { return ++m_lastId; }
    int tick() const { return m_ticks; }
    std::unique_ptr<DisplayObject> instantiate(uint16_t characterId);
    // Queues the onClipEvent blocks of a clip for an event and the event itself.
    // Initialize and construct events go to the queues that run first.
    void queueClipEvent(DisplayObject& object, ClipEvent event);
    // A DoAction block of a frame the clip just entered, behind the ones already queued.
    void queueFrameAction(MovieClip& clip, const ActionBlock& block);
    // Every script of one frame of the clip (after a goto).
    void queueFrameActions(MovieClip& clip, int frame);
    void queueInitActions(const Frame& frame);
    void queueButtonActions(Button& button, uint16_t condition, uint8_t key = 0);
    void objectCreated(DisplayObject& object);
    void objectDestroyed(uint64_t id) { m_objects.erase(id); }
    // The timeline placed a new object that is not a clip.
    void objectPlaced(DisplayObject& object);
    // A clip was placed on a display list and is about to build its first frame: queues its
    // initialize, construct and (when asked) load events. False when the clip must stay
    // empty (nested too deep).
    bool clipPlaced(MovieClip& clip, bool loadEvent);
    // The object left the display list; it stays alive until the tick ends.
    void objectRemoved(std::unique_ptr<DisplayObject> object);
    void runQueuedActions();
    DisplayObject* objectById(uint64_t id) const;
    bool inScripts() const { return m_scriptDepth > 0; }

private:
    struct QueuedAction {
        enum Kind { Init, FrameBlock, ClipBlock, Dispatch, ButtonBlock, Removed };
        Kind kind;
        uint64_t objectId;
        ActionBlock block;
        ClipEvent event = ClipEvent::Load;
    };
    void updateHover(bool pressed, bool released);
    // The button, or the clip acting as one, the mouse would hit at a stage point; whether it
    // shows the hand goes to handCursor.
    DisplayObject* mouseTargetAt(const QPointF& stageTwips, bool* handCursor);
    void mouseTransition(DisplayObject& target, ClipEvent event);
    TextField* inputFieldAt(const QPointF& stageTwips) const;
    bool onStage(const DisplayObject& object) const;
    // Live clips in the order the player visits them each frame: the newest first.
    std::vector<uint64_t> clipsInRunOrder() const;
    void endOfTick();

    std::shared_ptr<Movie> m_movie;
    std::unique_ptr<class ShapeCache> m_shapeCache;
    std::unique_ptr<MovieClip> m_root;
    std::unique_ptr<ScriptEngine> m_script;
    // Scripts waiting to run. Each run takes the initialize events first, then the
    // construct events (both with the DoInitAction blocks), then the rest in order.
    std::vector<QueuedAction> m_initQueue;
    std::vector<QueuedAction> m_constructQueue;
    std::vector<QueuedAction> m_queue;
    std::vector<std::unique_ptr<DisplayObject>> m_graveyard;
    std::unordered_map<uint64_t, DisplayObject*> m_objects;
    std::vector<uint16_t> m_initDone;
    bool m_loop = true;
    bool m_dirty = true;
    uint64_t m_changes = 0;
    bool m_antialias = true;
    bool m_plainDrawing = false;
    int m_ticks = 0;
    int m_scriptDepth = 0;
    uint64_t m_lastId = 0;
    QPointF m_mouse;
    bool m_mouseDown = false;
    uint64_t m_hover = 0;   // button (or clip acting as one) under the mouse
    bool m_hoverHand = false; // ... and it shows the hand
    uint64_t m_pressed = 0; // button pressed and not yet released
    std::vector<int> m_keysDown;
    int m_lastKeyCode = 0;
    uint64_t m_focus = 0; // the object with the keyboard focus
    int m_lastKeyAscii = 0;
    bool m_mouseVisible = true;
    uint64_t m_dragged = 0;
    QPointF m_dragOffset; // parent pixels from the pointer to the object's origin
    QRectF m_dragLimits;
    void followDrag();
    std::unordered_map<uint64_t, uint64_t> m_dropTargets; // by the dragged object's id
    struct StreamState {
        uint64_t instance = 0;
        int lastFrame = 0;
    };
    void settleStreams();
    void reportFinishedSounds();
    std::shared_ptr<sound::Mixer> m_mixer = std::make_shared<sound::Mixer>();
    std::unordered_map<uint64_t, StreamState> m_streams; // by clip id
    bool m_audioDriven = false;
    void queueForAllClips(ClipEvent e);
    void queueKeyPress(int key);
    QElapsedTimer m_clock;
    QString m_loadFailure;
    QString m_movieFile;
    qint64 m_movieBytes = 0;
    double m_zoom = 1;
    QPointF m_zoomFocus;
};

} // namespace swf
