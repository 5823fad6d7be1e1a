// LocalConnection: movies calling each other's methods by a channel name. This player runs
// one movie at a time and has no shared channel registry between processes, so connections
// meet only within this engine: a movie can talk to itself (or to other connections it made),
// and nothing travels over a network or to another program.
//
// The rules the player keeps:
// - connect(name) claims a channel; send(name, method, ...) queues a call on it. Messages go
//   out when the next frame begins: the sender's onStatus hears {level: "status"} when a
//   connection took the call, {level: "error"} when none did, and then the receiver's method
//   runs with copies of the arguments.
// - A channel name is qualified by the movie's domain ("localhost" for a movie on disk)
//   unless it starts with an underscore; send may also name the domain itself
//   ("domain:channel"), connect may not. Names compare without regard to letter case.
// - A message finds its receiver only when the channel was claimed both when it was sent
//   and when it is delivered; the connection holding the channel at delivery gets it.
// - Arguments travel as the player's wire format carries them: primitives as they are,
//   arrays and objects as copies of their enumerable fields (references to the same object
//   stay shared within a message), dates and XML documents as new ones of the same value,
//   functions as plain objects, clips and fields not at all (undefined).
#include "swf/avm1/clip_object.h"
#include "swf/avm1/lib.h"

#include <QUrl>

namespace swf::avm1::lib {

namespace {

// Deeper structures than this arrive cut off: the copy stops with undefined.
constexpr int kMaxDepth = 256;


QString domainOf(Vm &vm)
{
    // Movies from a web server answer with the server's host; everything else is local.
    DisplayNode *root = vm.root();
    const QUrl url(root ? root->url() : QString());
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url.host().toLower();
    return QStringLiteral("localhost");
}

// The channel a name stands for, in lower case; empty when the name is unusable.
QString channelFor(Vm &vm, const Value &name, bool mayNameDomain)
{
    if (!name.isString() || name.asString().isEmpty())
        return QString();
    const QString n = name.asString();
    if (n.contains(u':'))
        return mayNameDomain ? n.toLower() : QString();
    if (n.startsWith(u'_'))
        return n.toLower();
    return (domainOf(vm) + QLatin1Char(':') + n).toLower();
}

// The channel `o` holds, or an empty string.
QString channelOf(Vm &vm, Object *o)
{
    const auto &channels = vm.lib->localChannels;
    for (auto it = channels.begin(); it != channels.end(); ++it)
        if (it.value() == o)
            return it.key();
    return QString();
}

struct Copier {
    Vm &vm;
    QHash<Object *, Object *> copies;

    Value copy(const Value &v, int depth)
    {
        Object *o = v.asObject();
        if (!o)
            return v;
        if (depth > kMaxDepth || dynamic_cast<ClipObject *>(o))
            return Value();
        if (Object *done = copies.value(o))
            return Value(done);
        LibState &lib = *vm.lib;
        if (inherits(o, lib.dateProto) && o->primitive.isNumber()) {
            Object *d = newOf(vm, lib.dateProto);
            d->primitive = o->primitive;
            copies.insert(o, d);
            return Value(d);
        }
        if (lib.xmlProto && inherits(o, lib.xmlProto)) {
            const QString text = vm.toString(v);
            Object *doc = newOf(vm, lib.xmlProto);
            copies.insert(o, doc);
            if (Property *ctor = lib.xmlProto->findOwn(vm, QStringLiteral("constructor")))
                vm.callValue(ctor->value, Value(doc), {Value(text)});
            return Value(doc);
        }
        auto *array = dynamic_cast<ArrayObject *>(o);
        Object *out = array ? static_cast<Object *>(vm.newArray()) : vm.newObject();
        copies.insert(o, out);
        // Fields go out in the order a for-in loop sees them and are made in that order.
        for (const QString &name : o->enumerate(vm)) {
            const Value field = copy(o->get(vm, name), depth + 1);
            qint32 index = 0;
            if (array && ArrayObject::indexFromName(name, index) && index >= 0)
                static_cast<ArrayObject *>(out)->setAt(index, field);
            else
                out->set(vm, name, field);
        }
        if (array)
            static_cast<ArrayObject *>(out)->setLength(std::max(array->length(), static_cast<ArrayObject *>(out)->length()));
        return Value(out);
    }
};

bool protectedMethod(const QString &name)
{
    // The connection's own methods cannot be called from the other side.
    static const QStringList names = {QStringLiteral("send"), QStringLiteral("connect"), QStringLiteral("close"),
                                      QStringLiteral("allowDomain"), QStringLiteral("allowInsecureDomain"),
                                      QStringLiteral("domain")};
    return names.contains(name, Qt::CaseInsensitive);
}

Value status(Vm &vm, bool delivered)
{
    Object *info = vm.newObject();
    info->set(vm, QStringLiteral("level"), Value(delivered ? QStringLiteral("status") : QStringLiteral("error")));
    return Value(info);
}

} // namespace

void deliverLocalMessages(Vm &vm)
{
    // Messages sent by the handlers that run here wait for the next frame.
    std::vector<LibState::LocalMessage> due;
    due.swap(vm.lib->localMessages);
    for (const LibState::LocalMessage &m : due) {
        Object *receiver = m.reachable ? vm.lib->localChannels.value(m.channel) : nullptr;
        const Value onStatus = m.sender->get(vm, QStringLiteral("onStatus"));
        if (onStatus.isObject())
            vm.callFromHost(onStatus, Value(m.sender), {status(vm, receiver != nullptr)});
        if (!receiver)
            continue;
        const Value fn = receiver->get(vm, m.method);
        if (fn.isObject())
            vm.callFromHost(fn, Value(receiver), m.args);
    }
}

void installLocalConnection(Vm &vm)
{
    Object *proto = defineClass(vm, vm.global, QStringLiteral("LocalConnection"),
                                [](Vm &, Value, const Args &) { return Value(); });
    const int flags = DontEnum | DontDelete;
    proto->defineNative(vm, QStringLiteral("connect"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        const QString channel = channelFor(vm, arg(a, 0), false);
        if (!o || channel.isEmpty() || !channelOf(vm, o).isEmpty() || vm.lib->localChannels.contains(channel))
            return Value(false);
        vm.lib->localChannels.insert(channel, o);
        return Value(true);
    }, flags);
    proto->defineNative(vm, QStringLiteral("close"), [](Vm &vm, Value t, const Args &) {
        if (Object *o = t.asObject()) {
            const QString channel = channelOf(vm, o);
            if (!channel.isEmpty())
                vm.lib->localChannels.remove(channel);
        }
        return Value();
    }, flags);
    proto->defineNative(vm, QStringLiteral("send"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        const QString channel = channelFor(vm, arg(a, 0), true);
        const Value method = arg(a, 1);
        if (!o || channel.isEmpty() || !method.isString() || method.asString().isEmpty()
            || protectedMethod(method.asString()))
            return Value(false);
        LibState::LocalMessage m;
        m.sender = o;
        m.channel = channel;
        m.method = method.asString();
        m.reachable = vm.lib->localChannels.contains(channel);
        Copier copier{vm, {}};
        for (int i = 2; i < a.size(); ++i)
            m.args.append(copier.copy(a[i], 0));
        vm.lib->localMessages.push_back(std::move(m));
        return Value(true);
    }, flags);
    proto->defineNative(vm, QStringLiteral("domain"), [](Vm &vm, Value, const Args &) { return Value(domainOf(vm)); },
                        flags);
}

} // namespace swf::avm1::lib
