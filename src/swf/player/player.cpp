/*
 * Loads a movie, runs it tick by tick, feeds it mouse and key input and paints it. Clips change
 * their display lists and report back here; that work puts scripts and events into three queues,
 * which runQueuedActions later empties into the interpreter. Objects are named by id in the queues
 * and in the hover, press, focus and drag state, and are looked up again when needed, because a
 * script may remove one in between. Removed objects wait in m_graveyard until endOfTick finds no
 * script running and no queue filled. Without an interpreter the timelines still play, but nothing
 * is queued.
 */
#include "swf/player/player.h"
#include "swf/format/bit_io.h"
#include "swf/format/reader.h"
#include "swf/player/button.h"
#include "swf/player/movie.h"
#include "swf/player/text_field.h"
#include "swf/render/renderer.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace swf {

namespace {
// Bounds on what a movie may build, so that a clip placing itself, or a script making
// clips without end, fails quietly instead of taking the machine.
constexpr size_t kMaxObjects = 200000;
// The object itself counts, so a clip with 63 containers above it still builds its first frame and
// one with 64 does not.
constexpr int kMaxTreeDepth = 64;
// Counts queue entries taken in one run, skipped ones too. Without it, scripts that keep queueing
// further events would hold runQueuedActions in its loop.
constexpr size_t kMaxActionsPerRun = 200000;
// A movie file is never larger than the body it inflates to, give or take zlib's framing.
constexpr qint64 kMaxFileBytes = qint64(ReadLimits{}.maxUncompressedBytes) + (1 << 20);

// Counts the object itself and everything above it along container(), the link that onStage
// follows too; null gives 0.
int treeDepth(const DisplayObject* o)
{
    int d = 0;
    for (; o; o = o->container())
        ++d;
    return d;
}
} // namespace

Player::Player() = default;

Player::~Player()
{
    // Tears down in unload's order instead of the order of the members, so that the interpreter
    // goes before the clips.
    unload();
}

// Checks the path before reading it, then leaves the parsing to loadBytes. Each failure ends with
// no movie loaded: m_loadFailure holds the short reason, and the optional error the full message.
bool Player::loadFile(const QString& path, QString* error)
{
    QFile f(path);
    const QFileInfo info(path);
    auto refuse = [&](const QString& reason, const QString& message) {
        // A refused file also ends the movie that was playing. The reason is stored after this
        // call, which leaves m_loadFailure alone.
        unload();
        m_loadFailure = reason;
        if (error)
            *error = message;
        return false;
    };
    if (!info.exists())
        return refuse(QStringLiteral("the file does not exist"),
                      QStringLiteral("The movie file \"%1\" does not exist").arg(path));
    // Only a file: a pipe would wait for a writer and a device such as /dev/zero never ends.
    if (!info.isFile())
        return refuse(QStringLiteral("it is not a regular file"),
                      QStringLiteral("Cannot read the movie file \"%1\": it is not a regular file").arg(path));
    // Compared before readAll, so that a file over the limit is not pulled into memory first.
    if (f.size() > kMaxFileBytes)
        return refuse(QStringLiteral("the file is larger than the player accepts"),
                      QStringLiteral("Cannot read the movie file \"%1\": it is too large").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("the file cannot be read (%1)").arg(f.errorString()),
                      QStringLiteral("Cannot read the movie file \"%1\": %2").arg(path, f.errorString()));
    if (!loadBytes(f.readAll(), error))
        return false;
    // Set only now, because loadBytes starts with an unload that clears the file name.
    m_movieFile = info.absoluteFilePath();
    return true;
}

// Drops the old movie before parsing the new one, so a failure leaves the player empty. Success
// builds only the root clip, still at frame 0; the first advance shows frame 1.
bool Player::loadBytes(const QByteArray& bytes, QString* error)
{
    unload();
    m_loadFailure.clear();
    std::shared_ptr<Movie> movie;
    try {
        movie = Movie::load(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    } catch (const FormatError& e) {
        m_loadFailure = QString::fromUtf8(e.what());
        if (error)
            *error = QStringLiteral("Not a playable movie: %1").arg(m_loadFailure);
        return false;
    } catch (const std::bad_alloc&) {
        m_loadFailure = QStringLiteral("it needs more memory than there is");
        if (error)
            *error = QStringLiteral("Not a playable movie: %1").arg(m_loadFailure);
        return false;
    }
    m_movie = std::move(movie);
    m_movieBytes = bytes.size();
    // The root has no character and its timeline lies inside m_movie, so the movie must outlive
    // it.
    m_root = std::make_unique<MovieClip>(*this, nullptr, &m_movie->rootTimeline());
    // Other clips are registered by insertChild through objectCreated. The root is in no display
    // list, so it is entered by hand; otherwise objectById would not find it and its queued
    // scripts would be dropped.
    m_objects[m_root->id()] = m_root.get();
    // May be null, as in a build without an interpreter. The queueing methods test for that and
    // then add nothing.
    m_script = createScriptEngine();
    // The root does not pass through clipPlaced, which tells the interpreter about other clips, so
    // it is announced here.
    if (m_script)
        m_script->clipConstructed(*m_root);
    m_clock.start();
    markDirty();
    return true;
}

void Player::unload()
{
    // The interpreter goes first: it may hold on to clips.
    m_script.reset();
    m_queue.clear();
    m_initQueue.clear();
    m_constructQueue.clear();
    // Removed clips and the root still point at timelines inside the movie, so both go before
    // m_movie.
    m_graveyard.clear();
    m_root.reset();
    m_objects.clear();
    m_movie.reset();
    m_shapeCache.reset();
    // Sprite ids start afresh with the next movie; ids left here would keep its init actions from
    // being queued.
    m_initDone.clear();
    m_mixer->stopAll();
    // The result is thrown away so that the old movie's sounds are not reported to the next one's
    // scripts.
    m_mixer->takeFinished();
    m_mixer->resetTransforms();
    m_streams.clear();
    m_movieFile.clear();
    m_movieBytes = 0;
    m_ticks = 0;
    m_hover = m_pressed = m_focus = 0;
    m_hoverHand = false;
    m_dropTargets.clear();
    markDirty();
}

int Player::swfVersion() const { return m_movie ? m_movie->swfVersion() : 10; }

double Player::frameRate() const
{
    if (!m_movie)
        return 12;
    // The header counts in 256ths of a frame per second: 3072 gives 12. The lower bound also keeps
    // a zero rate from becoming a divisor in advance.
    return std::clamp(m_movie->header().frameRate / 256.0, 1.0, 120.0);
}

QRectF Player::stageRect() const
{
    // With no movie the stage is 11000 by 8000 twips, which is 550 by 400 pixels at 20 twips each.
    if (!m_movie)
        return QRectF(0, 0, 11000, 8000);
    const Rect& r = m_movie->header().frameSize;
    return QRectF(QPointF(r.xMin, r.yMin), QPointF(r.xMax, r.yMax));
}

QColor Player::backgroundColor() const
{
    if (!m_movie)
        return Qt::white;
    const Rgba c = m_movie->backgroundColor();
    return QColor(c.r, c.g, c.b);
}

int Player::frameCount() const { return m_root ? m_root->totalFrames() : 0; }

// Makes an object without registering or placing it: it gets into m_objects only when insertChild
// calls objectCreated. Null means no movie, too many objects, an unknown id or a character that
// cannot be shown, so callers must test for it.
std::unique_ptr<DisplayObject> Player::instantiate(uint16_t id)
{
    if (!m_movie || m_objects.size() >= kMaxObjects)
        return nullptr;
    const Character* c = m_movie->character(id);
    if (!c)
        return nullptr;
    switch (c->type) {
    case Character::Type::Shape: return DisplayObject::makeGraphic(DisplayObject::Kind::Shape, *this, c);
    case Character::Type::MorphShape: return DisplayObject::makeGraphic(DisplayObject::Kind::MorphShape, *this, c);
    case Character::Type::StaticText: return DisplayObject::makeGraphic(DisplayObject::Kind::StaticText, *this, c);
    case Character::Type::Bitmap: return DisplayObject::makeGraphic(DisplayObject::Kind::Bitmap, *this, c);
    case Character::Type::Sprite:
        // Instances of a sprite share the one timeline stored with the character; each clip keeps
        // only its own playhead and children.
        return std::make_unique<MovieClip>(*this, c, &static_cast<const SpriteCharacter*>(c)->timeline);
    case Character::Type::Button: return std::make_unique<Button>(*this, c);
    case Character::Type::EditText: return std::make_unique<TextField>(*this, c);
    // Fonts and sounds have nothing to put on the stage, so a placement that names one makes no
    // object.
    case Character::Type::Font:
    case Character::Type::Sound: return nullptr;
    }
    return nullptr;
}

// Records a bare pointer; the display list keeps the ownership. insertChild calls this after
// attaching the object and before its placement events are queued.
void Player::objectCreated(DisplayObject& object)
{
    m_objects[object.id()] = &object;
}

// Also finds objects that have been removed but still wait in the graveyard, so a caller that
// needs one on the stage must check isRemoved() as well.
DisplayObject* Player::objectById(uint64_t id) const
{
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second;
}

// For the objects other than clips, which go through clipPlaced. MovieClip::place calls it after
// applying the tag, so name and matrix are set by then.
void Player::objectPlaced(DisplayObject& object)
{
    if (m_script)
        m_script->objectPlaced(object);
    // A button's children come to life once the button itself has its place and name.
    if (object.kind() == DisplayObject::Kind::Button && onStage(object))
        static_cast<Button&>(object).placedOnStage();
}

// Climbs to the topmost container and compares it with the root. The count in the loop bounds the
// climb, and without a movie the answer is false.
bool Player::onStage(const DisplayObject& object) const
{
    // Hit-test probes have no parent and run no scripts; clips a button shows count through it.
    const DisplayObject* o = &object;
    for (int guard = 0; o->container() && guard < 10000; ++guard)
        o = o->container();
    return o == m_root.get();
}

// Tells MovieClip::placed whether to build the clip's first frame. The events are queued before
// that happens, so they precede those of the children. createEmptyMovieClip passes false for
// loadEvent, so its clips get no Load.
bool Player::clipPlaced(MovieClip& clip, bool loadEvent)
{
    // A clip nested in itself (directly or not) stops growing here.
    if (treeDepth(&clip) > kMaxTreeDepth)
        return false;
    // Off the stage or without an interpreter the clip still shows its first frame, but no events
    // are queued for it.
    if (!m_script || !onStage(clip))
        return true;
    queueClipEvent(clip, ClipEvent::Initialize);
    // Called at once while the events around it only go into queues, so the interpreter knows the
    // clip before any of them runs.
    m_script->clipConstructed(clip);
    queueClipEvent(clip, ClipEvent::Construct);
    if (loadEvent)
        queueClipEvent(clip, ClipEvent::Load);
    return true;
}

// Takes ownership of an object already out of its display list, marks it and all it holds as
// removed, queues the farewell events and parks it in the graveyard.
void Player::objectRemoved(std::unique_ptr<DisplayObject> object)
{
    // Unload runs children first, then the interpreter forgets the clips.
    std::vector<MovieClip*> clips;
    // Children are visited before their clip is added. For clip A holding B the list is B, A, and
    // the queue becomes Unload B, Unload A, Removed B, Removed A.
    std::function<void(DisplayObject&)> visit = [&](DisplayObject& o) {
        o.setRemoved();
        // Clips shown by a button get their Unload, while the button itself is only marked, since
        // the list takes clips alone.
        if (o.kind() == DisplayObject::Kind::Button)
            for (const auto& [depth, child] : static_cast<Button&>(o).stateChildren())
                visit(*child);
        if (o.kind() != DisplayObject::Kind::MovieClip)
            return;
        auto& clip = static_cast<MovieClip&>(o);
        for (DisplayObject* child : clip.children())
            visit(*child);
        clips.push_back(&clip);
    };
    visit(*object);
    // Done while the parent links inside the removed tree still stand, since focusLost climbs them
    // from the focused object.
    focusLost(*object);
    if (m_script) {
        for (MovieClip* c : clips)
            queueClipEvent(*c, ClipEvent::Unload);
        // A second loop, so that the Unload handlers of the whole tree run before the interpreter
        // forgets any of its clips.
        for (MovieClip* c : clips)
            m_queue.push_back({QueuedAction::Removed, c->id(), {}, ClipEvent::Unload});
    }
    // Not destroyed here: the entries just queued look it up by id, and callers further up the
    // stack may still hold a pointer to it.
    m_graveyard.push_back(std::move(object));
    markDirty();
}

// Queues the clip's own handler blocks for the event first, then one Dispatch entry for the
// interpreter. Objects that are not clips get the Dispatch alone.
void Player::queueClipEvent(DisplayObject& object, ClipEvent event)
{
    if (!m_script)
        return;
    // Initialize and Construct have queues of their own that are drained ahead of m_queue, so a
    // new clip is set up before frame scripts that were queued earlier go on.
    std::vector<QueuedAction>& q = event == ClipEvent::Initialize ? m_initQueue
                                   : event == ClipEvent::Construct ? m_constructQueue
                                                                   : m_queue;
    if (object.kind() == DisplayObject::Kind::MovieClip) {
        const auto& clip = static_cast<MovieClip&>(object);
        if (clip.clipEventMask() & uint32_t(event))
            for (const ClipActionBlock& a : clip.clipActions())
                if (a.events & uint32_t(event))
                    q.push_back({QueuedAction::ClipBlock, object.id(), a.block, event});
    }
    q.push_back({QueuedAction::Dispatch, object.id(), {}, event});
}

// Queues a sprite's init actions once per loaded movie, whichever clip or frame reaches them
// first. They belong to no object, hence the id 0.
void Player::queueInitActions(const Frame& frame)
{
    if (!m_script)
        return;
    for (const auto& [sprite, block] : frame.initActions) {
        if (std::find(m_initDone.begin(), m_initDone.end(), sprite) != m_initDone.end())
            continue;
        // Noted when queued rather than when run, so a second clip that enters the frame before
        // the queue runs adds nothing.
        m_initDone.push_back(sprite);
        m_initQueue.push_back({QueuedAction::Init, 0, block});
    }
}

// Takes a single block, so that MovieClip::applyFrame can queue it between two placements and keep
// the order of the tags.
void Player::queueFrameAction(MovieClip& clip, const ActionBlock& block)
{
    if (m_script && onStage(clip))
        m_queue.push_back({QueuedAction::FrameBlock, clip.id(), block});
}

// Queues a whole frame at once, init actions first. Clips use it when rebuildTo sets up the
// display list, which queues no scripts for the clip's own frame.
void Player::queueFrameActions(MovieClip& clip, int frame)
{
    // Tested against the stored frames, not totalFrames(): an empty clip counts one frame but has
    // none to read.
    if (!m_script || !onStage(clip) || frame < 1 || frame > clip.timeline()->frameCount())
        return;
    const Frame& f = clip.timeline()->frames[size_t(frame - 1)];
    queueInitActions(f);
    for (const ActionBlock& b : f.actions)
        m_queue.push_back({QueuedAction::FrameBlock, clip.id(), b});
}

void Player::queueButtonActions(Button& button, uint16_t condition, uint8_t key)
{
    if (!m_script)
        return;
    // Mouse changes match by condition bit. A key press comes with condition 0 and so matches by
    // key code alone, and a zero key matches no block.
    for (const ButtonActionBlock& a : button.actions())
        if ((a.conditions & condition) || (key && a.keyCode == key))
            m_queue.push_back({QueuedAction::ButtonBlock, button.id(), a.block});
}

void Player::runQueuedActions()
{
    if (!m_script) {
        m_queue.clear();
        m_initQueue.clear();
        m_constructQueue.clear();
        return;
    }
    // Only one loop may drain the queues, as a nested one would start again at index 0 and repeat
    // entries already run.
    if (m_scriptDepth > 0)
        return; // the outer run picks up what was added
    ++m_scriptDepth;
    size_t done = 0;
    // Positions, not iterators: the running scripts push to these vectors and may move their
    // storage. For the same reason each entry is copied out before it runs.
    size_t i = 0, initAt = 0, constructAt = 0;
    for (; done < kMaxActionsPerRun; ++done) {
        QueuedAction a;
        if (initAt < m_initQueue.size())
            a = m_initQueue[initAt++];
        else if (constructAt < m_constructQueue.size())
            a = m_constructQueue[constructAt++];
        else if (i < m_queue.size())
            a = m_queue[i++];
        else
            break;
        // Looked up only now, because an earlier entry may have removed the object since this one
        // was queued.
        DisplayObject* o = a.objectId ? objectById(a.objectId) : nullptr;
        try {
            switch (a.kind) {
            case QueuedAction::Init:
                m_script->runInitActions(*this, a.block);
                break;
            case QueuedAction::FrameBlock:
                if (o && !o->isRemoved() && o->kind() == DisplayObject::Kind::MovieClip)
                    m_script->runFrameActions(*this, static_cast<MovieClip&>(*o), a.block);
                break;
            case QueuedAction::ClipBlock:
                // Unload is the one event a removed clip still runs; its other waiting handlers
                // are skipped.
                if (o && o->kind() == DisplayObject::Kind::MovieClip && (!o->isRemoved() || a.event == ClipEvent::Unload))
                    m_script->runClipEventActions(*this, static_cast<MovieClip&>(*o), a.event, a.block);
                break;
            case QueuedAction::Dispatch:
                if (o && (!o->isRemoved() || a.event == ClipEvent::Unload))
                    m_script->dispatchEvent(*this, *o, a.event);
                break;
            case QueuedAction::ButtonBlock:
                // A button's actions run on behalf of the clip that holds it, so without a parent
                // there is nothing to run them in.
                if (o && !o->isRemoved() && o->parent())
                    m_script->runButtonActions(*this, static_cast<Button&>(*o), *o->parent(), a.block);
                break;
            case QueuedAction::Removed:
                if (o && o->kind() == DisplayObject::Kind::MovieClip)
                    m_script->clipRemoved(static_cast<MovieClip&>(*o));
                break;
            }
        } catch (const std::exception& e) {
            // The exception ends this entry only; the loop goes on with the next.
            trace(QStringLiteral("Script error: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // Past the cap no script runs any more, but the interpreter must still hear of every clip
    // that left: it holds clips by address and the graveyard frees them when the tick ends.
    for (; i < m_queue.size(); ++i) {
        // The index goes on from where the loop above stopped, so removals already reported are
        // not reported again.
        if (m_queue[i].kind != QueuedAction::Removed)
            continue;
        DisplayObject* o = objectById(m_queue[i].objectId);
        if (o && o->kind() == DisplayObject::Kind::MovieClip)
            m_script->clipRemoved(static_cast<MovieClip&>(*o));
    }
    // Entries left beyond the cap are dropped here instead of being carried into the next tick.
    m_queue.clear();
    m_initQueue.clear();
    m_constructQueue.clear();
    --m_scriptDepth;
}

// Frees the removed objects. Mouse handling and callFrame end with it too, not just advance; while
// anything still waits, the objects stay for a later call.
void Player::endOfTick()
{
    // Removed objects stay while a queued script may still name them.
    if (m_scriptDepth > 0 || !m_queue.empty() || !m_initQueue.empty() || !m_constructQueue.empty())
        return;
    m_graveyard.clear();
}

// Lists the clips under the root newest first, so ids 1, 4 and 7 come out as 7, 4, 1. It gives ids
// rather than pointers because a clip may leave while the caller works through the list.
std::vector<uint64_t> Player::clipsInRunOrder() const
{
    // Instance ids grow with every object made, so the newest clip has the largest.
    std::vector<uint64_t> ids;
    // Declared ahead of its body because it and collectButton call each other.
    std::function<void(const MovieClip&)> collect;
    // Clips shown by a button play and hear events like any other.
    auto collectButton = [&](const Button& b) {
        for (const auto& [depth, child] : b.stateChildren())
            if (child->kind() == DisplayObject::Kind::MovieClip && b.live())
                collect(static_cast<const MovieClip&>(*child));
    };
    collect = [&](const MovieClip& c) {
        ids.push_back(c.id());
        // A clip beyond the limit is still listed, but its children are not searched.
        if (treeDepth(&c) > kMaxTreeDepth)
            return;
        for (const auto& [depth, child] : c.displayList())
            if (child->kind() == DisplayObject::Kind::MovieClip)
                collect(static_cast<const MovieClip&>(*child));
            else if (child->kind() == DisplayObject::Kind::Button)
                collectButton(static_cast<const Button&>(*child));
    };
    if (m_root)
        collect(*m_root);
    std::sort(ids.begin(), ids.end(), std::greater<uint64_t>());
    return ids;
}

// One tick: sounds that ended, then enterFrame events and playheads, then the queued scripts, then
// the streams, and last the freeing of removed objects. Playheads only queue their frame scripts,
// so the enterFrame handlers queued before them run first.
void Player::advance()
{
    if (!m_root)
        return;
    // When m_audioDriven is off, the mixer is moved on by the length of one frame: at an output
    // rate of 44100 and 12 frames a second that is 3675. A root at frame 0 has shown nothing yet,
    // so the step is left out.
    if (!m_audioDriven && m_root->currentFrame() != 0)
        m_mixer->skip(size_t(std::lround(m_mixer->outputRate() / frameRate())));
    reportFinishedSounds();
    ++m_ticks;
    if (m_script && m_root->currentFrame() != 0) {
        m_script->tickStarted(*this);
        // Run now, so that whatever tickStarted queued comes before this tick's enterFrame events.
        runQueuedActions();
    }
    // The first tick only shows frame 1, with no enterFrame event. A root without any frames stays
    // at 0 and takes this branch each time.
    if (m_root->currentFrame() == 0) {
        m_root->advancePlayhead();
    } else {
        // Every clip hears enterFrame, then every clip moves on a frame, in the same order;
        // clips placed on the way have shown their first frame already.
        const std::vector<uint64_t> order = clipsInRunOrder();
        if (m_script)
            for (uint64_t id : order)
                queueClipEvent(*objectById(id), ClipEvent::EnterFrame);
        for (uint64_t id : order) {
            DisplayObject* o = objectById(id);
            // Checked for each clip, since one that moved just before may have rebuilt its display
            // list and removed this one.
            if (o && !o->isRemoved() && o->kind() == DisplayObject::Kind::MovieClip)
                static_cast<MovieClip*>(o)->advancePlayhead();
        }
    }
    runQueuedActions();
    // After the scripts, because they may have stopped or removed a clip whose stream is playing.
    settleStreams();
    endOfTick();
}

std::shared_ptr<const sound::Pcm> Player::soundSamples(uint16_t soundId) const
{
    const auto* c = m_movie ? m_movie->characterAs<SoundCharacter>(soundId) : nullptr;
    return c ? c->samples() : nullptr;
}

// Starts an event sound and returns the mixer's instance id, or 0 when the id names no sound or
// the request was to stop it. startFrame counts sample frames, not frames of a timeline.
uint64_t Player::startSound(uint16_t soundId, const sound::SoundInfo& info, uint64_t group, size_t startFrame)
{
    if (!m_movie || !m_movie->characterAs<SoundCharacter>(soundId))
        return 0;
    // A stop request goes by sound id rather than by instance, and starts nothing.
    if (info.syncStop) {
        m_mixer->stopSound(soundId);
        return 0;
    }
    sound::PlayRequest r;
    r.pcm = soundSamples(soundId);
    r.soundId = soundId;
    r.group = group;
    r.info = info;
    r.startFrame = startFrame;
    return m_mixer->play(r);
}

// Starts the sounds of a frame that a clip has just entered and keeps its stream in step. Frames a
// goto passes over do not come here.
void Player::frameEntered(MovieClip& clip, int frame)
{
    const Timeline* tl = clip.timeline();
    if (!m_movie || !tl || frame < 1 || frame > tl->frameCount() || !onStage(clip))
        return;
    const Frame& f = tl->frames[size_t(frame - 1)];
    for (const sound::StartSound& s : f.sounds) {
        // A sound named by class is looked up among the exported names; one without a name is used
        // by its id.
        const uint16_t id = s.className.empty() ? s.soundId : m_movie->exported(m_movie->decode(s.className));
        startSound(id, s.info);
    }
    if (!tl->streamHead)
        return;
    auto it = m_streams.find(clip.id());
    // Moving on by one frame keeps the stream going; any other move starts it afresh at the
    // sound of the frame arrived at.
    const bool carriesOn = it != m_streams.end() && frame == it->second.lastFrame + 1
        && m_mixer->isPlaying(it->second.instance);
    if (carriesOn) {
        // Remembered so that the next call can tell a step from a jump: after frame 5, entering 6
        // carries on, while 8 or 5 starts the stream again.
        it->second.lastFrame = frame;
        return;
    }
    if (it != m_streams.end()) {
        m_mixer->stop(it->second.instance);
        m_streams.erase(it);
    }
    // Tested after the old stream was stopped, so a jump to a frame without stream data leaves the
    // clip silent.
    if (!f.streamBlock)
        return;
    const sound::StreamSound* stream = tl->streamSound();
    // With no stream this is an empty iterator, which must not be compared; the next line tests
    // the stream pointer first.
    auto start = stream ? stream->frameStart.find(frame) : decltype(stream->frameStart.end()){};
    if (!stream || start == stream->frameStart.end() || stream->pcm.frames() == 0)
        return;
    sound::PlayRequest r;
    // Points at the samples inside the movie but shares ownership of the movie itself, so they
    // stay alive for as long as the mixer holds them.
    r.pcm = std::shared_ptr<const sound::Pcm>(m_movie, &stream->pcm);
    r.startFrame = start->second;
    const uint64_t instance = m_mixer->play(r);
    if (instance)
        m_streams[clip.id()] = {instance, frame};
}

// Ends the streams whose clip stopped or left and forgets those that ran out by themselves.
void Player::settleStreams()
{
    // A stream plays only while its timeline does: stopping or leaving the stage ends it.
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        DisplayObject* o = objectById(it->first);
        const bool playing = o && !o->isRemoved() && o->kind() == DisplayObject::Kind::MovieClip
            && static_cast<MovieClip*>(o)->isPlaying() && m_mixer->isPlaying(it->second.instance);
        if (playing) {
            ++it;
            continue;
        }
        m_mixer->stop(it->second.instance);
        // erase returns the entry after the removed one, which is why the loop header does not
        // step.
        it = m_streams.erase(it);
    }
}

void Player::reportFinishedSounds()
{
    // Taken even without an interpreter, so that the list of finished sounds does not grow unread.
    const std::vector<uint64_t> done = m_mixer->takeFinished();
    if (!m_script || done.empty())
        return;
    for (uint64_t id : done)
        m_script->soundFinished(*this, id);
    // Run here, so that handlers for finished sounds come before the rest of the tick's scripts.
    runQueuedActions();
}

// Gives the root timeline frame whose stream sound is being heard now, or 0 when the root has no
// stream playing. The mixer is ahead of the listener by bufferedFrames.
int Player::rootStreamFrame(size_t bufferedFrames) const
{
    if (!m_root)
        return 0;
    auto it = m_streams.find(m_root->id());
    if (it == m_streams.end())
        return 0;
    const std::optional<size_t> at = m_mixer->positionFrames(it->second.instance);
    const sound::StreamSound* stream = m_root->timeline()->streamSound();
    if (!at || !stream)
        return 0;
    // The buffered output is still to be heard: step back by as much, in the sound's rate.
    const size_t back = size_t(double(bufferedFrames) * stream->pcm.rate / m_mixer->outputRate());
    // With 4410 frames buffered at 44100 and a sound at 22050, it steps back 2205. Near the start
    // it stops at 0, as the unsigned subtraction would otherwise wrap.
    return stream->frameAt(*at > back ? *at - back : 0);
}

// transition picks the sound: 0 for rolling out, 1 for rolling over, 2 for the press, 3 for the
// release. A sound id of 0 means there is none.
void Player::buttonSound(Button& button, int transition)
{
    const auto* c = dynamic_cast<const ButtonCharacter*>(button.character());
    if (!c || !c->sounds || transition < 0 || transition > 3 || !c->sounds->soundId[transition])
        return;
    startSound(c->sounds->soundId[transition], c->sounds->info[transition]);
}

// Maps stage twips to pixels of the target: the whole stage is fitted and centred with its
// proportions kept, then enlarged around the zoom focus.
QTransform Player::stageToDevice(const QSize& size) const
{
    const QRectF stage = stageRect();
    const double W = size.width(), H = size.height();
    if (stage.width() <= 0 || stage.height() <= 0 || W <= 0 || H <= 0)
        return QTransform();
    // The same fit the animation snapshot computes, so both agree on where the movie lies.
    const double ratio = stage.width() / stage.height();
    // Tries the full width first. A stage of 11000 by 8000 on 800 by 800 has ratio 1.375, so the
    // height is 582 and the band above it 109.
    double fw = W, fh = std::nearbyint(W / ratio);
    if (fh > H) {
        fh = H;
        fw = std::nearbyint(H * ratio);
    }
    const double x0 = std::trunc((W - fw) / 2), y0 = std::trunc((H - fh) / 2);
    QTransform t;
    // QTransform applies the last call first: a point is moved so that the stage's corner is at
    // the origin, then scaled, then shifted past the bands.
    t.translate(x0, y0);
    t.scale(fw / stage.width(), fh / stage.height());
    t.translate(-stage.left(), -stage.top());
    if (m_zoom <= 1)
        return t;
    // Half the part of the stage the target shows, in twips; the focus stays that far from
    // the stage's edges so no band opens inside the stage, or on the centre when the
    // enlarged stage is still narrower than the target.
    const double halfW = W / 2 / (m_zoom * fw / stage.width());
    const double halfH = H / 2 / (m_zoom * fh / stage.height());
    auto keep = [](double v, double low, double high) { return low <= high ? std::clamp(v, low, high) : (low + high) / 2; };
    const QPointF focus(keep(m_zoomFocus.x(), stage.left() + halfW, stage.right() - halfW),
                        keep(m_zoomFocus.y(), stage.top() + halfH, stage.bottom() - halfH));
    const QPointF at = t.map(focus);
    QTransform z;
    z.translate(W / 2, H / 2);
    z.scale(m_zoom, m_zoom);
    z.translate(-at.x(), -at.y());
    // The fit is applied first, then the zoom, which brings the focus to the centre of the target.
    return t * z;
}

// A zoom below 1 becomes 1, the plain fit. The focus is in stage twips and is kept unclamped,
// because its limits depend on the target size that stageToDevice is given.
void Player::setZoom(double zoom, const QPointF& focus)
{
    m_zoom = std::max(1.0, zoom);
    m_zoomFocus = focus;
    markDirty();
}

QImage Player::render(const QSize& size)
{
    // A null image cannot be painted on, so an empty size still gives at least one pixel each way.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    render(p, size);
    p.end();
    return image;
}

void Player::render(QPainter& painter, const QSize& size)
{
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size), backgroundColor());
    if (m_root) {
        // Made on first use and kept between paints; unload drops it with the movie.
        if (!m_shapeCache)
            m_shapeCache = std::make_unique<ShapeCache>();
        Renderer r(painter, *this, m_antialias, m_shapeCache.get());
        r.setPlain(m_plainDrawing);
        r.drawClip(*m_root, stageToDevice(size), ColorTransform{});
    }
    painter.restore();
    m_dirty = false;
}

// Follows a path in slash or dot form from relativeTo, or from the root when that is null.
// "/menu/item" and "_root.menu.item" lead to the same object; an empty path gives the starting
// point, and null means a step was not found.
DisplayObject* Player::findTarget(const QString& rawPath, MovieClip* relativeTo) const
{
    if (!m_root)
        return nullptr;
    DisplayObject* cur = relativeTo ? relativeTo : m_root.get();
    QString path = rawPath.trimmed();
    if (path.isEmpty())
        return cur;
    QStringList parts;
    // A leading slash starts at the root whatever relativeTo is.
    if (path.startsWith(QLatin1Char('/'))) {
        cur = m_root.get();
        path = path.mid(1);
    }
    // One slash makes the whole path slash form, so "a/b.c" has the parts "a" and "b.c". Parts
    // made of dots, such as "..", survive only in this form, since the dot split drops empty
    // parts.
    if (path.contains(QLatin1Char('/')))
        parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    else
        parts = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!cur)
            return nullptr;
        if (part == QLatin1String("..") || part.compare(QLatin1String("_parent"), Qt::CaseInsensitive) == 0) {
            // Above the root this gives null, which ends the search at the next part or is
            // returned as it is.
            cur = cur->parent();
        } else if (part.compare(QLatin1String("_root"), Qt::CaseInsensitive) == 0
                   || part.compare(QLatin1String("_level0"), Qt::CaseInsensitive) == 0) {
            cur = m_root.get();
        } else if (part == QLatin1String("this") || part == QLatin1String(".")) {
            // stays
        } else {
            // Only clips hold named children here, so a button or a field can be the last part of
            // a path but has no named parts below it.
            if (cur->kind() != DisplayObject::Kind::MovieClip)
                return nullptr;
            cur = static_cast<MovieClip*>(cur)->childByName(part);
        }
    }
    return cur;
}

uint16_t Player::exportedCharacter(const QString& name) const
{
    return m_movie ? m_movie->exported(name) : 0;
}

// Runs the scripts of a labelled frame on behalf of the host. error is written only on failure,
// and without an interpreter a label that exists still counts as success.
bool Player::callLabel(const QString& target, const QString& label, QString* error)
{
    DisplayObject* o = findTarget(target);
    if (!o || o->kind() != DisplayObject::Kind::MovieClip) {
        if (error)
            *error = QStringLiteral("The movie has no clip \"%1\"").arg(target);
        return false;
    }
    auto* clip = static_cast<MovieClip*>(o);
    const int frame = clip->frameOfLabel(label);
    if (frame == 0) {
        if (error)
            *error = QStringLiteral("The clip \"%1\" has no frame labelled \"%2\"").arg(target, label);
        return false;
    }
    callFrame(*clip, frame);
    return true;
}

// Runs a frame's scripts at once without moving the clip's playhead.
void Player::callFrame(MovieClip& clip, int frame)
{
    if (!m_script)
        return;
    // A copy of the list, so it stays whole whatever the scripts do to the clip.
    const std::vector<ActionBlock> blocks = clip.frameActions(frame);
    const uint64_t id = clip.id();
    // Called by the host between frames, it runs only what its own scripts start: scripts a
    // host goto queued still wait for the next frame.
    std::vector<QueuedAction> waiting[3];
    const bool fromHost = m_scriptDepth == 0;
    if (fromHost) {
        waiting[0].swap(m_initQueue);
        waiting[1].swap(m_constructQueue);
        waiting[2].swap(m_queue);
    }
    // While the depth is raised, a nested runQueuedActions returns at once, so what these blocks
    // queue waits until all of them have run.
    ++m_scriptDepth;
    for (const ActionBlock& b : blocks) {
        // An earlier block may have removed the clip, and then the rest of the frame is dropped.
        DisplayObject* o = objectById(id);
        if (!o || o->isRemoved())
            break;
        try {
            m_script->runFrameActions(*this, clip, b);
        } catch (const std::exception& e) {
            trace(QStringLiteral("Script error: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    --m_scriptDepth;
    // Called from a script, this returns straight away and the outer run takes over what was
    // added.
    runQueuedActions();
    if (fromHost) {
        // Put back before endOfTick, which sees the waiting entries and then keeps the removed
        // objects they may name.
        m_initQueue.swap(waiting[0]);
        m_constructQueue.swap(waiting[1]);
        m_queue.swap(waiting[2]);
    }
    endOfTick();
}

// Finds the topmost button, or clip acting as one, under a point given in stage twips. handCursor
// stays true unless a clip says otherwise, even when nothing is hit, so it means something only
// together with a result.
DisplayObject* Player::mouseTargetAt(const QPointF& stageTwips, bool* handCursor)
{
    *handCursor = true;
    // The children are copied before each visit: asking a clip whether it acts as a button
    // may run a script's getter, and that may change the display list being searched (what
    // it removes stays alive until the tick ends).
    std::function<DisplayObject*(MovieClip&, const QTransform&)> search =
        [&](MovieClip& clip, const QTransform& world) -> DisplayObject* {
        const std::vector<DisplayObject*> list = clip.children();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            DisplayObject& o = **it;
            // Objects with a clip depth are masks, which are not shown themselves and so take no
            // mouse.
            if (o.isRemoved() || !o.isVisible() || o.clipDepth() > 0)
                continue;
            // Leads from the object's own coordinates through its parent's to the stage.
            const QTransform w = o.matrix() * world;
            if (o.kind() == DisplayObject::Kind::MovieClip) {
                auto& c = static_cast<MovieClip&>(o);
                const ScriptEngine::MouseTarget t = m_script ? m_script->mouseTarget(*this, c)
                                                             : ScriptEngine::MouseTarget{};
                // A clip that does not act as a button does not take the mouse itself, but what it
                // holds still may.
                if (!t.active) {
                    if (DisplayObject* hit = search(c, w))
                        return hit;
                    continue;
                }
                // A clip acting as a button takes the mouse for everything inside it.
                DisplayObject* area = t.hitArea && !t.hitArea->isRemoved() ? t.hitArea : &c;
                if (m_script->hitsStagePoint(*this, *area, stageTwips)) {
                    *handCursor = t.handCursor;
                    return &c;
                }
            } else if (o.kind() == DisplayObject::Kind::Button) {
                auto& b = static_cast<Button&>(o);
                bool ok = false;
                // A matrix that cannot be inverted, such as one with zero scale, leaves ok false,
                // and the button is then passed over.
                const QPointF local = w.inverted(&ok).map(stageTwips);
                if (ok && b.enabled() && b.hitTest(local))
                    return &b;
            }
        }
        return nullptr;
    };
    return m_root ? search(*m_root, m_root->matrix()) : nullptr;
}

// The transitions of a button and of a clip acting as one: a button shows its state, runs
// its condition actions and plays its sounds; both then hear the event.
void Player::mouseTransition(DisplayObject& target, ClipEvent event)
{
    // The state changes at once, while the actions only join the queue, so they later find the
    // button already in its new state. A clip skips this part and only hears the event.
    if (auto* b = dynamic_cast<Button*>(&target)) {
        switch (event) {
        case ClipEvent::RollOut:
            b->setState(Button::State::Up);
            queueButtonActions(*b, OverUpToIdle);
            buttonSound(*b, 0);
            break;
        case ClipEvent::DragOut:
            b->setState(Button::State::Over);
            queueButtonActions(*b, OverDownToOutDown);
            break;
        case ClipEvent::DragOver:
            b->setState(Button::State::Down);
            queueButtonActions(*b, OutDownToOverDown);
            break;
        case ClipEvent::RollOver:
            b->setState(Button::State::Over);
            queueButtonActions(*b, IdleToOverUp);
            buttonSound(*b, 1);
            break;
        case ClipEvent::Press:
            b->setState(Button::State::Down);
            queueButtonActions(*b, OverUpToOverDown);
            buttonSound(*b, 2);
            break;
        case ClipEvent::Release:
            b->setState(Button::State::Over);
            queueButtonActions(*b, OverDownToOverUp);
            buttonSound(*b, 3);
            break;
        case ClipEvent::ReleaseOutside:
            b->setState(Button::State::Up);
            queueButtonActions(*b, OutDownToIdle);
            break;
        default:
            break;
        }
    }
    queueClipEvent(target, event);
}

// Compares what is under the mouse now with the last hover and the pressed object, and turns the
// difference into events. Pressing on A, dragging to B and releasing gives A Press, DragOut and
// ReleaseOutside; B gets no RollOver while A is held.
void Player::updateHover(bool pressed, bool released)
{
    if (!m_root)
        return;
    bool hand = true;
    // The mouse position is kept in pixels, the search works in twips, 20 to the pixel.
    DisplayObject* over = mouseTargetAt(m_mouse * 20.0, &hand);
    DisplayObject* hover = objectById(m_hover);
    DisplayObject* down = objectById(m_pressed);
    // An object that left the stage counts as none, so it gets no RollOut.
    if (hover && hover->isRemoved())
        hover = nullptr;
    if (down && down->isRemoved())
        down = nullptr;
    if (over != hover) {
        if (hover && hover != down)
            mouseTransition(*hover, ClipEvent::RollOut);
        if (down && hover == down)
            mouseTransition(*down, ClipEvent::DragOut);
        if (over && over == down)
            mouseTransition(*over, ClipEvent::DragOver);
        else if (over && !down)
            mouseTransition(*over, ClipEvent::RollOver);
        m_hover = over ? over->id() : 0;
    }
    m_hoverHand = over && hand;
    // Comes after the hover part, so a press that arrives together with a move gives RollOver
    // first and then Press.
    if (pressed && over) {
        mouseTransition(*over, ClipEvent::Press);
        m_pressed = over->id();
    }
    if (released) {
        if (down && down == over)
            mouseTransition(*down, ClipEvent::Release);
        else if (down)
            mouseTransition(*down, ClipEvent::ReleaseOutside);
        m_pressed = 0;
    }
    runQueuedActions();
    endOfTick();
}

// Queues an event for the root and then the clips below it, each parent ahead of its children.
// Nothing runs yet, and clips inside buttons are not reached.
void Player::queueForAllClips(ClipEvent e)
{
    if (!m_script || !m_root)
        return;
    std::function<void(MovieClip&)> all = [&](MovieClip& c) {
        queueClipEvent(c, e);
        for (DisplayObject* child : c.children())
            if (child->kind() == DisplayObject::Kind::MovieClip)
                all(*static_cast<MovieClip*>(child));
    };
    all(*m_root);
}

void Player::mouseMove(const QPointF& p)
{
    m_mouse = p;
    // The dragged object moves before the events are queued, so their handlers find it at its new
    // place.
    followDrag();
    queueForAllClips(ClipEvent::MouseMove);
    if (m_script && m_root)
        m_script->inputEvent(*this, ClipEvent::MouseMove);
    updateHover(false, false);
}

void Player::mouseDown(const QPointF& p)
{
    m_mouse = p;
    m_mouseDown = true;
    followDrag();
    queueForAllClips(ClipEvent::MouseDown);
    if (m_script && m_root)
        m_script->inputEvent(*this, ClipEvent::MouseDown);
    // A click in an input field gives it the focus with the caret at the end of its text; a
    // click anywhere else takes the focus from a field.
    if (TextField* field = inputFieldAt(p * 20.0)) {
        if (focus() != field)
            setFocus(field);
        // setFocus may have selected the whole text, so the caret is placed after it.
        field->setSelection(int(field->text().size()), int(field->text().size()));
    } else if (dynamic_cast<TextField*>(focus())) {
        setFocus(nullptr);
    }
    updateHover(true, false);
}

// Searches from the top as mouseTargetAt does, but asks no script anything and so can walk the
// display list itself instead of a copy.
TextField* Player::inputFieldAt(const QPointF& stageTwips) const
{
    std::function<TextField*(const MovieClip&, const QTransform&)> search =
        [&](const MovieClip& clip, const QTransform& world) -> TextField* {
        const auto& list = clip.displayList();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            DisplayObject& o = *it->second;
            if (!o.isVisible() || o.clipDepth() > 0)
                continue;
            const QTransform w = o.matrix() * world;
            if (o.kind() == DisplayObject::Kind::MovieClip) {
                if (TextField* f = search(static_cast<const MovieClip&>(o), w))
                    return f;
            } else if (auto* f = dynamic_cast<TextField*>(&o); f && f->isInput()) {
                bool ok = false;
                // Without an inverse the mapped point means nothing, so a hit counts only when ok
                // is true as well.
                if (f->box().contains(w.inverted(&ok).map(stageTwips)) && ok)
                    return f;
            }
        }
        return nullptr;
    };
    return m_root ? search(*m_root, m_root->matrix()) : nullptr;
}

void Player::mouseUp(const QPointF& p)
{
    m_mouse = p;
    m_mouseDown = false;
    followDrag();
    queueForAllClips(ClipEvent::MouseUp);
    if (m_script && m_root)
        m_script->inputEvent(*this, ClipEvent::MouseUp);
    updateHover(false, true);
}

int Player::buttonKeyOf(int keyCode, int ascii)
{
    // Buttons and onClipEvent(keyPress) name the keys that type nothing by small numbers of
    // their own, and the others by the character typed.
    switch (keyCode) {
    case 37: return 1;  // left
    case 39: return 2;  // right
    case 36: return 3;  // home
    case 35: return 4;  // end
    case 45: return 5;  // insert
    case 46: return 6;  // delete
    case 8: return 8;   // backspace
    case 13: return 13; // enter
    case 38: return 14; // up
    case 40: return 15; // down
    case 33: return 16; // page up
    case 34: return 17; // page down
    case 9: return 18;  // tab
    case 27: return 19; // escape
    default: break;
    }
    // A typed "a" gives 97; a key that types nothing and is not listed above gives 0, which
    // queueKeyPress ignores.
    return ascii >= 32 && ascii < 128 ? ascii : 0;
}

void Player::queueKeyPress(int key)
{
    if (!m_script || !m_root || key <= 0)
        return;
    // Every enabled button on the stage hears the keys of its table, and every clip its
    // keyPress handlers for that key.
    std::function<void(MovieClip&)> visit = [&](MovieClip& clip) {
        // Like queueClipEvent, but the block's key must match too, and no Dispatch entry follows.
        for (const ClipActionBlock& a : clip.clipActions())
            if ((a.events & uint32_t(ClipEvent::KeyPress)) && (clip.clipEventMask() & uint32_t(ClipEvent::KeyPress))
                && a.keyCode == key)
                m_queue.push_back({QueuedAction::ClipBlock, clip.id(), a.block, ClipEvent::KeyPress});
        for (DisplayObject* child : clip.children()) {
            if (child->kind() == DisplayObject::Kind::MovieClip)
                visit(*static_cast<MovieClip*>(child));
            else if (child->kind() == DisplayObject::Kind::Button && static_cast<Button*>(child)->enabled())
                queueButtonActions(*static_cast<Button*>(child), 0, uint8_t(key));
        }
    };
    visit(*m_root);
}

DisplayObject* Player::focus() const
{
    DisplayObject* o = objectById(m_focus);
    return o && !o->isRemoved() ? o : nullptr;
}

void Player::setFocus(DisplayObject* object)
{
    // The object that had the focus may be leaving the stage right now.
    DisplayObject* old = objectById(m_focus);
    // The old object is looked up without the removed check, so a field that is just leaving still
    // counts as losing the focus.
    if (old == object)
        return;
    // Set before focusChanged, so that its scripts already see the new focus.
    m_focus = object ? object->id() : 0;
    auto* field = dynamic_cast<TextField*>(object);
    // While the focus events run the new field has no selection yet; once they are over it
    // has all its text selected.
    if (field)
        field->selectionBegin = field->selectionEnd = -1;
    markDirty();
    if (m_script && m_root)
        m_script->focusChanged(*this, old, object);
    // The scripts may have moved the focus on or chosen a selection of their own; the whole text
    // is selected only if they did neither.
    if (field && focus() == field && field->selectionEnd < 0)
        field->setSelection(0, int(field->text().size()));
}

void Player::focusLost(const DisplayObject& object)
{
    // Climbs from the focused object, so the focus is also dropped when a clip around it goes.
    for (const DisplayObject* o = objectById(m_focus); o; o = o->parent())
        if (o == &object) {
            setFocus(nullptr);
            return;
        }
}

bool Player::typingInField() const
{
    const auto* field = dynamic_cast<const TextField*>(focus());
    return field && field->isInput();
}

QString Player::selectedText() const
{
    const auto* field = dynamic_cast<const TextField*>(focus());
    // The text of a password field is not given out.
    return field && !field->settings().password ? field->selectedText() : QString();
}

void Player::insertText(const QString& text)
{
    auto* field = dynamic_cast<TextField*>(focus());
    if (!field || !field->isInput())
        return;
    const QString before = field->text();
    field->typeText(text);
    markDirty();
    // A field may take nothing of the text; scripts hear of it only when the content really
    // changed.
    if (field->text() != before && m_script && m_root) {
        m_script->textInput(*this, *field);
        if (!inScripts())
            runQueuedActions();
    }
}

void Player::selectAllInField()
{
    if (auto* field = dynamic_cast<TextField*>(focus())) {
        field->setSelection(0, int(field->text().size()));
        markDirty();
    }
}

// Moves the focus to the next or previous visible input field, going round at the ends. False
// means there was none.
bool Player::focusNextField(bool backwards)
{
    if (!m_root)
        return false;
    // Input fields that can be seen, in reading order of their top left corners.
    struct Entry { QPointF at; DisplayObject* o; };
    std::vector<Entry> fields;
    std::function<void(MovieClip&, const QTransform&)> visit = [&](MovieClip& clip, const QTransform& world) {
        for (auto& [depth, child] : clip.displayList()) {
            if (!child->isVisible())
                continue;
            const QTransform w = child->matrix() * world;
            if (child->kind() == DisplayObject::Kind::MovieClip)
                visit(static_cast<MovieClip&>(*child), w);
            else if (auto* f = dynamic_cast<TextField*>(child.get()); f && f->isInput())
                fields.push_back({w.map(f->box().topLeft()), f});
        }
    };
    visit(*m_root, m_root->matrix());
    if (fields.empty())
        return false;
    // Ordered by row, then from left to right. Rows are compared exactly, so a field one twip
    // higher comes first; fields at the same corner keep their display order.
    std::stable_sort(fields.begin(), fields.end(), [](const Entry& a, const Entry& b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    DisplayObject* now = focus();
    int at = -1;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].o == now)
            at = int(i);
    const int n = int(fields.size());
    // With 3 fields, going on from index 2 gives 3 % 3 = 0, and back from 0 gives 2 % 3 = 2.
    // Without a focused field it starts at the first, or at the last when going backwards.
    const int next = at < 0 ? (backwards ? n - 1 : 0) : (at + (backwards ? n - 1 : 1)) % n;
    setFocus(fields[size_t(next)].o);
    return true;
}

// Keys go to scripts first (Key listeners, keyDown events), then to the focused input
// field: Tab moves between fields, editing keys edit, and a typed character is typed.
void Player::keyDown(int keyCode, int ascii)
{
    // A held key may report down again and again; it is listed once.
    if (std::find(m_keysDown.begin(), m_keysDown.end(), keyCode) == m_keysDown.end())
        m_keysDown.push_back(keyCode);
    m_lastKeyCode = keyCode;
    m_lastKeyAscii = ascii;
    // The field is edited at once, while the KeyDown events below are only queued, so their
    // handlers already see the new text.
    if (auto* field = dynamic_cast<TextField*>(focus()); field && field->isInput()) {
        const bool shift = isKeyDown(16);
        if (keyCode == 9) {
            focusNextField(shift);
        } else if (field->editKey(keyCode, shift)) {
            markDirty();
            // Backspace and Delete are the editing keys reported as text input; others that
            // editKey takes send no such report.
            if (keyCode == 8 || keyCode == 46)
                if (m_script && m_root)
                    m_script->textInput(*this, *field);
        } else if (keyCode == 13 && field->settings().multiline) {
            insertText(QStringLiteral("\r"));
        } else if (ascii >= 32 && ascii != 127) {
            insertText(QString(QChar(char16_t(ascii))));
        }
    } else if (keyCode == 9) {
        focusNextField(isKeyDown(16));
    }
    queueForAllClips(ClipEvent::KeyDown);
    queueKeyPress(buttonKeyOf(keyCode, ascii));
    if (m_script && m_root) {
        m_script->inputEvent(*this, ClipEvent::KeyDown);
        if (!inScripts())
            runQueuedActions();
    }
}

void Player::keyUp(int keyCode)
{
    m_keysDown.erase(std::remove(m_keysDown.begin(), m_keysDown.end(), keyCode), m_keysDown.end());
    // The last character stays as keyDown left it; only the key code is replaced.
    m_lastKeyCode = keyCode;
    queueForAllClips(ClipEvent::KeyUp);
    if (m_script && m_root) {
        m_script->inputEvent(*this, ClipEvent::KeyUp);
        if (!inScripts())
            runQueuedActions();
    }
}

bool Player::isKeyDown(int keyCode) const
{
    return std::find(m_keysDown.begin(), m_keysDown.end(), keyCode) != m_keysDown.end();
}

DisplayObject* Player::dragged() const
{
    DisplayObject* o = m_dragged ? objectById(m_dragged) : nullptr;
    return o && !o->isRemoved() ? o : nullptr;
}

// Ties the object to the mouse until stopDrag. With lockCenter its origin goes to the pointer;
// otherwise the distance between them is kept.
void Player::startDrag(DisplayObject& object, bool lockCenter, const QRectF& limits)
{
    m_dragged = object.id();
    m_dragLimits = limits;
    m_dragOffset = QPointF();
    if (!lockCenter && object.parent()) {
        bool ok = false;
        const QPointF local = object.parent()->worldMatrix().inverted(&ok).map(m_mouse * 20.0) / 20.0;
        // An object at x 100 grabbed at 110 gets the offset -10, so with the pointer at 150 it
        // stands at 140 and does not jump when the drag starts.
        m_dragOffset = QPointF(object.x(), object.y()) - local;
    }
    followDrag();
}

// The object stays where it is, and its entry in m_dropTargets remains, so dropTarget still
// answers after the drag.
void Player::stopDrag() { m_dragged = 0; }

void Player::followDrag()
{
    DisplayObject* o = dragged();
    if (!o || !o->parent())
        return;
    bool ok = false;
    // The pointer goes from pixels to twips, into the parent's coordinates and back to pixels, the
    // unit of setX and setY.
    QPointF p = o->parent()->worldMatrix().inverted(&ok).map(m_mouse * 20.0) / 20.0 + m_dragOffset;
    if (!m_dragLimits.isNull()) {
        // clamp needs its bounds in order. If right is less than left, max makes them equal, and
        // the object is held at the left edge.
        p.setX(std::clamp(p.x(), m_dragLimits.left(), std::max(m_dragLimits.left(), m_dragLimits.right())));
        p.setY(std::clamp(p.y(), m_dragLimits.top(), std::max(m_dragLimits.top(), m_dragLimits.bottom())));
    }
    o->setX(p.x());
    o->setY(p.y());

    // What the object is over now: searched from the top, leaving out the object and what it
    // holds; a shape counts for the clip holding it. The root is no drop target.
    if (!m_script || !m_root)
        return;
    std::function<MovieClip*(MovieClip&)> under = [&](MovieClip& clip) -> MovieClip* {
        const std::vector<DisplayObject*> list = clip.children();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            DisplayObject& c = **it;
            if (&c == o || c.isRemoved() || !c.isVisible() || c.clipDepth() > 0)
                continue;
            if (c.kind() == DisplayObject::Kind::MovieClip) {
                if (MovieClip* hit = under(static_cast<MovieClip&>(c)))
                    return hit;
            } else if (m_script->hitsStagePoint(*this, c, m_mouse * 20.0)) {
                return &clip;
            }
        }
        return nullptr;
    };
    MovieClip* target = under(*m_root);
    // Written even when nothing is below, so that an earlier target does not linger; 0 stands for
    // none.
    m_dropTargets[o->id()] = target && target != m_root.get() ? target->id() : 0;
}

// Gives the clip last found under the object while it was dragged, or null when there was none or
// it has since been removed.
DisplayObject* Player::dropTarget(const DisplayObject& object) const
{
    const auto it = m_dropTargets.find(object.id());
    DisplayObject* t = it != m_dropTargets.end() ? objectById(it->second) : nullptr;
    return t && !t->isRemoved() ? t : nullptr;
}

} // namespace swf
