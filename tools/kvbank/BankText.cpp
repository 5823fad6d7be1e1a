/*
 * Converts question banks between their binary form and an editable text of "key: value" lines.
 * One path runs from readBank to dumpBank, the other from compileSource to writeBank, and the Bank
 * structure is what passes between them. Whatever the plain lists of topics, questions and answers
 * cannot express, such as a negative count, an oddly encoded topic block or bytes after the last
 * record, travels in the bank's raw members, which writeBank puts in place of the computed values.
 * compileSource first collects topics and pending questions line by line and resolves them at the
 * end, gathering errors with their line numbers instead of stopping at the first.
 */
#include "BankText.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

namespace kvbank {

// ---- values -----------------------------------------------------------------------------

// Only the spaces and tabs an editor adds or drops are trimmed from a value: other white
// space (a no-break space, say) belongs to the text and is written as it is.
static QString trimSpaces(const QString& text)
{
    // Works on a half-open range: for a tab, "ab" and two spaces, first stops at 1 and last at 3,
    // so mid(1, 2) gives "ab". A text of blanks only ends with first equal to last and gives an
    // empty string.
    qsizetype first = 0, last = text.size();
    while (first < last && (text[first] == u' ' || text[first] == u'\t'))
        ++first;
    while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t'))
        --last;
    return text.mid(first, last - first);
}

// Inverse of unescapeValue: the result stays on one line and keeps its end spaces through
// trimSpaces. Only spaces at the ends become \s; for two spaces, "a" and one space, first is 2 and
// last is 3, so the output is \s\sa\s. In a value of spaces alone first reaches the size, and so
// each one is escaped.
QString escapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    // Spaces at either end would be lost to the trimming of values (and to editors).
    qsizetype first = 0;
    while (first < value.size() && value[first] == u' ')
        ++first;
    qsizetype last = value.size();
    while (last > first && value[last - 1] == u' ')
        --last;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        const bool lone = (QChar::isHighSurrogate(c)
                           && !(i + 1 < value.size() && value[i + 1].isLowSurrogate()))
            || (QChar::isLowSurrogate(c) && !(i > 0 && value[i - 1].isHighSurrogate()));
        if (c == u' ' && (i < first || i >= last))
            out += QStringLiteral("\\s");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c < 0x20 || c == 0x7F || lone || c == 0xFEFF || c == 0x2028 || c == 0x2029)
            out += QStringLiteral("\\u") + QString::number(uint(c), 16).rightJustified(4, u'0').toUpper();
        else
            out += QChar(c);
    }
    return out;
}

// Gives nothing and fills problem at the first bad escape; problem is left untouched on success. A
// single forward pass matters here: the characters backslash, backslash, n must yield a backslash
// and an n, which replacing one escape after another could turn into a line break.
std::optional<QString> unescapeValue(const QString& text, QString* problem)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; the loop's own increment then moves past
        // it.
        if (++i >= text.size()) {
            *problem = QStringLiteral("a backslash ends the line; write \\\\ for a backslash");
            return std::nullopt;
        }
        switch (text[i].unicode()) {
        case u'\\': out += u'\\'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u's': out += u' '; break;
        case u'u': {
            bool ok = false;
            const uint code = text.mid(i + 1, 4).toUInt(&ok, 16);
            if (!ok || text.mid(i + 1, 4).size() != 4) {
                *problem = QStringLiteral("\\u needs four hexadecimal digits");
                return std::nullopt;
            }
            out += QChar(char16_t(code));
            i += 4;
            break;
        }
        default:
            *problem = QStringLiteral("unknown escape \\%1 (known: \\\\ \\n \\r \\t \\s \\uXXXX)")
                           .arg(text[i]);
            return std::nullopt;
        }
    }
    return out;
}

static QString hexOf(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Spaces between digits are allowed, so "41 42" gives two bytes. The digits are checked beforehand
// because QByteArray::fromHex skips invalid characters silently and would return other data than
// was written. An empty text gives an empty array, not a failure, which raw-topic-block relies on
// for lengths of 0 or less.
static std::optional<QByteArray> bytesOfHex(const QString& text)
{
    QString compact = text;
    compact.remove(u' ');
    if (compact.size() % 2 != 0)
        return std::nullopt;
    for (QChar c : compact)
        if (!isxdigit(c.toLatin1()))
            return std::nullopt;
    return QByteArray::fromHex(compact.toLatin1());
}

// Covers the tab as well, so a topic written with \t is refused by fileKey. The line and paragraph
// separators are included because they too can break a text into lines.
bool isControlCharacter(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// ---- topics -----------------------------------------------------------------------------

static QString answerKey(qsizetype index)
{
    // answerIndex reads these keys back: index 25 is "Z", and index 26 becomes "answer-27", which
    // maps to 26 again.
    if (index < 26)
        return QString(QChar(char16_t(u'A' + index)));
    return QStringLiteral("answer-%1").arg(index + 1);
}

// A topic is named by its text where that text leaves no doubt; by its number otherwise.
static QString topicReference(const QStringList& topics, int t)
{
    // A question may carry a bit for a topic beyond the list; it has no name, so the number is
    // used.
    if (t < topics.size()) {
        const QString& name = topics[t];
        // The name must survive the way back through the "topics:" line: a semicolon would split
        // it, a leading # would be read as a number, outer white space would be trimmed, and a
        // backslash would be taken for an escape, since dumpBank writes references unescaped.
        const bool plain = !name.isEmpty() && name.trimmed() == name && !name.contains(u';')
            && !name.startsWith(u'#') && escapeValue(name) == name;
        if (plain) {
            // Counted without regard to case, as resolveTopic falls back to such a match. With
            // "Signs" and "signs" both listed, same is 2 and the reference is written by number.
            int same = 0;
            for (const QString& other : topics)
                if (other.compare(name, Qt::CaseInsensitive) == 0)
                    ++same;
            if (same == 1)
                return name;
        }
    }
    return QStringLiteral("#%1").arg(t);
}

// ---- dump -------------------------------------------------------------------------------

QByteArray dumpBank(const Bank& bank)
{
    QString out;
    out += QStringLiteral("# Kelvora question bank. Blank lines and lines starting with # are ignored.\n"
                          "# Each question starts with \"question:\"; answers are A: to E:, the right\n"
                          "# one is named by \"right:\", topics are named by \"topics:\" (separated by ;).\n\n");
    // Topics come before the questions because fileKey refuses a "topic:" line once a question has
    // started. Their order is their numbering, so it must not change.
    for (const QString& topic : bank.topics)
        out += QStringLiteral("topic: ") + escapeValue(topic) + u'\n';
    if (bank.rawTopicBlock)
        out += QStringLiteral("raw-topic-block: %1 %2\n").arg(bank.rawTopicLength).arg(hexOf(*bank.rawTopicBlock));
    if (bank.rawQuestionCount)
        out += QStringLiteral("raw-question-count: %1\n").arg(*bank.rawQuestionCount);

    for (size_t n = 0; n < bank.questions.size(); ++n) {
        const TEWBQuestion& q = bank.questions[n];
        out += QStringLiteral("\nquestion: ") + escapeValue(q.QuestionText) + u'\n';
        QStringList refs;
        for (int t = 0; t < TTopicSet::MaxTopics; ++t)
            if (q.TopicSet.contains(t))
                refs += topicReference(bank.topics, t);
        out += QStringLiteral("topics: ") + refs.join(QStringLiteral("; ")) + u'\n';
        if (!q.PictureFile.isEmpty())
            out += QStringLiteral("picture: ") + escapeValue(q.PictureFile) + u'\n';
        for (qsizetype i = 0; i < q.Answers.size(); ++i)
            out += answerKey(i) + QStringLiteral(": ") + escapeValue(q.Answers[i]) + u'\n';
        // The map is keyed by the question's index in bank.questions, the same index that readBank
        // and writeBank use.
        if (const auto raw = bank.rawAnswerCounts.find(n); raw != bank.rawAnswerCounts.end())
            out += QStringLiteral("raw-answer-count: %1\n").arg(raw->second);
        QString right;
        // Index 2 is written as C, 30 as #30 and -1 as none. When compiling, questionKey accepts
        // only the values 0 to 4, so a dumped question with any other value has to be given a
        // right answer first.
        if (q.CorrectAnswer == -1)
            right = QStringLiteral("none");
        else if (q.CorrectAnswer >= 0 && q.CorrectAnswer < 26)
            right = QChar(char16_t(u'A' + q.CorrectAnswer));
        else
            right = QStringLiteral("#%1").arg(q.CorrectAnswer);
        out += QStringLiteral("right: ") + right + u'\n';
    }
    if (!bank.trailing.isEmpty())
        out += QStringLiteral("\ntrailing-bytes: ") + hexOf(bank.trailing) + u'\n';
    // Strings may hold lone surrogates only as escapes, so this conversion loses nothing.
    return out.toUtf8();
}

// ---- compile ----------------------------------------------------------------------------

namespace {

// Holds one question while its lines are read. Answers are keyed by index because they may come in
// any order or with gaps; answerCount is the highest index plus one, not the number of answers
// given. Topic references stay as text until finish resolves them, and the line numbers let late
// errors point at the line they concern. A rightLine of 0 means that no "right:" line was seen, as
// source lines count from 1.
struct PendingQuestion {
    int line = 0;
    TEWBQuestion question;
    QSet<QString> keys;
    QHash<qsizetype, QString> answers;
    qsizetype answerCount = 0;
    QStringList topicRefs;
    int topicsLine = 0;
    std::optional<int32_t> right;
    int rightLine = 0;
    int pictureLine = 0;
    std::optional<int32_t> rawAnswerCount;
};

// The answers the test window can judge: A to E.
constexpr qsizetype JudgedAnswers = 5;

// State of one compilation. compileSource sends each line to fileKey or questionKey and calls
// finish once after the last line; only finish moves pending questions into the bank. topicLines
// grows together with result.bank.topics, so that index t in both means the same topic.
struct Compiler {
    CompileResult result;
    std::vector<PendingQuestion> pending;
    bool questionsStarted = false;
    int rawTopicLine = 0;
    int rawCountLine = 0;
    std::vector<int> topicLines;  // source line of each "topic:" line
    std::optional<QString> imagesDir;

    void error(int line, const QString& text) { result.errors.push_back({line, text}); }
    void warning(int line, const QString& text) { result.warnings.push_back({line, text}); }

    std::optional<qsizetype> answerIndex(const QString& key) const
    {
        // Letters are accepted up to Z even though only A to E are allowed: questionKey can then
        // report F as an answer out of range instead of an unknown key.
        if (key.size() == 1 && key[0].toUpper() >= u'A' && key[0].toUpper() <= u'Z')
            return key[0].toUpper().unicode() - u'A';
        if (key.startsWith(QStringLiteral("answer-"), Qt::CaseInsensitive)) {
            bool ok = false;
            const int n = key.mid(7).toInt(&ok);
            if (ok && n >= 1 && n <= 100000)
                return n - 1;
        }
        return std::nullopt;
    }

    void fileKey(int line, const QString& key, const QString& raw, const QString& value)
    {
        const QString k = key.toLower();
        if (k == QLatin1String("topic")) {
            if (questionsStarted) {
                error(line, QStringLiteral("topics must be listed before the first question"));
                return;
            }
            // The bank keeps topics as lines of one text: a line break or a NUL would split or
            // cut the list, and every later topic would take its neighbour's questions.
            // The topic keeps its place all the same, so that later topic numbers still hold.
            for (QChar c : value)
                if (isControlCharacter(c.unicode())) {
                    error(line, QStringLiteral("topic holds the control character U+%1; a topic is one line of plain text")
                                    .arg(QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper()));
                    break;
                }
            result.bank.topics += value;
            topicLines.push_back(line);
        } else if (k == QLatin1String("raw-topic-block")) {
            const QString length = raw.section(u' ', 0, 0);
            bool ok = false;
            const int32_t l = length.toInt(&ok);
            // raw is split at its first space: "3 414243" gives length 3 and three bytes. A length
            // of 0 or less must come with no bytes, because readBank reads no block for such a
            // length.
            const auto bytes = bytesOfHex(raw.section(u' ', 1));
            if (!ok || !bytes || (l > 0 && bytes->size() != l) || (l <= 0 && !bytes->isEmpty()))
                error(line, QStringLiteral("raw-topic-block needs a length and exactly that many bytes in hexadecimal"));
            else {
                result.bank.rawTopicLength = l;
                result.bank.rawTopicBlock = *bytes;
                rawTopicLine = line;
            }
        } else if (k == QLatin1String("raw-question-count")) {
            bool ok = false;
            const int32_t n = raw.toInt(&ok);
            // A positive count is refused because it would have to agree with the records that
            // writeBank writes. Zero or less announces no records, which finish checks against the
            // pending questions.
            if (!ok || n > 0)
                error(line, QStringLiteral("raw-question-count must be 0 or a negative number"));
            else {
                result.bank.rawQuestionCount = n;
                rawCountLine = line;
            }
        } else if (k == QLatin1String("trailing-bytes")) {
            const auto bytes = bytesOfHex(raw);
            if (!bytes)
                error(line, QStringLiteral("trailing-bytes must be hexadecimal"));
            else
                result.bank.trailing = *bytes;
        } else {
            error(line, QStringLiteral("unknown key \"%1\" outside a question (a question starts with \"question:\")").arg(key));
        }
    }

    // Handles a line of the most recently started question; pending must not be empty, which
    // compileSource checks before calling.
    void questionKey(int line, const QString& key, const QString& raw, const QString& value)
    {
        PendingQuestion& q = pending.back();
        const QString k = key.toLower();
        const auto index = answerIndex(key);
        // Different spellings of one answer share one entry: "A", "a" and "answer-1" all become
        // "answer 0", so giving two of them counts as a repetition.
        const QString seen = index ? QStringLiteral("answer %1").arg(*index) : k;
        if (q.keys.contains(seen)) {
            error(line, QStringLiteral("\"%1\" is given twice for the question of line %2").arg(key).arg(q.line));
            return;
        }
        q.keys.insert(seen);
        if (index && *index >= JudgedAnswers) {
            error(line, QStringLiteral("answer \"%1\": the test window offers answers A to E only").arg(key));
            return;
        }
        if (index) {
            q.answers.insert(*index, value);
            // Keeps room for gaps: with only A and C given, the count becomes 3 and finish fills B
            // with an empty text.
            q.answerCount = std::max(q.answerCount, *index + 1);
        } else if (k == QLatin1String("raw-answer-count")) {
            bool ok = false;
            const int32_t n = raw.toInt(&ok);
            if (!ok || n >= 0)
                error(line, QStringLiteral("raw-answer-count must be a negative number"));
            else
                q.rawAnswerCount = n;
        } else if (k == QLatin1String("picture")) {
            q.question.PictureFile = value;
            q.pictureLine = line;
        } else if (k == QLatin1String("topics")) {
            q.topicsLine = line;
            for (const QString& part : value.split(u';'))
                if (!part.trimmed().isEmpty())
                    q.topicRefs += part.trimmed();
        } else if (k == QLatin1String("right")) {
            q.rightLine = line;
            const QString r = raw.trimmed();
            bool ok = false;
            int32_t n = -1;
            // n stays -1 unless a letter or a number after # is read, and the range test below
            // then rejects it. "c" and "#2" both give 2; "none" and "#7" are refused.
            if (r.size() == 1 && r[0].toUpper() >= u'A' && r[0].toUpper() <= u'Z')
                n = r[0].toUpper().unicode() - u'A';
            else if (r.startsWith(u'#') && (r.mid(1).toInt(&ok), ok))
                n = r.mid(1).toInt();
            // A question nobody can answer right keeps a pupil's cross for good.
            if (n >= 0 && n < JudgedAnswers)
                q.right = n;
            else
                error(line, QStringLiteral("right must be one of the answer letters A to E; found \"%1\"").arg(r));
        } else {
            error(line, QStringLiteral("unknown key \"%1\" (known: question, topics, picture, A to E, right)").arg(key));
        }
    }

    // Returns a topic number that is below both 256 and the number of listed topics, which finish
    // relies on when it sets the bit and indexes its list of used topics. On failure it has
    // already reported the error.
    std::optional<int> resolveTopic(int line, const QString& ref)
    {
        const QStringList& topics = result.bank.topics;
        if (ref.startsWith(u'#')) {
            bool ok = false;
            const int t = ref.mid(1).toInt(&ok);
            if (ok && t >= 0 && t < TTopicSet::MaxTopics && t < topics.size())
                return t;
            if (ok && t >= 0 && t < TTopicSet::MaxTopics)
                error(line, QStringLiteral("topic %1 is not defined: the source lists %2 topic(s)").arg(ref).arg(topics.size()));
            else
                error(line, QStringLiteral("topic number %1 is outside 0 to 255").arg(ref));
            return std::nullopt;
        }
        // An exact match wins over one that differs in case. With "Signs" and "signs" listed,
        // "signs" finds exactly one topic, while "SIGNS" finds two and is ambiguous.
        QList<int> exact, loose;
        for (int t = 0; t < topics.size(); ++t) {
            if (topics[t] == ref)
                exact += t;
            if (topics[t].compare(ref, Qt::CaseInsensitive) == 0)
                loose += t;
        }
        const QList<int>& found = exact.isEmpty() ? loose : exact;
        if (found.size() == 1) {
            if (found[0] < TTopicSet::MaxTopics)
                return found[0];
            error(line, QStringLiteral("topic \"%1\" is listed after the 256th topic and cannot be given to a question").arg(ref));
        } else if (found.isEmpty())
            error(line, QStringLiteral("unknown topic \"%1\"; the topics are listed with \"topic:\" lines").arg(ref));
        else
            error(line, QStringLiteral("topic name \"%1\" is listed more than once; name it by number, #%2").arg(ref).arg(found[0]));
        return std::nullopt;
    }

    // Runs after the last line, when the topic list is complete. The order matters: topics are
    // checked first, then each question is resolved and marks its topics as used, and only then
    // can unused topics be reported.
    void finish()
    {
        Bank& bank = result.bank;
        if (bank.rawTopicBlock) {
            // writeBank writes the raw block instead of the topic list, so both must say the same;
            // otherwise an edited "topic:" line would be lost without notice.
            const QStringList decoded = bank.rawTopicLength > 0 ? kv::topicLinesFromBytes(*bank.rawTopicBlock)
                                                                : QStringList();
            if (decoded != bank.topics)
                error(rawTopicLine, QStringLiteral("raw-topic-block does not hold the topics listed by the \"topic:\" lines"));
        }
        if (bank.rawQuestionCount && !pending.empty())
            error(rawCountLine, QStringLiteral("raw-question-count hides every record, but questions follow"));
        if (bank.topics.size() > TTopicSet::MaxTopics)
            warning(0, QStringLiteral("more than 256 topics: the ones after the 256th can hold no questions"));
        // Two menu items of one name cannot be told apart, and a question naming it could
        // only be given to the first.
        QHash<QString, int> firstLine;
        for (qsizetype t = 0; t < bank.topics.size(); ++t) {
            // Case folding makes this test as tolerant as the fallback in resolveTopic, so "Signs"
            // and "SIGNS" count as duplicates. The first line is kept, and later repetitions all
            // refer to it.
            const QString key = bank.topics[t].toCaseFolded();
            const int line = t < qsizetype(topicLines.size()) ? topicLines[size_t(t)] : rawTopicLine;
            if (firstLine.contains(key))
                error(line, QStringLiteral("topic \"%1\" is already listed on line %2").arg(bank.topics[t]).arg(firstLine[key]));
            else
                firstLine.insert(key, line);
        }
        std::vector<bool> used(size_t(bank.topics.size()), false);
        for (PendingQuestion& p : pending) {
            TEWBQuestion& q = p.question;
            for (const QString& ref : p.topicRefs)
                if (const auto t = resolveTopic(p.topicsLine, ref)) {
                    q.TopicSet.include(*t);
                    used[size_t(*t)] = true;
                }
            q.Answers.clear();
            // Counts answers that have text. With A and C given, Answers holds three entries, the
            // middle one empty, and shown is 2, which is enough.
            qsizetype shown = 0;
            for (qsizetype i = 0; i < p.answerCount; ++i) {
                q.Answers += p.answers.value(i);
                shown += !q.Answers.last().isEmpty();
            }
            if (p.rawAnswerCount) {
                if (p.answerCount > 0)
                    error(p.line, QStringLiteral("raw-answer-count hides the answers, but answers are given"));
                else
                    bank.rawAnswerCounts[bank.questions.size()] = *p.rawAnswerCount;
            }
            if (shown < 2)
                error(p.line, QStringLiteral("the question offers %1 answer(s); a multiple-choice question needs at least two").arg(shown));
            checkPicture(p);
            if (!p.right) {
                if (!p.rightLine)
                    error(p.line, QStringLiteral("the question has no \"right:\" line"));
                // Without a right answer the question is not added to the bank. Nothing is lost
                // silently: either the line is missing and was reported just above, or questionKey
                // has already rejected it.
                continue;
            }
            q.CorrectAnswer = *p.right;
            // The size test must come first, as it guards the index: with answers A to C and D as
            // the right one, 3 >= 3 already decides. An empty text also catches a gap between the
            // given answers.
            if (q.CorrectAnswer >= q.Answers.size() || q.Answers[q.CorrectAnswer].isEmpty())
                error(p.rightLine, QStringLiteral("the right answer %1 has no text, so a pupil could never choose it")
                                       .arg(QChar(char16_t(u'A' + q.CorrectAnswer))));
            if (q.TopicSet.isEmpty() && !bank.topics.isEmpty())
                warning(p.line, QStringLiteral("the question belongs to no topic and shows only under \"All topics\""));
            bank.questions.push_back(q);
        }
        // Only where questions were given: a bank whose records are hidden on purpose says
        // nothing about its topics.
        if (!pending.empty())
            for (qsizetype t = 0; t < bank.topics.size() && t < TTopicSet::MaxTopics; ++t)
                if (!used[size_t(t)])
                    warning(t < qsizetype(topicLines.size()) ? topicLines[size_t(t)] : rawTopicLine,
                            QStringLiteral("no question uses topic \"%1\", so its test finds no questions").arg(bank.topics[t]));
    }

    // Without an images folder nothing is checked, not even the form of the name. With one, the
    // name must denote an existing file there; a folder of that name does not count.
    void checkPicture(const PendingQuestion& p)
    {
        const QString& name = p.question.PictureFile;
        if (name.isEmpty() || !imagesDir)
            return;
        // The name is a file of the images folder: a path could point the program anywhere.
        if (name.contains(u'/') || name.contains(u'\\') || name == QLatin1String(".") || name == QLatin1String("..")) {
            error(p.pictureLine, QStringLiteral("picture \"%1\" must be a file name in the images folder, without a path").arg(name));
            return;
        }
        if (!QFileInfo(QDir(*imagesDir), name).isFile())
            error(p.pictureLine, QStringLiteral("picture \"%1\" is not in %2").arg(name, QDir::toNativeSeparators(*imagesDir)));
    }
};

} // namespace

// Problems in the source are returned in the result, not thrown. The bank is filled as far as
// possible even then, so look at the errors before using it.
CompileResult compileSource(const QByteArray& source, const std::optional<QString>& imagesDir)
{
    Compiler c;
    c.imagesDir = imagesDir;
    QByteArray bytes = source;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int line = int(n + 1);
        QByteArray rawLine = lines[n];
        if (rawLine.endsWith('\r'))
            rawLine.chop(1);
        // A fresh decoder for each line keeps a broken sequence from affecting the lines after it.
        // Converting to QString is what runs the decoding, so hasError has to be asked afterwards.
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(rawLine);
        // A broken line is reported once; a broken "question:" line still starts its question,
        // so the lines after it are not reported as strays.
        const bool badBytes = decoder.hasError();
        if (badBytes)
            c.error(line, QStringLiteral("the line is not valid UTF-8; save the source as UTF-8"));
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const qsizetype colon = text.indexOf(u':');
        if (colon < 0) {
            if (!badBytes)
                c.error(line, QStringLiteral("expected \"key: value\""));
            continue;
        }
        const QString key = text.left(colon).trimmed();
        const QString raw = trimSpaces(text.mid(colon + 1));
        QString problem;
        // Both forms are kept: texts use the unescaped value, while numbers, hexadecimal data and
        // the right answer are read from raw.
        const auto value = unescapeValue(raw, &problem);
        if (!value && !badBytes)
            c.error(line, problem);
        if (key.compare(QLatin1String("question"), Qt::CaseInsensitive) == 0) {
            c.questionsStarted = true;
            PendingQuestion q;
            q.line = line;
            // If an escape is bad, the error is recorded and the raw text stands in, so that the
            // question still opens and takes the lines that follow.
            q.question.QuestionText = value.value_or(raw);
            q.keys.insert(QStringLiteral("question"));
            c.pending.push_back(std::move(q));
            continue;
        }
        if (!value || badBytes)
            continue;
        const QString k = key.toLower();
        // File-level keys go to fileKey even after a question: dumpBank writes "trailing-bytes:"
        // last, and a late "topic:" line gets its own message there. Before the first question
        // every key goes there, so a stray "picture:" is reported as outside a question.
        const bool fileLevel = k == QLatin1String("topic") || k == QLatin1String("raw-topic-block")
            || k == QLatin1String("raw-question-count")
            || k == QLatin1String("trailing-bytes");
        if (fileLevel || c.pending.empty())
            c.fileKey(line, key, raw, *value);
        else
            c.questionKey(line, key, raw, *value);
    }
    c.finish();
    // The explicit move is needed because a member of a local object is not moved by a plain
    // return.
    return std::move(c.result);
}

// ---- whole file -------------------------------------------------------------------------

Bank readBank(QIODevice& stream)
{
    Bank bank;
    if (kv::readInt32(stream) != QuestionBankSignature)
        throw EBadFile(QStringLiteral("not a question bank: the file does not start with the signature %1")
                               .arg(QuestionBankSignature));
    const int32_t length = kv::readInt32(stream);
    QByteArray block;
    if (length > 0) {
        block = kv::readBytes(stream, length);
        bank.topics = kv::topicLinesFromBytes(block);
    }
    // The block is kept byte for byte when encoding the topics again would not reproduce it, for
    // instance when it has no byte-order mark or ends its lines with LF alone. The second test
    // means a negative length, which must be remembered even if the empty block matches.
    if (block != kv::encodeTopicText(bank.topics) || (length <= 0 && length != 0)) {
        bank.rawTopicBlock = block;
        bank.rawTopicLength = length;
    }
    const int32_t count = kv::readInt32(stream);
    if (count < 0)
        bank.rawQuestionCount = count;
    // A negative count runs no round, so everything after it ends up in trailing and is written
    // back from there.
    for (int32_t i = 0; i < count; ++i) {
        TEWBQuestion q;
        q.LoadFromStream(stream);
        // With no answers the record's last four bytes are its answer count: a negative one
        // reads as none but must be written back as it was.
        if (q.Answers.isEmpty() && stream.seek(stream.pos() - 4)) {
            // Reading the four bytes again also returns the stream to the end of the record. If
            // the stream cannot seek, this step is skipped and no raw count is recorded.
            const int32_t stored = kv::readInt32(stream);
            // The question is not yet appended, so size() is the index it is about to get.
            if (stored < 0)
                bank.rawAnswerCounts[bank.questions.size()] = stored;
        }
        bank.questions.push_back(std::move(q));
    }
    bank.trailing = stream.readAll();
    return bank;
}

// Mirrors the order of readBank, with the raw length, block and counts taking the place of the
// computed ones where they are set. The stream must already be open for writing.
void writeBank(QIODevice& stream, const Bank& bank)
{
    kv::writeInt32(stream, QuestionBankSignature);
    const QByteArray block = bank.rawTopicBlock ? *bank.rawTopicBlock : kv::encodeTopicText(bank.topics);
    kv::writeInt32(stream, bank.rawTopicBlock ? bank.rawTopicLength : int32_t(block.size()));
    kv::writeBytes(stream, block.constData(), block.size());
    kv::writeInt32(stream, bank.rawQuestionCount ? *bank.rawQuestionCount : int32_t(bank.questions.size()));
    for (size_t n = 0; n < bank.questions.size(); ++n) {
        const auto raw = bank.rawAnswerCounts.find(n);
        // A raw count is used only for a question without answers, since only then is the count
        // the last thing in the record.
        if (raw == bank.rawAnswerCounts.end() || !bank.questions[n].Answers.isEmpty()) {
            bank.questions[n].SaveToStream(stream);
            continue;
        }
        // The record is built in memory so that its last four bytes can be replaced without
        // seeking in the target stream. Seeking to size minus 4 makes writeInt32 overwrite the
        // stored count instead of appending to it.
        QByteArray record;
        QBuffer buffer(&record);
        buffer.open(QIODevice::WriteOnly);
        bank.questions[n].SaveToStream(buffer);
        buffer.seek(record.size() - 4);
        kv::writeInt32(buffer, raw->second);
        kv::writeBytes(stream, record.constData(), record.size());
    }
    kv::writeBytes(stream, bank.trailing.constData(), bank.trailing.size());
}

} // namespace kvbank
