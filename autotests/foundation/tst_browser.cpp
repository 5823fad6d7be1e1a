// The embedded browser in a real WebEngine: its four events, history, text size, element
// replacement and the case-insensitive lookup of a page's own pictures.
#include "platform/EmbeddedWB.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QtTest>

namespace {

// A failed QVERIFY in here only leaves this helper; the test is marked as failed but the caller
// goes on. The file is flushed and closed when f goes out of scope, so it can be loaded right
// after the call.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Turns the asynchronous runJavaScript into a blocking call by running the event loop until the
// callback sets done. After ten seconds it gives an invalid QVariant, which converts to false, 0
// or an empty string, so a comparison in the caller fails instead of hanging.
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

} // namespace

// The test slots share only the temporary folder and the two page paths. Each slot builds its own
// TEmbeddedWB, so history, text size and selection do not carry over from one test to the next.
class TestBrowser : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_page1, m_page2;

    // The spy must exist before the navigation starts, or a quick DocumentComplete could be
    // missed. The result is false if none arrives within 20 seconds.
    bool loadAndWait(TEmbeddedWB& wb, const QString& path)
    {
        QSignalSpy done(&wb, &TEmbeddedWB::DocumentComplete);
        wb.NavigateToPath(path);
        return done.wait(20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("Images"));
        // The size matters twice: the case test expects a natural width of 60, and the context
        // menu test clicks at (30, 20), the middle of the picture.
        QImage pic(60, 40, QImage::Format_RGB32);
        pic.fill(Qt::red);
        QVERIFY(pic.save(m_dir.path() + QStringLiteral("/Images/Pic.png")));
        // The page asks for the picture in another letter case than the file has.
        m_page1 = m_dir.path() + QStringLiteral("/page1.html");
        // The capital P is deliberate, as the link in the first page asks for page2.html.
        m_page2 = m_dir.path() + QStringLiteral("/Page2.html");
        // With no body margin the picture covers x 0 to 59 and y 0 to 39, which the click
        // positions in contextMenuKinds rely on. The paragraph is sized in em so that it follows
        // the text size of the page.
        writeFile(m_page1,
                  "<html><body style='margin:0'><img id='pic' src='images/PIC.PNG' width='60' height='40'>"
                  "<p id='para' style='font-size:1em'>Some words to select.</p>"
                  "<a id='link' href='page2.html'>next</a>"
                  "<div style='height:400px'></div></body></html>");
        writeFile(m_page2, "<html><body><p>Second page</p></body></html>");
    }

    void navigationEventsAndHistory()
    {
        TEmbeddedWB wb;
        wb.resize(400, 300);
        wb.show();
        QSignalSpy before(&wb, &TEmbeddedWB::BeforeNavigate2);
        QSignalSpy state(&wb, &TEmbeddedWB::CommandStateChange);
        QVERIFY(loadAndWait(wb, m_page1));
        QCOMPARE(before.count(), 1);
        QCOMPARE(before.at(0).at(0).toUrl(), QUrl::fromLocalFile(m_page1));
        QVERIFY(!wb.CanGoBack());

        // A cancelled navigation leaves the page and raises no DocumentComplete.
        auto cancelAll = connect(&wb, &TEmbeddedWB::BeforeNavigate2, [](const QUrl&, bool* cancel) { *cancel = true; });
        QSignalSpy complete(&wb, &TEmbeddedWB::DocumentComplete);
        wb.NavigateToPath(m_page2);
        // The absence of a signal cannot be waited for, so the event loop simply runs for half a
        // second before the count is checked.
        QTest::qWait(500);
        QCOMPARE(complete.count(), 0);
        QCOMPARE(wb.url(), QUrl::fromLocalFile(m_page1));
        // Without this the link click below would be cancelled as well.
        disconnect(cancelAll);

        // A link followed in the page passes the event too, and history enables Back.
        state.clear();
        // click() itself yields undefined, so the trailing true gives the script a value that
        // shows it ran to its end.
        QVERIFY(runJs(wb, QStringLiteral("document.getElementById('link').click(); true")).toBool());
        QVERIFY(complete.wait(20000));
        QCOMPARE(before.last().at(0).toUrl().fileName(), QStringLiteral("Page2.html"));
        // Each recorded signal holds a command and its enabled flag. The list is polled because
        // the state change need not have come by the time the document is complete.
        QVERIFY(QTest::qWaitFor([&] {
            for (const auto& args : state)
                if (args.at(0).toInt() == TEmbeddedWB::CSC_NAVIGATEBACK && args.at(1).toBool())
                    return true;
            return false;
        }, 5000));

        // Drops the signals of the earlier steps, so the forward command seen below must come from
        // going back.
        state.clear();
        wb.GoBack();
        QVERIFY(complete.wait(20000));
        QCOMPARE(wb.url(), QUrl::fromLocalFile(m_page1));
        QVERIFY(QTest::qWaitFor([&] { return wb.CanGoForward(); }, 5000));
        bool sawForward = false;
        for (const auto& args : state)
            sawForward |= args.at(0).toInt() == TEmbeddedWB::CSC_NAVIGATEFORWARD && args.at(1).toBool();
        QVERIFY(sawForward);
        wb.GoForward();
        QVERIFY(complete.wait(20000));
        QCOMPARE(wb.url().fileName(), QStringLiteral("Page2.html"));
    }

    void pagePicturesFoundWithoutRegardToCase()
    {
        TEmbeddedWB wb;
        wb.resize(400, 300);
        wb.show();
        QVERIFY(loadAndWait(wb, m_page1));
        // naturalWidth comes from the decoded image, not from the width attribute, and is 0 when
        // loading failed. Only a picture that was really found gives 60.
        QVERIFY(QTest::qWaitFor([&] {
            return runJs(wb, QStringLiteral("document.getElementById('pic').naturalWidth")).toInt() == 60;
        }, 10000));
    }

    void textSizeLevelsScaleText()
    {
        TEmbeddedWB wb;
        wb.resize(400, 300);
        wb.show();
        QVERIFY(loadAndWait(wb, m_page1));
        const QString probe = QStringLiteral("parseFloat(getComputedStyle(document.getElementById('para')).fontSize)");
        // Starting at 0, level 0 only needs a positive size; every later level must be strictly
        // larger than the one before.
        double last = 0;
        for (int level = 0; level < TEmbeddedWB::kTextSizeLevels; ++level) {
            wb.SetTextSize(level);
            QCOMPARE(wb.TextSize(), level);
            QVERIFY(QTest::qWaitFor([&] { return runJs(wb, probe).toDouble() > last; }, 5000));
            last = runJs(wb, probe).toDouble();
        }
        // A level above the range is held at the highest one: 9 becomes 4.
        wb.SetTextSize(9);
        QCOMPARE(wb.TextSize(), 4);
    }

    void contextMenuKinds()
    {
        TEmbeddedWB wb;
        wb.resize(400, 300);
        wb.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wb));
        QVERIFY(loadAndWait(wb, m_page1));
        QSignalSpy menu(&wb, &TEmbeddedWB::ShowContextMenu);
        // Mouse input goes to the widget that renders the page, which the view exposes as its
        // focus proxy; the view itself is the fallback.
        QWidget* target = wb.focusProxy() ? wb.focusProxy() : &wb;

        QTest::mouseClick(target, Qt::RightButton, {}, QPoint(30, 20)); // on the picture
        QVERIFY(menu.wait(5000));
        QCOMPARE(menu.last().at(0).toInt(), int(TEmbeddedWB::CONTEXT_MENU_IMAGE));
        // Lower-cased because the page writes PIC.PNG and the file is Pic.png; either spelling is
        // accepted.
        QCOMPARE(menu.last().at(2).toUrl().fileName().toLower(), QStringLiteral("pic.png"));

        QTest::mouseClick(target, Qt::RightButton, {}, QPoint(300, 250)); // empty page
        QVERIFY(menu.wait(5000));
        QCOMPARE(menu.last().at(0).toInt(), int(TEmbeddedWB::CONTEXT_MENU_DEFAULT));

        wb.SelectAll();
        QVERIFY(QTest::qWaitFor([&] { return !wb.selectedText().isEmpty(); }, 5000));
        // y 60 lies below the 40 pixel high picture, where the paragraph begins.
        QTest::mouseClick(target, Qt::RightButton, {}, QPoint(20, 60)); // on selected text
        QVERIFY(menu.wait(5000));
        QCOMPARE(menu.last().at(0).toInt(), int(TEmbeddedWB::CONTEXT_MENU_TEXTSELECT));
        wb.ClearSelection();
        QVERIFY(QTest::qWaitFor([&] { return wb.selectedText().isEmpty(); }, 5000));
    }

    void innerHtmlReplacedSafely()
    {
        TEmbeddedWB wb;
        QVERIFY(loadAndWait(wb, m_page1));
        bool found = false, done = false;
        // Quotes and script-like text in the arguments cannot break out of the call.
        wb.SetElementInnerHtml(QStringLiteral("para"), QStringLiteral("<b>A</b>'\"); x=1; //"), [&](bool f) {
            found = f;
            done = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));
        QVERIFY(found);
        QCOMPARE(runJs(wb, QStringLiteral("document.getElementById('para').innerHTML")).toString(),
                 QStringLiteral("<b>A</b>'\"); x=1; //"));
        // Reset so that the second wait cannot pass on the first call's result. found is still
        // true here, so it ends up false only if the callback reports the missing element.
        done = false;
        wb.SetElementInnerHtml(QStringLiteral("nope"), QStringLiteral("x"), [&](bool f) {
            found = f;
            done = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));
        QVERIFY(!found);
    }

    void noNewWindows()
    {
        TEmbeddedWB wb;
        QVERIFY(loadAndWait(wb, m_page1));
        // window.open gives null when the browser supplies no window for the request.
        QVERIFY(runJs(wb, QStringLiteral("window.open('page2.html') === null")).toBool());
    }
};

// Written out instead of using a QtTest main macro because the context sharing attribute, which
// WebEngine needs, has to be set before the application object is built.
int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestBrowser t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_browser.moc"
