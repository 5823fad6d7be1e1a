// kvbank: turns a question bank source into a bank file and a bank file back into source, and
// moves multiple-choice questions to and from the GIFT and Moodle XML formats.
#include "BankText.h"
#include "Interchange.h"
#include "StandardOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QHash>

#include <algorithm>
#include <cstdio>
#include <functional>

// Messages go to standard error so that standard output carries nothing but the source text that
// dump() writes there.
static void say(const QString& text)
{
    fputs(qPrintable(text + u'\n'), stderr);
}

static const char kUsage[] = "usage: kvbank compile SOURCE -o BANK.qx [--images DIR]\n"
                            "       kvbank dump BANK.qx                          (source text to standard output)\n"
                            "       kvbank import FILE.gift|FILE.xml -o SOURCE.qsrc\n"
                            "       kvbank export BANK.qx --format gift|moodle-xml -o FILE [--images DIR]\n"
                            "The images folder defaults to \"images\" beside SOURCE or BANK.qx.";

// Exit code 2 marks a command line that cannot be used, while the commands return 1 when the work
// itself fails. importFile() returns 2 as well for a file name whose ending it does not accept.
static int usage()
{
    say(QString::fromLatin1(kUsage));
    return 2;
}

static QString where(const QString& path, int line)
{
    return line > 0 ? QStringLiteral("%1:%2").arg(path).arg(line) : path;
}

// The output appears whole or not at all, so a failed run never leaves half a file.
static bool writeWhole(const QString& path, const std::function<void(QIODevice&)>& write)
{
    // QSaveFile collects the data in a temporary file and puts it in place of the target on
    // commit(). Leaving this function earlier, by return or by exception, drops the temporary file
    // and keeps an existing target as it was.
    QSaveFile out(path);
    // Failures to open or commit are thrown as kv::Error too, so they end in the same handler as a
    // kv::Error that leaves the callback.
    try {
        if (!out.open(QIODevice::WriteOnly))
            throw kv::Error(out.errorString());
        write(out);
        if (!out.commit())
            throw kv::Error(out.errorString());
    } catch (const kv::Error& e) {
        say(QStringLiteral("%1: cannot write: %2").arg(path, e.message()));
        return false;
    }
    return true;
}

// The result is empty only when the file cannot be opened. A file of zero bytes gives an empty
// array, so callers test the optional and not the size.
static std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("%1: cannot open: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

static QString imagesBeside(const QString& path)
{
    // The path is made absolute first, so a bare file name gives the images folder in the current
    // directory. Whether that folder exists is not checked here.
    return QFileInfo(path).absoluteDir().filePath(QStringLiteral("images"));
}

// Warnings never stop a compile, but a single error does, and that is decided before the bank file
// is opened. An existing bank therefore survives a failed compile.
static int compile(const QString& sourcePath, const QString& bankPath, const QString& imagesDir)
{
    const auto source = readWhole(sourcePath);
    if (!source)
        return 1;
    const kvbank::CompileResult result = kvbank::compileSource(*source, imagesDir);
    // The arg() call with several strings fills all places in one pass, so "%1" inside a message
    // text is printed as it stands and not replaced.
    for (const auto& w : result.warnings)
        say(QStringLiteral("%1: warning: %2").arg(where(sourcePath, w.line), w.text));
    for (const auto& e : result.errors)
        say(QStringLiteral("%1: error: %2").arg(where(sourcePath, e.line), e.text));
    if (!result.errors.empty()) {
        say(QStringLiteral("%1 error(s); %2 not written").arg(result.errors.size()).arg(bankPath));
        return 1;
    }
    return writeWhole(bankPath, [&](QIODevice& out) { kvbank::writeBank(out, result.bank); }) ? 0 : 1;
}

// Opening and decoding both report through kv::Error, so one handler covers a missing file and a
// file that is no valid bank. The message is already printed when nullopt comes back; callers only
// return 1.
static std::optional<kvbank::Bank> readBankFile(const QString& bankPath)
{
    QFile file(bankPath);
    try {
        kv::openForReading(file);
        return kvbank::readBank(file);
    } catch (const kv::Error& e) {
        say(QStringLiteral("%1: %2").arg(bankPath, e.message()));
        return std::nullopt;
    }
}

static int dump(const QString& bankPath)
{
    const auto bank = readBankFile(bankPath);
    if (!bank)
        return 1;
    const QByteArray text = kvbank::dumpBank(*bank);
    fwrite(text.constData(), 1, size_t(text.size()), stdout);
    // Output may still sit in the stdio buffer after fwrite. Flushing here lets a failure to write
    // it out, such as a full disk, turn into exit code 1.
    return fflush(stdout) == 0 ? 0 : 1;
}

static int importFile(const QString& inputPath, const QString& sourcePath)
{
    // Only the part after the last dot counts, in lower case: "set.v2.GIFT" gives "gift". The
    // check comes before the input is read, so a wrong name costs nothing.
    const QString suffix = QFileInfo(inputPath).suffix().toLower();
    if (suffix != QLatin1String("gift") && suffix != QLatin1String("xml") && suffix != QLatin1String("txt")) {
        say(QStringLiteral("%1: the name must end in .gift (or .txt) for GIFT, or .xml for Moodle XML").arg(inputPath));
        return 2;
    }
    const auto input = readWhole(inputPath);
    if (!input)
        return 1;
    // After the check above, whatever is not xml is gift or txt, and both are read as GIFT.
    const auto format = suffix == QLatin1String("xml") ? kvbank::Interchange::MoodleXml : kvbank::Interchange::Gift;
    const kvbank::ImportResult r = kvbank::importQuestions(format, *input);
    // Notes are printed before the error is looked at, so they are seen even when the import
    // fails.
    for (const auto& n : r.notes)
        say(QStringLiteral("%1: note: %2").arg(where(inputPath, n.line), n.text));
    if (r.error) {
        say(QStringLiteral("%1: error: %2; %3 not written").arg(where(inputPath, r.error->line), r.error->text, sourcePath));
        return 1;
    }
    // An import without questions counts as a failure, which keeps an empty source from replacing
    // an existing one.
    if (r.bank.questions.empty()) {
        say(QStringLiteral("%1: error: no question could be taken over; %2 not written").arg(inputPath, sourcePath));
        return 1;
    }
    say(QStringLiteral("%1 question(s) and %2 topic(s) taken over, %3 note(s)")
            .arg(r.bank.questions.size()).arg(r.bank.topics.size()).arg(r.notes.size()));
    const QByteArray text = kvbank::dumpBank(r.bank);
    return writeWhole(sourcePath, [&](QIODevice& out) { kv::writeBytes(out, text.constData(), text.size()); }) ? 0 : 1;
}

static int exportFile(const QString& bankPath, const QString& formatName, const QString& outPath, const QString& imagesDir)
{
    std::optional<kvbank::Interchange> format;
    if (formatName == QLatin1String("gift"))
        format = kvbank::Interchange::Gift;
    else if (formatName == QLatin1String("moodle-xml"))
        format = kvbank::Interchange::MoodleXml;
    // An unknown format name is refused before the bank is opened.
    if (!format)
        return usage();
    const auto bank = readBankFile(bankPath);
    if (!bank)
        return 1;
    const kvbank::ExportResult r = kvbank::exportQuestions(*format, *bank, imagesDir);
    for (const auto& n : r.notes)
        say(QStringLiteral("%1: note: question %2: %3").arg(bankPath).arg(n.line).arg(n.text));
    return writeWhole(outPath, [&](QIODevice& out) { kv::writeBytes(out, r.output.constData(), r.output.size()); }) ? 0 : 1;
}

int main(int argc, char** argv)
{
    // A result of 0 or more means the call has dealt with the command line, and the number is the
    // exit code. A negative one lets the program go on.
    const int answered = kvtool::answerStandardOptions(argc, argv, "kvbank", kUsage,
        "Compile a readable question bank source (.qsrc) into the bank file the program reads\n"
        "(.qx), dump a bank file back into source text, or move multiple-choice questions to and\n"
        "from the GIFT and Moodle XML formats. A failed compile writes nothing.\n");
    if (answered >= 0)
        return answered;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    // Options may come in any order after the command; what is left are the file names.
    QHash<QString, QString> options;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-o") || a == QLatin1String("--images") || a == QLatin1String("--format")) {
            // An option without a value after it, or one given twice, is refused rather than
            // guessed at.
            if (i + 1 >= args.size() || options.contains(a))
                return usage();
            // The value is taken unseen, so it may itself begin with a dash. The increment keeps
            // the loop from reading it again as a file name.
            options.insert(a, args[++i]);
        } else if (a.startsWith(u'-') && a.size() > 1) {
            return usage();
        } else {
            files += a;
        }
    }
    // True when every option given is among those allowed and there is exactly one file name. It
    // does not ask for required options, so the commands below test those with contains(). "dump
    // a.qx -o b" fails here because dump allows none.
    const auto only = [&](std::initializer_list<const char*> allowed) {
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            if (std::find_if(allowed.begin(), allowed.end(), [&](const char* o) { return it.key() == QLatin1String(o); }) == allowed.end())
                return false;
        return files.size() == 1;
    };
    // only() runs first and guarantees that files[0] exists before it is used.
    if (command == QLatin1String("compile") && only({"-o", "--images"}) && options.contains("-o"))
        return compile(files[0], options["-o"], options.value("--images", imagesBeside(files[0])));
    if (command == QLatin1String("dump") && only({}))
        return dump(files[0]);
    if (command == QLatin1String("import") && only({"-o"}) && options.contains("-o"))
        return importFile(files[0], options["-o"]);
    if (command == QLatin1String("export") && only({"-o", "--format", "--images"}) && options.contains("-o")
        && options.contains("--format"))
        return exportFile(files[0], options["--format"], options["-o"], options.value("--images", imagesBeside(files[0])));
    // Reached by an unknown command and by a known one whose options or file names do not fit.
    return usage();
}
