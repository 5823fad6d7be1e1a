#pragma once
// An edit text instance: its own copy of the field's settings (scripts change them), the
// text with a format for every character, the selection, and the measures scripts read
// (text size, scrolling). Its text may be bound to a variable of its parent timeline.
#include "swf/format/tags.h"
#include "swf/player/display_object.h"

#include <QString>
#include <QVector>
#include <optional>

namespace swf {

struct FontCharacter;

// The character and paragraph format of a run of text. A missing value means "not set"
// (in a format asked of a range: the range mixes several values).
struct TextFormat {
    std::optional<QString> font, url, target, align; // align: left, right, center, justify
    std::optional<double> size, leftMargin, rightMargin, indent, blockIndent, leading, letterSpacing;
    std::optional<quint32> color; // 0xRRGGBB
    std::optional<bool> bold, italic, underline, bullet, kerning;
    std::optional<QVector<double>> tabStops;

    // Takes every value `o` sets.
    void merge(const TextFormat& o);
    // Keeps the values both agree on, drops the others.
    TextFormat common(const TextFormat& o) const;
    bool operator==(const TextFormat&) const = default;
    // A format with every value at the player's default (12 point black Times New Roman).
    static TextFormat defaults();
};

class TextField : public DisplayObject {
public:
    TextField(Player& player, const Character* character);
    // A field made by a script (createTextField): no character, the given box in twips.
    TextField(Player& player, const QRectF& boxTwips);
    ~TextField() override;

    // The field's settings as the renderer reads them; starts as the movie's definition.
    const DefineEditText& settings() const { return m_def; }
    DefineEditText& editSettings() { markDirty(); return m_def; }

    // ---- text ----
    QString text() const { return m_text; }
    // Replaces the whole text; it takes the field's new-text format. Each line end character
    // becomes the player's paragraph mark "\r" (so "\r\n" makes two).
    void setText(const QString& t);
    QString htmlText() const;
    void setHtmlText(const QString& html);
    // Replaces [begin, end) with `t` in the format of the first replaced character (the
    // new-text format when there is none).
    void replaceText(int begin, int end, const QString& t, const TextFormat* format = nullptr);
    bool isHtml() const { return m_def.html; }
    // Name of the bound variable as stored in the movie, empty when unbound.
    QString variableName() const { return m_variable; }
    void setVariableName(const QString& v) { m_variable = v; }

    // ---- formats ----
    // What the range [begin, end) has in common; `begin`/`end` are clamped to the text.
    TextFormat format(int begin, int end) const;
    void setFormat(int begin, int end, const TextFormat& f);
    const TextFormat& newTextFormat() const { return m_newFormat; }
    void setNewTextFormat(const TextFormat& f) { m_newFormat.merge(f); }

    // ---- look and behaviour ----
    Rgba textColor() const;
    void setTextColor(const Rgba& c);
    bool background = false;
    quint32 backgroundColor = 0xFFFFFF;
    quint32 borderColor = 0x000000;
    bool condenseWhite = false;
    QString restrict;   // empty: any character may be typed
    bool hasRestrict = false;
    enum class AutoSize { None, Left, Center, Right };
    AutoSize autoSize() const { return m_autoSize; }
    void setAutoSize(AutoSize a);
    int scroll = 1;  // first line shown, from 1
    int hscroll = 0; // pixels scrolled to the left

    // ---- measures (pixels) ----
    double textWidth() const;
    double textHeight() const;
    int lineCount() const;
    int maxScroll() const;
    int bottomScroll() const;
    int maxHScroll() const;
    // The size of `text` in one format, on one line or wrapped to `wrapWidth` (NaN: none).
    struct Extent { double width, height, ascent, descent; };
    static Extent measure(const QString& text, const TextFormat& format, double wrapWidth);

    // ---- selection: caret at `selectionEnd`, -1 when the field has no focus ----
    int selectionBegin = 0, selectionEnd = 0;
    void setSelection(int begin, int end);

    // ---- typing (only input fields, those not read-only) ----
    bool isInput() const { return !m_def.readOnly; }
    // Types `s` over the selection, kept to `restrict` and the field's character limit.
    void typeText(const QString& s);
    // Editing keys by the key codes scripts know (8 backspace, 46 delete, 37/39 left/right,
    // 36/35 home/end); `shift` extends the selection. False for any other key.
    bool editKey(int keyCode, bool shift);
    QString selectedText() const;
    // Whether `c` passes the field's restrict rule.
    bool allows(QChar c) const;

    QRectF localBounds() const override;
    // The field's box (twips) in its own space.
    QRectF box() const;
    // Sets the box's width (or height) to px pixels in the parent, as _width and _height do.
    void setBoxSide(double px, bool horizontal);
    void setBox(const QRectF& twips);
    // How far auto-size has moved the field along its own x axis (twips). The move is the
    // text's doing, not the field's placement: a copy of the field stands where the
    // placement alone puts it.
    double autoSizeShift() const { return m_autoSizeShift; }

private:
    void init();
    void textChanged();
    bool breaksParagraphs() const;
    void applyAutoSize();
    // The text's size before it is cut to whole pixels.
    double exactTextWidth() const;
    double exactTextHeight() const;
    struct Line {
        int begin, end;
        double width, ascent, descent, leading;
    };
    QVector<Line> layout() const;
    const FontCharacter* embeddedFont(const TextFormat& f) const;

    DefineEditText m_def;
    QString m_variable;
    QString m_text;
    QVector<TextFormat> m_formats; // one per character of m_text
    TextFormat m_newFormat;
    AutoSize m_autoSize = AutoSize::None;
    double m_autoSizeShift = 0;
};

// Turns the player's HTML dialect into text with formats, starting from `base`, as a movie
// of `swfVersion` reads it.
void parseFlashHtml(const QString& html, const TextFormat& base, bool multiline, bool condenseWhite, QString* text,
                    QVector<TextFormat>* formats, int swfVersion = 8);
// The HTML the player writes for text with formats.
QString writeFlashHtml(const QString& text, const QVector<TextFormat>& formats, const TextFormat& empty);

} // namespace swf
