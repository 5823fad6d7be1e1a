// Calling functions written in the movie, and the operations on clips that scripts start.
#include "swf/avm1/clip_object.h"
#include "swf/avm1/vm.h"

#include <cmath>

namespace swf::avm1 {

namespace {
enum : quint16 {
    PreloadThis = 0x01, SuppressThis = 0x02, PreloadArguments = 0x04, SuppressArguments = 0x08,
    PreloadSuper = 0x10, SuppressSuper = 0x20, PreloadRoot = 0x40, PreloadParent = 0x80,
    PreloadGlobal = 0x100,
};
}

bool Vm::swf4Mode() const { return current && current->version < 5 && !current->locals; }

Value Vm::runFunction(ScriptFunction *fn, const Value &thisVal, const Args &args, Object *callee)
{
    Object *const home = nextHome;
    nextHome = nullptr;
    if (callDepth >= maxRecursion - 1)
        throw ScriptAbort{QStringLiteral("%1 levels of recursion were exceeded.").arg(maxRecursion), false};
    Activation act;
    act.code = Code{fn->code, fn->start, fn->length};
    act.pc = fn->start;
    act.end = std::min<qsizetype>(fn->start + fn->length, fn->code.size());
    act.version = fn->swfVersion;
    act.pool = fn->pool;
    DisplayNode *callerTarget = current && current->target ? current->target : m_root;
    // A plain call runs with the calling timeline as `this`.
    act.thisVal = thisVal.isUndefined() ? clipValue(callerTarget) : thisVal;
    DisplayNode *target = nullptr;
    if (fn->swfVersion < 6) {
        // SWF 5 functions close over nothing: they see the clip they are called on, or the
        // caller's timeline, and the globals.
        auto *thisClip = dynamic_cast<ClipObject *>(act.thisVal.asObject());
        target = thisClip && thisClip->live() ? thisClip->live() : callerTarget;
        act.scope = {global, clipObject(target)};
    } else {
        // The function's timeline: where it was made, if that clip is still on stage; else
        // the clip it is called on, else the caller's timeline.
        auto *base = static_cast<ClipObject *>(fn->baseClipObject);
        auto *thisClip = dynamic_cast<ClipObject *>(act.thisVal.asObject());
        target = base && base->live() ? base->live()
            : thisClip && thisClip->live() ? thisClip->live() : callerTarget;
        act.scope = fn->scope;
        if (act.scope.size() < 2)
            act.scope = {global, clipObject(target)};
    }
    act.target = act.baseTarget = target;
    act.locals = make<Object>(nullptr, Object::Kind::Activation);
    act.scope.push_back(act.locals);
    act.callee = callee;

    ArrayObject *arguments = newArray();
    for (const Value &v : args)
        arguments->push(v);
    arguments->defineOwn(*this, QStringLiteral("callee"), Value(callee), DontEnum);
    arguments->defineOwn(*this, QStringLiteral("caller"), current && current->callee ? Value(current->callee) : Value::null(), DontEnum);
    act.arguments = arguments;

    if (!fn->isFunction2) {
        act.regs.resize(4);
        act.locals->defineOwn(*this, QStringLiteral("arguments"), Value(static_cast<Object *>(arguments)));
        for (int i = 0; i < fn->params.size(); ++i)
            act.locals->defineOwn(*this, fn->params[i].name, i < args.size() ? args[i] : Value());
    } else {
        act.regs.resize(size_t(std::max(1, fn->registerCount)));
        act.regParent = current;
        int reg = 1;
        auto preload = [&](const Value &v) {
            if (reg < int(act.regs.size()))
                act.regs[size_t(reg)] = v;
            ++reg;
        };
        const quint16 f = fn->flags;
        Value superVal;
        if ((f & PreloadSuper) || !(f & SuppressSuper)) {
            Object *thisObj = thisVal.asObject();
            Object *h = home ? home : thisObj ? thisObj->proto() : nullptr;
            superVal = h ? makeSuper(thisObj, h, !home) : Value();
        }
        // Preloading takes a register even when the same flag word also suppresses the
        // value: the register then stays undefined (for `arguments`, preloading wins). A
        // function whose `this` is preloaded or suppressed has no `this` variable: the name
        // reads as the timeline the function runs on.
        if (f & PreloadThis)
            preload((f & SuppressThis) ? Value() : thisVal);
        if (f & (PreloadThis | SuppressThis))
            act.thisIsTimeline = true;
        if (f & PreloadArguments)
            preload(Value(static_cast<Object *>(arguments)));
        if (f & PreloadSuper)
            preload((f & SuppressSuper) ? Value() : superVal);
        if (f & PreloadRoot)
            preload(clipValue(m_root));
        // A timeline without a parent takes no register for it: the next preload moves up.
        if ((f & PreloadParent) && target && target->parent())
            preload(clipValue(target->parent()));
        if (f & PreloadGlobal)
            preload(Value(global));
        if (!(f & SuppressArguments) && !(f & PreloadArguments))
            act.locals->defineOwn(*this, QStringLiteral("arguments"), Value(static_cast<Object *>(arguments)));
        if (!(f & SuppressSuper) && !(f & PreloadSuper) && superVal.isObject())
            act.locals->defineOwn(*this, QStringLiteral("super"), superVal);
        for (int i = 0; i < fn->params.size(); ++i) {
            const Value v = i < args.size() ? args[i] : Value();
            const int r = fn->params[i].reg;
            if (r > 0 && r < int(act.regs.size()))
                act.regs[size_t(r)] = v;
            else
                act.locals->defineOwn(*this, fn->params[i].name, v);
        }
    }
    if (!fn->isFunction2 || !(fn->flags & SuppressSuper)) {
        if (!fn->isFunction2) {
            Object *thisObj = thisVal.asObject();
            if (Object *h = home ? home : thisObj ? thisObj->proto() : nullptr)
                act.locals->defineOwn(*this, QStringLiteral("super"), makeSuper(thisObj, h, !home));
        }
    }

    ++callDepth;
    struct Depth { int &d; ~Depth() { --d; } } depthGuard{callDepth};
    execute(act);
    return act.result;
}

Value Vm::makeSuper(Object *thisObj, Object *home, bool homeIsThisProto)
{
    // A display object as the home leads nowhere: super reads nothing and calls nothing.
    if (home->kind() == Object::Kind::Clip)
        return Value(static_cast<Object *>(make<SuperObject>(nullptr, thisObj, nullptr)));
    return Value(static_cast<Object *>(make<SuperObject>(home->proto(), thisObj, home, homeIsThisProto)));
}

Value SuperObject::get(Vm &vm, const QString &name)
{
    if (vm.sameName(name, QStringLiteral("__proto__")))
        return proto() && proto()->proto() ? Value(proto()->proto()) : Value();
    return Object::get(vm, name);
}

Object *Vm::holderOf(Object *o, const QString &name)
{
    for (int guard = 0; o && guard < 256; ++guard, o = o->proto())
        if (Property *p = o->findOwn(*this, name); p && !hiddenFromVersion(p->flags, m_version))
            return o;
    return nullptr;
}

Value Vm::callSuper(const Value &superVal, const Args &args)
{
    auto *sup = dynamic_cast<SuperObject *>(superVal.asObject());
    if (!sup || !sup->home)
        return Value();
    Object *home = sup->home;
    if (sup->homeIsThisProto && sup->thisObj) {
        Object *now = sup->thisObj->get(*this, QStringLiteral("__proto__")).asObject();
        if (!now)
            return Value();
        home = now;
    }
    Value ctor = home->get(*this, QStringLiteral("__constructor__"));
    if (!ctor.asObject() || !ctor.asObject()->isCallable())
        return Value();
    // The constructor above runs with the prototype above as its home.
    nextHome = home->proto();
    // A built-in class's constructor reached this way sets up `this`; super(...) answers what
    // the constructor gives as a function, or else `this`, as `new` would have answered it.
    auto *native = dynamic_cast<NativeFunction *>(ctor.asObject());
    Object *outerTarget = superTarget;
    superTarget = native ? sup->thisObj : nullptr;
    Value r = callValue(ctor, Value(sup->thisObj), args);
    superTarget = outerTarget;
    nextHome = nullptr;
    if (!native || !native->superAnswersThis || !r.isUndefined())
        return r;
    return sup->thisObj ? Value(sup->thisObj) : r;
}

Value Vm::callMethodOn(const Value &obj, const QString &name, const Args &args)
{
    if (auto *sup = dynamic_cast<SuperObject *>(obj.asObject())) {
        Object *above = sup->proto();
        Value fn = above ? above->get(*this, name) : Value();
        nextHome = above ? holderOf(above, name) : nullptr;
        Value r = callValue(fn, Value(sup->thisObj), args);
        nextHome = nullptr;
        return r;
    }
    // A method called on an object runs with that object's prototype as its home, wherever
    // on the chain the method was found.
    return callMethod(obj, name, args);
}

bool Vm::instanceOf(const Value &objVal, const Value &ctorVal)
{
    Object *obj = objVal.asObject();
    Object *ctor = ctorVal.asObject();
    if (!obj || !ctor)
        return false;
    Object *proto = ctor->get(*this, QStringLiteral("prototype")).asObject();
    if (!proto)
        return false;
    Object *p = obj->proto();
    for (int guard = 0; p && guard < 256; ++guard, p = p->proto()) {
        if (p == proto)
            return true;
        // Interfaces declared with `implements`, and the interfaces those extend.
        if (implementsInterface(p, ctor, 0))
            return true;
    }
    return false;
}

bool Vm::implementsInterface(Object *proto, Object *iface, int depth)
{
    if (!proto || depth > 32)
        return false;
    Property *p = proto->findOwn(*this, QStringLiteral("__interfaces__"));
    auto *arr = p ? dynamic_cast<ArrayObject *>(p->value.asObject()) : nullptr;
    if (!arr)
        return false;
    for (const Value &i : arr->items()) {
        Object *io = i.asObject();
        if (!io)
            continue;
        if (io == iface)
            return true;
        if (implementsInterface(io->get(*this, QStringLiteral("prototype")).asObject(), iface, depth + 1))
            return true;
    }
    return false;
}

void Vm::duplicateClip(DisplayNode *from, const QString &source, const QString &name, double depth)
{
    if (!from || std::isnan(depth))
        return;
    DisplayNode *src = resolveTarget(from, source);
    if (!src || !src->parent())
        return;
    // The compiler has already moved the depth into the script range.
    src->duplicate(name, toInt32(depth));
}

void Vm::removeClip(DisplayNode *from, const Value &target)
{
    DisplayNode *n = nullptr;
    if (auto *c = dynamic_cast<ClipObject *>(target.asObject()))
        n = c->live();
    else
        n = resolveTarget(from, toString(target));
    if (n && n->parent())
        n->removeByScript();
}

} // namespace swf::avm1
