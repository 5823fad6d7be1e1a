// Plays the trace cases of the outside movie corpus the way they are judged: each case runs as
// `kvswf run FILE --frames N` in a process of its own (a crash or a hang fails only that case,
// a hang through a timeout), and its output is compared line by line with the output that came
// with the case, numbers allowed to differ by the case's epsilon where its test.toml gives one.
//
// The cases that pass are listed in corpus_passing.txt; a listed case that fails is a
// regression and fails this test. The pass figure is printed. Run with
// KV_CORPUS_WRITE_PASSING=1 to print the new list of passing cases, KV_CORPUS_FAILING=1 to
// print the cases that fail, and KV_CORPUS_ONLY=regex to play only the matching cases.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// How numbers in a line are recognised when the case allows them some slack.
struct Approximation {
    double epsilon = 0;
    // Each pattern's first group (or whole match) is a number; none means every number.
    QList<QRegularExpression> patterns;
};

struct Case {
    QString name;
    int frames = 1;
    std::optional<Approximation> approx;
};

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The lines of an output: any line ending, no empty line after the last one.
QStringList linesOf(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s.isEmpty() ? QStringList() : s.split(QLatin1Char('\n'));
}

// The [approximations] table of a test.toml, when there is one.
std::optional<Approximation> approximationOf(const QString &toml)
{
    const int at = int(toml.indexOf(QLatin1String("[approximations]")));
    if (at < 0)
        return std::nullopt;
    QString table = toml.mid(at + 16);
    const auto nextTable = QRegularExpression(QStringLiteral("^\\s*\\["), QRegularExpression::MultilineOption).match(table);
    if (nextTable.hasMatch())
        table.truncate(nextTable.capturedStart());
    Approximation a;
    const auto eps = QRegularExpression(QStringLiteral("^\\s*epsilon\\s*=\\s*([-+0-9.eE]+)"),
                                        QRegularExpression::MultilineOption).match(table);
    if (!eps.hasMatch())
        return std::nullopt;
    a.epsilon = eps.captured(1).toDouble();
    const auto pats = QRegularExpression(QStringLiteral("^\\s*number_patterns\\s*=\\s*\\[(.*)\\]"),
                                         QRegularExpression::MultilineOption).match(table);
    if (pats.hasMatch()) {
        // TOML basic strings: only the backslash escapes matter for a pattern.
        auto it = QRegularExpression(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"")).globalMatch(pats.captured(1));
        while (it.hasNext()) {
            QString p = it.next().captured(1);
            p.replace(QLatin1String("\\\\"), QLatin1String("\\"));
            a.patterns.append(QRegularExpression(p));
        }
    }
    return a;
}

QList<Case> traceCases()
{
    const QString root = QStringLiteral(KV_CORPUS_DIR);
    const QRegularExpression only(qEnvironmentVariable("KV_CORPUS_ONLY"));
    QList<Case> out;
    const QStringList lines = readText(root + QStringLiteral("/MANIFEST.tsv")).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.size() < 3 || cols[1] != QLatin1String("trace") || !only.match(cols[0]).hasMatch())
            continue;
        const QString toml = readText(root + QLatin1Char('/') + cols[0] + QStringLiteral("/test.toml"));
        const auto m = QRegularExpression(QStringLiteral("^num_(?:frames|ticks)\\s*=\\s*(\\d+)"),
                                          QRegularExpression::MultilineOption).match(toml);
        out.append({cols[0], m.hasMatch() ? m.captured(1).toInt() : cols[2].toInt(), approximationOf(toml)});
    }
    return out;
}

// A line split into the text between numbers and the numbers themselves.
struct Split {
    QStringList text;
    QList<double> numbers;
};

Split splitNumbers(const QString &line, const Approximation &a)
{
    static const QRegularExpression anyNumber(QStringLiteral("-?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QList<QPair<qsizetype, qsizetype>> spans; // start, length
    if (a.patterns.isEmpty()) {
        for (auto it = anyNumber.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            spans.append({m.capturedStart(), m.capturedLength()});
        }
    } else {
        for (const QRegularExpression &p : a.patterns)
            for (auto it = p.globalMatch(line); it.hasNext();) {
                const auto m = it.next();
                const int g = m.lastCapturedIndex() >= 1 ? 1 : 0;
                spans.append({m.capturedStart(g), m.capturedLength(g)});
            }
        std::sort(spans.begin(), spans.end());
    }
    Split s;
    qsizetype pos = 0;
    for (const auto &[start, length] : spans) {
        if (start < pos)
            continue; // overlapping matches of two patterns
        s.text.append(line.mid(pos, start - pos));
        s.numbers.append(line.mid(start, length).toDouble());
        pos = start + length;
    }
    s.text.append(line.mid(pos));
    return s;
}

bool sameLine(const QString &actual, const QString &expected, const std::optional<Approximation> &approx)
{
    if (actual == expected)
        return true;
    if (!approx)
        return false;
    const Split a = splitNumbers(actual, *approx), e = splitNumbers(expected, *approx);
    if (a.text != e.text || a.numbers.size() != e.numbers.size())
        return false;
    for (qsizetype i = 0; i < a.numbers.size(); ++i) {
        const double x = a.numbers[i], y = e.numbers[i];
        if (!(x == y || std::fabs(x - y) <= approx->epsilon))
            return false;
    }
    return true;
}

// Why the output is not the expected one; empty when it is.
QString compare(const QStringList &actual, const QStringList &expected, const std::optional<Approximation> &approx)
{
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        if (i >= actual.size())
            return QStringLiteral("line %1 missing: %2").arg(i + 1).arg(expected[i]);
        if (i >= expected.size())
            return QStringLiteral("line %1 extra: %2").arg(i + 1).arg(actual[i]);
        if (!sameLine(actual[i], expected[i], approx))
            return QStringLiteral("line %1: got \"%2\", want \"%3\"").arg(i + 1).arg(actual[i], expected[i]);
    }
    return QString();
}

struct Run {
    const Case *c = nullptr;
    std::unique_ptr<QProcess> process;
    QElapsedTimer clock;
    QString verdict; // empty: passed
};

} // namespace

class TestAvm1Corpus : public QObject {
    Q_OBJECT
private slots:
    void numbersWithinEpsilon_data();
    void numbersWithinEpsilon();
    void traceCases();
};

// The comparison of one line under a case's approximations.
void TestAvm1Corpus::numbersWithinEpsilon_data()
{
    QTest::addColumn<QString>("toml");
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("same");
    const QString bare = QStringLiteral("[approximations]\nbare_numbers = true\nepsilon = 0.5\n");
    const QString pattern = QStringLiteral("[approximations]\nepsilon = 1e-3\nnumber_patterns = [\"(\\\\d+\\\\.\\\\d+)\"]\n");
    QTest::newRow("exact, no table") << QString() << "a 1" << "a 1" << true;
    QTest::newRow("number off, no table") << QString() << "1.1" << "1" << false;
    QTest::newRow("bare number within") << bare << "10.4" << "10" << true;
    QTest::newRow("bare number beyond") << bare << "10.6" << "10" << false;
    QTest::newRow("numbers inside text") << bare << "x: -3.2, y: 7" << "x: -3, y: 7.25" << true;
    QTest::newRow("text around differs") << bare << "x: 3" << "y: 3" << false;
    QTest::newRow("number for a word") << bare << "undefined" << "0" << false;
    QTest::newRow("pattern: decimals within") << pattern << "0.50000001" << "0.5000" << true;
    QTest::newRow("pattern: integers must match") << pattern << "3" << "4" << false;
    QTest::newRow("table after the epsilon one") << bare + QStringLiteral("[other]\nepsilon = 100\n") << "1" << "50" << false;
}

void TestAvm1Corpus::numbersWithinEpsilon()
{
    QFETCH(QString, toml);
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QFETCH(bool, same);
    QCOMPARE(sameLine(actual, expected, approximationOf(toml)), same);
}

void TestAvm1Corpus::traceCases()
{
    const QList<Case> cases = ::traceCases();
    if (cases.isEmpty())
        QSKIP("the movie corpus is not beside the project");
    const QString kvswf = QStringLiteral(KV_BIN_DIR "/kvswf");
    QVERIFY2(QFile::exists(kvswf), "kvswf is not built");
    QSet<QString> listed;
    for (const QString &l : readText(QStringLiteral(KV_SOURCE_DIR "/autotests/avm1/corpus_passing.txt")).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty() && !l.startsWith(QLatin1Char('#')))
            listed.insert(l.trimmed());

    // A case gets this long before it counts as hung; the slowest ones take about a second.
    const int timeoutMs = qEnvironmentVariableIntValue("KV_CORPUS_TIMEOUT_MS") > 0
                              ? qEnvironmentVariableIntValue("KV_CORPUS_TIMEOUT_MS") : 20000;
    const int parallel = std::max(2, QThread::idealThreadCount());
    std::vector<Run> runs(size_t(cases.size()));
    qsizetype next = 0, running = 0, done = 0;
    auto start = [&](qsizetype i) {
        Run &r = runs[size_t(i)];
        r.c = &cases[i];
        r.process = std::make_unique<QProcess>();
        r.process->setProcessChannelMode(QProcess::SeparateChannels);
        r.process->setStandardErrorFile(QProcess::nullDevice());
        r.process->start(kvswf, {QStringLiteral("run"), QStringLiteral(KV_CORPUS_DIR "/") + r.c->name + QStringLiteral("/test.swf"),
                                 QStringLiteral("--frames"), QString::number(r.c->frames)});
        r.clock.start();
        ++running;
    };
    auto finish = [&](Run &r, const QString &crashVerdict) {
        const QStringList actual = linesOf(QString::fromUtf8(r.process->readAllStandardOutput()));
        const QStringList expected = linesOf(readText(QStringLiteral(KV_CORPUS_DIR "/") + r.c->name + QStringLiteral("/output.txt")));
        r.verdict = crashVerdict.isEmpty() ? compare(actual, expected, r.c->approx) : crashVerdict;
        r.process.reset();
        --running;
        ++done;
    };
    while (done < cases.size()) {
        while (running < parallel && next < cases.size())
            start(next++);
        for (Run &r : runs) {
            if (!r.process)
                continue;
            // Drain the pipe so that a chatty case never blocks on a full one.
            r.process->waitForReadyRead(0);
            if (r.process->state() == QProcess::NotRunning || r.process->waitForFinished(5)) {
                r.process->waitForReadyRead(0);
                if (r.process->exitStatus() == QProcess::CrashExit)
                    finish(r, QStringLiteral("crashed"));
                else if (r.process->error() == QProcess::FailedToStart)
                    finish(r, QStringLiteral("kvswf did not start"));
                else if (r.process->exitCode() != 0)
                    finish(r, QStringLiteral("exit code %1").arg(r.process->exitCode()));
                else
                    finish(r, QString());
            } else if (r.clock.elapsed() > timeoutMs) {
                r.process->kill();
                r.process->waitForFinished(2000);
                finish(r, QStringLiteral("hung (killed after %1 ms)").arg(timeoutMs));
            }
        }
    }

    QStringList passing, regressions;
    for (const Run &r : runs) {
        if (r.verdict.isEmpty())
            passing.append(r.c->name);
        else {
            if (listed.contains(r.c->name))
                regressions.append(r.c->name + QStringLiteral(" (") + r.verdict + QLatin1Char(')'));
            if (qEnvironmentVariableIsSet("KV_CORPUS_FAILING"))
                std::printf("FAIL %s: %s\n", qPrintable(r.c->name), qPrintable(r.verdict));
        }
    }
    qInfo("trace cases passing: %lld of %lld (%.1f%%)", qlonglong(passing.size()), qlonglong(cases.size()),
          100.0 * double(passing.size()) / double(cases.size()));
    if (qEnvironmentVariableIsSet("KV_CORPUS_WRITE_PASSING"))
        for (const QString &p : std::as_const(passing))
            std::printf("%s\n", qPrintable(p));
    if (!regressions.isEmpty())
        QFAIL(qPrintable(QStringLiteral("cases that passed before fail now: ") + regressions.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestAvm1Corpus)
#include "tst_avm1corpus.moc"
