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
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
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
    // The screen the movie plays on, in pixels (System.capabilities); empty when unknown.
    virtual QSize screenSize() const { return {}; }
    // Whether the movie asked to reach the network rather than local files (its file
    // attributes): it decides the security sandbox it plays in.
    virtual bool movieUsesNetwork() const { return false; }
    // The movie asks to fill the screen, or to leave it; answers whether the host let it.
    virtual bool setFullScreen(bool) { return false; }
    // Puts text on the computer's clipboard (System.setClipboard).
    virtual void setClipboardText(const QString &) {}
    // The object that has the keyboard focus (a text field, or a button or clip a script
    // gave it to), or null. setFocus(null) takes it away. The player tells the engine of
    // every change (ScriptEngine::focusChanged), whoever made it, and the engine calls
    // onKillFocus/onSetFocus and the Selection listeners from there.
    virtual DisplayNode *focus() const { return nullptr; }
    virtual void setFocus(DisplayNode *) {}

    // Sound, for the Sound objects. Sounds are named by their export name; `group` is the
    // owner whose volume and balance they play through (0: the movie as a whole). Times in
    // milliseconds; a negative answer means "no such sound".
    virtual double soundDurationMs(const QString &exportName) const { (void)exportName; return -1; }
    virtual quint64 startSound(const QString &exportName, double offsetMs, int loops, quint64 group)
    { (void)exportName; (void)offsetMs; (void)loops; (void)group; return 0; }
    // Stops the sounds of a group: only those of one export name when it is not empty.
    virtual void stopSounds(const QString &exportName, quint64 group) { (void)exportName; (void)group; }
    virtual void stopAllSounds() {}
    virtual double soundPositionMs(quint64 instance) const { (void)instance; return -1; }
    // Volume in percent; the channel gains in percent (left-to-left, left-to-right,
    // right-to-left, right-to-right).
    virtual void soundTransform(quint64 group, double *volume, double gains[4]) const
    {
        (void)group;
        *volume = 100;
        gains[0] = 100, gains[1] = 0, gains[2] = 0, gains[3] = 100;
    }
    virtual void setSoundTransform(quint64 group, double volume, const double gains[4])
    { (void)group; (void)volume; (void)gains; }

    // The picture of the bitmap the movie exports under `exportName` (premultiplied ARGB),
    // or a null image when it exports none.
    virtual QImage exportedBitmap(const QString &exportName) const { (void)exportName; return {}; }
    // Paints a clip or other display object into `target` (premultiplied ARGB): its content
    // as in its own space, without its place on the stage, through `matrix` (pixels) and
    // the colour transform (multipliers and offsets, red, green, blue, alpha), inside `clip`.
    virtual void drawNode(DisplayNode *node, QImage &target, const QTransform &matrix, const double mul[4],
                          const double add[4], const QRect &clip, bool smooth)
    { (void)node; (void)target; (void)matrix; (void)mul; (void)add; (void)clip; (void)smooth; }
};

// The local file a movie at `movieFile` means by `url` (a relative path, with either kind of
// slash, or a file: URL), or an empty string when the url names something on the network or
// a file outside the movie's own folder and the folders below it.
QString localFileFor(const QString &movieFile, const QString &url);

// One command of the drawing API, in the clip's own coordinates (pixels).
struct DrawOp {
    enum Kind { Clear, LineStyle, BeginFill, BeginGradient, EndFill, MoveTo, LineTo, CurveTo, LineGradient } kind = Clear;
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
    // Beyond the ends: 0 pad, 1 reflect, 2 repeat; colours mixed in linear light or as
    // stored; the focus of a radial gradient, -1..1 of its radius along its x axis.
    int spread = 0;
    bool linearRgb = false;
    double focal = 0;
    // Lines: ends 0 round, 1 none, 2 square; joins 0 round, 1 bevel, 2 miter; which
    // directions of the clip's scale leave the thickness alone.
    int caps = 0, joint = 0;
    double miterLimit = 3;
    bool noHScale = false, noVScale = false, pixelHinting = false;
};

} // namespace swf::avm1
