#pragma once
#include <QString>
#include <QStringList>

// The program's fixed knowledge of the eight processes: page, movie, step buttons and hints.
namespace kv {

struct ProcessEntry {
    int number;
    const char* name;      // e.g. "injection moulding"
    const char* page;      // upper case, compared whole
    const char* movie;     // relative to the program folder, Windows style
    QStringList stepHints; // one per step button, in button order
};

constexpr int kProcessCount = 8;
constexpr int kMaxSteps = 5;

// The process's name as the user reads it, in the interface's language.
QString processDisplayName(const ProcessEntry& row);
// A step hint of the table as the user reads it, in the interface's language.
QString translatedStepHint(const QString& hint);

// The row of a process number, or nullptr for 0 and any number outside 1..8.
const ProcessEntry* processEntry(int process);

// The process whose page the last element of an address names; current when none does.
int processOfPage(const QString& pageName, int current);

} // namespace kv
