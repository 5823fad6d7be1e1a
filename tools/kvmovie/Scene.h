#pragma once
// The scene API the movie sources are written in. Parts are drawings ("Art") in their own
// coordinates (pixels of the 550 x 400 stage); actors place a part on the root timeline and
// move, scale, turn, fade or tint it with keys and tweens; a movie is cut into phases, and a
// phase that is a step gets the label and the stop its step button relies on. The builder
// turns the scene into a standard movie file and can draw any frame for a quick look.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "swf/format/tags.h"

namespace kvm {

struct Style {
    QColor fill = Qt::transparent;
    QColor line = Qt::transparent;
    double width = 0; // pixels
};
inline Style fill(QColor c) { return {c, Qt::transparent, 0}; }
inline Style outlined(QColor f, QColor l = QColor(40, 40, 40), double w = 1.5) { return {f, l, w}; }
inline Style stroke(QColor l, double w = 1.5) { return {Qt::transparent, l, w}; }

enum class Align { Left, Centre, Right };

// A drawing: filled and outlined paths in the part's own coordinates.
class Art {
public:
    struct Item {
        QPainterPath path;
        Style style;
        bool annotation = false; // lettering or a label's leader: not a part of the machine
    };
    // Writing on the picture: its box and, for a part's name, the leader from the box to the
    // point it names. The layout check keeps boxes apart and leaders on drawn parts.
    struct Note {
        QString text;
        QRectF box;
        bool leader = false;
        QPointF from, target; // leader ends, when there is one
    };
    Art& path(const QPainterPath& p, Style s);
    Art& rect(double x, double y, double w, double h, Style s);
    Art& roundRect(double x, double y, double w, double h, double r, Style s);
    Art& ellipse(double cx, double cy, double rx, double ry, Style s);
    Art& poly(const std::vector<QPointF>& points, Style s); // closed
    Art& line(const std::vector<QPointF>& points, QColor c, double width);
    // Arrow from a to b with a filled head.
    Art& arrow(QPointF a, QPointF b, QColor c, double width = 3);
    // Text whose baseline starts (or centres, or ends) at (x, y).
    Art& text(const QString& s, double x, double y, double size, QColor c,
              Align align = Align::Left, bool bold = false);
    // Another drawing, placed with a transform.
    Art& art(const Art& other, const QTransform& t = QTransform());
    QRectF bounds() const;

    std::vector<Item> items;
    std::vector<Note> notes;
};

enum class Ease { Linear, In, Out, InOut };

// Values of a key; those left empty keep what the actor had.
struct P {
    std::optional<double> x, y;
    std::optional<double> s;  // uniform scale (sets both)
    std::optional<double> sx, sy;
    std::optional<double> rot; // degrees, clockwise on screen
    std::optional<double> alpha;
    std::optional<QColor> tint;     // colour blended in by tintAmt
    std::optional<double> tintAmt;  // 0 none .. 1 all tint
};

class Timeline;

// A part placed on a timeline. Keys apply from their frame on; a tween key moves from the
// values at the previous key of the same property to its own.
class Actor {
public:
    Actor& set(int frame, const P& p);
    Actor& to(int frame, const P& p, Ease e = Ease::InOut);
    Actor& show(int frame);
    Actor& hide(int frame);
    Actor& swap(int frame, int character);
    // Shows the parts one after another, `each` frames apiece, from `first` up to `last`,
    // starting over when the list runs out (a turning screw, a flickering flame).
    Actor& cycle(int first, int last, const std::vector<int>& characters, int each = 1);
    // Shows the parts once, spread evenly over first..last, and keeps the last one.
    Actor& sequence(int first, int last, const std::vector<int>& characters);

    struct Pose {
        double x = 0, y = 0, sx = 1, sy = 1, rot = 0, alpha = 1, tintAmt = 0;
        QColor tint = Qt::white;
        int character = 0;
        bool visible = true;
    };
    Pose at(int frame) const;
    QTransform matrix(const Pose& p) const;

    QString name;
    int depth = 0;
    int clipDepth = 0; // a mask: clips the actors at depths above it, up to this one

private:
    friend class Timeline;
    struct Key {
        int frame;
        bool tween;
        Ease ease;
        P p;
        std::optional<int> character;
        std::optional<bool> visible;
    };
    std::vector<Key> m_keys;
    int m_firstCharacter = 0;
    int m_from = 1;
};

// A timeline with its actors, labels and frame actions.
class Timeline {
public:
    Actor& add(int character, int fromFrame = 1, const P& p = {}, const QString& name = QString());
    void label(int frame, const QString& name);
    void action(int frame, const std::vector<uint8_t>& bytes);
    void setFrameCount(int n) { m_frames = n; }
    int frameCount() const;

    std::vector<swf::Tag> tags() const;
    const std::vector<std::unique_ptr<Actor>>& actors() const { return m_actors; }

private:
    std::vector<std::unique_ptr<Actor>> m_actors;
    std::map<int, QString> m_labels;
    std::map<int, std::vector<std::vector<uint8_t>>> m_actions;
    int m_frames = 0;
};

// A stretch of the root timeline with its caption. Steps are phases with a label ("s1"...)
// and a stop at their end unless the whole animation is running.
struct Phase {
    int first = 0, last = 0;
    int step = 0; // 0: part of the whole run only
    bool continued = false; // goes on with the step before it, under a caption of its own
    // Frame `seconds` into the phase, kept inside it.
    int f(double seconds) const;
    // Frame at a share (0..1) of the phase.
    int at(double share) const;
    int length() const { return last - first + 1; }
};

class Movie {
public:
    Movie(const QString& title, QColor background = QColor(236, 242, 248));

    static constexpr int kWidth = 550;
    static constexpr int kHeight = 400;
    static constexpr int kFps = 24;
    static int frames(double seconds) { return int(seconds * kFps + 0.5); }

    // A part, defined once and placed as often as needed.
    int shape(const Art& art);
    // Frame-by-frame variants of a part, t running from 0 to 1.
    std::vector<int> shapes(int count, const std::function<Art(double t)>& make);

    Timeline& root() { return m_root; }
    // The next phase of the run, `seconds` long, with the caption shown during it.
    Phase phase(double seconds, const QString& caption);
    Phase step(double seconds, const QString& caption);
    // More of the step just made, with a caption of its own; the step stops at its end.
    Phase stepGoesOn(double seconds, const QString& caption);
    // Caption shown on the first frame, at rest.
    void restCaption(const QString& caption);
    // Number of frames so far (the rest frame included).
    int length() const { return m_cursor - 1; }

    // The whole file, with the command clip and the run's actions added.
    swf::SwfFile build();
    // One frame drawn from the scene, for checking the pictures without a player.
    QImage preview(int frame, double scale = 1.0) const;

    const Art& art(int character) const { return m_art.at(character); }

    // What is wrong with the layout of one frame, one line per fault: two pieces of writing
    // whose boxes overlap, a leader that ends on no drawn part or crosses other writing, and
    // writing that a part drawn over it hides. Empty when the frame is clean.
    QStringList layoutFaults(int frame) const;

private:
    void addCaption(int first, int last, const QString& text, bool isStep, int step);
    QString m_title;
    QColor m_background;
    Timeline m_root;
    std::map<int, Art> m_art;
    int m_nextId = 1;
    int m_cursor = 2; // frame 1 is the rest frame
    std::vector<Phase> m_phases;
    int m_steps = 0;
};

// Drawing and shape conversion helpers shared with the tests of the builder.
swf::Shape toSwfShape(const Art& art, swf::Rect* bounds);
void paintArt(QPainter& p, const Art& art);

} // namespace kvm
