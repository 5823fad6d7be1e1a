#pragma once
// Script objects: named properties in creation order with attribute flags, a prototype link,
// and the kinds the interpreter treats specially (functions, arrays, wrappers, clips).
#include "swf/avm1/value.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace swf::avm1 {

class Vm;
class DisplayNode;

enum PropFlag {
    DontEnum = 1, DontDelete = 2, ReadOnly = 4,
    // Version bits ASSetPropFlags can set: the property is invisible to movies of the
    // versions named. Reading it gives undefined, writing it makes a fresh plain property in
    // its place; it is still enumerated, owned and deletable.
    HideBelow6 = 0x80, HideIn6 = 0x100, HideBelow7 = 0x400, HideBelow8 = 0x1000,
    HideBelow9 = 0x2000, HideBelow10 = 0x4000,
};
// Whether a property with these flags is hidden from a movie of this SWF version.
bool hiddenFromVersion(int flags, int swfVersion);

// State a built-in class keeps for one of its objects (an XML node's place in its tree, a
// bitmap's pixels). The class's constructor attaches it to `this`, so an object made by a
// script's subclass gets it too when its constructor calls super().
struct HostData {
    virtual ~HostData() = default;
    // Collector hook: report every script object the state references.
    virtual void trace(const std::function<void(Object *)> &) {}
};

// How many calls of a virtual property's getter and setter are running. Shared so that the
// count survives the slot moving while a call adds or removes properties.
struct AccessorUse {
    int gets = 0;
    int sets = 0;
};

struct Property {
    QString name;
    // For a virtual property, the value it had before addProperty, or the last one written
    // to it: what a read finds when the getter may not run.
    Value value;
    Object *getter = nullptr; // virtual property made by addProperty
    Object *setter = nullptr;
    int flags = 0;
    std::shared_ptr<AccessorUse> use;
};

using Args = QVector<Value>;

class Object {
public:
    enum class Kind { Plain, Function, Array, Boolean, Number, String, Clip, Activation };

    explicit Object(Object *proto, Kind kind = Kind::Plain) : m_proto(proto), m_kind(kind) {}
    virtual ~Object() = default;
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    Kind kind() const { return m_kind; }
    // A plain object built by a Boolean, Number or String constructor through super becomes
    // a wrapper of that value.
    void becomeWrapper(Kind k, const Value &value)
    {
        if (m_kind == Kind::Plain || m_kind == k) {
            m_kind = k;
            primitive = value;
        }
    }
    Object *proto() const { return m_proto; }
    void setProto(Object *p) { m_proto = p; m_protoValue = Value(); }
    // __proto__ is an ordinary slot to scripts: a primitive stored there reads back as
    // itself, though lookups then end at this object.
    void setProtoValue(const Value &v)
    {
        m_proto = v.asObject();
        m_protoValue = m_proto ? Value() : v;
    }

    // Property access through the prototype chain, running virtual getters/setters.
    virtual Value get(Vm &vm, const QString &name);
    virtual void set(Vm &vm, const QString &name, const Value &v);
    virtual bool hasProperty(Vm &vm, const QString &name);
    virtual bool deleteProperty(Vm &vm, const QString &name);
    // Enumerable names, own first then inherited, most recently made first.
    virtual QStringList enumerate(Vm &vm);

    // Own slots without side effects.
    Property *findOwn(Vm &vm, const QString &name);
    void defineOwn(Vm &vm, const QString &name, const Value &v, int flags = 0);
    void defineNative(Vm &vm, const QString &name,
                      std::function<Value(Vm &, Value, const Args &)> fn, int flags = DontEnum);
    const std::vector<Property> &ownProperties() const { return m_props; }
    void setFlags(Vm &vm, const QString &name, int set, int clear);

    // Primitive value of wrapper objects (String, Number, Boolean); undefined otherwise.
    Value primitive;
    std::unique_ptr<HostData> hostData;
    template <class T> T *data() const { return dynamic_cast<T *>(hostData.get()); }

    virtual bool isCallable() const { return false; }
    virtual Value call(Vm &vm, const Value &thisVal, const Args &args);
    // Collector hook: report every object this one references.
    virtual void trace(const std::function<void(Object *)> &mark);

    bool marked = false;

    // Object.watch: a function that sees each assignment to a property and decides the
    // value stored. One per property; the names fold as property names do.
    struct Watch {
        Object *fn = nullptr;
        Value data;
        int depth = 0; // calls of the watcher now running
    };
    // Watchers, getters and setters may re-enter themselves through the same property only
    // this many levels deep; past that the property reads and writes as a plain slot.
    static int accessorDepthLimit(const Vm &vm);
    bool watch(Vm &vm, const QString &name, Object *fn, const Value &data);
    bool unwatch(Vm &vm, const QString &name);

protected:
    // This object's own enumerable names in creation order, skipping (and adding to) `seen`.
    virtual QStringList ownEnumerable(Vm &vm, QSet<QString> &seen);
    // The value an assignment stores once the property's watcher, if any, has seen it.
    // `plain` is set when the watcher is already running as deep as it may: the write then
    // bypasses setters too.
    Value watched(Vm &vm, const QString &name, const Value &v, bool *plain);
    bool watchSaturated(Vm &vm, const QString &name) const;
    // Runs a virtual property's getter for `self`, or gives the slot's own value when the
    // getter may not run (recursion too deep, or the watcher of the name at its limit).
    Value readAccessor(Vm &vm, Property *p, const QString &name);
    // Writes through a virtual property's setter; the slot keeps the value either way.
    void writeAccessor(Vm &vm, Object *owner, Property *p, const QString &name, const Value &v, bool plain);
    std::unique_ptr<QHash<QString, Watch>> m_watches;
    int indexOf(Vm &vm, const QString &name) const;
    void rebuildIndex(Vm &vm);

    Object *m_proto;
    Value m_protoValue; // what __proto__ reads when it holds no object
    Kind m_kind;
    std::vector<Property> m_props;
    QHash<QString, int> m_index; // folded name -> slot
    bool m_foldedCase = false;
};

class NativeFunction : public Object {
public:
    using Fn = std::function<Value(Vm &, Value thisVal, const Args &)>;
    NativeFunction(Object *proto, Fn fn, Fn construct = {})
        : Object(proto, Kind::Function), fn(std::move(fn)), construct(std::move(construct)) {}
    bool isCallable() const override { return true; }
    Value call(Vm &vm, const Value &thisVal, const Args &args) override;
    Fn fn;
    Fn construct; // what `new` runs when it differs from a plain call
    // Whether super(...) reaching this constructor answers the object it set up. The classes
    // whose objects the player makes elsewhere (clips, connections, shared objects) answer
    // undefined instead.
    bool superAnswersThis = true;
};

// `super` inside a function: the function's `this`, and its home: the prototype of `this`
// for a function called as a method or constructor, and for one called through super the
// prototype it was found on. super.x reads from the prototype above the home; super(...)
// runs the home's __constructor__ on the same `this`, with the prototype above as its home;
// super.m(...) runs m, found above the home, on the same `this`, with the prototype m was
// found on as its home.
class SuperObject : public Object {
public:
    SuperObject(Object *above, Object *thisObj, Object *home, bool homeIsThisProto = false)
        : Object(above), thisObj(thisObj), home(home), homeIsThisProto(homeIsThisProto) {}
    // super stands for the prototype above: its __proto__ is that one's prototype.
    Value get(Vm &vm, const QString &name) override;
    Object *thisObj;
    Object *home;
    // The home was `this`'s prototype when the function began: super(...) then asks `this`
    // again, as the script may have changed its __proto__ since.
    bool homeIsThisProto = false;
    void trace(const std::function<void(Object *)> &mark) override
    {
        Object::trace(mark);
        if (thisObj)
            mark(thisObj);
        if (home)
            mark(home);
    }
};

struct ConstantPool {
    QVector<QString> strings;
};

// A function written in the movie: its byte code, parameter list and the scope it closes over.
class ScriptFunction : public Object {
public:
    ScriptFunction(Object *proto) : Object(proto, Kind::Function) {}
    bool isCallable() const override { return true; }
    Value call(Vm &vm, const Value &thisVal, const Args &args) override;
    void trace(const std::function<void(Object *)> &mark) override;

    QString name;
    QByteArray code; // shared with the movie's bytes; body = [start, start + length)
    int start = 0;
    int length = 0;
    int swfVersion = 0;
    bool isFunction2 = false;
    int registerCount = 4;
    quint16 flags = 0;
    struct Param { int reg; QString name; };
    QVector<Param> params;
    std::vector<Object *> scope;   // captured scope chain, outermost first
    DisplayNode *baseClip = nullptr; // the timeline the function was made on
    Object *baseClipObject = nullptr;
    std::shared_ptr<ConstantPool> pool;
};

// An array is an ordinary object whose elements are properties named by their index (with
// flags, enumerable and deletable like any other), plus a 32-bit signed length. Writing a
// property whose name reads as an index at or past the length moves the length to one past
// it (wrapping); setting the length lower deletes the elements from there up.
class ArrayObject : public Object {
public:
    explicit ArrayObject(Object *proto) : Object(proto, Kind::Array) {}
    Value get(Vm &vm, const QString &name) override;
    void set(Vm &vm, const QString &name, const Value &v) override;
    bool hasProperty(Vm &vm, const QString &name) override;

    qint32 length() const { return m_length; }
    // The element stored at i, without running getters; undefined for a hole.
    Value at(qint32 i) const;
    void setLength(qint32 n);
    // Deletes the elements in [from, to) at once (those marked DontDelete stay).
    void removeElements(qint32 from, qint32 to);
    void push(const Value &v) { setAt(m_length, v); }
    // Stores an element directly (no watcher or setter), growing the length as needed.
    void setAt(qint32 i, const Value &v);
    // Elements 0 .. length-1 (holes as undefined), capped for huge sparse arrays.
    std::vector<Value> items() const;

    // The index a property name stands for: an optional minus and decimal digits, read into
    // a 32-bit integer that wraps. Other names are no index.
    static bool indexFromName(const QString &name, qint32 &out);
    // Loops over elements stop here so a script cannot make one run for hours.
    static constexpr qint32 kMaxLoop = 4'000'000;

private:
    qint32 m_length = 0;
};

} // namespace swf::avm1
