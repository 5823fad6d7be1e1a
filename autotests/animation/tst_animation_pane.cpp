// The animation pane of the main window with the real player widget and the installed
// movies: switching processes, the button states of every command, the movie's "end",
// commands a movie cannot serve, and copying the movie's rectangle to the clipboard.
#include "platform/Dialogs.h"
#include "platform/ErrorBox.h"
#include "platform/PictureWidget.h"
#include "platform/ProgramFiles.h"
#include "shell/uKVMain.h"
#include "swf/format/writer.h"

#include "../PrintedPages.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

namespace {
QStringList g_errors;

struct Buttons {
    bool start, stop, reset;
};
Buttons buttons(const TKVMainFrm& f)
{
    return {f.StartBtn->isEnabled(), f.StopBtn->isEnabled(), f.ResetBtn->isEnabled()};
}
QString text(Buttons b)
{
    return QStringLiteral("%1%2%3").arg(int(b.start)).arg(int(b.stop)).arg(int(b.reset));
}

// Plays the loaded movie frame by frame until it reports "end" (or far past its length).
void runToEnd(TKVMainFrm& f)
{
    const int limit = f.Flash->player().frameCount() + 48;
    for (int i = 0; i < limit && f.StopBtn->isEnabled(); ++i)
        f.Flash->advanceFrame();
}

// A program folder whose movie for process 2 is `movie` (empty: none) and that has the
// real extrusion movie only when asked.
void makeProgramFolder(const QTemporaryDir& dir, const QByteArray& injection, bool withExtrusion)
{
    QDir(dir.path()).mkpath(QStringLiteral("Flash"));
    if (!injection.isEmpty()) {
        QFile f(dir.filePath(QStringLiteral("Flash/Injection.swf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(injection);
    }
    if (withExtrusion)
        QVERIFY(QFile::copy(QStringLiteral(KV_PROGRAM_DIR "/Flash/Extrusion.swf"),
                            dir.filePath(QStringLiteral("Flash/Extrusion.swf"))));
}

QByteArray installed(const char* name)
{
    QFile f(QStringLiteral(KV_PROGRAM_DIR "/Flash/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pixels that differ by more than antialiasing does.
int differingPixels(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())}) > 64)
                ++differing;
        }
    return differing;
}

// A plain movie of one empty frame: it plays, but has no command clip.
QByteArray movieWithoutCommandClip()
{
    swf::SwfFile file;
    file.header.version = 7;
    file.header.frameSize = swf::Rect{0, 11000, 0, 8000};
    file.tags.push_back(swf::ShowFrame{});
    const std::vector<uint8_t> bytes = swf::writeSwf(file);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}
} // namespace

class TestAnimationPane : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        g_errors.clear();
        kv::setErrorBoxSink([](const QString&, const QString& text) { g_errors << text; });
        kv::setDialogSink([](const QString&, const QString&) { return false; });
        kv::setProgramFolderForTesting(QStringLiteral(KV_PROGRAM_DIR));
    }

    void buttonStates_data()
    {
        QTest::addColumn<QStringList>("triggers");
        QTest::addColumn<QString>("expected"); // Start, Stop, Reset enabled
        QTest::addColumn<bool>("playing");     // the movie's root timeline afterwards
        QTest::addColumn<QString>("sent");     // the last command the movie asked of its host
        QTest::newRow("loaded") << QStringList{} << "101" << false << "";
        QTest::newRow("start") << QStringList{"start"} << "011" << true << "";
        QTest::newRow("stop") << QStringList{"start", "stop"} << "101" << false << "";
        QTest::newRow("reset") << QStringList{"start", "reset"} << "100" << false << "";
        QTest::newRow("end") << QStringList{"start", "run"} << "001" << false << "FSCommand:end";
        QTest::newRow("step after end") << QStringList{"start", "run", "step2"} << "001" << true << "FSCommand:end";
        QTest::newRow("step at rest") << QStringList{"step3"} << "101" << true << "";
        QTest::newRow("step while running") << QStringList{"start", "step1"} << "011" << true << "";
        QTest::newRow("reset after end") << QStringList{"start", "run", "reset"} << "100" << false << "FSCommand:end";
        QTest::newRow("print") << QStringList{"start", "print"} << "011" << true << "print:#bframe";
    }
    void buttonStates()
    {
        QFETCH(QStringList, triggers);
        QFETCH(QString, expected);
        QFETCH(bool, playing);
        QFETCH(QString, sent);
        TKVMainFrm form;
        // Printing opens the print dialog; here it is enough to see the movie ask for it.
        QObject::disconnect(form.Flash, &TFlashPlayerControl::GetURL, &form, nullptr);
        QString lastRequest;
        form.Flash->player().urlHandler = [&](const QString& url, const QString&) {
            lastRequest = url;
            if (url.startsWith(QLatin1String("FSCommand:")))
                emit form.Flash->FSCommand(url.mid(10), QString());
        };
        form.ShowProcess(2);
        for (const QString& t : triggers) {
            if (t == QLatin1String("run"))
                runToEnd(form);
            else if (t.startsWith(QLatin1String("step")))
                form.stages[t.mid(4).toInt() - 1]->trigger();
            else if (t == QLatin1String("print"))
                form.PrintAnimation1->trigger();
            else
                form.findChild<QAction*>(t.at(0).toUpper() + t.mid(1) + QStringLiteral("Btn"))->trigger();
            form.Flash->advanceFrame();
        }
        QVERIFY2(g_errors.isEmpty(), qPrintable(g_errors.join('\n')));
        QCOMPARE(text(buttons(form)), expected);
        QCOMPARE(form.Flash->IsPlaying(), playing);
        QCOMPARE(lastRequest, sent);
    }

    void endCommandMatchesExactly_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("end") << "end" << "001";
        QTest::newRow("capital") << "End" << "011";
        QTest::newRow("upper") << "END" << "011";
        QTest::newRow("leading space") << " end" << "011";
        QTest::newRow("trailing space") << "end " << "011";
        QTest::newRow("other") << "finish" << "011";
    }
    void endCommandMatchesExactly()
    {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        TKVMainFrm form;
        form.ShowProcess(2);
        form.StartBtn->trigger();
        emit form.Flash->FSCommand(command, QStringLiteral("ignored"));
        QCOMPARE(text(buttons(form)), expected);
    }

    void switchingProcesses()
    {
        TKVMainFrm form;
        QVERIFY2(form.FSplash, "the program folder has no splash picture");
        const QPointer<TImage32> splash = form.FSplash;
        QVERIFY(!form.FlashPanel->isVisibleTo(&form));
        bool cancel = false;
        form.EWBBeforeNavigate2(kv::nativePathToUrl(QStringLiteral(KV_PROGRAM_DIR "/HTML/injmold.html")), &cancel);
        QVERIFY(!cancel);
        QCOMPARE(form.FCurrentProcess, 2);
        QVERIFY(!form.FSplash);
        QVERIFY(splash.isNull()); // released, not just forgotten
        QVERIFY(form.FlashPanel->isVisibleTo(&form));
        QVERIFY(form.FlashToolbar->isVisibleTo(&form));
        QVERIFY(form.stage5->isVisible());
        QCOMPARE(form.stage5->toolTip(), QStringLiteral("Open the mould"));
        QVERIFY(form.Flash->movie().endsWith(QLatin1String("Injection.swf")));
        QCOMPARE(text(buttons(form)), QStringLiteral("101"));

        // The same process again (with a fragment), or a page of no process: nothing reloads.
        form.StartBtn->trigger();
        for (int i = 0; i < 12; ++i)
            form.Flash->advanceFrame();
        const int frame = form.Flash->player().root()->currentFrame();
        form.EWBBeforeNavigate2(QUrl(QStringLiteral("file:///x/HTML/injmold.html#top")), &cancel);
        form.EWBBeforeNavigate2(QUrl(QStringLiteral("file:///x/HTML/index.html")), &cancel);
        QCOMPARE(form.Flash->player().root()->currentFrame(), frame);
        QCOMPARE(text(buttons(form)), QStringLiteral("011"));

        // Five steps to none: the buttons go, the movie is replaced and stopped.
        form.EWBBeforeNavigate2(QUrl(QStringLiteral("file:///x/HTML/extrude.html")), &cancel);
        QCOMPARE(form.FCurrentProcess, 1);
        for (QAction* s : form.stages)
            QVERIFY(!s->isVisible());
        QVERIFY(form.Flash->movie().endsWith(QLatin1String("Extrusion.swf")));
        QCOMPARE(form.Flash->player().root()->currentFrame(), 1);
        QCOMPARE(text(buttons(form)), QStringLiteral("101"));
        QVERIFY(g_errors.isEmpty());
    }

    void switchingWithToolbarsAtBottom()
    {
        TKVMainFrm form;
        form.Bottom1->trigger();
        QVERIFY(!form.Top1->isChecked());
        form.ShowProcess(7);
        // The switch leaves the toolbar where the user put it, shown and repainting.
        QCOMPARE(form.toolBarArea(form.FlashToolbar), TKVMainFrm::BottomDock);
        QVERIFY(form.FlashToolbar->isVisibleTo(&form));
        QVERIFY(form.FlashToolbar->updatesEnabled() && form.HTMLToolbar->updatesEnabled());
        QVERIFY(form.stage3->isVisible() && !form.stage4->isVisible());
        QVERIFY(form.Flash->movie().endsWith(QLatin1String("RotnMould.swf")));
    }

    void missingMovieKeepsThePlayer()
    {
        QTemporaryDir dir;
        makeProgramFolder(dir, installed("Injection.swf"), false);
        kv::setProgramFolderForTesting(dir.path());
        TKVMainFrm form;
        form.ShowProcess(2);
        form.StartBtn->trigger();
        form.ShowProcess(1); // its movie is missing
        QCOMPARE(form.FCurrentProcess, 1);
        QVERIFY(!form.stage1->isVisible());
        QVERIFY(form.Flash->movie().endsWith(QLatin1String("Injection.swf")));
        QVERIFY(form.Flash->IsPlaying());
        QCOMPARE(text(buttons(form)), QStringLiteral("011"));
        QVERIFY(g_errors.isEmpty());
    }

    void commandTheMovieCannotServe()
    {
        QTemporaryDir dir;
        makeProgramFolder(dir, movieWithoutCommandClip(), false);
        kv::setProgramFolderForTesting(dir.path());
        TKVMainFrm form;
        const QString before = text(buttons(form));
        form.ShowProcess(2);
        // The switch happened; the failed "stop" was reported and changed no button.
        QCOMPARE(form.FCurrentProcess, 2);
        QCOMPARE(g_errors.size(), 1);
        QVERIFY2(g_errors[0].contains(QLatin1String("caller_mc")), qPrintable(g_errors[0]));
        QCOMPARE(text(buttons(form)), before);
        form.StartBtn->trigger();
        form.stage2->trigger();
        QCOMPARE(g_errors.size(), 3);
        QCOMPARE(text(buttons(form)), before);
    }

    void copyAnimation_data()
    {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QRect>("area");
        QTest::newRow("pane") << QSize(302, 450) << QRect(0, 115, 302, 220);
        QTest::newRow("square") << QSize(400, 400) << QRect(0, 54, 400, 291);
        QTest::newRow("wide") << QSize(300, 200) << QRect(12, 0, 275, 200);
        QTest::newRow("no height") << QSize(300, 0) << QRect();
    }
    void copyAnimation()
    {
        QFETCH(QSize, widget);
        QFETCH(QRect, area);
        TKVMainFrm form;
        QClipboard* clip = QGuiApplication::clipboard();
        clip->setText(QStringLiteral("kept"));
        form.CopyFlash->trigger(); // no process yet: nothing happens
        QCOMPARE(clip->text(), QStringLiteral("kept"));

        form.ShowProcess(2);
        // The pane's layout would give the player the panel's size; the test sets its own.
        form.FlashPanel->layout()->setEnabled(false);
        form.Flash->resize(widget);
        // Once the player has drawn a shape it may draw it again from a cached picture, which
        // places edge pixels a little differently (at a screen scale of 2 the cached picture
        // is also softer). A first picture here lets the copy and the picture it is compared
        // with below both be drawn the second way.
        (void)form.Flash->grab();
        form.CopyFlash->trigger();
        QVERIFY(g_errors.isEmpty());
        if (area.isNull()) {
            QCOMPARE(clip->text(), QStringLiteral("kept"));
            return;
        }
        // At a screen scale above 1 the copy holds the whole movie at device resolution:
        // every logical pixel of the rectangle is `scale` pixels across.
        const int scale = qRound(form.Flash->devicePixelRatioF());
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) // the run at a screen scale of 2 really is
            QCOMPARE(form.Flash->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
        const QImage copied = clip->image();
        QCOMPARE(copied.size(), area.size() * scale);
        // The movie's rectangle of what the widget shows, compared with a tolerance for
        // antialiasing; a rectangle off by one pixel already differs far more than that along
        // every outline.
        const QRect device(area.topLeft() * scale, area.size() * scale);
        const QImage shown = form.Flash->grab().toImage().convertToFormat(copied.format()).copy(device);
        QCOMPARE(differingPixels(copied, shown), 0);
    }

    // A damaged or foreign movie: one message naming the file and the reason, the three
    // buttons off while nothing plays, nothing repeated by later clicks; the next good movie
    // brings the buttons back.
    void damagedMovie_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not zlib") << QByteArray("CWS\x08\x40\x00\x00\x00", 8) + QByteArray(40, '\x5a')
                                  << "the compressed movie data is damaged";
        QTest::newRow("foreign file") << QByteArray("%PDF-1.4 not a movie at all") << "the file is not a Flash movie";
    }
    void damagedMovie()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        makeProgramFolder(dir, bytes, true);
        kv::setProgramFolderForTesting(dir.path());
        TKVMainFrm form;
        form.ShowProcess(2);
        QCOMPARE(g_errors, QStringList{QStringLiteral("Cannot play Injection.swf: %1.").arg(reason)});
        QCOMPARE(text(buttons(form)), QStringLiteral("000"));
        form.stage1->trigger();
        form.PrintAnimation1->trigger();
        QCOMPARE(g_errors.size(), 1);
        form.ShowProcess(1);
        QCOMPARE(text(buttons(form)), QStringLiteral("101"));
        QCOMPARE(g_errors.size(), 1);
    }

    // The movie's "print" and the player's own Print both preview the frame on screen as one
    // page with the header and footer.
    void printAnimation()
    {
        TKVMainFrm form;
        form.show();
        form.ShowProcess(2);
        form.PrintAnimation1->trigger();
        kv::PrintJob* job = waitForPrintPreview(&form);
        QVERIFY(job);
        QVERIFY(g_errors.isEmpty());
        const PrintedPages printed = printFromPreview(job);
        QCOMPARE(printed.previewPages, 1);
        QCOMPARE(printed.texts.size(), 1);
        const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        for (const QString& expected : {QStringLiteral("Injection moulding"), QStringLiteral("Page 1 of 1"),
                                       QStringLiteral("Injection.swf"), date})
            QVERIFY2(printed.texts[0].contains(expected), qPrintable(expected + " not in: " + printed.texts[0]));
        QVERIFY(inkInsideMargins(printed.pictures[0]) > 100);
        QVERIFY(inkInsideMargins(printed.firstOnScreen, printed.screenDpi) > 100);
        QMenu* menu = form.Flash->contextMenuForTest();
        menu->actions().last()->trigger();
        QTest::qWait(100);
        QCOMPARE(form.findChildren<kv::PrintJob*>().size(), 1);
        delete menu;
        job->dialog()->close();
        QTRY_VERIFY(!kv::PrintJob::pendingFor(&form));
    }

    void copyAnimationOfABrokenMovie()
    {
        QTemporaryDir dir;
        // A compressed movie whose body is not zlib data: the header cannot be read.
        QByteArray bad("CWS\x08\x40\x00\x00\x00", 8);
        bad.append(QByteArray(40, '\x5a'));
        makeProgramFolder(dir, bad, false);
        kv::setProgramFolderForTesting(dir.path());
        TKVMainFrm form;
        form.ShowProcess(2);
        g_errors.clear();
        QClipboard* clip = QGuiApplication::clipboard();
        clip->setText(QStringLiteral("kept"));
        form.CopyFlash->trigger();
        QCOMPARE(g_errors.size(), 1);
        QCOMPARE(clip->text(), QStringLiteral("kept"));
    }
};

QTEST_MAIN(TestAnimationPane)
#include "tst_animation_pane.moc"
