#pragma once
// Shared pieces of the built-in library (the lib_*.cpp files): the state it keeps for the
// movie, and helpers to define classes and read arguments.
#include "swf/avm1/object.h"
#include "swf/avm1/vm.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <functional>
#include <vector>

namespace swf::avm1 {

// How far a load of a file beside the movie has come, kept by the objects that load one
// (XML, LoadVars); -1 while unknown.
struct LoadProgress : HostData {
    double bytesLoaded = -1;
    double bytesTotal = -1;
};

struct LibState {
    // setInterval/setTimeout: each runs `fn` (or obj[method]) with `args` every `interval`
    // milliseconds of the player's clock, a timeout only once.
    struct Timer {
        int id = 0;
        Value fn;
        Value thisVal;
        QString method; // non-empty: called as thisVal[method]
        Args args;
        double interval = 0;
        double due = 0;
        bool once = false;
    };
    std::vector<Timer> timers;
    int nextTimerId = 1;
    double now = 0; // the player's clock as last told (ms)

    // Objects that hear the player's input: Key, Mouse, Stage, Selection.
    Object *key = nullptr;
    Object *mouse = nullptr;
    Object *stage = nullptr;
    Object *selection = nullptr;
    Object *broadcasterInit = nullptr; // AsBroadcaster.initialize
    // Prototypes of the library's classes the natives need to recognise their objects.
    Object *pointProto = nullptr;
    Object *rectangleProto = nullptr;
    Object *matrixProto = nullptr;
    Object *colorTransformProto = nullptr;
    Object *transformProto = nullptr;
    Object *dateProto = nullptr;
    Object *xmlNodeProto = nullptr;
    Object *xmlNodeCtor = nullptr;
    Object *xmlProto = nullptr;
    // Text: the TextField and TextFormat prototypes, and what scripts set on a field that
    // the player does not keep (by the field's node, which lives as long as the engine).
    Object *textFieldProto = nullptr;
    Object *textFormatProto = nullptr;
    struct FieldExtras {
        QString gridFitType = QStringLiteral("pixel");
        QString antiAliasType = QStringLiteral("normal");
        double thickness = 0, sharpness = 0;
        bool mouseWheelEnabled = true;
        Value tabIndex, styleSheet;
        QVector<Value> filters;
    };
    QHash<DisplayNode *, FieldExtras> fieldExtras;
    // Loads asked for during a frame; the player answers them when the next frame begins,
    // as it would once the file had arrived.
    struct PendingLoad {
        Object *target = nullptr;
        QString url;
    };
    std::vector<PendingLoad> loads;
    Object *system = nullptr; // System (useCodepage decides how loaded text is read)
    // Object.registerClass: the constructor for the clips of each exported symbol, by the
    // export name in lower case; and the clips made whose constructor has yet to run.
    QHash<QString, Object *> registeredClasses;
    QHash<DisplayNode *, Object *> pendingConstructors;
    // Clips made before the class of their symbol could be known: the movie's first frame
    // places them before its init actions register anything. They look again when their
    // own events start.
    QSet<DisplayNode *> unclassed;
    // The filter objects a script last gave a clip, with what the clip showed right after:
    // while the clip still shows that, reading its filters gives copies of these (keeping
    // what the stored form cannot hold); once the timeline changes them, they are read anew.
    struct GivenFilters {
        QVector<Value> objects;
        QVector<QByteArray> shown;
    };
    QHash<DisplayNode *, GivenFilters> givenFilters;
    QHash<int, Object *> filterProtos; // by the kind number movies give each filter
    QString stageAlign;
    QString stageScaleMode = QStringLiteral("showAll");
    // LocalConnection: the connection holding each channel (by its qualified name in lower
    // case), and the calls sent this frame, delivered when the next one begins.
    struct LocalMessage {
        Object *sender = nullptr;
        QString channel;
        QString method;
        Args args;
        bool reachable = false; // the channel was held when the call was sent
    };
    QHash<QString, Object *> localChannels;
    std::vector<LocalMessage> localMessages;

    void trace(const std::function<void(Object *)> &mark) const
    {
        for (const Timer &t : timers) {
            for (const Value *v : {&t.fn, &t.thisVal})
                if (Object *o = v->asObject())
                    mark(o);
            for (const Value &v : t.args)
                if (Object *o = v.asObject())
                    mark(o);
        }
        for (const FieldExtras &x : fieldExtras)
            for (const Value *v : {&x.tabIndex, &x.styleSheet})
                if (Object *o = v->asObject())
                    mark(o);
        for (const PendingLoad &l : loads)
            mark(l.target);
        for (const GivenFilters &g : givenFilters)
            for (const Value &v : g.objects)
                if (Object *o = v.asObject())
                    mark(o);
        for (Object *o : filterProtos)
            mark(o);
        for (Object *o : registeredClasses)
            mark(o);
        for (Object *o : pendingConstructors)
            mark(o);
        for (Object *o : localChannels)
            mark(o);
        for (const LocalMessage &m : localMessages) {
            mark(m.sender);
            for (const Value &v : m.args)
                if (Object *o = v.asObject())
                    mark(o);
        }
        for (Object *o : {key, mouse, stage, selection, textFieldProto, textFormatProto, broadcasterInit, pointProto,
                          rectangleProto, matrixProto, colorTransformProto, transformProto, dateProto, xmlNodeProto,
                          xmlNodeCtor, xmlProto, system})
            if (o)
                mark(o);
    }
};

namespace lib {

inline Value arg(const Args &a, int i) { return i < a.size() ? a[i] : Value(); }
inline Value obj(Object *o) { return Value(o); }

// A class whose constructor initialises the object `new` made; its prototype is returned.
// `owner` receives the constructor under `name`.
Object *defineClass(Vm &vm, Object *owner, const QString &name, NativeFunction::Fn init,
                    NativeFunction **ctorOut = nullptr);
// A property read (and written) through native functions, as the built-in objects'
// properties are.
void defineAccessor(Vm &vm, Object *o, const QString &name, NativeFunction::Fn get,
                    NativeFunction::Fn set = {}, int flags = DontEnum);
// Marks every own property so far as not enumerable, as built-ins are.
void hideAll(Vm &vm, Object *o);
// Makes `o` a broadcaster: addListener, removeListener, broadcastMessage and _listeners.
void makeBroadcaster(Vm &vm, Object *o);
// Calls name(args) on every listener of a broadcaster, in the order they were added.
void broadcast(Vm &vm, Object *o, const QString &name, const Args &args = {});
// The display node a clip value points at now, or null.
DisplayNode *nodeOf(const Value &v);
// A new object of a library class (its constructor's prototype), without running the
// constructor.
Object *newOf(Vm &vm, Object *proto);
// Whether proto stands in o's prototype chain. A script can make the chain a circle
// through __proto__, so the walk gives up after a thousand links.
bool inherits(Object *o, Object *proto);
double num(Vm &vm, const Args &a, int i, double dflt = 0);

void installEvents(Vm &vm);
void installGeom(Vm &vm);
void installDate(Vm &vm);
void installArray(Vm &vm);
void installClip(Vm &vm);
// Whether a clip has a press, release, roll or drag handler of its own or of its class: such
// a clip acts as a button for the mouse and the keyboard focus.
bool hasButtonHandler(Vm &vm, Object *clip);
// A clip has just been made: when its symbol has a registered class it takes that class's
// prototype at once, and the constructor waits for runClipConstructor (its construct event,
// or attachMovie once the init object is copied).
void clipMade(Vm &vm, DisplayNode *node);
void runClipConstructor(Vm &vm, DisplayNode *node);
// Gives a clip made earlier the class registered for its symbol since, once.
void classifyClip(Vm &vm, DisplayNode *node);
// The player forgets a clip.
void clipGone(Vm &vm, DisplayNode *node);
void installXml(Vm &vm);
void installText(Vm &vm);
void installTextSnapshot(Vm &vm);
// TextField.StyleSheet, on the TextField constructor (lib_stylesheet.cpp).
void installStyleSheet(Vm &vm, Object *textFieldCtor);
// The player's focus and typing events (lib_text.cpp).
void focusChanged(Vm &vm, DisplayNode *from, DisplayNode *to);
void textInput(Vm &vm, DisplayNode *field);
void installSound(Vm &vm);
// A sound a Sound object started played to its end: its onSoundComplete runs.
void soundFinished(Vm &vm, quint64 instance);
void installLoad(Vm &vm);
void installLocalConnection(Vm &vm);
// Hands the LocalConnection calls sent so far to their receivers; the engine calls it as
// each frame begins.
void deliverLocalMessages(Vm &vm);
void installSystem(Vm &vm);
void installBitmap(Vm &vm);
void installMenu(Vm &vm);
void installFilters(Vm &vm);
// A display object's `filters`: copies of the filter objects it draws with, and the
// assignment (what is not a filter object is left out).
Value filtersOf(Vm &vm, DisplayNode *node);
void setFiltersOf(Vm &vm, DisplayNode *node, const Value &list);
// Runs a filter object over a premultiplied picture as the stage would; false when the
// value is no filter that can be drawn.
bool filterPicture(Vm &vm, const Value &filter, QImage &picture);
void installStageExtras(Vm &vm);
// After the classes: hands out their functions by number.
void installNatives(Vm &vm);

// Asks the player for the file at `url` beside the movie; when it has been read, or could
// not be, target.onData(text or undefined) runs. Answers whether the request was taken.
bool requestLoad(Vm &vm, Object *target, const QString &url);
// The script method load(url) of every class that reads a file into itself: marks the object
// not loaded and asks for the file; answers false without a usable address.
Value loadMethod(Vm &vm, const Value &t, const Args &a);
// Answers the loads asked for so far; the engine calls it as each frame begins.
void deliverLoads(Vm &vm);
// Fills _global with the classes and objects no other part defines; runs last.
void installGlobalsTable(Vm &vm);

} // namespace lib

} // namespace swf::avm1
