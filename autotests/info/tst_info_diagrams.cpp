// The installed pages' diagrams in a real browser: they grow with the text size like the text
// around them, so their labels stay readable at the largest size, and they stay sharp there.
#include "info/ProcessCatalogue.h"
#include "platform/EmbeddedWB.h"
#include "platform/ProgramFiles.h"
#include "info/html_FileUtils.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

QVariant runJs(TEmbeddedWB& wb, const QString& script)
{
    QVariant result;
    bool done = false;
    wb.page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QVariant();
    return result;
}

// For every diagram: [shown width, picture's own width]; then the body's font size last.
const char* const kMeasure =
    "(function(){var out=[];document.querySelectorAll('.figure img').forEach(function(i){"
    "out.push([i.getBoundingClientRect().width, i.naturalWidth]);});"
    "out.push(parseFloat(getComputedStyle(document.body).fontSize));return out;})()";

} // namespace

class TestInfoDiagrams : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { kv::setProgramFolderForTesting(QStringLiteral(KV_PROGRAM_DIR)); }

    void labelsGrowWithTheTextSize_data()
    {
        QTest::addColumn<QString>("page");
        for (int n = 1; n <= kv::kProcessCount; ++n)
            QTest::newRow(kv::processEntry(n)->name) << QString::fromLatin1(kv::processEntry(n)->page);
    }

    void labelsGrowWithTheTextSize()
    {
        QFETCH(QString, page);
        TEmbeddedWB wb;
        wb.resize(1200, 700);  // wide enough that no diagram is held back by the pane
        wb.show();
        QSignalSpy done(&wb, &TEmbeddedWB::DocumentComplete);
        wb.NavigateToPath(kv::resolveCaseInsensitive(kv::programFile(QStringLiteral("HTML\\")) + page));
        QVERIFY(done.wait(20000));
        const auto measure = [&](int level) {
            wb.SetTextSize(level);
            QVariantList m;
            // Wait until the size has applied and every picture has loaded.
            QTest::qWaitFor([&] {
                m = runJs(wb, QLatin1String(kMeasure)).toList();
                if (m.size() < 2)
                    return false;
                for (qsizetype i = 0; i + 1 < m.size(); ++i)
                    if (m[i].toList().value(1).toDouble() <= 0)
                        return false;
                return level == 0 ? m.last().toDouble() < 12 : m.last().toDouble() > 20;
            }, 10000);
            return m;
        };
        const QVariantList small = measure(0), large = measure(TEmbeddedWB::kTextSizeLevels - 1);
        QVERIFY2(small.size() >= 2 && small.size() == large.size(), qPrintable(page));
        const double textGrowth = large.last().toDouble() / small.last().toDouble();
        for (qsizetype i = 0; i + 1 < small.size(); ++i) {
            const double smallWidth = small[i].toList()[0].toDouble();
            const double largeWidth = large[i].toList()[0].toDouble();
            QVERIFY2(qAbs(largeWidth / smallWidth - textGrowth) < 0.05 * textGrowth,
                     qPrintable(QStringLiteral("diagram %1: %2 px to %3 px, text x%4").arg(i).arg(smallWidth).arg(largeWidth).arg(textGrowth)));
            QVERIFY2(large[i].toList()[1].toDouble() >= largeWidth,
                     qPrintable(QStringLiteral("diagram %1 is enlarged past its own pixels").arg(i)));
        }
    }
};

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestInfoDiagrams t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_info_diagrams.moc"
