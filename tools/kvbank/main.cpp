// kvbank: turns a question bank source into a bank file and a bank file back into source.
#include "BankText.h"
#include "StandardOptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

static void say(const QString& text)
{
    fputs(qPrintable(text + u'\n'), stderr);
}

static const char kUsage[] = "usage: kvbank compile SOURCE -o BANK.qx\n"
                            "       kvbank dump BANK.qx          (source text to standard output)";

static int usage()
{
    say(QString::fromLatin1(kUsage));
    return 2;
}

static int compile(const QString& sourcePath, const QString& bankPath)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("%1: cannot open: %2").arg(sourcePath, source.errorString()));
        return 1;
    }
    const kvbank::CompileResult result = kvbank::compileSource(source.readAll());
    const auto where = [&](int line) {
        return line > 0 ? QStringLiteral("%1:%2").arg(sourcePath).arg(line) : sourcePath;
    };
    for (const auto& w : result.warnings)
        say(QStringLiteral("%1: warning: %2").arg(where(w.line), w.text));
    for (const auto& e : result.errors)
        say(QStringLiteral("%1: error: %2").arg(where(e.line), e.text));
    if (!result.errors.empty()) {
        say(QStringLiteral("%1 error(s); %2 not written").arg(result.errors.size()).arg(bankPath));
        return 1;
    }
    // The bank appears whole or not at all, so a failed build never leaves half a bank.
    QSaveFile out(bankPath);
    try {
        if (!out.open(QIODevice::WriteOnly))
            throw kv::Error(out.errorString());
        kvbank::writeBank(out, result.bank);
        if (!out.commit())
            throw kv::Error(out.errorString());
    } catch (const kv::Error& e) {
        say(QStringLiteral("%1: cannot write: %2").arg(bankPath, e.message()));
        return 1;
    }
    return 0;
}

static int dump(const QString& bankPath)
{
    QFile file(bankPath);
    try {
        kv::openForReading(file);
        const kvbank::Bank bank = kvbank::readBank(file);
        const QByteArray text = kvbank::dumpBank(bank);
        fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return fflush(stdout) == 0 ? 0 : 1;
    } catch (const kv::Error& e) {
        say(QStringLiteral("%1: %2").arg(bankPath, e.message()));
        return 1;
    }
}

int main(int argc, char** argv)
{
    const int answered = kvtool::answerStandardOptions(argc, argv, "kvbank", kUsage,
        "Compile a readable question bank source (.qsrc) into the bank file the program reads\n"
        "(.qx), or dump a bank file back into source text. A failed compile writes nothing.\n");
    if (answered >= 0)
        return answered;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == QLatin1String("compile") && args[2] == QLatin1String("-o"))
        return compile(args[1], args[3]);
    if (args.size() == 4 && args[0] == QLatin1String("compile") && args[1] == QLatin1String("-o"))
        return compile(args[3], args[2]);
    if (args.size() == 2 && args[0] == QLatin1String("dump"))
        return dump(args[1]);
    return usage();
}
