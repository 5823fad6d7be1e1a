#include "swf/avm1/object.h"
#include "swf/avm1/vm.h"

#include <QSet>
#include <algorithm>

namespace swf::avm1 {

bool hiddenFromVersion(int flags, int v)
{
    return ((flags & HideBelow6) && v < 6) || ((flags & HideIn6) && v == 6) || ((flags & HideBelow7) && v < 7)
        || ((flags & HideBelow8) && v < 8) || ((flags & HideBelow9) && v < 9) || ((flags & HideBelow10) && v < 10);
}

int Object::indexOf(Vm &vm, const QString &name) const
{
    auto it = m_index.constFind(vm.fold(name));
    return it == m_index.constEnd() ? -1 : it.value();
}

void Object::rebuildIndex(Vm &vm)
{
    m_index.clear();
    for (int i = 0; i < int(m_props.size()); ++i)
        m_index.insert(vm.fold(m_props[i].name), i);
}

Property *Object::findOwn(Vm &vm, const QString &name)
{
    const int i = indexOf(vm, name);
    return i < 0 ? nullptr : &m_props[i];
}

void Object::defineOwn(Vm &vm, const QString &name, const Value &v, int flags)
{
    if (Property *p = findOwn(vm, name)) {
        p->value = v;
        p->getter = p->setter = nullptr;
        p->use.reset();
        p->flags = flags;
        return;
    }
    m_props.push_back(Property{name, v, nullptr, nullptr, flags, {}});
    m_index.insert(vm.fold(name), int(m_props.size()) - 1);
}

void Object::defineNative(Vm &vm, const QString &name, std::function<Value(Vm &, Value, const Args &)> fn,
                          int flags)
{
    defineOwn(vm, name, Value(vm.newNative(std::move(fn))), flags);
}

void Object::setFlags(Vm &vm, const QString &name, int set, int clear)
{
    if (Property *p = findOwn(vm, name))
        p->flags = (p->flags | set) & ~clear;
}

// A prototype chain this long is taken for a loop: the player gives up on the action list.
static constexpr int kMaxChain = 256;

[[noreturn]] static void chainTooLong()
{
    throw ScriptAbort{QStringLiteral("The prototype chain of an object loops."), false};
}

int Object::accessorDepthLimit(const Vm &vm)
{
    // Movies before SWF 7 never re-enter a watcher or an accessor of the property being
    // handled; later ones allow a fixed depth, one deeper from SWF 8 on.
    const int v = vm.swfVersion();
    return v < 7 ? 1 : 65;
}

bool Object::watchSaturated(Vm &vm, const QString &name) const
{
    if (!m_watches)
        return false;
    auto it = m_watches->constFind(vm.fold(name));
    return it != m_watches->constEnd() && it->depth >= accessorDepthLimit(vm);
}

Value Object::readAccessor(Vm &vm, Property *p, const QString &name)
{
    if (!p->getter)
        return Value(); // a write-only property reads as undefined
    if (!p->use)
        p->use = std::make_shared<AccessorUse>();
    std::shared_ptr<AccessorUse> use = p->use;
    // Getter and setter calls of one property count against the same depth, so a getter
    // that writes the property and a setter that reads it stop after that many calls in all.
    if (use->gets + use->sets >= accessorDepthLimit(vm) || watchSaturated(vm, name))
        return p->value;
    Object *getter = p->getter;
    ++use->gets;
    struct Done { AccessorUse &u; ~Done() { --u.gets; } } done{*use};
    return vm.callValue(Value(getter), Value(this), {});
}

void Object::writeAccessor(Vm &vm, Object *owner, Property *p, const QString &name, const Value &v, bool plain)
{
    if (!p->use)
        p->use = std::make_shared<AccessorUse>();
    std::shared_ptr<AccessorUse> use = p->use;
    Object *setter = p->setter;
    if (!plain && setter && use->gets + use->sets < accessorDepthLimit(vm)) {
        ++use->sets;
        struct Done { AccessorUse &u; ~Done() { --u.sets; } } done{*use};
        vm.callValue(Value(setter), Value(this), {v});
    } else if (!plain && !setter) {
        return; // read-only virtual property
    }
    // The setter may have removed or replaced the property meanwhile.
    if (Property *again = owner->findOwn(vm, name); again && again->use == use)
        again->value = v;
}

Value Object::get(Vm &vm, const QString &name)
{
    if (vm.sameName(name, QStringLiteral("__proto__")))
        return m_proto ? Value(m_proto) : m_protoValue;
    Object *o = this;
    for (int guard = 0; o; ++guard) {
        if (guard >= kMaxChain)
            chainTooLong();
        if (Property *p = o->findOwn(vm, name); p && !hiddenFromVersion(p->flags, vm.swfVersion())) {
            if (p->getter || p->setter)
                return readAccessor(vm, p, name);
            return p->value;
        }
        if (o != this && o->kind() != Kind::Plain && o->kind() != Kind::Function) {
            // A prototype that is itself an array or clip answers its own way.
            if (o->hasProperty(vm, name))
                return o->get(vm, name);
        }
        o = o->m_proto;
    }
    return Value();
}

bool Object::watch(Vm &vm, const QString &name, Object *fn, const Value &data)
{
    if (!fn || !fn->isCallable())
        return false;
    if (!m_watches)
        m_watches = std::make_unique<QHash<QString, Watch>>();
    Watch &w = (*m_watches)[vm.fold(name)];
    w.fn = fn;
    w.data = data;
    return true;
}

bool Object::unwatch(Vm &vm, const QString &name)
{
    return m_watches && m_watches->remove(vm.fold(name)) > 0;
}

Value Object::watched(Vm &vm, const QString &name, const Value &v, bool *plain)
{
    *plain = false;
    if (!m_watches)
        return v;
    auto it = m_watches->find(vm.fold(name));
    if (it == m_watches->end())
        return v;
    if (it->depth >= accessorDepthLimit(vm)) {
        *plain = true;
        return v;
    }
    // The watcher sees the value stored in the slot, found along the prototype chain; a
    // getter is not run for it.
    Value old;
    Object *o = this;
    for (int guard = 0; o && guard < kMaxChain; ++guard, o = o->m_proto)
        if (Property *p = o->findOwn(vm, name); p && !hiddenFromVersion(p->flags, vm.swfVersion())) {
            old = p->value;
            break;
        }
    Object *fn = it->fn;
    const Value data = it->data;
    ++it->depth;
    auto leave = [&]() {
        // The watcher may have removed itself, or been replaced.
        if (auto again = m_watches->find(vm.fold(name)); again != m_watches->end() && again->depth > 0)
            --again->depth;
    };
    Value out;
    try {
        out = vm.callValue(Value(fn), Value(this), {Value(name), old, v, data});
    } catch (...) {
        leave();
        // A watcher that throws leaves the property undefined.
        if (Property *p = findOwn(vm, name); p && !p->getter && !p->setter && !(p->flags & ReadOnly))
            p->value = Value();
        throw;
    }
    leave();
    return out;
}

void Object::set(Vm &vm, const QString &name, const Value &input)
{
    if (vm.sameName(name, QStringLiteral("__proto__"))) {
        setProtoValue(input);
        return;
    }
    bool plain = false;
    const Value v = watched(vm, name, input, &plain);
    if (Property *p = findOwn(vm, name)) {
        if (hiddenFromVersion(p->flags, vm.swfVersion())) {
            *p = Property{p->name, v, nullptr, nullptr, 0, {}};
            return;
        }
        if (p->getter || p->setter) {
            writeAccessor(vm, this, p, name, v, plain);
            return;
        }
        if (p->flags & ReadOnly)
            return;
        p->value = v;
        return;
    }
    // A setter further up the chain takes the write.
    Object *o = m_proto;
    for (int guard = 0; o; ++guard, o = o->m_proto) {
        if (guard >= kMaxChain)
            chainTooLong();
        if (Property *p = o->findOwn(vm, name); p && !hiddenFromVersion(p->flags, vm.swfVersion())) {
            if (p->getter || p->setter) {
                if (!plain) {
                    writeAccessor(vm, o, p, name, v, false);
                    return;
                }
            }
            break;
        }
    }
    m_props.push_back(Property{name, v, nullptr, nullptr, 0, {}});
    m_index.insert(vm.fold(name), int(m_props.size()) - 1);
}

bool Object::hasProperty(Vm &vm, const QString &name)
{
    if (vm.sameName(name, QStringLiteral("__proto__")))
        return m_proto != nullptr;
    Object *o = this;
    for (int guard = 0; o; ++guard, o = o->m_proto) {
        if (guard >= kMaxChain)
            chainTooLong();
        if (Property *p = o->findOwn(vm, name); p && !hiddenFromVersion(p->flags, vm.swfVersion()))
            return true;
        if (o != this && o->kind() != Kind::Plain && o->kind() != Kind::Function && o->hasProperty(vm, name))
            return true;
    }
    return false;
}

bool Object::deleteProperty(Vm &vm, const QString &name)
{
    const int i = indexOf(vm, name);
    if (i < 0 || (m_props[i].flags & DontDelete))
        return false;
    // The newest property goes without renumbering the others (a stack popped in a loop).
    if (i == int(m_props.size()) - 1) {
        m_index.remove(vm.fold(m_props[size_t(i)].name));
        m_props.pop_back();
        return true;
    }
    m_props.erase(m_props.begin() + i);
    rebuildIndex(vm);
    return true;
}

QStringList Object::enumerate(Vm &vm)
{
    // In the order the names are pushed by Enumerate: own names first, then each prototype's
    // that nothing below shadows, each level in creation order. A for-in loop pops them: it
    // meets the topmost prototype's names first and the object's own last, each level
    // newest first.
    std::vector<Object *> chain;
    for (Object *o = this; o && chain.size() < 256; o = o->m_proto)
        chain.push_back(o);
    QSet<QString> seen;
    QStringList out;
    for (Object *o : chain)
        out += o->ownEnumerable(vm, seen);
    return out;
}

QStringList Object::ownEnumerable(Vm &vm, QSet<QString> &seen)
{
    QStringList names;
    for (const Property &p : m_props) {
        const QString key = vm.fold(p.name);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (!(p.flags & DontEnum))
            names.append(p.name);
    }
    return names;
}

Value Object::call(Vm &, const Value &, const Args &) { return Value(); }

void Object::trace(const std::function<void(Object *)> &mark)
{
    if (m_proto)
        mark(m_proto);
    for (const Property &p : m_props) {
        if (Object *o = p.value.asObject())
            mark(o);
        if (p.getter)
            mark(p.getter);
        if (p.setter)
            mark(p.setter);
    }
    if (m_watches)
        for (const Watch &w : std::as_const(*m_watches)) {
            mark(w.fn);
            if (Object *o = w.data.asObject())
                mark(o);
        }
    if (Object *o = primitive.asObject())
        mark(o);
    if (hostData)
        hostData->trace(mark);
}

Value NativeFunction::call(Vm &vm, const Value &thisVal, const Args &args)
{
    if (!fn)
        return Value();
    vm.nextHome = nullptr; // a home is meant for a script function called directly
    if (vm.nativeDepth >= 255)
        throw ScriptAbort{QStringLiteral("256 levels of recursion were exceeded."), false};
    ++vm.nativeDepth;
    struct Depth { int &d; ~Depth() { --d; } } depthGuard{vm.nativeDepth};
    return fn(vm, thisVal, args);
}

void ScriptFunction::trace(const std::function<void(Object *)> &mark)
{
    Object::trace(mark);
    for (Object *o : scope)
        if (o)
            mark(o);
    if (baseClipObject)
        mark(baseClipObject);
}

Value ScriptFunction::call(Vm &vm, const Value &thisVal, const Args &args)
{
    return vm.runFunction(this, thisVal, args, this);
}

// ---- arrays ----

bool ArrayObject::indexFromName(const QString &name, qint32 &out)
{
    int i = 0;
    const bool neg = !name.isEmpty() && name[0] == u'-';
    if (neg)
        i = 1;
    if (i >= name.size())
        return false;
    quint32 v = 0;
    for (; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10u + quint32(c.unicode() - '0');
    }
    out = qint32(neg ? 0u - v : v);
    return true;
}

Value ArrayObject::at(qint32 i) const
{
    auto it = m_index.constFind(QString::number(i));
    if (it == m_index.constEnd())
        return Value();
    const Property &p = m_props[size_t(it.value())];
    return p.getter || p.setter ? Value() : p.value;
}

// Element names are digits (and a minus), which case folding leaves alone: the slots of
// elements can be found and changed without asking the machine how it folds names.
void ArrayObject::setLength(qint32 n)
{
    const qint32 old = m_length;
    m_length = n;
    removeElements(n, old);
}

void ArrayObject::removeElements(qint32 from, qint32 old)
{
    from = std::max<qint32>(from, 0);
    if (old <= from)
        return;
    // Only the elements in [from, old) go, named exactly by their index.
    std::vector<int> newSlot(m_props.size(), -1);
    std::vector<Property> kept;
    kept.reserve(m_props.size());
    for (size_t k = 0; k < m_props.size(); ++k) {
        qint32 idx;
        const Property &p = m_props[k];
        const bool goes = indexFromName(p.name, idx) && idx >= from && idx < old && p.name == QString::number(idx)
                          && !(p.flags & DontDelete);
        if (goes) {
            m_index.remove(p.name);
            continue;
        }
        newSlot[k] = int(kept.size());
        kept.push_back(p);
    }
    if (kept.size() == m_props.size())
        return;
    m_props = std::move(kept);
    for (auto it = m_index.begin(); it != m_index.end(); ++it)
        it.value() = newSlot[size_t(it.value())];
}

void ArrayObject::setAt(qint32 i, const Value &v)
{
    if (i >= m_length)
        setLength(qint32(quint32(i) + 1u));
    const QString name = QString::number(i);
    auto it = m_index.constFind(name);
    if (it != m_index.constEnd()) {
        // An element that exists keeps its place in the enumeration order.
        Property &p = m_props[size_t(it.value())];
        p.value = v;
        p.getter = p.setter = nullptr;
        return;
    }
    m_props.push_back(Property{name, v, nullptr, nullptr, 0, {}});
    m_index.insert(name, int(m_props.size()) - 1);
}

std::vector<Value> ArrayObject::items() const
{
    std::vector<Value> out;
    const qint32 n = std::min(m_length, kMaxLoop);
    if (n <= 0)
        return out;
    out.reserve(size_t(n));
    for (qint32 i = 0; i < n; ++i)
        out.push_back(at(i));
    return out;
}

Value ArrayObject::get(Vm &vm, const QString &name)
{
    if (vm.sameName(name, QStringLiteral("length")) && !findOwn(vm, name))
        return Value(double(m_length));
    return Object::get(vm, name);
}

void ArrayObject::set(Vm &vm, const QString &name, const Value &v)
{
    if (vm.sameName(name, QStringLiteral("length")) && !findOwn(vm, name)) {
        bool plain = false;
        setLength(toInt32(vm.toNumber(watched(vm, name, v, &plain))));
        return;
    }
    qint32 idx;
    if (indexFromName(name, idx) && idx >= m_length)
        setLength(qint32(quint32(idx) + 1u));
    Object::set(vm, name, v);
}

bool ArrayObject::hasProperty(Vm &vm, const QString &name)
{
    if (vm.sameName(name, QStringLiteral("length")))
        return true;
    return Object::hasProperty(vm, name);
}

} // namespace swf::avm1
