#pragma once
// The question bank: topic set, topic list, question records, and the stream form they are
// kept in. Everything here is free of widgets so that the tool, the tests and the benchmark
// use exactly what the program reads.

#include "tests/TestsErrors.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// Every bank starts with this number; the older record layout had its own number, which no
// reader accepts as a bank any more but which still names the older record layout.
inline constexpr int32_t QuestionBankSignature = 77674;
inline constexpr int32_t OldQuestionBankVersion = 77672;

// Topics 0..255 of a question, one bit each, in the byte order of the file.
struct TTopicSet {
    std::array<uint8_t, 32> Bytes{};

    static constexpr int MaxTopics = 256;
    static TTopicSet single(int topic);

    bool contains(int topic) const;
    void include(int topic);
    bool isEmpty() const;
    // True when every topic of this set is also in `other` (the empty set is a subset of all).
    bool isSubsetOf(const TTopicSet& other) const;
    bool operator==(const TTopicSet&) const = default;
};

class TTopicHeader {
public:
    QStringList Topics;  // topic names in file order; line t names topic t

    // Reads one topic block (length, then text) and replaces Topics with its lines.
    void LoadFromStream(QIODevice& stream);
};

class TBaseQuestion {
public:
    virtual ~TBaseQuestion() = default;
    virtual void Assign(const TBaseQuestion* source);
    virtual void SaveToStream(QIODevice& stream) const;
    virtual void LoadFromStream(QIODevice& stream);
    virtual void LoadFromStream(QIODevice& stream, int32_t version);
};

class TEWBQuestion : public TBaseQuestion {
public:
    enum : uint8_t { NotAnswered = 0, AnsweredRight = 1, AnsweredWrong = 2 };

    TTopicSet TopicSet;
    QString PictureFile;
    QString QuestionText;
    int32_t CorrectAnswer = -1;
    uint8_t AnswerState = NotAnswered;  // never stored, never copied
    QStringList Answers;

    TEWBQuestion();

    void Assign(const TBaseQuestion* source) override;
    void SaveToStream(QIODevice& stream) const override;
    void LoadFromStream(QIODevice& stream) override;
    void LoadFromStream(QIODevice& stream, int32_t version) override;

    // The question as the test window shows it; `index` counts from 0.
    QString ScreenHTML(int32_t index) const;
    // The question as the printed sheet shows it; `number` is shown unchanged.
    QString PrintHTML(int32_t number) const;
    // Judges the chosen answer letter and records the outcome in AnswerState.
    void CheckAnswer(const QString& letter);

    bool sameStoredMembers(const TEWBQuestion& other) const;
};

namespace kv {

// The message of every short read and of every impossible count in a bank.
QString streamReadErrorText();
[[noreturn]] void throwStreamReadError();

int32_t readInt32(QIODevice& stream);
void readExact(QIODevice& stream, char* buffer, qint64 count);
// Reads `count` bytes; refuses a count the stream cannot hold before allocating anything.
QByteArray readBytes(QIODevice& stream, qint64 count);
QString readUtf16String(QIODevice& stream);

void writeInt32(QIODevice& stream, int32_t value);
void writeBytes(QIODevice& stream, const char* data, qint64 count);
void writeUtf16String(QIODevice& stream, const QString& text);

// Topic text: byte-order mark, else the 8-bit code page below; then split into lines.
QString decodeTopicText(const QByteArray& bytes);
QStringList splitTopicLines(const QString& text);
QStringList topicLinesFromBytes(const QByteArray& bytes);
// The 8-bit code page that stands for the system's default one (Windows-1252).
QString decodeAnsi(const QByteArray& bytes);
// The topic text this system writes: UTF-8 with its byte-order mark, each line ended by CR LF.
QByteArray encodeTopicText(const QStringList& topics);

// Opens a bank for reading; a failure names the path and the system's reason.
void openForReading(QFile& file);
QString fileOpenErrorText(const QString& path, const QString& reason);

} // namespace kv
