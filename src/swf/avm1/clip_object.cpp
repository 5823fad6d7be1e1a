#include "swf/avm1/clip_object.h"
#include "swf/avm1/display.h"
#include "swf/avm1/vm.h"

#include <cmath>
#include <limits>

namespace swf::avm1 {

static const char *const kPropNames[] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget",
    "_url", "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse",
};

int clipPropIndex(const QString &name)
{
    if (name.size() < 2 || name[0] != u'_')
        return -1;
    for (int i = 0; i < int(ClipProp::Count); ++i)
        if (name.compare(QLatin1String(kPropNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

static const char *const kQualityNames[] = {"LOW", "MEDIUM", "HIGH", "BEST"};

Value getClipProperty(Vm &vm, DisplayNode *node, int prop)
{
    if (!node || prop < 0 || prop >= int(ClipProp::Count))
        return Value();
    switch (ClipProp(prop)) {
    case ClipProp::CurrentFrame: return Value(double(node->currentFrame()));
    case ClipProp::TotalFrames: return Value(double(node->totalFrames()));
    case ClipProp::FramesLoaded: return Value(double(node->framesLoaded()));
    case ClipProp::Visible: return Value(node->number(ClipProp::Visible) != 0);
    case ClipProp::Target: return Value(vm.targetPath(node, true));
    case ClipProp::Name: return Value(node->name());
    case ClipProp::DropTarget: {
        DisplayNode *target = node->dropTarget();
        return Value(target ? vm.targetPath(target, true) : QString());
    }
    case ClipProp::Url: return Value(node->url());
    case ClipProp::HighQuality: return Value(double(vm.quality == 3 ? 2 : vm.quality == 0 ? 0 : 1));
    // SWF 5 had no booleans here yet.
    case ClipProp::FocusRect: return vm.swfVersion() <= 5 ? Value(vm.focusRect ? 1.0 : 0.0) : Value(vm.focusRect);
    case ClipProp::SoundBufTime: return Value(double(vm.soundBufTime));
    case ClipProp::Quality: return Value(QString::fromLatin1(kQualityNames[vm.quality]));
    case ClipProp::X: case ClipProp::Y: case ClipProp::Width: case ClipProp::Height:
        // Positions and sizes are kept in whole twentieths of a pixel.
        return Value(std::round(node->number(ClipProp(prop)) * 20.0) / 20.0);
    default:
        return Value(node->number(ClipProp(prop)));
    }
}

// A number the way the player turns a double into a 32-bit integer: anything it cannot
// represent (infinite, out of range) becomes the lowest integer.
static qint32 playerInt(double d)
{
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return std::numeric_limits<qint32>::min();
    return qint32(d);
}

void setClipProperty(Vm &vm, DisplayNode *node, int prop, const Value &v)
{
    if (!node || prop < 0 || prop >= int(ClipProp::Count))
        return;
    const ClipProp p = ClipProp(prop);
    if (p == ClipProp::Name) {
        // The clip is named after what the value prints as, except that in SWF 7 a number
        // which is not one names it "0".
        if (vm.swfVersion() >= 7 && v.isNumber() && std::isnan(v.asNumber()))
            node->setName(QStringLiteral("0"));
        else
            node->setName(vm.toString(v));
        return;
    }
    if (p == ClipProp::Quality) {
        const QString q = vm.toString(v);
        for (int i = 0; i < 4; ++i)
            if (q.compare(QLatin1String(kQualityNames[i]), Qt::CaseInsensitive) == 0)
                vm.quality = i;
        return;
    }
    if (p == ClipProp::FocusRect && v.isObject()) {
        vm.focusRect = false; // an object switches it off without being asked for a number
        return;
    }
    bool numeric = false;
    switch (p) {
    case ClipProp::X: case ClipProp::Y: case ClipProp::XScale: case ClipProp::YScale:
    case ClipProp::Alpha: case ClipProp::Visible: case ClipProp::Width: case ClipProp::Height:
    case ClipProp::Rotation: case ClipProp::HighQuality: case ClipProp::FocusRect:
    case ClipProp::SoundBufTime:
        numeric = true;
        break;
    default:
        break;
    }
    if (!numeric)
        return; // read-only
    // Undefined and null are no number here in any version: like any other value that is
    // not a number, they leave the property as it was.
    const double d = v.isNullish() ? std::numeric_limits<double>::quiet_NaN() : vm.toNumber(v);
    if (std::isnan(d))
        return;
    switch (p) {
    case ClipProp::X: case ClipProp::Y: {
        // Positions are whole twips in a 32-bit integer.
        const qint32 twips = playerInt(d * 20.0);
        node->setNumber(p, twips == std::numeric_limits<qint32>::min() ? twips / 20.0 : d);
        return;
    }
    case ClipProp::Alpha:
        // Alpha is an 8.8 fixed-point multiplier of the colour transform.
        node->setNumber(p, qint16(toInt32(std::trunc(d * 2.56))) / 2.56);
        return;
    case ClipProp::Visible:
        node->setNumber(p, d != 0 ? 1 : 0);
        return;
    case ClipProp::Width: case ClipProp::Height:
        if (std::isfinite(d))
            node->setNumber(p, d);
        return;
    case ClipProp::HighQuality: {
        const int q = clampToInt(d);
        vm.quality = q >= 2 ? 3 : q != 0 ? 2 : 0;
        return;
    }
    case ClipProp::FocusRect:
        vm.focusRect = d != 0;
        return;
    case ClipProp::SoundBufTime:
        vm.soundBufTime = playerInt(d);
        return;
    default:
        node->setNumber(p, d); // scales and rotation take infinities as they are
        return;
    }
}

DisplayNode *ClipObject::live() const
{
    if (!node)
        return nullptr;
    if (node->alive())
        return node;
    QString path = lastPath;
    if (path.isEmpty())
        path = node->deadPath();
    if (path.isEmpty())
        return nullptr;
    DisplayNode *n = m_vm.resolveTarget(m_vm.root(), path);
    return n && n->alive() ? n : nullptr;
}

// From SWF 6 on a clip or button named in a script has a _focusrect of its own, null until
// set, that overrides the movie-wide one for it alone; the movie-wide one is what the
// property's number (GetProperty, SetProperty) reaches, and all there was before.
static bool ownFocusRect(Vm &vm, int prop)
{
    return prop == int(ClipProp::FocusRect) && vm.swfVersion() >= 6;
}

Value ClipObject::get(Vm &vm, const QString &name)
{
    DisplayNode *node = live();
    if (node) {
        const int p = clipPropIndex(name);
        if (p >= 0) {
            // A child clip named like a property hides the property from reads.
            if (vm.swfVersion() >= 5)
                for (DisplayNode *c : node->children())
                    if (c->isScriptable() && vm.sameName(c->name(), name))
                        return vm.clipValue(c);
            if (ownFocusRect(vm, p)) {
                const std::optional<bool> own = node->focusRect();
                return own ? Value(*own) : Value::null();
            }
            return getClipProperty(vm, node, p);
        }
        if (vm.sameName(name, QStringLiteral("_parent"))) {
            DisplayNode *par = node->parent();
            return par ? vm.clipValue(par) : Value();
        }
        if (vm.sameName(name, QStringLiteral("_root")))
            return vm.clipValue(vm.root());
        // Level names: a variable of that name comes first, then the level; a child or the
        // prototype never answers for them.
        qint32 level = -1;
        if (vm.levelName(name, &level) && !findOwn(vm, name))
            return level == 0 ? vm.clipValue(vm.root()) : Value();
        if (vm.swfVersion() >= 6 && vm.sameName(name, QStringLiteral("_global")))
            return Value(vm.global);
    }
    if (findOwn(vm, name))
        return Object::get(vm, name);
    // SWF 4 movies reach clips by target path only, never as values of variables.
    if (node && vm.swfVersion() >= 5) {
        const auto kids = node->children();
        for (DisplayNode *c : kids)
            if (!c->name().isEmpty() && vm.sameName(c->name(), name))
                // A named shape stands for the clip that holds it.
                return c->isScriptable() ? vm.clipValue(c) : Value(static_cast<Object *>(this));
    }
    return Object::get(vm, name);
}

void ClipObject::set(Vm &vm, const QString &name, const Value &v)
{
    DisplayNode *node = live();
    if (node) {
        const int p = clipPropIndex(name);
        if (p >= 0) {
            if (ownFocusRect(vm, p))
                node->setFocusRect(v.isNullish() ? std::nullopt : std::optional<bool>(vm.toBool(v)));
            else
                setClipProperty(vm, node, p, v);
            return;
        }
    }
    Object::set(vm, name, v);
}

bool ClipObject::hasProperty(Vm &vm, const QString &name)
{
    DisplayNode *node = live();
    if (node) {
        if (clipPropIndex(name) >= 0 || vm.sameName(name, QStringLiteral("_parent"))
            || vm.sameName(name, QStringLiteral("_root")) || vm.isLevelZero(name))
            return true;
    }
    if (node && vm.swfVersion() >= 5) {
        const auto kids = node->children();
        for (DisplayNode *c : kids)
            if (!c->name().isEmpty() && vm.sameName(c->name(), name))
                return true;
    }
    return Object::hasProperty(vm, name);
}

QStringList ClipObject::enumerate(Vm &vm)
{
    // Children in depth order come before the clip's own variables; a for-in loop takes
    // them from the other end.
    const QStringList vars = Object::enumerate(vm);
    QStringList names;
    DisplayNode *node = live();
    if (node) {
        const auto kids = node->children();
        for (DisplayNode *c : kids)
            if (!c->name().isEmpty() && c->isScriptable() && !vars.contains(c->name()))
                names.append(c->name());
    }
    return names + vars;
}

} // namespace swf::avm1
