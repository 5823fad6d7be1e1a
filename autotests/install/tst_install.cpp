// The program as a school installs it: the rule that finds the program folder, an install into a
// temporary prefix and the program starting from there, the desktop integration files checked by
// the freedesktop.org validators, the MIME types, and the command lines of program and tools.
#include "../questions/BankBytes.h"
#include "platform/Dialogs.h"
#include "platform/EmbeddedWB.h"
#include "platform/ErrorBox.h"
#include "platform/ProgramFiles.h"
#include "shell/WorkArea.h"
#include "shell/uKVMain.h"
#include "tests/TopicTest.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeDatabase>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
const QString kPrefix = QStringLiteral(KV_TEST_PREFIX);
// Filled by the error box and dialog sinks in place of windows that would wait for a user. It is
// emptied before each test, so a test sees only its own messages.
QStringList g_errors;

// An exit code of -1 stands for a program that did not start, ran too long or crashed, so it can
// never match an expected 0 or 2.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end and returns what it printed. waitForFinished also returns false when
// the program could not be started, so a missing tool gives the same empty result as a timeout.
Run run(const QString& program, const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed process to go, so that none is still running when the QProcess is
        // destroyed.
        p.waitForFinished();
        return {};
    }
    // After a crash exitCode() has no meaning, so -1 is put in its place.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Creates the parent folders as needed. QVERIFY leaves only this helper: the test is marked as
// failed, but the caller's next lines still run.
void touch(const QString& path, const QByteArray& bytes = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// Installs the finished build into a prefix once, then checks the result from several sides. The
// folder rule is tried on small made-up trees and then on the real build and prefix, the main
// window is created in this process on the installed data, and the installed programs are run as
// separate processes. Errors that would open a window land in g_errors instead. Tests that
// redirect the program folder put it back at their end, because that setting is shared by the
// whole process.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        kv::setErrorBoxSink([](const QString&, const QString& text) { g_errors << text; });
        // Each dialog is answered with false at once, and its text counts as an error.
        kv::setDialogSink([](const QString&, const QString& text) {
            g_errors << text;
            return false;
        });
        kv::setWorkAreaFailsForTesting(false);
        // A fresh prefix each run, so nothing of an older layout can make the test pass.
        QDir(kPrefix).removeRecursively();
        // Installs from the build folder, which must already be built. If this fails, QtTest skips
        // the remaining tests, which would have nothing to look at.
        const Run install = run(QStringLiteral(KV_CMAKE_COMMAND),
                                {"--install", KV_BUILD_DIR, "--prefix", kPrefix}, 300000);
        QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
    }

    void init() { g_errors.clear(); }

    // Each row lists the files to create, the folder the executable is taken to be in and the
    // folder the rule must return. The expected folder ends with a slash because callers append
    // names directly to it.
    void programFolderRule_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<QString>("executableFolder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("self-contained folder") << QStringList{"app/HTML/index.html"} << "app" << "app/";
        QTest::newRow("pages folder in another letter case")
            << QStringList{"app/html/index.html"} << "app" << "app/";
        // usr/bin holds no HTML folder, so the answer comes from the path that leads from the
        // executable's folder to the data.
        QTest::newRow("installed under a prefix")
            << QStringList{"usr/bin/kelvora", "usr/share/kelvora/HTML/index.html"} << "usr/bin"
            << "usr/share/kelvora/";
        // usr/share/kelvora is never created in this row, yet it is the expected answer: the rule
        // returns the installed location without asking whether it exists.
        QTest::newRow("a file called HTML is no pages folder")
            << QStringList{"usr/bin/HTML"} << "usr/bin" << "usr/share/kelvora/";
    }

    void programFolderRule()
    {
        QFETCH(QStringList, layout);
        QFETCH(QString, executableFolder);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString& file : layout)
            touch(dir.filePath(file));
        // KV_DATA_FROM_BIN is relative to the executable's folder, which is why the same value
        // serves both the temporary trees here and the real prefix below.
        QCOMPARE(kv::programFolderFor(dir.filePath(executableFolder), QStringLiteral(KV_DATA_FROM_BIN)),
                 dir.filePath(expected));
    }

    // The same rule on the real build tree and the real installed prefix.
    void buildTreeAndPrefixLayouts()
    {
        QCOMPARE(kv::programFolderFor(QStringLiteral(KV_PROGRAM_DIR), QStringLiteral(KV_DATA_FROM_BIN)),
                 QStringLiteral(KV_PROGRAM_DIR "/"));
        const QString data = kv::programFolderFor(kPrefix + "/bin", QStringLiteral(KV_DATA_FROM_BIN));
        QCOMPARE(data, kPrefix + "/share/kelvora/");
        const QStringList files{
            "bin/kelvora", "bin/kvbank", "bin/kvswf", "bin/kvmovie",
            "share/kelvora/HTML/index.html", "share/kelvora/HTML/Images/Splash.png",
            "share/kelvora/Flash/Injection.swf", "share/kelvora/questions/kelvora.qx",
            "share/kelvora/questions/qtemplate.html", "share/kelvora/Help/Kelvora.chm",
            "share/applications/org.kelvora.Kelvora.desktop",
            "share/metainfo/org.kelvora.Kelvora.metainfo.xml",
            "share/mime/packages/org.kelvora.Kelvora.xml",
            "share/icons/hicolor/scalable/apps/org.kelvora.Kelvora.svg",
            "share/man/man1/kelvora.1.gz", "share/man/man1/kvbank.1.gz",
            "share/man/man1/kvswf.1.gz", "share/man/man1/kvmovie.1.gz",
            "share/doc/kelvora/copyright"};
        // QFileInfo gives size 0 for a file that does not exist, so one comparison catches missing
        // and empty files alike.
        for (const QString& f : files)
            QVERIFY2(QFileInfo(kPrefix + "/" + f).size() > 0, qPrintable(f));
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            const QImage icon(QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/org.kelvora.Kelvora.png")
                                  .arg(kPrefix).arg(size));
            // An icon that is missing or unreadable loads as a null image of size 0 x 0 and fails
            // here too. For 16 the file is 16x16/apps/org.kelvora.Kelvora.png and must really
            // measure 16 by 16.
            QCOMPARE(icon.size(), QSize(size, size));
        }
        // Only the executable leaves the program folder; the data folder holds no program.
        QVERIFY(!QFileInfo::exists(data + "kelvora"));
    }

    // The installed data is what the main window starts on: its index page and the bank's topics.
    void mainWindowStartsFromThePrefix()
    {
        // Has to precede the form, which takes its start page and topics from this folder.
        kv::setProgramFolderForTesting(kv::programFolderFor(kPrefix + "/bin", QStringLiteral(KV_DATA_FROM_BIN)));
        TKVMainFrm form;
        QCOMPARE(form.FCreateSteps, 13);
        QVERIFY2(g_errors.isEmpty(), qPrintable(g_errors.join('\n')));
        QSignalSpy loaded(form.EWB, &QWebEngineView::loadFinished);
        form.show();
        // Looks at what the spy has recorded instead of waiting for a new signal, so a load that
        // finished early is not missed.
        QVERIFY(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 30000));
        QVERIFY(loaded.first().at(0).toBool());
        QCOMPARE(form.EWB->url(), QUrl::fromLocalFile(kPrefix + "/share/kelvora/HTML/index.html"));
        // The menu starts with an entry for all topics, so more than one action means that at
        // least one topic was read from the installed bank.
        QVERIFY(form.Test1->actions().size() > 1);
        kv::setProgramFolderForTesting({});
    }

    // The installed executable itself: it answers its version and keeps running once started.
    void installedExecutableRuns()
    {
        const QString exe = kPrefix + "/bin/kelvora";
        const Run version = run(exe, {"--version"});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out, QStringLiteral("kelvora (Kelvora) " KV_VERSION "\n"));
        QProcess program;
        program.start(exe, {});
        QVERIFY(program.waitForStarted());
        // Here the timeout is the success: the program has to be still running after four seconds.
        // If it ended earlier, its error output becomes the failure message.
        QVERIFY2(!program.waitForFinished(4000), qPrintable(program.readAllStandardError()));
        program.kill();
        program.waitForFinished();
    }

    // An empty stdoutStart means that standard output is not checked, and an empty stderrHas
    // matches whatever was printed. Both comparisons heed letter case. Rows for a wrong command
    // line all expect exit code 2.
    void commandLines_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutStart");
        QTest::addColumn<QString>("stderrHas");
        const QString version = QStringLiteral(KV_VERSION);
        QTest::newRow("kelvora --help") << "kelvora" << QStringList{"--help"} << 0 << "Usage: kelvora" << "";
        QTest::newRow("kelvora -h") << "kelvora" << QStringList{"-h"} << 0 << "Usage: kelvora" << "";
        QTest::newRow("kelvora --version") << "kelvora" << QStringList{"--version"} << 0
                                           << "kelvora (Kelvora) " + version << "";
        QTest::newRow("kelvora unknown option") << "kelvora" << QStringList{"--bogus"} << 2 << ""
                                                << "unknown option '--bogus'";
        QTest::newRow("kelvora two banks") << "kelvora" << QStringList{"a.qx", "b.qx"} << 2 << ""
                                           << "only one";
        QTest::newRow("kelvora missing bank") << "kelvora" << QStringList{"/nonexistent/x.qx"} << 2 << ""
                                              << "no such file";
        // After "--" the word "--help" is a file name. It therefore ends with 2 and a missing
        // file, where the option itself would print the usage and end with 0.
        QTest::newRow("kelvora -- takes a file named like an option")
            << "kelvora" << QStringList{"--", "--help"} << 2 << "" << "--help: no such file";
        // The three tools share one pattern of rows. Without arguments they print their usage as
        // an error, on standard error and with code 2, while --help prints it on standard output
        // with code 0.
        for (const char* tool : {"kvbank", "kvswf", "kvmovie"}) {
            const QString t = QLatin1String(tool);
            QTest::newRow(qPrintable(t + " --help")) << t << QStringList{"--help"} << 0 << "usage: " + t << "";
            QTest::newRow(qPrintable(t + " --version")) << t << QStringList{"--version"} << 0
                                                        << t + " (Kelvora) " + version << "";
            QTest::newRow(qPrintable(t + " without arguments")) << t << QStringList{} << 2 << ""
                                                                << "usage: " + t;
        }
        QTest::newRow("kvswf render without --frames")
            << "kvswf" << QStringList{"render", "x.swf", "--size", "2x2", "-o", "x.png"} << 2 << "" << "usage:";
    }

    void commandLines()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutStart);
        QFETCH(QString, stderrHas);
        const Run r = run(kPrefix + "/bin/" + program, args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(stdoutStart.isEmpty() || r.out.startsWith(stdoutStart), qPrintable(r.out));
        QVERIFY2(r.err.contains(stderrHas), qPrintable(r.err));
    }

    void desktopEntryAndMetainfoValidate()
    {
        // The output is searched as well as the exit code, because a warning alone need not change
        // the code. A validator that is not installed gives -1 and fails the test.
        const Run desktop = run(QStringLiteral("desktop-file-validate"),
                                {kPrefix + "/share/applications/org.kelvora.Kelvora.desktop"});
        // Hints are allowed: the entry is in two main categories (Education and Science) on purpose.
        QVERIFY2(desktop.exitCode == 0 && !desktop.out.contains(QLatin1String("error:"))
                     && !desktop.out.contains(QLatin1String("warning:")),
                 qPrintable(desktop.out + desktop.err));
        // --no-net keeps the result independent of a network connection.
        const Run appstream = run(QStringLiteral("appstreamcli"),
                                  {"validate", "--no-net", "--pedantic",
                                   kPrefix + "/share/metainfo/org.kelvora.Kelvora.metainfo.xml"});
        QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.out + appstream.err));
    }

    // A bank is known by its signature whatever its name; a source by its name, as text.
    void mimeTypes()
    {
        // The type database finds the installed types through this variable, so without it the
        // checks below would say nothing about the install.
        QVERIFY2(qEnvironmentVariable("XDG_DATA_DIRS").startsWith(kPrefix), "set in main()");
        QTemporaryDir dir;
        QFile bank(dir.filePath("renamed.dat"));
        QVERIFY(bank.open(QIODevice::WriteOnly));
        // A bank with one topic and a question count of 0. The .dat name gives no hint, so the
        // type has to come from the content.
        bank.write(BankBytes::bank({"Topic"}).i32(0).b);
        bank.close();
        QFile notBank(dir.filePath("other.dat"));
        QVERIFY(notBank.open(QIODevice::WriteOnly));
        // Differs from the first file only in the second argument of bank(), and that alone must
        // keep it from being taken for a bank.
        notBank.write(BankBytes::bank({"Topic"}, 77672).i32(0).b);
        // Both files are closed before the lookup, so that their bytes are on disk when the
        // database reads them.
        notBank.close();
        QMimeDatabase db;
        QCOMPARE(db.mimeTypeForFile(bank.fileName()).name(), QStringLiteral("application/x-kelvora-bank"));
        QVERIFY(db.mimeTypeForFile(notBank.fileName()).name() != QStringLiteral("application/x-kelvora-bank"));
        QCOMPARE(db.mimeTypeForFile(QStringLiteral(KV_PROGRAM_DIR "/questions/kelvora.qx")).name(),
                 QStringLiteral("application/x-kelvora-bank"));
        const QMimeType source = db.mimeTypeForFile(QStringLiteral(KV_SOURCE_DIR "/content/questions/kelvora.qsrc"));
        QCOMPARE(source.name(), QStringLiteral("text/x-kelvora-bank-source"));
        // As a kind of plain text, a source can be opened by programs that only know text/plain.
        QVERIFY(source.inherits(QStringLiteral("text/plain")));
    }

    // A bank opened from the command line takes the Tests menu and opens the test on all its topics.
    void bankArgumentOpensTheTestWindow()
    {
        kv::setProgramFolderForTesting(QStringLiteral(KV_PROGRAM_DIR));
        QTemporaryDir dir;
        const QString path = dir.filePath("class 7b.qx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two topics, then the question count, then one question for each topic; the list that
        // opens each record holds topic indexes counted from 0. The count must match the number of
        // records.
        file.write(BankBytes::bank({"Moulds", "Materials"})
                       .i32(2)
                       .record({0}, 1, "Q-mould", "", {"a", "b"})
                       .record({1}, 0, "Q-material", "", {"c", "d"})
                       .b);
        file.close();
        TKVMainFrm main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QStringList seen;
        auto* timer = new QTimer(&main);
        // OpenBankFile does not return while the test window is open, so this timer works from
        // inside that window's event loop. Every 20 ms it looks for the modal window, and once it
        // is there it notes the questions and closes it, which lets the call below return.
        connect(timer, &QTimer::timeout, timer, [&, timer] {
            auto* form = qobject_cast<TTestFrm*>(QApplication::activeModalWidget());
            // Nothing modal is open yet, or it is some other window; the next tick tries again.
            if (!form)
                return;
            // Stopped before anything else, so no later tick can handle the window a second time.
            timer->stop();
            for (const auto& q : form->FQuestions)
                seen << q->QuestionText;
            form->close();
        });
        timer->start(20);
        // guarded() turns an exception into an error box, which the sink records in g_errors. The
        // junk file below takes the same route.
        kv::guarded(&main, [&] { main.OpenBankFile(path); });
        QCOMPARE(main.FQuestionFile, path);
        QStringList menu;
        for (QAction* a : main.Test1->actions())
            menu << a->text();
        // The entry for all topics comes first, then the topics in the order of the bank.
        QCOMPARE(menu, (QStringList{"All topics", "Moulds", "Materials"}));
        // Sorted because the test does not depend on the order in which the questions are asked.
        seen.sort();
        QCOMPARE(seen, (QStringList{"Q-material", "Q-mould"}));
        QVERIFY(g_errors.isEmpty());

        // Not a bank: the user is told, and the program goes on.
        QFile junk(dir.filePath("junk.qx"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a bank");
        junk.close();
        kv::guarded(&main, [&] { main.OpenBankFile(junk.fileName()); });
        // The list was empty just before, so the one entry belongs to the junk file: a single
        // message, not one for each layer that noticed the fault.
        QCOMPARE(g_errors.size(), 1);
        kv::setProgramFolderForTesting({});
    }
};

// Written out instead of using QTEST_MAIN because the environment must be set before the
// application object exists and anything reads the type database. The programs started by the
// tests inherit it as well.
int main(int argc, char** argv)
{
    // The MIME types under test are the ones the install lays out; the database reads them first.
    const QByteArray system = qEnvironmentVariableIsEmpty("XDG_DATA_DIRS")
        ? QByteArray("/usr/local/share:/usr/share") : qgetenv("XDG_DATA_DIRS");
    // The prefix goes in front and the system folders stay behind it. When the variable is unset
    // or empty, the usual defaults are written out, since setting it replaces them and the basic
    // types such as text/plain would be lost.
    qputenv("XDG_DATA_DIRS", QByteArray(KV_TEST_PREFIX "/share:") + system);
    QApplication app(argc, argv);
    TestInstall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_install.moc"
