#include "swf/player/text_field.h"
#include "swf/player/movie.h"
#include "swf/player/player.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace swf {

// ------------------------------------------------------------------ formats

void TextFormat::merge(const TextFormat& o)
{
    auto take = [](auto& mine, const auto& theirs) {
        if (theirs)
            mine = theirs;
    };
    take(font, o.font);
    take(url, o.url);
    take(target, o.target);
    take(align, o.align);
    take(size, o.size);
    take(leftMargin, o.leftMargin);
    take(rightMargin, o.rightMargin);
    take(indent, o.indent);
    take(blockIndent, o.blockIndent);
    take(leading, o.leading);
    take(letterSpacing, o.letterSpacing);
    take(color, o.color);
    take(bold, o.bold);
    take(italic, o.italic);
    take(underline, o.underline);
    take(bullet, o.bullet);
    take(kerning, o.kerning);
    take(tabStops, o.tabStops);
}

TextFormat TextFormat::common(const TextFormat& o) const
{
    TextFormat r = *this;
    auto keep = [](auto& mine, const auto& theirs) {
        if (mine != theirs)
            mine.reset();
    };
    keep(r.font, o.font);
    keep(r.url, o.url);
    keep(r.target, o.target);
    keep(r.align, o.align);
    keep(r.size, o.size);
    keep(r.leftMargin, o.leftMargin);
    keep(r.rightMargin, o.rightMargin);
    keep(r.indent, o.indent);
    keep(r.blockIndent, o.blockIndent);
    keep(r.leading, o.leading);
    keep(r.letterSpacing, o.letterSpacing);
    keep(r.color, o.color);
    keep(r.bold, o.bold);
    keep(r.italic, o.italic);
    keep(r.underline, o.underline);
    keep(r.bullet, o.bullet);
    keep(r.kerning, o.kerning);
    keep(r.tabStops, o.tabStops);
    return r;
}

TextFormat TextFormat::defaults()
{
    TextFormat f;
    f.font = QStringLiteral("Times New Roman");
    f.size = 12;
    f.color = 0;
    f.bold = f.italic = f.underline = f.bullet = f.kerning = false;
    f.url = f.target = QString();
    f.align = QStringLiteral("left");
    f.leftMargin = f.rightMargin = f.indent = f.blockIndent = f.leading = f.letterSpacing = 0;
    f.tabStops = QVector<double>();
    return f;
}

// ------------------------------------------------------------------ HTML

namespace {

QString decodeEntities(const QString& s)
{
    if (!s.contains(QLatin1Char('&')))
        return s;
    static const QHash<QString, QChar> named = {
        {QStringLiteral("lt"), u'<'},   {QStringLiteral("gt"), u'>'},    {QStringLiteral("amp"), u'&'},
        {QStringLiteral("quot"), u'"'}, {QStringLiteral("apos"), u'\''}, {QStringLiteral("nbsp"), QChar(0xA0)},
    };
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            const int semi = s.indexOf(u';', i + 1);
            if (semi > i && semi - i <= 10) {
                const QString name = s.mid(i + 1, semi - i - 1);
                bool ok = false;
                uint code = 0;
                if (name.startsWith(u'#'))
                    code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                       : name.mid(1).toUInt(&ok, 10);
                if (ok && code > 0 && code < 0x10000) {
                    out += QChar(char16_t(code));
                    i = semi;
                    continue;
                }
                auto it = named.constFind(name.toLower());
                if (it != named.constEnd()) {
                    out += *it;
                    i = semi;
                    continue;
                }
            }
        }
        out += s[i];
    }
    return out;
}

QString escapeHtml(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

// The attributes of a tag, names in upper case.
QHash<QString, QString> attributesOf(const QString& tag)
{
    QHash<QString, QString> out;
    int i = 0;
    while (i < tag.size() && !tag[i].isSpace())
        ++i;
    while (i < tag.size()) {
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        const int nameStart = i;
        while (i < tag.size() && tag[i] != u'=' && !tag[i].isSpace())
            ++i;
        const QString name = tag.mid(nameStart, i - nameStart).toUpper();
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        if (i >= tag.size() || tag[i] != u'=') {
            if (!name.isEmpty())
                out.insert(name, QString());
            continue;
        }
        ++i;
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        QString value;
        if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
            const QChar q = tag[i++];
            const int end = tag.indexOf(q, i);
            value = tag.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? int(tag.size()) : end + 1;
        } else {
            const int start = i;
            while (i < tag.size() && !tag[i].isSpace())
                ++i;
            value = tag.mid(start, i - start);
        }
        if (!name.isEmpty())
            out.insert(name, decodeEntities(value));
    }
    return out;
}

QString number(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

// The player reads its HTML leniently: unknown tags are skipped, unclosed tags close with
// the text, and a closing tag ends the innermost tag of that name. A paragraph (<P>, <LI>)
// ends in a paragraph mark only in a multiline field; a line break in the source always
// makes one.
void parseFlashHtml(const QString& html, const TextFormat& base, bool multiline, bool condenseWhite, QString* text,
                    QVector<TextFormat>* formats, int swfVersion)
{
    text->clear();
    formats->clear();
    // Movies before version 8 drop text between tags that is nothing but white space.
    const bool dropBlankText = swfVersion < 8;
    struct Open {
        QString tag;
        TextFormat before;
    };
    std::vector<Open> stack;
    bool paragraphOpen = false; // a P on the stack (there is never more than one)
    TextFormat cur = base;
    // The font a paragraph's mark takes: that of the last <FONT> closed so far, in any
    // paragraph; before any, the field's own.
    TextFormat lastFont = base;
    // condenseWhite folds each run of white space into one space. Movies from version 8 on
    // fold runs across tags and drop white space at the start and after a paragraph mark;
    // older ones fold within each piece of text between tags only.
    const bool foldAcrossTags = swfVersion >= 8;
    int pieceStart = 0;
    auto isWhite = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    auto putChar = [&](QChar c) {
        if (condenseWhite && isWhite(c)) {
            const int from = foldAcrossTags ? 0 : pieceStart;
            if (text->size() > from && (text->back() == u' ' || text->back() == u'\r'))
                return;
            if (foldAcrossTags && text->isEmpty())
                return;
            c = u' ';
        }
        text->append(c);
        formats->append(cur);
    };
    auto emitText = [&](const QString& raw) {
        if (dropBlankText && raw.trimmed().isEmpty())
            return;
        pieceStart = int(text->size());
        const QString s = decodeEntities(raw);
        for (int i = 0; i < s.size(); ++i) {
            QChar c = s[i];
            if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
                continue;
            if (c == u'\n' || c == u'\r') {
                if (condenseWhite) {
                    putChar(u' ');
                    continue;
                }
                c = u'\r';
            }
            putChar(c);
        }
    };
    int pos = 0;
    while (pos < html.size()) {
        const int lt = html.indexOf(u'<', pos);
        if (lt < 0) {
            emitText(html.mid(pos));
            break;
        }
        emitText(html.mid(pos, lt - pos));
        const int gt = html.indexOf(u'>', lt + 1);
        if (gt < 0)
            break; // an unfinished tag ends the text
        QString tag = html.mid(lt + 1, gt - lt - 1).trimmed();
        pos = gt + 1;
        if (tag.startsWith(QLatin1String("!--"))) {
            const int end = html.indexOf(QLatin1String("-->"), lt + 4);
            pos = end < 0 ? int(html.size()) : end + 3;
            continue;
        }
        const bool closing = tag.startsWith(u'/');
        if (closing)
            tag = tag.mid(1).trimmed();
        if (tag.endsWith(u'/'))
            tag.chop(1);
        int nameEnd = 0;
        while (nameEnd < tag.size() && !tag[nameEnd].isSpace())
            ++nameEnd;
        const QString name = tag.left(nameEnd).toUpper();
        if (closing) {
            // A closing tag closes the innermost open tag when the names match and is
            // ignored otherwise.
            for (int i = int(stack.size()) - 1; i >= 0 && i == int(stack.size()) - 1; --i) {
                if (stack[size_t(i)].tag != name)
                    break;
                const TextFormat inside = cur;
                cur = stack[size_t(i)].before;
                stack.resize(size_t(i));
                if (name == QLatin1String("P"))
                    paragraphOpen = false;
                if ((name == QLatin1String("P") || name == QLatin1String("LI")) && multiline) {
                    // The mark ending a list item takes the item's format. The mark ending a
                    // paragraph takes the font of the last <FONT> closed, and the rest of its
                    // last character's format; when the paragraph is empty, the rest of the
                    // paragraph's own, without bold, italics, underline or link.
                    TextFormat mark;
                    if (name == QLatin1String("LI")) {
                        mark = inside;
                    } else {
                        const bool empty = text->isEmpty() || text->back() == u'\r';
                        mark = empty ? inside : formats->back();
                        mark.font = lastFont.font;
                        mark.size = lastFont.size;
                        mark.color = lastFont.color;
                        mark.letterSpacing = lastFont.letterSpacing;
                        mark.kerning = lastFont.kerning;
                        if (empty) {
                            mark.bold = mark.italic = mark.underline = false;
                            mark.url = mark.target = QString();
                        }
                    }
                    text->append(u'\r');
                    formats->append(mark);
                }
                if (name == QLatin1String("FONT"))
                    lastFont = inside;
                break;
            }
            continue;
        }
        // A line break, and a list item that starts inside a line, break the paragraph only
        // in a multiline field.
        if (name == QLatin1String("BR") || name == QLatin1String("SBR")) {
            if (multiline) {
                text->append(u'\r');
                formats->append(cur);
            }
            continue;
        }
        if (name == QLatin1String("LI") && multiline && !text->isEmpty() && text->back() != u'\r') {
            text->append(u'\r');
            formats->append(cur);
        }
        // Paragraphs do not nest: a <P> inside an open one takes its place, so only the inner
        // one ends in a mark and the </P> left over finds nothing to close.
        if (name == QLatin1String("P") && paragraphOpen) {
            // It is most often near the top.
            const auto outer = std::find_if(stack.rbegin(), stack.rend(),
                                            [](const Open& o) { return o.tag == QLatin1String("P"); });
            if (outer != stack.rend()) {
                if (outer == stack.rbegin())
                    continue; // directly inside: the same paragraph goes on
                stack.erase(std::next(outer).base());
            }
        }
        const auto attrs = attributesOf(tag);
        Open open{name, cur};
        if (name == QLatin1String("P")) {
            if (attrs.contains(QStringLiteral("ALIGN"))) {
                const QString a = attrs.value(QStringLiteral("ALIGN")).toLower();
                if (a == QLatin1String("left") || a == QLatin1String("right") || a == QLatin1String("center")
                    || a == QLatin1String("justify"))
                    cur.align = a;
            }
        } else if (name == QLatin1String("LI")) {
            cur.bullet = true;
        } else if (name == QLatin1String("B")) {
            cur.bold = true;
        } else if (name == QLatin1String("I")) {
            cur.italic = true;
        } else if (name == QLatin1String("U")) {
            cur.underline = true;
        } else if (name == QLatin1String("A")) {
            if (attrs.contains(QStringLiteral("HREF")))
                cur.url = attrs.value(QStringLiteral("HREF"));
            if (attrs.contains(QStringLiteral("TARGET")))
                cur.target = attrs.value(QStringLiteral("TARGET"));
        } else if (name == QLatin1String("FONT")) {
            if (attrs.contains(QStringLiteral("FACE")))
                cur.font = attrs.value(QStringLiteral("FACE"));
            if (attrs.contains(QStringLiteral("SIZE"))) {
                // "+2" and "-2" change the size in effect; a plain number sets it. Only the
                // leading whole number counts, and sizes stay within 1 to 127 points.
                const QString s = attrs.value(QStringLiteral("SIZE")).trimmed();
                int i = 0;
                const bool relative = s.startsWith(u'+') || s.startsWith(u'-');
                if (relative)
                    ++i;
                double v = 0;
                int digits = 0;
                for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9' && digits < 9; ++i, ++digits)
                    v = v * 10 + (s[i].unicode() - '0');
                if (digits > 0) {
                    if (s.startsWith(u'-'))
                        v = -v;
                    cur.size = std::clamp(relative ? cur.size.value_or(12) + v : v, 1.0, 127.0);
                }
            }
            if (attrs.contains(QStringLiteral("COLOR"))) {
                // "#" then, after any white space, the hex digits up to the first other
                // character; their last six make the colour. Anything else is ignored.
                const QString c = attrs.value(QStringLiteral("COLOR"));
                if (c.startsWith(u'#')) {
                    int i = 1;
                    while (i < c.size() && c[i].isSpace())
                        ++i;
                    quint32 v = 0;
                    int digits = 0;
                    for (; i < c.size() && isxdigit(c[i].unicode() < 128 ? c[i].toLatin1() : 'g'); ++i, ++digits)
                        v = (v << 4 | quint32(QString(c[i]).toUInt(nullptr, 16))) & 0xFFFFFF;
                    if (digits > 0)
                        cur.color = v;
                }
            }
            if (attrs.contains(QStringLiteral("LETTERSPACING")))
                cur.letterSpacing = attrs.value(QStringLiteral("LETTERSPACING")).toDouble();
            // Kerning in markup came with version 8 movies.
            if (attrs.contains(QStringLiteral("KERNING")) && swfVersion >= 8)
                cur.kerning = attrs.value(QStringLiteral("KERNING")).toInt() != 0;
        } else if (name == QLatin1String("TEXTFORMAT")) {
            auto num = [&](const char* key, std::optional<double>& into) {
                const QString k = QString::fromLatin1(key);
                if (attrs.contains(k))
                    into = attrs.value(k).toDouble();
            };
            num("LEFTMARGIN", cur.leftMargin);
            num("RIGHTMARGIN", cur.rightMargin);
            num("INDENT", cur.indent);
            num("BLOCKINDENT", cur.blockIndent);
            num("LEADING", cur.leading);
            if (attrs.contains(QStringLiteral("TABSTOPS"))) {
                QVector<double> stops;
                for (const QString& p : attrs.value(QStringLiteral("TABSTOPS")).split(u',', Qt::SkipEmptyParts))
                    stops.append(p.trimmed().toDouble());
                cur.tabStops = stops;
            }
        } else if (name != QLatin1String("SPAN") && name != QLatin1String("IMG")) {
            continue; // a tag the player does not know
        }
        stack.push_back(open);
        if (name == QLatin1String("P"))
            paragraphOpen = true;
    }
}

// Each paragraph is written as <P ALIGN> (or <LI> for a bullet) around a <FONT> with the
// format of its first character, wrapped in <TEXTFORMAT> when it has margins, indents,
// leading or tab stops. Runs that differ inside it get a nested <FONT> with just the
// differences, then <A>, <B>, <I>, <U>. A last empty paragraph after a paragraph mark is
// left out.
QString writeFlashHtml(const QString& text, const QVector<TextFormat>& formats, const TextFormat& empty)
{
    if (text.isEmpty())
        return QString();
    QString out;
    auto fmtAt = [&](int i) -> const TextFormat& { return i >= 0 && i < formats.size() ? formats[i] : empty; };
    auto color = [](const TextFormat& f) {
        return QStringLiteral("#%1").arg(f.color.value_or(0) & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
    };
    auto fontAttrs = [&](const TextFormat& f, const TextFormat* outer) {
        QString a;
        if (!outer || outer->font != f.font)
            a += QStringLiteral(" FACE=\"%1\"").arg(escapeHtml(f.font.value_or(QString())));
        if (!outer || outer->size != f.size)
            a += QStringLiteral(" SIZE=\"%1\"").arg(number(f.size.value_or(12)));
        if (!outer || outer->color != f.color)
            a += QStringLiteral(" COLOR=\"%1\"").arg(color(f));
        if (!outer || outer->letterSpacing != f.letterSpacing)
            a += QStringLiteral(" LETTERSPACING=\"%1\"").arg(number(f.letterSpacing.value_or(0)));
        if (!outer || outer->kerning != f.kerning)
            a += QStringLiteral(" KERNING=\"%1\"").arg(f.kerning.value_or(false) ? 1 : 0);
        return a;
    };
    auto sameRun = [](const TextFormat& a, const TextFormat& b) {
        return a.font == b.font && a.size == b.size && a.color == b.color && a.letterSpacing == b.letterSpacing
               && a.kerning == b.kerning && a.url == b.url && a.target == b.target && a.bold == b.bold
               && a.italic == b.italic && a.underline == b.underline;
    };
    int start = 0;
    while (start <= text.size()) {
        int end = text.indexOf(u'\r', start);
        if (end < 0)
            end = int(text.size());
        if (start == text.size() && start > 0)
            break; // the empty paragraph after the last mark
        const TextFormat& para = start < end ? fmtAt(start) : (end < text.size() ? fmtAt(end) : fmtAt(start - 1));
        QString tf;
        auto tfNum = [&](const char* key, const std::optional<double>& v) {
            if (v && *v != 0)
                tf += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(key), number(*v));
        };
        tfNum("LEFTMARGIN", para.leftMargin);
        tfNum("RIGHTMARGIN", para.rightMargin);
        tfNum("INDENT", para.indent);
        tfNum("BLOCKINDENT", para.blockIndent);
        tfNum("LEADING", para.leading);
        if (para.tabStops && !para.tabStops->isEmpty()) {
            QStringList stops;
            for (double s : *para.tabStops)
                stops << number(s);
            tf += QStringLiteral(" TABSTOPS=\"%1\"").arg(stops.join(u','));
        }
        if (!tf.isEmpty())
            out += QStringLiteral("<TEXTFORMAT") + tf + u'>';
        const bool bullet = para.bullet.value_or(false);
        if (bullet)
            out += QStringLiteral("<LI>");
        else
            out += QStringLiteral("<P ALIGN=\"%1\">").arg(para.align.value_or(QStringLiteral("left")).toUpper());
        out += QStringLiteral("<FONT") + fontAttrs(para, nullptr) + u'>';
        // The paragraph mark belongs to its paragraph: it is written as an empty run, which
        // shows only when its format differs from the text before it.
        const int stop = end < text.size() ? end + 1 : end;
        // Open <FONT> levels: a run whose font matches an open level closes the levels
        // inside it; any other run opens one more level with what differs from the innermost.
        std::vector<TextFormat> levels{para};
        auto sameFont = [](const TextFormat& a, const TextFormat& b) {
            return a.font == b.font && a.size == b.size && a.color == b.color && a.letterSpacing == b.letterSpacing
                   && a.kerning == b.kerning;
        };
        int i = start;
        while (i < stop) {
            const TextFormat& f = fmtAt(i);
            int j = i + 1;
            while (j < stop && sameRun(fmtAt(j), f))
                ++j;
            int k = int(levels.size()) - 1;
            while (k >= 0 && !sameFont(levels[size_t(k)], f))
                --k;
            if (k >= 0) {
                for (size_t n = levels.size(); n > size_t(k) + 1; --n)
                    out += QStringLiteral("</FONT>");
                levels.resize(size_t(k) + 1);
            } else {
                out += QStringLiteral("<FONT") + fontAttrs(f, &levels.back()) + u'>';
                levels.push_back(f);
            }
            QString open, close;
            if (f.url && !f.url->isEmpty()) {
                open += QStringLiteral("<A HREF=\"%1\" TARGET=\"%2\">")
                            .arg(escapeHtml(*f.url), escapeHtml(f.target.value_or(QString())));
                close.prepend(QStringLiteral("</A>"));
            }
            if (f.bold.value_or(false)) {
                open += QStringLiteral("<B>");
                close.prepend(QStringLiteral("</B>"));
            }
            if (f.italic.value_or(false)) {
                open += QStringLiteral("<I>");
                close.prepend(QStringLiteral("</I>"));
            }
            if (f.underline.value_or(false)) {
                open += QStringLiteral("<U>");
                close.prepend(QStringLiteral("</U>"));
            }
            out += open + escapeHtml(text.mid(i, std::min(j, end) - i)) + close;
            i = j;
        }
        for (size_t n = levels.size(); n > 1; --n)
            out += QStringLiteral("</FONT>");
        out += QStringLiteral("</FONT>");
        out += bullet ? QStringLiteral("</LI>") : QStringLiteral("</P>");
        if (!tf.isEmpty())
            out += QStringLiteral("</TEXTFORMAT>");
        start = end + 1;
    }
    return out;
}

// ------------------------------------------------------------------ the field

namespace {
const DefineEditText* editDef(const Character* c)
{
    return c && c->type == Character::Type::EditText ? static_cast<const EditTextCharacter*>(c)->def : nullptr;
}

// Every line end character is a paragraph mark of its own: "\r\n" makes two.
QString normaliseBreaks(QString t)
{
    t.replace(u'\n', u'\r');
    return t;
}
} // namespace

TextField::TextField(Player& player, const Character* character)
    : DisplayObject(Kind::EditText, player, character)
{
    if (const DefineEditText* d = editDef(character))
        m_def = *d;
    init();
}

TextField::TextField(Player& player, const QRectF& boxTwips)
    : DisplayObject(Kind::EditText, player, nullptr)
{
    // A field a script makes: a dynamic one-line field with the player's default format.
    m_def.readOnly = true;
    m_def.bounds = Rect{int32_t(std::lround(boxTwips.left())), int32_t(std::lround(boxTwips.right())),
                        int32_t(std::lround(boxTwips.top())), int32_t(std::lround(boxTwips.bottom()))};
    init();
}

TextField::~TextField() = default;

void TextField::init()
{
    // The field's first format comes from its definition: its font, size, colour and
    // layout; whatever the definition leaves out is the player's default.
    TextFormat f = TextFormat::defaults();
    const Movie* movie = m_player->movie();
    if (m_def.fontId && movie) {
        if (const auto* font = movie->characterAs<FontCharacter>(*m_def.fontId)) {
            // Names are stored with their terminating zero in some movies.
            QString name = font->name;
            while (!name.isEmpty() && (name.back() == QChar(0) || name.back().isSpace()))
                name.chop(1);
            if (!name.isEmpty())
                f.font = name;
            f.bold = font->bold;
            f.italic = font->italic;
        }
    }
    if (m_def.fontClass && movie)
        f.font = movie->decode(*m_def.fontClass);
    if (m_def.fontId || m_def.fontClass)
        f.size = m_def.fontHeight / 20.0;
    if (m_def.color)
        f.color = quint32(m_def.color->r) << 16 | quint32(m_def.color->g) << 8 | m_def.color->b;
    if (m_def.hasLayout) {
        static const char* const aligns[] = {"left", "right", "center", "justify"};
        // An HTML field takes its alignment from the markup's paragraphs only.
        f.align = QString::fromLatin1(m_def.html ? "left" : aligns[m_def.align & 3]);
        f.leftMargin = m_def.leftMargin / 20.0;
        f.rightMargin = m_def.rightMargin / 20.0;
        f.indent = m_def.indent / 20.0;
        f.leading = m_def.leading / 20.0;
    }
    m_newFormat = f;
    if (movie)
        m_variable = movie->decode(m_def.variableName);
    if (m_def.initialText && movie) {
        const QString initial = movie->decode(*m_def.initialText);
        if (m_def.html)
            parseFlashHtml(initial, m_newFormat, breaksParagraphs(), false, &m_text, &m_formats, movie->swfVersion());
        else {
            m_text = normaliseBreaks(initial);
            m_formats = QVector<TextFormat>(m_text.size(), m_newFormat);
        }
    }
    if (m_def.autoSize)
        m_autoSize = AutoSize::Left;
    selectionBegin = selectionEnd = 0;
}

// Paragraphs of HTML end in a mark only in multiline fields, and in every field of a movie
// older than version 7.
bool TextField::breaksParagraphs() const
{
    const Movie* movie = m_player->movie();
    return m_def.multiline || (movie && movie->swfVersion() < 7);
}

void TextField::textChanged()
{
    selectionBegin = std::min(selectionBegin, int(m_text.size()));
    selectionEnd = std::min(selectionEnd, int(m_text.size()));
    scroll = std::clamp(scroll, 1, maxScroll());
    applyAutoSize();
    markDirty();
}

void TextField::setText(const QString& t)
{
    const QString n = normaliseBreaks(t);
    if (n == m_text && m_formats.size() == n.size())
        return;
    // New text takes the format of the field's first character, as set last by a script
    // or the definition.
    const TextFormat f = m_formats.isEmpty() ? m_newFormat : m_formats.front();
    m_text = n;
    m_formats = QVector<TextFormat>(m_text.size(), f);
    textChanged();
}

QString TextField::htmlText() const
{
    return writeFlashHtml(m_text, m_formats, m_newFormat);
}

void TextField::setHtmlText(const QString& html)
{
    // Paragraphs of markup are aligned left unless the markup says otherwise; the field's
    // own alignment does not reach them, nor the text typed after them.
    m_newFormat.align = QStringLiteral("left");
    const Movie* movie = m_player->movie();
    parseFlashHtml(html, m_newFormat, breaksParagraphs(), condenseWhite, &m_text, &m_formats,
                   movie ? movie->swfVersion() : 8);
    textChanged();
}

void TextField::replaceText(int begin, int end, const QString& t, const TextFormat* format)
{
    begin = std::clamp(begin, 0, int(m_text.size()));
    end = std::clamp(end, begin, int(m_text.size()));
    const QString n = normaliseBreaks(t);
    TextFormat f = format ? *format : begin < m_formats.size() ? m_formats[begin] : m_newFormat;
    m_text.replace(begin, end - begin, n);
    m_formats.remove(begin, end - begin);
    m_formats.insert(begin, n.size(), f);
    textChanged();
}

TextFormat TextField::format(int begin, int end) const
{
    begin = std::clamp(begin, 0, int(m_text.size()));
    end = std::clamp(end, begin, int(m_text.size()));
    if (begin >= end)
        return TextFormat();
    TextFormat f = m_formats[begin];
    for (int i = begin + 1; i < end; ++i)
        f = f.common(m_formats[i]);
    return f;
}

void TextField::setFormat(int begin, int end, const TextFormat& f)
{
    begin = std::clamp(begin, 0, int(m_text.size()));
    end = std::clamp(end, begin, int(m_text.size()));
    if (begin >= end)
        return;
    // Paragraph values (alignment, margins, indents, leading, tab stops, bullets) belong to
    // whole paragraphs: they reach every paragraph the range touches.
    TextFormat para;
    para.align = f.align;
    para.leftMargin = f.leftMargin;
    para.rightMargin = f.rightMargin;
    para.indent = f.indent;
    para.blockIndent = f.blockIndent;
    para.leading = f.leading;
    para.tabStops = f.tabStops;
    para.bullet = f.bullet;
    TextFormat chars = f;
    chars.align.reset();
    chars.leftMargin.reset();
    chars.rightMargin.reset();
    chars.indent.reset();
    chars.blockIndent.reset();
    chars.leading.reset();
    chars.tabStops.reset();
    chars.bullet.reset();
    for (int i = begin; i < end; ++i)
        m_formats[i].merge(chars);
    int pb = begin;
    while (pb > 0 && m_text[pb - 1] != u'\r')
        --pb;
    int pe = end;
    while (pe < m_text.size() && m_text[pe - 1 < pb ? pb : pe - 1] != u'\r' && m_text[pe] != u'\r')
        ++pe;
    if (pe < m_text.size() && m_text[pe] == u'\r')
        ++pe;
    for (int i = pb; i < pe; ++i)
        m_formats[i].merge(para);
    textChanged();
}

Rgba TextField::textColor() const
{
    const quint32 c = m_formats.isEmpty() ? m_newFormat.color.value_or(0) : m_formats.front().color.value_or(0);
    return Rgba{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
}

void TextField::setTextColor(const Rgba& c)
{
    // The colour of the whole field: every character and what is typed next.
    TextFormat f;
    f.color = quint32(c.r) << 16 | quint32(c.g) << 8 | c.b;
    m_newFormat.merge(f);
    for (TextFormat& each : m_formats)
        each.merge(f);
    markDirty();
}

void TextField::setAutoSize(AutoSize a)
{
    m_autoSize = a;
    applyAutoSize();
}

QRectF TextField::box() const
{
    return QRectF(QPointF(m_def.bounds.xMin, m_def.bounds.yMin), QPointF(m_def.bounds.xMax, m_def.bounds.yMax));
}

void TextField::setBox(const QRectF& r)
{
    m_def.bounds = Rect{int32_t(std::lround(r.left())), int32_t(std::lround(r.right())), int32_t(std::lround(r.top())),
                        int32_t(std::lround(r.bottom()))};
    markDirty();
}

// A field's width and height are its box's, not a scale: the text keeps its size and lays
// itself out again, and an auto-sized field fits its box to the text once more.
void TextField::setBoxSide(double px, bool horizontal)
{
    if (!std::isfinite(px))
        return;
    const QTransform& m = matrix();
    const double scale = horizontal ? std::hypot(m.m11(), m.m12()) : std::hypot(m.m21(), m.m22());
    if (scale <= 0)
        return;
    QRectF b = box();
    const double side = std::max(0.0, px * 20.0 / scale);
    if (horizontal)
        b.setWidth(side);
    else
        b.setHeight(side);
    setBox(b);
    applyAutoSize();
}

QRectF TextField::localBounds() const
{
    return box();
}

// An auto-sized field fits its box to the text: the field keeps its left edge, centre or
// right edge as asked, and grows or shrinks to the text's width plus the two-pixel gutter on
// each side (a wrapping field keeps its width) and to its height.
void TextField::applyAutoSize()
{
    if (m_autoSize == AutoSize::None)
        return;
    QRectF b = box();
    const double h = ((m_text.isEmpty() ? 0 : exactTextHeight()) + 4) * 20.0;
    if (!m_def.wordWrap) {
        const double w = ((m_text.isEmpty() ? 0 : exactTextWidth()) + 4) * 20.0;
        double left = b.left();
        if (m_autoSize == AutoSize::Center)
            left = b.center().x() - w / 2;
        else if (m_autoSize == AutoSize::Right)
            left = b.right() - w;
        // The box keeps its place in the field's own space; the field itself moves.
        if (left != b.left()) {
            m_autoSizeShift += left - b.left();
            const QTransform& m = matrix();
            const QPointF shift = m.map(QPointF(left - b.left(), 0)) - m.map(QPointF(0, 0));
            setMatrix(QTransform(m.m11(), m.m12(), m.m21(), m.m22(), m.dx() + shift.x(), m.dy() + shift.y()));
        }
        b = QRectF(b.left(), b.top(), w, h);
    } else {
        b.setHeight(h);
    }
    setBox(b);
}

// ------------------------------------------------------------------ layout

namespace {
QFont fontFor(const TextFormat& f)
{
    QString family = f.font.value_or(QStringLiteral("Times New Roman"));
    if (family.startsWith(QLatin1String("_sans")))
        family = QStringLiteral("Sans Serif");
    else if (family.startsWith(QLatin1String("_serif")))
        family = QStringLiteral("Serif");
    else if (family.startsWith(QLatin1String("_typewriter")))
        family = QStringLiteral("Monospace");
    QFont font(family);
    font.setPixelSize(std::max(1, int(std::lround(f.size.value_or(12)))));
    font.setBold(f.bold.value_or(false));
    font.setItalic(f.italic.value_or(false));
    // The font engine's pair kerning only where the format asks for it.
    font.setKerning(f.kerning.value_or(false));
    return font;
}
// A device font's characters advance by whole pixels. Letter spacing that would leave a
// character no room at all, or move the pen back, is not applied to it.
double deviceAdvance(const QFontMetricsF& fm, QChar c, double spacing)
{
    const double own = std::floor(fm.horizontalAdvance(c) + 0.5);
    return own + spacing > 0 ? own + spacing : own;
}
// What the font engine moves the pen by between two characters of a kerning font, beyond
// their own advances, in whole pixels as device advances are.
double devicePairKerning(const QFontMetricsF& fm, QChar left, QChar right)
{
    QString pair(left);
    pair += right;
    return std::round(fm.horizontalAdvance(pair) - fm.horizontalAdvance(left) - fm.horizontalAdvance(right));
}
// What layout needs of a face: how far each character advances and how high a line
// stands, in pixels at the format's size.
class FaceMetrics {
public:
    // A field that shows only embedded fonts has nothing to show of a face the movie lacks:
    // its characters take no room (missing).
    FaceMetrics(const TextFormat& f, const FontCharacter* embedded, bool missing = false)
        : m_font(embedded && embedded->def && embedded->def->hasLayout ? embedded : nullptr), m_missing(missing),
          m_size(f.size.value_or(12)), m_spacing(f.letterSpacing.value_or(0)), m_kerning(f.kerning.value_or(false)),
          m_fm(fontFor(f))
    {
    }
    double advance(QChar c) const
    {
        if (m_missing)
            return 0;
        if (m_font) {
            const int glyph = m_font->glyphForCode(c.unicode());
            if (glyph >= 0 && size_t(glyph) < m_font->def->advances.size())
                return twips(m_font->def->advances[size_t(glyph)]) + m_spacing;
        }
        return deviceAdvance(m_fm, c, m_spacing);
    }
    // The pen's move (pixels) between `left` and `right` when the format kerns: the
    // embedded font's pair table, or what the font engine sets between the two, kept to
    // whole pixels as device advances are.
    double kerning(QChar left, QChar right) const
    {
        if (!m_kerning || m_missing || left.isNull() || right.isNull())
            return 0;
        if (m_font) {
            if (m_font->kerningPairs.isEmpty())
                return 0;
            return twips(m_font->kerning(left.unicode(), right.unicode()));
        }
        const quint32 key = quint32(left.unicode()) << 16 | right.unicode();
        auto it = m_devicePairs.constFind(key);
        if (it == m_devicePairs.cend())
            it = m_devicePairs.insert(key, devicePairKerning(m_fm, left, right));
        return *it;
    }
    double ascent() const { return m_missing ? 0 : m_font ? twips(m_font->def->ascent) : m_fm.ascent(); }
    double descent() const { return m_missing ? 0 : m_font ? twips(m_font->def->descent) : m_fm.descent(); }

private:
    // Font units at the format's size, in pixels cut to whole twips as the player keeps them.
    double twips(double units) const { return std::floor(units * m_size * 20 / m_font->unitsPerEm) / 20; }
    const FontCharacter* m_font;
    bool m_missing;
    double m_size, m_spacing;
    bool m_kerning;
    QFontMetricsF m_fm;
    mutable QHash<quint32, double> m_devicePairs;
};

} // namespace

// A field that shows embedded fonts measures its text with the movie's font of the
// format's name (and style, when the movie has several), the way it draws it.
const FontCharacter* TextField::embeddedFont(const TextFormat& f) const
{
    const Movie* movie = m_player->movie();
    if (!m_def.useOutlines || !movie || !f.font)
        return nullptr;
    const FontCharacter* best = nullptr;
    for (const auto& [id, c] : movie->characters()) {
        if (c->type != Character::Type::Font)
            continue;
        const auto* font = static_cast<const FontCharacter*>(c.get());
        QString name = font->name;
        while (!name.isEmpty() && (name.back() == QChar(0) || name.back().isSpace()))
            name.chop(1);
        if (name != *f.font || !font->def || !font->def->hasLayout)
            continue;
        if (font->bold == f.bold.value_or(false) && font->italic == f.italic.value_or(false))
            return font;
        if (!best)
            best = font;
    }
    return best;
}

// Lines as the player breaks them: at paragraph marks, and in a wrapping field before the
// word that would cross the right edge (a word longer than the line breaks where it must).
QVector<TextField::Line> TextField::layout() const
{
    QVector<Line> lines;
    const double boxWidth = (m_def.bounds.xMax - m_def.bounds.xMin) / 20.0 - 4;
    const bool wrap = m_def.wordWrap;
    int start = 0;
    const int n = int(m_text.size());
    // Runs of characters share a format: keep the last face's metrics at hand.
    std::optional<FaceMetrics> cached;
    const TextFormat* cachedFormat = nullptr;
    auto metrics = [&](const TextFormat& f) -> const FaceMetrics& {
        if (!cachedFormat || !(*cachedFormat == f)) {
            const FontCharacter* font = embeddedFont(f);
            cached.emplace(f, font, m_def.useOutlines && !font);
            cachedFormat = &f;
        }
        return *cached;
    };
    // How far character i moves the pen standing at x (from the line's start). A tab draws
    // nothing and moves to the next stop: the paragraph's own stops when it has some (past
    // the last one a tab stays where it is), else a stop every 32 pixels.
    // A kerning format moves a character by the pair it makes with the one before it on the
    // line, when both are set in that format.
    auto advanceAt = [&](int i, double x, int lineStart) -> double {
        if (m_text[i] != u'\t') {
            const FaceMetrics& m = metrics(m_formats[i]);
            double a = m.advance(m_text[i]);
            if (i > lineStart && m_formats[i].kerning.value_or(false) && m_text[i - 1] != u'\t'
                && m_text[i - 1] != u'\r' && m_formats[i - 1] == m_formats[i])
                a += m.kerning(m_text[i - 1], m_text[i]);
            return a;
        }
        const auto& stops = m_formats[i].tabStops;
        if (stops && !stops->isEmpty()) {
            for (double s : *stops)
                if (s > x)
                    return s - x;
            return 0;
        }
        constexpr double interval = 32;
        return (std::floor(x / interval) + 1) * interval - x;
    };
    auto widthOf = [&](int b, int e) {
        double w = 0;
        for (int i = b; i < e; ++i) {
            if (m_text[i] == u'\r')
                continue;
            w += advanceAt(i, w, b);
        }
        return w;
    };
    auto finish = [&](int b, int e) {
        Line l{b, e, 0, 0, 0, 0};
        const TextFormat& pf = b < n ? m_formats[b] : (n > 0 ? m_formats[n - 1] : m_newFormat);
        // Spaces at the end of a line that is not aligned left take no width: they would
        // push the text off its right edge or centre.
        int visibleEnd = e;
        if (pf.align.value_or(QStringLiteral("left")) != QLatin1String("left"))
            while (visibleEnd > b && (m_text[visibleEnd - 1] == u' ' || m_text[visibleEnd - 1] == u'\r'))
                --visibleEnd;
        l.width = widthOf(b, visibleEnd);
        l.ascent = metrics(pf).ascent();
        l.descent = metrics(pf).descent();
        for (int i = b; i < e; ++i) {
            const FaceMetrics& m = metrics(m_formats[i]);
            l.ascent = std::max(l.ascent, m.ascent());
            l.descent = std::max(l.descent, m.descent());
        }
        l.leading = pf.leading.value_or(0);
        lines.append(l);
    };
    while (true) {
        int end = m_text.indexOf(u'\r', start);
        const bool last = end < 0;
        if (last)
            end = n;
        if (wrap && boxWidth > 0) {
            int b = start;
            while (b < end) {
                const TextFormat& pf = m_formats[b];
                const double avail = boxWidth - pf.leftMargin.value_or(0) - pf.rightMargin.value_or(0)
                                     - pf.blockIndent.value_or(0) - (b == start ? pf.indent.value_or(0) : 0);
                double w = 0;
                int i = b, lastSpace = -1;
                for (; i < end; ++i) {
                    w += advanceAt(i, w, b);
                    if (m_text[i] == u' ')
                        lastSpace = i;
                    else if (w > avail && i > b)
                        break;
                }
                if (i >= end) {
                    finish(b, end);
                    b = end;
                    break;
                }
                const int cut = lastSpace >= b ? lastSpace + 1 : i;
                finish(b, cut);
                b = cut;
            }
            if (start == end)
                finish(start, end);
        } else {
            finish(start, end);
        }
        if (last)
            break;
        start = end + 1;
        if (start >= n) {
            // A paragraph mark at the end opens one more, empty, line.
            finish(n, n);
            break;
        }
    }
    return lines;
}

double TextField::exactTextWidth() const
{
    double w = 0;
    for (const Line& l : layout())
        w = std::max(w, l.width);
    return w;
}

double TextField::textWidth() const
{
    if (m_text.isEmpty())
        return 0;
    // Whole pixels, cut as the player's twips are (a hair over a pixel counts as it).
    return std::floor(exactTextWidth() + 1e-9);
}

// The lines' heights and the leading between them; a lone line keeps its leading.
double TextField::exactTextHeight() const
{
    const QVector<Line> lines = layout();
    double h = 0;
    for (int i = 0; i < lines.size(); ++i)
        h += lines[i].ascent + lines[i].descent + (i + 1 < lines.size() || lines.size() == 1 ? lines[i].leading : 0);
    return h;
}

double TextField::textHeight() const
{
    if (m_text.isEmpty())
        return 0;
    return std::floor(exactTextHeight() + 1e-9);
}

int TextField::lineCount() const
{
    return int(layout().size());
}

// How many lines fit the box from a given first line, at least one.
int TextField::maxScroll() const
{
    const QVector<Line> lines = layout();
    const double avail = (m_def.bounds.yMax - m_def.bounds.yMin) / 20.0 - 4;
    // The last lines that fit the box decide the furthest first line.
    double h = 0;
    int fit = 0;
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        h += lines[i].ascent + lines[i].descent;
        if (h > avail && fit > 0)
            break;
        ++fit;
        h += lines[i].leading;
    }
    return std::max(1, int(lines.size()) - fit + 1);
}

int TextField::bottomScroll() const
{
    const QVector<Line> lines = layout();
    const double avail = (m_def.bounds.yMax - m_def.bounds.yMin) / 20.0 - 4;
    double h = 0;
    int last = scroll;
    for (int i = scroll - 1; i < lines.size(); ++i) {
        h += lines[i].ascent + lines[i].descent;
        if (h > avail && i > scroll - 1)
            break;
        last = i + 1;
        h += lines[i].leading;
    }
    return last;
}

TextField::Extent TextField::measure(const QString& text, const TextFormat& format, double wrapWidth)
{
    // Lines break as in a field of that width (at spaces, and a word longer than the line
    // where it must), or only at paragraph marks.
    QFontMetricsF fm(fontFor(format));
    Extent e{0, 0, std::round(fm.ascent()), std::round(fm.descent())};
    const double spacing = format.letterSpacing.value_or(0);
    const bool kerning = format.kerning.value_or(false);
    QHash<quint32, double> pairs;
    // Kerning within a word; the pairs a word makes with the spaces around it are left out.
    auto kern = [&](QChar left, QChar right) -> double {
        if (!kerning)
            return 0;
        const quint32 key = quint32(left.unicode()) << 16 | right.unicode();
        auto it = pairs.constFind(key);
        if (it == pairs.cend())
            it = pairs.insert(key, devicePairKerning(fm, left, right));
        return *it;
    };
    auto widthOf = [&](const QString& s) {
        double w = 0;
        for (qsizetype i = 0; i < s.size(); ++i)
            w += deviceAdvance(fm, s[i], spacing) + (i > 0 ? kern(s[i - 1], s[i]) : 0);
        return w;
    };
    const double avail = wrapWidth - 4;
    const double space = deviceAdvance(fm, u' ', spacing);
    // Widths add up as the lines grow, so that long text costs no more than one pass.
    int lines = 0;
    auto endLine = [&](double w) {
        e.width = std::max(e.width, w);
        ++lines;
    };
    for (const QString& para : normaliseBreaks(text).split(u'\r')) {
        if (!std::isfinite(wrapWidth)) {
            endLine(widthOf(para));
            continue;
        }
        qsizetype lineLength = 0;
        double lineWidth = 0;
        for (const QString& word : para.split(u' ')) {
            double wordWidth = widthOf(word);
            if (lineLength > 0) {
                if (lineWidth + space + wordWidth <= avail) {
                    lineWidth += space + wordWidth;
                    lineLength += 1 + word.size();
                    continue;
                }
                // The space the line breaks at stays on it and counts in its width.
                endLine(lineWidth + space);
            }
            // The word starts a line: as much of it as fits stays there, at least one
            // character, and the rest goes on to the next lines.
            qsizetype from = 0;
            if (wordWidth > avail) {
                double w = 0;
                for (qsizetype i = 0; i < word.size(); ++i) {
                    const double own = deviceAdvance(fm, word[i], spacing);
                    const double a = own + (i > from ? kern(word[i - 1], word[i]) : 0);
                    if (i > from && w + a > avail) {
                        endLine(w);
                        from = i;
                        w = own;
                    } else {
                        w += a;
                    }
                }
                wordWidth = w;
            }
            lineWidth = wordWidth;
            lineLength = word.size() - from;
        }
        endLine(lineWidth);
    }
    e.width = std::round(e.width);
    // Each line stands as high as the whole-pixel ascent and descent.
    e.height = lines * (e.ascent + e.descent) + (lines - 1) * format.leading.value_or(0);
    return e;
}

int TextField::maxHScroll() const
{
    const double boxWidth = (m_def.bounds.xMax - m_def.bounds.xMin) / 20.0 - 4;
    return std::max(0, int(std::ceil(textWidth() - boxWidth)));
}

// ------------------------------------------------------------------ typing

void TextField::setSelection(int begin, int end)
{
    const int n = int(m_text.size());
    selectionBegin = std::clamp(begin, 0, n);
    selectionEnd = std::clamp(end, 0, n);
    markDirty();
}

QString TextField::selectedText() const
{
    const int b = std::min(selectionBegin, selectionEnd), e = std::max(selectionBegin, selectionEnd);
    return m_text.mid(b, e - b);
}

// The restrict rule: characters and ranges ("A-Z") that may be typed; "^" switches to
// ranges that may not be, "\" makes the next character literal.
bool TextField::allows(QChar c) const
{
    if (!hasRestrict)
        return true;
    if (restrict.isEmpty())
        return false;
    bool allowed = restrict.startsWith(u'^'); // a rule that opens with ^ allows the rest
    bool including = true;
    bool anyInclude = false;
    for (int i = 0; i < restrict.size(); ++i) {
        QChar a = restrict[i];
        if (a == u'^') {
            including = !including;
            continue;
        }
        if (a == u'\\' && i + 1 < restrict.size())
            a = restrict[++i];
        QChar b = a;
        if (i + 2 < restrict.size() && restrict[i + 1] == u'-') {
            b = restrict[i + 2];
            if (b == u'\\' && i + 3 < restrict.size()) {
                b = restrict[i + 3];
                ++i;
            }
            i += 2;
        }
        if (including)
            anyInclude = true;
        if (c >= a && c <= b)
            allowed = including;
    }
    if (!anyInclude && !restrict.startsWith(u'^'))
        return false;
    return allowed;
}

void TextField::typeText(const QString& s)
{
    QString kept;
    for (QChar c : normaliseBreaks(s)) {
        if (c == u'\r' && !m_def.multiline)
            continue;
        if (allows(c))
            kept += c;
    }
    const int b = std::min(selectionBegin, selectionEnd), e = std::max(selectionBegin, selectionEnd);
    if (m_def.maxLength && *m_def.maxLength > 0) {
        const int room = int(*m_def.maxLength) - (int(m_text.size()) - (e - b));
        kept = kept.left(std::max(0, room));
    }
    if (kept.isEmpty() && b == e)
        return;
    replaceText(b, e, kept, b < m_formats.size() || b == 0 ? nullptr : &m_formats[b - 1]);
    selectionBegin = selectionEnd = b + int(kept.size());
}

bool TextField::editKey(int keyCode, bool shift)
{
    const int n = int(m_text.size());
    int b = std::min(selectionBegin, selectionEnd), e = std::max(selectionBegin, selectionEnd);
    auto moveTo = [&](int pos) {
        pos = std::clamp(pos, 0, n);
        if (shift)
            selectionEnd = pos;
        else
            selectionBegin = selectionEnd = pos;
        markDirty();
    };
    switch (keyCode) {
    case 8: // backspace
        if (b == e && b > 0)
            --b;
        if (b < e) {
            replaceText(b, e, QString());
            selectionBegin = selectionEnd = b;
        }
        return true;
    case 46: // delete
        if (b == e && e < n)
            ++e;
        if (b < e) {
            replaceText(b, e, QString());
            selectionBegin = selectionEnd = b;
        }
        return true;
    case 37: moveTo(shift || selectionBegin == selectionEnd ? selectionEnd - 1 : b); return true;
    case 39: moveTo(shift || selectionBegin == selectionEnd ? selectionEnd + 1 : e); return true;
    case 36: moveTo(0); return true;
    case 35: moveTo(n); return true;
    default: return false;
    }
}

} // namespace swf
