// The test window with a real browser, and the Tests menu of the real main window.
#include "BankBytes.h"

#include "platform/Dialogs.h"
#include "platform/EmbeddedWB.h"
#include "platform/ErrorBox.h"
#include "platform/ProgramFiles.h"
#include "shell/uKVMain.h"
#include "tests/AnswerStrip.h"
#include "tests/TopicTest.h"

#include "../PrintedPages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

namespace {

// Browser work can be slow on a loaded machine; every wait gets the same generous limit.
constexpr int kWait = 20000;

struct Box {
    QString kind;
    QString text;
};
std::vector<Box> g_boxes;

bool recordDialog(const QString& kind, const QString& text)
{
    g_boxes.push_back({kind, text});
    return true;
}

void recordErrorBox(const QString&, const QString& text)
{
    g_boxes.push_back({QStringLiteral("errorbox"), text});
}

// Runs a script in the page and waits for its value (an invalid value when none came).
QVariant evaluate(TEmbeddedWB* view, const QString& script)
{
    struct State {
        QVariant result;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    view->page()->runJavaScript(script, [state](const QVariant& v) {
        state->result = v;
        state->done = true;
    });
    // A script's answer is now and then lost on a busy machine; callers that wait for a value
    // ask again, so one question is not waited on for long.
    QElapsedTimer timer;
    timer.start();
    while (!state->done && timer.elapsed() < 2500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return state->result;
}

QString questionHtml(TEmbeddedWB* view)
{
    return evaluate(view, QStringLiteral("(function(){var e=document.getElementById('question');"
                                         "return e ? e.innerHTML : '<no element>';})()")).toString();
}

// Clicks an answer's button the way a user does: the link navigates and the window judges it.
void clickAnswer(TEmbeddedWB* view, const QString& letter)
{
    evaluate(view, QStringLiteral("(function(){var a=document.querySelector('a[href=\"%1\"]');"
                                  "if(a)a.click();return !!a;})()").arg(letter));
}

QStringList topLevelTestWindows()
{
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TTestFrm*>(w))
            names += w->objectName() + (w->isVisible() ? " visible" : " hidden");
    return names;
}

} // namespace

class TestTopicTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_folder;  // a program folder of our own

    QString bankPath() const { return m_folder.filePath(QStringLiteral("questions/kelvora.qx")); }

    // Three questions of topic 0 whose right answer is B, two of topic 1, one of both.
    static BankBytes threeTopicBank()
    {
        return BankBytes::bank({"Extrusion", "Calendering", ""}).i32(6)
            .record({0}, 1, "Q-a", "", {"no", "yes"})
            .record({1}, 0, "Q-d", "", {"yes", "no"})
            .record({0}, 1, "Q-b", "", {"no", "yes"})
            .record({1}, 0, "Q-e", "", {"yes"})
            .record({0}, 1, "Q-c", "", {"no", "yes"})
            .record({2}, 0, "Q-f", "", {"yes"});
    }

private slots:
    void initTestCase();
    void init();
    void firstPassResultReviewAndPrint();
    void answerRowTakesTheClick_data();
    void answerRowTakesTheClick();
    void printedSheetWrapsInsideThePage();
    void closingWhilePrintIsPrepared_data();
    void closingWhilePrintIsPrepared();
    void emptyTestAndBadBanks();
    void menuAndLauncher();
    void launcherFailures();
};

void TestTopicTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // The installed template and pictures, beside a bank each test writes for itself.
    QDir().mkpath(m_folder.filePath("questions/images"));
    const QString installed = QStringLiteral(KV_PROGRAM_DIR "/questions/");
    QVERIFY(QFile::copy(installed + "qtemplate.html", m_folder.filePath("questions/qtemplate.html")));
    QVERIFY(QFile::copy(installed + "images/button.png", m_folder.filePath("questions/images/button.png")));
    kv::setProgramFolderForTesting(m_folder.path() + QLatin1Char('/'));
    kv::setDialogSink(recordDialog);
    kv::setErrorBoxSink(recordErrorBox);
}

void TestTopicTest::init()
{
    g_boxes.clear();
    QVERIFY(threeTopicBank().saveTo(bankPath()));
}

void TestTopicTest::firstPassResultReviewAndPrint()
{
    QPointer<TTestFrm> form = new TTestFrm(nullptr, TTopicSet::single(0), bankPath(), QRect(40, 50, 520, 440));
    // A failed check leaves this function early; the window must not outlive it.
    const auto cleanup = qScopeGuard([&] { delete form.data(); });
    QCOMPARE(form->windowTitle(), QStringLiteral("Test"));
    QCOMPARE(form->count(), 3);
    QVERIFY(g_boxes.empty());
    form->show();
    TEmbeddedWB* viewer = form->Viewer;
    QTRY_VERIFY_WITH_TIMEOUT(questionHtml(viewer).startsWith("<h1>Question 1</h1>"), kWait);
    // The page's script adds a spoken label to each answer link after its address.
    QVERIFY(questionHtml(viewer).contains("<div class=\"ans\"><a href=\"B\""));

    // First pass: right, wrong, right. The strip ignores the mouse meanwhile.
    clickAnswer(viewer, "B");
    QTRY_VERIFY_WITH_TIMEOUT(questionHtml(viewer).startsWith("<h1>Question 2</h1>"), kWait);
    QTest::mouseClick(form->AnsPic, Qt::LeftButton, {}, QPoint(15, 10));
    QCOMPARE(form->FCurrent, 1);
    clickAnswer(viewer, "A");
    QTRY_VERIFY_WITH_TIMEOUT(questionHtml(viewer).startsWith("<h1>Question 3</h1>"), kWait);
    clickAnswer(viewer, "B");
    QTRY_COMPARE_WITH_TIMEOUT(questionHtml(viewer),
                              QStringLiteral("<p>Some answers are wrong.</p><p>To try the question again, "
                                             "click on the questions marked with X.</p>"),
                              kWait);
    // The page stayed the template: answers were judged, never followed.
    QVERIFY(viewer->url().fileName() == QLatin1String("qtemplate.html"));

    // The strip on screen: tick, cross, tick and the red frame round the last cell.
    QImage shown = form->AnsPic->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = kv::paintAnswerStrip({1, 2, 1}, 2);
    QCOMPARE(shown.copy(0, 0, 301, 30), expected.copy(0, 0, 301, 30));

    // Review: the hand over the cross only; a click with any button asks it again.
    QTest::mouseMove(form->AnsPic, QPoint(45, 10));
    QTRY_COMPARE_WITH_TIMEOUT(form->AnsPic->cursor().shape(), Qt::PointingHandCursor, kWait);
    QTest::mouseMove(form->AnsPic, QPoint(75, 10));
    QTRY_COMPARE_WITH_TIMEOUT(form->AnsPic->cursor().shape(), Qt::ArrowCursor, kWait);
    QTest::mouseClick(form->AnsPic, Qt::RightButton, {}, QPoint(45, 10));
    QTRY_VERIFY_WITH_TIMEOUT(questionHtml(viewer).startsWith("<h1>Question 2</h1>"), kWait);
    QCOMPARE(form->FCurrent, 1);
    shown = form->AnsPic->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.copy(0, 0, 301, 30), kv::paintAnswerStrip({1, 2, 1}, 1).copy(0, 0, 301, 30));

    // Wrong again: the question stays; right at last: all correct.
    clickAnswer(viewer, "C");  // no answer C here: the link does not exist, nothing happens
    clickAnswer(viewer, "A");
    QTRY_VERIFY_WITH_TIMEOUT(form->FQuestions[1]->AnswerState == TEWBQuestion::AnsweredWrong, kWait);
    QTest::qWait(200);
    QVERIFY(questionHtml(viewer).startsWith("<h1>Question 2</h1>"));
    clickAnswer(viewer, "B");
    QTRY_COMPARE_WITH_TIMEOUT(questionHtml(viewer), QStringLiteral("<p>All answers correct</p>"), kWait);
    shown = form->AnsPic->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.copy(0, 0, 301, 30), kv::paintAnswerStrip({1, 1, 1}, -1).copy(0, 0, 301, 30));

    // Print: the sheet holds every question in strip order, numbered from 1, without states,
    // and its preview has the header and footer of the page settings.
    form->PrintBtn->trigger();
    kv::PrintJob* job = waitForPrintPreview(form);
    QVERIFY(job);
    QString expectedSheet;
    for (int k = 1; k <= 3; ++k)
        expectedSheet += form->FQuestions[size_t(k - 1)]->PrintHTML(k);
    QVERIFY(expectedSheet.startsWith("<h2>Question 1</h2>"));
    QCOMPARE(questionHtml(form->PrintEWB), expectedSheet);
    const PrintedPages printed = printFromPreview(job);
    QCOMPARE(printed.previewPages, 1);
    QCOMPARE(printed.texts.size(), 1);
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (const QString& expected : {QStringLiteral("Kelvora test"), QStringLiteral("Page 1 of 1"),
                                   QStringLiteral("qtemplate.html"), date})
        QVERIFY2(printed.texts[0].contains(expected), qPrintable(expected + " not in: " + printed.texts[0]));
    // Print again while the preview is open: the same preview comes forward.
    form->PrintBtn->trigger();
    QTest::qWait(300);
    QCOMPARE(kv::PrintJob::pendingFor(form), job);
    QCOMPARE(form->findChildren<QDialog*>(QStringLiteral("kvPrintPreview")).size(), 1);

    // Closing the window takes its preview with it.
    form->CloseBtn->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kWait);
    QVERIFY(g_boxes.empty());
}

// A pupil clicks the answer's words, not only its round button: the whole row is the link.
void TestTopicTest::answerRowTakesTheClick_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("state");
    QTest::newRow("text of the right answer") << "B" << "text" << int(TEWBQuestion::AnsweredRight);
    QTest::newRow("text of a wrong answer") << "A" << "text" << int(TEWBQuestion::AnsweredWrong);
    QTest::newRow("empty end of the right answer's row") << "B" << "end" << int(TEWBQuestion::AnsweredRight);
    QTest::newRow("round button of a wrong answer") << "A" << "button" << int(TEWBQuestion::AnsweredWrong);
}

void TestTopicTest::answerRowTakesTheClick()
{
    QFETCH(QString, letter);
    QFETCH(QString, where);
    QFETCH(int, state);
    QPointer<TTestFrm> form = new TTestFrm(nullptr, TTopicSet::single(0), bankPath(), QRect(40, 50, 520, 440));
    const auto cleanup = qScopeGuard([&] { delete form.data(); });
    form->show();
    TEmbeddedWB* viewer = form->Viewer;
    QTRY_VERIFY_WITH_TIMEOUT(questionHtml(viewer).startsWith("<h1>Question 1</h1>"), kWait);
    // The point in page pixels: the middle of the answer's text, the row's far end, or the button.
    const QString script = QStringLiteral(
        "(function(){var a=document.querySelector('a[href=\"%1\"]'); if(!a) return [];"
        "var row=a.parentNode, r;"
        "if('%2'=='text'){var g=document.createRange(); g.selectNodeContents(row.lastChild); r=g.getBoundingClientRect();"
        "  return [r.left + r.width / 2, r.top + r.height / 2];}"
        "if('%2'=='end'){r=row.getBoundingClientRect(); return [r.right - 6, r.top + r.height / 2];}"
        "r=a.querySelector('img').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];})()")
                               .arg(letter, where);
    QVariantList at;
    QTRY_VERIFY_WITH_TIMEOUT((at = evaluate(viewer, script).toList()).size() == 2, kWait);
    const qreal zoom = viewer->page()->zoomFactor();
    const QPoint point(qRound(at[0].toDouble() * zoom), qRound(at[1].toDouble() * zoom));
    QWidget* target = viewer->focusProxy() ? viewer->focusProxy() : viewer;
    QVERIFY(target->rect().contains(point));
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
    QTRY_VERIFY_WITH_TIMEOUT(questionHtml(viewer).startsWith("<h1>Question 2</h1>"), kWait);
    QCOMPARE(int(form->FQuestions[0]->AnswerState), state);
    QVERIFY(viewer->url().fileName() == QLatin1String("qtemplate.html"));
}

void TestTopicTest::printedSheetWrapsInsideThePage()
{
    // Ten questions whose texts and answers are long, one of them a single long word.
    BankBytes bank = BankBytes::bank({"Extrusion"}).i32(12);
    const QString sentence = QStringLiteral("A question that goes on and on about screws, barrels and dies, ")
                                 .repeated(4);
    for (int i = 0; i < 12; ++i)
        bank.record({0}, 0, i == 3 ? QString(300, QLatin1Char('X')) : sentence + QString::number(i), "",
                    {sentence, "short", QString(200, QLatin1Char('y'))});
    QVERIFY(bank.saveTo(bankPath()));
    QPointer<TTestFrm> form = new TTestFrm(nullptr, TTopicSet::single(0), bankPath(), QRect(40, 50, 520, 440));
    const auto cleanup = qScopeGuard([&] { delete form.data(); });
    QCOMPARE(form->count(), 10);
    form->show();
    form->PrintBtn->trigger();
    kv::PrintJob* job = waitForPrintPreview(form);
    QVERIFY(job);
    const PrintedPages printed = printFromPreview(job);
    QVERIFY2(printed.previewPages >= 2, qPrintable(QString::number(printed.previewPages)));
    QVERIFY(inkInsideMargins(printed.firstOnScreen, printed.screenDpi) > 100);
    QVERIFY(!inkInRightMargin(printed.firstOnScreen, printed.screenDpi));
    QCOMPARE(printed.texts.size(), printed.previewPages);
    for (int p = 0; p < printed.previewPages; ++p) {
        const QString header = QStringLiteral("Page %1 of %2").arg(p + 1).arg(printed.previewPages);
        QVERIFY2(printed.texts[p].contains(header), qPrintable(printed.texts[p]));
        QVERIFY2(!inkInRightMargin(printed.pictures[p]), qPrintable(QStringLiteral("page %1").arg(p + 1)));
        QVERIFY(inkInsideMargins(printed.pictures[p]) > 100);
    }
    form->CloseBtn->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kWait);
    QVERIFY(g_boxes.empty());
}

void TestTopicTest::closingWhilePrintIsPrepared_data()
{
    QTest::addColumn<bool>("waitForBrowser");
    QTest::newRow("right after the click") << false;
    QTest::newRow("while the browser writes the sheet") << true;
}

void TestTopicTest::closingWhilePrintIsPrepared()
{
    QFETCH(bool, waitForBrowser);
    QPointer<TTestFrm> form = new TTestFrm(nullptr, TTopicSet::single(0), bankPath(), QRect(40, 50, 520, 440));
    const auto cleanup = qScopeGuard([&] { delete form.data(); });
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(questionHtml(form->Viewer).startsWith("<h1>Question 1</h1>"), kWait);
    form->PrintBtn->trigger();
    if (waitForBrowser)
        QTRY_VERIFY_WITH_TIMEOUT(kv::PrintJob::pendingFor(form), kWait);
    form->CloseBtn->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kWait);
    // Whatever the browser still had on its way finds nobody to show a preview to.
    QTest::qWait(1500);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(w->objectName() != QLatin1String("kvPrintPreview"), "a preview appeared after its window closed");
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(g_boxes.empty());
}

void TestTopicTest::emptyTestAndBadBanks()
{
    {
        QPointer<TTestFrm> form = new TTestFrm(nullptr, TTopicSet::single(7), bankPath(), QRect(0, 0, 400, 300));
        const auto cleanup = qScopeGuard([&] { delete form.data(); });
        QCOMPARE(g_boxes.size(), size_t(1));
        QCOMPARE(g_boxes[0].kind, QStringLiteral("information"));
        QCOMPARE(g_boxes[0].text, QStringLiteral("No questions found"));
        form->show();
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(form->Viewer, "document.readyState").toString() == "complete"
                                     && form->Viewer->url().fileName() == "qtemplate.html",
                                 kWait);
        QCOMPARE(questionHtml(form->Viewer), QString());
        // The bare frame: no cell edges, no numbers.
        const QImage strip = form->AnswerStripImage();
        QCOMPARE(strip.pixelColor(30, 15), QColor(Qt::white));
        QCOMPARE(strip.pixelColor(300, 15), QColor(Qt::black));
        form->close();
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kWait);
    }
    // A bank that fails leaves construction with its message; no window stays behind.
    struct Case { const char* name; BankBytes bytes; QString message; };
    const Case cases[] = {
        {"older signature", BankBytes::bank({"a"}, 77672).i32(0), "kelvora.qx\r\nThis is not a valid question file."},
        {"cut short", BankBytes::bank({"a"}).i32(2).record({0}, 0, "q", "", {"a"}), "Stream read error"},
    };
    for (const Case& c : cases) {
        QVERIFY(c.bytes.saveTo(bankPath()));
        try {
            TTestFrm form(nullptr, TTopicSet(), bankPath(), QRect(0, 0, 100, 100));
            QFAIL(c.name);
        } catch (const kv::Error& e) {
            QCOMPARE(e.message(), c.message);
        }
        QApplication::processEvents();
        QVERIFY2(topLevelTestWindows().isEmpty(), qPrintable(topLevelTestWindows().join(", ")));
    }
}

void TestTopicTest::menuAndLauncher()
{
    TKVMainFrm main;
    main.resize(900, 600);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QList<QAction*> items = main.Test1->actions();
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0], main.Alltopics1);
    const QStringList captions{"Extrusion", "Calendering", ""};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(items[i + 1]->text(), captions[i]);
        QCOMPARE(items[i + 1]->data().toInt(), i);
    }

    // Each pick opens one modal test over the animation pane; look at it, then close it.
    QRect seenRect;
    QStringList seenQuestions;
    auto closeTheTest = [&] {
        auto* timer = new QTimer(&main);
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
            auto* form = qobject_cast<TTestFrm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            timer->stop();
            timer->deleteLater();
            seenRect = form->frameGeometry();
            seenQuestions.clear();
            for (const auto& q : form->FQuestions)
                seenQuestions += q->QuestionText;
            form->close();
        });
        timer->start(20);
    };

    for (bool moved : {false, true}) {
        if (moved) {
            main.MoveToolbars(true);
            main.resize(1000, 700);
            QApplication::processEvents();
        }
        closeTheTest();
        items[2]->trigger();  // topic 1
        const QRect pane(main.LeftTW->mapToGlobal(QPoint(0, 0)), main.LeftTW->size());
        QCOMPARE(seenRect, pane);
        seenQuestions.sort();
        QCOMPARE(seenQuestions, (QStringList{"Q-d", "Q-e"}));
    }
    closeTheTest();
    main.Alltopics1->trigger();
    QCOMPARE(seenQuestions.size(), 6);
    closeTheTest();
    items[3]->trigger();  // the topic with an empty name still has its test
    QCOMPARE(seenQuestions, QStringList{"Q-f"});
    QTRY_VERIFY_WITH_TIMEOUT(topLevelTestWindows().isEmpty(), kWait);
    QVERIFY(g_boxes.empty());
}

void TestTopicTest::launcherFailures()
{
    // A wrong signature at start: "All topics" alone, and the full path in the error box.
    QVERIFY(BankBytes::bank({"x", "y"}, 12345).i32(0).saveTo(bankPath()));
    {
        TKVMainFrm main;
        QCOMPARE(main.Test1->actions().size(), 1);
        QVERIFY(!g_boxes.empty());
        QCOMPARE(g_boxes[0].kind, QStringLiteral("errorbox"));
        QCOMPARE(g_boxes[0].text, kv::programFile("questions\\kelvora.qx") + u'.');
        g_boxes.clear();

        // Opening a test from it: the test window's own message, no window.
        main.Alltopics1->trigger();
        QCOMPARE(g_boxes.size(), size_t(1));
        QCOMPARE(g_boxes[0].kind, QStringLiteral("errorbox"));
        QCOMPARE(g_boxes[0].text, QStringLiteral("kelvora.qx\r\nThis is not a valid question file."));
        QVERIFY2(topLevelTestWindows().isEmpty(), qPrintable(topLevelTestWindows().join(", ")));
        g_boxes.clear();

        // Removed after start.
        QVERIFY(QFile::remove(bankPath()));
        main.Alltopics1->trigger();
        QCOMPARE(g_boxes.size(), size_t(1));
        QCOMPARE(g_boxes[0].kind, QStringLiteral("error"));
        QCOMPARE(g_boxes[0].text, QStringLiteral("File of test questions not found."));
    }
    // Missing at start: no items and nothing said.
    g_boxes.clear();
    {
        TKVMainFrm main;
        QCOMPARE(main.Test1->actions().size(), 1);
        QVERIFY(g_boxes.empty());
    }
    // Lines after the 256th can hold no question: listed, but they cannot open another topic.
    QStringList many;
    for (int i = 0; i < 258; ++i)
        many += QStringLiteral("T%1").arg(i);
    QVERIFY(BankBytes::bank(many).i32(0).saveTo(bankPath()));
    TKVMainFrm main;
    const QList<QAction*> items = main.Test1->actions();
    QCOMPARE(items.size(), 259);
    QVERIFY(items[256]->isEnabled());
    QVERIFY(!items[257]->isEnabled() && !items[258]->isEnabled());
}

int main(int argc, char** argv)
{
    // Settings written by the main window go to a throw-away place.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestTopicTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_topictest.moc"
