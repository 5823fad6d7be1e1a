// Sound: plays the movie's exported sounds from scripts and sets the volume and balance of
// the sounds a clip owns. Every Sound object made for the same owner shares that owner's
// volume and balance; a Sound object made without an owner speaks for the whole movie.
// A Sound object remembers its owner by the clip's path, not by the clip itself: each call
// looks the path up again, so once nothing answers to that path (the clip was renamed or
// removed) the getters report undefined and the setters do nothing, until a clip (or a
// variable holding one) answers to it again.
#include "swf/avm1/clip_object.h"
#include "swf/avm1/host.h"
#include "swf/avm1/lib.h"

#include <cmath>
#include <limits>

namespace swf::avm1::lib {

namespace {

const QString kOwner = QStringLiteral("__soundOwner");
const QString kLinkage = QStringLiteral("__soundLinkage");
const QString kInstance = QStringLiteral("__soundInstance");
const QString kRegistry = QStringLiteral("__playingSounds");

// Volume and balance arguments become whole numbers the way the player's integer conversion
// does it: truncated, and anything not a number or out of range ends up as the smallest int.
qint32 wholeOrMin(double d)
{
    if (!std::isfinite(d) || d >= 2147483648.0 || d < -2147483648.0)
        return std::numeric_limits<qint32>::min();
    return qint32(std::trunc(d));
}

Value hidden(Vm &vm, const Value &thisVal, const QString &name)
{
    Object *o = thisVal.asObject();
    if (!o)
        return Value();
    Property *p = o->findOwn(vm, name);
    return p ? p->value : Value();
}

void setHidden(Vm &vm, const Value &thisVal, const QString &name, const Value &v)
{
    if (Object *o = thisVal.asObject())
        o->defineOwn(vm, name, v, DontEnum);
}

// Follows a remembered owner path ("/a/b") from the root the way scripts read members, so
// a variable of that name holding a clip answers as well as a child clip does.
DisplayNode *ownerAt(Vm &vm, const QString &path)
{
    if (!vm.root())
        return nullptr;
    Value cur = vm.clipValue(vm.root());
    for (const QString &name : path.split(u'/', Qt::SkipEmptyParts)) {
        cur = vm.getMember(cur, name);
        if (!nodeOf(cur))
            return nullptr;
    }
    return nodeOf(cur);
}

// The owner's group: 0 for the whole movie, else the clip now standing at the owner's path.
// False when the Sound object has an owner but nothing answers to its path at the moment.
bool groupOf(Vm &vm, const Value &thisVal, quint64 *group)
{
    const Value owner = hidden(vm, thisVal, kOwner);
    *group = 0;
    if (!owner.isString())
        return true;
    DisplayNode *n = ownerAt(vm, owner.asString());
    if (!n)
        return false;
    *group = quint64(reinterpret_cast<quintptr>(n));
    return true;
}

quint64 groupOf(Vm &vm, const Value &thisVal)
{
    quint64 g = 0;
    groupOf(vm, thisVal, &g);
    return g;
}

// A Sound object whose owner is found now (or which has none): the volume and balance
// methods answer only for these.
bool reachable(Vm &vm, const Value &thisVal)
{
    quint64 g = 0;
    return groupOf(vm, thisVal, &g);
}

bool isSound(Vm &vm, const Value &thisVal)
{
    Object *o = thisVal.asObject();
    return o && o->findOwn(vm, kOwner);
}

struct Transform {
    double volume = 100;
    double g[4] = {100, 0, 0, 100}; // ll, lr, rl, rr
};

Transform transformOf(Vm &vm, const Value &t)
{
    Transform x;
    if (vm.host)
        vm.host->soundTransform(groupOf(vm, t), &x.volume, x.g);
    return x;
}

void apply(Vm &vm, const Value &t, const Transform &x)
{
    if (vm.host)
        vm.host->setSoundTransform(groupOf(vm, t), x.volume, x.g);
}

Object *registry(Vm &vm)
{
    Property *p = vm.global->findOwn(vm, kRegistry);
    if (p && p->value.asObject())
        return p->value.asObject();
    Object *r = vm.newObject();
    vm.global->defineOwn(vm, kRegistry, Value(r), DontEnum);
    return r;
}

} // namespace

void soundFinished(Vm &vm, quint64 instance)
{
    Object *r = registry(vm);
    const QString key = QString::number(instance);
    Property *p = r->findOwn(vm, key);
    if (!p)
        return;
    const Value sound = p->value;
    r->deleteProperty(vm, key);
    vm.callMethod(sound, QStringLiteral("onSoundComplete"), {});
}

void installSound(Vm &vm)
{
    Object *proto = defineClass(vm, vm.global, QStringLiteral("Sound"), [](Vm &vm, Value t, const Args &a) {
        // The owner is a clip, or anything naming one; what is kept is the clip's path. An
        // owner that names no clip leaves the object speaking for the whole movie.
        const Value given = arg(a, 0);
        DisplayNode *n = nodeOf(given);
        if (!given.isUndefined() && !n && vm.root())
            n = vm.resolveTarget(vm.root(), vm.toString(given));
        setHidden(vm, t, kOwner, n ? Value(vm.targetPath(n, true)) : Value());
        return Value();
    });
    const bool six = vm.swfVersion() >= 6;

    proto->defineNative(vm, QStringLiteral("getVolume"), [](Vm &vm, Value t, const Args &) {
        if (!isSound(vm, t) || !reachable(vm, t))
            return Value();
        return Value(transformOf(vm, t).volume);
    });
    proto->defineNative(vm, QStringLiteral("setVolume"), [](Vm &vm, Value t, const Args &a) {
        if (!isSound(vm, t) || !reachable(vm, t))
            return Value();
        Transform x = transformOf(vm, t);
        x.volume = a.isEmpty() ? 0 : wholeOrMin(vm.toNumber(a[0]));
        apply(vm, t, x);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("getPan"), [](Vm &vm, Value t, const Args &) {
        if (!isSound(vm, t) || !reachable(vm, t))
            return Value();
        // The balance is read back from the gains: the side turned down tells it.
        const Transform x = transformOf(vm, t);
        const qint64 ll = qint64(x.g[0]), rr = qint64(x.g[3]);
        const qint64 pan = ll == 100 ? std::llabs(rr) - 100 : 100 - std::llabs(ll);
        return Value(double(qint32(quint32(pan))));
    });
    proto->defineNative(vm, QStringLiteral("setPan"), [](Vm &vm, Value t, const Args &a) {
        if (!isSound(vm, t) || !reachable(vm, t))
            return Value();
        Transform x = transformOf(vm, t);
        const qint64 pan = a.isEmpty() ? 0 : wholeOrMin(vm.toNumber(a[0]));
        // A balance to the right turns the left down, and the other way round.
        x.g[0] = pan > 0 ? double(qint32(quint32(100 - pan))) : 100;
        x.g[3] = pan < 0 ? double(qint32(quint32(100 + pan))) : 100;
        x.g[1] = x.g[2] = 0;
        apply(vm, t, x);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("getTransform"), [](Vm &vm, Value t, const Args &) {
        if (!isSound(vm, t) || !reachable(vm, t))
            return Value();
        const Transform x = transformOf(vm, t);
        Object *o = vm.newObject();
        // Made in the order scripts see when they list the object's fields.
        o->set(vm, QStringLiteral("ll"), Value(x.g[0]));
        o->set(vm, QStringLiteral("lr"), Value(x.g[1]));
        o->set(vm, QStringLiteral("rr"), Value(x.g[3]));
        o->set(vm, QStringLiteral("rl"), Value(x.g[2]));
        return obj(o);
    });
    proto->defineNative(vm, QStringLiteral("setTransform"), [](Vm &vm, Value t, const Args &a) {
        Object *o = arg(a, 0).asObject();
        if (!isSound(vm, t) || !o || !reachable(vm, t))
            return Value();
        Transform x = transformOf(vm, t);
        const char *keys[] = {"ll", "lr", "rl", "rr"};
        // Only the object's own fields count; ones it inherits leave that gain alone.
        for (int i = 0; i < 4; ++i) {
            const QString k = QString::fromLatin1(keys[i]);
            if (o->findOwn(vm, k))
                x.g[i] = double(toInt32(vm.toNumber(o->get(vm, k))));
        }
        apply(vm, t, x);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("stop"), [](Vm &vm, Value t, const Args &a) {
        if (!isSound(vm, t) || !vm.host)
            return Value();
        // stop("name") stops that sound wherever it plays; stop() what the owner plays, or
        // every sound for a Sound object of the whole movie. An owner gone stops nothing.
        quint64 group = 0;
        if (!groupOf(vm, t, &group))
            return Value();
        if (!a.isEmpty())
            vm.host->stopSounds(vm.toString(a[0]), group);
        else if (group == 0)
            vm.host->stopAllSounds();
        else
            vm.host->stopSounds(QString(), group);
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("attachSound"), [](Vm &vm, Value t, const Args &a) {
        if (!isSound(vm, t) || a.isEmpty() || !vm.host)
            return Value();
        const QString name = vm.toString(a[0]);
        if (vm.host->soundDurationMs(name) >= 0)
            setHidden(vm, t, kLinkage, Value(name));
        return Value();
    });
    proto->defineNative(vm, QStringLiteral("start"), [](Vm &vm, Value t, const Args &a) {
        const Value linkage = hidden(vm, t, kLinkage);
        quint64 group = 0;
        if (!isSound(vm, t) || !linkage.isString() || !vm.host || !groupOf(vm, t, &group))
            return Value();
        // start(seconds in, loops)
        const double offset = num(vm, a, 0, 0) * 1000.0;
        const double loops = num(vm, a, 1, 1);
        const quint64 id = vm.host->startSound(linkage.asString(), offset,
                                               std::isfinite(loops) ? int(std::clamp(loops, 1.0, 65535.0)) : 1,
                                               group);
        if (id) {
            setHidden(vm, t, kInstance, Value(double(id)));
            registry(vm)->set(vm, QString::number(id), t);
        }
        return Value();
    });
    if (six) {
        auto duration = [](Vm &vm, Value t, const Args &) {
            const Value linkage = hidden(vm, t, kLinkage);
            if (!linkage.isString() || !vm.host)
                return Value();
            return Value(std::round(vm.host->soundDurationMs(linkage.asString())));
        };
        auto position = [](Vm &vm, Value t, const Args &) {
            const Value linkage = hidden(vm, t, kLinkage);
            if (!linkage.isString() || !vm.host)
                return Value();
            const Value id = hidden(vm, t, kInstance);
            const double at = id.isUndefined() ? -1 : vm.host->soundPositionMs(quint64(vm.toNumber(id)));
            return Value(at < 0 ? 0.0 : std::round(at));
        };
        proto->defineNative(vm, QStringLiteral("getDuration"), duration);
        proto->defineNative(vm, QStringLiteral("setDuration"), [](Vm &, Value, const Args &) { return Value(); });
        proto->defineNative(vm, QStringLiteral("getPosition"), position);
        proto->defineNative(vm, QStringLiteral("setPosition"), [](Vm &, Value, const Args &) { return Value(); });
        // Sounds come from the movie only; nothing is fetched from outside.
        proto->defineNative(vm, QStringLiteral("loadSound"), [](Vm &, Value, const Args &) { return Value(); });
        proto->defineNative(vm, QStringLiteral("getBytesLoaded"), [](Vm &, Value, const Args &) { return Value(); });
        proto->defineNative(vm, QStringLiteral("getBytesTotal"), [](Vm &, Value, const Args &) { return Value(); });
        // Read-only figures: a script's own value put on the object hides them until deleted.
        auto shadow = [](const QString &name) {
            return [name](Vm &vm, Value t, const Args &a) {
                if (Object *o = t.asObject())
                    o->defineOwn(vm, name, arg(a, 0));
                return Value();
            };
        };
        defineAccessor(vm, proto, QStringLiteral("duration"), duration, shadow(QStringLiteral("duration")));
        defineAccessor(vm, proto, QStringLiteral("position"), position, shadow(QStringLiteral("position")));
    }
    hideAll(vm, proto);
}

} // namespace swf::avm1::lib
