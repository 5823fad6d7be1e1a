/*
 * Turns argument strings into an action in two passes. The early pass looks through the raw list
 * for help or version and ignores everything else; the full parse applies the same two tests, then
 * rejects unknown options and collects file names. Both work on plain string lists and need no
 * application object.
 */
#include "platform/CommandLine.h"


namespace kv {

namespace {
bool isHelp(const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); }
bool isVersion(const QString& a) { return a == QLatin1String("--version") || a == QLatin1String("-v"); }
} // namespace

CommandLine::Action earlyAction(const QStringList& rawArguments)
{
    // Unknown options are passed over here, so "-style fusion --help" still gives Help. The first
    // match wins.
    for (const QString& a : rawArguments) {
        if (a == QLatin1String("--"))
            break;
        if (isHelp(a))
            return CommandLine::Action::Help;
        if (isVersion(a))
            return CommandLine::Action::Version;
    }
    return CommandLine::Action::Run;
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    QStringList files;
    bool optionsEnded = false;
    for (const QString& a : arguments) {
        // Only the first "--" is consumed; a second one is taken as a file name.
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && isHelp(a)) {
            result.action = CommandLine::Action::Help;
            return result;
        } else if (!optionsEnded && isVersion(a)) {
            result.action = CommandLine::Action::Version;
            // A lone "-" is too short to be an option and counts as a file, as does "-x.qx" after
            // "--".
            return result;
        } else if (!optionsEnded && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // Parsing stops at the first decisive argument: "--bad --help" is a usage error,
            // "--help --bad" is Help.
            result.action = CommandLine::Action::UsageError;
            result.error = QStringLiteral("unknown option '%1'").arg(a);
            return result;
        } else {
            files << a;
        }
    }
    // Files are counted after the loop, so "a.qx b.qx --help" still answers with Help.
    if (files.size() > 1) {
        result.action = CommandLine::Action::UsageError;
        result.error = QStringLiteral("only one question bank can be opened");
        return result;
    }
    // An empty argument is refused because an empty bankFile already means that no bank was given.
    if (!files.isEmpty() && files.first().isEmpty()) {
        result.action = CommandLine::Action::UsageError;
        result.error = QStringLiteral("the question bank's file name is empty");
        return result;
    }
    if (!files.isEmpty())
        result.bankFile = files.first();
    return result;
}

QString helpText()
{
    return QStringLiteral(
        "Usage: kelvora [OPTION]... [BANK.qx]\n"
        "Explain how plastic products are made: illustrated pages and animations of eight\n"
        "manufacturing processes, and multiple-choice tests.\n"
        "\n"
        "With a question bank file BANK.qx, the Tests menu lists that bank's topics and the\n"
        "test window opens on all of them at start.\n"
        "\n"
        "Options:\n"
        "  -h, --help     display this help and exit\n"
        "  -v, --version  output version information and exit\n"
        "\n"
        "The options of the Qt toolkit (for example -platform, -style, -reverse) are accepted\n"
        "as well.\n"
        "\n"
        "Exit status is 0 on success and 2 for a usage error.\n");
}

QString versionText()
{
    // KV_VERSION_STRING must expand to a quoted literal, since QStringLiteral builds its string at
    // compile time.
    return QStringLiteral("kelvora (Kelvora) %1\n").arg(QStringLiteral(KV_VERSION_STRING));
}

} // namespace kv
