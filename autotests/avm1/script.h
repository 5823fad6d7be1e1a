#pragma once
// Expressions and statements for test scripts, on top of the byte-code assembler: a test
// writes `call(path("x"), "appendChild", {path("y")})` where a movie would write
// x.appendChild(y), and runs it on a root timeline in memory.
#include "bytecode.h"
#include "fake_clip.h"
#include "swf/avm1/vm.h"

#include <memory>

namespace avm1test {

enum : int { GetMember = 0x4E, SetMember = 0x4F, SetVariable = 0x1D, CallMethod = 0x52, NewMethod = 0x53,
             CallFunction = 0x3D, NewObject = 0x40, InitArray = 0x42, InitObject = 0x43, Add2 = 0x47,
             Pop = 0x17, TypeOf = 0x44, StrictEquals = 0x66, Delete = 0x3A, Enumerate2 = 0x55, Extends = 0x69,
             Return = 0x3E };

// A value named by a dotted path: a variable and its members.
inline Asm path(const QString &p)
{
    const QStringList parts = p.split(QLatin1Char('.'));
    Asm a;
    a.getVar(parts[0]);
    for (int i = 1; i < parts.size(); ++i)
        a.str(parts[i]).op(GetMember);
    return a;
}

inline Asm num(double d) { return Asm().num(d); }
inline Asm str(const QString &s) { return Asm().str(s); }
inline Asm boolean(bool b) { return Asm().boolean(b); }
inline Asm undef() { return Asm().undef(); }
inline Asm null() { return Asm().null(); }

inline Asm pushArgs(const QList<Asm> &args)
{
    Asm a;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        a.append(*it);
    a.integer(int(args.size()));
    return a;
}

// new <path>(args)
inline Asm make(const QString &ctor, const QList<Asm> &args = {})
{
    Asm a = pushArgs(args);
    const int dot = int(ctor.lastIndexOf(QLatin1Char('.')));
    if (dot < 0)
        return a.str(ctor).op(NewObject);
    return a.append(path(ctor.left(dot))).str(ctor.mid(dot + 1)).op(NewMethod);
}

// obj.method(args), obj given as code that pushes it
inline Asm call(const Asm &obj, const QString &method, const QList<Asm> &args = {})
{
    return pushArgs(args).append(obj).str(method).op(CallMethod);
}
inline Asm callFn(const QString &fn, const QList<Asm> &args = {}) { return pushArgs(args).str(fn).op(CallFunction); }

inline Asm array(const QList<Asm> &items)
{
    Asm a;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        a.append(*it);
    return a.integer(int(items.size())).op(InitArray);
}

// { name: value, ... }
inline Asm object(const QList<QPair<QString, Asm>> &props)
{
    Asm a;
    for (const auto &p : props)
        a.str(p.first).append(p.second);
    return a.integer(int(props.size())).op(InitObject);
}

inline Asm member(const Asm &obj, const QString &name) { return Asm().append(obj).str(name).op(GetMember); }
inline Asm let(const QString &name, const Asm &value) { return Asm().str(name).append(value).op(SetVariable); }
inline Asm setMember(const Asm &obj, const QString &name, const Asm &value)
{
    return Asm().append(obj).str(name).append(value).op(SetMember);
}
// A member of the variable `obj`.
inline Asm setMember(const QString &obj, const QString &name, const Asm &value)
{
    return setMember(Asm().getVar(obj), name, value);
}
// An anonymous function value.
inline Asm fn(const QStringList &params, const Asm &body) { return Asm().function(QString(), params, body); }
inline Asm traceOf(const Asm &value) { return Asm().append(value).trace(); }
inline Asm discard(const Asm &value) { return Asm().append(value).op(Pop); }
inline Asm same(const Asm &a, const Asm &b) { return Asm().append(a).append(b).op(StrictEquals); }

// A root timeline and a machine of one SWF version, collecting what scripts trace.
struct Movie {
    explicit Movie(int version = 8) : vm(version), root(new FakeClip(QString(), nullptr, 10))
    {
        vm.setRoot(root.get());
        vm.onTrace = [this](const QString &s) { traces << s; };
        vm.beginFrame();
    }
    QStringList run(const Asm &code) { return run(code.bytes()); }
    QStringList run(const QByteArray &code)
    {
        traces.clear();
        vm.runBlock(swf::avm1::Code{code, 0, int(code.size())}, root.get());
        return traces;
    }
    swf::avm1::Vm vm;
    std::unique_ptr<FakeClip> root;
    QStringList traces;
};

} // namespace avm1test
