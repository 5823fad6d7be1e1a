// The library's shared helpers, AsBroadcaster and the objects that hear the player: Key,
// Mouse, Stage, and the timers of setInterval and setTimeout.
#include "swf/avm1/clip_object.h"
#include "swf/avm1/host.h"
#include "swf/avm1/lib.h"

#include <algorithm>
#include <cmath>

namespace swf::avm1 {

namespace lib {

// Ties constructor and prototype to each other and returns the prototype, to which the caller adds
// the methods. Without an owner the class gets no name scripts could find it by; ctorOut is for
// callers that also want to put functions on the constructor itself.
Object *defineClass(Vm &vm, Object *owner, const QString &name, NativeFunction::Fn init, NativeFunction **ctorOut)
{
    Object *proto = vm.newObject();
    NativeFunction *ctor = vm.newNative(std::move(init));
    ctor->defineOwn(vm, QStringLiteral("prototype"), Value(proto), DontEnum | DontDelete);
    proto->defineOwn(vm, QStringLiteral("constructor"), Value(static_cast<Object *>(ctor)), DontEnum);
    proto->defineOwn(vm, QStringLiteral("__constructor__"), Value(static_cast<Object *>(ctor)), DontEnum);
    if (owner)
        owner->defineOwn(vm, name, Value(static_cast<Object *>(ctor)), DontEnum);
    if (ctorOut)
        *ctorOut = ctor;
    return proto;
}

void defineAccessor(Vm &vm, Object *o, const QString &name, NativeFunction::Fn get, NativeFunction::Fn set, int flags)
{
    // The property is first defined with no value so that there is a slot to hang the getter and
    // setter on; findOwn's result is used without a check because of this.
    o->defineOwn(vm, name, Value(), flags);
    Property *p = o->findOwn(vm, name);
    p->getter = vm.newNative(std::move(get));
    // A property without a setter ignores writes.
    p->setter = vm.newNative(set ? std::move(set) : NativeFunction::Fn([](Vm &, Value, const Args &) { return Value(); }));
}

// Covers the properties the object has at the time of the call, so it belongs after the last
// definition.
void hideAll(Vm &vm, Object *o)
{
    for (const Property &p : o->ownProperties())
        o->setFlags(vm, p.name, DontEnum, 0);
}

// Null for a value that is not a clip object, and for one whose live() gives none, so callers must
// check.
DisplayNode *nodeOf(const Value &v)
{
    if (auto *c = dynamic_cast<ClipObject *>(v.asObject()))
        return c->live();
    return nullptr;
}

bool inherits(Object *o, Object *proto)
{
    // The object itself is not compared, only its chain of prototypes. The guard ends the walk
    // after 1000 steps, since scripts can tie a chain into a loop.
    int guard = 0;
    for (Object *p = o ? o->proto() : nullptr; p && proto && guard < 1000; p = p->proto(), ++guard)
        if (p == proto)
            return true;
    return false;
}

// No constructor runs here, so whoever asks for the object must fill in the state its methods
// expect.
Object *newOf(Vm &vm, Object *proto)
{
    Object *o = vm.newObject();
    o->setProto(proto);
    return o;
}

// An argument given as undefined takes the default just like a missing one, whereas null is
// converted.
double num(Vm &vm, const Args &a, int i, double dflt)
{
    return i < a.size() && !a[i].isUndefined() ? vm.toNumber(a[i]) : dflt;
}

namespace {

// Listeners are compared as the player compares them: the same object, or the same
// primitive, with null and undefined counting as one.
bool sameListener(Vm &vm, const Value &a, const Value &b)
{
    if (a.isNullish() && b.isNullish())
        return true;
    return vm.strictEquals(a, b);
}

// The list is looked up by name at each call, so a script that puts something other than an array
// in _listeners switches off adding, removing and sending.
ArrayObject *listenersOf(Vm &vm, const Value &t)
{
    Object *o = t.asObject();
    return o ? dynamic_cast<ArrayObject *>(o->get(vm, QStringLiteral("_listeners")).asObject()) : nullptr;
}

// Declared ahead because addListener calls it.
Value removeListener(Vm &vm, Value t, const Args &a);

// A listener added again moves to the end of the list.
Value addListener(Vm &vm, Value t, const Args &a)
{
    ArrayObject *list = listenersOf(vm, t);
    if (!list)
        return Value(true);
    // Removing first means a listener added twice has one entry, not two, and would not get each
    // message twice.
    removeListener(vm, t, a);
    list->push(arg(a, 0));
    return Value(true);
}

Value removeListener(Vm &vm, Value t, const Args &a)
{
    ArrayObject *list = listenersOf(vm, t);
    if (!list)
        return Value(false);
    const Value l = arg(a, 0);
    // Searches a copy and stops at the first match, so a double entry a script pushed by hand
    // loses only one.
    std::vector<Value> items = list->items();
    for (size_t i = 0; i < items.size(); ++i) {
        if (sameListener(vm, items[i], l)) {
            items.erase(items.begin() + qsizetype(i));
            // The same array object is emptied and filled again, so a script holding on to
            // _listeners still sees the current list.
            list->setLength(0);
            for (const Value &v : items)
                list->push(v);
            return Value(true);
        }
    }
    return Value(false);
}

// Whether there were listeners to send to.
bool broadcastTo(Vm &vm, const Value &t, const QString &name, const Args &args, bool fromHost)
{
    ArrayObject *list = listenersOf(vm, t);
    if (!list)
        return false;
    // Listeners added or removed by a handler take effect from the next message.
    const std::vector<Value> items = list->items();
    for (const Value &l : items) {
        // A primitive in the list is turned into an object just to look up the handler; the
        // handler is still called with the listener as it was stored.
        Object *o = vm.toObject(l);
        if (!o)
            continue;
        // A message with an empty name calls the listener itself, as a method call with
        // an empty name does.
        const Value fn = name.isEmpty() ? Value(o) : o->get(vm, name);
        if (!fn.isObject() || !fn.asObject()->isCallable())
            continue;
        // fromHost is true for messages from broadcast(), which C++ code calls, and false for a
        // script's own broadcastMessage.
        if (fromHost)
            vm.callFromHost(fn, l, args);
        else
            vm.callValue(fn, l, args);
    }
    // Tells whether the list had entries, not whether a handler was found: one listener without
    // the method still gives true.
    return !items.empty();
}

Value broadcastMessage(Vm &vm, Value t, const Args &a)
{
    if (a.isEmpty())
        return Value();
    // The first argument is the message's name and the rest go to the handlers. The answer is true
    // or undefined, never false.
    return broadcastTo(vm, t, vm.toString(a[0]), a.mid(1), false) ? Value(true) : Value();
}

} // namespace

void makeBroadcaster(Vm &vm, Object *o)
{
    // Depends on AsBroadcaster being defined already. Its methods are copied as they are at this
    // moment, so a later change to AsBroadcaster does not reach objects set up before it.
    Object *ab = vm.global->get(vm, QStringLiteral("AsBroadcaster")).asObject();
    if (!ab || !o)
        return;
    for (const char *n : {"addListener", "removeListener", "broadcastMessage"})
        o->defineOwn(vm, QString::fromLatin1(n), ab->get(vm, QString::fromLatin1(n)), DontEnum);
    // The list is always a new one, so initialising an object again drops the listeners it had.
    o->defineOwn(vm, QStringLiteral("_listeners"), Value(static_cast<Object *>(vm.newArray())), DontEnum);
}

void broadcast(Vm &vm, Object *o, const QString &name, const Args &args)
{
    if (o)
        broadcastTo(vm, Value(o), name, args, true);
}

namespace {

// setInterval(fn, ms, args...) or setInterval(obj, "method", ms, args...). Anything else, or
// no interval, sets nothing and answers undefined.
Value addTimer(Vm &vm, const Args &a, bool once)
{
    LibState &st = *vm.lib;
    LibState::Timer t;
    int rest = 0;
    Object *first = arg(a, 0).asObject();
    // A callable first argument selects the function form, even if a method name follows it.
    if (first && first->isCallable()) {
        if (a.size() < 2 || a[1].isUndefined())
            return Value();
        t.fn = a[0];
        t.interval = vm.toNumber(a[1]);
        // The index of the first argument meant for the handler: setInterval(obj, "move", 50, 7,
        // 8) ends with rest at 3 and passes on 7 and 8.
        rest = 2;
    } else if (first) {
        // The method is named by its text (null names "null"); a number or a boolean in its
        // place sets nothing.
        if (a.size() < 2 || a[1].isUndefined() || a[1].isNumber() || a[1].isBool())
            return Value();
        t.thisVal = a[0];
        t.method = vm.toString(a[1]);
        if (a.size() < 3 || a[2].isUndefined()) {
            return Value();
        }
        t.interval = vm.toNumber(a[2]);
        rest = 3;
    } else {
        return Value();
    }
    // Zero is stored as it is; for repeats, runTimers puts at least 1 ms between two due times.
    if (std::isnan(t.interval) || t.interval < 0)
        t.interval = 0;
    t.args = a.mid(rest);
    t.once = once;
    t.id = st.nextTimerId++;
    // Counts from the time last given to runTimers, not from a clock read here, so timers set in
    // the same turn share one starting point.
    t.due = st.now + t.interval;
    st.timers.push_back(t);
    return Value(double(t.id));
}

Value clearTimer(Vm &vm, const Args &a)
{
    LibState &st = *vm.lib;
    // Compared as a double, so an argument that converts to NaN matches no timer. Both clear
    // functions come here, so either one also stops what the other kind set.
    const double id = vm.toNumber(arg(a, 0));
    st.timers.erase(std::remove_if(st.timers.begin(), st.timers.end(), [id](const LibState::Timer &t) { return t.id == id; }),
                    st.timers.end());
    return Value();
}

// Stage.align keeps the edges it recognises, in a fixed order.
QString alignOf(const QString &s)
{
    const QString u = s.toUpper();
    QString out;
    // Letters are looked for anywhere in the text, and the loop decides their order: "rt" gives
    // "TR", and "bottomLeft" gives "LTB", its T coming from the word bottom.
    for (QChar c : {u'L', u'T', u'R', u'B'})
        if (u.contains(c))
            out += c;
    return out;
}

} // namespace

void installEvents(Vm &vm)
{
    Object *g = vm.global;
    LibState &st = *vm.lib;

    // ---- AsBroadcaster
    NativeFunction *ab = vm.newNative([](Vm &, Value, const Args &) { return Value(); },
                                      [](Vm &vm, Value, const Args &) { return Value(vm.newObject()); });
    // Must come before the first makeBroadcaster call below, which finds this object by its global
    // name and does nothing without it.
    g->defineOwn(vm, QStringLiteral("AsBroadcaster"), Value(static_cast<Object *>(ab)), DontEnum);
    ab->defineNative(vm, QStringLiteral("addListener"), addListener);
    ab->defineNative(vm, QStringLiteral("removeListener"), removeListener);
    ab->defineNative(vm, QStringLiteral("broadcastMessage"), broadcastMessage);
    ab->defineNative(vm, QStringLiteral("initialize"), [](Vm &vm, Value, const Args &a) {
        makeBroadcaster(vm, arg(a, 0).asObject());
        return Value();
    });

    // ---- timers
    g->defineNative(vm, QStringLiteral("setInterval"), [](Vm &vm, Value, const Args &a) { return addTimer(vm, a, false); });
    g->defineNative(vm, QStringLiteral("setTimeout"), [](Vm &vm, Value, const Args &a) { return addTimer(vm, a, true); });
    g->defineNative(vm, QStringLiteral("clearInterval"), [](Vm &vm, Value, const Args &a) { return clearTimer(vm, a); });
    g->defineNative(vm, QStringLiteral("clearTimeout"), [](Vm &vm, Value, const Args &a) { return clearTimer(vm, a); });

    // ---- Key
    Object *key = vm.newObject();
    // Kept here as well, so C++ code still reaches this object when a script replaces the global
    // name; the same goes for Mouse and Stage below.
    st.key = key;
    g->defineOwn(vm, QStringLiteral("Key"), Value(key), DontEnum);
    makeBroadcaster(vm, key);
    static const std::pair<const char *, int> keys[] = {
        {"ALT", 18}, {"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40},
        {"END", 35}, {"ENTER", 13}, {"ESCAPE", 27}, {"HOME", 36}, {"INSERT", 45}, {"LEFT", 37},
        {"PGDN", 34}, {"PGUP", 33}, {"RIGHT", 39}, {"SHIFT", 16}, {"SPACE", 32}, {"TAB", 9}, {"UP", 38}};
    for (const auto &[name, code] : keys)
        key->defineOwn(vm, QString::fromLatin1(name), Value(double(code)), DontEnum | DontDelete | ReadOnly);
    key->defineNative(vm, QStringLiteral("isDown"), [](Vm &vm, Value, const Args &a) {
        // Without an argument the key asked about is -1, and without a host no key is down.
        return Value(vm.host && vm.host->isKeyDown(int(num(vm, a, 0, -1))));
    });
    key->defineNative(vm, QStringLiteral("isToggled"), [](Vm &, Value, const Args &) { return Value(false); });
    key->defineNative(vm, QStringLiteral("getCode"), [](Vm &vm, Value, const Args &) {
        return Value(double(vm.host ? vm.host->lastKeyCode() : 0));
    });
    key->defineNative(vm, QStringLiteral("getAscii"), [](Vm &vm, Value, const Args &) {
        return Value(double(vm.host ? vm.host->lastKeyAscii() : 0));
    });

    // ---- Mouse
    Object *mouse = vm.newObject();
    st.mouse = mouse;
    g->defineOwn(vm, QStringLiteral("Mouse"), Value(mouse), DontEnum);
    makeBroadcaster(vm, mouse);
    // show() and hide() answer whether the pointer was showing before.
    mouse->defineNative(vm, QStringLiteral("show"), [](Vm &vm, Value, const Args &) {
        if (vm.host)
            vm.host->setMouseVisible(true);
        return Value(1.0);
    });
    mouse->defineNative(vm, QStringLiteral("hide"), [](Vm &vm, Value, const Args &) {
        if (vm.host)
            vm.host->setMouseVisible(false);
        return Value(0.0);
    });

    // ---- Stage
    Object *stage = vm.newObject();
    st.stage = stage;
    g->defineOwn(vm, QStringLiteral("Stage"), Value(stage), DontEnum);
    makeBroadcaster(vm, stage);
    // Read from the host at each access, so a resized stage shows at once. No setter is given, so
    // writes do nothing.
    defineAccessor(vm, stage, QStringLiteral("width"), [](Vm &vm, Value, const Args &) {
        return Value(vm.host ? std::round(vm.host->stageSize().width()) : 0.0);
    });
    defineAccessor(vm, stage, QStringLiteral("height"), [](Vm &vm, Value, const Args &) {
        return Value(vm.host ? std::round(vm.host->stageSize().height()) : 0.0);
    });
    defineAccessor(
        vm, stage, QStringLiteral("align"), [](Vm &vm, Value, const Args &) { return Value(vm.lib->stageAlign); },
        [](Vm &vm, Value, const Args &a) {
            // The cleaned-up form is what gets stored: a script that writes "tl" reads back "LT".
            vm.lib->stageAlign = alignOf(vm.toString(arg(a, 0)));
            return Value();
        });
    defineAccessor(
        vm, stage, QStringLiteral("scaleMode"), [](Vm &vm, Value, const Args &) { return Value(vm.lib->stageScaleMode); },
        [](Vm &vm, Value, const Args &a) {
            // A mode the player does not know sets the default one.
            const QString s = vm.toString(arg(a, 0));
            // Case is ignored in the comparison but the table's spelling is stored, so "NOSCALE"
            // reads back as "noScale".
            QString mode = QStringLiteral("showAll");
            for (const char *m : {"showAll", "exactFit", "noBorder", "noScale"})
                if (s.compare(QLatin1String(m), Qt::CaseInsensitive) == 0)
                    mode = QString::fromLatin1(m);
            vm.lib->stageScaleMode = mode;
            return Value();
        });
    stage->defineOwn(vm, QStringLiteral("showMenu"), Value(true), DontEnum);
}

} // namespace lib

void Vm::initLibrary()
{
    // Has to exist before the first install function, since they store prototypes and objects in
    // it. Order matters between them too: installFilters looks up the global flash object and the
    // clip prototype, and leaves out what depends on one that is not there.
    lib = std::make_unique<LibState>();
    lib::installEvents(*this);
    lib::installGeom(*this);
    lib::installDate(*this);
    lib::installArray(*this);
    lib::installClip(*this);
    lib::installXml(*this);
    lib::installSound(*this);
    lib::installLoad(*this);
    lib::installLocalConnection(*this);
    lib::installSystem(*this);
    lib::installBitmap(*this);
    lib::installText(*this);
    lib::installMenu(*this);
    lib::installFilters(*this);
    lib::installStageExtras(*this);
    lib::installNatives(*this);
    lib::installGlobalsTable(*this); // keep last: it only fills in what the others left out
}

void Vm::runTimers(double nowMs)
{
    LibState &st = *lib;
    // Set before any handler runs, so that a timer made by a handler is due its interval after
    // this turn.
    st.now = nowMs;
    // Each timer that is due runs once; the one due first runs first. A timer set or
    // cleared by another's handler counts from the next turn.
    std::vector<LibState::Timer> due;
    // The due timers are copied out because handlers may add to or erase from st.timers, which
    // would break a loop over it.
    for (const LibState::Timer &t : st.timers)
        if (t.due <= nowMs)
            due.push_back(t);
    // Stable, so timers due at the same moment run in the order they were set.
    std::stable_sort(due.begin(), due.end(), [](const auto &a, const auto &b) { return a.due < b.due; });
    for (const LibState::Timer &t : due) {
        // Searched again by id: an earlier handler of this turn may have cleared the timer or made
        // the vector move its elements.
        auto it = std::find_if(st.timers.begin(), st.timers.end(), [&t](const LibState::Timer &x) { return x.id == t.id; });
        if (it == st.timers.end())
            continue;
        // The list is brought up to date before the handler is called. The handler can then clear
        // its own timer, and the iterator is not used after script code has run.
        if (t.once) {
            st.timers.erase(it);
        } else {
            // The next run counts from now when the player fell behind, so a slow frame
            // does not make an interval fire in bursts.
            it->due = t.due + std::max(t.interval, 1.0);
            // Adding to the old due time keeps the beat: an interval of 50 due at 100 and run at
            // 120 is next due at 150. Run only at 300, it would be due at 150 again, so it is set
            // to 350 instead.
            if (it->due <= nowMs)
                it->due = nowMs + std::max(t.interval, 1.0);
        }
        if (!t.method.isEmpty()) {
            Object *o = toObject(t.thisVal);
            // The method is looked up at each run, so a replaced one is used from then on. If it
            // is missing, this run is skipped but an interval stays set.
            const Value fn = o ? o->get(*this, t.method) : Value();
            if (fn.isObject() && fn.asObject()->isCallable())
                callFromHost(fn, t.thisVal, t.args);
        } else {
            callFromHost(t.fn, Value(), t.args);
        }
    }
}

} // namespace swf::avm1
