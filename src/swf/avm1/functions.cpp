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
    if (callDepth >= 255)
        throw ScriptAbort{QStringLiteral("256 levels of recursion were exceeded."), false};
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
            Object *proto = thisObj ? thisObj->proto() : nullptr;
            superVal = proto ? makeSuper(thisObj, proto) : Value();
        }
        if (f & PreloadThis)
            preload(thisVal);
        if (f & PreloadArguments)
            preload(Value(static_cast<Object *>(arguments)));
        if (f & PreloadSuper)
            preload(superVal);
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
            if (thisObj && thisObj->proto())
                act.locals->defineOwn(*this, QStringLiteral("super"), makeSuper(thisObj, thisObj->proto()));
        }
    }

    ++callDepth;
    struct Depth { int &d; ~Depth() { --d; } } depthGuard{callDepth};
    execute(act);
    return act.result;
}

// `super` inside a method: reads go to the prototype above the one the method came from,
// calls run that prototype's constructor on the same `this`.
Value Vm::makeSuper(Object *thisObj, Object *proto)
{
    Object *above = proto->proto();
    Value ctor = proto->get(*this, QStringLiteral("__constructor__"));
    auto *sup = make<NativeFunction>(above, NativeFunction::Fn());
    sup->superThis = thisObj;
    sup->superCtor = ctor.asObject();
    sup->fn = [sup](Vm &vm, Value, const Args &args) {
        return vm.callValue(Value(sup->superCtor), Value(sup->superThis), args);
    };
    return Value(static_cast<Object *>(sup));
}

Value Vm::callMethodOn(const Value &obj, const QString &name, const Args &args)
{
    if (auto *nf = dynamic_cast<NativeFunction *>(obj.asObject()); nf && nf->superThis)
        return callValue(getMember(obj, name), Value(nf->superThis), args);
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
        // Interfaces declared with `implements`.
        Value ifs = p->get(*this, QStringLiteral("__interfaces__"));
        if (auto *arr = dynamic_cast<ArrayObject *>(ifs.asObject()))
            for (const Value &i : arr->items())
                if (i.asObject() == ctor)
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
