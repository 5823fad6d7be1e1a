#include "swf/render/damage.h"
#include "swf/player/bitmap_object.h"
#include "swf/player/button.h"
#include "swf/player/movie.h"
#include "swf/player/movie_clip.h"
#include "swf/player/player.h"
#include "swf/player/text_field.h"
#include "swf/render/effects.h"
#include "swf/render/hasher.h"
#include "swf/render/renderer.h"
#include "swf/render/scale_grid.h"
#include "swf/render/shape_geometry.h"

#include <cmath>
#include <vector>

namespace swf {

namespace {

// Scattered changes are painted as one rectangle past this many pieces: each piece costs
// the painter a pass over the whole display list.
constexpr int kMaxPieces = 8;
// Past this share of the target, painting all of it costs no more.
constexpr double kWholeShare = 0.6;
// Objects are numbered from 1 upwards; the top bit names a clip's script drawing.
constexpr uint64_t kDrawingKey = uint64_t(1) << 63;

QRect pixels(const QRectF& r)
{
    return r.isEmpty() ? QRect() : r.toAlignedRect();
}

} // namespace

void DamageTracker::maskExtent(Player& player, const DisplayObject& o, const QTransform& parentWorld, QRectF* bounds,
                               uint64_t* look) const
{
    // Everything the mask's own drawing would cover, whatever its visibility: a mask
    // hides by its shape, not by being shown.
    Items parts;
    const QTransform world = o.matrix() * parentWorld;
    if (o.kind() == DisplayObject::Kind::MovieClip || o.kind() == DisplayObject::Kind::Button) {
        const List& list = o.kind() == DisplayObject::Kind::MovieClip ? static_cast<const MovieClip&>(o).displayList()
                                                                      : static_cast<const Button&>(o).stateChildren();
        for (const auto& [depth, child] : list)
            if (child->clipDepth() == 0)
                walkObject(player, *child, world, ColorTransform{}, QRectF(), 0, parts);
    } else {
        walkObject(player, o, parentWorld, ColorTransform{}, QRectF(), 0, parts);
    }
    Hasher h;
    h.add(uint64_t(o.id()));
    QRectF r;
    // The order of an unordered map is not stable from one frame to the next: combine the
    // parts in an order-free way.
    uint64_t sum = 0;
    for (const auto& [id, item] : parts) {
        r |= item.bounds;
        Hasher p;
        p.add(id);
        p.add(item.look);
        p.add(item.bounds.left());
        p.add(item.bounds.top());
        p.add(item.bounds.right());
        p.add(item.bounds.bottom());
        sum += p.h;
    }
    h.add(sum);
    *bounds = r;
    *look = h.h;
}

void DamageTracker::walkList(Player& player, const List& list, const QTransform& world, const ColorTransform& cx,
                             const QRectF& area, uint64_t maskLook, Items& out, const ScaleGrid* grid) const
{
    struct Mask {
        int clipDepth;
        QRectF bounds;
        uint64_t look;
    };
    std::vector<Mask> masks;
    for (const auto& [depth, child] : list) {
        const int d = depth;
        std::erase_if(masks, [d](const Mask& m) { return d > m.clipDepth; });
        if (child->clipDepth() > 0) {
            Mask m{child->clipDepth(), {}, 0};
            maskExtent(player, *child, world, &m.bounds, &m.look);
            // The mask itself counts as an object: where it moves or changes shape, what
            // it lets through changes.
            out[child->id()] = Item{area.isNull() ? m.bounds : m.bounds & area, m.look};
            masks.push_back(m);
            continue;
        }
        if (!child->isVisible() || child->isScriptMask())
            continue;
        QRectF childArea = area;
        uint64_t childMaskLook = maskLook;
        for (const Mask& m : masks) {
            childArea = childArea.isNull() ? m.bounds.adjusted(-1, -1, 1, 1) : childArea & m.bounds.adjusted(-1, -1, 1, 1);
            Hasher h;
            h.add(childMaskLook);
            h.add(m.look);
            childMaskLook = h.h;
        }
        if (!masks.empty() && childArea.isEmpty())
            continue;
        walkObject(player, *child, world, cx, childArea, childMaskLook, out, grid);
    }
}

void DamageTracker::walkObject(Player& player, const DisplayObject& o, const QTransform& parentWorld,
                               const ColorTransform& parentCx, const QRectF& area, uint64_t maskLook, Items& out,
                             const ScaleGrid* grid) const
{
    const QTransform world = o.matrix() * parentWorld;
    const ColorTransform cx = o.colorTransform().then(parentCx);
    // An object drawn through filters or a blend mode is one picture: any change inside it
    // repaints all of it, widened by how far its filters reach.
    // So is one with an opaque background or a script's mask: what changes inside it or
    // in its mask repaints it whole.
    const DisplayObject* mask = o.scriptMask() && !o.scriptMask()->isRemoved() ? o.scriptMask() : nullptr;
    const bool effects = !o.filters().empty() || blendNeedsLayer(o.blendMode()) || o.opaqueBackground() || mask;
    Items inner;
    Items& sink = effects ? inner : out;
    const QRectF innerArea = effects ? QRectF() : area;
    // The shapes of an object with a grid lie where the grid puts them, which changes with
    // the grid while their own places do not.
    const auto ownGrid = o.kind() == DisplayObject::Kind::MovieClip || o.kind() == DisplayObject::Kind::Button
                             ? ScaleGrid::of(o) : std::nullopt;
    const ScaleGrid* childGrid = ownGrid ? &*ownGrid : nullptr;
    switch (o.kind()) {
    case DisplayObject::Kind::MovieClip: {
        const auto& clip = static_cast<const MovieClip&>(o);
        // What a script drew lies below the children and changes while none of them does.
        if (const Drawing* d = clip.drawing(); d && !d->isEmpty()) {
            QRectF b = ownGrid ? Renderer::deviceBounds(*ownGrid->apply(*d->geometry(), QTransform()), ownGrid->unscale() * world, m_stageScale)
                               : Renderer::deviceBounds(*d->geometry(), world, m_stageScale);
            if (!innerArea.isNull())
                b &= innerArea;
            if (!b.isNull()) {
                Hasher h;
                h.add(maskLook);
                h.add(clip.drawingGeneration());
                h.add(ownGrid ? ownGrid->signature() : 0);
                h.add(world);
                h.add(cx);
                // Keyed apart from the clip itself, which stands for its effects picture.
                sink[o.id() | kDrawingKey] = Item{b, h.h};
            }
        }
        walkList(player, clip.displayList(), world, cx, innerArea, maskLook, sink, childGrid);
        break;
    }
    case DisplayObject::Kind::Button:
        walkList(player, static_cast<const Button&>(o).stateChildren(), world, cx, innerArea, maskLook, sink, childGrid);
        break;
    default: {
        const bool sliced = grid && (o.kind() == DisplayObject::Kind::Shape || o.kind() == DisplayObject::Kind::MorphShape);
        QRectF b;
        if (sliced) {
            std::shared_ptr<const ShapeGeometry> morph;
            const ShapeGeometry* geo = nullptr;
            if (o.kind() == DisplayObject::Kind::MorphShape)
                geo = (morph = Renderer::morphGeometry(o)).get();
            else if (o.character())
                geo = &static_cast<const ShapeCharacter*>(o.character())->geometry();
            if (geo)
                b = Renderer::deviceBounds(*grid->apply(*geo, o.matrix()), grid->unscale() * parentWorld, m_stageScale);
        } else {
            b = Renderer::deviceBounds(o, parentWorld, m_stageScale);
        }
        if (b.isNull())
            break;
        if (!innerArea.isNull())
            b &= innerArea;
        Hasher h;
        h.add(maskLook);
        h.add(uint64_t(reinterpret_cast<uintptr_t>(o.character())));
        h.add(world);
        h.add(cx);
        h.add(uint64_t(o.ratio()));
        h.add(sliced ? grid->signature() : 0);
        if (const auto* bitmap = dynamic_cast<const BitmapObject*>(&o)) {
            // A script changes the pixels without telling the display list.
            m_readsVariables = true;
            h.add(bitmap->source().version());
        }
        if (o.kind() == DisplayObject::Kind::EditText) {
            const auto& field = static_cast<const TextField&>(o);
            if (!field.variableName().isEmpty())
                m_readsVariables = true;
            h.add(Renderer::shownText(player, o));
            const Rgba c = field.textColor();
            h.add(uint64_t(c.r) << 24 | uint64_t(c.g) << 16 | uint64_t(c.b) << 8 | c.a);
            // Scripts change the box, its colours and the selection too.
            const DefineEditText& d = field.settings();
            h.add(uint64_t(uint32_t(d.bounds.xMin)) << 32 | uint32_t(d.bounds.xMax));
            h.add(uint64_t(uint32_t(d.bounds.yMin)) << 32 | uint32_t(d.bounds.yMax));
            h.add(uint64_t(field.borderColor) << 32 | field.backgroundColor);
            h.add(uint64_t(d.border) | uint64_t(field.background) << 1 | uint64_t(d.password) << 2 | uint64_t(d.html) << 3
                  | uint64_t(d.wordWrap) << 4 | uint64_t(d.multiline) << 5);
            h.add(uint64_t(uint32_t(field.selectionBegin)) << 32 | uint32_t(field.selectionEnd));
        }
        sink[o.id()] = Item{b, h.h};
        break;
    }
    }
    if (!effects)
        return;
    QRectF b;
    uint64_t parts = 0;
    for (const auto& [id, item] : inner) {
        b |= item.bounds;
        // Summed, so that the order the parts come in does not matter.
        Hasher part;
        part.add(id);
        part.add(item.look);
        parts += part.h;
    }
    if (b.isNull())
        return;
    std::vector<FilterParams> filters;
    Hasher h;
    h.add(parts);
    h.add(uint64_t(o.blendMode()));
    if (const auto& bg = o.opaqueBackground())
        h.add(uint64_t(bg->r) << 16 | uint64_t(bg->g) << 8 | bg->b);
    if (mask) {
        QRectF maskBounds;
        uint64_t maskLook = 0;
        maskExtent(player, *mask, Renderer::scriptMaskWorld(o, parentWorld), &maskBounds, &maskLook);
        h.add(maskLook);
        b &= maskBounds.adjusted(-1, -1, 1, 1);
    }
    for (const Filter& f : o.filters()) {
        h.add(uint64_t(f.id));
        h.bytes(f.bytes.data(), f.bytes.size());
        if (auto p = decodeFilter(f))
            filters.push_back(*p);
    }
    const double reach = filterReach(filters, m_stageScale * 20) + 2;
    b.adjust(-reach, -reach, reach, reach);
    if (!area.isNull())
        b &= area;
    out[o.id()] = Item{b, h.h};
}

QRegion DamageTracker::update(Player& player, const QSize& size)
{
    const QRect whole(QPoint(0, 0), size);
    const bool sameScene = m_valid && m_size == size && m_background == player.backgroundColor()
                           && m_antialias == player.antialiasing() && m_movie == player.movie();
    // Most ticks of a movie that holds still change nothing: no walk, no repaint.
    if (sameScene && player.changeCount() == m_changes && !m_readsVariables)
        return {};
    m_changes = player.changeCount();
    m_readsVariables = false;
    const QTransform stage = player.stageToDevice(size);
    m_stageScale = std::sqrt(std::abs(stage.determinant()));
    Items now;
    if (MovieClip* root = player.root())
        walkObject(player, *root, stage, ColorTransform{}, QRectF(), 0, now);

    m_valid = true;
    m_size = size;
    m_background = player.backgroundColor();
    m_antialias = player.antialiasing();
    m_movie = player.movie();
    Items before = std::move(m_items);
    m_items = std::move(now);
    if (!sameScene)
        return QRegion(whole);

    std::vector<QRect> pieces;
    auto add = [&](const QRectF& r) {
        const QRect p = pixels(r) & whole;
        if (!p.isEmpty())
            pieces.push_back(p);
    };
    for (const auto& [id, item] : m_items) {
        auto old = before.find(id);
        if (old == before.end()) {
            add(item.bounds);
            continue;
        }
        if (old->second.look != item.look || old->second.bounds != item.bounds) {
            add(item.bounds);
            add(old->second.bounds);
        }
        before.erase(old);
    }
    for (const auto& [id, item] : before)
        add(item.bounds);
    if (pieces.empty())
        return {};
    // Pieces that touch or nearly touch become one.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < pieces.size() && !merged; ++i)
            for (size_t j = i + 1; j < pieces.size(); ++j)
                if (pieces[i].adjusted(-4, -4, 4, 4).intersects(pieces[j])) {
                    pieces[i] |= pieces[j];
                    pieces.erase(pieces.begin() + long(j));
                    merged = true;
                    break;
                }
    }
    QRegion changed;
    if (pieces.size() > size_t(kMaxPieces)) {
        QRect box;
        for (const QRect& p : pieces)
            box |= p;
        changed = box;
    } else {
        for (const QRect& p : pieces)
            changed += p;
    }
    double area = 0;
    for (const QRect& r : changed)
        area += double(r.width()) * r.height();
    if (area > kWholeShare * double(whole.width()) * whole.height())
        return QRegion(whole);
    return changed;
}

} // namespace swf
