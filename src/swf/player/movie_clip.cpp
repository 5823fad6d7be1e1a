#include "swf/player/movie_clip.h"
#include "swf/player/button.h"
#include "swf/player/movie.h"
#include "swf/player/player.h"

namespace swf {

namespace {

constexpr int kMaxNesting = 64;

// A clip made empty by a script has no frame at all, though it counts one.
const Timeline& emptyTimeline()
{
    static const Timeline t;
    return t;
}

} // namespace

MovieClip::MovieClip(Player& player, const Character* character, const Timeline* timeline)
    : DisplayObject(Kind::MovieClip, player, character), m_timeline(timeline ? timeline : &emptyTimeline())
{
}

MovieClip::~MovieClip() = default;

int MovieClip::totalFrames() const
{
    return std::max(1, m_timeline->frameCount());
}

int MovieClip::framesLoaded() const
{
    return totalFrames();
}

void MovieClip::play()
{
    m_playing = true;
}

void MovieClip::stop()
{
    m_playing = false;
}

int MovieClip::frameOfLabel(const QString& label) const
{
    // Labels match regardless of case in the ASCII letters only: "BADÀ" is not "badà".
    auto same = [](const QString& a, const QString& b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            char16_t x = a[i].unicode(), y = b[i].unicode();
            if (x >= 'A' && x <= 'Z')
                x += 'a' - 'A';
            if (y >= 'A' && y <= 'Z')
                y += 'a' - 'A';
            if (x != y)
                return false;
        }
        return true;
    };
    for (const auto& [frame, name] : m_timeline->labels)
        if (same(name, label))
            return frame;
    return 0;
}

std::vector<std::pair<int, QString>> MovieClip::frameLabels() const
{
    return m_timeline->labels;
}

bool MovieClip::gotoLabel(const QString& label, bool andPlay)
{
    const int f = frameOfLabel(label);
    if (f == 0)
        return false;
    gotoFrame(f, andPlay);
    return true;
}

void MovieClip::nextFrame()
{
    gotoFrame(m_currentFrame + 1, false);
}

void MovieClip::prevFrame()
{
    gotoFrame(m_currentFrame - 1, false);
}

void MovieClip::gotoFrame(int frame, bool andPlay)
{
    // A jump past the end lands on the last frame without running its scripts.
    const bool scripts = frame <= totalFrames();
    frame = std::clamp(frame, 1, totalFrames());
    m_playing = andPlay;
    if (frame == m_currentFrame)
        return;
    if (frame > m_currentFrame) {
        // Frames passed over change the display list but run no scripts.
        for (int f = m_currentFrame + 1; f <= frame; ++f)
            applyFrame(f, scripts && f == frame);
    } else {
        rebuildTo(frame);
        if (scripts) {
            m_player->queueFrameActions(*this, frame);
            m_player->frameEntered(*this, frame);
        }
    }
    markDirty();
}

std::vector<ActionBlock> MovieClip::frameActions(int frame) const
{
    if (frame < 1 || frame > m_timeline->frameCount())
        return {};
    return m_timeline->frames[size_t(frame - 1)].actions;
}

std::vector<ActionBlock> MovieClip::frameInitActions(int frame) const
{
    std::vector<ActionBlock> out;
    if (frame < 1 || frame > m_timeline->frameCount())
        return out;
    for (const auto& [id, block] : m_timeline->frames[size_t(frame - 1)].initActions)
        out.push_back(block);
    return out;
}

DisplayObject* MovieClip::childByName(const QString& name) const
{
    const Qt::CaseSensitivity cs = m_player->swfVersion() >= 7 ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const auto& [depth, child] : m_children)
        if (child->name().compare(name, cs) == 0)
            return child.get();
    return nullptr;
}

DisplayObject* MovieClip::childAtDepth(int depth) const
{
    auto it = m_children.find(depth);
    return it == m_children.end() ? nullptr : it->second.get();
}

std::vector<DisplayObject*> MovieClip::children() const
{
    std::vector<DisplayObject*> out;
    out.reserve(m_children.size());
    for (const auto& [depth, child] : m_children)
        out.push_back(child.get());
    return out;
}

int MovieClip::highestDepth() const
{
    return m_children.empty() ? -1 : m_children.rbegin()->first;
}

Drawing& MovieClip::drawingForScript()
{
    if (!m_drawing)
        m_drawing = std::make_unique<Drawing>();
    ++m_drawingGeneration;
    markDirty();
    return *m_drawing;
}

QRectF MovieClip::localBounds() const
{
    QRectF r = m_drawing ? m_drawing->bounds() : QRectF();
    for (const auto& [depth, child] : m_children) {
        const QRectF b = child->boundsInParent();
        if (b.isValid() || !b.isNull())
            r = r.isNull() ? b : r.united(b);
    }
    return r;
}

DisplayObject* MovieClip::insertChild(int depth, std::unique_ptr<DisplayObject> child)
{
    removeChildAt(depth);
    child->attach(this, depth);
    DisplayObject* raw = child.get();
    m_children[depth] = std::move(child);
    m_player->objectCreated(*raw);
    markDirty();
    return raw;
}

void MovieClip::removeChildAt(int depth)
{
    auto it = m_children.find(depth);
    if (it == m_children.end())
        return;
    std::unique_ptr<DisplayObject> child = std::move(it->second);
    m_children.erase(it);
    markDirty();
    m_player->objectRemoved(std::move(child));
}

void MovieClip::clear()
{
    while (!m_children.empty())
        removeChildAt(m_children.rbegin()->first);
}

void MovieClip::enterFirstFrame()
{
    m_currentFrame = 0;
    applyFrame(1);
}

void MovieClip::placed(bool loadEvent)
{
    // The player reports the new clip before its first frame is built, so that its events
    // come before those of the children that frame places.
    if (m_player->clipPlaced(*this, loadEvent))
        enterFirstFrame();
}

void MovieClip::advancePlayhead()
{
    if (m_currentFrame == 0) {
        applyFrame(1);
        return;
    }
    if (!m_playing)
        return;
    if (m_currentFrame < totalFrames()) {
        applyFrame(m_currentFrame + 1);
        return;
    }
    if (!m_parent && !m_player->loop()) {
        m_playing = false;
        return;
    }
    if (!m_timeline->complete)
        return; // more frames may yet come: wait for them
    if (totalFrames() == 1)
        return;
    // The frame's own scripts are queued before the clips the rebuild places queue theirs,
    // as when the frame was first entered.
    m_player->queueFrameActions(*this, 1);
    rebuildTo(1);
    m_player->frameEntered(*this, 1);
}

void MovieClip::applyFrame(int frame, bool scripts)
{
    if (frame < 1 || frame > m_timeline->frameCount()) {
        // A clip without a single frame of its own (an empty one made by a script) never
        // shows one: it stays at frame 0, though it counts one frame in all.
        m_currentFrame = m_timeline->frameCount() == 0 ? 0 : std::clamp(frame, 1, totalFrames());
        return;
    }
    m_currentFrame = frame;
    const Frame& f = m_timeline->frames[size_t(frame - 1)];
    if (scripts) {
        m_player->queueInitActions(f);
        m_player->frameEntered(*this, frame);
    }
    // Tags in file order: a block queued before a placement runs before the scripts of the
    // clip it places.
    size_t next = 0;
    const uint64_t self = id();
    for (size_t i = 0; i < f.commands.size(); ++i) {
        for (; scripts && next < f.actions.size() && f.actionSlots[next] <= i; ++next)
            m_player->queueFrameAction(*this, f.actions[next]);
        runCommand(*f.commands[i]);
        if (m_player->objectById(self) != this || isRemoved())
            return;
    }
    for (; scripts && next < f.actions.size(); ++next)
        m_player->queueFrameAction(*this, f.actions[next]);
}

void MovieClip::runCommand(const Tag& t)
{
    if (const auto* p = t.as<PlaceObject>()) {
        place(*p);
    } else if (const auto* r = t.as<RemoveObject>()) {
        // Whatever stands at a timeline depth goes, even an object a script moved there.
        if (childAtDepth(r->depth))
            removeChildAt(r->depth);
    }
}

void MovieClip::applyPlacement(DisplayObject& obj, const PlaceObject& p, bool fresh)
{
    if (p.matrix && (fresh || !obj.isScriptTransformed()))
        obj.setMatrix(toTransform(*p.matrix));
    if (p.cxform && (fresh || !obj.isScriptTransformed()))
        obj.setColorTransform(ColorTransform::fromCxForm(*p.cxform));
    if (p.ratio)
        obj.setRatio(*p.ratio);
    if (p.name)
        obj.setName(m_player->movie()->decode(*p.name));
    if (p.clipDepth)
        obj.setClipDepth(*p.clipDepth);
    if (p.visible)
        obj.setVisible(*p.visible != 0);
    if (p.filters)
        obj.setFilters(*p.filters);
    if (p.blendMode)
        obj.setBlendMode(*p.blendMode);
    if (p.bitmapCache)
        obj.setCacheAsBitmap(*p.bitmapCache != 0);
    if (p.backgroundColor)
        obj.setOpaqueBackground(*p.backgroundColor);
    if (fresh && p.clipActions && obj.kind() == Kind::MovieClip) {
        std::vector<ClipActionBlock> blocks;
        for (const ClipAction& a : *p.clipActions)
            blocks.push_back({a.events, a.keyCode, {a.actions.data(), a.actions.size(), m_player->swfVersion()}});
        static_cast<MovieClip&>(obj).setClipActions(std::move(blocks), p.allEventFlags);
    }
}

DisplayObject* MovieClip::newChild(uint16_t characterId, int depth)
{
    // A clip that places itself, directly or through others, stops growing here.
    int nesting = 0;
    for (const MovieClip* c = this; c; c = c->parent())
        ++nesting;
    if (nesting > kMaxNesting)
        return nullptr;
    std::unique_ptr<DisplayObject> obj = m_player->instantiate(characterId);
    if (!obj)
        return nullptr;
    obj->setPlacedByTimeline(true);
    return insertChild(depth, std::move(obj));
}

void MovieClip::place(const PlaceObject& p)
{
    DisplayObject* existing = childAtDepth(p.depth);
    const bool isNew = p.version == 1 || (!p.move && p.characterId);
    if (isNew) {
        if (!p.characterId)
            return;
        // An occupied depth keeps its object, except for the first kind of placement.
        if (existing && p.version != 1) {
            m_player->trace(QStringLiteral("Warning: Failed to place object at depth %1.").arg(p.depth));
            return;
        }
        DisplayObject* obj = newChild(*p.characterId, p.depth);
        if (!obj)
            return;
        applyPlacement(*obj, p, true);
        if (obj->kind() == Kind::MovieClip)
            static_cast<MovieClip*>(obj)->placed(true);
        else
            m_player->objectPlaced(*obj);
        return;
    }
    // A script that took the object over (by moving it between depths) keeps it as it is.
    if (!existing || !existing->placedByTimeline())
        return;
    if (p.characterId && *p.characterId != existing->characterId()) {
        // Replacing the character keeps the placement unless the tag gives a new one.
        const QTransform m = existing->matrix();
        const ColorTransform c = existing->colorTransform();
        const QString name = existing->name();
        const int clipDepth = existing->clipDepth();
        const uint16_t ratio = existing->ratio();
        std::vector<Filter> filters = existing->filters();
        const uint8_t blendMode = existing->blendMode();
        const bool cached = existing->cacheAsBitmap();
        const std::optional<Rgba> background = existing->opaqueBackground();
        const bool scripted = existing->isScriptTransformed();
        const bool byTimeline = existing->placedByTimeline();
        std::unique_ptr<DisplayObject> obj = m_player->instantiate(*p.characterId);
        if (!obj)
            return;
        obj->setMatrix(m);
        obj->setColorTransform(c);
        obj->setName(name);
        obj->setClipDepth(clipDepth);
        obj->setRatio(ratio);
        obj->setFilters(std::move(filters));
        obj->setOpaqueBackground(background);
        obj->setBlendMode(blendMode);
        obj->setCacheAsBitmap(cached);
        obj->setScriptTransformed(scripted);
        obj->setPlacedByTimeline(byTimeline);
        existing = insertChild(p.depth, std::move(obj));
        applyPlacement(*existing, p, false);
        if (existing->kind() == Kind::MovieClip)
            static_cast<MovieClip*>(existing)->placed(true);
        return;
    }
    applyPlacement(*existing, p, false);
}

void MovieClip::rebuildTo(int target)
{
    // What the timeline alone shows at the target frame, depth by depth.
    struct State {
        uint16_t characterId = 0;
        PlaceObject merged;
    };
    std::map<int, State> want;
    for (int f = 1; f <= target && f <= m_timeline->frameCount(); ++f) {
        for (const Tag* t : m_timeline->frames[size_t(f - 1)].commands) {
            if (const auto* p = t->as<PlaceObject>()) {
                const bool isNew = p->version == 1 || (!p->move && p->characterId);
                auto it = want.find(p->depth);
                if (isNew) {
                    if (!p->characterId || (it != want.end() && p->version != 1))
                        continue;
                    want[p->depth] = State{*p->characterId, *p};
                } else if (it != want.end()) {
                    State& s = it->second;
                    if (p->characterId)
                        s.characterId = *p->characterId;
                    if (p->matrix) s.merged.matrix = p->matrix;
                    if (p->cxform) s.merged.cxform = p->cxform;
                    if (p->ratio) s.merged.ratio = p->ratio;
                    if (p->name) s.merged.name = p->name;
                    if (p->clipDepth) s.merged.clipDepth = p->clipDepth;
                    if (p->visible) s.merged.visible = p->visible;
                    if (p->filters) s.merged.filters = p->filters;
                    if (p->blendMode) s.merged.blendMode = p->blendMode;
                    if (p->bitmapCache) s.merged.bitmapCache = p->bitmapCache;
                }
            } else if (const auto* r = t->as<RemoveObject>()) {
                want.erase(r->depth);
            }
        }
    }
    // Timeline objects that persist stay (with their own playheads); others go, and so do
    // script-made or swapped objects in the timeline's range of depths.
    std::vector<int> depths;
    for (const auto& [depth, child] : m_children)
        depths.push_back(depth);
    for (auto it = depths.rbegin(); it != depths.rend(); ++it) {
        DisplayObject* child = childAtDepth(*it);
        if (!child)
            continue;
        // Rewinding clears the timeline's depths of what scripts put there too.
        if (!child->placedByTimeline()) {
            if (*it >= 0 && *it < 16384)
                removeChildAt(*it);
            continue;
        }
        auto w = want.find(*it);
        if (w == want.end() || w->second.characterId != child->characterId())
            removeChildAt(*it);
    }
    m_currentFrame = target;
    for (auto& [depth, state] : want) {
        DisplayObject* existing = childAtDepth(depth);
        if (existing && existing->placedByTimeline()) {
            PlaceObject p = state.merged;
            p.clipActions.reset();
            applyPlacement(*existing, p, false);
            continue;
        }
        if (existing)
            continue; // a script object holds the depth
        PlaceObject p = state.merged;
        p.characterId = state.characterId;
        p.move = false;
        p.version = 2;
        place(p);
    }
}

MovieClip* MovieClip::createEmptyMovieClip(const QString& name, int depth)
{
    auto clip = std::make_unique<MovieClip>(*m_player, nullptr, nullptr);
    clip->setName(name);
    auto* raw = static_cast<MovieClip*>(insertChild(depth, std::move(clip)));
    raw->placed(false);
    return raw;
}

MovieClip* MovieClip::duplicate(const QString& name, int depth)
{
    if (!m_parent)
        return nullptr;
    auto clip = std::make_unique<MovieClip>(*m_player, m_character, m_timeline);
    clip->setName(name);
    clip->setMatrix(m_matrix);
    clip->setColorTransform(m_cxform);
    clip->setClipActions(m_clipActions, m_clipEventMask);
    clip->setVisible(m_visible);
    // The copy shows what was drawn into the original too.
    if (m_drawing)
        clip->m_drawing = std::make_unique<Drawing>(*m_drawing);
    auto* raw = static_cast<MovieClip*>(m_parent->insertChild(depth, std::move(clip)));
    raw->placed(true);
    return raw;
}

MovieClip* MovieClip::attachSprite(uint16_t characterId, const QString& name, int depth)
{
    std::unique_ptr<DisplayObject> obj = m_player->instantiate(characterId);
    if (!obj || obj->kind() != Kind::MovieClip)
        return nullptr;
    obj->setName(name);
    auto* raw = static_cast<MovieClip*>(insertChild(depth, std::move(obj)));
    raw->placed(true);
    return raw;
}

bool MovieClip::removeMovieClip()
{
    // Only the depths scripts use can be cleared by a script, whoever put the clip there:
    // a timeline clip moved up by swapDepths can go, a copy made at a negative depth stays,
    // and so does one in the reserved range at the very top (2130690032 and up to scripts).
    constexpr int firstScriptDepth = 16384, firstReservedDepth = 2130706416;
    if (!m_parent || m_depth < firstScriptDepth || m_depth >= firstReservedDepth)
        return false;
    m_parent->removeChildAt(m_depth);
    return true;
}

bool MovieClip::swapDepths(int depth)
{
    if (!m_parent)
        return false;
    MovieClip* parent = m_parent;
    auto& list = parent->m_children;
    const int mine = m_depth;
    if (depth == mine)
        return true;
    auto self = std::move(list[mine]);
    list.erase(mine);
    auto other = list.find(depth);
    if (other != list.end()) {
        std::unique_ptr<DisplayObject> o = std::move(other->second);
        list.erase(other);
        o->attach(parent, mine);
        o->setPlacedByTimeline(false);
        list[mine] = std::move(o);
    }
    self->attach(parent, depth);
    self->setPlacedByTimeline(false);
    list[depth] = std::move(self);
    markDirty();
    return true;
}

} // namespace swf
