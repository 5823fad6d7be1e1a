// Renders the picture cases of the outside movie corpus and compares them with the pictures
// that came with them.
//
// A pixel matches when no channel differs by more than kChannelTolerance; a case passes when
// at most kOutlierShare of its pixels do not match. Two renderers that agree on geometry,
// colours, gradients, masks and transforms still differ where edges are antialiased or
// rasterised by other rules, which touches a thin band of pixels along each edge and shifts
// gradient bands by a step; a wrong fill, mask, colour transform or missing object changes
// whole areas and exceeds that share by far.
//
// The cases that pass are listed in visual_passing.txt; a listed case that fails is a
// regression. Run with KV_CORPUS_WRITE_PASSING=1 to print the list of passing cases.
#include "swf/player/player.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

namespace {

constexpr int kChannelTolerance = 40;
constexpr double kOutlierShare = 0.02;

struct Check {
    QString name;
    int frames = 1;
    bool antialias = true;
    QString expected;
};

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QList<Check> visualChecks()
{
    const QString root = QStringLiteral(KV_CORPUS_DIR);
    QList<Check> out;
    const QStringList lines = readText(root + QStringLiteral("/MANIFEST.tsv")).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.size() < 3 || cols[1] != QLatin1String("visual"))
            continue;
        const QString dir = root + QLatin1Char('/') + cols[0];
        const QString toml = readText(dir + QStringLiteral("/test.toml"));
        const auto frames = QRegularExpression(QStringLiteral("^num_(?:frames|ticks)\\s*=\\s*(\\d+)"),
                                               QRegularExpression::MultilineOption).match(toml);
        // Cases are named by their path below the corpus's top folders.
        const QString caseName = cols[0].section(QLatin1Char('/'), 1);
        Check base;
        base.frames = frames.hasMatch() ? frames.captured(1).toInt() : cols[2].toInt();
        base.antialias = !toml.contains(QLatin1String("quality = \"low\""));
        if (QFile::exists(dir + QStringLiteral("/output.expected.png"))) {
            Check c = base;
            c.name = caseName;
            c.expected = dir + QStringLiteral("/output.expected.png");
            out.append(c);
        }
        // Pictures taken at earlier frames: output.NN.expected.png.
        for (const QString& f : QDir(dir).entryList({QStringLiteral("output.*.expected.png")})) {
            const auto m = QRegularExpression(QStringLiteral("^output\\.(\\d+)\\.expected\\.png$")).match(f);
            if (!m.hasMatch())
                continue;
            Check c = base;
            c.frames = m.captured(1).toInt();
            c.name = caseName + QStringLiteral("@") + m.captured(1);
            c.expected = dir + QLatin1Char('/') + f;
            out.append(c);
        }
    }
    return out;
}

// Share of pixels whose channels differ by more than the tolerance.
double outlierShare(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 bad = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            if (d > kChannelTolerance)
                ++bad;
        }
    }
    return double(bad) / double(std::max<qint64>(1, qint64(x.width()) * x.height()));
}

} // namespace

class TestSwfCorpus : public QObject {
    Q_OBJECT
private slots:
    void visualCases()
    {
        const QList<Check> checks = visualChecks();
        if (checks.isEmpty())
            QSKIP("the outside corpus is not beside this checkout");
        QStringList listed;
        for (const QString& l : readText(QStringLiteral(KV_SOURCE_DIR "/autotests/swf/visual_passing.txt")).split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty() && !l.startsWith(QLatin1Char('#')))
                listed << l.trimmed();

        QStringList passing, regressions;
        for (const Check& c : checks) {
            const QImage expected(c.expected);
            QVERIFY2(!expected.isNull(), qPrintable(c.expected));
            swf::Player player;
            player.setAntialiasing(c.antialias);
            QString error;
            const QString movie = QFileInfo(c.expected).absolutePath() + QStringLiteral("/test.swf");
            double share = 1.0;
            if (player.loadFile(movie, &error)) {
                for (int i = 0; i < c.frames; ++i)
                    player.advance();
                share = outlierShare(player.render(expected.size()), expected);
            }
            const bool ok = share <= kOutlierShare;
            qInfo("%-50s %s  %.2f%% of pixels differ", qPrintable(c.name), ok ? "pass" : "FAIL", share * 100);
            if (ok)
                passing << c.name;
            else if (listed.contains(c.name))
                regressions << c.name;
        }
        qInfo("visual corpus: %lld of %lld cases pass (%.0f%%)", qlonglong(passing.size()), qlonglong(checks.size()),
              100.0 * passing.size() / checks.size());
        if (qEnvironmentVariableIsSet("KV_CORPUS_WRITE_PASSING"))
            qInfo("%s", qPrintable(passing.join(QLatin1Char('\n'))));
        QVERIFY2(regressions.isEmpty(), qPrintable(QStringLiteral("regressed: ") + regressions.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestSwfCorpus)
#include "tst_swfcorpus.moc"
