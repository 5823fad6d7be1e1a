#pragma once
// What the built-in library asks of the player that runs the movie: the stage, the keyboard,
// the mouse and local files. The engine implements it over the player; tests may give their
// own. Every answer is in stage pixels.
//
// The input seam: the widget (or a test) calls Player::keyDown/keyUp/mouseMove/mouseDown/
// mouseUp; the player keeps the state that Key and Mouse read through this interface and
// tells the engine, which then broadcasts to the Key and Mouse listeners and runs the clip
// events. Typing into input text goes through the same keyDown with the character typed.
#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

namespace swf::avm1 {

class DisplayNode;

class Host {
public:
    virtual ~Host() = default;
    virtual QSizeF stageSize() const = 0;
    virtual QPointF mousePosition() const = 0;
    virtual bool isKeyDown(int keyCode) const = 0;
    virtual int lastKeyCode() const = 0;
    virtual int lastKeyAscii() const = 0;
    virtual void setMouseVisible(bool) {}
    // The bytes of a file next to the movie (a relative path or a file: URL); false for
    // anything on the network or outside reach.
    virtual bool readLocalFile(const QString &url, QByteArray *out) { (void)url; (void)out; return false; }
    // The object that has the keyboard focus (a text field, or a button or clip a script
    // gave it to), or null. setFocus(null) takes it away. The player tells the engine of
    // every change (ScriptEngine::focusChanged), whoever made it, and the engine calls
    // onKillFocus/onSetFocus and the Selection listeners from there.
    virtual DisplayNode *focus() const { return nullptr; }
    virtual void setFocus(DisplayNode *) {}
};

// One command of the drawing API, in the clip's own coordinates (pixels).
struct DrawOp {
    enum Kind { Clear, LineStyle, BeginFill, BeginGradient, EndFill, MoveTo, LineTo, CurveTo } kind = Clear;
    double x = 0, y = 0, cx = 0, cy = 0; // anchor, control point
    double width = -1;                  // line thickness; negative: no line
    quint32 rgb = 0;
    double alpha = 100;
    // Gradients: linear (false) or radial, stops as (ratio 0..255, rgb, alpha 0..100), and
    // the box matrix in pixels (a, b, c, d, tx, ty) mapping the unit square -1..1.
    bool radial = false;
    struct Stop { int ratio; quint32 rgb; double alpha; };
    QVector<Stop> stops;
    double m[6] = {1, 0, 0, 1, 0, 0};
};

} // namespace swf::avm1
