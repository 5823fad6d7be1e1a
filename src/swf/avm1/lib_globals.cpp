// The names every movie finds in _global, whether or not this engine carries the class out.
// Movies of the era test for a class before they use it (`if (Camera != undefined)`), and
// print or compare what they find; a class this engine has no device or service for (camera,
// microphone, network streams, printing, shared objects on disk) exists as a constructor with
// an empty prototype, whose objects do nothing. Classes the library implements are defined in
// their own lib_*.cpp files first; this table only fills what is still missing, so it runs
// last.
#include "swf/avm1/lib.h"

#include <vector>

namespace swf::avm1::lib {

namespace {

// A constructor whose `new` makes a plain object of its prototype.
void placeholderClass(Vm &vm, Object *owner, const QString &name)
{
    if (owner->findOwn(vm, name))
        return;
    NativeFunction *ctor = nullptr;
    defineClass(vm, owner, name, [](Vm &, Value, const Args &) { return Value(); }, &ctor);
    static const QStringList madeElsewhere = {QStringLiteral("NetConnection"), QStringLiteral("NetStream"),
                                              QStringLiteral("XMLSocket"), QStringLiteral("SharedObject"),
                                              QStringLiteral("FileReference")};
    if (ctor && madeElsewhere.contains(name))
        ctor->superAnswersThis = false;
}

// A plain object (a namespace or a singleton such as Accessibility).
Object *placeholderObject(Vm &vm, Object *owner, const QString &name)
{
    if (Property *p = owner->findOwn(vm, name))
        if (Object *o = p->value.asObject())
            return o;
    Object *o = vm.newObject();
    owner->defineOwn(vm, name, Value(o), DontEnum);
    return o;
}

} // namespace

void installGlobalsTable(Vm &vm)
{
    Object *g = vm.global;
    // The player's own start-up script works through a global named `o` and leaves it behind
    // set to null, so every movie finds `o` defined (and `typeof o` is "null", not undefined).
    if (!g->findOwn(vm, QStringLiteral("o")))
        g->defineOwn(vm, QStringLiteral("o"), Value::null(), DontEnum);
    // A connection this player never opens: every one starts, and stays, unconnected.
    if (!g->findOwn(vm, QStringLiteral("NetConnection"))) {
        NativeFunction *ctor = nullptr;
        defineClass(vm, g, QStringLiteral("NetConnection"), [](Vm &vm, Value t, const Args &) {
            if (Object *o = t.asObject())
                o->set(vm, QStringLiteral("isConnected"), Value(false));
            return Value();
        }, &ctor);
        ctor->superAnswersThis = false;
    }
    for (const char *name : {"Button", "Camera", "ContextMenu", "ContextMenuItem", "LoadVars", "LocalConnection",
                             "Microphone", "MovieClipLoader", "NetConnection", "NetStream", "PrintJob",
                             "SharedObject", "Sound", "TextField", "TextFormat", "TextSnapshot", "Video", "XMLSocket"})
        placeholderClass(vm, g, QString::fromLatin1(name));
    for (const char *name : {"Accessibility", "Selection"})
        placeholderObject(vm, g, QString::fromLatin1(name));
    Object *system = placeholderObject(vm, g, QStringLiteral("System"));
    for (const char *name : {"capabilities", "IME", "security"})
        placeholderObject(vm, system, QString::fromLatin1(name));
    // Style sheets came with SWF 7.
    if (Object *textField = g->get(vm, QStringLiteral("TextField")).asObject()) {
        placeholderClass(vm, textField, QStringLiteral("StyleSheet"));
        textField->setFlags(vm, QStringLiteral("StyleSheet"), HideBelow7, 0);
    }
    // A class's prototype is an object even when the class has no instances of its own.
    if (Object *ab = g->get(vm, QStringLiteral("AsBroadcaster")).asObject(); ab && !ab->findOwn(vm, QStringLiteral("prototype"))) {
        Object *proto = vm.newObject();
        ab->defineOwn(vm, QStringLiteral("prototype"), Value(proto), DontEnum | DontDelete);
        proto->defineOwn(vm, QStringLiteral("constructor"), Value(ab), DontEnum);
    }

    // The flash.* packages came with SWF 8: older movies do not see the name `flash`.
    Object *flash = placeholderObject(vm, g, QStringLiteral("flash"));
    g->setFlags(vm, QStringLiteral("flash"), HideBelow8, 0);
    const std::vector<std::pair<const char *, std::vector<const char *>>> packages = {
        {"display", {"BitmapData"}},
        {"external", {"ExternalInterface"}},
        {"filters", {"BevelFilter", "BitmapFilter", "BlurFilter", "ColorMatrixFilter", "ConvolutionFilter",
                     "DisplacementMapFilter", "DropShadowFilter", "GlowFilter", "GradientBevelFilter",
                     "GradientGlowFilter"}},
        {"net", {"FileReference", "FileReferenceList"}},
        {"text", {"TextRenderer"}},
    };
    for (const auto &[package, classes] : packages) {
        Object *p = placeholderObject(vm, flash, QString::fromLatin1(package));
        for (const char *c : classes)
            placeholderClass(vm, p, QString::fromLatin1(c));
    }
}

} // namespace swf::avm1::lib
