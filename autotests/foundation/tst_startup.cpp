// The main window built as the program builds it: start-up steps, components, menus,
// toolbars, the splash, the catalogue's step buttons, hints and the close question.
#include "platform/Dialogs.h"
#include "platform/EmbeddedWB.h"
#include "platform/ErrorBox.h"
#include "platform/PictureWidget.h"
#include "platform/ProgramFiles.h"
#include "shell/SplashFit.h"
#include "shell/WorkArea.h"
#include "shell/uDataMod.h"
#include "shell/uKVMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

namespace {
// Filled by the sinks that init installs. init empties both lists before every test but leaves
// g_answer alone, so a test that depends on the answer sets it first.
QStringList g_errors;
QStringList g_dialogs;
bool g_answer = false;

// Separators are written as "-", so one list comparison checks captions, order and grouping
// together.
QStringList captions(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before every test function. The sinks stand in for message boxes, which
    // would otherwise wait for a user, and the program folder is set again because
    // failingStepEndsFormCreate points it elsewhere.
    void init()
    {
        g_errors.clear();
        g_dialogs.clear();
        kv::setErrorBoxSink([](const QString&, const QString& text) { g_errors << text; });
        kv::setDialogSink([](const QString& kind, const QString& text) {
            g_dialogs << kind + QLatin1Char(':') + text;
            return g_answer;
        });
        kv::setProgramFolderForTesting(QStringLiteral(KV_PROGRAM_DIR));
        // Set again here because a check that fails in failedWorkAreaMaximizes leaves that test
        // before its own reset.
        kv::setWorkAreaFailsForTesting(false);
    }

    void fieldsComponentsAndMenus()
    {
        TKVMainFrm form;
        // Counts the start-up steps done: 13 for a complete start, against 7 when the splash
        // cannot be decoded.
        QCOMPARE(form.FCreateSteps, 13);
        QVERIFY(g_errors.isEmpty());
        QCOMPARE(form.windowTitle(), QStringLiteral("Kelvora"));
        QCOMPARE(form.FFontSize, 2);
        QCOMPARE(form.FTextBackground, QStringLiteral("#FFFFFF"));
        QCOMPARE(form.FCurrentProcess, 0);
        // The closing slash matters because page names are appended to this folder.
        QVERIFY(form.FHtmlDir.endsWith(QStringLiteral("/HTML/")));
        QVERIFY(form.FQuestionFile.endsWith(QStringLiteral("/questions/kelvora.qx")));
        QVERIFY(form.FSplash);
        // As a child of the pane the splash has its geometry in pane coordinates, which the
        // comparison with fitSplash relies on.
        QCOMPARE(form.FSplash->parentWidget(), form.LeftTW);
        QVERIFY(!form.FSplash->BitmapEmpty());

        QCOMPARE(captions(form.menuToolbar->actions()),
                 QStringList({"File", "Edit", "Toolbars", "Tests", "Appearance", "Help"}));
        QCOMPARE(captions(form.File1->actions()),
                 QStringList({"Print information text", "Print animation", "-", "Exit"}));
        QCOMPARE(captions(form.Edit1->actions()), QStringList({"Copy animation", "Copy text", "Select all"}));
        QCOMPARE(form.CopyText->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(form.SelectAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
        QCOMPARE(captions(form.Toolbars1->actions()),
                 QStringList({"Toolbars at top", "Toolbars at bottom", "Use large buttons"}));
        QVERIFY(form.Top1->isChecked());
        QVERIFY(!form.Bottom1->isChecked());
        QVERIFY(form.Large1->isCheckable());
        QCOMPARE(form.Test1->actions().first()->text(), QStringLiteral("All topics"));
        QCOMPARE(captions(form.help1->actions()), QStringList({"Contents", "Search for help on", "-", "About"}));
        QCOMPARE(captions(form.PicPopUp->actions()), QStringList({"Copy picture to clipboard"}));

        struct Item { QAction* action; const char* caption; const char* hint; };
        // Captions and hints are compared letter for letter, so a text changed in the form has to
        // be changed here too. The entries stand in toolbar order.
        const Item html[] = {{form.IndexBtn, "Index", "Index of topics"}, {form.FwdBtn, "Foward", "Move forward"},
                             {form.BackBtn, "Back", "Move back"}, {form.CopyBtn, "Copy", "Copy selected text"},
                             {form.FontBtn, "", "Font options"}, {form.PrintBtn, "", "Print options"}};
        QList<QAction*> htmlActions;
        // Keeps just the six known buttons and skips whatever else the toolbar holds. They stay in
        // toolbar order, so the loop below checks their sequence as well.
        for (QAction* a : form.HTMLToolbar->actions())
            if (!form.HTMLToolbar->widgetForAction(a) || a->text().size() || a->menu())
                if (a->isVisible() && (a == form.IndexBtn || a == form.FwdBtn || a == form.BackBtn || a == form.CopyBtn || a == form.FontBtn || a == form.PrintBtn))
                    htmlActions << a;
        QCOMPARE(htmlActions.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(htmlActions[i], html[i].action);
            QCOMPARE(html[i].action->text(), QLatin1String(html[i].caption));
            QCOMPARE(html[i].action->toolTip(), QLatin1String(html[i].hint));
        }
        QCOMPARE(captions(form.FontBtn->menu()->actions()),
                 QStringList({"Smallest", "Small", "Medium", "Large", "Largest"}));
        // Each entry of the font menu carries its text size level, 0 to 4, as data. The starting
        // FFontSize of 2 is therefore Medium.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(form.FontBtn->menu()->actions()[i]->data().toInt(), i);
        QCOMPARE(captions(form.PrintBtn->menu()->actions()), QStringList({"Print animation", "Print text"}));
        QCOMPARE(captions(form.FlashToolbar->actions()),
                 QStringList({"Start", "Stop", "Reset", "Full screen", "-", "Step 1", "Step 2", "Step 3", "Step 4", "Step 5"}));
        QCOMPARE(form.StopBtn->toolTip(), QStringLiteral("Stop then animation"));
        QVERIFY(form.FullScreenBtn->isCheckable());
        // isHidden is used because the form has not been shown: isVisible would be false for every
        // child, even one that was never hidden.
        QVERIFY(form.FlashToolbar->isHidden());
        QVERIFY(form.FlashPanel->isHidden());
        QCOMPARE(form.toolBarArea(form.HTMLToolbar), Qt::TopToolBarArea);
    }

    void indexPageAndSplashAfterShow()
    {
        TKVMainFrm form;
        TDataMod data;
        form.ApplyButtonImages(*data.Buttons24);
        QVERIFY(!form.IndexBtn->icon().isNull());
        // Made before show, because the wait for exposure runs the event loop and the page may
        // finish loading during it.
        QSignalSpy loaded(form.EWB, &TEmbeddedWB::DocumentComplete);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // wait only notices a further signal, so one that has already been recorded must be
        // accepted first.
        QVERIFY(loaded.count() > 0 || loaded.wait(20000));
        QCOMPARE(form.EWB->url().fileName(), QStringLiteral("index.html"));
        const QImage& bmp = form.FSplash->Bitmap();
        // The expected place is worked out from the pane's actual size, so the test holds on any
        // screen size.
        const kv::SplashPlacement fit = kv::fitSplash(form.LeftTW->width(), form.LeftTW->height(), bmp.width(), bmp.height());
        QCOMPARE(form.FSplash->geometry(), fit.bounds);
        // The animation pane starts at half the window's width.
        QCOMPARE(form.LeftTW->width(), form.frameGeometry().width() / 2);
        form.FCurrentProcess = 0;
        form.hide();
    }

    // One form goes through several processes in turn, so the checks also cover what is left over
    // from the process before.
    void stepButtonsFollowTheCatalogue()
    {
        TKVMainFrm form;
        // Counts the actions' own visible flags, which do not depend on the form being shown.
        auto visible = [&] {
            int n = 0;
            for (QAction* a : form.stages)
                n += a->isVisible() ? 1 : 0;
            return n;
        };
        // Process 2 has five hints in the catalogue, so all five buttons appear with those hints
        // as tooltips.
        form.ShowProcessSteps(2);
        QCOMPARE(visible(), 5);
        QCOMPARE(form.stage5->toolTip(), QStringLiteral("Open the mould"));
        QCOMPARE(form.stage1->toolTip(), QStringLiteral("Feed plastic granules into the machine"));
        // Three hints: the first three buttons are relabelled and the last two hidden.
        form.ShowProcessSteps(7);
        QCOMPARE(visible(), 3);
        QCOMPARE(form.stage3->toolTip(), QStringLiteral("Open the mould"));
        QVERIFY(!form.stage4->isVisible() && !form.stage5->isVisible());
        // Hints of hidden buttons are left as they were.
        QCOMPARE(form.stage4->toolTip(), QStringLiteral("Cool the plastic in the mould"));
        // A process without hints hides every step button.
        form.ShowProcessSteps(6);
        QCOMPARE(visible(), 0);
        // Numbers outside the catalogue give an empty name instead of an error.
        QCOMPARE(form.MovieFileOfProcess(0), QString());
        QCOMPARE(form.MovieFileOfProcess(9), QString());
        // The catalogue stores Flash\LineBend.swf; the result has forward slashes and the full
        // folder in front.
        QVERIFY(form.MovieFileOfProcess(8).endsWith(QStringLiteral("/Flash/LineBend.swf")));
    }

    // Qt sends a status tip event when the mouse enters an action and an empty one when it leaves.
    // Sending them directly needs no mouse, and sendEvent returns only after the form has handled
    // the event, so the label can be checked at once.
    void hintsReachTheStatusBar()
    {
        TKVMainFrm form;
        QStatusTipEvent tip(QStringLiteral("Index of topics"));
        QApplication::sendEvent(&form, &tip);
        QCOMPARE(form.StatusLabel->text(), QStringLiteral("Index of topics"));
        QStatusTipEvent empty{QString()};
        QApplication::sendEvent(&form, &empty);
        QCOMPARE(form.StatusLabel->text(), QString());
    }

    // close returns false when the form refuses the close event, which happens when the question
    // is answered with no. The recorded text is the kind of dialog, a colon and the question.
    void closeAsksFirst()
    {
        TKVMainFrm form;
        form.show();
        // Has to be set before close, since the sink returns it as the answer while close is still
        // running.
        g_answer = false;
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(g_dialogs, QStringList({QStringLiteral("confirm:Close program?")}));
        g_answer = true;
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
    }

    void failedWorkAreaMaximizes()
    {
        // The flag must be set before the form is built, because the window is placed during
        // construction.
        kv::setWorkAreaFailsForTesting(true);
        TKVMainFrm form;
        QVERIFY(form.windowState() & Qt::WindowMaximized);
        kv::setWorkAreaFailsForTesting(false);
    }

    void failingStepEndsFormCreate()
    {
        // An undecodable splash ends start-up at that step: the error is shown, the index page
        // is not opened and nothing later runs.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("HTML/Images")));
        QFile bad(dir.path() + QStringLiteral("/HTML/Images/Splash.png"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        // A usable index page is supplied so that the empty address at the end can only mean that
        // it was never opened.
        QFile index(dir.path() + QStringLiteral("/HTML/index.html"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("<html></html>");
        index.close();
        // Replaces the folder set by init and has to come before the form, which reads its files
        // while being constructed.
        kv::setProgramFolderForTesting(dir.path());
        TKVMainFrm form;
        // Exactly one message: the failure is reported once, and no later step runs to add
        // another.
        QCOMPARE(g_errors.size(), 1);
        QVERIFY(g_errors.first().startsWith(QStringLiteral("Cannot load picture Splash.png")));
        QCOMPARE(form.FCreateSteps, 7);
        QVERIFY(!form.FSettingsLoaded);
        QVERIFY(form.EWB->url().isEmpty());
    }
};

// Same arrangement as in the browser test: the form holds a WebEngine view, so context sharing is
// switched on before the application exists.
int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestStartup t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_startup.moc"
