/*
 * Stores question records and topic lists as little-endian, length-prefixed data, and turns
 * questions into HTML. Reads end in readExact, which throws when the data runs short, so callers
 * need no checks of their own. SaveToStream and LoadFromStream must keep the same field order,
 * since nothing in the stream names a field. The letters ScreenHTML puts into its links are those
 * CheckAnswer judges, both counted from the answer's position in the list.
 */
#include "tests/ewb_Questions.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#include <algorithm>

// ---- topic set --------------------------------------------------------------------------

TTopicSet TTopicSet::single(int topic)
{
    TTopicSet set;
    set.include(topic);
    return set;
}

bool TTopicSet::contains(int topic) const
{
    if (topic < 0 || topic >= MaxTopics)
        return false;
    // Eight topics share a byte, lowest bit first: topic 10 is bit 2 of byte 1.
    return (Bytes[topic / 8] >> (topic % 8)) & 1;
}

void TTopicSet::include(int topic)
{
    // A topic out of range is ignored without an error, so single() adds nothing for one.
    if (topic >= 0 && topic < MaxTopics)
        Bytes[topic / 8] |= uint8_t(1u << (topic % 8));
}

bool TTopicSet::isEmpty() const
{
    return std::all_of(Bytes.begin(), Bytes.end(), [](uint8_t b) { return b == 0; });
}

bool TTopicSet::isSubsetOf(const TTopicSet& other) const
{
    // Looks for a bit set here but not in other: 0x05 against 0x04 leaves 0x01, so it is no
    // subset. An empty set is a subset of any set.
    for (size_t i = 0; i < Bytes.size(); ++i)
        if (Bytes[i] & ~other.Bytes[i])
            return false;
    return true;
}

// ---- stream primitives ------------------------------------------------------------------

namespace kv {

QString streamReadErrorText()
{
    return QCoreApplication::translate("TEWBQuestion", "Stream read error");
}

void throwStreamReadError()
{
    throw Error(streamReadErrorText());
}

void readExact(QIODevice& stream, char* buffer, qint64 count)
{
    if (count <= 0)
        return;
    // One read call must deliver the whole count. On a short read the buffer may already be partly
    // filled when the error is thrown.
    if (stream.read(buffer, count) != count)
        throwStreamReadError();
}

int32_t readInt32(QIODevice& stream)
{
    char raw[4];
    readExact(stream, raw, 4);
    // The bytes 2C 01 00 00 give 300 on any host.
    return qFromLittleEndian<int32_t>(raw);
}

// A count larger than what is left in a file is refused at once. A sequential stream cannot
// tell what is left, so it is read in bounded pieces and fails at its end instead; either way
// no buffer of the claimed size is made for a count the data cannot back.
static bool cannotHold(QIODevice& stream, qint64 count)
{
    return !stream.isSequential() && count > stream.size() - stream.pos();
}

QByteArray readBytes(QIODevice& stream, qint64 count)
{
    if (count < 0 || cannotHold(stream, count))
        throwStreamReadError();
    if (!stream.isSequential()) {
        QByteArray bytes(count, Qt::Uninitialized);
        readExact(stream, bytes.data(), count);
        return bytes;
    }
    constexpr qint64 piece = 1 << 20;
    QByteArray bytes;
    // A count of 2.5 MiB is read as 1, 1 and 0.5 MiB, so memory grows only as data arrives.
    while (bytes.size() < count) {
        const qint64 want = std::min(piece, count - bytes.size());
        const qsizetype at = bytes.size();
        bytes.resize(at + want);
        // data() is asked for again after each resize, which may have moved the bytes.
        readExact(stream, bytes.data() + at, want);
    }
    return bytes;
}

QString readUtf16String(QIODevice& stream)
{
    // The prefix counts UTF-16 code units, not bytes or characters. Zero gives an empty string
    // with nothing more read.
    const int32_t units = readInt32(stream);
    if (units < 0)
        throwStreamReadError();
    if (units == 0)
        return QString();
    // Widened before doubling, as a count above 1073741823 would overflow 32 bits.
    const qint64 byteCount = qint64(units) * 2;
    QString text;
    if (stream.isSequential()) {
        // The string is allocated only after readBytes has obtained all the data, because a
        // sequential stream can't be checked beforehand.
        const QByteArray bytes = readBytes(stream, byteCount);
        text = QString(units, Qt::Uninitialized);
        memcpy(text.data(), bytes.constData(), size_t(byteCount));
    } else {
        if (cannotHold(stream, byteCount))
            throwStreamReadError();
        text = QString(units, Qt::Uninitialized);
        readExact(stream, reinterpret_cast<char*>(text.data()), byteCount);
    }
    // The stored units are little-endian, so a big-endian host swaps each one in place.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        char16_t* p = reinterpret_cast<char16_t*>(text.data());
        for (int32_t i = 0; i < units; ++i)
            p[i] = qFromLittleEndian(p[i]);
    }
    return text;
}

void writeBytes(QIODevice& stream, const char* data, qint64 count)
{
    // A zero or negative count writes nothing; a partial write counts as a failure.
    if (count > 0 && stream.write(data, count) != count)
        throw Error(QCoreApplication::translate("TEWBQuestion", "Stream write error"));
}

void writeInt32(QIODevice& stream, int32_t value)
{
    char raw[4];
    qToLittleEndian<int32_t>(value, raw);
    writeBytes(stream, raw, 4);
}

void writeUtf16String(QIODevice& stream, const QString& text)
{
    // Counts code units as readUtf16String expects, so a character stored as a surrogate pair
    // counts as two.
    writeInt32(stream, int32_t(text.size()));
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        for (QChar c : text) {
            char raw[2];
            qToLittleEndian<char16_t>(c.unicode(), raw);
            writeBytes(stream, raw, 2);
        }
    } else {
        writeBytes(stream, reinterpret_cast<const char*>(text.constData()), qint64(text.size()) * 2);
    }
}

// ---- topic text -------------------------------------------------------------------------

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five bytes that code page leaves
// unassigned map to the C1 control of the same number, as the Windows converter does.
static const char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeAnsi(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // char may be signed; without the cast, bytes from 0x80 up could turn negative and miss
        // the table range.
        const uint8_t b = uint8_t(bytes[i]);
        // Byte 0x80 takes entry 0, the euro sign, while 0xE9 lies outside the table and becomes
        // U+00E9.
        out[i] = (b >= 0x80 && b <= 0x9F) ? cp1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

// UTF-16 code units are taken as they are, unpaired surrogates included; a lone last byte
// cannot be a code unit and becomes the replacement character.
static QString decodeUtf16(const char* data, qsizetype size, bool bigEndian)
{
    QString text;
    text.reserve(size / 2 + 1);
    qsizetype i = 0;
    // Stops before an unpaired byte: with size 5 it takes the pairs at 0 and 2 and leaves byte 4
    // for the check below.
    for (; i + 1 < size; i += 2) {
        const uint8_t a = uint8_t(data[i]), b = uint8_t(data[i + 1]);
        text.append(QChar(bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a)));
    }
    if (i < size)
        text.append(QChar::ReplacementCharacter);
    return text;
}

QString decodeTopicText(const QByteArray& bytes)
{
    // The byte order mark picks the decoder and is left out of the text. Bytes without a mark are
    // taken as Windows-1252, even if they happen to be UTF-8.
    if (bytes.startsWith("\xFF\xFE"))
        return decodeUtf16(bytes.constData() + 2, bytes.size() - 2, false);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeUtf16(bytes.constData() + 2, bytes.size() - 2, true);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    return decodeAnsi(bytes);
}

QStringList splitTopicLines(const QString& text)
{
    QStringList lines;
    // Text from the first NUL on is ignored.
    qsizetype end = text.indexOf(QChar(0));
    if (end < 0)
        end = text.size();
    qsizetype pos = 0;
    // Empty lines are kept but a final line break adds none: "a\r\n\r\nb\r\n" gives "a", "" and
    // "b".
    while (pos < end) {
        qsizetype stop = pos;
        while (stop < end && text[stop] != u'\r' && text[stop] != u'\n')
            ++stop;
        lines.append(text.mid(pos, stop - pos));
        pos = stop;
        // CR is tested before LF so that the pair counts as one break; either one alone also ends
        // a line.
        if (pos < end && text[pos] == u'\r')
            ++pos;
        if (pos < end && text[pos] == u'\n')
            ++pos;
    }
    return lines;
}

QStringList topicLinesFromBytes(const QByteArray& bytes)
{
    return splitTopicLines(decodeTopicText(bytes));
}

QByteArray encodeTopicText(const QStringList& topics)
{
    // An empty list gives no bytes at all, not even the mark.
    if (topics.isEmpty())
        return QByteArray();
    QByteArray bytes("\xEF\xBB\xBF");
    // Each topic, the last included, ends in a line break, so an empty last topic survives being
    // read back. A topic that contains a break comes back as two.
    for (const QString& topic : topics)
        bytes += topic.toUtf8() + "\r\n";
    return bytes;
}

QString fileOpenErrorText(const QString& path, const QString& reason)
{
    // Both values go in with one arg call, so a "%2" inside the path is not replaced by the
    // reason.
    return QCoreApplication::translate("TEWBQuestion", "Cannot open file \"%1\". %2").arg(path, reason);
}

void openForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw Error(fileOpenErrorText(file.fileName(), file.errorString()));
}

} // namespace kv

// ---- topic header -----------------------------------------------------------------------

void TTopicHeader::LoadFromStream(QIODevice& stream)
{
    // The length is in bytes. Zero or less means no topics and nothing further to read.
    const int32_t length = kv::readInt32(stream);
    if (length <= 0) {
        Topics.clear();
        return;
    }
    // The bytes are read before the assignment, so a failed read leaves the old Topics in place.
    Topics = kv::topicLinesFromBytes(kv::readBytes(stream, length));
}

// ---- question records -------------------------------------------------------------------

void TBaseQuestion::Assign(const TBaseQuestion*) {}
void TBaseQuestion::SaveToStream(QIODevice&) const {}
void TBaseQuestion::LoadFromStream(QIODevice&) {}
void TBaseQuestion::LoadFromStream(QIODevice&, int32_t) {}

TEWBQuestion::TEWBQuestion()
    : QuestionText(QCoreApplication::translate("TEWBQuestion", "Enter the text for the question")),
      Answers(5)
{
}

void TEWBQuestion::Assign(const TBaseQuestion* source)
{
    // The cast gives null for a null source or another question type; both are ignored, as is
    // assigning to itself.
    const auto* from = dynamic_cast<const TEWBQuestion*>(source);
    if (!from || from == this)
        return;
    // AnswerState is not copied, so the target keeps its own mark.
    TopicSet = from->TopicSet;
    CorrectAnswer = from->CorrectAnswer;
    PictureFile = from->PictureFile;
    QuestionText = from->QuestionText;
    Answers = from->Answers;
}

void TEWBQuestion::SaveToStream(QIODevice& stream) const
{
    // Writes the current layout only, without the 16 extra bytes of the old version. The bank
    // signature is not part of a record.
    kv::writeBytes(stream, reinterpret_cast<const char*>(TopicSet.Bytes.data()), 32);
    kv::writeInt32(stream, CorrectAnswer);
    kv::writeUtf16String(stream, QuestionText);
    kv::writeUtf16String(stream, PictureFile);
    kv::writeInt32(stream, int32_t(Answers.size()));
    for (const QString& answer : Answers)
        kv::writeUtf16String(stream, answer);
}

void TEWBQuestion::LoadFromStream(QIODevice& stream)
{
    // The signature also serves as the version number of the current layout.
    LoadFromStream(stream, QuestionBankSignature);
}

void TEWBQuestion::LoadFromStream(QIODevice& stream, int32_t version)
{
    // Members are overwritten as they are read, so a failure midway leaves the question partly
    // changed.
    kv::readExact(stream, reinterpret_cast<char*>(TopicSet.Bytes.data()), 32);
    CorrectAnswer = kv::readInt32(stream);
    // Old records have 16 more bytes here. They must be consumed, or the length of the question
    // text would be read from them.
    if (version == OldQuestionBankVersion) {
        char unused[16];
        kv::readExact(stream, unused, 16);
    }
    QuestionText = kv::readUtf16String(stream);
    PictureFile = kv::readUtf16String(stream);
    // The constructor puts five empty answers in the list; without clearing, the loaded ones would
    // follow them.
    Answers.clear();
    const int32_t count = kv::readInt32(stream);
    // The list grows with what is actually read, so a false count fails at the end of the
    // data instead of reserving room for it first.
    for (int32_t i = 0; i < count; ++i)
        Answers.append(kv::readUtf16String(stream));
}

bool TEWBQuestion::sameStoredMembers(const TEWBQuestion& other) const
{
    // AnswerState is left out, as it is not saved: questions that differ only in their mark count
    // as equal.
    return TopicSet == other.TopicSet && CorrectAnswer == other.CorrectAnswer
        && PictureFile == other.PictureFile && QuestionText == other.QuestionText
        && Answers == other.Answers;
}

// ---- HTML and judging -------------------------------------------------------------------

static QString questionWord()
{
    // The trailing space parts the word from the number added straight after it.
    return QCoreApplication::translate("TEWBQuestion", "Question ");
}

// Texts are inserted as stored: a question may carry its own markup.
static QString questionBody(const TEWBQuestion& q)
{
    if (!q.PictureFile.isEmpty())
        return QStringLiteral("<p><img src=\"images/") + q.PictureFile + QStringLiteral("\"></p><p>")
            + q.QuestionText + QStringLiteral("</p>");
    return QStringLiteral("<p>") + q.QuestionText + QStringLiteral("</p>");
}

QString TEWBQuestion::ScreenHTML(int32_t index) const
{
    // index counts from zero, so 2 shows as "Question 3". It is widened first so that adding one
    // can't overflow.
    QString html = QStringLiteral("<h1>") + questionWord() + QString::number(qint64(index) + 1)
        + QStringLiteral("</h1>") + questionBody(*this);
    for (qsizetype i = 0; i < Answers.size(); ++i) {
        if (Answers[i].isEmpty())
            continue;
        // The letter follows the position, not the number of answers shown: with slot 1 empty,
        // slots 0 and 2 are A and C, which keeps the letters in step with CorrectAnswer. The bare
        // letter in href is what AnswerNavigation receives.
        html += QStringLiteral("<div class=\"ans\"><a href=\"") + QChar(char16_t(65 + i))
            + QStringLiteral("\"><img src=\"images/button.png\" alt=\"\" /></a>") + Answers[i]
            + QStringLiteral("</div>");
    }
    return html;
}

QString TEWBQuestion::PrintHTML(int32_t number) const
{
    // number already counts from one, unlike the index of ScreenHTML, and is printed as it is.
    QString html = QStringLiteral("<h2>") + questionWord() + QString::number(number)
        + QStringLiteral("</h2>") + questionBody(*this) + QStringLiteral("<ol>");
    for (const QString& answer : Answers)
        if (!answer.isEmpty())
            html += QStringLiteral("<li>") + answer + QStringLiteral("</li>");
    return html + QStringLiteral("</ol>");
}

void TEWBQuestion::CheckAnswer(const QString& letter)
{
    // CorrectAnswer 2 makes "C" the only right letter, compared exactly. With a value outside 0 to
    // 4 every answer is wrong. Each call replaces the earlier mark, which lets a retried question
    // turn right.
    if (CorrectAnswer >= 0 && CorrectAnswer <= 4)
        AnswerState = letter == QString(QChar(char16_t(u'A' + CorrectAnswer))) ? AnsweredRight
                                                                                : AnsweredWrong;
    else
        AnswerState = AnsweredWrong;
}
