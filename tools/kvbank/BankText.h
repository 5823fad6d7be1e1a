#pragma once
// The readable source form of a question bank, as a teacher writes it, and the whole-file
// form of a compiled bank. Compiling a source and dumping the bank again gives the same text;
// dumping any bank and compiling the text gives the same bytes.

#include "tests/ewb_Questions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace kvbank {

// A compiled bank exactly as it lies in a file, including the rare parts this system itself
// never writes (a topic block in another encoding, a negative question count, bytes after the
// last record), so that a dump and a compile give back every byte.
struct Bank {
    QStringList topics;
    std::optional<QByteArray> rawTopicBlock;  // the block's bytes when they are not the usual form
    int32_t rawTopicLength = 0;               // the stored length when rawTopicBlock is set
    std::optional<int32_t> rawQuestionCount;  // only for a count of 0 or less that hides records
    std::vector<TEWBQuestion> questions;
    // A stored answer count below 0 reads as no answers; kept by question index to write it back.
    std::map<size_t, int32_t> rawAnswerCounts;
    QByteArray trailing;
};

struct Message {
    int line = 0;  // 0 when the message concerns the whole source
    QString text;
};

struct CompileResult {
    Bank bank;
    std::vector<Message> errors;
    std::vector<Message> warnings;
};

// Source text (UTF-8) to bank. A source with errors yields no usable bank. With an images
// folder, every picture a question names must be a file in that folder.
CompileResult compileSource(const QByteArray& source, const std::optional<QString>& imagesDir = std::nullopt);
// Bank to source text (UTF-8).
QByteArray dumpBank(const Bank& bank);

// The whole compiled file. Reading refuses anything that does not start with the signature.
Bank readBank(QIODevice& stream);
void writeBank(QIODevice& stream, const Bank& bank);

// True for the characters that would split, cut or garble a topic name in the menu.
bool isControlCharacter(char16_t c);

// Escaping of one value of the source form.
QString escapeValue(const QString& value);
std::optional<QString> unescapeValue(const QString& text, QString* problem);

} // namespace kvbank
