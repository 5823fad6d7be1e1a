/*
 * Assembles a question bank in memory from little-endian integers, counted strings and topic bit
 * sets. Calls append to one byte array and return the object, so the order of a chain is the
 * layout of the file: bank() gives signature and topic block, then the caller adds the question
 * count and the records. A count passed to i32() goes in unchecked, which lets a test build faulty
 * banks too.
 */
#pragma once
// Builds bank files byte by byte, so a test states exactly the layout it feeds the readers.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <initializer_list>

struct BankBytes {
    QByteArray b;

    BankBytes& i32(int32_t v)
    {
        char raw[4];
        qToLittleEndian<int32_t>(v, raw);
        b.append(raw, 4);
        return *this;
    }
    BankBytes& raw(const QByteArray& bytes)
    {
        b += bytes;
        return *this;
    }
    BankBytes& str(const QString& s)
    {
        // The count is in UTF-16 units, not bytes: "ab" is a 2 followed by four bytes.
        i32(int32_t(s.size()));
        for (QChar c : s) {
            char raw[2];
            qToLittleEndian<char16_t>(c.unicode(), raw);
            b.append(raw, 2);
        }
        return *this;
    }
    BankBytes& topicSet(std::initializer_list<int> topics)
    {
        QByteArray set(32, '\0');
        // Topic 10 sets bit 2 of byte 1; the 32 bytes hold topics 0 to 255.
        for (int t : topics)
            set[t / 8] = char(uchar(set[t / 8]) | (1u << (t % 8)));
        return raw(set);
    }
    BankBytes& record(std::initializer_list<int> topics, int32_t correct, const QString& text,
                      const QString& picture, const QStringList& answers)
    {
        topicSet(topics).i32(correct).str(text).str(picture).i32(int32_t(answers.size()));
        for (const QString& a : answers)
            str(a);
        return *this;
    }
    // Signature and an ASCII topic block of the given lines, each ended by CR LF.
    static BankBytes bank(const QStringList& topics, int32_t signature = 77674)
    {
        BankBytes x;
        x.i32(signature);
        QByteArray text;
        for (const QString& t : topics)
            text += t.toLatin1() + "\r\n";
        x.i32(int32_t(text.size())).raw(text);
        return x;
    }
    bool saveTo(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
    }
};
