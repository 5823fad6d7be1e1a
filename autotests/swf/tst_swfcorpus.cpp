// Renders the picture cases of the outside movie corpus with the movie tool, exactly as
// `kvswf render FILE --frames N --size WxH -o OUT.png` does from the command line, and
// compares each with the last picture that came with the case.
//
// A pixel differs when any channel (red, green, blue or alpha) is off by more than the
// larger of the case's tolerance and 24; a case passes when at most the larger of the
// case's allowed outliers and 1 % of the pixels differ. A case that lists several checks
// for its picture must pass all of them. Two renderers that agree on geometry, colours,
// gradients, masks and transforms still differ along antialiased edges and by a step in
// gradient bands, which these bounds allow; a wrong fill, mask, filter or blend changes
// whole areas and exceeds them by far.
//
// The cases that pass are listed in visual_passing.txt; a listed case that fails is a
// regression. A case that crashes the tool or runs out of time fails like any other and is
// named as such. Run with KV_CORPUS_WRITE_PASSING=1 to print the list of passing cases, and
// with KV_CORPUS_ONLY=text to try only the cases whose names contain that text; KV_CORPUS_KEEP=folder
// keeps the rendered pictures there.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

constexpr int kMinTolerance = 24;
constexpr double kMinOutlierShare = 0.01;
constexpr int kCaseTimeoutMs = 60000;

struct Limit {
    int tolerance = 0;
    qint64 maxOutliers = 0;
    bool given = false;
};

struct Case {
    QString name;
    QString dir;
    int frames = 1;
    QString expected;
    QList<Limit> limits;
};

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The checks a case's description sets for one picture ("output" or "output.05"). They
// sit in its [image_comparisons.NAME] table or in [[image_comparisons.NAME.checks]] rows.
QList<Limit> limitsFor(const QString& toml, const QString& picture)
{
    static const QRegularExpression header(QStringLiteral("^\\s*\\[\\[?\\s*image_comparisons\\.(\"[^\"]*\"|[\\w.]+?)(\\.checks)?\\s*\\]\\]?"));
    static const QRegularExpression anyHeader(QStringLiteral("^\\s*\\["));
    static const QRegularExpression value(QStringLiteral("^\\s*(tolerance|max_outliers)\\s*=\\s*(\\d+)"));
    QList<Limit> out;
    bool inside = false;
    for (const QString& line : toml.split(QLatin1Char('\n'))) {
        if (anyHeader.match(line).hasMatch()) {
            const auto m = header.match(line);
            QString name = m.hasMatch() ? m.captured(1) : QString();
            name.remove(QLatin1Char('"'));
            inside = m.hasMatch() && name == picture;
            if (inside)
                out.append(Limit());
            continue;
        }
        if (!inside)
            continue;
        if (const auto v = value.match(line); v.hasMatch()) {
            out.last().given = true;
            if (v.captured(1) == QLatin1String("tolerance"))
                out.last().tolerance = v.captured(2).toInt();
            else
                out.last().maxOutliers = v.captured(2).toLongLong();
        }
    }
    // A table that only holds its rows of checks is not a check of its own.
    out.removeIf([](const Limit& l) { return !l.given; });
    if (out.isEmpty())
        out.append(Limit());
    return out;
}

QList<Case> pictureCases()
{
    const QString root = QStringLiteral(KV_CORPUS_DIR);
    QList<Case> out;
    const QStringList lines = readText(root + QStringLiteral("/MANIFEST.tsv")).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.size() < 3 || cols[1] != QLatin1String("visual"))
            continue;
        Case c;
        c.dir = root + QLatin1Char('/') + cols[0];
        // Cases are named by their path below the corpus's top folders.
        c.name = cols[0].section(QLatin1Char('/'), 1);
        const QString toml = readText(c.dir + QStringLiteral("/test.toml"));
        const auto frames = QRegularExpression(QStringLiteral("^num_(?:frames|ticks)\\s*=\\s*(\\d+)"),
                                               QRegularExpression::MultilineOption).match(toml);
        c.frames = frames.hasMatch() ? frames.captured(1).toInt() : cols[2].toInt();
        QStringList pictures = QDir(c.dir).entryList({QStringLiteral("*.expected.png")}, QDir::Files, QDir::Name);
        if (pictures.isEmpty())
            continue;
        c.expected = c.dir + QLatin1Char('/') + pictures.last();
        c.limits = limitsFor(toml, pictures.last().chopped(int(qstrlen(".expected.png"))));
        out.append(c);
    }
    return out;
}

// Number of pixels where some channel differs by more than `tolerance`.
qint64 differingPixels(const QImage& a, const QImage& b, int tolerance)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return qint64(y.width()) * y.height();
    qint64 bad = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            if (d > tolerance)
                ++bad;
        }
    }
    return bad;
}

// The expected picture, faded, with the pixels that differ in red: where to look.
void writeDifference(const QImage& a, const QImage& b, int tolerance, const QString& path)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return;
    for (int row = 0; row < y.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        auto* q = reinterpret_cast<QRgb*>(y.scanLine(row));
        for (int col = 0; col < y.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            const int g = 160 + qGray(q[col]) * 95 / 255;
            q[col] = d > tolerance ? qRgb(255, 0, 0) : qRgb(g, g, g);
        }
    }
    y.save(path);
}

} // namespace

class TestSwfCorpus : public QObject {
    Q_OBJECT
private slots:
    void limitsAreReadPerPicture()
    {
        const QString toml = QStringLiteral(
            "num_frames = 5\n"
            "[image_comparisons.\"output.01\"]\ntrigger = 1\n"
            "[[image_comparisons.\"output.01\".checks]]\ntolerance = 90\nmax_outliers = 7\n"
            "[image_comparisons.\"output.05\"]\ntrigger = 5\n"
            "[[image_comparisons.\"output.05\".checks]]\ntolerance = 0\nmax_outliers = 30000\n"
            "[[image_comparisons.\"output.05\".checks]]\ntolerance = 80\nmax_outliers = 3000\n"
            "[player_options]\ntolerance = 99\n");
        const QList<Limit> five = limitsFor(toml, QStringLiteral("output.05"));
        QCOMPARE(five.size(), 2);
        QCOMPARE(five[0].tolerance, 0);
        QCOMPARE(five[0].maxOutliers, 30000);
        QCOMPARE(five[1].tolerance, 80);
        QCOMPARE(five[1].maxOutliers, 3000);
        const QList<Limit> plain = limitsFor(QStringLiteral("[image_comparisons.output]\ntolerance = 2\n"),
                                             QStringLiteral("output"));
        QCOMPARE(plain.size(), 1);
        QCOMPARE(plain[0].tolerance, 2);
        QCOMPARE(limitsFor(QString(), QStringLiteral("output")).size(), 1);
    }

    void pictureCasesMatch()
    {
        const QList<Case> cases = pictureCases();
        if (cases.isEmpty())
            QSKIP("the outside corpus is not beside this checkout");
        QStringList listed;
        for (const QString& l : readText(QStringLiteral(KV_SOURCE_DIR "/autotests/swf/visual_passing.txt")).split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty() && !l.startsWith(QLatin1Char('#')))
                listed << l.trimmed();
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString only = qEnvironmentVariable("KV_CORPUS_ONLY");
        // The shared check renders at the tool's default (low) quality; KV_CORPUS_QUALITY=low|high
        // tries another, to tell edge differences from others.
        QStringList extra;
        if (qEnvironmentVariableIsSet("KV_CORPUS_QUALITY"))
            extra << QStringLiteral("--quality") << qEnvironmentVariable("KV_CORPUS_QUALITY");

        QStringList passing, regressions, broken;
        // The tool runs as a process of its own per case, as many at once as there are
        // processors: most of a case's time is the process starting.
        QList<Case> chosen;
        for (const Case& c : cases)
            if (only.isEmpty() || c.name.contains(only))
                chosen << c;
        QStringList outFiles, troubles;
        const int parallel = std::max(2, QThread::idealThreadCount());
        for (qsizetype first = 0; first < chosen.size(); first += parallel) {
            std::vector<std::unique_ptr<QProcess>> running;
            for (qsizetype i = first; i < std::min(chosen.size(), first + parallel); ++i) {
                const Case& c = chosen[i];
                const QImage expected(c.expected);
                QVERIFY2(!expected.isNull(), qPrintable(c.expected));
                const QString outFile = qEnvironmentVariableIsSet("KV_CORPUS_KEEP")
                    ? QDir(qEnvironmentVariable("KV_CORPUS_KEEP")).filePath(QString(c.name).replace(QLatin1Char('/'), QLatin1Char('_')) + QStringLiteral(".png"))
                    : tmp.filePath(QStringLiteral("out-%1.png").arg(i));
                QFile::remove(outFile);
                outFiles << outFile;
                auto tool = std::make_unique<QProcess>();
                tool->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                tool->setStandardOutputFile(QProcess::nullDevice());
                tool->start(QStringLiteral(KV_BIN_DIR "/kvswf"),
                            QStringList{QStringLiteral("render"), c.dir + QStringLiteral("/test.swf"),
                                        QStringLiteral("--frames"), QString::number(c.frames), QStringLiteral("--size"),
                                        QStringLiteral("%1x%2").arg(expected.width()).arg(expected.height()),
                                        QStringLiteral("-o"), outFile} + extra);
                running.push_back(std::move(tool));
            }
            for (auto& tool : running) {
                QString trouble;
                if (!tool->waitForFinished(kCaseTimeoutMs)) {
                    tool->kill();
                    tool->waitForFinished();
                    trouble = QStringLiteral("ran out of time");
                } else if (tool->exitStatus() != QProcess::NormalExit) {
                    trouble = QStringLiteral("crashed");
                }
                troubles << trouble;
            }
        }
        for (qsizetype i = 0; i < chosen.size(); ++i) {
            const Case& c = chosen[i];
            const QImage expected(c.expected);
            const QString& outFile = outFiles[i];
            const QString& trouble = troubles[i];
            const QImage actual(outFile);
            const qint64 pixels = qint64(expected.width()) * expected.height();
            const qint64 floorOutliers = qint64(std::ceil(pixels * kMinOutlierShare));
            bool ok = trouble.isEmpty() && !actual.isNull();
            qint64 worst = pixels, allowed = 0;
            if (ok) {
                worst = 0;
                for (const Limit& l : c.limits) {
                    const qint64 bad = differingPixels(actual, expected, std::max(l.tolerance, kMinTolerance));
                    const qint64 limit = std::max(l.maxOutliers, floorOutliers);
                    if (bad > limit)
                        ok = false;
                    if (bad >= worst) {
                        worst = bad;
                        allowed = limit;
                    }
                }
            }
            if (qEnvironmentVariableIsSet("KV_CORPUS_KEEP") && !actual.isNull())
                writeDifference(actual, expected, std::max(c.limits.first().tolerance, kMinTolerance),
                                QString(outFile).replace(QStringLiteral(".png"), QStringLiteral(".diff.png")));
            if (!trouble.isEmpty())
                broken << c.name + QStringLiteral(" (") + trouble + QLatin1Char(')');
            qInfo("%-50s %s  %lld of %lld pixels differ (%lld allowed)%s", qPrintable(c.name), ok ? "pass" : "FAIL",
                  worst, pixels, allowed, trouble.isEmpty() ? "" : qPrintable(QStringLiteral("  ") + trouble));
            if (ok)
                passing << c.name;
            else if (listed.contains(c.name))
                regressions << c.name;
        }
        qInfo("picture corpus: %lld of %lld cases pass (%.0f%%)", qlonglong(passing.size()), qlonglong(cases.size()),
              100.0 * passing.size() / cases.size());
        if (qEnvironmentVariableIsSet("KV_CORPUS_WRITE_PASSING"))
            qInfo("%s", qPrintable(passing.join(QLatin1Char('\n'))));
        QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("broken: ") + broken.join(QStringLiteral(", "))));
        QVERIFY2(regressions.isEmpty(), qPrintable(QStringLiteral("regressed: ") + regressions.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestSwfCorpus)
#include "tst_swfcorpus.moc"
