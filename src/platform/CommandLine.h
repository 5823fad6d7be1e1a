#pragma once
// The program's command line: kelvora [--help | --version | [--] [BANK]]. Kept free of any
// application object so that --help and --version answer without a display, as the manual page
// generator and scripts call them.
#include <QString>
#include <QStringList>

namespace kv {

struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    QString bankFile;   // Run: the question bank to open a test on, empty for none
    QString error;      // UsageError: what was wrong, for standard error
};

// Looks only for a request of help or the version among the raw arguments (argv[1..]): the
// answer to them must not need the windowing system that the application object opens.
CommandLine::Action earlyAction(const QStringList& rawArguments);

// Reads the arguments the application object left over (argv[1..] without the toolkit's own
// options). Exactly one file is allowed; "--" ends the options.
CommandLine parseCommandLine(const QStringList& arguments);

QString helpText();
QString versionText();

} // namespace kv
