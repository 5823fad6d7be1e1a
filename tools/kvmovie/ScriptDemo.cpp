#include "ScriptDemo.h"
#include "ActionAsm.h"
#include "Scene.h"

namespace kvm {

namespace {

enum : uint8_t {
    Trace = 0x26, Add2 = 0x47, Less2 = 0x48, Equals2 = 0x49, NewObject = 0x40, InitObject = 0x43,
    CallFunction = 0x3D, Return = 0x3E, Extends = 0x69, Increment = 0x50, DefineLocal = 0x3C
};

// obj.name as a value on the stack, obj being a variable (or "this").
void member(ActionAsm& a, const QString& obj, const QString& name)
{
    a.pushString(obj).getVariable().pushString(name).getMember();
}

// The script of the movie's only frame, written as the authoring tool would compile:
//
//   class Mover { var clip; function Mover(c) { clip = c; }
//                 function step() { clip._x = clip._x + 10; return clip._x; } }
//   class Ball extends Mover { function Ball(c) { super(c); }
//                 function step() { trace("ball at " + super.step()); } }
//   _root.createEmptyMovieClip("canvas", 1);   // a framed box drawn by script
//   canvas.lineStyle(2, 0x336699, 100); canvas.beginFill(0xFFCC00, 100);
//   canvas.moveTo(0, 0); canvas.lineTo(100, 0); canvas.curveTo(120, 25, 100, 50);
//   canvas.lineTo(0, 50); canvas.endFill();
//   trace("canvas " + canvas._width + "x" + canvas._height);
//   var ball = new Ball(_root.attachMovie("dot", "ball_mc", 2));
//   var keys = new Object();
//   keys.onKeyDown = function () { trace("key " + Key.getCode()); if (Key.getCode() == 39) ball.step(); };
//   Key.addListener(keys);
//   var ticks = 0;
//   var id = setInterval(function () { ticks++; trace("tick " + ticks);
//                                      if (ticks == 3) { clearInterval(id); trace("done"); } }, 100);
//   stop();
std::vector<uint8_t> script()
{
    ActionAsm a;
    // Mover
    {
        ActionAsm ctor;
        ctor.pushString("this").getVariable().pushString("clip").pushString("c").getVariable().setMember();
        a.pushString("_global").getVariable().pushString("Mover");
        a.defineFunction(QString(), {"c"}, ctor);
        a.setMember();
        ActionAsm step;
        step.pushString("this").getVariable().pushString("clip").getMember().pushString("_x");
        member(step, "this", "clip");
        step.pushString("_x").getMember().pushNumber(10).op(Add2).setMember();
        member(step, "this", "clip");
        step.pushString("_x").getMember().op(Return);
        member(a, "Mover", "prototype");
        a.pushString("step").defineFunction(QString(), {}, step).setMember();
    }
    // Ball extends Mover
    {
        ActionAsm ctor;
        ctor.pushString("c").getVariable().pushNumber(1).pushString("super").op(CallFunction).pop();
        a.pushString("_global").getVariable().pushString("Ball");
        a.defineFunction(QString(), {"c"}, ctor);
        a.setMember();
        a.pushString("Ball").getVariable().pushString("Mover").getVariable().op(Extends);
        ActionAsm step;
        step.pushString("ball at ").pushNumber(0).pushString("super").getVariable().pushString("step").callMethod();
        step.op(Add2).op(Trace);
        member(a, "Ball", "prototype");
        a.pushString("step").defineFunction(QString(), {}, step).setMember();
    }
    // The drawing
    a.pushNumber(1).pushString("canvas").pushNumber(2).pushString("_root").getVariable()
        .pushString("createEmptyMovieClip").callMethod().pop();
    a.callOn("_root.canvas", "lineStyle", std::vector<double>{2, 0x336699, 100});
    a.callOn("_root.canvas", "beginFill", std::vector<double>{0xFFCC00, 100});
    a.callOn("_root.canvas", "moveTo", std::vector<double>{0, 0});
    a.callOn("_root.canvas", "lineTo", std::vector<double>{100, 0});
    a.callOn("_root.canvas", "curveTo", std::vector<double>{120, 25, 100, 50});
    a.callOn("_root.canvas", "lineTo", std::vector<double>{0, 50});
    a.callOn("_root.canvas", "endFill");
    a.pushString("canvas ");
    member(a, "canvas", "_width");
    a.op(Add2).pushString("x").op(Add2);
    member(a, "canvas", "_height");
    a.op(Add2).op(Trace);
    // The ball, attached from the library and driven by an instance of the class
    a.pushString("ball");
    a.pushNumber(2).pushString("ball_mc").pushString("dot").pushNumber(3).pushString("_root").getVariable()
        .pushString("attachMovie").callMethod();
    a.pushNumber(1).pushString("Ball").op(NewObject).op(DefineLocal);
    // The key listener
    {
        a.pushString("keys").pushNumber(0).pushString("Object").op(NewObject).op(DefineLocal);
        ActionAsm onKey;
        onKey.pushString("key ").pushNumber(0).pushString("Key").getVariable().pushString("getCode").callMethod();
        onKey.op(Add2).op(Trace);
        onKey.pushNumber(0).pushString("Key").getVariable().pushString("getCode").callMethod().pushNumber(39)
            .op(Equals2).logicalNot().ifTrue("other");
        onKey.pushNumber(0).pushString("ball").getVariable().pushString("step").callMethod().pop();
        onKey.mark("other");
        a.pushString("keys").getVariable().pushString("onKeyDown").defineFunction(QString(), {}, onKey).setMember();
        a.pushString("keys").getVariable().pushNumber(1).pushString("Key").getVariable().pushString("addListener")
            .callMethod().pop();
    }
    // The interval
    {
        a.pushString("ticks").pushNumber(0).op(DefineLocal);
        ActionAsm tick;
        tick.pushString("ticks").pushString("ticks").getVariable().op(Increment).setVariable();
        tick.pushString("tick ").pushString("ticks").getVariable().op(Add2).op(Trace);
        tick.pushString("ticks").getVariable().pushNumber(3).op(Equals2).logicalNot().ifTrue("later");
        tick.pushString("id").getVariable().pushNumber(1).pushString("clearInterval").op(CallFunction).pop();
        tick.pushString("done").op(Trace);
        tick.mark("later");
        a.pushString("id");
        a.pushNumber(100);
        a.defineFunction(QString(), {}, tick);
        a.pushNumber(2).pushString("setInterval").op(CallFunction).op(DefineLocal);
    }
    a.stop();
    return a.bytes();
}

} // namespace

swf::SwfFile buildScriptDemo()
{
    swf::SwfFile file;
    file.header.version = 8;
    file.header.frameSize = swf::Rect{0, Movie::kWidth * 20, 0, Movie::kHeight * 20};
    file.header.frameRate = uint16_t(Movie::kFps << 8);
    file.header.frameCount = 1;
    swf::SetBackgroundColor bg;
    bg.color = swf::Rgba{255, 255, 255, 255};
    file.tags.push_back(bg);

    // The ball: a shape in a clip exported as "dot".
    Art dot;
    dot.ellipse(0, 0, 10, 10, outlined(QColor(200, 40, 40)));
    swf::DefineShape shape;
    shape.version = 3;
    shape.id = 1;
    shape.shape = toSwfShape(dot, &shape.bounds);
    file.tags.push_back(shape);
    swf::DefineSprite sprite;
    sprite.id = 2;
    sprite.frameCount = 1;
    swf::PlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    sprite.tags.push_back(place);
    sprite.tags.push_back(swf::ShowFrame{});
    file.tags.push_back(std::move(sprite));
    swf::ExportAssets exports;
    exports.assets.push_back({2, "dot"});
    file.tags.push_back(exports);

    swf::DoAction action;
    action.actions = script();
    file.tags.push_back(action);
    file.tags.push_back(swf::ShowFrame{});
    return file;
}

} // namespace kvm
