// The main window under a real window manager: the frame it adds is part of the rectangle that
// is placed, saved and restored, stored rectangles that are no window on these screens fall
// back to the work area, and Exit ends the program with the help window open.
//
// The suite runs its own X server with a window manager in it, so that the frames are real and
// no other suite's windows are managed by it.

#include "platform/ErrorBox.h"
#include "platform/HelpRouter.h"
#include "platform/HelpWindow.h"
#include "platform/ProgramFiles.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "shell/ShellSettings.h"
#include "shell/uDataMod.h"
#include "shell/uKVMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <climits>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(kv::WinRect)

namespace {

// An X server and a window manager of this suite's own, started before the application
// connects and ended with the suite (also when the suite dies: they get a signal then).
class DisplayWithWindowManager {
public:
    bool start(QString* why)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            *why = QStringLiteral("no pipe");
            return false;
        }
        m_server = spawn({"Xvfb", "-displayfd", nullptr, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                          "-noreset"},
                         fds[1]);
        close(fds[1]);
        if (m_server <= 0) {
            close(fds[0]);
            *why = QStringLiteral("no X server (Xvfb) to start");
            return false;
        }
        // The server writes its display number once it accepts connections.
        QByteArray number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.isEmpty()) {
            *why = QStringLiteral("the X server did not start");
            return false;
        }
        qputenv("DISPLAY", ":" + number);
        qunsetenv("WAYLAND_DISPLAY");
        m_manager = spawn({"openbox", "--sm-disable"}, -1);
        if (m_manager <= 0) {
            *why = QStringLiteral("the window manager (openbox) did not start");
            return false;
        }
        return true;
    }

    ~DisplayWithWindowManager()
    {
        for (pid_t pid : {m_manager, m_server}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }

private:
    // Starts program with args; a null argument is replaced by the number of passFd.
    static pid_t spawn(std::initializer_list<const char*> args, int passFd)
    {
        const QByteArray fdText = QByteArray::number(passFd);
        std::vector<const char*> argv;
        for (const char* a : args)
            argv.push_back(a ? a : fdText.constData());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execvp(argv[0], const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        if (pid > 0) {
            // A program that cannot be found ends at once.
            usleep(50000);
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return -1;
        }
        return pid;
    }

    pid_t m_server = -1;
    pid_t m_manager = -1;
};

QString g_noDisplay; // why the suite cannot run, when it cannot

QStringList g_errors;
void collectError(const QString&, const QString& text) { g_errors << text; }

// The frame's margins: non-zero once the window manager has framed the window.
QMargins frameMargins(const QWidget& w)
{
    const QRect f = w.frameGeometry(), g = w.geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

class TestWindowManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartFillsWorkArea();
    void restartKeepsFrameRectangle();
    void unusableRectangleFallsBackToWorkArea_data();
    void unusableRectangleFallsBackToWorkArea();
    void informationToolbarStaysAbovePaneAfterEverySwitch();
    void exitWithHelpOpenEndsProgram();

private:
    // Starts the main window as the program does and waits until the frame is in place.
    void start();
    // Ends it as the program does: the settings are written.
    void stop();
    void writePosition(const kv::WinRect& r);
    kv::WinRect storedPosition();

    QTemporaryDir m_dir;
    QString m_store;
    std::unique_ptr<TKVMainFrm> m_w;
    std::unique_ptr<TDataMod> m_data;
};

void TestWindowManager::initTestCase()
{
    if (!g_noDisplay.isEmpty())
        QSKIP(qPrintable(g_noDisplay));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QStandardPaths::setTestModeEnabled(true);
    kv::setErrorBoxSink(collectError);
    kv::setProgramFolderForTesting(QStringLiteral(KV_PROGRAM_DIR));
    // The window manager is up once it frames a new window (one shown before it was up may
    // never learn of its frame).
    bool framed = false;
    for (int attempt = 0; attempt < 15 && !framed; ++attempt) {
        QWidget probe;
        probe.resize(200, 100);
        probe.show();
        framed = QTest::qWaitFor([&] { return !frameMargins(probe).isNull(); }, 1000);
    }
    QVERIFY2(framed, "the window manager frames no window");
}

void TestWindowManager::init()
{
    m_store = m_dir.filePath(QStringLiteral("Kelvora.reg"));
    QFile::remove(m_store);
    kv::RegFileStore::setDefaultPath(m_store);
    g_errors.clear();
}

void TestWindowManager::cleanup()
{
    m_w.reset();
    m_data.reset();
}

void TestWindowManager::start()
{
    m_w = std::make_unique<TKVMainFrm>();
    m_data = std::make_unique<TDataMod>();
    m_w->ApplyButtonImages(*m_data->Buttons24);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!frameMargins(*m_w).isNull(), 5000);
    // The frame is fitted shortly after it appears; give the window manager time to answer.
    QTest::qWait(400);
}

void TestWindowManager::stop()
{
    m_w.reset(); // FormDestroy writes the settings
    m_data.reset();
}

void TestWindowManager::writePosition(const kv::WinRect& r)
{
    kv::RegHive hive;
    hive.ensure(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvex\\Kelvora"))
        .set(kv::RegValue::binary(QStringLiteral("position"), kv::packPosition(r)));
    QVERIFY(kv::atomicWriteFile(m_store, kv::formatRegFile(hive)));
}

kv::WinRect TestWindowManager::storedPosition()
{
    kv::TRegistry reg(kv::KEY_READ, m_store);
    if (!reg.OpenKeyReadOnly(QStringLiteral("Software\\Tarvex\\Kelvora")))
        return {};
    char buf[16];
    const int n = reg.ReadBinaryData(QStringLiteral("position"), buf, sizeof buf);
    return kv::unpackPosition(QByteArray(buf, n), {});
}

void TestWindowManager::firstStartFillsWorkArea()
{
    start();
    // The frame, title bar included, covers the work area: nothing hangs off the screen.
    QCOMPARE(m_w->frameGeometry(), workArea());
    QVERIFY(m_w->geometry().top() > workArea().top());
    QCOMPARE(m_w->LeftTW->width(), m_w->frameGeometry().width() / 2);
    stop();
    QCOMPARE(storedPosition(), kv::WinRect::fromOuter(workArea()));
}

void TestWindowManager::restartKeepsFrameRectangle()
{
    // An odd size somewhere inside the work area, whatever the screen's scale.
    const QRect area = workArea();
    const QRect wanted(area.x() + 37, area.y() + 29, area.width() * 3 / 4 + 1, area.height() * 2 / 3 + 1);
    writePosition(kv::WinRect::fromOuter(wanted));
    for (int run = 1; run <= 3; ++run) {
        start();
        QCOMPARE(m_w->frameGeometry(), wanted);
        QCOMPARE(m_w->LeftTW->width(), wanted.width() / 2);
        stop();
        QCOMPARE(storedPosition(), kv::WinRect::fromOuter(wanted));
    }
}

void TestWindowManager::unusableRectangleFallsBackToWorkArea_data()
{
    QTest::addColumn<kv::WinRect>("stored");
    QTest::newRow("far larger than the desktop") << kv::WinRect{0, 0, 100000, 100000};
    QTest::newRow("corners at the ends of the range") << kv::WinRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    QTest::newRow("beyond every screen") << kv::WinRect{INT_MAX - 500, INT_MAX - 400, INT_MAX, INT_MAX};
    QTest::newRow("negative size") << kv::WinRect{300, 300, 100, 100};
}

void TestWindowManager::unusableRectangleFallsBackToWorkArea()
{
    QFETCH(kv::WinRect, stored);
    writePosition(stored);
    start();
    QCOMPARE(m_w->frameGeometry(), workArea());
    QVERIFY(g_errors.isEmpty());
    stop();
    QCOMPARE(storedPosition(), kv::WinRect::fromOuter(workArea()));
}

void TestWindowManager::informationToolbarStaysAbovePaneAfterEverySwitch()
{
    start();
    TKVMainFrm& w = *m_w;
    const auto left = [&](QWidget* widget) { return widget->mapTo(&w, QPoint(0, 0)).x(); };
    QWidget* index = w.HTMLToolbar->widgetForAction(w.IndexBtn);
    QWidget* edge = w.Splitter->handle(1);
    // Where the first information button stands against the pane's edge after the start.
    const int atStart = left(index) - left(edge);
    // Processes without steps, with three and with five, so that the animation toolbar changes
    // its width at every switch.
    // The toolbars lay themselves out when the event loop gets to it, so each switch is given
    // time to settle rather than a fixed pause.
    const auto settled = [&] {
        if (left(w.FlashToolbar) + w.FlashToolbar->width() < left(edge))
            return qAbs(left(index) - left(edge) - atStart) <= 1; // above the pane
        return w.HTMLToolbarSpacer->width() == 0; // no room: straight after the animation toolbar
    };
    for (int process : {1, 8, 6, 2, 1}) {
        w.ShowProcess(process);
        QTRY_VERIFY2_WITH_TIMEOUT(settled(), qPrintable(QStringLiteral("process %1").arg(process)), 3000);
    }
}

void TestWindowManager::exitWithHelpOpenEndsProgram()
{
    start();
    m_w->Contents1->trigger();
    THelpWindow* help = m_data->HelpRouter1->window();
    QVERIFY(help && help->isVisible());
    // It belongs to the main window: the window manager keeps it above it.
    QCOMPARE(help->windowHandle()->transientParent(), m_w->windowHandle());

    // The real confirmation box, answered Yes as a user does.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible() && box->text() == QLatin1String("Close program?"))
                box->button(QMessageBox::Yes)->click();
        }
    });
    answer.start(20);
    // The program's message loop runs until the last window has closed; 5 s is too long.
    QTimer::singleShot(0, m_w.get(), [this] { m_w->Exit1->trigger(); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!m_w->isVisible());
    QVERIFY(!help->isVisible());
    const QRect last = m_w->frameGeometry();
    stop();
    QCOMPARE(storedPosition(), kv::WinRect::fromOuter(last)); // saved as the program ends
}

int main(int argc, char** argv)
{
    DisplayWithWindowManager display;
    if (!display.start(&g_noDisplay) && g_noDisplay.isEmpty())
        g_noDisplay = QStringLiteral("no X display");
    if (g_noDisplay.isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");
    else
        qputenv("QT_QPA_PLATFORM", "offscreen"); // only to report the skip
    QApplication app(argc, argv);
    TestWindowManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_manager.moc"
