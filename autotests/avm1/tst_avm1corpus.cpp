// Plays the trace cases of the outside movie corpus for their frame count and compares what
// the movies trace with the output that came with them.
//
// The cases that pass are listed in corpus_passing.txt; a listed case that fails is a
// regression and fails this test. The pass rate is printed. Run with
// KV_CORPUS_WRITE_PASSING=1 to print the new list of passing cases.
#include "swf/player/player.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

struct Case {
    QString name;
    int frames = 1;
};

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString normalised(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QList<Case> traceCases()
{
    const QString root = QStringLiteral(KV_CORPUS_DIR);
    QList<Case> out;
    const QStringList lines = readText(root + QStringLiteral("/MANIFEST.tsv")).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.size() < 3 || cols[1] != QLatin1String("trace"))
            continue;
        const QString toml = readText(root + QLatin1Char('/') + cols[0] + QStringLiteral("/test.toml"));
        const auto m = QRegularExpression(QStringLiteral("^num_(?:frames|ticks)\\s*=\\s*(\\d+)"),
                                          QRegularExpression::MultilineOption).match(toml);
        out.append({cols[0], m.hasMatch() ? m.captured(1).toInt() : cols[2].toInt()});
    }
    return out;
}

// What the movie traces in that many frames, one line per trace.
QString play(const Case &c)
{
    swf::Player player;
    player.setLoop(true);
    QString traced;
    player.traceSink = [&traced](const QString &line) { traced += line + QLatin1Char('\n'); };
    // A movie that asks its host to quit ends the run there, as a stand-alone player would.
    bool quit = false;
    player.urlHandler = [&quit](const QString &url, const QString &) {
        if (url.compare(QLatin1String("FSCommand:quit"), Qt::CaseInsensitive) == 0)
            quit = true;
    };
    QString error;
    if (!player.loadFile(QStringLiteral(KV_CORPUS_DIR "/") + c.name + QStringLiteral("/test.swf"), &error))
        return QStringLiteral("<load failed: %1>").arg(error);
    for (int i = 0; i < c.frames && !quit; ++i)
        player.advance();
    return traced;
}

} // namespace

class TestAvm1Corpus : public QObject {
    Q_OBJECT
private slots:
    void traceCases();
};

void TestAvm1Corpus::traceCases()
{
    const QList<Case> cases = ::traceCases();
    if (cases.isEmpty())
        QSKIP("the movie corpus is not beside the project");
    QSet<QString> listed;
    for (const QString &l : readText(QStringLiteral(KV_SOURCE_DIR "/autotests/avm1/corpus_passing.txt")).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty() && !l.startsWith(QLatin1Char('#')))
            listed.insert(l.trimmed());

    QStringList passing, regressions;
    for (const Case &c : cases) {
        const QString expected = normalised(readText(QStringLiteral(KV_CORPUS_DIR "/") + c.name + QStringLiteral("/output.txt")));
        const QString actual = normalised(play(c));
        if (actual == expected)
            passing.append(c.name);
        else if (listed.contains(c.name))
            regressions.append(c.name);
    }
    qInfo("trace cases passing: %lld of %lld (%.1f%%)", qlonglong(passing.size()), qlonglong(cases.size()),
          100.0 * double(passing.size()) / double(cases.size()));
    if (qEnvironmentVariableIsSet("KV_CORPUS_WRITE_PASSING"))
        for (const QString &p : std::as_const(passing))
            std::printf("%s\n", qPrintable(p));
    if (!regressions.isEmpty())
        QFAIL(qPrintable(QStringLiteral("cases that passed before fail now: ") + regressions.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestAvm1Corpus)
#include "tst_avm1corpus.moc"
