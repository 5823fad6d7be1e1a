// ContextMenu and ContextMenuItem: the menu a movie describes for a right click on it or on
// one of its clips (clip.menu): which of the player's own items show, and items of its own.
// Every property is a plain value of the object, as scripts and for-in see it.
#include "swf/avm1/lib.h"

namespace swf::avm1::lib {

namespace {

// The player's own items, in the order they are made (for-in lists them the other way).
const char *const kBuiltIns[] = {"print", "forward_back", "rewind", "loop", "play", "quality", "zoom", "save"};

void initMenu(Vm &vm, Object *o, const Value &onSelect)
{
    o->set(vm, QStringLiteral("onSelect"), onSelect);
    Object *builtIns = vm.newObject();
    for (const char *name : kBuiltIns)
        builtIns->set(vm, QString::fromLatin1(name), Value(true));
    o->set(vm, QStringLiteral("builtInItems"), Value(builtIns));
    o->set(vm, QStringLiteral("customItems"), Value(static_cast<Object *>(vm.newArray())));
}

// ContextMenuItem(caption, onSelect, separatorBefore = false, enabled = true, visible = true)
void initItem(Vm &vm, Object *o, const Args &a)
{
    o->set(vm, QStringLiteral("caption"), a.size() > 0 ? Value(vm.toString(a[0])) : Value());
    o->set(vm, QStringLiteral("onSelect"), arg(a, 1));
    o->set(vm, QStringLiteral("separatorBefore"), Value(a.size() > 2 && vm.toBool(a[2])));
    o->set(vm, QStringLiteral("enabled"), Value(a.size() > 3 ? vm.toBool(a[3]) : true));
    o->set(vm, QStringLiteral("visible"), Value(a.size() > 4 ? vm.toBool(a[4]) : true));
}

} // namespace

void installMenu(Vm &vm)
{
    NativeFunction *menuCtor = nullptr;
    Object *menuProto = defineClass(vm, vm.global, QStringLiteral("ContextMenu"), [](Vm &vm, Value t, const Args &a) {
        if (Object *o = t.asObject())
            initMenu(vm, o, arg(a, 0));
        return Value();
    }, &menuCtor);
    NativeFunction *itemCtor = nullptr;
    Object *itemProto = defineClass(vm, vm.global, QStringLiteral("ContextMenuItem"), [](Vm &vm, Value t, const Args &a) {
        if (Object *o = t.asObject())
            initItem(vm, o, a);
        return Value();
    }, &itemCtor);

    // A copy has the same handler, its own copy of the built-in switches and a copy of each
    // custom item as the items are now.
    menuProto->defineNative(vm, QStringLiteral("copy"), [menuCtor](Vm &vm, Value t, const Args &) {
        Object *from = t.asObject();
        if (!from)
            return Value();
        const Value copy = vm.construct(Value(static_cast<Object *>(menuCtor)), {from->get(vm, QStringLiteral("onSelect"))});
        Object *to = copy.asObject();
        if (!to)
            return copy;
        Object *srcBuiltIns = from->get(vm, QStringLiteral("builtInItems")).asObject();
        Object *dstBuiltIns = to->get(vm, QStringLiteral("builtInItems")).asObject();
        if (srcBuiltIns && dstBuiltIns)
            for (const char *name : kBuiltIns)
                dstBuiltIns->set(vm, QString::fromLatin1(name), srcBuiltIns->get(vm, QString::fromLatin1(name)));
        Object *srcItems = from->get(vm, QStringLiteral("customItems")).asObject();
        Object *dstItems = to->get(vm, QStringLiteral("customItems")).asObject();
        if (srcItems && dstItems) {
            const int n = clampToInt(vm.toNumber(srcItems->get(vm, QStringLiteral("length"))));
            for (int i = 0; i < n && i < 100000; ++i) {
                const Value item = srcItems->get(vm, QString::number(i));
                const Value itemCopy = item.isObject() ? vm.callMethod(item, QStringLiteral("copy"), {}) : item;
                vm.callMethod(Value(dstItems), QStringLiteral("push"), {itemCopy.isUndefined() ? item : itemCopy});
            }
        }
        return copy;
    });
    menuProto->defineNative(vm, QStringLiteral("hideBuiltInItems"), [](Vm &vm, Value t, const Args &) {
        Object *o = t.asObject();
        Object *builtIns = o ? o->get(vm, QStringLiteral("builtInItems")).asObject() : nullptr;
        if (builtIns)
            for (const char *name : kBuiltIns)
                builtIns->set(vm, QString::fromLatin1(name), Value(false));
        return Value();
    });
    hideAll(vm, menuProto);

    itemProto->defineNative(vm, QStringLiteral("copy"), [itemCtor](Vm &vm, Value t, const Args &) {
        Object *from = t.asObject();
        if (!from)
            return Value();
        Args a;
        for (const char *name : {"caption", "onSelect", "separatorBefore", "enabled", "visible"})
            a.append(from->get(vm, QString::fromLatin1(name)));
        return vm.construct(Value(static_cast<Object *>(itemCtor)), a);
    });
    hideAll(vm, itemProto);
}

} // namespace swf::avm1::lib
