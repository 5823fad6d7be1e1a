#pragma once
// Moving multiple-choice questions between a bank and the two text formats that quiz tools of
// schools read and write: the GIFT text format and Moodle XML. Only what a bank can hold comes
// across (one right answer, up to five answers, topics); everything else is named in notes.

#include "BankText.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kvbank {

enum class Interchange { Gift, MoodleXml };

struct ImportResult {
    Bank bank;                    // the questions taken over, topics from categories (and tags)
    std::vector<Message> notes;   // what was left out or changed, by line of the input
    std::optional<Message> error; // the input cannot be read at all
};

ImportResult importQuestions(Interchange format, const QByteArray& input);

struct ExportResult {
    QByteArray output;
    std::vector<Message> notes;   // by question number (1 = the bank's first question)
};

// With an images folder, Moodle XML carries each question's picture file inside the question.
ExportResult exportQuestions(Interchange format, const Bank& bank,
                             const std::optional<QString>& imagesDir = std::nullopt);

} // namespace kvbank
