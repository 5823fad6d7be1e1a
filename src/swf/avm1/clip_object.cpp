#include "swf/avm1/clip_object.h"
#include "swf/avm1/display.h"
#include "swf/avm1/vm.h"

#include <cmath>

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
    case ClipProp::DropTarget: return Value(QString());
    case ClipProp::Url: return Value(node->url());
    case ClipProp::HighQuality: return Value(1.0);
    case ClipProp::FocusRect: return Value(true);
    case ClipProp::SoundBufTime: return Value(5.0);
    case ClipProp::Quality: return Value(QStringLiteral("HIGH"));
    case ClipProp::X: case ClipProp::Y: case ClipProp::Width: case ClipProp::Height:
        // Positions and sizes are kept in whole twentieths of a pixel.
        return Value(std::round(node->number(ClipProp(prop)) * 20.0) / 20.0);
    default:
        return Value(node->number(ClipProp(prop)));
    }
}

void setClipProperty(Vm &vm, DisplayNode *node, int prop, const Value &v)
{
    if (!node || prop < 0 || prop >= int(ClipProp::Count))
        return;
    switch (ClipProp(prop)) {
    case ClipProp::Name:
        node->setName(vm.toString(v));
        return;
    case ClipProp::Visible:
        node->setNumber(ClipProp::Visible, vm.toBool(v) ? 1 : 0);
        return;
    case ClipProp::X: case ClipProp::Y: case ClipProp::XScale: case ClipProp::YScale:
    case ClipProp::Alpha: case ClipProp::Width: case ClipProp::Height: case ClipProp::Rotation: {
        const double d = vm.toNumber(v);
        if (std::isnan(d) || std::isinf(d))
            return; // the player keeps the old value
        node->setNumber(ClipProp(prop), d);
        return;
    }
    default:
        return; // read-only
    }
}

DisplayNode *ClipObject::live() const
{
    if (!node)
        return nullptr;
    if (node->alive())
        return node;
    QString path = node->deadPath();
    if (path.isEmpty())
        path = lastPath;
    if (path.isEmpty())
        return nullptr;
    DisplayNode *n = m_vm.resolveTarget(m_vm.root(), path);
    return n && n->alive() ? n : nullptr;
}

Value ClipObject::get(Vm &vm, const QString &name)
{
    DisplayNode *node = live();
    if (node) {
        const int p = clipPropIndex(name);
        if (p >= 0)
            return getClipProperty(vm, node, p);
        if (vm.sameName(name, QStringLiteral("_parent"))) {
            DisplayNode *par = node->parent();
            return par ? vm.clipValue(par) : Value();
        }
        if (vm.sameName(name, QStringLiteral("_root")) || vm.sameName(name, QStringLiteral("_level0")))
            return vm.clipValue(vm.root());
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
            || vm.sameName(name, QStringLiteral("_root")) || vm.sameName(name, QStringLiteral("_level0")))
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
