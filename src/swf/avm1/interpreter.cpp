// The byte-code loop: decodes one action at a time straight from the movie's bytes (every
// read is bounds-checked against the block) and carries it out.
#include "swf/avm1/clip_object.h"
#include "swf/avm1/vm.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace swf::avm1 {

namespace {

using Act = Vm::Activation;

struct Reader {
    const uchar *p;
    int pos;
    int end;
    bool ok = true;
    quint8 u8() { if (pos + 1 > end) { ok = false; return 0; } return p[pos++]; }
    quint16 u16() { if (pos + 2 > end) { ok = false; pos = end; return 0; } quint16 v = quint16(p[pos] | (p[pos + 1] << 8)); pos += 2; return v; }
    quint32 u32() { if (pos + 4 > end) { ok = false; pos = end; return 0; } quint32 v = quint32(p[pos]) | (quint32(p[pos + 1]) << 8) | (quint32(p[pos + 2]) << 16) | (quint32(p[pos + 3]) << 24); pos += 4; return v; }
    float f32() { quint32 v = u32(); float f; std::memcpy(&f, &v, 4); return f; }
    double f64()
    {
        // Stored as two little-endian 32-bit halves, high half first.
        quint64 hi = u32(), lo = u32();
        quint64 v = (hi << 32) | lo;
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    QByteArray cstr()
    {
        int s = pos;
        while (pos < end && p[pos] != 0)
            ++pos;
        QByteArray r(reinterpret_cast<const char *>(p + s), pos - s);
        if (pos < end)
            ++pos;
        else
            ok = false;
        return r;
    }
};

} // namespace

int frameNumberArg(double d);

class Interpreter {
public:
    Interpreter(Vm &vm, Act &a) : vm(vm), a(a) {}
    void run();
    Value getVariablePublic(const QString &n) { return getVariable(n); }

private:
    Vm &vm;
    Act &a;

    Value pop()
    {
        if (a.stack.empty())
            return Value();
        Value v = std::move(a.stack.back());
        a.stack.pop_back();
        return v;
    }
    void push(const Value &v)
    {
        // A runaway push loop is stopped by the action budget; this caps memory in between.
        if (a.stack.size() > 1'000'000)
            throw ScriptAbort{QStringLiteral("A script in this movie used too much memory and was stopped.")};
        a.stack.push_back(v);
    }
    QString str(const QByteArray &b) const
    {
        return a.version >= 6 ? QString::fromUtf8(b) : QString::fromLatin1(b);
    }
    double num4(const Value &v) { return vm.toNumber(v); }
    Value boolResult(bool b) const { return Value(b); }
    Args popArgs()
    {
        double n = vm.toNumber(pop());
        int count = (std::isnan(n) || n < 0) ? 0 : int(std::min(n, double(a.stack.size())));
        Args args;
        args.reserve(count);
        for (int i = 0; i < count; ++i)
            args.append(pop());
        return args;
    }

    Value getVariable(const QString &name, Object **foundIn = nullptr);
    void setVariable(const QString &name, const Value &v);
    // The object a target path names. With `wantVar`, a dotted path is tried scope by scope
    // until one leads to an object that has that variable.
    // Without `scopes`, only the display list is searched (GetProperty/SetProperty targets).
    Value resolvePath(const QString &path, bool *ok, const QString &wantVar = QString(), bool scopes = true);
    bool splitPath(const QString &name, QString *target, QString *var) const;
    // The objects a name is looked up in, outermost first. Inside tellTarget a frame script
    // searches the target's timeline, then its own timeline, then _global.
    // `buffer` holds the chain when it differs from the activation's own scope list.
    const std::vector<Object *> &lookupChain(std::vector<Object *> &buffer) const
    {
        if (a.locals || !a.baseTarget || !a.target || a.target == a.baseTarget || a.scope.size() < 2)
            return a.scope;
        buffer = a.scope;
        buffer.insert(buffer.begin() + 1, vm.clipObject(a.baseTarget));
        return buffer;
    }
    DisplayNode *targetNode(const Value &v);
    // A target path as SWF 4 movies write them (slash syntax only).
    DisplayNode *swf4Target(const QString &path) const;
    Value getVariableSwf4(const QString &name, Object **foundIn);
    Object *scopeHolding(const QString &name);
    // The clip GetProperty / SetProperty address: an object, a path, or "" for the current target.
    DisplayNode *propertyTarget(const Value &t);
    // The named scriptable child of a clip value, or undefined.
    Value childClip(const Value &clip, const QString &name)
    {
        DisplayNode *n = targetNode(clip);
        if (!n)
            return Value();
        for (DisplayNode *c : n->children())
            if (c->isScriptable() && !c->name().isEmpty() && vm.sameName(c->name(), name))
                return vm.clipValue(c);
        return Value();
    }
    ScriptFunction *defineFunction(Reader &r, bool v2, int *bodyStart, int *bodyLen);
    void gotoFrameValue(DisplayNode *clip, const Value &frame, bool play, int bias);
    void callFrame(const Value &frame);
    bool frameLoaded(const Value &frame);
    void skipActions(int count);
    void getUrl(const QString &url, const QString &target, int method);
    void enumerateInto(const Value &obj);
    void throwValue(const Value &v);
    bool handleThrow(const Value &v);
    void doStep(int op, Reader &r, int next);
    void setTargetTo(DisplayNode *n);
    // Where a target naming nothing leads: SWF 5 and 6 movies fall back to the root, SWF 4
    // and SWF 7 ones to no timeline at all.
    DisplayNode *missingTarget() const { return a.version >= 7 || vm.swf4Mode() ? nullptr : vm.root(); }
};

void Vm::execute(Activation &act)
{
    act.parent = current;
    current = &act;
    struct Restore {
        Vm &vm;
        Activation *prev;
        ~Restore() { vm.current = prev; }
    } restore{*this, act.parent};
    Interpreter(*this, act).run();
}

Value Vm::readVariable(DisplayNode *scope, const QString &name)
{
    if (!scope || current)
        return Value();
    Activation act;
    act.version = m_version;
    act.target = act.baseTarget = scope;
    act.scope = {global, clipObject(scope)};
    act.thisVal = clipValue(scope);
    act.pool = std::make_shared<ConstantPool>();
    try {
        current = &act;
        Value v = Interpreter(*this, act).getVariablePublic(name);
        current = nullptr;
        return v;
    } catch (...) {
        current = nullptr;
        return Value();
    }
}

Value Vm::readVariableHere(const QString &name)
{
    if (!current)
        return Value();
    return Interpreter(*this, *current).getVariablePublic(name);
}

void Vm::callHandler(Object *obj, const QString &name, const Args &args)
{
    if (!obj || m_budgetHit)
        return;
    Value fn = obj->get(*this, name);
    Object *f = fn.asObject();
    if (!f || !f->isCallable())
        return;
    callFromHost(fn, Value(obj), args);
}

Value Vm::callFromHost(const Value &fn, const Value &thisVal, const Args &args)
{
    if (m_budgetHit)
        return Value();
    try {
        return callValue(fn, thisVal, args);
    } catch (const ScriptAbort &a) {
        callDepth = 0;
        if (!a.budget || current)
            return Value();
        m_budgetHit = true;
        if (!m_abortReported) {
            m_abortReported = true;
            if (onAbort)
                onAbort(a.reason);
        }
    } catch (const ScriptThrow &t) {
        callDepth = 0;
        reportUncaught(t.value);
    } catch (const std::bad_alloc &) {
        callDepth = 0;
    }
    return Value();
}

bool Interpreter::handleThrow(const Value &v)
{
    // Innermost try whose range is still active takes it.
    while (!a.tries.empty()) {
        Act::Try &t = a.tries.back();
        if (t.state == 0 && t.hasCatch) {
            // The catch block starts from the stack as the try found it: what the try
            // pushed is dropped, what it popped stays popped.
            if (a.stack.size() > t.stackSize)
                a.stack.resize(t.stackSize);
            a.scope.resize(t.scopeSize);
            a.withs.resize(std::min(a.withs.size(), t.withCount));
            t.state = 1;
            if (t.catchInRegister) {
                if (t.catchReg < int(a.regs.size()))
                    a.regs[size_t(t.catchReg)] = v;
            } else {
                setVariable(t.catchName, v);
                if (a.locals)
                    a.locals->set(vm, t.catchName, v);
            }
            a.pc = t.catchStart;
            return true;
        }
        if (t.state <= 1 && t.hasFinally) {
            a.scope.resize(t.scopeSize);
            a.withs.resize(std::min(a.withs.size(), t.withCount));
            t.state = 2;
            t.pending = true;
            t.pendingValue = v;
            a.pc = t.finallyStart;
            return true;
        }
        a.tries.pop_back();
    }
    return false;
}

void Interpreter::run()
{
    const uchar *bytes = reinterpret_cast<const uchar *>(a.code.bytes.constData());
    while (!a.returned) {
        // Leave with-blocks and try-sections whose end has been reached.
        while (!a.withs.empty() && (a.pc >= a.withs.back().end || a.pc < 0)) {
            a.scope.resize(std::min(a.scope.size(), a.withs.back().scopeSize));
            a.withs.pop_back();
        }
        if (!a.tries.empty()) {
            Act::Try &t = a.tries.back();
            if (t.state == 0 && a.pc >= t.tryEnd) {
                t.state = 2;
                if (t.hasFinally) {
                    if (a.pc == t.tryEnd)
                        a.pc = t.finallyStart;
                } else {
                    a.tries.pop_back();
                }
                continue;
            }
            if (t.state == 1 && a.pc >= t.catchEnd) {
                t.state = 2;
                if (!t.hasFinally)
                    a.tries.pop_back();
                continue;
            }
            if (t.state == 2 && a.pc >= t.finallyEnd) {
                const bool pending = t.pending;
                const Value pv = t.pendingValue;
                a.tries.pop_back();
                if (pending && !handleThrow(pv))
                    throw ScriptThrow{pv};
                continue;
            }
        }
        if (a.pc < a.code.start || a.pc >= a.end)
            break;
        Reader r{bytes, a.pc, a.end};
        const int op = r.u8();
        if (op == 0)
            break;
        int next;
        if (op >= 0x80) {
            const int len = r.u16();
            if (!r.ok || r.pos + len > a.end)
                break; // truncated action: the block ends here
            next = r.pos + len;
            r.end = next;
        } else {
            next = r.pos;
        }
        vm.tick();
        a.pc = next;
        try {
            doStep(op, r, next);
        } catch (const ScriptThrow &t) {
            if (!handleThrow(t.value))
                throw;
        }
    }
}

void Interpreter::throwValue(const Value &v) { throw ScriptThrow{v}; }

// ---------------------------------------------------------------- variables

bool Interpreter::splitPath(const QString &name, QString *target, QString *var) const
{
    // In dot syntax the variable is whatever follows the last colon or dot, so
    // "_level0:_root.clip" is the variable "clip" of "_level0:_root". Once a path has slashes,
    // a dot after its colon is part of the variable's name; a dot of ".." separates nothing.
    const int colon = name.lastIndexOf(u':');
    const int lastDot = name.lastIndexOf(u'.');
    const bool dotIsParent = lastDot > 0 && name[lastDot - 1] == u'.';
    if (colon >= 0 && (lastDot < colon || dotIsParent || name.contains(u'/'))) {
        *target = name.left(colon);
        *var = name.mid(colon + 1);
        return true;
    }
    const int dot = lastDot;
    if (dot >= 0 && name != QLatin1String("..")) {
        if (dot > 0 && name[dot - 1] == u'.') { // "../x" style without colon: a target only
            *target = name;
            var->clear();
            return true;
        }
        *target = name.left(dot);
        *var = name.mid(dot + 1);
        return true;
    }
    if (name.contains(u'/')) {
        *target = name;
        var->clear();
        return true;
    }
    return false;
}

Value Interpreter::resolvePath(const QString &path, bool *ok, const QString &wantVar, bool scopes)
{
    *ok = true;
    if (path.isEmpty())
        return vm.clipValue(a.target);
    Value cur;
    bool first = true;
    QString rest = path;
    if (rest.startsWith(u'/')) {
        cur = vm.clipValue(vm.root());
        rest.remove(0, 1);
        first = false;
    }
    // Slash pieces; ".." is one piece meaning the parent. Dots and colons separate names only
    // before the first slash: once a path has turned to slash syntax, a dot is part of a name.
    QStringList segs;
    const QStringList pieces = rest.split(u'/');
    for (int pi = 0; pi < pieces.size(); ++pi) {
        const QString &piece = pieces[pi];
        if (piece.isEmpty() && pi + 1 < pieces.size()) {
            *ok = false; // "a//b" names nothing
            return Value();
        }
        if (piece == QLatin1String("..")) {
            segs.append(piece);
            continue;
        }
        if (pi > 0 || !first) {
            if (!piece.isEmpty())
                segs.append(piece);
            continue;
        }
        static const QRegularExpression dotOrColon(QStringLiteral("[.:]"));
        for (const QString &d : piece.split(dotOrColon))
            if (!d.isEmpty())
                segs.append(d);
    }
    // Walks the pieces from `from` on, starting at `cur`; false when a step is not an object.
    auto follow = [&](Value cur, int from, Value *out) {
        for (int i = from; i < segs.size(); ++i) {
            const QString &seg = segs[i];
            if (seg == QLatin1String("..")) {
                DisplayNode *base = targetNode(cur);
                cur = base && base->parent() ? vm.clipValue(base->parent()) : Value();
            } else if (Value child = childClip(cur, seg); child.isObject()) {
                cur = child;
            } else {
                cur = vm.getMember(cur, seg);
            }
            if (!cur.isObject())
                return false;
        }
        *out = cur;
        return true;
    };
    if (segs.isEmpty())
        return cur.isObject() ? cur : vm.clipValue(a.target);
    Value out;
    if (!first) {
        if (follow(cur, 0, &out))
            return out;
        *ok = false;
        return Value();
    }
    const QString &seg = segs[0];
    Value start;
    bool special = true;
    if (seg == QLatin1String(".."))
        start = a.target && a.target->parent() ? vm.clipValue(a.target->parent()) : Value();
    else if (vm.sameName(seg, QStringLiteral("_root")) || vm.isLevelZero(seg))
        start = vm.clipValue(vm.root());
    else if (vm.sameName(seg, QStringLiteral("this")))
        start = a.thisVal.isObject() ? a.thisVal : vm.clipValue(a.target);
    else if (vm.sameName(seg, QStringLiteral("_global")) && a.version >= 6)
        start = Value(vm.global);
    else if (vm.sameName(seg, QStringLiteral("_parent")))
        start = a.target && a.target->parent() ? vm.clipValue(a.target->parent()) : Value();
    else
        special = false;
    if (special) {
        if (start.isObject() && follow(start, 1, &out))
            return out;
        *ok = false;
        return Value();
    }
    // A clip of that name under the current timeline comes first.
    if (Value child = childClip(vm.clipValue(a.target), seg); child.isObject() && follow(child, 1, &out))
        return out;
    // A dotted path is tried from each scope in turn, innermost first, until one leads
    // through objects all the way.
    Value firstFound;
    std::vector<Object *> buffer;
    const std::vector<Object *> &chain = scopes ? lookupChain(buffer) : buffer;
    for (size_t i = chain.size(); i-- > 0;) {
        Object *s = chain[i];
        if (!s || !s->hasProperty(vm, seg))
            continue;
        Value v = s->get(vm, seg);
        if (v.isObject() && follow(v, 1, &out)) {
            if (wantVar.isEmpty() || out.asObject()->hasProperty(vm, wantVar))
                return out;
            if (firstFound.isUndefined())
                firstFound = out;
        }
    }
    if (firstFound.isObject())
        return firstFound;
    *ok = false;
    return Value();
}

// SWF 4 paths are slash paths: "/" is the movie, ".." the parent, every other piece a clip's
// name. Only a leading level name ("_level0", anything after its number up to the next slash
// ignored) is special; "_root", "this", dots and colons are not.
DisplayNode *Interpreter::swf4Target(const QString &path) const
{
    if (path.isEmpty())
        return a.target;
    const QStringList segs = path.split(u'/');
    DisplayNode *n = a.target;
    int i = 0;
    if (path.startsWith(u'/')) {
        n = vm.root();
        i = 1;
    } else if (qint32 level = -1; vm.levelName(segs[0], &level)) {
        n = level == 0 ? vm.root() : nullptr;
        i = 1;
    }
    for (; i < segs.size() && n; ++i) {
        const QString &seg = segs[i];
        if (seg.isEmpty()) {
            if (i + 1 < segs.size())
                return nullptr; // "a//b" names nothing; a trailing slash is allowed
            break;
        }
        if (seg == QLatin1String("..")) {
            n = n->parent();
            continue;
        }
        DisplayNode *next = nullptr;
        for (DisplayNode *c : n->children())
            if (c->isTimeline() && vm.sameName(c->name(), seg)) {
                next = c;
                break;
            }
        n = next;
    }
    return n;
}

// SWF 4 variables: "target:name" is a variable of a clip; any other name is a plain variable,
// dots and all. Clips are no values there.
Value Interpreter::getVariableSwf4(const QString &name, Object **foundIn)
{
    const int colon = name.lastIndexOf(u':');
    if (colon >= 0) {
        const QString target = name.left(colon), var = name.mid(colon + 1);
        DisplayNode *n = target.isEmpty() ? nullptr : swf4Target(target);
        if (!n || var.isEmpty())
            return Value();
        ClipObject *c = vm.clipObject(n);
        const Value v = c->get(vm, var);
        if (v.isObject() && v.asObject()->kind() == Object::Kind::Clip)
            return Value();
        if (foundIn)
            *foundIn = c;
        return v;
    }
    if (name.contains(u'/'))
        return Value();
    Object *s = scopeHolding(name);
    if (!s)
        return Value();
    Value v = s->get(vm, name);
    if (v.isObject() && v.asObject()->kind() == Object::Kind::Clip)
        return Value(); // SWF 4 has no clip values
    if (foundIn)
        *foundIn = s;
    return v;
}

// The innermost scope that has the name. A timeline that left the stage is looked up as the root.
Object *Interpreter::scopeHolding(const QString &name)
{
    std::vector<Object *> buffer;
    const std::vector<Object *> &chain = lookupChain(buffer);
    for (size_t i = chain.size(); i-- > 0;) {
        Object *s = chain[i];
        if (auto *c = dynamic_cast<ClipObject *>(s); c && !c->live())
            s = vm.clipObject(vm.root());
        if (s && s->hasProperty(vm, name))
            return s;
    }
    return nullptr;
}

Value Interpreter::getVariable(const QString &name, Object **foundIn)
{
    if (vm.swf4Mode())
        return getVariableSwf4(name, foundIn);
    QString target, var;
    if (splitPath(name, &target, &var)) {
        bool ok = false;
        Value obj = resolvePath(target, &ok, var);
        if (!ok)
            return Value();
        if (var.isEmpty() && name.endsWith(u'.'))
            return Value(); // "clip." names an empty variable, not the clip
        if (var.isEmpty())
            return obj;
        if (foundIn)
            *foundIn = obj.asObject();
        return vm.getMember(obj, var);
    }
    if (vm.sameName(name, QStringLiteral("this"))) {
        // A script may assign to `this` like a variable of its own function or timeline;
        // that value wins there from then on.
        Object *own = a.locals ? a.locals : (a.scope.size() > 1 ? a.scope[1] : nullptr);
        if (own && own->findOwn(vm, name))
            return own->get(vm, name);
        if (a.thisIsTimeline)
            return vm.clipValue(a.target ? a.target : vm.root());
        return a.thisVal;
    }
    if (vm.sameName(name, QStringLiteral("_root")))
        return vm.clipValue(vm.root());
    // A level name is looked up like a variable first: a timeline may have one of that name.
    if (qint32 level = -1; vm.levelName(name, &level)) {
        std::vector<Object *> buffer;
        const std::vector<Object *> &chain = lookupChain(buffer);
        for (size_t i = chain.size(); i-- > 0;)
            if (chain[i] && chain[i]->findOwn(vm, name))
                return chain[i]->get(vm, name);
        return level == 0 ? vm.clipValue(vm.root()) : Value();
    }
    if (a.version >= 6 && vm.sameName(name, QStringLiteral("_global")))
        return Value(vm.global);
    Object *s = scopeHolding(name);
    if (!s)
        return Value();
    if (foundIn)
        *foundIn = s;
    return s->get(vm, name);
}

void Interpreter::setVariable(const QString &name, const Value &v)
{
    QString target, var;
    if (vm.swf4Mode() && (name.contains(u':') || name.contains(u'/'))) {
        const int colon = name.lastIndexOf(u':');
        DisplayNode *n = colon > 0 ? swf4Target(name.left(colon)) : nullptr;
        if (n && colon + 1 < name.size())
            vm.clipObject(n)->set(vm, name.mid(colon + 1), v);
        return;
    }
    if (!vm.swf4Mode() && splitPath(name, &target, &var)) {
        bool ok = false;
        Value obj = resolvePath(target, &ok);
        if (ok && !var.isEmpty())
            vm.setMember(obj, var, v);
        return;
    }
    if (a.locals && vm.sameName(name, QStringLiteral("this"))) {
        a.locals->set(vm, name, v);
        return;
    }
    for (size_t i = a.scope.size(); i-- > 1;) {
        Object *s = a.scope[i];
        if (s && s->hasProperty(vm, name)) {
            s->set(vm, name, v);
            return;
        }
    }
    if (a.scope.size() > 1 && a.scope[1])
        a.scope[1]->set(vm, name, v);
}

DisplayNode *Interpreter::propertyTarget(const Value &t)
{
    // A clip stands for itself; any other object is read as a path, by its toString.
    if (Object *o = t.asObject(); o && o->kind() == Object::Kind::Clip)
        return targetNode(t);
    const QString path = vm.toString(t);
    if (path.isEmpty())
        return a.target;
    // A property address names clips, not variables; with no current target (a tellTarget
    // that found nothing) it is read from the root.
    DisplayNode *const saved = a.target;
    if (!a.target)
        a.target = vm.root();
    bool ok;
    DisplayNode *n = vm.swf4Mode() ? swf4Target(path) : targetNode(resolvePath(path, &ok, QString(), false));
    a.target = saved;
    return n;
}

DisplayNode *Interpreter::targetNode(const Value &v)
{
    Object *o = v.asObject();
    if (o && o->kind() == Object::Kind::Clip)
        return static_cast<ClipObject *>(o)->live();
    return nullptr;
}

void Interpreter::setTargetTo(DisplayNode *n)
{
    a.target = n;
    if (a.scope.size() > 1 && !a.locals)
        a.scope[1] = n ? static_cast<Object *>(vm.clipObject(n)) : nullptr;
}

// ---------------------------------------------------------------- timeline helpers

void Interpreter::gotoFrameValue(DisplayNode *clip, const Value &frame, bool play, int bias)
{
    if (!clip)
        return;
    // Only a whole number is a frame number; any other value names a frame by its text
    // ("undefined", "false", "4.5"), which may be a label.
    const bool byNumber = frame.isNumber() && (std::isnan(frame.asNumber()) || std::isinf(frame.asNumber())
                                               || frame.asNumber() == std::trunc(frame.asNumber()));
    if (!byNumber) {
        QString s = vm.toString(frame);
        const int colon = s.lastIndexOf(u':');
        if (colon >= 0) {
            bool ok;
            clip = targetNode(resolvePath(s.left(colon), &ok));
            if (!clip)
                return;
            s = s.mid(colon + 1);
        }
        bool isNum = false;
        const double d = s.toDouble(&isNum);
        isNum = isNum && d == std::trunc(d); // "4.5" can only be a label
        int f = isNum ? clampToInt(d) : clip->frameOfLabel(s);
        if (f <= 0 && isNum)
            return;
        if (f <= 0)
            return;
        clip->gotoFrame(int(std::min<qint64>(qint64(f) + bias, std::numeric_limits<int>::max())), play);
        return;
    }
    const int f = frameNumberArg(vm.toNumber(frame) + bias);
    if (f > 0)
        clip->gotoFrame(f, play);
}

// WaitForFrame2: whether the frame a value names is loaded. Every movie here is loaded
// whole, and a loaded movie counts every frame up to the format's limit of 16000 frames
// (index 16000) as there; a label, found or not, and a frame before the first are too.
bool Interpreter::frameLoaded(const Value &frame)
{
    double d = std::numeric_limits<double>::quiet_NaN();
    if (frame.isNumber()) {
        d = frame.asNumber();
        if (std::isfinite(d) && d != std::trunc(d))
            return true; // names a label by its text
    } else {
        bool isNum = false;
        d = vm.toString(frame).toDouble(&isNum);
        if (!isNum || d != std::trunc(d))
            return true;
    }
    const int f = frameNumberArg(d);
    return f == 0 || f <= 16001;
}

void Interpreter::skipActions(int count)
{
    const uchar *bytes = reinterpret_cast<const uchar *>(a.code.bytes.constData());
    int pc = a.pc;
    for (; count > 0 && pc < a.end && bytes[pc] != 0; --count) {
        const int op = bytes[pc++];
        if (op >= 0x80) {
            if (pc + 2 > a.end) {
                pc = a.end;
                break;
            }
            pc += 2 + (bytes[pc] | (bytes[pc + 1] << 8));
        }
    }
    a.pc = std::min(pc, a.end);
}

void Interpreter::callFrame(const Value &frameArg)
{
    // Under a tellTarget that found nothing, call() still runs frames of the script's own
    // timeline.
    DisplayNode *clip = a.target ? a.target : a.baseTarget;
    int f = 0;
    // An object names its frame by its text.
    const Value frame = frameArg.isObject() ? Value(vm.toString(frameArg)) : frameArg;
    if (frame.isString()) {
        QString s = frame.asString();
        const int colon = s.lastIndexOf(u':');
        if (colon >= 0) {
            bool ok;
            clip = targetNode(resolvePath(s.left(colon), &ok));
            s = s.mid(colon + 1);
        } else if (s.contains(u'/')) {
            // A target without a frame names nothing to call.
            return;
        }
        if (!clip)
            return;
        bool isNum = false;
        const double d = s.toDouble(&isNum);
        f = isNum ? clampToInt(d) : clip->frameOfLabel(s);
    } else {
        // Frame numbers wrap as they do for goto.
        f = frameNumberArg(vm.toNumber(frame));
    }
    if (!clip || f <= 0 || f > clip->totalFrames())
        return;
    for (const Code &c : clip->frameActions(f)) {
        Vm::Activation sub;
        sub.code = c;
        sub.pc = c.start;
        sub.end = std::min<qsizetype>(c.start + c.length, c.bytes.size());
        sub.version = a.version;
        sub.regs.resize(4);
        sub.target = sub.baseTarget = clip;
        sub.scope = {vm.global, vm.clipObject(clip)};
        sub.thisVal = vm.clipValue(clip);
        sub.pool = std::make_shared<ConstantPool>();
        if (++vm.callDepth > 64) {
            --vm.callDepth;
            throw ScriptAbort{QStringLiteral("Frame calls nest too deeply."), false};
        }
        try {
            vm.execute(sub);
        } catch (...) {
            --vm.callDepth;
            throw;
        }
        --vm.callDepth;
    }
}

void Interpreter::getUrl(const QString &url, const QString &target, int method)
{
    if (vm.onGetUrl)
        vm.onGetUrl(url, target, method);
}

void Interpreter::enumerateInto(const Value &objVal)
{
    push(Value::null()); // end marker
    Object *o = objVal.asObject();
    if (!o)
        return;
    const QStringList names = o->enumerate(vm);
    for (const QString &n : names)
        push(Value(n));
}

ScriptFunction *Interpreter::defineFunction(Reader &r, bool v2, int *bodyStart, int *bodyLen)
{
    auto *f = vm.make<ScriptFunction>(vm.functionProto);
    f->name = str(r.cstr());
    const int nparams = r.u16();
    if (v2) {
        f->isFunction2 = true;
        f->registerCount = r.u8();
        f->flags = r.u16();
    }
    for (int i = 0; i < nparams && r.ok; ++i) {
        ScriptFunction::Param p;
        p.reg = v2 ? r.u8() : 0;
        p.name = str(r.cstr());
        f->params.append(p);
    }
    const int codeSize = r.u16();
    *bodyStart = r.pos;
    *bodyLen = r.ok ? codeSize : 0;
    f->code = a.code.bytes;
    f->start = r.pos;
    // A body running past the enclosing block is cut at its end.
    f->length = std::max(0, std::min(codeSize, a.end - r.pos));
    f->swfVersion = a.version;
    f->scope = a.scope;
    f->baseClip = a.target;
    f->baseClipObject = vm.clipObject(a.target);
    f->pool = a.pool;
    Object *proto = vm.newObject();
    proto->defineOwn(vm, QStringLiteral("constructor"), Value(static_cast<Object *>(f)), DontEnum);
    // A function's prototype cannot be deleted.
    f->defineOwn(vm, QStringLiteral("prototype"), Value(proto), DontEnum | DontDelete);
    return f;
}

// ---------------------------------------------------------------- one action

void Interpreter::doStep(int op, Reader &r, int next)
{
    switch (op) {
    // ---- timeline
    case 0x04: if (a.target) a.target->gotoFrame(a.target->currentFrame() + 1, false); break;
    case 0x05: if (a.target && a.target->currentFrame() > 1) a.target->gotoFrame(a.target->currentFrame() - 1, false); break;
    case 0x06: if (a.target) a.target->play(); break;
    case 0x07: if (a.target) a.target->stop(); break;
    case 0x08: case 0x09: case 0x28: break; // quality, sounds, end of drag: nothing to do here
    case 0x27: {
        // StartDrag: target, lock to centre, constrain, and with the constraint the
        // rectangle, converted as they are popped.
        DisplayNode *n = propertyTarget(pop());
        // The flags are read as numbers, as SWF 4 had no booleans. Any nonzero lock flag
        // locks, but only a constrain flag of exactly 1 takes a rectangle off the stack:
        // compilers push 1, and other values leave the stack as it is.
        const double lock = vm.toNumber(pop());
        const double constrain = vm.toNumber(pop());
        QRectF limits;
        if (constrain == 1) {
            const double y2 = vm.toNumber(pop()), x2 = vm.toNumber(pop());
            const double y1 = vm.toNumber(pop()), x1 = vm.toNumber(pop());
            if (!std::isnan(x1) && !std::isnan(y1) && !std::isnan(x2) && !std::isnan(y2))
                limits = QRectF(QPointF(x1, y1), QPointF(x2, y2));
        }
        if (n)
            n->startDrag(lock != 0 && !std::isnan(lock), limits);
        break;
    }
    case 0x81: { const int f = r.u16(); if (a.target) a.target->gotoFrame(f + 1, false); break; }
    case 0x8C: { const QString label = str(r.cstr()); if (a.target) { int f = a.target->frameOfLabel(label); if (f > 0) a.target->gotoFrame(f, false); } break; }
    case 0x9F: {
        const int flags = r.u8();
        const int bias = (flags & 2) ? r.u16() : 0;
        gotoFrameValue(a.target, pop(), flags & 1, bias);
        break;
    }
    case 0x8A: {
        const int index = r.u16();
        const int skip = r.u8();
        if (index > 16000)
            skipActions(skip);
        break;
    }
    case 0x8D: {
        const int skip = r.u8();
        if (!frameLoaded(pop()))
            skipActions(skip);
        break;
    }
    case 0x8B: {
        const QString t = str(r.cstr());
        if (t.isEmpty()) {
            setTargetTo(a.baseTarget);
        } else {
            bool ok;
            // From a clip that has left the stage no path leads anywhere, not even _root.
            const bool adrift = a.target && !a.target->alive();
            DisplayNode *n = adrift ? nullptr : vm.swf4Mode() ? swf4Target(t) : targetNode(resolvePath(t, &ok));
            setTargetTo(n ? n : missingTarget());
        }
        break;
    }
    case 0x20: {
        Value v = pop();
        DisplayNode *n = targetNode(v);
        // A clip is taken by its path: with two clips of one name, the first one wins.
        if (n && n->alive()) {
            if (DisplayNode *first = vm.resolveTarget(vm.root(), vm.targetPath(n, false)))
                n = first;
        }
        if (!n) {
            // Anything else is taken as a path; an object is asked for its text.
            const QString t = vm.toString(v);
            if (t.isEmpty()) {
                setTargetTo(a.baseTarget);
                break;
            }
            bool ok;
            n = vm.swf4Mode() ? swf4Target(t) : targetNode(resolvePath(t, &ok));
        }
        setTargetTo(n ? n : missingTarget());
        break;
    }
    case 0x9E: callFrame(pop()); break;
    case 0x83: {
        const QString url = str(r.cstr());
        const QString target = str(r.cstr());
        getUrl(url, target, 0);
        break;
    }
    case 0x9A: {
        const int flags = r.u8();
        const QString target = vm.toString(pop());
        const QString url = vm.toString(pop());
        getUrl(url, target, flags & 3);
        break;
    }

    // ---- stack and constants
    case 0x96: {
        while (r.pos < r.end && r.ok) {
            const int type = r.u8();
            switch (type) {
            case 0: push(Value(str(r.cstr()))); break;
            case 1: push(Value(double(r.f32()))); break;
            case 2: push(Value::null()); break;
            case 3: push(Value()); break;
            case 4: { Value *rv = a.reg(r.u8()); push(rv ? *rv : Value()); break; }
            case 5: push(Value(r.u8() != 0)); break;
            case 6: push(Value(r.f64())); break;
            case 7: push(Value(double(qint32(r.u32())))); break;
            case 8: case 9: {
                const int idx = type == 8 ? r.u8() : r.u16();
                push(a.pool && idx < a.pool->strings.size() ? Value(a.pool->strings[idx]) : Value());
                break;
            }
            default:
                r.pos = r.end; // unknown type: the rest of the record is unreadable
                vm.countUnsupported();
                break;
            }
        }
        break;
    }
    case 0x17: pop(); break;
    case 0x4C: { Value v = a.stack.empty() ? Value() : a.stack.back(); push(v); break; }
    case 0x4D: { Value x = pop(), y = pop(); push(x); push(y); break; }
    case 0x88: {
        auto pool = std::make_shared<ConstantPool>();
        const int count = r.u16();
        for (int i = 0; i < count && r.ok; ++i)
            pool->strings.append(str(r.cstr()));
        a.pool = pool;
        break;
    }
    case 0x87: {
        if (Value *rv = a.reg(r.u8()))
            *rv = a.stack.empty() ? Value() : a.stack.back();
        break;
    }

    // ---- SWF 4 arithmetic, comparison and logic (numbers only)
    case 0x0A: { Value vb = pop(), vx = pop(); double x = num4(vx), b = num4(vb); push(Value(x + b)); break; }
    // Subtract, Divide and the string operators convert their top operand first; Add,
    // Multiply and Less the lower one.
    case 0x0B: { Value vb = pop(), vx = pop(); double b = num4(vb), x = num4(vx); push(Value(x - b)); break; }
    case 0x0C: { Value vb = pop(), vx = pop(); double x = num4(vx), b = num4(vb); push(Value(x * b)); break; }
    case 0x0D: {
        Value vb = pop(), vx = pop();
        double b = num4(vb), x = num4(vx);
        if (b == 0 && vm.swf4Mode())
            push(Value(QStringLiteral("#ERROR#")));
        else
            push(Value(x / b));
        break;
    }
    case 0x0E: { Value vb = pop(), vx = pop(); double b = num4(vb), x = num4(vx); push(boolResult(x == b)); break; }
    case 0x0F: { Value vb = pop(), vx = pop(); double x = num4(vx), b = num4(vb); push(boolResult(x < b)); break; }
    case 0x10: { Value vb = pop(), vx = pop(); bool x = vm.toBool(vx), b = vm.toBool(vb); push(boolResult(x && b)); break; }
    case 0x11: { Value vb = pop(), vx = pop(); bool x = vm.toBool(vx), b = vm.toBool(vb); push(boolResult(x || b)); break; }
    case 0x12: push(boolResult(!vm.toBool(pop()))); break;
    case 0x13: { Value vb = pop(), vx = pop(); QString b = vm.toString(vb), x = vm.toString(vx); push(boolResult(x == b)); break; }
    case 0x29: { Value vb = pop(), vx = pop(); QString b = vm.toString(vb), x = vm.toString(vx); push(boolResult(x < b)); break; }
    case 0x68: { Value vb = pop(), vx = pop(); QString x = vm.toString(vx), b = vm.toString(vb); push(boolResult(x > b)); break; }
    case 0x14: case 0x31: push(Value(double(vm.toString(pop()).size()))); break;
    case 0x15: case 0x35: {
        double count = vm.toNumber(pop()), index = vm.toNumber(pop());
        const QString s = vm.toString(pop());
        // Index and count are 32-bit integers: larger numbers wrap around.
        const qint32 index32 = std::isnan(index) ? 1 : toInt32(index);
        const qint32 count32 = toInt32(count);
        const int i = int(std::max<qint32>(1, index32)) - 1;
        const int c = count32 < 0 ? int(s.size()) : int(count32);
        push(Value(i >= s.size() ? QString() : s.mid(i, c)));
        break;
    }
    case 0x21: { Value vb = pop(), vx = pop(); QString b = vm.toString(vb), x = vm.toString(vx); push(Value(x + b)); break; }
    case 0x18: {
        push(Value(double(toInt32(vm.toNumber(pop())))));
        break;
    }
    case 0x32: case 0x36: {
        const QString s = vm.toString(pop());
        // Half of a surrogate pair is no character: it reads as the replacement character.
        push(Value(s.isEmpty() ? 0.0 : s[0].isSurrogate() ? 65533.0 : double(s[0].unicode())));
        break;
    }
    case 0x33: case 0x37: {
        int c = toInt32(vm.toNumber(pop())) & 0xFFFF;
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD; // half a surrogate pair is no character
        push(Value(c == 0 ? QString() : QString(QChar(c))));
        break;
    }
    case 0x30: {
        const double m = vm.toNumber(pop());
        const int mx = std::isnan(m) ? 0 : int(std::clamp(m, 0.0, 2147483647.0));
        push(Value(mx <= 0 ? 0.0 : double(QRandomGenerator::global()->bounded(mx))));
        break;
    }
    case 0x34: push(Value(double(vm.msSinceStart()))); break;

    // ---- variables and properties
    case 0x1C: push(getVariable(vm.toString(pop()))); break;
    case 0x1D: { Value v = pop(); setVariable(vm.toString(pop()), v); break; }
    case 0x3C: {
        Value v = pop();
        const QString name = vm.toString(pop());
        // In a function the name is the local's name, whatever it looks like; outside one
        // a path names its own place.
        if (a.locals)
            a.locals->defineOwn(vm, name, v);
        else
            setVariable(name, v);
        break;
    }
    case 0x41: {
        const QString name = vm.toString(pop());
        QString target, var;
        if (a.locals) {
            if (!a.locals->findOwn(vm, name))
                a.locals->defineOwn(vm, name, Value());
        } else if (splitPath(name, &target, &var)) {
            bool ok = false;
            Object *o = resolvePath(target, &ok).asObject();
            if (ok && o && !var.isEmpty() && !o->hasProperty(vm, var))
                o->set(vm, var, Value());
        } else if (a.scope.size() > 1 && a.scope[1] && !a.scope[1]->hasProperty(vm, name)) {
            a.scope[1]->set(vm, name, Value());
        }
        break;
    }
    case 0x22: {
        const double idx = vm.toNumber(pop());
        Value t = pop();
        DisplayNode *n = propertyTarget(t);
        push(n && !std::isnan(idx) ? getClipProperty(vm, n, clampToInt(idx)) : Value());
        break;
    }
    case 0x23: {
        Value v = pop();
        const double idx = vm.toNumber(pop());
        Value t = pop();
        DisplayNode *n = propertyTarget(t);
        if (n && !std::isnan(idx)) {
            setClipProperty(vm, n, clampToInt(idx), v);
        } else if (!std::isnan(idx)) {
            // With no clip to take it the value is still converted as the property would
            // have it; the string-valued properties nobody can set are left alone.
            switch (clampToInt(idx)) {
            case 11: case 14: case 15: break;
            case 13: case 19: vm.toString(v); break;
            default: if (clampToInt(idx) >= 0 && clampToInt(idx) <= 21) vm.toNumber(v); break;
            }
        }
        break;
    }
    case 0x45: {
        Value v = pop();
        // targetPath() answers in dot notation (_target is the slash one), and only for
        // display objects: a path string is not resolved.
        DisplayNode *n = targetNode(v);
        push(n ? Value(vm.targetPath(n, false)) : Value());
        break;
    }
    case 0x3A: {
        const QString name = vm.toString(pop());
        Value o = pop();
        Object *obj = o.asObject();
        push(Value(obj ? obj->deleteProperty(vm, name) : false));
        break;
    }
    case 0x3B: {
        const QString name = vm.toString(pop());
        // A path ("o.a", "o:b", "_root.y") deletes the variable of the object it leads to.
        // The variable is what follows the last dot or colon. When the path leads to a
        // primitive the player logs that it no longer boxes it, and deletes nothing.
        if (const qsizetype sep = std::max(name.lastIndexOf(u'.'), name.lastIndexOf(u':')); !vm.swf4Mode() && sep > 0) {
            const QString target = name.left(sep), var = name.mid(sep + 1);
            Value where = getVariable(target);
            if (where.isPrimitive() && !where.isNullish() && vm.onTrace)
                vm.onTrace(QStringLiteral("Parameters of primitive types are no longer coerced into the required type - Object."));
            Object *o = var.isEmpty() ? nullptr : where.asObject();
            push(Value(o && o->deleteProperty(vm, var)));
            break;
        }
        bool done = false;
        for (size_t i = a.scope.size(); i-- > 0 && !done;) {
            Object *s = a.scope[i];
            if (s && s->findOwn(vm, name)) {
                push(Value(s->deleteProperty(vm, name)));
                done = true;
            }
        }
        if (!done)
            push(Value(false));
        break;
    }
    case 0x4E: {
        const Value name = pop();
        const Value obj = pop();
        push(vm.getMember(obj, vm.toString(name)));
        break;
    }
    case 0x4F: {
        const Value v = pop();
        const Value name = pop();
        const Value obj = pop();
        vm.setMember(obj, vm.toString(name), v);
        break;
    }
    case 0x46: enumerateInto(getVariable(vm.toString(pop()))); break;
    case 0x55: enumerateInto(pop()); break;

    // ---- SWF 5 operators
    case 0x47: {
        Value vb = pop(), vx = pop();
        // The right operand is converted first, as the player does.
        Value b = vm.addOperand(vb);
        Value x = vm.addOperand(vx);
        if (x.isString() || b.isString())
            push(Value(vm.toString(x) + vm.toString(b)));
        else
        {
            // An object without a primitive value is asked once more, as a number.
            const double nb = vm.toNumber(b);
            const double nx = vm.toNumber(x);
            push(Value(nx + nb));
        }
        break;
    }
    case 0x48: { Value b = pop(), x = pop(); push(vm.compare(x, b, false)); break; }
    case 0x67: { Value b = pop(), x = pop(); push(vm.compare(x, b, true)); break; }
    case 0x49: { Value b = pop(), x = pop(); push(Value(vm.looseEquals(x, b))); break; }
    case 0x66: { Value b = pop(), x = pop(); push(Value(vm.strictEquals(x, b))); break; }
    case 0x3F: { Value vb = pop(), vx = pop(); double x = vm.toNumber(vx), b = vm.toNumber(vb); push(Value(std::fmod(x, b))); break; }
    case 0x50: push(Value(vm.toNumber(pop()) + 1)); break;
    case 0x51: push(Value(vm.toNumber(pop()) - 1)); break;
    case 0x60: { Value vb = pop(), vx = pop(); qint32 x = toInt32(vm.toNumber(vx)), b = toInt32(vm.toNumber(vb)); push(Value(double(x & b))); break; }
    case 0x61: { Value vb = pop(), vx = pop(); qint32 x = toInt32(vm.toNumber(vx)), b = toInt32(vm.toNumber(vb)); push(Value(double(x | b))); break; }
    case 0x62: { Value vb = pop(), vx = pop(); qint32 x = toInt32(vm.toNumber(vx)), b = toInt32(vm.toNumber(vb)); push(Value(double(x ^ b))); break; }
    case 0x63: { Value vb = pop(), vx = pop(); qint32 x = toInt32(vm.toNumber(vx)), b = toInt32(vm.toNumber(vb)); push(Value(double(qint32(quint32(x) << (b & 31))))); break; }
    case 0x64: { Value vb = pop(), vx = pop(); qint32 x = toInt32(vm.toNumber(vx)), b = toInt32(vm.toNumber(vb)); push(Value(double(x >> (b & 31)))); break; }
    case 0x65: {
        Value vb = pop(), vx = pop();
        const quint32 x = toUint32(vm.toNumber(vx));
        const qint32 b = toInt32(vm.toNumber(vb));
        const quint32 r = x >> (b & 31);
        // Older players hand the result back as a signed 32-bit number.
        push(Value(a.version <= 8 ? double(qint32(r)) : double(r)));
        break;
    }
    case 0x4A: push(Value(vm.toNumber(pop()))); break;
    case 0x4B: push(Value(vm.toString(pop()))); break;
    case 0x44: push(Value(vm.typeOf(pop()))); break;
    case 0x54: {
        Value ctor = pop(), obj = pop();
        push(Value(vm.instanceOf(obj, ctor)));
        break;
    }
    case 0x2B: {
        Value obj = pop(), ctor = pop();
        push(vm.instanceOf(obj, ctor) ? obj : Value::null());
        break;
    }
    case 0x2C: {
        Value ctor = pop();
        Args ifaces = popArgs();
        if (Object *c = ctor.asObject()) {
            ArrayObject *list = vm.newArray();
            for (const Value &i : ifaces)
                list->push(i);
            if (Object *proto = c->get(vm, QStringLiteral("prototype")).asObject())
                proto->defineOwn(vm, QStringLiteral("__interfaces__"), Value(static_cast<Object *>(list)), DontEnum);
        }
        break;
    }
    case 0x69: {
        Value super = pop(), sub = pop();
        Object *sup = super.asObject(), *s = sub.asObject();
        if (sup && s) {
            Object *proto = vm.newObject();
            proto->setProto(sup->get(vm, QStringLiteral("prototype")).asObject());
            proto->defineOwn(vm, QStringLiteral("__constructor__"), super, DontEnum);
            s->set(vm, QStringLiteral("prototype"), Value(proto));
        }
        break;
    }

    // ---- control flow
    case 0x99: { const int off = qint16(r.u16()); a.pc = next + off; break; }
    case 0x9D: { const int off = qint16(r.u16()); if (vm.toBool(pop())) a.pc = next + off; break; }
    case 0x3E: a.result = pop(); a.returned = true; break;
    case 0x2A: throwValue(pop()); break;
    case 0x8F: {
        Act::Try t;
        const int flags = r.u8();
        const int trySize = r.u16(), catchSize = r.u16(), finallySize = r.u16();
        t.hasCatch = flags & 1;
        t.hasFinally = flags & 2;
        t.catchInRegister = flags & 4;
        t.catchReg = 0;
        if (t.catchInRegister)
            t.catchReg = r.u8();
        else
            t.catchName = str(r.cstr());
        t.tryEnd = next + trySize;
        t.catchStart = t.tryEnd;
        t.catchEnd = t.catchStart + catchSize;
        t.finallyStart = t.catchEnd;
        t.finallyEnd = t.finallyStart + finallySize;
        t.scopeSize = a.scope.size();
        t.withCount = a.withs.size();
        t.stackSize = a.stack.size();
        a.tries.push_back(t);
        break;
    }
    case 0x94: {
        const int size = r.u16();
        Value v = pop();
        Object *o = vm.toObject(v);
        if (o && a.withs.size() < 16) {
            a.withs.push_back({next + size, a.scope.size()});
            a.scope.push_back(o);
        } else {
            a.pc = next + size; // nothing to scope to: the block is skipped
        }
        break;
    }

    // ---- functions and objects
    case 0x9B: case 0x8E: {
        int bodyStart = 0, bodyLen = 0;
        ScriptFunction *f = defineFunction(r, op == 0x8E, &bodyStart, &bodyLen);
        a.pc = std::min(a.end, next + bodyLen);
        if (f->name.isEmpty()) {
            push(Value(static_cast<Object *>(f)));
        } else if (a.locals) {
            a.locals->defineOwn(vm, f->name, Value(static_cast<Object *>(f)));
        } else {
            setVariable(f->name, Value(static_cast<Object *>(f)));
        }
        break;
    }
    case 0x3D: {
        const QString name = vm.toString(pop());
        Args args = popArgs();
        Object *holder = nullptr;
        Value fn = getVariable(name, &holder);
        // A plain call runs with the scope object the function was found in as `this`
        // (the timeline, a with-object or a function's own variables); a global function
        // gets the calling timeline.
        Value thisVal = vm.clipValue(a.target ? a.target : vm.root());
        if (holder && holder != vm.global)
            thisVal = Value(holder);
        if (dynamic_cast<SuperObject *>(fn.asObject()))
            push(vm.callSuper(fn, args)); // super(...) written as a call by name
        else
            push(vm.callValue(fn, thisVal, args));
        break;
    }
    case 0x52: {
        const Value nameV = pop();
        const Value obj = pop();
        Args args = popArgs();
        const QString name = vm.toString(nameV);
        if ((nameV.isUndefined() || name.isEmpty()) && dynamic_cast<SuperObject *>(obj.asObject())) {
            push(vm.callSuper(obj, args));
        } else if (nameV.isUndefined() || name.isEmpty()) {
            push(vm.callValue(vm.boxed(obj), Value(), args));
        } else {
            push(vm.callMethodOn(obj, name, args));
        }
        break;
    }
    case 0x40: {
        const QString name = vm.toString(pop());
        Args args = popArgs();
        push(vm.construct(getVariable(name), args));
        break;
    }
    case 0x53: {
        const Value nameV = pop();
        const Value obj = pop();
        Args args = popArgs();
        const QString name = vm.toString(nameV);
        if (nameV.isUndefined() || name.isEmpty())
            push(vm.construct(vm.boxed(obj), args));
        else
            push(vm.construct(vm.getMember(obj, name), args));
        break;
    }
    case 0x42: {
        // A count that is no 32-bit length makes no array: the values stay on the stack.
        const double n = vm.toNumber(a.stack.empty() ? Value() : a.stack.back());
        if (n < 0 || n > 2147483647.0) {
            pop();
            push(Value());
            break;
        }
        Args items = popArgs();
        ArrayObject *arr = vm.newArray();
        for (const Value &v : items)
            arr->push(v);
        push(Value(static_cast<Object *>(arr)));
        break;
    }
    case 0x43: {
        const double n = vm.toNumber(pop());
        const int count = (std::isnan(n) || n < 0) ? 0 : int(std::min(n, double(a.stack.size() / 2 + 1)));
        Object *o = vm.newObject();
        for (int i = 0; i < count; ++i) {
            Value v = pop();
            const QString name = vm.toString(pop());
            o->set(vm, name, v);
        }
        push(Value(o));
        break;
    }
    case 0x26: {
        const Value v = pop();
        if (vm.onTrace)
        {
            QString text = v.isUndefined() ? QStringLiteral("undefined") : vm.toString(v);
            // A carriage return in the text starts a new line of output.
            text.replace(u'\r', u'\n');
            vm.onTrace(text);
        }
        break;
    }
    case 0x24: {
        const double depth = vm.toNumber(pop());
        const QString target = vm.toString(pop());
        const QString source = vm.toString(pop());
        vm.duplicateClip(a.target, source, target, depth);
        break;
    }
    case 0x25: vm.removeClip(a.target, pop()); break;
    default:
        vm.countUnsupported();
        break;
    }
}

} // namespace swf::avm1
