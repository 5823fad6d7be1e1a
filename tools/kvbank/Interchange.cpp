/*
 * Carries questions between a compiled bank and two text formats, GIFT and Moodle XML. On the way
 * in, a reader turns the bytes into a list of items with notes, and bankOf then numbers the topics
 * and builds the bank. On the way out, exportQuestions turns bank records back into items and
 * hands them to the writer of the chosen format. A question that cannot become multiple choice
 * with one right answer is left out with a note and the rest go on; an error that stops the whole
 * import comes only from the XML reader.
 */
#include "Interchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kvbank {

namespace {

// Import leaves out a question with more answers than this; export still carries them and adds a
// note.
constexpr int MaxAnswers = 5;  // the test window judges answers A to E only

// One question as the other formats hold it, before it becomes a bank record.
struct Item {
    // On import the source line where the question starts; on export its number in the bank,
    // counted from 1, which the writers turn into a name such as "Q7".
    int line = 0;
    QString category;   // empty: no topic
    QStringList tags;   // further topics (Moodle XML only)
    QString text;       // HTML
    QStringList answers;
    // Index into answers, counted from 0. On export it can differ from the record's CorrectAnswer,
    // because empty answer slots are skipped. -1 means no right answer was found.
    int right = -1;
};

// What a reader hands on. When error is set, importQuestions builds no bank from the items. bankOf
// adds further notes while it numbers the topics.
struct Collected {
    std::vector<Item> items;
    std::vector<Message> notes;
    std::optional<Message> error;

    void note(int line, const QString& text) { notes.push_back({line, text}); }
};

// Line breaks stay plain line breaks here; no markup is put in for them.
QString escapeHtml(const QString& plain)
{
    return plain.toHtmlEscaped();
}

// A picture travels as an image of the question text whose address is the question's own
// file area; the bank keeps only the file name and shows the picture above the text.
const QString PluginFile = QStringLiteral("@@PLUGINFILE@@/");

// The file name is percent-encoded so that a quote or space in it cannot end the address early:
// "cut 1.png" is written as "cut%201.png". splitPicture decodes it again.
QString textWithPicture(const TEWBQuestion& q)
{
    if (q.PictureFile.isEmpty())
        return q.QuestionText;
    return QStringLiteral("<p><img src=\"") + PluginFile
        + QString::fromUtf8(QUrl::toPercentEncoding(q.PictureFile)) + QStringLiteral("\" alt=\"\"></p>")
        + q.QuestionText;
}

// Undoes textWithPicture: an image at the very start of the HTML becomes the picture name and is
// cut from the text. An image further in stays part of the text.
void splitPicture(const QString& html, QString* text, QString* picture)
{
    static const QRegularExpression leading(QStringLiteral(
        "^\\s*(?:<p>\\s*)?<img\\s[^>]*src=\"@@PLUGINFILE@@/([^\"]+)\"[^>]*>\\s*(?:</p>)?\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = leading.match(html);
    if (m.hasMatch()) {
        const QString name = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
        // Tested after decoding, so that a slash written as %2F is seen too. A name with a path in
        // it leaves the HTML whole and the picture empty.
        if (!name.contains(u'/') && !name.contains(u'\\')) {
            *picture = name;
            *text = html.mid(m.capturedEnd());
            return;
        }
    }
    *picture = QString();
    *text = html;
}

// The last element of a category path ("$course$/top/Extrusion"); a slash inside a name is
// written twice.
QString topicOfCategory(const QString& path)
{
    // Splits at a slash with no other slash beside it: "top/Cut//Sew" gives "top" and "Cut//Sew",
    // and the last part then becomes "Cut/Sew".
    static const QRegularExpression separator(QStringLiteral("(?<!/)/(?!/)"));
    QStringList parts = path.trimmed().split(separator);
    QString last = parts.isEmpty() ? QString() : parts.last().trimmed();
    last.replace(QStringLiteral("//"), QStringLiteral("/"));
    static const QStringList roots{QStringLiteral("top"), QStringLiteral("$course$"), QStringLiteral("$system$"),
                                   QStringLiteral("$module$"), QStringLiteral("$coursecategory$")};
    // A path that ends at a root, such as the "$course$/top" that categoryOfTopic writes for an
    // empty topic, means no topic. Letter case does not matter in this test.
    return roots.contains(last, Qt::CaseInsensitive) ? QString() : last;
}

// Doubles each slash so that topicOfCategory does not split the name: "Cut/Sew" becomes
// "$course$/top/Cut//Sew".
QString categoryOfTopic(const QString& topic)
{
    QString name = topic;
    name.replace(QStringLiteral("/"), QStringLiteral("//"));
    return topic.isEmpty() ? QStringLiteral("$course$/top") : QStringLiteral("$course$/top/") + name;
}

// ---- GIFT -------------------------------------------------------------------------------

constexpr QStringView GiftSpecials = u"~=#{}:\\";

// A line break is written as a backslash and n, because readGift ends a question at a blank line
// and skips lines that start with two slashes. Carriage returns are dropped.
QString giftEscape(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            continue;
        else {
            if (GiftSpecials.contains(c))
                out += u'\\';
            out += c;
        }
    }
    return out;
}

// Reads backslash pairs from left to right, so an escaped backslash followed by n gives a
// backslash and an n, not a line break. A backslash before any other character, or at the very
// end, is kept as it stands.
QString giftUnescape(QStringView text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (GiftSpecials.contains(next)) {
                out += next;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Position of `what` at or after `from` that no backslash escapes, or -1.
qsizetype findUnescaped(QStringView text, QStringView what, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        // The character after a backslash is passed over whatever it is, so a brace after two
        // backslashes counts as unescaped: the first backslash escapes the second.
        if (text[i] == u'\\') {
            ++i;
            continue;
        }
        if (text.mid(i).startsWith(what))
            return i;
    }
    return -1;
}

// One answer while its block is being read. The text first holds everything after the mark,
// escapes included; a second pass cuts the feedback and the weight out of it.
struct GiftAnswer {
    QChar mark;         // '=' or '~'
    QString weight;     // the text between % signs, if any
    QString text;
    // Kept only to tell whether a note about lost feedback is due.
    QString feedback;
};

// Reads one block gathered by readGift and adds either one item or a note that says why the
// question is left out. The parts are cut from the raw text first and unescaped afterwards; done
// the other way round, an escaped = or brace would be taken for a mark.
void readGiftQuestion(Collected& c, const QString& category, int line, const QString& block)
{
    QStringView rest(block);
    qsizetype pos = 0;
    while (pos < rest.size() && rest[pos].isSpace())
        ++pos;
    QString name;
    if (rest.mid(pos).startsWith(u"::")) {
        const qsizetype end = findUnescaped(rest, u"::", pos + 2);
        if (end < 0) {
            c.note(line, QStringLiteral("question left out: its title has no closing \"::\""));
            return;
        }
        name = giftUnescape(rest.mid(pos + 2, end - pos - 2)).trimmed();
        pos = end + 2;
    }
    const QString label = name.isEmpty() ? QStringLiteral("question") : QStringLiteral("question \"%1\"").arg(name);
    while (pos < rest.size() && rest[pos].isSpace())
        ++pos;
    // Holds for the question text and the answers alike. Only "html" passes through as it is; the
    // other formats, markdown included, are escaped as plain text.
    QString format = QStringLiteral("moodle");
    static const QRegularExpression formatTag(QStringLiteral("^\\[(html|moodle|plain|markdown)\\]"));
    const QRegularExpressionMatch fm = formatTag.match(rest.mid(pos).toString());
    if (fm.hasMatch()) {
        format = fm.captured(1);
        pos += fm.capturedLength();
    }
    const qsizetype open = findUnescaped(rest, u"{", pos);
    if (open < 0) {
        c.note(line, label + QStringLiteral(" left out: it has no answers (a description is not a question)"));
        return;
    }
    const qsizetype close = findUnescaped(rest, u"}", open + 1);
    if (close < 0) {
        c.note(line, label + QStringLiteral(" left out: its answers have no closing \"}\""));
        return;
    }
    const auto toHtml = [&](QStringView raw) {
        const QString plain = giftUnescape(raw).trimmed();
        return format == QLatin1String("html") ? plain : escapeHtml(plain);
    };
    QString text = toHtml(rest.mid(pos, open - pos));
    // Text behind the closing brace means that the answers stand inside the sentence; it is joined
    // on further down.
    const QString after = toHtml(rest.mid(close + 1));
    QStringView body = rest.mid(open + 1, close - open - 1);
    bool dropped = false;
    // The general feedback has to go before the tests below. An = or ~ in it would start a new
    // answer, and a body that holds nothing else would look numerical because it starts with #.
    if (const qsizetype general = findUnescaped(body, u"####", 0); general >= 0) {
        dropped = !body.mid(general + 4).trimmed().isEmpty();
        body = body.left(general);
    }
    const QString trimmed = body.trimmed().toString();
    // A true/false answer may carry feedback after a #, as in "T#Well done", and that feedback may
    // run over several lines.
    static const QRegularExpression trueFalse(QStringLiteral("^(T|F|TRUE|FALSE)\\s*(#.*)?$"), QRegularExpression::DotMatchesEverythingOption);
    if (trimmed.isEmpty()) {
        c.note(line, label + QStringLiteral(" left out: an essay question has no answers to choose from"));
        return;
    }
    if (trimmed.startsWith(u'#')) {
        c.note(line, label + QStringLiteral(" left out: a numerical question is not multiple choice"));
        return;
    }
    if (trueFalse.match(trimmed).hasMatch()) {
        c.note(line, label + QStringLiteral(" left out: a true/false question is not multiple choice"));
        return;
    }
    // This looks at the whole body, so an unescaped arrow in an answer's feedback also makes the
    // question count as matching.
    if (findUnescaped(body, u"->", 0) >= 0) {
        c.note(line, label + QStringLiteral(" left out: a matching question is not multiple choice"));
        return;
    }

    std::vector<GiftAnswer> answers;
    // First pass: each unescaped = or ~ opens an answer, and what follows is added to it. Only
    // white space may stand before the first mark.
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar ch = body[i];
        // Both characters of an escape are copied unchanged. An escaped = thus opens no answer,
        // and the later search for # still sees which signs are escaped.
        if (ch == u'\\') {
            if (answers.empty()) {
                c.note(line, label + QStringLiteral(" left out: text stands before the first answer mark (= or ~)"));
                return;
            }
            answers.back().text += ch;
            if (i + 1 < body.size())
                answers.back().text += body[++i];
            continue;
        }
        if (ch == u'=' || ch == u'~') {
            answers.push_back({ch, {}, {}, {}});
            continue;
        }
        if (answers.empty()) {
            if (!ch.isSpace()) {
                c.note(line, label + QStringLiteral(" left out: text stands before the first answer mark (= or ~)"));
                return;
            }
            continue;
        }
        answers.back().text += ch;
    }
    int right = -1, rights = 0, wrongs = 0;
    QStringList texts;
    for (GiftAnswer& a : answers) {
        QString raw = a.text;
        // Feedback is cut off before the weight is read, so that a percent sign in the feedback is
        // not taken for the end of a weight.
        if (const qsizetype hash = findUnescaped(raw, u"#", 0); hash >= 0) {
            a.feedback = giftUnescape(QStringView(raw).mid(hash + 1)).trimmed();
            raw = raw.left(hash);
        }
        raw = raw.trimmed();
        if (raw.startsWith(u'%')) {
            // "%100%Silk" gives the weight "100" and the text "Silk". Without a second percent
            // sign the whole text stays the answer.
            const qsizetype end = raw.indexOf(u'%', 1);
            if (end > 0) {
                a.weight = raw.mid(1, end - 1).trimmed();
                raw = raw.mid(end + 1);
            }
        }
        dropped = dropped || !a.feedback.isEmpty();
        bool isRight = a.mark == u'=';
        // A weight overrules the mark: "~%100%" is a right answer and "=%0%" a wrong one. Anything
        // else, negative or unreadable weights included, leaves the question out, whereas
        // readMoodleXml accepts a negative fraction as a wrong answer.
        if (!a.weight.isEmpty()) {
            bool ok = false;
            const double w = a.weight.toDouble(&ok);
            if (ok && w >= 99.99)
                isRight = true;
            else if (ok && w == 0)
                isRight = false;
            else {
                c.note(line, label + QStringLiteral(" left out: answers with part marks (%1%) cannot be carried; a bank question has one right answer").arg(a.weight));
                return;
            }
        }
        if (isRight) {
            ++rights;
            // Taken before the text is appended, so the size is the index this answer is about to
            // get.
            right = int(texts.size());
        } else
            ++wrongs;
        texts += toHtml(raw);
    }
    // Tested before the count of right answers, so that a block such as "{=silk =Silk}" is
    // reported as short answer and not as having two right answers.
    if (wrongs == 0) {
        c.note(line, label + QStringLiteral(" left out: a short-answer question has no wrong answers to choose from"));
        return;
    }
    if (rights != 1) {
        c.note(line, label + QStringLiteral(" left out: it has %1 right answers; a bank question has exactly one").arg(rights));
        return;
    }
    if (texts.size() > MaxAnswers || texts.size() < 2) {
        c.note(line, label + QStringLiteral(" left out: it has %1 answers; a bank question has two to five").arg(texts.size()));
        return;
    }
    // "Silk is a {=fibre ~dye} from worms" becomes "Silk is a _____ from worms". A lone full stop
    // behind the brace counts as following text too.
    if (!after.isEmpty()) {
        text = text + QStringLiteral(" _____ ") + after;
        c.note(line, label + QStringLiteral(": the answers stood inside the sentence; the gap is now written as _____"));
    }
    if (dropped)
        c.note(line, label + QStringLiteral(": feedback texts are not carried"));
    Item item;
    item.line = line;
    item.category = category;
    item.answers = texts;
    item.right = right;
    item.text = text;
    c.items.push_back(item);
}

// Gathers lines into a block until a blank line ends it, and passes each block on with the
// category in force. It sets no error: input without usable questions just gives no items.
Collected readGift(const QByteArray& input)
{
    Collected c;
    QString all = QString::fromUtf8(input);
    // A byte order mark left in place would hide a category or comment mark at the start of the
    // first line.
    if (all.startsWith(QChar(0xFEFF)))
        all.remove(0, 1);
    const QStringList lines = all.split(u'\n');
    QString category;
    QString block;
    int blockLine = 0;
    const auto flush = [&]() {
        if (!block.trimmed().isEmpty())
            readGiftQuestion(c, category, blockLine, block);
        block.clear();
        blockLine = 0;
    };
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // A comment line inside a question is skipped without ending the block.
        if (trimmed.startsWith(QStringLiteral("//")))
            continue;
        if (trimmed.isEmpty()) {
            flush();
            continue;
        }
        // A category line counts only between questions and holds for all that follow until the
        // next one. Inside a block the same words are question text.
        if (block.isEmpty() && trimmed.startsWith(QStringLiteral("$CATEGORY:"))) {
            category = topicOfCategory(trimmed.mid(10));
            continue;
        }
        if (block.isEmpty())
            blockLine = int(n + 1);
        // The line break is put back so that words at the end of one line and the start of the
        // next do not run together.
        block += line + u'\n';
    }
    // The last question may have no blank line after it.
    flush();
    return c;
}

QByteArray writeGift(const std::vector<Item>& items)
{
    QString out = QStringLiteral("// Multiple-choice questions from a Kelvora question bank.\n\n");
    // Starts unset, not empty, so the first question gets a category line even when it has no
    // topic.
    std::optional<QString> category;
    for (const Item& item : items) {
        if (category != item.category) {
            out += QStringLiteral("$CATEGORY: ") + categoryOfTopic(item.category) + QStringLiteral("\n\n");
            category = item.category;
        }
        // The text is already HTML; without the format tag a reader such as readGiftQuestion would
        // escape it a second time.
        out += QStringLiteral("::Q%1::[html]").arg(item.line) + giftEscape(item.text) + QStringLiteral(" {\n");
        for (int i = 0; i < item.answers.size(); ++i)
            out += (i == item.right ? QStringLiteral("\t=") : QStringLiteral("\t~")) + giftEscape(item.answers[i]) + u'\n';
        out += QStringLiteral("}\n\n");
    }
    return out.toUtf8();
}

// ---- Moodle XML -------------------------------------------------------------------------

struct Node {
    QString name;
    QXmlStreamAttributes attributes;
    // The character data directly inside this element, joined. It includes the white space between
    // child elements, which is why most readers of it trim.
    QString text;
    std::vector<Node> children;
    int line = 0;

    // Gives the first child of that name, or null when there is none. The pointer leads into
    // children and holds only while the tree is not changed.
    const Node* child(QStringView n) const
    {
        for (const Node& c : children)
            if (c.name == n)
                return &c;
        return nullptr;
    }
    // The text of <n><text>…</text></n>, or of <n>…</n> where the element has no text child.
    QString textOf(QStringView n) const
    {
        const Node* c = child(n);
        if (!c)
            return QString();
        if (const Node* t = c->child(u"text"))
            return t->text;
        return c->text;
    }
};

// readNode calls itself once for each level, so this limit bounds the stack that a deeply nested
// input can use.
constexpr int MaxDepth = 64;

// Expects the reader to stand on a start element and leaves it on the matching end element. Nested
// elements are used up by the inner calls, so the first end element seen here is the node's own.
// False means an error or an early end of the input.
bool readNode(QXmlStreamReader& xml, Node& node, int depth)
{
    node.name = xml.name().toString();
    node.attributes = xml.attributes();
    node.line = int(xml.lineNumber());
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth >= MaxDepth) {
                xml.raiseError(QStringLiteral("elements are nested too deeply"));
                return false;
            }
            node.children.emplace_back();
            if (!readNode(xml, node.children.back(), depth + 1))
                return false;
            break;
        case QXmlStreamReader::Characters:
            node.text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            return true;
        default:
            break;
        }
    }
    return false;
}

// A missing format attribute counts as HTML; any named format other than "html" is escaped as
// plain text. A missing element gives an empty text.
QString htmlOf(const Node& question, QStringView element)
{
    const Node* n = question.child(element);
    if (!n)
        return QString();
    const QString text = n->child(u"text") ? n->child(u"text")->text : QString();
    const QString format = n->attributes.value(QStringLiteral("format")).toString();
    return format.isEmpty() || format == QLatin1String("html") ? text.trimmed() : escapeHtml(text.trimmed());
}

Collected readMoodleXml(const QByteArray& input)
{
    Collected c;
    QXmlStreamReader xml(input);
    Node root;
    // Passes over the XML declaration, comments and the like up to the outer element.
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
    }
    if (xml.hasError() || xml.atEnd()) {
        c.error = Message{int(xml.lineNumber()), xml.hasError() ? xml.errorString() : QStringLiteral("the file holds no XML element")};
        return c;
    }
    if (!readNode(xml, root, 0) || xml.hasError()) {
        c.error = Message{int(xml.lineNumber()), xml.hasError() ? xml.errorString() : QStringLiteral("the XML ends too early")};
        return c;
    }
    if (root.name != QLatin1String("quiz")) {
        c.error = Message{root.line, QStringLiteral("not Moodle XML: the outer element is <%1>, not <quiz>").arg(root.name)};
        return c;
    }
    QString category;
    for (const Node& q : root.children) {
        if (q.name != QLatin1String("question"))
            continue;
        const QString type = q.attributes.value(QStringLiteral("type")).toString();
        // Moodle writes a category as a question of its own type; it holds for the questions after
        // it until the next one.
        if (type == QLatin1String("category")) {
            category = topicOfCategory(q.textOf(u"category"));
            continue;
        }
        const QString name = q.textOf(u"name").trimmed();
        const QString label = name.isEmpty() ? QStringLiteral("question") : QStringLiteral("question \"%1\"").arg(name);
        if (type != QLatin1String("multichoice")) {
            c.note(q.line, label + QStringLiteral(" left out: its type \"%1\" is not multiple choice").arg(type));
            continue;
        }
        QStringList texts;
        int right = -1, rights = 0;
        bool dropped = !htmlOf(q, u"generalfeedback").isEmpty(), partial = false, negative = false;
        for (const Node& a : q.children) {
            if (a.name != QLatin1String("answer"))
                continue;
            bool ok = false;
            const double fraction = a.attributes.value(QStringLiteral("fraction")).toDouble(&ok);
            // A missing or unreadable fraction counts as a part mark, so the question is left out
            // and nobody has to guess its right answer.
            if (!ok || (fraction > 0 && fraction < 99.99))
                partial = true;
            negative = negative || fraction < 0;
            if (ok && fraction >= 99.99) {
                ++rights;
                right = int(texts.size());
            }
            const QString format = a.attributes.value(QStringLiteral("format")).toString();
            const QString text = a.child(u"text") ? a.child(u"text")->text.trimmed() : QString();
            texts += format.isEmpty() || format == QLatin1String("html") ? text : escapeHtml(text);
            if (const Node* f = a.child(u"feedback"); f && f->child(u"text") && !f->child(u"text")->text.trimmed().isEmpty())
                dropped = true;
        }
        // Tested first so that the reason fits: two answers of 50 each would otherwise be reported
        // as no right answers.
        if (partial) {
            c.note(q.line, label + QStringLiteral(" left out: answers with part marks cannot be carried; a bank question has one right answer"));
            continue;
        }
        if (rights != 1) {
            c.note(q.line, label + QStringLiteral(" left out: it has %1 right answers; a bank question has exactly one").arg(rights));
            continue;
        }
        if (texts.size() > MaxAnswers || texts.size() < 2) {
            c.note(q.line, label + QStringLiteral(" left out: it has %1 answers; a bank question has two to five").arg(texts.size()));
            continue;
        }
        // These notes come after the checks, so a question that is left out gets only the note
        // with its reason.
        if (negative)
            c.note(q.line, label + QStringLiteral(": negative marks for wrong answers are not carried"));
        if (dropped)
            c.note(q.line, label + QStringLiteral(": feedback texts are not carried"));
        Item item;
        item.line = q.line;
        item.category = category;
        // Only the text is read. Picture data in a file element is not taken over; bankOf gets the
        // picture's name from the image at the start of this HTML.
        item.text = htmlOf(q, u"questiontext");
        item.answers = texts;
        item.right = right;
        if (const Node* tags = q.child(u"tags"))
            for (const Node& t : tags->children)
                if (t.name == QLatin1String("tag")) {
                    // Accepts the tag's name in a text child as well as directly inside the tag
                    // element.
                    const QString tag = (t.child(u"text") ? t.child(u"text")->text : t.text).trimmed();
                    if (!tag.isEmpty())
                        item.tags += tag;
                }
        c.items.push_back(item);
    }
    return c;
}

// The two lists run in parallel: records[n] must be the bank record that items[n] was made from,
// as the picture name is taken from there. Pictures that cannot be put in are added to notes.
QByteArray writeMoodleXml(const std::vector<Item>& items, const std::vector<const TEWBQuestion*>& records,
                          const std::optional<QString>& imagesDir, std::vector<Message>& notes)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("quiz"));
    std::optional<QString> category;
    const auto textElement = [&](const QString& element, const QString& text, bool html) {
        xml.writeStartElement(element);
        if (html)
            xml.writeAttribute(QStringLiteral("format"), QStringLiteral("html"));
        xml.writeTextElement(QStringLiteral("text"), text);
        xml.writeEndElement();
    };
    for (size_t n = 0; n < items.size(); ++n) {
        const Item& item = items[n];
        const TEWBQuestion& q = *records[n];
        if (category != item.category) {
            xml.writeStartElement(QStringLiteral("question"));
            xml.writeAttribute(QStringLiteral("type"), QStringLiteral("category"));
            textElement(QStringLiteral("category"), categoryOfTopic(item.category), false);
            xml.writeEndElement();
            category = item.category;
        }
        xml.writeStartElement(QStringLiteral("question"));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("multichoice"));
        textElement(QStringLiteral("name"), QStringLiteral("Q%1").arg(item.line), false);
        xml.writeStartElement(QStringLiteral("questiontext"));
        xml.writeAttribute(QStringLiteral("format"), QStringLiteral("html"));
        xml.writeTextElement(QStringLiteral("text"), item.text);
        if (!q.PictureFile.isEmpty()) {
            QFile picture(imagesDir ? QDir(*imagesDir).filePath(q.PictureFile) : QString());
            const bool plainName = !q.PictureFile.contains(u'/') && !q.PictureFile.contains(u'\\');
            // The file is opened only when a folder was given and the name has no slash or
            // backslash. In all other cases, a failed open included, the name alone goes out in
            // the question text.
            if (imagesDir && plainName && picture.open(QIODevice::ReadOnly)) {
                // Stands inside questiontext, because the image address in the text refers to that
                // element's own files.
                xml.writeStartElement(QStringLiteral("file"));
                xml.writeAttribute(QStringLiteral("name"), q.PictureFile);
                xml.writeAttribute(QStringLiteral("path"), QStringLiteral("/"));
                xml.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
                xml.writeCharacters(QString::fromLatin1(picture.readAll().toBase64()));
                xml.writeEndElement();
            } else {
                notes.push_back({item.line, QStringLiteral("picture \"%1\" was not found, so only its name is carried").arg(q.PictureFile)});
            }
        }
        xml.writeEndElement();
        xml.writeTextElement(QStringLiteral("defaultgrade"), QStringLiteral("1"));
        xml.writeTextElement(QStringLiteral("single"), QStringLiteral("true"));
        // The bank shows its answers in the order written, which some questions rely on.
        xml.writeTextElement(QStringLiteral("shuffleanswers"), QStringLiteral("0"));
        xml.writeTextElement(QStringLiteral("answernumbering"), QStringLiteral("ABCD"));
        for (int i = 0; i < item.answers.size(); ++i) {
            xml.writeStartElement(QStringLiteral("answer"));
            xml.writeAttribute(QStringLiteral("fraction"), i == item.right ? QStringLiteral("100") : QStringLiteral("0"));
            xml.writeAttribute(QStringLiteral("format"), QStringLiteral("html"));
            xml.writeTextElement(QStringLiteral("text"), item.answers[i]);
            xml.writeEndElement();
        }
        if (!item.tags.isEmpty()) {
            xml.writeStartElement(QStringLiteral("tags"));
            for (const QString& tag : item.tags) {
                xml.writeStartElement(QStringLiteral("tag"));
                xml.writeTextElement(QStringLiteral("text"), tag);
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

// Topics are gathered in the order they first appear; names that differ in letter case only
// are one topic, as the bank tool requires.
Bank bankOf(Collected& c)
{
    // The topic number is the position in bank.topics, and index finds it by the case-folded name.
    // The first spelling met is the one stored.
    Bank bank;
    QHash<QString, int> index;
    const auto topicNumber = [&](const Item& item, QString name) -> int {
        bool changed = false;
        for (QChar& ch : name)
            if (isControlCharacter(ch.unicode())) {
                ch = u' ';
                changed = true;
            }
        // Done after the control characters became spaces, so that these are trimmed and merged
        // too. A name with nothing left gives no topic.
        name = name.simplified();
        if (name.isEmpty())
            return -1;
        const QString key = name.toCaseFolded();
        // Looked up before the limit is tested, so questions can still use known topics once the
        // bank is full.
        if (const auto it = index.constFind(key); it != index.constEnd())
            return *it;
        if (changed)
            c.note(item.line, QStringLiteral("control characters in the topic \"%1\" became spaces").arg(name));
        if (bank.topics.size() >= TTopicSet::MaxTopics) {
            c.note(item.line, QStringLiteral("topic \"%1\" left out: a bank holds at most 256 topics").arg(name));
            return -1;
        }
        index.insert(key, int(bank.topics.size()));
        bank.topics += name;
        return int(bank.topics.size() - 1);
    };
    // Categories are numbered before tags, so that a question's category stays its first topic
    // (the one a later export makes its category again).
    for (const Item& item : c.items)
        topicNumber(item, item.category);
    // The categories already have their numbers here, so only new tags are added. With "Cutting"
    // (tag "Ironing") and then "Sewing" as categories, the numbers are Cutting 0, Sewing 1 and
    // Ironing 2.
    for (const Item& item : c.items) {
        TEWBQuestion q;
        for (const QString& name : QStringList{item.category} + item.tags)
            if (const int t = topicNumber(item, name); t >= 0)
                q.TopicSet.include(t);
        splitPicture(item.text, &q.QuestionText, &q.PictureFile);
        q.Answers = item.answers;
        q.CorrectAnswer = item.right;
        bank.questions.push_back(q);
    }
    return bank;
}

} // namespace

// With an error the bank in the result stays empty, but the notes gathered so far are still
// returned.
ImportResult importQuestions(Interchange format, const QByteArray& input)
{
    Collected c = format == Interchange::Gift ? readGift(input) : readMoodleXml(input);
    ImportResult r;
    r.error = c.error;
    if (!c.error)
        r.bank = bankOf(c);
    // Must come after bankOf, which adds its own notes on topics to c.
    r.notes = std::move(c.notes);
    return r;
}

// Builds an item for each question that has a right answer and at least one other, then writes
// them all at once. Each question left out, and each thing that cannot be carried, gets a note
// with the question's number.
ExportResult exportQuestions(Interchange format, const Bank& bank, const std::optional<QString>& imagesDir)
{
    ExportResult r;
    std::vector<Item> items;
    // Pointers into bank.questions, filled together with items so that both keep the same index; a
    // question left out goes into neither.
    std::vector<const TEWBQuestion*> records;
    int number = 0;
    for (const TEWBQuestion& q : bank.questions) {
        // Counts the questions left out as well, so a name such as "Q7" gives the place in the
        // bank, not in the output.
        ++number;
        Item item;
        item.line = number;
        QStringList topics;
        // Runs from the lowest number up, so the lowest-numbered topic with a name becomes the
        // category and the others become tags.
        for (int t = 0; t < TTopicSet::MaxTopics; ++t)
            if (q.TopicSet.contains(t))
                topics += t < bank.topics.size() ? bank.topics[t] : QString();
        // Drops numbers that have no entry in the topic list, along with topics whose name is
        // empty.
        topics.removeAll(QString());
        if (!topics.isEmpty())
            item.category = topics.takeFirst();
        // Empty answer slots are not shown by the test window either; the others keep their order.
        for (int i = 0; i < q.Answers.size(); ++i) {
            if (q.Answers[i].isEmpty())
                continue;
            // With the slots "", "Silk", "Wool" and CorrectAnswer 2, right becomes 1, as only
            // "Silk" was added before. If CorrectAnswer points at an empty or missing slot, right
            // stays -1 and the question is left out below.
            if (i == q.CorrectAnswer)
                item.right = int(item.answers.size());
            item.answers += q.Answers[i];
        }
        if (item.right < 0 || item.answers.size() < 2) {
            r.notes.push_back({number, QStringLiteral("left out: it needs a right answer and at least one other to be multiple choice")});
            continue;
        }
        if (item.answers.size() > MaxAnswers)
            r.notes.push_back({number, QStringLiteral("answers after the fifth are carried, though the test window never offers them")});
        if (format == Interchange::Gift) {
            item.text = textWithPicture(q);
            if (!topics.isEmpty())
                r.notes.push_back({number, QStringLiteral("topics %1 are not carried: GIFT gives a question one category (\"%2\")")
                                               .arg(topics.join(QStringLiteral(", ")), item.category)});
            if (!q.PictureFile.isEmpty())
                r.notes.push_back({number, QStringLiteral("picture \"%1\" is named in the question text; GIFT cannot carry the file, so add it to the question by hand")
                                               .arg(q.PictureFile)});
        } else {
            item.text = textWithPicture(q);
            item.tags = topics;
        }
        items.push_back(item);
        records.push_back(&q);
    }
    // The XML writer also gets the notes, since it finds out only while writing whether a picture
    // can be read.
    r.output = format == Interchange::Gift ? writeGift(items) : writeMoodleXml(items, records, imagesDir, r.notes);
    return r;
}

} // namespace kvbank
