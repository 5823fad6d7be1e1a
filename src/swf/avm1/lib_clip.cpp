// MovieClip methods of the library: the drawing API, getBounds, hitTest, dragging, the
// coordinate conversions and the transform property.
#include "swf/avm1/clip_object.h"
#include "swf/avm1/display.h"
#include "swf/avm1/host.h"
#include "swf/avm1/lib.h"

#include <cmath>

namespace swf::avm1::lib {

namespace {

// The pixel matrix from a node's own space to the stage.
QTransform worldOf(DisplayNode *n)
{
    QTransform m;
    for (DisplayNode *p = n; p; p = p->parent())
        m = m * p->matrix();
    return m;
}

Value draw(DisplayNode *n, const DrawOp &op)
{
    if (n && n->isTimeline())
        n->draw(op);
    return Value();
}

// Colour and alpha arguments of lineStyle and beginFill: alpha defaults to fully opaque.
quint32 rgbArg(Vm &vm, const Args &a, int i) { return toUint32(num(vm, a, i, 0)) & 0xFFFFFF; }
double alphaArg(Vm &vm, const Args &a, int i)
{
    const double v = num(vm, a, i, 100);
    return std::isnan(v) ? 100 : v;
}

// The gradient box of beginGradientFill: a Matrix-like object (a..ty), the box form
// {matrixType: "box", x, y, w, h, r}, or the nine-value form (a, b, d, e, g, h).
bool gradientMatrix(Vm &vm, const Value &v, double m[6])
{
    Object *o = v.asObject();
    if (!o)
        return false;
    auto g = [&](const char *n) { return vm.toNumber(o->get(vm, QString::fromLatin1(n))); };
    if (vm.toString(o->get(vm, QStringLiteral("matrixType"))) == QLatin1String("box")) {
        const double w = g("w"), h = g("h"), r = g("r"), x = g("x"), y = g("y");
        m[0] = w / 1638.4 * std::cos(r);
        m[1] = h / 1638.4 * std::sin(r);
        m[2] = -w / 1638.4 * std::sin(r);
        m[3] = h / 1638.4 * std::cos(r);
        m[4] = x + w / 2;
        m[5] = y + h / 2;
        return true;
    }
    if (o->hasProperty(vm, QStringLiteral("tx"))) {
        const double v6[6] = {g("a"), g("b"), g("c"), g("d"), g("tx"), g("ty")};
        std::copy(v6, v6 + 6, m);
        return true;
    }
    // The nine values of a 3x3 matrix, read as the same mapping: a b 0 / d e 0 / g h 1.
    const double v6[6] = {g("a"), g("b"), g("d"), g("e"), g("g"), g("h")};
    std::copy(v6, v6 + 6, m);
    return true;
}

// The arguments beginGradientFill and lineGradientStyle share: type, colors, alphas,
// ratios, matrix, then spreadMethod, interpolationMethod and focalPointRatio. False when
// the gradient is not one the player draws.
bool gradientArgs(Vm &vm, const Args &a, DrawOp &op)
{
    const QString type = vm.toString(arg(a, 0));
    if (a.size() > 8 || (type != QLatin1String("linear") && type != QLatin1String("radial")))
        return false;
    op.radial = type == QLatin1String("radial");
    auto *colors = dynamic_cast<ArrayObject *>(arg(a, 1).asObject());
    auto *alphas = dynamic_cast<ArrayObject *>(arg(a, 2).asObject());
    auto *ratios = dynamic_cast<ArrayObject *>(arg(a, 3).asObject());
    if (!colors || !alphas || !ratios || !gradientMatrix(vm, arg(a, 4), op.m))
        return false;
    // Stops come in threes of the same length; a gradient holds at most fifteen.
    const int n = std::min({colors->length(), alphas->length(), ratios->length(), 15});
    if (n < 1 || colors->length() != alphas->length() || colors->length() != ratios->length())
        return false;
    for (int i = 0; i < n; ++i) {
        const int ratio = clampToInt(vm.toNumber(ratios->at(i)));
        if (ratio < 0 || ratio > 255)
            return false;
        op.stops.append({ratio, toUint32(vm.toNumber(colors->at(i))) & 0xFFFFFF, vm.toNumber(alphas->at(i))});
    }
    const QString spread = a.size() > 5 ? vm.toString(a[5]) : QString();
    op.spread = spread == QLatin1String("reflect") ? 1 : spread == QLatin1String("repeat") ? 2 : 0;
    op.linearRgb = a.size() > 6 && vm.toString(a[6]) == QLatin1String("linearRGB");
    const double focal = num(vm, a, 7, 0);
    op.focal = std::isnan(focal) ? 0 : std::clamp(focal, -1.0, 1.0);
    return true;
}

Object *boundsObject(Vm &vm, const QRectF &r)
{
    Object *o = vm.newObject();
    if (r.isNull()) {
        // An empty clip answers the largest coordinate the player can hold.
        const double big = 6710886.35;
        o->set(vm, QStringLiteral("xMin"), Value(big));
        o->set(vm, QStringLiteral("xMax"), Value(big));
        o->set(vm, QStringLiteral("yMin"), Value(big));
        o->set(vm, QStringLiteral("yMax"), Value(big));
        return o;
    }
    o->set(vm, QStringLiteral("xMin"), Value(r.left()));
    o->set(vm, QStringLiteral("xMax"), Value(r.right()));
    o->set(vm, QStringLiteral("yMin"), Value(r.top()));
    o->set(vm, QStringLiteral("yMax"), Value(r.bottom()));
    return o;
}

// A clip's bounds in another clip's space (its own when none is given); `edges` leaves the
// lines' widths out.
QRectF boundsIn(DisplayNode *n, DisplayNode *space, bool edges = false)
{
    const QRectF local = edges ? n->edgeBounds() : n->contentBounds();
    if (local.isNull())
        return QRectF();
    bool ok = false;
    const QTransform toSpace = worldOf(n) * worldOf(space).inverted(&ok);
    return ok ? toSpace.mapRect(local) : QRectF();
}

// A twentieth of a pixel is as fine as the player keeps coordinates.
double twipRound(double v) { return std::round(v * 20.0) / 20.0; }

} // namespace

namespace {

Object *registeredClassOf(Vm &vm, DisplayNode *node)
{
    for (auto it = vm.lib->registeredClasses.cbegin(); it != vm.lib->registeredClasses.cend(); ++it)
        if (node->isSymbol(it.key()))
            return it.value();
    return nullptr;
}

// The clip takes the class's prototype now; its constructor runs later.
void giveClass(Vm &vm, DisplayNode *node, Object *ctor)
{
    ClipObject *c = vm.clipObject(node);
    if (Object *proto = ctor->get(vm, QStringLiteral("prototype")).asObject())
        c->setProto(proto);
    vm.lib->pendingConstructors.insert(node, ctor);
}

} // namespace

bool hasButtonHandler(Vm &vm, Object *clip)
{
    for (const char *h : {"onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver", "onDragOut"}) {
        const Value v = clip->get(vm, QString::fromLatin1(h));
        if (v.isObject() && v.asObject()->isCallable())
            return true;
    }
    return false;
}

void clipMade(Vm &vm, DisplayNode *node)
{
    if (!node || !vm.lib)
        return;
    if (Object *ctor = registeredClassOf(vm, node))
        giveClass(vm, node, ctor);
    else
        vm.lib->unclassed.insert(node);
}

void classifyClip(Vm &vm, DisplayNode *node)
{
    if (!node || !vm.lib || !vm.lib->unclassed.remove(node))
        return;
    if (Object *ctor = registeredClassOf(vm, node))
        giveClass(vm, node, ctor);
}

void runClipConstructor(Vm &vm, DisplayNode *node)
{
    classifyClip(vm, node);
    Object *ctor = vm.lib->pendingConstructors.take(node);
    if (!ctor || !node->alive())
        return;
    ClipObject *c = vm.clipObject(node);
    c->defineOwn(vm, QStringLiteral("__constructor__"), Value(ctor), DontEnum);
    if (vm.swfVersion() < 7)
        c->defineOwn(vm, QStringLiteral("constructor"), Value(ctor), DontEnum);
    // From inside a script (attachMovie) an error thrown by the constructor goes to that
    // script; from the player's queue it ends here.
    if (vm.current)
        vm.callValue(Value(ctor), Value(static_cast<Object *>(c)), {});
    else
        vm.callFromHost(Value(ctor), Value(static_cast<Object *>(c)), {});
}

void clipGone(Vm &vm, DisplayNode *node)
{
    if (!vm.lib)
        return;
    vm.lib->unclassed.remove(node);
    vm.lib->pendingConstructors.remove(node);
}

void installClip(Vm &vm)
{
    Object *mc = vm.clipProto;
    // Object.registerClass(exportName, ctor): clips of that symbol made from now on are of
    // that class. A non-function unregisters the name.
    if (Object *objectCtor = vm.global->get(vm, QStringLiteral("Object")).asObject()) {
        objectCtor->defineNative(vm, QStringLiteral("registerClass"), [](Vm &vm, Value, const Args &a) {
            if (a.size() < 2)
                return Value(false);
            const QString name = vm.toString(a[0]).toLower();
            Object *ctor = a[1].asObject();
            if (ctor && ctor->isCallable())
                vm.lib->registeredClasses.insert(name, ctor);
            else
                vm.lib->registeredClasses.remove(name);
            return Value(true);
        });
    }
    mc->defineNative(vm, QStringLiteral("clear"), [](Vm &, Value t, const Args &) {
        DrawOp op;
        op.kind = DrawOp::Clear;
        return draw(nodeOf(t), op);
    });
    // No thickness (or undefined) ends the line style; 0 is a hairline.
    mc->defineNative(vm, QStringLiteral("lineStyle"), [](Vm &vm, Value t, const Args &a) {
        DrawOp op;
        op.kind = DrawOp::LineStyle;
        const double w = num(vm, a, 0, -1);
        op.width = std::isnan(w) ? 0 : std::clamp(w, -1.0, 255.0);
        op.rgb = rgbArg(vm, a, 1);
        op.alpha = alphaArg(vm, a, 2);
        // pixelHinting, noScale, capsStyle, jointStyle, miterLimit; words not known keep
        // the default.
        op.pixelHinting = a.size() > 3 && vm.toBool(a[3]);
        const QString scale = a.size() > 4 ? vm.toString(a[4]) : QString();
        op.noHScale = scale == QLatin1String("none") || scale == QLatin1String("horizontal");
        op.noVScale = scale == QLatin1String("none") || scale == QLatin1String("vertical");
        const QString caps = a.size() > 5 ? vm.toString(a[5]) : QString();
        op.caps = caps == QLatin1String("none") ? 1 : caps == QLatin1String("square") ? 2 : 0;
        const QString joint = a.size() > 6 ? vm.toString(a[6]) : QString();
        op.joint = joint == QLatin1String("bevel") ? 1 : joint == QLatin1String("miter") ? 2 : 0;
        const double limit = num(vm, a, 7, 3);
        op.miterLimit = std::isnan(limit) ? 3 : std::clamp(limit, 1.0, 255.0);
        return draw(nodeOf(t), op);
    });
    mc->defineNative(vm, QStringLiteral("beginFill"), [](Vm &vm, Value t, const Args &a) {
        DrawOp op;
        // Without a colour the fill is ended, and the shapes that follow are lines only.
        op.kind = a.isEmpty() || a[0].isUndefined() ? DrawOp::EndFill : DrawOp::BeginFill;
        op.rgb = rgbArg(vm, a, 0);
        op.alpha = alphaArg(vm, a, 1);
        return draw(nodeOf(t), op);
    });
    mc->defineNative(vm, QStringLiteral("beginGradientFill"), [](Vm &vm, Value t, const Args &a) {
        DrawOp op;
        op.kind = DrawOp::BeginGradient;
        // Without a type, as beginFill without a colour, the fill is ended; a gradient
        // the player cannot draw is ignored.
        if (arg(a, 0).isUndefined())
            op.kind = DrawOp::EndFill;
        else if (!gradientArgs(vm, a, op))
            return Value();
        return draw(nodeOf(t), op);
    });
    // The same gradient on the line style in effect.
    mc->defineNative(vm, QStringLiteral("lineGradientStyle"), [](Vm &vm, Value t, const Args &a) {
        DrawOp op;
        op.kind = DrawOp::LineGradient;
        return gradientArgs(vm, a, op) ? draw(nodeOf(t), op) : Value();
    });
    mc->defineNative(vm, QStringLiteral("endFill"), [](Vm &, Value t, const Args &) {
        DrawOp op;
        op.kind = DrawOp::EndFill;
        return draw(nodeOf(t), op);
    });
    mc->defineNative(vm, QStringLiteral("moveTo"), [](Vm &vm, Value t, const Args &a) {
        DrawOp op;
        op.kind = DrawOp::MoveTo;
        op.x = num(vm, a, 0);
        op.y = num(vm, a, 1);
        if (std::isnan(op.x) || std::isnan(op.y))
            return Value();
        return draw(nodeOf(t), op);
    });
    mc->defineNative(vm, QStringLiteral("lineTo"), [](Vm &vm, Value t, const Args &a) {
        DrawOp op;
        op.kind = DrawOp::LineTo;
        op.x = num(vm, a, 0);
        op.y = num(vm, a, 1);
        if (std::isnan(op.x) || std::isnan(op.y))
            return Value();
        return draw(nodeOf(t), op);
    });
    mc->defineNative(vm, QStringLiteral("curveTo"), [](Vm &vm, Value t, const Args &a) {
        if (a.size() < 4)
            return Value();
        DrawOp op;
        op.kind = DrawOp::CurveTo;
        op.cx = num(vm, a, 0);
        op.cy = num(vm, a, 1);
        op.x = num(vm, a, 2);
        op.y = num(vm, a, 3);
        if (std::isnan(op.x) || std::isnan(op.y) || std::isnan(op.cx) || std::isnan(op.cy))
            return Value();
        return draw(nodeOf(t), op);
    });

    // getBounds([space]) and getRect([space]), the latter without the lines' widths.
    auto bounds = [](bool edges) {
        return [edges](Vm &vm, Value t, const Args &a) {
            DisplayNode *n = nodeOf(t);
            if (!n)
                return Value();
            DisplayNode *space = n;
            if (!a.isEmpty()) {
                space = nodeOf(a[0]);
                if (!space && a[0].isString())
                    space = vm.resolveTarget(n, a[0].asString());
                if (!space)
                    return Value();
            }
            QRectF r = boundsIn(n, space, edges);
            if (!r.isNull())
                r = QRectF(QPointF(twipRound(r.left()), twipRound(r.top())), QPointF(twipRound(r.right()), twipRound(r.bottom())));
            return obj(boundsObject(vm, r));
        };
    };
    mc->defineNative(vm, QStringLiteral("getBounds"), bounds(false));
    mc->defineNative(vm, QStringLiteral("getRect"), bounds(true));
    mc->setFlags(vm, QStringLiteral("getRect"), HideBelow8, 0);
    // hitTest(x, y[, shapeFlag]) with stage coordinates, or hitTest(other) by bounds.
    mc->defineNative(vm, QStringLiteral("hitTest"), [](Vm &vm, Value t, const Args &a) {
        DisplayNode *n = nodeOf(t);
        if (!n || a.isEmpty())
            return Value(false);
        if (a.size() >= 2) {
            const double x = vm.toNumber(a[0]), y = vm.toNumber(a[1]);
            if (std::isnan(x) || std::isnan(y))
                return Value(false);
            return Value(n->hitsPoint(x, y, a.size() > 2 && vm.toBool(a[2])));
        }
        DisplayNode *other = nodeOf(a[0]);
        if (!other && a[0].isString())
            other = vm.resolveTarget(n, a[0].asString());
        if (!other)
            return Value(false);
        const QRectF r1 = boundsIn(n, vm.root()), r2 = boundsIn(other, vm.root());
        if (r1.isNull() || r2.isNull())
            return Value(false);
        return Value(r1.left() <= r2.right() && r2.left() <= r1.right() && r1.top() <= r2.bottom() && r2.top() <= r1.bottom());
    });
    mc->defineNative(vm, QStringLiteral("startDrag"), [](Vm &vm, Value t, const Args &a) {
        DisplayNode *n = nodeOf(t);
        if (!n)
            return Value();
        QRectF limits;
        if (a.size() >= 5) {
            const double l = vm.toNumber(a[1]), tp = vm.toNumber(a[2]), r = vm.toNumber(a[3]), b = vm.toNumber(a[4]);
            if (!std::isnan(l) && !std::isnan(tp) && !std::isnan(r) && !std::isnan(b))
                limits = QRectF(QPointF(l, tp), QPointF(r, b));
        }
        n->startDrag(vm.toBool(arg(a, 0)), limits);
        return Value();
    });
    mc->defineNative(vm, QStringLiteral("stopDrag"), [](Vm &, Value t, const Args &) {
        if (DisplayNode *n = nodeOf(t))
            n->stopDrag();
        return Value();
    });
    // setMask(clip or its path); null or undefined takes the mask away. Answers whether
    // the mask was set, nothing when called without one.
    mc->defineNative(vm, QStringLiteral("setMask"), [](Vm &vm, Value t, const Args &a) {
        DisplayNode *n = nodeOf(t);
        if (!n || a.isEmpty())
            return Value();
        if (a[0].isNullish())
            return Value(n->setMask(nullptr));
        DisplayNode *mask = nodeOf(a[0]);
        // A string or number names the mask as a variable or path would, read from the
        // calling script's timeline; other objects are no mask.
        if (!mask && !a[0].isObject()) {
            const QString path = vm.toString(a[0]);
            mask = nodeOf(vm.readVariableHere(path));
            if (!mask)
                mask = vm.resolveTarget(vm.current && vm.current->target ? vm.current->target : n, path);
        }
        if (!mask)
            return Value(false);
        return Value(n->setMask(mask));
    });
    // Conversions rewrite the x and y of the object given, in place.
    auto convert = [](Vm &vm, const Value &t, const Args &a, bool toGlobal) {
        DisplayNode *n = nodeOf(t);
        Object *p = arg(a, 0).asObject();
        if (!n || !p)
            return Value();
        const QPointF in(vm.toNumber(p->get(vm, QStringLiteral("x"))), vm.toNumber(p->get(vm, QStringLiteral("y"))));
        bool ok = true;
        const QTransform w = worldOf(n);
        const QPointF out = toGlobal ? w.map(in) : w.inverted(&ok).map(in);
        if (!ok)
            return Value();
        p->set(vm, QStringLiteral("x"), Value(twipRound(out.x())));
        p->set(vm, QStringLiteral("y"), Value(twipRound(out.y())));
        return Value();
    };
    mc->defineNative(vm, QStringLiteral("localToGlobal"), [convert](Vm &vm, Value t, const Args &a) { return convert(vm, t, a, true); });
    mc->defineNative(vm, QStringLiteral("globalToLocal"), [convert](Vm &vm, Value t, const Args &a) { return convert(vm, t, a, false); });
    defineAccessor(vm, mc, QStringLiteral("transform"),
                   [](Vm &vm, Value t, const Args &) {
                       if (!nodeOf(t))
                           return Value();
                       return vm.construct(Value(vm.lib->transformProto->get(vm, QStringLiteral("constructor"))), {t});
                   },
                   [](Vm &vm, Value t, const Args &a) {
                       // Assigning a Transform copies its matrix and colour transform over.
                       Object *src = arg(a, 0).asObject();
                       if (!nodeOf(t) || !src)
                           return Value();
                       const Value mine = vm.getMember(t, QStringLiteral("transform"));
                       vm.setMember(mine, QStringLiteral("matrix"), src->get(vm, QStringLiteral("matrix")));
                       vm.setMember(mine, QStringLiteral("colorTransform"), src->get(vm, QStringLiteral("colorTransform")));
                       return Value();
                   });
    // A colour filled in below the clip's content over its bounds; undefined for none (null
    // or undefined takes it away).
    defineAccessor(vm, mc, QStringLiteral("opaqueBackground"),
                   [](Vm &, Value t, const Args &) {
                       DisplayNode *n = nodeOf(t);
                       quint32 rgb = 0;
                       if (!n)
                           return Value();
                       return n->opaqueBackground(&rgb) ? Value(double(rgb)) : Value();
                   },
                   [](Vm &vm, Value t, const Args &a) {
                       if (DisplayNode *n = nodeOf(t))
                           n->setOpaqueBackground(!arg(a, 0).isNullish(), toUint32(vm.toNumber(arg(a, 0))) & 0xFFFFFF);
                       return Value();
                   });
    // The blend mode by name. A name the player knows, or its number (1 to 14), sets it;
    // anything else leaves it.
    static const char *const kBlendNames[] = {"normal", "normal", "layer", "multiply", "screen", "lighten",
                                              "darken", "difference", "add", "subtract", "invert", "alpha",
                                              "erase", "overlay", "hardlight"};
    defineAccessor(vm, mc, QStringLiteral("blendMode"),
                   [](Vm &, Value t, const Args &) {
                       DisplayNode *n = nodeOf(t);
                       if (!n)
                           return Value();
                       const int mode = n->blendMode();
                       return Value(QString::fromLatin1(kBlendNames[mode >= 0 && mode <= 14 ? mode : 0]));
                   },
                   [](Vm &vm, Value t, const Args &a) {
                       DisplayNode *n = nodeOf(t);
                       const Value v = arg(a, 0);
                       if (!n)
                           return Value();
                       if (v.isNumber()) {
                           const double d = v.asNumber();
                           if (d >= 1 && d <= 14 && d == std::trunc(d))
                               n->setBlendMode(int(d));
                       } else if (v.isString()) {
                           for (int i = 1; i <= 14; ++i)
                               if (v.asString() == QLatin1String(kBlendNames[i]))
                                   n->setBlendMode(i);
                       }
                       (void)vm;
                       return Value();
                   });
    defineAccessor(vm, mc, QStringLiteral("cacheAsBitmap"),
                   [](Vm &, Value t, const Args &) {
                       DisplayNode *n = nodeOf(t);
                       return n ? Value(n->cacheAsBitmap()) : Value();
                   },
                   [](Vm &vm, Value t, const Args &a) {
                       if (DisplayNode *n = nodeOf(t))
                           n->setCacheAsBitmap(vm.toBool(arg(a, 0)));
                       return Value();
                   });
    // Clips act on the mouse unless a script says otherwise, and none locks _root for what it
    // loads until a script asks; a script's value on the clip itself overrides these.
    mc->defineOwn(vm, QStringLiteral("enabled"), Value(true), DontEnum);
    mc->defineOwn(vm, QStringLiteral("_lockroot"), Value(false), DontEnum);
    // The part of the clip's space it shows, as a Rectangle; anything else shows it whole.
    defineAccessor(vm, mc, QStringLiteral("scrollRect"),
                   [](Vm &vm, Value t, const Args &) {
                       DisplayNode *n = nodeOf(t);
                       if (!n || n->scrollRect().isNull())
                           return Value();
                       const QRectF r = n->scrollRect();
                       Object *o = vm.newObject();
                       o->setProto(vm.lib->rectangleProto);
                       o->set(vm, QStringLiteral("x"), Value(r.x()));
                       o->set(vm, QStringLiteral("y"), Value(r.y()));
                       o->set(vm, QStringLiteral("width"), Value(r.width()));
                       o->set(vm, QStringLiteral("height"), Value(r.height()));
                       return Value(o);
                   },
                   [](Vm &vm, Value t, const Args &a) {
                       DisplayNode *n = nodeOf(t);
                       if (!n)
                           return Value();
                       Object *o = arg(a, 0).asObject();
                       QRectF r;
                       if (o) {
                           auto g = [&](const char *k) { return vm.toNumber(o->get(vm, QString::fromLatin1(k))); };
                           r = QRectF(g("x"), g("y"), g("width"), g("height"));
                           if (!(std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height())))
                               r = QRectF();
                           else if (r.isNull())
                               r = QRectF(r.x(), r.y(), 0, 1e-9); // shows nothing, but is set
                       }
                       n->setScrollRect(r);
                       return Value();
                   });
    // The nine-slice grid as a Rectangle in the clip's pixels; undefined when it has none.
    // Null or undefined takes it away; a rectangle the renderer cannot use (empty,
    // inverted, off the clip) is kept as given and leaves the clip scaling plainly.
    defineAccessor(vm, mc, QStringLiteral("scale9Grid"),
                   [](Vm &vm, Value t, const Args &) {
                       DisplayNode *n = nodeOf(t);
                       const auto r = n ? n->scale9Grid() : std::nullopt;
                       if (!r)
                           return Value();
                       Object *o = vm.newObject();
                       o->setProto(vm.lib->rectangleProto);
                       o->set(vm, QStringLiteral("x"), Value(r->x()));
                       o->set(vm, QStringLiteral("y"), Value(r->y()));
                       o->set(vm, QStringLiteral("width"), Value(r->width()));
                       o->set(vm, QStringLiteral("height"), Value(r->height()));
                       return Value(o);
                   },
                   [](Vm &vm, Value t, const Args &a) {
                       DisplayNode *n = nodeOf(t);
                       if (!n)
                           return Value();
                       const Value v = arg(a, 0);
                       if (v.isNullish()) {
                           n->setScale9Grid(std::nullopt);
                           return Value();
                       }
                       Object *o = v.asObject();
                       if (!o)
                           return Value();
                       auto g = [&](const char *k) { return vm.toNumber(o->get(vm, QString::fromLatin1(k))); };
                       const QRectF r(g("x"), g("y"), g("width"), g("height"));
                       if (std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()))
                           n->setScale9Grid(r);
                       return Value();
                   });
    for (const char *n : {"clear", "lineStyle", "beginFill", "beginGradientFill", "lineGradientStyle", "endFill", "moveTo", "lineTo", "curveTo",
                          "getBounds", "hitTest", "startDrag", "stopDrag", "setMask", "localToGlobal", "globalToLocal"})
        mc->setFlags(vm, QString::fromLatin1(n), DontEnum, 0);
}

} // namespace swf::avm1::lib
