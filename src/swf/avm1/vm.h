#pragma once
// The ActionScript 1/2 virtual machine: heap, built-in objects, conversions and the
// byte-code interpreter. One per loaded movie.
#include "swf/avm1/display.h"
#include "swf/avm1/object.h"

#include <QElapsedTimer>
#include <QHash>
#include <functional>
#include <memory>
#include <vector>

namespace swf::avm1 {

class ClipObject;
class Host;
struct LibState;

// A value thrown by the movie's own Throw action, unwinding through native calls.
struct ScriptThrow {
    Value value;
};
// The script ran past its budget, recursed too deep or hit a fatal condition: every
// running script of this turn stops.
struct ScriptAbort {
    QString reason;
    bool budget = true; // false: only the running action list ends (deep recursion)
};

struct Budget {
    qint64 maxActions = 1000000; // per frame of the movie: a loop over a few thousand items fits
    qint64 maxMillis = 2000;     // per frame of the movie
};

class Vm {
public:
    explicit Vm(int swfVersion);
    ~Vm();
    Vm(const Vm &) = delete;
    Vm &operator=(const Vm &) = delete;

    int swfVersion() const { return m_version; }
    // Frame code of a SWF 4 movie keeps SWF 4 rules; functions in it (which SWF 4 could not
    // have written) run by SWF 5 rules.
    bool swf4Mode() const;
    QString fold(const QString &name) const { return m_version >= 7 ? name : name.toLower(); }
    bool sameName(const QString &a, const QString &b) const
    {
        return m_version >= 7 ? a == b : a.compare(b, Qt::CaseInsensitive) == 0;
    }

    // ---- heap ----
    template <class T, class... A> T *make(A &&...a)
    {
        auto *o = new T(std::forward<A>(a)...);
        m_heap.push_back(o);
        ++m_allocSinceGc;
        return o;
    }
    Object *newObject() { return make<Object>(objectProto); }
    ArrayObject *newArray() { return make<ArrayObject>(arrayProto); }
    NativeFunction *newNative(NativeFunction::Fn fn, NativeFunction::Fn construct = {});
    // Frees what no root reaches. Only between scripts: native frames hold raw pointers.
    void collectGarbage();
    size_t heapSize() const { return m_heap.size(); }

    Object *global = nullptr;
    Object *objectProto = nullptr;
    Object *functionProto = nullptr;
    Object *arrayProto = nullptr;
    Object *stringProto = nullptr;
    Object *numberProto = nullptr;
    Object *booleanProto = nullptr;
    Object *clipProto = nullptr;
    Object *errorProto = nullptr;
    // The built-in Boolean, Number and String constructors, whatever the movie later puts
    // in _global under those names.
    Object *wrapperCtors[3] = {};

    // ---- conversions ----
    Value toPrimitive(const Value &v, bool preferString = false);
    double toNumber(const Value &v);
    QString toString(const Value &v);
    bool toBool(const Value &v);
    Object *toObject(const Value &v); // wrappers for primitives; null for null/undefined
    // What a primitive becomes when used as an object: `v` itself while _global holds the
    // built-in wrapper class, an object the movie's replacement builds, or undefined when
    // there is nothing to build it with. Objects and null/undefined come back unchanged.
    Value boxed(const Value &v);
    QString typeOf(const Value &v);
    bool looseEquals(const Value &a, const Value &b);
    bool strictEquals(const Value &a, const Value &b);
    // The SWF 5+ "<": undefined when either side is NaN.
    Value lessThan(const Value &a, const Value &b);
    // a < b, or a > b with `greater`; operands are converted left to right.
    Value compare(const Value &a, const Value &b, bool greater);
    double objectNumber(Object *o) const;

    // ---- calls ----
    Value callValue(const Value &fn, const Value &thisVal, const Args &args);
    Value callMethod(const Value &obj, const QString &name, const Args &args);
    Value construct(const Value &ctor, const Args &args);
    Value callMethodOn(const Value &obj, const QString &name, const Args &args);
    // getMember on a value already boxed: a primitive here reads its built-in prototype.
    Value memberOf(const Value &obj, const QString &name);
    bool instanceOf(const Value &obj, const Value &ctor);
    // Whether the interfaces listed on `proto` (and the ones they extend) include `iface`.
    bool implementsInterface(Object *proto, Object *iface, int depth);
    Value makeSuper(Object *thisObj, Object *home, bool homeIsThisProto = false);
    // The object on `o`'s prototype chain that holds `name` itself, or null.
    Object *holderOf(Object *o, const QString &name);
    // The home the next script function called runs with (see SuperObject); taken by that
    // call, cleared by any native one. Null: the prototype of its `this`.
    Object *nextHome = nullptr;
    // super(...) of a SuperObject.
    Value callSuper(const Value &super, const Args &args);
    // The object a super(...) call is building while the constructor above runs: a native
    // Boolean, Number or String constructor reached that way makes it a wrapper of its value.
    Object *superTarget = nullptr;
    qint64 msSinceStart() const { return m_started.elapsed(); }
    void duplicateClip(DisplayNode *from, const QString &source, const QString &name, double depth);
    void removeClip(DisplayNode *from, const Value &target);
    Value getMember(const Value &obj, const QString &name);
    void setMember(const Value &obj, const QString &name, const Value &v);

    // ---- running the movie's code ----
    // Runs one action block on a timeline. Throws nothing: script errors end the block, a
    // budget overrun aborts it and is recorded.
    void runBlock(const Code &code, DisplayNode *target);
    // Starts the per-frame budget; called by the engine before each frame's scripts.
    void beginFrame();
    bool budgetExceeded() const { return m_budgetHit; }
    void setBudget(Budget b) { m_budget = b; }
    int unsupportedActions() const { return m_unsupported; }
    void countUnsupported() { ++m_unsupported; }

    // ---- display list ----
    void setRoot(DisplayNode *root) { m_root = root; }
    DisplayNode *root() const { return m_root; }
    Value clipValue(DisplayNode *node);
    ClipObject *clipObject(DisplayNode *node);
    ClipObject *existingClipObject(DisplayNode *node) const { return m_clips.value(node, nullptr); }
    // An exception no script caught: the player logs it.
    void reportUncaught(const Value &v);
    // Runs obj[name]() as an event handler, if the movie set one.
    void callHandler(Object *obj, const QString &name, const Args &args = {});
    // A call the player starts (a timer, a listener): errors and overruns end it here.
    Value callFromHost(const Value &fn, const Value &thisVal, const Args &args);
    // A variable or path as a frame script on `scope` would read it.
    Value readVariable(DisplayNode *scope, const QString &name);
    // The same from a built-in function: as the script that called it reads it (nothing
    // when no script runs).
    Value readVariableHere(const QString &name);
    void nodeRemoved(DisplayNode *node);
    DisplayNode *resolveTarget(DisplayNode *from, const QString &path);
    QString targetPath(DisplayNode *node, bool slash) const;
    // A level name ("_level0", "_flash0"): the player reads the level number from the digits
    // after the prefix and ignores whatever follows them. Only level 0, the movie, exists.
    bool levelName(const QString &name, qint32 *level) const;
    bool isLevelZero(const QString &name) const;
    // Player-wide settings that scripts read and write through any clip.
    int quality = 2; // 0 low, 1 medium, 2 high, 3 best
    bool focusRect = true;
    int soundBufTime = 5;

    // ---- host ----
    std::function<void(const QString &)> onTrace;
    // url, window target, method (0 none, 1 GET, 2 POST)
    std::function<void(const QString &, const QString &, int)> onGetUrl;
    std::function<void(const QString &)> onAbort; // told once per overrun
    // What the player offers the built-in library (stage, keyboard, mouse, local files);
    // null when the interpreter runs without a player.
    Host *host = nullptr;

    // ---- the built-in library of the lib_*.cpp files ----
    std::unique_ptr<LibState> lib;
    // Runs the intervals and timeouts that are due at `nowMs` on the player's clock.
    void runTimers(double nowMs);

    // ---- interpreter internals used by built-ins ----
    struct Activation;
    Value runFunction(ScriptFunction *fn, const Value &thisVal, const Args &args, Object *callee);
    void tick(); // one action executed: budget check
    int callDepth = 0;
    // Nested calls a script may make; the movie's ScriptLimits tag can lower or raise it.
    int maxRecursion = 256;
    // Built-in functions nested in one another (valueOf asking toString asking valueOf...);
    // such a loop ends like a script recursing too deep instead of exhausting the stack.
    int nativeDepth = 0;
    Activation *current = nullptr;
    qint64 actionsThisFrame() const { return m_actions; }

private:
    friend class Interpreter;
    void initBuiltins();
    void initClipBuiltins();
    void initLibrary();
    void execute(Activation &act);

    int m_version;
    std::vector<Object *> m_heap;
    size_t m_allocSinceGc = 0;
    DisplayNode *m_root = nullptr;
    QHash<DisplayNode *, ClipObject *> m_clips;
    Budget m_budget;
    qint64 m_actions = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_started;
    bool m_budgetHit = false;
    bool m_abortReported = false;
    int m_unsupported = 0;
};

} // namespace swf::avm1

namespace swf::avm1 {

// One running piece of byte code: a frame's actions or a function body.
struct Vm::Activation {
    Code code;
    int pc = 0;
    int end = 0;
    int version = 0;
    std::vector<Value> regs;
    // Registers past a function's own count are the caller's.
    Activation *regParent = nullptr;
    Value *reg(int i)
    {
        Activation *act = this;
        for (int guard = 0; act && guard < 300; ++guard) {
            if (i < int(act->regs.size()))
                return &act->regs[size_t(i)];
            act = act->regParent;
        }
        return nullptr;
    }
    std::vector<Object *> scope; // [0] = _global, [1] = the timeline, then with-objects/locals
    Value thisVal;
    bool thisIsTimeline = false; // `this` was preloaded or suppressed (DefineFunction2)
    DisplayNode *target = nullptr;     // what SetTarget points at
    DisplayNode *baseTarget = nullptr; // the timeline the code belongs to
    std::shared_ptr<ConstantPool> pool;
    std::vector<Value> stack;
    Object *locals = nullptr; // the function's own variables; null for frame actions
    Object *callee = nullptr;
    Object *arguments = nullptr;
    Value result;
    bool returned = false;
    struct With { int end; size_t scopeSize; };
    std::vector<With> withs;
    struct Try {
        int tryEnd, catchStart, catchEnd, finallyStart, finallyEnd;
        bool hasCatch, hasFinally, catchInRegister;
        int catchReg;
        QString catchName;
        int state = 0; // 0 in try, 1 in catch, 2 in finally
        bool pending = false;
        Value pendingValue;
        size_t scopeSize;
        size_t withCount;
        size_t stackSize; // values on the stack when the try began
    };
    std::vector<Try> tries;
    Activation *parent = nullptr;
};

} // namespace swf::avm1
