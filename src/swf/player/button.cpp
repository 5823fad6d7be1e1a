/*
 * Turns a button character into the children of the state it shows, and tells whether a point hits
 * it. The constructor collects the action blocks and builds the up state without telling the
 * player; placedOnStage builds it again with the player told of each child, and setState swaps the
 * children when the state changes. Every build drops the old children first, so no child carries
 * over between states. Hit testing leaves the shown children alone and reads the definition's hit
 * records.
 */
#include "swf/player/button.h"
#include "swf/player/movie.h"
#include "swf/player/player.h"
#include "swf/render/scale_grid.h"
#include "swf/render/shape_geometry.h"

namespace swf {

namespace {
const ButtonCharacter* buttonDef(const Character* c)
{
    return c && c->type == Character::Type::Button ? static_cast<const ButtonCharacter*>(c) : nullptr;
}
} // namespace

Button::Button(Player& player, const Character* character)
    : DisplayObject(Kind::Button, player, character)
{
    if (const ButtonCharacter* b = buttonDef(character)) {
        const int v = player.swfVersion();
        if (b->def->version == 1) {
            // A version 1 button has one action list and no conditions of its own, so the list is
            // filed under release with no key.
            if (!b->def->actions.empty())
                m_actions.push_back({OverDownToOverUp, 0, {b->def->actions.data(), b->def->actions.size(), v}});
        } else {
            // The low nine bits are transitions and the bits above them the key: 0x1A08 splits
            // into conditions 0x008 (release) and key 13.
            for (const ButtonCondAction& c : b->def->conditions)
                m_actions.push_back({uint16_t(c.conditions & 0x1ff), uint8_t(c.conditions >> 9),
                                     {c.actions.data(), c.actions.size(), v}});
        }
    }
    buildState();
}

Button::~Button() = default;

void Button::placedOnStage()
{
    if (m_live)
        return;
    // The flag must be up before the rebuild, because buildState reads it to decide whether the
    // player hears of the new children.
    m_live = true;
    buildState();
}

void Button::dropChildren()
{
    // Once scripts may hold them, children leave through the player like any removed object.
    if (m_live) {
        // Each child leaves the map before the player gets it, and begin() is read afresh each
        // round, so the loop holds no iterator across the call.
        while (!m_children.empty()) {
            auto it = m_children.begin();
            std::unique_ptr<DisplayObject> child = std::move(it->second);
            m_children.erase(it);
            m_player->objectRemoved(std::move(child));
        }
    }
    m_children.clear();
}

bool Button::trackAsMenu() const
{
    const ButtonCharacter* b = buttonDef(m_character);
    return b && b->def->trackAsMenu;
}

void Button::setState(State s)
{
    // Setting the same state again must not rebuild, or the clips on show would start over.
    if (s == m_state)
        return;
    m_state = s;
    // A removed button's children already left with it and the player still tracks them.
    if (isRemoved())
        return;
    buildState();
    markDirty();
}

void Button::buildState()
{
    dropChildren();
    const ButtonCharacter* b = buttonDef(m_character);
    if (!b)
        return;
    // A record lists its states as bits: one with 0x03 appears in both up and over, as a new
    // instance in each.
    const uint8_t bit = m_state == State::Up ? 0x01 : m_state == State::Over ? 0x02 : 0x04;
    for (const ButtonRecord& r : b->def->records) {
        // A record naming the button's own character is left out, since each instance builds its
        // state on construction and would nest without end.
        if (!(r.states & bit) || r.characterId == m_characterId)
            continue;
        std::unique_ptr<DisplayObject> child = m_player->instantiate(r.characterId);
        if (!child)
            continue;
        child->attach(nullptr, r.depth);
        child->setHolder(this);
        child->setPlacedByTimeline(true);
        child->setMatrix(toTransform(r.matrix));
        // The record's own colours apply first and the button's over the result; the order matters
        // once either one adds an offset.
        ColorTransform c = r.cxform ? ColorTransform::fromCxForm(*r.cxform) : ColorTransform{};
        if (b->cxform)
            c = c.then(ColorTransform::fromCxForm(*b->cxform));
        child->setColorTransform(c);
        child->setFilters(r.filters);
        if (r.blendMode)
            child->setBlendMode(*r.blendMode);
        // The move empties the unique_ptr, so the raw pointer is taken beforehand for the calls
        // below.
        DisplayObject* raw = child.get();
        m_children[r.depth] = std::move(child);
        if (m_live)
            m_player->objectCreated(*raw);
        if (raw->kind() == Kind::MovieClip) {
            auto* clip = static_cast<MovieClip*>(raw);
            if (m_live)
                clip->placed(true);
            else
                clip->enterFirstFrame();
        }
    }
}

bool Button::hitTest(const QPointF& local) const
{
    const ButtonCharacter* b = buttonDef(m_character);
    if (!b)
        return false;
    // A button with a grid lays out its hit area's shapes the way it lays out the ones it
    // shows.
    const auto grid = ScaleGrid::of(*this);
    for (const ButtonRecord& r : b->def->records) {
        if (!(r.states & 0x08))
            continue;
        const Character* c = m_player->movie()->character(r.characterId);
        if (!c)
            continue;
        const QTransform placement = toTransform(r.matrix);
        if (c->type == Character::Type::Shape) {
            const ShapeGeometry& drawn = static_cast<const ShapeCharacter*>(c)->geometry();
            const std::shared_ptr<const ShapeGeometry> laidOut = grid ? grid->apply(drawn, placement) : nullptr;
            const ShapeGeometry& geo = laidOut ? *laidOut : drawn;
            bool ok = true;
            // The grid's layout already took in the placement, so its point only goes through the
            // grid's scaling. Otherwise the point is carried back into the shape's own space, and
            // a placement with no inverse, such as zero scale, cannot be hit.
            const QPointF p = laidOut ? grid->scaled(local) : placement.inverted(&ok).map(local);
            if (!ok)
                continue;
            if (geo.outline.contains(p))
                return true;
            // Hit areas drawn with lines only still catch the mouse inside their bounds.
            if (geo.outline.isEmpty() && geo.bounds.contains(p))
                return true;
        } else {
            bool ok = false;
            const QPointF p = placement.inverted(&ok).map(local);
            if (!ok)
                continue;
            // Other characters are tested by their box alone, through an instance thrown away
            // after the test. A clip needs its first frame entered before it has content to
            // measure.
            std::unique_ptr<DisplayObject> probe = m_player->instantiate(r.characterId);
            if (probe && probe->kind() == Kind::MovieClip)
                static_cast<MovieClip*>(probe.get())->enterFirstFrame();
            if (probe && probe->localBounds().contains(p))
                return true;
        }
    }
    return false;
}

QRectF Button::localBounds() const
{
    // Children without extent add nothing: a null rectangle is replaced by the next child's, and
    // united ignores a null argument.
    QRectF r;
    for (const auto& [depth, child] : m_children)
        r = r.isNull() ? child->boundsInParent() : r.united(child->boundsInParent());
    return r;
}

} // namespace swf
