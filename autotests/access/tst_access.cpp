// Keyboard and screen-reader access, checked through the interfaces assistive tools use.
#include "../questions/BankBytes.h"
#include "info/BigPic.h"
#include "platform/Dialogs.h"
#include "platform/EmbeddedWB.h"
#include "platform/ErrorBox.h"
#include "platform/ImageList.h"
#include "platform/ProgramFiles.h"
#include "shell/WorkArea.h"
#include "shell/uDataMod.h"
#include "shell/uKVMain.h"
#include "swf/widget/TFlashPlayerControl.h"
#include "tests/TopicTest.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <optional>

namespace {
QStringList g_errors;

QString accessibleText(QObject* object, QAccessible::Text kind)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(kind) : QString();
}

// A value the page computes, waited for.
QVariant pageValue(QWebEngineView* view, const QString& script)
{
    std::optional<QVariant> result;
    view->page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
        return {};
    return *result;
}

// Sends a key where a user's key goes: to the widget with the keyboard focus.
void press(Qt::Key key)
{
    // A window with nothing to focus takes the keys itself.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QVERIFY(target);
    QTest::keyClick(target, key);
}
} // namespace

class TestAccess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        kv::setErrorBoxSink([](const QString&, const QString& text) { g_errors << text; });
        kv::setDialogSink([](const QString&, const QString& text) {
            g_errors << text;
            return false;
        });
        kv::setProgramFolderForTesting(QStringLiteral(KV_PROGRAM_DIR));
        kv::setWorkAreaFailsForTesting(false);
        // Accessibility interfaces answer only while assistive technology is listening.
        QAccessible::setActive(true);
    }

    void init() { g_errors.clear(); }

    // Every button and pane has a name and a description a screen reader can read, and Tab
    // walks the toolbars, then the page; the animation comes before the toolbars.
    void mainWindowNamesAndTabOrder()
    {
        TDataMod data;
        TKVMainFrm form;
        form.ApplyButtonImages(*data.Buttons24);
        form.ShowProcess(2);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.resize(1400, 800); // every button in its toolbar, none in the overflow menu
        QApplication::processEvents();

        QStringList names;
        QWidget* first = nullptr;
        for (QToolBar* bar : {form.FlashToolbar, form.HTMLToolbar}) {
            QVERIFY(!accessibleText(bar, QAccessible::Name).isEmpty());
            for (QAction* action : bar->actions()) {
                QWidget* button = bar->widgetForAction(action);
                if (!button || !button->isVisible() || button->focusPolicy() == Qt::NoFocus)
                    continue;
                QVERIFY2(!accessibleText(button, QAccessible::Name).isEmpty(), qPrintable(action->objectName()));
                if (!button->isEnabled()) // Tab passes over what cannot be used now
                    continue;
                if (!first)
                    first = button;
                const QString name = accessibleText(button, QAccessible::Name);
                QVERIFY2(!name.isEmpty(), qPrintable(action->objectName()));
                QVERIFY2(!accessibleText(button, QAccessible::Description).isEmpty(), qPrintable(name));
                names << name;
            }
        }
        // Buttons that show only a picture are named by their hint.
        QCOMPARE(accessibleText(form.HTMLToolbar->widgetForAction(form.FontBtn), QAccessible::Name),
                 QStringLiteral("Font options"));
        QCOMPARE(accessibleText(form.HTMLToolbar->widgetForAction(form.PrintBtn), QAccessible::Name),
                 QStringLiteral("Print options"));
        QWidget* step3 = form.FlashToolbar->widgetForAction(form.stage3);
        QCOMPARE(accessibleText(step3, QAccessible::Description),
                 QStringLiteral("Move the piston forward to fill the mould"));
        for (QWidget* pane : {static_cast<QWidget*>(form.LeftTW), static_cast<QWidget*>(form.Flash),
                              static_cast<QWidget*>(form.EWBPanel), static_cast<QWidget*>(form.EWB)})
            QVERIFY2(!accessibleText(pane, QAccessible::Name).isEmpty(), qPrintable(pane->objectName()));

        // One full round of Tab from the first button.
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        QStringList order;
        for (int i = 0; i < names.size() + 2; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (form.EWB->isAncestorOf(focus) || focus == form.EWB) {
                order << QStringLiteral("page");
                break;
            }
            order << accessibleText(focus, QAccessible::Name);
            press(Qt::Key_Tab);
        }
        QStringList expected = names;
        expected << QStringLiteral("page");
        QVERIFY2(order == expected, qPrintable(order.join(" | ") + "\n  expected " + expected.join(" | ")));
        first->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), form.Flash);

        // F10 opens the menus; the arrow keys go on from there.
        press(Qt::Key_F10);
        QCOMPARE(form.menuToolbar->activeAction(), form.File1->menuAction());
        QVERIFY(QTest::qWaitFor([&] { return form.File1->isVisible(); }, 5000));
        QTest::keyClick(form.File1, Qt::Key_Escape);
    }

    // The animation pane names its process and says which step it shows.
    void animationPaneCaption()
    {
        TKVMainFrm form;
        form.ShowProcess(2);
        QCOMPARE(accessibleText(form.Flash, QAccessible::Name), QStringLiteral("Animation of injection moulding"));
        form.stage3->trigger();
        QCOMPARE(accessibleText(form.Flash, QAccessible::Description),
                 QStringLiteral("Step 3: Move the piston forward to fill the mould"));
        form.StartBtn->trigger();
        QCOMPARE(accessibleText(form.Flash, QAccessible::Description), QStringLiteral("Playing the whole process"));
        QVERIFY2(g_errors.isEmpty(), qPrintable(g_errors.join('\n')));
    }

    // A whole test with the keyboard alone: letters answer, the strip's cells are reached with the
    // arrow keys and name their state, Enter asks a wrong one again, and Enter on a focused answer
    // chooses it.
    void testWithTheKeyboardOnly()
    {
        QTemporaryDir dir;
        const QString bank = dir.filePath("bank.qx");
        QFile file(bank);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(BankBytes::bank({"Topic"})
                       .i32(2)
                       .record({0}, 1, "First?", "", {"one", "two", "three"})
                       .record({0}, 0, "Second?", "", {"four", "five"})
                       .b);
        file.close();
        TTestFrm form(nullptr, TTopicSet::single(0), bank, QRect(50, 50, 500, 420));
        form.FRandom = [](int) { return 0; };
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.count(), 2);
        const auto answerLinks = [&] {
            return pageValue(form.Viewer, "document.querySelectorAll('#question div.ans > a').length").toInt();
        };
        QVERIFY(QTest::qWaitFor([&] { return answerLinks() > 0; }, 15000));
        form.Viewer->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 5000));

        const QString firstQuestion = form.FQuestions[0]->QuestionText;
        const int firstRight = form.FQuestions[0]->CorrectAnswer;
        // The answer buttons are pictures: each is spoken as its letter and its answer.
        const auto spokenLabels = [&] {
            return pageValue(form.Viewer, "Array.from(document.querySelectorAll('#question div.ans > a'))"
                                          ".map(function(a){return a.getAttribute('aria-label');}).join('|')")
                .toString();
        };
        QStringList expectedLabels;
        for (qsizetype i = 0; i < form.FQuestions[0]->Answers.size(); ++i)
            if (!form.FQuestions[0]->Answers[i].isEmpty())
                expectedLabels << QStringLiteral("Answer %1: %2").arg(QChar(char16_t(u'A' + i))).arg(form.FQuestions[0]->Answers[i]);
        const QString labels = expectedLabels.join(QLatin1Char('|'));
        QTest::qWaitFor([&] { return spokenLabels() == labels; }, 5000);
        QCOMPARE(spokenLabels(), labels);

        // A letter the question does not offer does nothing; then a wrong and a right answer.
        press(Qt::Key_E);
        QTest::qWait(300);
        QCOMPARE(int(form.FQuestions[0]->AnswerState), int(TEWBQuestion::NotAnswered));
        const Qt::Key wrongFirst = firstRight == 0 ? Qt::Key_B : Qt::Key_A;
        press(wrongFirst);
        QVERIFY(QTest::qWaitFor([&] { return form.FQuestions[0]->AnswerState != TEWBQuestion::NotAnswered; }, 5000));
        QCOMPARE(int(form.FQuestions[0]->AnswerState), int(TEWBQuestion::AnsweredWrong));
        QVERIFY(QTest::qWaitFor([&] { return answerLinks() > 0 && form.FCurrent == 1; }, 5000));
        press(Qt::Key(Qt::Key_A + form.FQuestions[1]->CorrectAnswer));
        QVERIFY(QTest::qWaitFor([&] { return form.FResultShown; }, 5000));

        // The strip: its cells say how each question went.
        QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(form.AnsPic);
        QVERIFY(strip);
        QCOMPARE(strip->role(), QAccessible::List);
        QCOMPARE(strip->childCount(), 2);
        QCOMPARE(strip->child(0)->text(QAccessible::Name), QStringLiteral("Question 1: wrong"));
        QCOMPARE(strip->child(1)->text(QAccessible::Name), QStringLiteral("Question 2: right"));

        // Tab from the question reaches the strip; arrows move; Enter asks the wrong one again.
        form.AnsPic->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), form.AnsPic);
        press(Qt::Key_Right);
        QCOMPARE(form.AnsPic->focusedCell(), 1);
        QVERIFY(strip->child(1)->state().focused);
        press(Qt::Key_Right); // stays on the last cell
        QCOMPARE(form.AnsPic->focusedCell(), 1);
        press(Qt::Key_Return); // question 2 was right: nothing to ask again
        QCOMPARE(form.FCurrent, 1);
        press(Qt::Key_Left);
        press(Qt::Key_Return);
        QCOMPARE(form.FCurrent, 0);
        QVERIFY(QTest::qWaitFor([&] {
            return answerLinks() > 0
                && pageValue(form.Viewer, "document.getElementById('question').textContent").toString().contains(firstQuestion);
        }, 5000));

        // Into the page with Tab: Tab walks the answer buttons, Enter chooses the focused one.
        form.Viewer->setFocus(Qt::OtherFocusReason);
        const QString wanted(QChar(u'A' + firstRight));
        const QString activeHref = QStringLiteral("document.activeElement ? document.activeElement.getAttribute('href') : ''");
        for (int i = 0; i < 8 && pageValue(form.Viewer, activeHref).toString() != wanted; ++i) {
            const QString before = pageValue(form.Viewer, activeHref).toString();
            press(Qt::Key_Tab);
            QVERIFY(QTest::qWaitFor([&] { return pageValue(form.Viewer, activeHref).toString() != before; }, 5000));
        }
        QCOMPARE(pageValue(form.Viewer, activeHref).toString(), wanted);
        press(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return form.FQuestions[0]->AnswerState == TEWBQuestion::AnsweredRight; }, 5000));
        QCOMPARE(strip->child(0)->text(QAccessible::Name), QStringLiteral("Question 1: right"));
        QVERIFY2(g_errors.isEmpty(), qPrintable(g_errors.join('\n')));
    }

    void escClosesThePictureViewer()
    {
        QTemporaryDir dir;
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir.filePath("p.png")));
        QWidget main;
        main.resize(800, 600);
        TBigPicFrm viewer(&main);
        viewer.ShowPicture(dir.filePath("p.png"));
        QTimer::singleShot(0, &viewer, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&viewer));
            viewer.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&viewer));
            press(Qt::Key_Escape);
        });
        bool hung = false;
        QTimer::singleShot(10000, &viewer, [&] { hung = true; viewer.accept(); });
        viewer.exec();
        QVERIFY(!hung);
        QVERIFY(!viewer.isVisible());
    }

    // On a scaled screen each button shows its drawing made at that scale, not a small one enlarged.
    void crispButtonPictures_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("scale");
        QTest::newRow("24 at 1.5") << 24 << 1.5;
        QTest::newRow("24 at 2") << 24 << 2.0;
        QTest::newRow("48 at 1.5") << 48 << 1.5;
        QTest::newRow("48 at 2") << 48 << 2.0;
    }

    void crispButtonPictures()
    {
        QFETCH(int, size);
        QFETCH(double, scale);
        TDataMod data;
        const TPngImageList& list = size == 24 ? *data.Buttons24 : *data.Buttons48;
        const QStringList sources = [] {
            QStringList s = QDir(QStringLiteral(":/buttons")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
            for (QString& name : s)
                name.prepend(QStringLiteral(":/buttons/"));
            return s;
        }();
        const int device = qRound(size * scale);
        const TPngImageList drawnAtScale(sources, device);
        for (int i = 0; i < list.size(); ++i) {
            const QPixmap shown = list.icon(i).pixmap(QSize(size, size), scale);
            QCOMPARE(shown.size(), QSize(device, device));
            QImage shownImage = shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            shownImage.setDevicePixelRatio(1.0);
            QCOMPARE(shownImage, drawnAtScale.pixmap(i).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }
};

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
