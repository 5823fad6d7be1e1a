#include "swf/avm1/vm.h"
#include "swf/avm1/clip_object.h"
#include "swf/avm1/lib.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <limits>

namespace swf::avm1 {

Vm::Vm(int swfVersion) : m_version(swfVersion)
{
    initBuiltins();
    initLibrary();
    m_clock.start();
    m_started.start();
}

Vm::~Vm()
{
    for (Object *o : m_heap)
        delete o;
}

NativeFunction *Vm::newNative(NativeFunction::Fn fn, NativeFunction::Fn construct)
{
    return make<NativeFunction>(functionProto, std::move(fn), std::move(construct));
}

void Vm::collectGarbage()
{
    if (current)
        return; // a script is running: its native frames hold unrooted pointers
    std::vector<Object *> work;
    auto mark = [&work](Object *o) {
        if (o && !o->marked) {
            o->marked = true;
            work.push_back(o);
        }
    };
    for (Object *o : {global, objectProto, functionProto, arrayProto, stringProto, numberProto,
                      booleanProto, clipProto, errorProto})
        mark(o);
    for (Object *o : wrapperCtors)
        mark(o);
    for (ClipObject *c : std::as_const(m_clips))
        mark(c);
    if (lib)
        lib->trace(mark);
    while (!work.empty()) {
        Object *o = work.back();
        work.pop_back();
        o->trace(mark);
    }
    std::vector<Object *> alive;
    alive.reserve(m_heap.size());
    for (Object *o : m_heap) {
        if (o->marked) {
            o->marked = false;
            alive.push_back(o);
        } else {
            delete o;
        }
    }
    m_heap.swap(alive);
    m_allocSinceGc = 0;
}

// ---------------------------------------------------------------- conversions

Value Vm::toPrimitive(const Value &v, bool preferString)
{
    Object *o = v.asObject();
    if (!o)
        return v;
    if (o->kind() == Object::Kind::Clip)
        return v; // clips have no valueOf of their own: they stay objects
    if (preferString)
        return Value(toString(v));
    Value fn = o->get(*this, QStringLiteral("valueOf"));
    Object *f = fn.asObject();
    if (!f || !f->isCallable())
        return Value(); // nothing to ask: reads as undefined
    Value r = f->call(*this, v, {});
    // An object answer leaves the object itself, which converts to a number as
    // objectNumber() says and to text through its own toString.
    return r.isObject() ? v : r;
}

Value Vm::addOperand(const Value &v)
{
    Object *o = v.asObject();
    // The Date constructor leaves its time in a plain object's primitive slot.
    const bool date = o && o->kind() == Object::Kind::Plain && o->primitive.isNumber();
    if (!date || m_version < 6)
        return toPrimitive(v);
    // Only toString is asked, never valueOf: a date without one adds as undefined, and one
    // whose toString answers an object stays an object, which the concatenation then turns
    // into text (asking toString once more).
    Object *f = o->get(*this, QStringLiteral("toString")).asObject();
    if (!f || !f->isCallable())
        return Value();
    const Value r = f->call(*this, v, {});
    return r.isObject() ? v : r;
}

double Vm::objectNumber(Object *) const
{
    return std::numeric_limits<double>::quiet_NaN();
}

Value Vm::compare(const Value &a, const Value &b, bool greater)
{
    // An object whose valueOf gave back an object compares as false either way; the right
    // side is not even asked then.
    auto plainObject = [](const Value &v) { return v.isObject() && v.asObject()->kind() != Object::Kind::Clip; };
    Value pa = toPrimitive(a);
    if (plainObject(pa))
        return Value(false);
    Value pb = toPrimitive(b);
    if (plainObject(pb))
        return Value(false);
    if (greater)
        std::swap(pa, pb);
    if (pa.isString() && pb.isString())
        return Value(pa.asString() < pb.asString());
    const double x = pa.isObject() ? objectNumber(pa.asObject()) : toNumber(pa);
    const double y = pb.isObject() ? objectNumber(pb.asObject()) : toNumber(pb);
    if (std::isnan(x) || std::isnan(y))
        return Value();
    return Value(x < y);
}

double Vm::toNumber(const Value &v)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    switch (v.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
        return m_version >= 7 ? nan : 0.0;
    case Value::Type::Boolean:
        return v.asBool() ? 1 : 0;
    case Value::Type::Number:
        return v.asNumber();
    case Value::Type::String: {
        const QString &s = v.asString();
        if (s.isEmpty())
            return m_version >= 5 ? nan : 0.0;
        double d = stringToNumber(s, m_version);
        if (std::isnan(d) && m_version < 5) {
            // SWF 4 movies read the leading number and ignore the rest.
            const QString t = s.trimmed();
            int k = 0;
            if (k < t.size() && (t[k] == u'-' || t[k] == u'+'))
                ++k;
            const int digits = k;
            while (k < t.size() && t[k] >= u'0' && t[k] <= u'9')
                ++k;
            if (k < t.size() && t[k] == u'.') {
                ++k;
                while (k < t.size() && t[k] >= u'0' && t[k] <= u'9')
                    ++k;
            }
            if (k == digits || (k == digits + 1 && t[digits] == u'.'))
                return 0.0;
            return t.left(k).toDouble();
        }
        return d;
    }
    case Value::Type::Object: {
        Value p = toPrimitive(v, false);
        if (p.isObject())
            return objectNumber(p.asObject());
        return toNumber(p);
    }
    }
    return nan;
}

QString Vm::toString(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Undefined:
        return m_version >= 7 ? QStringLiteral("undefined") : QString();
    case Value::Type::Null:
        return QStringLiteral("null");
    case Value::Type::Boolean:
        if (swf4Mode()) // SWF 4 had no booleans and prints them as numbers
            return v.asBool() ? QStringLiteral("1") : QStringLiteral("0");
        return v.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Type::Number:
        return numberToString(v.asNumber());
    case Value::Type::String:
        return v.asString();
    case Value::Type::Object: {
        Object *o = v.asObject();
        if (o->kind() == Object::Kind::Clip) {
            auto *c = static_cast<ClipObject *>(o);
            // A clip's own toString may be replaced by the movie.
            Value fn = o->get(*this, QStringLiteral("toString"));
            Object *f = fn.asObject();
            if (f && f->isCallable() && f->kind() == Object::Kind::Function
                && dynamic_cast<ScriptFunction *>(f)) {
                Value r = f->call(*this, v, {});
                if (r.isPrimitive())
                    return toString(r);
            }
            if (DisplayNode *n = c->live())
                return targetPath(n, false);
            return QString(); // a reference to nothing prints as nothing
        }
        Value fn = o->get(*this, QStringLiteral("toString"));
        if (Object *f = fn.asObject(); f && f->isCallable()) {
            Value r = f->call(*this, v, {});
            if (r.isString())
                return r.asString();
        }
        return o->isCallable() ? QStringLiteral("[type Function]") : QStringLiteral("[type Object]");
    }
    }
    return QString();
}

bool Vm::toBool(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
        return false;
    case Value::Type::Boolean:
        return v.asBool();
    case Value::Type::Number:
        return v.asNumber() != 0 && !std::isnan(v.asNumber());
    case Value::Type::String:
        if (m_version >= 7)
            return !v.asString().isEmpty();
        {
            const double d = toNumber(v);
            return d != 0 && !std::isnan(d);
        }
    case Value::Type::Object:
        return true;
    }
    return false;
}

Object *Vm::toObject(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Object:
        return v.asObject();
    case Value::Type::Boolean: {
        Object *o = make<Object>(booleanProto, Object::Kind::Boolean);
        o->primitive = v;
        return o;
    }
    case Value::Type::Number: {
        Object *o = make<Object>(numberProto, Object::Kind::Number);
        o->primitive = v;
        return o;
    }
    case Value::Type::String: {
        Object *o = make<Object>(stringProto, Object::Kind::String);
        o->primitive = v;
        // A String object carries its length as an ordinary hidden property: a script may
        // overwrite it, but not delete it, and it never shows in a for-in loop.
        o->defineOwn(*this, QStringLiteral("length"), Value(double(v.asString().size())), DontEnum | DontDelete);
        return o;
    }
    default:
        return nullptr;
    }
}

Value Vm::boxed(const Value &v)
{
    int kind;
    if (v.isBool())
        kind = 0;
    else if (v.isNumber())
        kind = 1;
    else if (v.isString())
        kind = 2;
    else
        return v;
    // The wrapper class is looked up afresh each time, through any getter the movie put
    // on _global, so a replaced class builds the object (and runs its constructor).
    static const QString names[] = {QStringLiteral("Boolean"), QStringLiteral("Number"), QStringLiteral("String")};
    if (!global)
        return v;
    const Value c = global->get(*this, names[kind]);
    Object *ctor = c.asObject();
    // The built-in class: the primitive stands in for its wrapper, which saves making one
    // for every method call on a string or number.
    if (ctor && ctor == wrapperCtors[kind])
        return v;
    if (!ctor || !ctor->isCallable())
        return Value();
    const Value o = construct(c, {v});
    return o.isObject() ? o : Value();
}

QString Vm::typeOf(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Undefined: return QStringLiteral("undefined");
    case Value::Type::Null: return QStringLiteral("null");
    case Value::Type::Boolean: return QStringLiteral("boolean");
    case Value::Type::Number: return QStringLiteral("number");
    case Value::Type::String: return QStringLiteral("string");
    case Value::Type::Object: {
        Object *o = v.asObject();
        // Only timelines are movie clips to typeof; buttons and text fields are objects.
        if (o->kind() == Object::Kind::Clip) {
            const DisplayNode *n = static_cast<ClipObject *>(o)->live();
            return !n || n->isTimeline() ? QStringLiteral("movieclip") : QStringLiteral("object");
        }
        if (o->isCallable())
            return QStringLiteral("function");
        return QStringLiteral("object");
    }
    }
    return QStringLiteral("undefined");
}

// Clip references are paths: two clips of one name at one place are the same clip to
// the movie's comparisons.
static bool sameObject(Vm &vm, Object *a, Object *b)
{
    if (a == b)
        return true;
    if (!a || !b || a->kind() != Object::Kind::Clip || b->kind() != Object::Kind::Clip)
        return false;
    DisplayNode *na = static_cast<ClipObject *>(a)->live(), *nb = static_cast<ClipObject *>(b)->live();
    return na && nb && vm.targetPath(na, false) == vm.targetPath(nb, false);
}

bool Vm::strictEquals(const Value &a, const Value &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
        return true;
    case Value::Type::Boolean: return a.asBool() == b.asBool();
    // NaN is strictly equal to itself in this player.
    case Value::Type::Number: return a.asNumber() == b.asNumber() || (std::isnan(a.asNumber()) && std::isnan(b.asNumber()));
    case Value::Type::String: return a.asString() == b.asString();
    case Value::Type::Object: return sameObject(*this, a.asObject(), b.asObject());
    }
    return false;
}

bool Vm::looseEquals(const Value &a, const Value &b)
{
    if (a.isObject() && b.isObject() && a.asObject() != b.asObject()) {
        // Different objects: each is asked for its value, the right one first.
        Value pb = toPrimitive(b);
        Value pa = toPrimitive(a);
        if (pa.isObject() || pb.isObject())
            return sameObject(*this, pa.asObject(), pb.asObject());
        return looseEquals(pa, pb);
    }
    // An object against any primitive, null and undefined included, is compared through its
    // valueOf(): an object with no valueOf at all reads as undefined (so equals null), one
    // whose valueOf answers an object equals no primitive.
    if (a.isObject() != b.isObject()) {
        const Value &obj = a.isObject() ? a : b;
        const Value &other = a.isObject() ? b : a;
        const Value p = toPrimitive(obj);
        if (p.isObject())
            return false;
        return a.isObject() ? looseEquals(p, other) : looseEquals(other, p);
    }
    if (a.type() == b.type())
        return strictEquals(a, b);
    if (a.isNullish() && b.isNullish())
        return true;
    if (a.isNullish() || b.isNullish())
        return false;
    if (a.isNumber() && b.isString())
        return a.asNumber() == toNumber(b);
    if (a.isString() && b.isNumber())
        return toNumber(a) == b.asNumber();
    if (a.isBool())
        return looseEquals(Value(a.asBool() ? 1.0 : 0.0), b);
    if (b.isBool())
        return looseEquals(a, Value(b.asBool() ? 1.0 : 0.0));
    return false;
}

Value Vm::lessThan(const Value &a, const Value &b) { return compare(a, b, false); }

// ---------------------------------------------------------------- calls

void Vm::reportUncaught(const Value &v)
{
    // The player logs the value it gave up on beside the movie's own traces.
    QString text;
    try {
        text = toString(v);
    } catch (const ScriptThrow &) {
        text = QStringLiteral("[exception]");
    }
    if (onTrace)
        onTrace(QStringLiteral("Warning: Uncaught exception, ") + text);
}

Value Vm::callValue(const Value &fn, const Value &thisVal, const Args &args)
{
    Object *f = fn.asObject();
    if (!f || !f->isCallable())
        return Value();
    return f->call(*this, thisVal, args);
}

Value Vm::getMember(const Value &obj, const QString &name)
{
    return memberOf(boxed(obj), name);
}

Value Vm::memberOf(const Value &obj, const QString &name)
{
    if (obj.isNullish())
        return Value();
    if (obj.isString()) {
        if (sameName(name, QStringLiteral("length")))
            return Value(double(obj.asString().size()));
        return stringProto->get(*this, name);
    }
    if (obj.isNumber())
        return numberProto->get(*this, name);
    if (obj.isBool())
        return booleanProto->get(*this, name);
    return obj.asObject()->get(*this, name);
}

void Vm::setMember(const Value &obj, const QString &name, const Value &v)
{
    if (Object *o = obj.asObject())
        o->set(*this, name, v);
}

Value Vm::callMethod(const Value &obj, const QString &name, const Args &args)
{
    const Value self = boxed(obj);
    Value fn = memberOf(self, name);
    return callValue(fn, self, args);
}

Value Vm::construct(const Value &ctorVal, const Args &args)
{
    Object *ctor = ctorVal.asObject();
    if (!ctor || !ctor->isCallable())
        return Value();
    if (auto *nf = dynamic_cast<NativeFunction *>(ctor); nf && nf->construct)
        return nf->construct(*this, Value(), args);
    Object *obj = newObject();
    Value proto = ctor->get(*this, QStringLiteral("prototype"));
    obj->setProtoValue(proto);
    obj->defineOwn(*this, QStringLiteral("__constructor__"), Value(ctor), DontEnum);
    if (m_version < 7)
        obj->defineOwn(*this, QStringLiteral("constructor"), Value(ctor), DontEnum);
    ctor->call(*this, Value(obj), args);
    return Value(obj);
}

// ---------------------------------------------------------------- budget

void Vm::beginFrame()
{
    m_actions = 0;
    m_budgetHit = false;
    m_clock.restart();
    if (m_allocSinceGc > 20000)
        collectGarbage();
}

void Vm::tick()
{
    ++m_actions;
    if (m_actions > m_budget.maxActions)
        throw ScriptAbort{QStringLiteral("A script in this movie ran too long and was stopped.")};
    if ((m_actions & 1023) == 0 && m_clock.elapsed() > m_budget.maxMillis)
        throw ScriptAbort{QStringLiteral("A script in this movie ran too long and was stopped.")};
}

void Vm::runBlock(const Code &code, DisplayNode *target)
{
    if (m_budgetHit || !target)
        return;
    Activation act;
    act.code = code;
    act.pc = code.start;
    act.end = std::min<qsizetype>(code.start + code.length, code.bytes.size());
    act.version = m_version;
    act.regs.resize(4);
    act.target = act.baseTarget = target;
    act.scope = {global, clipObject(target)};
    act.thisVal = Value(static_cast<Object *>(clipObject(target)));
    act.pool = std::make_shared<ConstantPool>();
    Activation *saved = current;
    const int savedDepth = callDepth;
    try {
        execute(act);
    } catch (const ScriptAbort &a) {
        current = saved;
        callDepth = savedDepth;
        if (saved)
            throw; // stop the outer script too
        if (!a.budget)
            return;
        m_budgetHit = true;
        if (!m_abortReported) {
            m_abortReported = true;
            if (onAbort)
                onAbort(a.reason);
        }
    } catch (const ScriptThrow &t) {
        // An exception nobody caught ends this block only.
        current = saved;
        callDepth = savedDepth;
        reportUncaught(t.value);
    } catch (const std::bad_alloc &) {
        current = saved;
        callDepth = savedDepth;
        if (saved)
            throw ScriptAbort{QStringLiteral("A script in this movie ran out of memory.")};
        m_budgetHit = true;
    }
    current = saved;
}

// ---------------------------------------------------------------- display list

ClipObject *Vm::clipObject(DisplayNode *node)
{
    if (!node)
        return nullptr;
    auto it = m_clips.constFind(node);
    if (it != m_clips.constEnd())
        return it.value();
    // Text fields are TextField objects; everything else on the display list a MovieClip.
    Object *proto = node->textField() && lib && lib->textFieldProto ? lib->textFieldProto : clipProto;
    auto *c = make<ClipObject>(*this, proto, node);
    if (node->alive())
        c->lastPath = targetPath(node, false);
    m_clips.insert(node, c);
    return c;
}

Value Vm::clipValue(DisplayNode *node)
{
    if (!node)
        return Value();
    return Value(static_cast<Object *>(clipObject(node)));
}

void Vm::nodeRemoved(DisplayNode *node)
{
    auto it = m_clips.find(node);
    if (it == m_clips.end())
        return;
    if (it.value()->lastPath.isEmpty())
        it.value()->lastPath = node->deadPath().isEmpty() ? targetPath(node, false) : node->deadPath();
    m_clips.erase(it);
}

QString Vm::targetPath(DisplayNode *node, bool slash) const
{
    QStringList parts;
    DisplayNode *n = node;
    for (int guard = 0; n && n->parent() && guard < 1000; ++guard, n = n->parent())
        parts.prepend(n->name());
    if (slash)
        return QLatin1Char('/') + parts.join(QLatin1Char('/'));
    return parts.isEmpty() ? QStringLiteral("_level0")
                           : QStringLiteral("_level0.") + parts.join(QLatin1Char('.'));
}

bool Vm::levelName(const QString &name, qint32 *level) const
{
    // "_level" or "_flash", then the number as far as it goes (none is 0), taken as a 32-bit
    // integer; whatever follows the number is ignored.
    const QLatin1String prefixes[] = {QLatin1String("_level"), QLatin1String("_flash")};
    for (const QLatin1String &prefix : prefixes) {
        if (name.size() < prefix.size() || !sameName(name.left(prefix.size()), prefix))
            continue;
        int i = prefix.size();
        const bool negative = i < name.size() && name[i] == u'-';
        if (negative)
            ++i;
        quint32 n = 0;
        for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i)
            n = n * 10 + quint32(name[i].unicode() - '0');
        if (level)
            *level = qint32(negative ? 0u - n : n);
        return true;
    }
    return false;
}

bool Vm::isLevelZero(const QString &name) const
{
    qint32 level = -1;
    return levelName(name, &level) && level == 0;
}

static DisplayNode *childNamed(Vm &vm, DisplayNode *n, const QString &name)
{
    if (!n)
        return nullptr;
    const auto kids = n->children();
    for (DisplayNode *c : kids)
        if (vm.sameName(c->name(), name))
            return c;
    return nullptr;
}

DisplayNode *Vm::resolveTarget(DisplayNode *from, const QString &path)
{
    if (path.isEmpty())
        return from;
    DisplayNode *n = from;
    QString p = path;
    if (p.startsWith(u'/')) {
        n = m_root;
        p.remove(0, 1);
    }
    const QStringList segs = p.split(QRegularExpression(QStringLiteral("[/.]")), Qt::KeepEmptyParts);
    // ".." is a parent step in slash syntax; split on '.' turns it into two empty pieces.
    for (int i = 0; i < segs.size() && n; ++i) {
        const QString &s = segs[i];
        if (s.isEmpty()) {
            if (i + 1 < segs.size() && segs[i + 1].isEmpty() && path.contains(QLatin1String(".."))) {
                n = n->parent();
                ++i;
            }
            continue;
        }
        if (sameName(s, QStringLiteral("_root")) || sameName(s, QStringLiteral("_level0")))
            n = m_root;
        else if (sameName(s, QStringLiteral("_parent")))
            n = n->parent();
        else if (sameName(s, QStringLiteral("this")))
            continue;
        else
            n = childNamed(*this, n, s);
    }
    return n;
}

} // namespace swf::avm1
