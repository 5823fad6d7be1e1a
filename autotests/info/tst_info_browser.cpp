// The information pane's handlers driven through the real main window and its web view, over a
// small program folder of fixture pages built in code.
#include "info/BigPic.h"
#include "platform/EmbeddedWB.h"
#include "platform/Errors.h"
#include "platform/PictureFile.h"
#include "platform/PictureWidget.h"
#include "platform/ProgramFiles.h"
#include "shell/uKVMain.h"

#include "../PrintedPages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Watches for a modal window of type W, notes what it showed and closes it, so that a test can
// go on past a modal loop that the code under test starts.
template <class W>
class ModalCloser : public QObject {
public:
    // The timer is what makes this work. A modal loop blocks the test function that started it,
    // but it still runs the event loop, so the 20 ms tick goes on inside it. Create the closer
    // before the step that opens the window and keep it in scope until the window is gone.
    explicit ModalCloser(std::function<void(W*)> onSeen) : m_onSeen(std::move(onSeen))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<W*>(w);
                if (window && window->isVisible()) {
                    // Counted before the callback runs. A window that stayed open would be counted
                    // again on the next tick, so a test that expects exactly 1 also checks that
                    // the window closed the first time.
                    ++seen;
                    m_onSeen(window);
                    // The callback may have closed the window itself, as navigationRule does with
                    // a click, so visibility is asked again before rejecting.
                    if (window->isVisible())
                        window->reject();
                }
            }
        });
        m_timer.start();
    }
    int seen = 0;

private:
    QTimer m_timer;
    std::function<void(W*)> m_onSeen;
};

// Creates the parent folders as needed and replaces an existing file. A short write counts as
// failure, and any failure ends the whole run, because the tests mean nothing without their
// fixtures.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

// The file suffix picks the format that QImage writes. The pictures are all one plain colour, so
// the tests tell them apart by pixel size alone; give a new fixture a size of its own.
void writePicture(const QString& path, QSize size)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    if (!image.save(path))
        qFatal("cannot write fixture picture");
}

// A null title leaves the title element out altogether, while an empty but non-null one would
// still write an empty element. Head and body go in with one two-argument arg call, so a percent
// sign followed by a digit in the head is not taken for a placeholder.
QByteArray page(const QString& title, const QString& body)
{
    const QString head = title.isNull() ? QString() : QStringLiteral("<title>%1</title>").arg(title);
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">%1</head>"
                          "<body>%2</body></html>").arg(head, body).toUtf8();
}

} // namespace

// One main window serves all the tests, so its page, history, font level and picture path carry
// over from one test to the next. Each test therefore loads the page or sets the fields it depends
// on first.
class TestInfoBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void navigationRule_data();
    void navigationRule();
    void pictureLinkInsideFrame();
    void scriptDialogsNeverAppear();
    void metafilePictures_data();
    void metafilePictures();
    void commandState_data();
    void commandState();
    void historyAndIndexButtons();
    void indexButtonFollowsTitle_data();
    void indexButtonFollowsTitle();
    void contextMenu_data();
    void contextMenu();
    void rightClick_data();
    void rightClick();
    void textSize();
    void copyTextCopiesWholePageAndLeavesNoSelection_data();
    void copyTextCopiesWholePageAndLeavesNoSelection();
    void copyPicture();
    void printPreview();
    void installedPagesShowTheirPictures_data();
    void installedPagesShowTheirPictures();

private:
    QString html(const QString& name) const { return m_dir.path() + QStringLiteral("/HTML/") + name; }
    bool load(const QString& name);
    // Loads the page unless it is already shown.
    bool show(const QString& name) { return shownFile() == name || load(name); }
    QVariant js(const QString& script);
    // Gives the bare file name: folder and fragment are dropped, so InjMold.html#steps reads as
    // InjMold.html. The letter case is that of the address now in the view.
    QString shownFile() const { return QFileInfo(m_main->EWB->url().toLocalFile()).fileName(); }
    QWidget* visiblePopup() const;
    void closePopups();

    // Declared before the window, so it is destroyed after it: the folder stays on disk for as
    // long as the window may read from it.
    QTemporaryDir m_dir;
    std::unique_ptr<TKVMainFrm> m_main;
};

void TestInfoBrowser::initTestCase()
{
    // Sends the standard settings and data locations to test folders, so that a run does not touch
    // the user's own. It has to come before the window is created.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Pages and pictures named in a letter case that differs from the links, as installed.
    writeFile(html(QStringLiteral("index.html")),
              page(QStringLiteral("Fixture index"), QStringLiteral("<p>Index of the fixture</p>")));
    writeFile(html(QStringLiteral("InjMold.html")),
              page(QStringLiteral("Injection"), QStringLiteral("<p>Injection</p><h2 id=\"steps\">Steps</h2>")));
    writeFile(html(QStringLiteral("extrude.html")),
              page(QStringLiteral("Extrusion"), QStringLiteral("<p>Extrusion</p>")));
    // The capital letter in this title matters: the Index button looks for "index" in lower case,
    // so this page counts as not being the index. commandState and the Index tests rely on that.
    writeFile(html(QStringLiteral("other.html")),
              page(QStringLiteral("Index page"), QStringLiteral("<p>Outside the catalogue</p>")));
    writeFile(html(QStringLiteral("untitled.html")), page(QString(), QStringLiteral("<p>No title</p>")));
    writeFile(html(QStringLiteral("start.html")),
              page(QStringLiteral("Start"),
                   QStringLiteral("<p id=\"t\">Alpha Beta Gamma</p>"
                                  "<p><img id=\"pic\" src=\"images/press.png\" width=\"200\" height=\"150\"></p>")));
    // The folder is "Images" on disk but "images" in start.html, so showing this picture at all
    // needs the lookup that ignores letter case.
    writePicture(html(QStringLiteral("Images/press.png")), QSize(800, 600));
    // The dollar sign is really part of this name. The link a$b.png loses only its first
    // character, the "a", and must then find this 400 x 300 file.
    writePicture(html(QStringLiteral("Images/$b.png")), QSize(400, 300));
    // This name holds a literal percent escape, and the next file has a space in the same place.
    // Opening 300 x 200 rather than 640 x 480 shows that the link's name was not decoded.
    writePicture(html(QStringLiteral("Images/my%20pic.png")), QSize(300, 200));
    writePicture(html(QStringLiteral("Images/my pic.png")), QSize(640, 480));
    // Eight bytes of PNG signature and six of text make the 14 given here. The file is recognised
    // as a PNG but cannot be decoded, which copyPicture needs for its failure case.
    writeFile(html(QStringLiteral("Images/broken.png")), QByteArray("\x89PNG\r\n\x1a\nbroken", 14));
    // Outside the pictures folder: a picture link must never reach it.
    writePicture(m_dir.path() + QStringLiteral("/secret.png"), QSize(10, 10));

    // Must be set before the window is built, because the window opens its start page, index.html,
    // from this folder.
    kv::setProgramFolderForTesting(m_dir.path());
    m_main = std::make_unique<TKVMainFrm>();
    m_main->resize(700, 500);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    // The start page of the main window is the index.
    QTRY_COMPARE_WITH_TIMEOUT(shownFile(), QStringLiteral("index.html"), 20000);
}

void TestInfoBrowser::cleanupTestCase()
{
    // The window goes first, while the program folder it works with is still set.
    m_main.reset();
    kv::setProgramFolderForTesting(QString());
}

// Turns navigation into a call that waits. It returns true once the newest load has succeeded and
// the view shows the named file, and false after 15 seconds, so callers wrap it in QVERIFY. The
// name is compared without regard to case.
bool TestInfoBrowser::load(const QString& name)
{
    // Waits for this page's own load: a load still running from before may finish first.
    QSignalSpy done(m_main->EWB, &QWebEngineView::loadFinished);
    m_main->EWB->NavigateToPath(html(name));
    const bool finished = QTest::qWaitFor([&] {
        // The last signal is read, not the first. If an earlier load is cut short and reports
        // false, the wait simply goes on until this page reports true, and the name test turns
        // away a success that belongs to the earlier page.
        return !done.isEmpty() && done.last().at(0).toBool()
            && shownFile().compare(name, Qt::CaseInsensitive) == 0;
    }, 15000);
    return finished;
}

// Runs a script in the page and waits up to 10 seconds for its value. The optional tells "no
// answer yet" from an answer that is itself empty. The caller gets an invalid QVariant in both
// cases, but a timeout also logs a warning.
QVariant TestInfoBrowser::js(const QString& script)
{
    // Shared with the callback, which may still come after a timeout.
    auto answer = std::make_shared<std::optional<QVariant>>();
    m_main->EWB->page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 10000))
        qWarning("script did not answer: %s", qPrintable(script));
    return answer->value_or(QVariant());
}

// Finds the first visible menu among the top-level widgets, whoever owns it. That covers the
// window's own menus and the one the browser puts up, so callers compare the result with PicPopUp
// to tell them apart.
QWidget* TestInfoBrowser::visiblePopup() const
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(w) && w->isVisible())
            return w;
    }
    return nullptr;
}

void TestInfoBrowser::closePopups()
{
    // The search starts afresh after each close, so a second open menu is found too.
    while (QWidget* popup = visiblePopup())
        popup->close();
}

void TestInfoBrowser::navigationRule_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<int>("startProcess");
    QTest::addColumn<int>("expectedProcess");
    QTest::addColumn<QString>("expectedPage"); // empty: the viewer opens and the page stays
    QTest::addColumn<QSize>("expectedPicture"); // empty: the viewer shows no picture

    // In the picture rows the process stays at 3 and the page does not change. The size shows
    // which file the viewer opened: $press.png loses its first character and gives press.png, 800
    // x 600.
    QTest::newRow("picture link") << "$press.png" << 3 << 3 << "" << QSize(800, 600);
    QTest::newRow("only the first character goes") << "a$b.png" << 3 << 3 << "" << QSize(400, 300);
    QTest::newRow("missing picture: empty viewer") << "$nothing.png" << 3 << 3 << "" << QSize();
    QTest::newRow("picture name climbing out") << "$..%5Csecret.png" << 3 << 3 << "" << QSize();
    // The address is taken as it stands: an escape is part of the file's name.
    QTest::newRow("escape taken as written") << "$my%20pic.png" << 3 << 3 << "" << QSize(300, 200);
    // The process rows give each start value and the number the page belongs to: InjMold.html is 2
    // and extrude.html is 1. Pages that belong to no process, as in the last two rows, leave the
    // number as it was.
    QTest::newRow("process page, other case") << "injmold.html" << 3 << 2 << "InjMold.html" << QSize();
    QTest::newRow("process page, upper case") << "EXTRUDE.HTML" << 0 << 1 << "extrude.html" << QSize();
    QTest::newRow("process page with fragment") << "InjMold.html#steps" << 5 << 2 << "InjMold.html" << QSize();
    QTest::newRow("same process again") << "injmold.html#steps" << 2 << 2 << "InjMold.html" << QSize();
    QTest::newRow("index") << "index.html" << 5 << 5 << "index.html" << QSize();
    QTest::newRow("outside the catalogue") << "other.html" << 4 << 4 << "other.html" << QSize();
}

void TestInfoBrowser::navigationRule()
{
    QFETCH(QString, href);
    QFETCH(int, startProcess);
    QFETCH(int, expectedProcess);
    QFETCH(QString, expectedPage);
    QFETCH(QSize, expectedPicture);

    QVERIFY(load(QStringLiteral("start.html")));
    // Zero stands for no process chosen, so ShowProcess is not called for it. The field is then
    // set directly in either case, which fixes the start value for the checks below.
    if (startProcess != 0)
        m_main->ShowProcess(startProcess);
    m_main->FCurrentProcess = startProcess;
    const QUrl before = m_main->EWB->url();
    const int historyBefore = m_main->EWB->history()->count();

    // The process must already be switched when the new page's load begins.
    int processAtLoadStart = -1;
    QObject scope; // ends the connection on every way out of this test
    connect(m_main->EWB, &QWebEngineView::loadStarted, &scope,
            [&] { processAtLoadStart = m_main->FCurrentProcess; });
    // This start value counts as empty, just like the size of a viewer without a picture. The
    // check that a viewer was seen must therefore come first, or a viewer that never opened would
    // pass as an empty one.
    QSize shownPicture(-1, -1);
    QSize viewerSize;
    ModalCloser<TBigPicFrm> closer([&](TBigPicFrm* viewer) {
        shownPicture = viewer->MagPic->Bitmap().size();
        viewerSize = viewer->size();
        QTest::mouseClick(viewer->MagPic, Qt::LeftButton); // a left click closes it
    });
    QSignalSpy loads(m_main->EWB, &QWebEngineView::loadFinished);
    // A real link is added and clicked, so the request reaches the window as a page's own
    // navigation and not through NavigateToPath. The href is put between single quotes and so must
    // not contain one.
    js(QStringLiteral("var a=document.createElement('a');a.href=%1;document.body.appendChild(a);a.click();")
           .arg(QStringLiteral("'") + href + QStringLiteral("'")));

    if (expectedPage.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(closer.seen, 1, 10000);
        if (expectedPicture.isEmpty()) {
            // Tested with isEmpty and not compared with the column: a null picture measures 0 x 0,
            // while the default QSize in the row is -1 x -1.
            QVERIFY(shownPicture.isEmpty());
            QCOMPARE(viewerSize, QSize(491, 326));
        } else {
            QCOMPARE(shownPicture, expectedPicture);
        }
        // Gives an unwanted navigation time to show itself. An unchanged address and history count
        // then mean the link was held back, not followed and undone.
        QTest::qWait(200);
        QCOMPARE(m_main->EWB->url(), before);
        QCOMPARE(m_main->EWB->history()->count(), historyBefore);
    } else {
        // Compared with regard to case, unlike in load: a click on EXTRUDE.HTML must end at the
        // address extrude.html, spelled as on disk.
        QTRY_COMPARE_WITH_TIMEOUT(shownFile(), expectedPage, 10000);
        // A finished load is waited for only when the address has no fragment. Any load that did
        // finish is still checked below.
        if (!m_main->EWB->url().hasFragment())
            QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), 10000);
        for (const QList<QVariant>& l : loads)
            QVERIFY2(l.at(0).toBool(), "the page loads although its name differs in letter case");
        QCOMPARE(closer.seen, 0);
        if (processAtLoadStart != -1)
            QCOMPARE(processAtLoadStart, expectedProcess);
    }
    QCOMPARE(m_main->FCurrentProcess, expectedProcess);
}

void TestInfoBrowser::pictureLinkInsideFrame()
{
    QVERIFY(load(QStringLiteral("start.html")));
    const QUrl before = m_main->EWB->url();
    QSize shown;
    ModalCloser<TBigPicFrm> closer([&](TBigPicFrm* viewer) { shown = viewer->MagPic->Bitmap().size(); });
    // A srcdoc frame resolves links against the page that holds it, so this one leads into the
    // fixture's HTML folder. The click waits for the frame's load event, because the link does not
    // exist before that. The dollar sign here follows a folder name, and the expected size is
    // again that of press.png.
    js(QStringLiteral("var f=document.createElement('iframe');f.srcdoc='<a id=l href=\"images/$press.png\">p</a>';"
                      "f.onload=function(){f.contentDocument.getElementById('l').click();};document.body.appendChild(f);"));
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen, 1, 10000);
    QCOMPARE(shown, QSize(800, 600));
    QCOMPARE(m_main->EWB->url(), before);
}

void TestInfoBrowser::scriptDialogsNeverAppear()
{
    QVERIFY(load(QStringLiteral("start.html")));
    // Takes any kind of dialog. Should a box appear, it is closed and counted, so the test fails
    // on the count and does not hang in the box.
    ModalCloser<QDialog> closer([](QDialog*) {});
    // Answered as if cancelled, without a box.
    const QVariant answers = js(QStringLiteral("alert('a'); [confirm('b'), prompt('c', 'd')]"));
    // The alert's result is dropped by the script. A cancelled confirm gives false, and a
    // cancelled prompt gives null, which arrives as an invalid QVariant.
    QCOMPARE(answers.toList(), (QVariantList{false, QVariant()}));
    QTest::qWait(100);
    QCOMPARE(closer.seen, 0);
}

namespace {
// A Windows metafile of 100 x 50 units at 96 units per inch: a red rectangle over all of it.
QByteArray redRectangleWmf()
{
    QByteArray out;
    // Metafile numbers are stored low byte first, so 0x0300 becomes 00 03. w32 writes the low word
    // first and so keeps the same order over four bytes.
    const auto w16 = [&](int v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto w32 = [&](quint32 v) { w16(int(v & 0xFFFF)); w16(int(v >> 16)); };
    // The placeable header: key, handle, the box 0, 0, 100, 50, the units per inch and a reserved
    // field. That is ten words, or 20 bytes, which the checksum loop below runs over.
    w32(0x9AC6CDD7u); w16(0); w16(0); w16(0); w16(100); w16(50); w16(96); w32(0);
    // The checksum is the exclusive or of those ten words, here 0x5727, stored as the eleventh.
    // The casts to uchar keep bytes above 0x7F from being widened with their sign. Change a header
    // value and the sum follows by itself.
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint16(uchar(out[i]) | (uchar(out[i + 1]) << 8));
    w16(sum);
    // Record lengths in 16-bit words, in the order they are written, 31 in all. With the 9 words
    // of the header the file size field becomes 40. The placeable header in front is not counted,
    // so the whole array is 22 + 80 = 102 bytes.
    const int records = 5 + 5 + 7 + 4 + 7 + 3;
    w16(1); w16(9); w16(0x0300); w32(9 + records); w16(1); w32(7); w16(0);
    // A record is its length, its function number and then the parameters in reverse order. The
    // extent is therefore written as 50 before 100, height before width, and the rectangle as
    // bottom, right, top, left.
    w32(5); w16(0x020B); w16(0); w16(0);            // window origin
    w32(5); w16(0x020C); w16(50); w16(100);         // window extent
    w32(7); w16(0x02FC); w16(0); w32(0x000000FF); w16(0); // solid red brush
    w32(4); w16(0x012D); w16(0);                    // select it
    w32(7); w16(0x041B); w16(50); w16(100); w16(0); w16(0); // rectangle
    w32(3); w16(0);                                 // end
    return out;
}

// An enhanced metafile of 100 x 50 device pixels: a red rectangle over all of it.
QByteArray redRectangleEmf()
{
    QByteArray out;
    const auto w32 = [&](qint32 v) {
        for (int shift = 0; shift < 32; shift += 8)
            out.append(char((quint32(v) >> shift) & 0xFF));
    };
    // Record lengths in bytes: header, brush, selection, rectangle and end, 168 together. The
    // header repeats this total and the record count of 5, so a record added below has to be
    // entered in both.
    const int total = 88 + 24 + 12 + 24 + 20;
    // Header: bounds, frame in 0.01 mm, signature, version, size, record count, handles,
    // no description or palette, reference device 1000 x 1000 pixels over 254 x 254 mm.
    w32(1); w32(88); w32(0); w32(0); w32(99); w32(49); w32(0); w32(0); w32(2646); w32(1323);
    w32(0x464D4520); w32(0x10000); w32(total); w32(5);
    // Two 16-bit fields: 2 handles, since index 0 is reserved and the brush takes 1, and a
    // reserved zero.
    out.append(char(2)).append(char(0)).append(char(0)).append(char(0));
    w32(0); w32(0); w32(0); w32(1000); w32(1000); w32(254); w32(254);
    w32(39); w32(24); w32(1); w32(0); w32(0x000000FF); w32(0); // solid red brush as object 1
    w32(37); w32(12); w32(1);                                    // select it
    w32(43); w32(24); w32(0); w32(0); w32(100); w32(50);          // rectangle
    w32(14); w32(20); w32(0); w32(16); w32(20);                   // end of file
    Q_ASSERT(out.size() == total);
    return out;
}
} // namespace

void TestInfoBrowser::metafilePictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Windows metafile") << QStringLiteral("red.wmf") << redRectangleWmf();
    QTest::newRow("enhanced metafile") << QStringLiteral("red.emf") << redRectangleEmf();
}

void TestInfoBrowser::metafilePictures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString wmf = html(QStringLiteral("Images/") + name);
    writeFile(wmf, bytes);
    QString why;
    const QImage picture = kv::readPictureFile(wmf, &why);
    QVERIFY2(!picture.isNull(), qPrintable(why));
    // The enhanced header's bounds count both edge pixels; the converter measures from edge to
    // edge, so that picture may be one pixel smaller.
    const QSize size = picture.size();
    QVERIFY2(qAbs(size.width() - 100) <= 1 && qAbs(size.height() - 50) <= 1,
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    // The point 50, 25 lies well inside even if the picture came out as 99 x 49. The limits ask
    // for a clear red and leave room for rounding in the conversion.
    const QColor middle = picture.pixelColor(50, 25);
    QVERIFY(middle.red() > 200 && middle.green() < 60 && middle.blue() < 60);

    // A picture link to it opens the viewer on it, and Copy picture copies it.
    QVERIFY(load(QStringLiteral("start.html")));
    QSize shown;
    ModalCloser<TBigPicFrm> closer([&](TBigPicFrm* viewer) { shown = viewer->MagPic->Bitmap().size(); });
    js(QStringLiteral("var a=document.createElement('a');a.href='$%1';document.body.appendChild(a);a.click();").arg(name));
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen, 1, 10000);
    QCOMPARE(shown, size);
    // Stands in for the context menu, which otherwise fills this field before Copy picture can be
    // chosen.
    m_main->FPicturePath = wmf;
    m_main->CopyImage1Click();
    QCOMPARE(QApplication::clipboard()->image().size(), size);

    // Damaged or truncated metafiles fail with a message; nothing crashes.
    const QByteArray whole = bytes;
    // Four kinds of damage: cut off within the headers, cut off just before the end, 200 equal
    // bytes, and an enhanced header with its signature in the right place at offset 40 but nothing
    // except 0xFF bytes after it.
    for (const QByteArray& bad : {whole.left(30), whole.left(whole.size() - 10), QByteArray(200, '\x01'),
                                  QByteArray::fromHex("01000000") + QByteArray(36, 0) + " EMF" + QByteArray(60, '\xff')}) {
        // Every damaged file is tried under both suffixes, so each kind of content also meets the
        // name of the other kind.
        for (const char* name : {"Images/bad.wmf", "Images/bad.emf"}) {
            writeFile(html(QLatin1String(name)), bad);
            why.clear();
            // A reader that still gets a picture out of a damaged file is accepted. Only a null
            // picture must come with a reason, and clearing the text beforehand keeps an old
            // message from passing for it.
            if (kv::readPictureFile(html(QLatin1String(name)), &why).isNull())
                QVERIFY(!why.isEmpty());
        }
    }
}

void TestInfoBrowser::commandState_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("back");
    // Both buttons start enabled, so each row shows what one command changes: 1 sets Forward, 2
    // sets Back, and other numbers leave both alone.
    QTest::newRow("forward off") << 1 << false << false << true;
    QTest::newRow("back off") << 2 << false << true << false;
    QTest::newRow("forward on") << 1 << true << true << true;
    QTest::newRow("update commands") << -1 << false << true << true;
    QTest::newRow("some other command") << 3 << false << true << true;
}

void TestInfoBrowser::commandState()
{
    QFETCH(int, command);
    QFETCH(bool, enable);
    QFETCH(bool, forward);
    QFETCH(bool, back);
    QVERIFY(show(QStringLiteral("other.html"))); // title "Index page": Index stays usable
    // The buttons are set by hand here; give them back the browser's state for the next test
    // (the browser only reports changes).
    struct Restore {
        // A destructor does the restoring because a failed QCOMPARE returns from the test at once
        // and would skip code placed at the end.
        TKVMainFrm* m;
        ~Restore()
        {
            m->FwdBtn->setEnabled(m->EWB->CanGoForward());
            m->BackBtn->setEnabled(m->EWB->CanGoBack());
        }
    } restore{m_main.get()};
    m_main->FwdBtn->setEnabled(true);
    m_main->BackBtn->setEnabled(true);
    // Switched off beforehand, so that finding it enabled at the end proves the handler set it.
    m_main->IndexBtn->setEnabled(false);
    m_main->EWBCommandStateChange(command, enable);
    QCOMPARE(m_main->FwdBtn->isEnabled(), forward);
    QCOMPARE(m_main->BackBtn->isEnabled(), back);
    QVERIFY(m_main->IndexBtn->isEnabled()); // every command re-reads the location name
}

void TestInfoBrowser::historyAndIndexButtons()
{
    // Two loads in a row put extrude.html directly behind other.html. A new page also drops
    // whatever lay ahead in the history, so Forward must turn off.
    QVERIFY(load(QStringLiteral("extrude.html")));
    QVERIFY(load(QStringLiteral("other.html")));
    QTRY_VERIFY(m_main->BackBtn->isEnabled());
    QTRY_VERIFY(!m_main->FwdBtn->isEnabled());

    // One handler serves both buttons and takes the direction from the sender passed in, so Back
    // is tested through it as well.
    m_main->FwdBtnClick(m_main->BackBtn);
    QTRY_COMPARE_WITH_TIMEOUT(shownFile(), QStringLiteral("extrude.html"), 10000);
    QTRY_VERIFY(m_main->FwdBtn->isEnabled());

    m_main->FwdBtnClick(m_main->FwdBtn);
    QTRY_COMPARE_WITH_TIMEOUT(shownFile(), QStringLiteral("other.html"), 10000);
    QTRY_VERIFY(!m_main->FwdBtn->isEnabled());

    // Another sender moves nothing, and nothing to go to is no failure.
    m_main->FwdBtnClick(m_main->IndexBtn);
    m_main->FwdBtnClick(m_main->FwdBtn);
    QTest::qWait(300);
    QCOMPARE(shownFile(), QStringLiteral("other.html"));

    m_main->IndexBtnClick();
    QTRY_COMPARE_WITH_TIMEOUT(shownFile(), QStringLiteral("index.html"), 10000);

    // Without an index page, Index does nothing.
    QTemporaryDir empty;
    // Only the program folder changes. load builds its paths from the fixture folder, so
    // other.html still opens while the index cannot be found.
    kv::setProgramFolderForTesting(empty.path());
    QVERIFY(load(QStringLiteral("other.html")));
    m_main->IndexBtnClick();
    QTest::qWait(300);
    QCOMPARE(shownFile(), QStringLiteral("other.html"));
    kv::setProgramFolderForTesting(m_dir.path());
}

void TestInfoBrowser::indexButtonFollowsTitle_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("indexEnabled");
    // The search for "index" respects letter case. "Fixture index" contains it and turns the
    // button off, "Index page" does not. Without a title the path is searched, and untitled.html
    // has no match.
    QTest::newRow("title with \"index\"") << "index.html" << false;
    QTest::newRow("title with \"Index\" only") << "other.html" << true;
    QTest::newRow("no title: the path decides") << "untitled.html" << true;
    QTest::newRow("process page") << "InjMold.html" << true;
}

void TestInfoBrowser::indexButtonFollowsTitle()
{
    QFETCH(QString, page);
    QFETCH(bool, indexEnabled);
    // Start from the opposite state so that the check sees a change.
    QVERIFY(load(indexEnabled ? QStringLiteral("index.html") : QStringLiteral("other.html")));
    QTRY_COMPARE(m_main->IndexBtn->isEnabled(), !indexEnabled);
    QVERIFY(load(page));
    QTRY_COMPARE(m_main->IndexBtn->isEnabled(), indexEnabled);
}

void TestInfoBrowser::contextMenu_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("imageUrl"); // "@" stands for the fixture folder
    QTest::addColumn<bool>("picturePathSet");
    QTest::addColumn<QString>("menu"); // "" or "picture"

    // Kind 1 is a picture and 0 anything else. A picture gets the menu only if its address leads
    // to a file that exists on disk.
    QTest::newRow("local picture") << 1 << "file://@/HTML/Images/press.png" << true << "picture";
    QTest::newRow("local picture, other case") << 1 << "file://@/html/images/PRESS.png" << true << "picture";
    QTest::newRow("picture with a space") << 1 << "file://@/HTML/Images/with%20space.png" << true << "picture";
    QTest::newRow("missing local picture") << 1 << "file://@/HTML/Images/none.png" << false << "";
    QTest::newRow("remote picture") << 1 << "http://example.invalid/press.png" << false << "";
    QTest::newRow("picture made by the page") << 1 << "data:image/png;base64,AAAA" << false << "";
    QTest::newRow("link or empty space") << 0 << "" << false << "";
}

void TestInfoBrowser::contextMenu()
{
    QFETCH(int, kind);
    QFETCH(QString, imageUrl);
    QFETCH(bool, picturePathSet);
    QFETCH(QString, menu);
    writePicture(html(QStringLiteral("Images/with space.png")), QSize(20, 20));
    closePopups();

    // A stale value, so that rows without a picture prove the handler clears the field and does
    // not merely leave it alone.
    m_main->FPicturePath = QStringLiteral("left over from an earlier menu");
    bool handled = false;
    const QUrl url(QString(imageUrl).replace(QLatin1Char('@'), m_dir.path()));
    m_main->EWBShowContextMenu(kind, m_main->mapToGlobal(QPoint(100, 100)), url, &handled);
    QVERIFY(handled);

    if (picturePathSet) {
        // Checked first because canonicalFilePath is empty for a missing file, and two empty paths
        // would compare as equal.
        QVERIFY(kv::fileExists(m_main->FPicturePath));
        QCOMPARE(QFileInfo(m_main->FPicturePath).canonicalFilePath(),
                 QFileInfo(kv::resolveCaseInsensitive(url.toLocalFile())).canonicalFilePath());
    } else {
        QVERIFY(m_main->FPicturePath.isEmpty());
    }
    QWidget* shown = visiblePopup();
    if (menu.isEmpty())
        QVERIFY(!shown);
    else
        QCOMPARE(shown, m_main->PicPopUp);
    closePopups();
}

void TestInfoBrowser::rightClick_data()
{
    QTest::addColumn<QString>("element"); // clicked at its centre; empty: blank page space
    QTest::addColumn<bool>("selectFirst");
    QTest::addColumn<QString>("menu"); // "", "picture" or "browser"
    QTest::newRow("picture of the page") << "pic" << false << "picture";
    QTest::newRow("selected text") << "t" << true << "browser";
    QTest::newRow("empty space") << "" << false << "";
}

void TestInfoBrowser::rightClick()
{
    QFETCH(QString, element);
    QFETCH(bool, selectFirst);
    QFETCH(QString, menu);
    QVERIFY(load(QStringLiteral("start.html")));
    closePopups();
    // The default point lies 20 pixels in from the bottom right corner, clear of the short text
    // and the picture at the top left of start.html.
    QPoint at(m_main->EWB->width() - 20, m_main->EWB->height() - 20);
    if (!element.isEmpty()) {
        // The rectangle is measured from the visible page area in page pixels. It serves directly
        // as a widget position, which holds at a zoom factor of 1.
        const QVariantList centre = js(QStringLiteral(
            "(function(){var r=document.getElementById('%1').getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2];})()").arg(element)).toList();
        QCOMPARE(centre.size(), 2);
        at = QPoint(int(centre[0].toDouble()), int(centre[1].toDouble()));
    }
    if (selectFirst)
        js(QStringLiteral("getSelection().selectAllChildren(document.getElementById('%1'))").arg(element));
    // The web view takes mouse and key input through a child widget, which it names as its focus
    // proxy. Events sent to the view itself would not reach the page.
    QWidget* target = m_main->EWB->focusProxy() ? m_main->EWB->focusProxy() : m_main->EWB;
    m_main->FPicturePath = QStringLiteral("left over");
    QTest::mousePress(target, Qt::RightButton, {}, at);
    QTest::mouseRelease(target, Qt::RightButton, {}, at);
    if (menu.isEmpty()) {
        // The cleared path shows that the handler has run. Only after that does it make sense to
        // wait a little and find no menu.
        QTRY_VERIFY(m_main->FPicturePath.isEmpty());
        QTest::qWait(300);
        QVERIFY(!visiblePopup());
    } else if (menu == QLatin1String("picture")) {
        QTRY_COMPARE_WITH_TIMEOUT(visiblePopup(), static_cast<QWidget*>(m_main->PicPopUp), 10000);
        QCOMPARE(QFileInfo(m_main->FPicturePath).fileName(), QStringLiteral("press.png"));
        // The page names the folder "images", the disk "Images": the picture still shows.
        QCOMPARE(js(QStringLiteral("document.getElementById('pic').naturalWidth")).toInt(), 800);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(visiblePopup(), 10000);
        QVERIFY(visiblePopup() != m_main->PicPopUp);
        QVERIFY(m_main->FPicturePath.isEmpty());
        // The browser's own menu for a selection offers copying it.
        QVERIFY(visiblePopup()->actions().contains(m_main->EWB->pageAction(QWebEnginePage::Copy)));
    }
    closePopups();
}

void TestInfoBrowser::textSize()
{
    QVERIFY(load(QStringLiteral("start.html")));
    auto fontPx = [this] {
        // If the script gives no answer this turns into 0, which is why the checks below first ask
        // for a size above zero.
        return js(QStringLiteral("parseFloat(getComputedStyle(document.getElementById('t')).fontSize)")).toDouble();
    };
    m_main->size0Click(m_main->Size0);
    QCOMPARE(m_main->FFontSize, 0);
    QTRY_VERIFY(fontPx() > 0);
    const double smallest = fontPx();
    m_main->size0Click(m_main->Size4);
    QCOMPARE(m_main->FFontSize, 4);
    // Only growth is checked, since the exact pixel sizes depend on the browser's settings. The
    // new size may reach the page a little later, hence the retry.
    QTRY_VERIFY(fontPx() > smallest);

    // Opening the menu marks exactly the item of the current level.
    m_main->FontBtnClick();
    const QList<QAction*> items{m_main->Size0, m_main->Size1, m_main->Size2, m_main->Size3, m_main->Size4};
    for (QAction* item : items)
        QCOMPARE(item->isChecked(), item == m_main->Size4);
    // A level outside 0..4 marks none.
    m_main->FFontSize = 7;
    m_main->FontBtnClick();
    for (QAction* item : items)
        QVERIFY(!item->isChecked());
    // Puts the middle level back, so that later tests do not run with the largest text.
    m_main->size0Click(m_main->Size2);
}

void TestInfoBrowser::copyTextCopiesWholePageAndLeavesNoSelection_data()
{
    QTest::addColumn<bool>("byShortcut");
    QTest::addColumn<QString>("menuDismissedBy");
    QTest::newRow("Copy command") << false << QString();
    QTest::newRow("Ctrl+C in the page") << true << QString();
    // The browser's own selection menu, closed without choosing anything, must not leave the
    // page unable to copy.
    QTest::newRow("Copy after the selection menu closed with Esc") << false << QStringLiteral("esc");
    QTest::newRow("Copy after the selection menu closed by a click elsewhere") << false << QStringLiteral("click");
    QTest::newRow("Ctrl+C after the selection menu closed with Esc") << true << QStringLiteral("esc");
}

void TestInfoBrowser::copyTextCopiesWholePageAndLeavesNoSelection()
{
    QFETCH(bool, byShortcut);
    QFETCH(QString, menuDismissedBy);
    QVERIFY(load(QStringLiteral("start.html")));
    closePopups();
    QWidget* view = m_main->EWB->focusProxy() ? m_main->EWB->focusProxy() : m_main->EWB;
    m_main->activateWindow();
    view->setFocus();
    // Only "Beta" selected.
    js(QStringLiteral("(function(){var t=document.getElementById('t').firstChild;var r=document.createRange();"
                      "r.setStart(t,6);r.setEnd(t,10);var s=getSelection();s.removeAllRanges();s.addRange(r);})()"));
    QCOMPARE(js(QStringLiteral("getSelection().toString()")).toString(), QStringLiteral("Beta"));
    if (!menuDismissedBy.isEmpty()) {
        // The right click has to fall on the selected word itself for the browser to offer its
        // selection menu, so the centre is taken from the range and not from the paragraph.
        const QVariantList centre = js(QStringLiteral(
            "(function(){var r=getSelection().getRangeAt(0).getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2];})()")).toList();
        QCOMPARE(centre.size(), 2);
        const QPoint at(int(centre[0].toDouble()), int(centre[1].toDouble()));
        QTest::mousePress(view, Qt::RightButton, {}, at);
        QTest::mouseRelease(view, Qt::RightButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(visiblePopup(), 10000);
        QWidget* menu = visiblePopup();
        if (menuDismissedBy == QLatin1String("esc")) {
            QTest::keyClick(menu, Qt::Key_Escape);
        } else {
            // A click outside a popup menu closes it; the click lands nowhere else.
            const QPoint outside = menu->mapFromGlobal(m_main->mapToGlobal(QPoint(2, 2)));
            QTest::mouseClick(menu, Qt::LeftButton, {}, outside);
        }
        QTRY_VERIFY(!visiblePopup());
    }
    // A marker that the copy must replace. Without it the text left by the previous row would
    // satisfy the check at once.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    if (byShortcut)
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    else
        m_main->CopyTextClick();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::clipboard()->text().contains(QLatin1String("Alpha Beta Gamma")), 10000);
    QTRY_COMPARE(js(QStringLiteral("getSelection().toString()")).toString(), QString());
}

void TestInfoBrowser::copyPicture()
{
    QClipboard* clipboard = QApplication::clipboard();
    m_main->FPicturePath = html(QStringLiteral("Images/press.png"));
    clipboard->clear();
    m_main->CopyImage1Click();
    QCOMPARE(clipboard->image().size(), QSize(800, 600));

    // A picture that has gone since the menu opened: nothing happens.
    clipboard->setText(QStringLiteral("keep"));
    m_main->FPicturePath = html(QStringLiteral("Images/gone.png"));
    m_main->CopyImage1Click();
    QCOMPARE(clipboard->text(), QStringLiteral("keep"));

    // A file that is no picture fails with a message and leaves the clipboard alone.
    m_main->FPicturePath = html(QStringLiteral("Images/broken.png"));
    // The error is thrown out of the handler and not swallowed there, so whoever calls
    // CopyImage1Click has to be ready for it.
    QVERIFY_THROWS_EXCEPTION(kv::Error, m_main->CopyImage1Click());
    QCOMPARE(clipboard->text(), QStringLiteral("keep"));
}

void TestInfoBrowser::printPreview()
{
    // A page of several sheets, with a word too long for any line.
    QString body = QStringLiteral("<p>%1</p>").arg(QString(400, QLatin1Char('W')));
    for (int i = 0; i < 120; ++i)
        body += QStringLiteral("<p>Paragraph %1 of a long page about extrusion.</p>").arg(i);
    writeFile(html(QStringLiteral("long.html")), page(QStringLiteral("Long page"), body));
    QVERIFY(load(QStringLiteral("long.html")));

    m_main->PrintHTML1Click();
    // The click returns before the preview is ready. Until then the job is found through the
    // window it belongs to, and the next checks depend on catching it in that state.
    kv::PrintJob* job = kv::PrintJob::pendingFor(m_main.get());
    QVERIFY(job);
    // The wait is shown; a second request brings the same print forward.
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QVERIFY(!m_main->statusBar()->currentMessage().isEmpty());
    m_main->PrintHTML1Click();
    QCOMPARE(m_main->findChildren<kv::PrintJob*>().size(), 1);

    // The same job must come back, not a new one. By now the busy cursor and the status message
    // have to be gone.
    QCOMPARE(waitForPrintPreview(m_main.get()), job);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(m_main->statusBar()->currentMessage().isEmpty());
    const PrintedPages printed = printFromPreview(job);
    QVERIFY2(printed.previewPages > 1, qPrintable(QString::number(printed.previewPages)));
    QCOMPARE(printed.texts.size(), printed.previewPages);
    const QString address = m_main->EWB->url().toDisplayString();
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (int p = 0; p < printed.texts.size(); ++p) {
        const QString text = printed.texts[p];
        for (const QString& expected : {QStringLiteral("Long page"),
                                        QStringLiteral("Page %1 of %2").arg(p + 1).arg(printed.previewPages),
                                        date})
            QVERIFY2(text.contains(expected), qPrintable(expected + " not in: " + text));
        // A long address may be shortened in the middle to fit; its two ends stay.
        QVERIFY2(text.contains(address.left(12)) && text.contains(address.right(9)), qPrintable(text));
        QVERIFY2(!inkInRightMargin(printed.pictures[p]), qPrintable(QString::number(p)));
    }
    // The page's own text is on the paper, not only the header and footer.
    QVERIFY(inkInsideMargins(printed.pictures[0]) > 100);
    QVERIFY(inkInsideMargins(printed.firstOnScreen, printed.screenDpi) > 100);

    // Closing the preview ends the print.
    job->dialog()->close();
    // Retried, because the job may end only after control is back in the event loop.
    QTRY_VERIFY(!kv::PrintJob::pendingFor(m_main.get()));

    // Nothing loaded: no preview.
    QSignalSpy done(m_main->EWB, &QWebEngineView::loadFinished);
    m_main->EWB->setUrl(QUrl(QStringLiteral("about:blank")));
    QVERIFY(done.wait(10000));
    m_main->PrintHTML1Click();
    QVERIFY(!kv::PrintJob::pendingFor(m_main.get()));
}

void TestInfoBrowser::installedPagesShowTheirPictures_data()
{
    QTest::addColumn<QString>("page");
    // The macro must be a string literal, since it is joined to the folder name at compile time.
    // Every HTML file directly in that folder becomes a row of its own, named after the file.
    const QDir pages(QStringLiteral(KV_PROGRAM_DIR "/HTML"));
    for (const QString& p : pages.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(p)) << pages.filePath(p);
}

void TestInfoBrowser::installedPagesShowTheirPictures()
{
    QFETCH(QString, page);
    QSignalSpy done(m_main->EWB, &QWebEngineView::loadFinished);
    // load cannot be used here: it builds its paths within the fixture folder, while these rows
    // hold full paths to the installed pages.
    m_main->EWB->NavigateToPath(page);
    QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty() && done.last().at(0).toBool()
                                         && m_main->EWB->url().toLocalFile() == page; }, 15000));
    // Every picture decoded, and the style sheet applied (its heading colour is not black).
    const QVariantList state = js(QStringLiteral(
        "[Array.from(document.images).filter(i => !(i.complete && i.naturalWidth > 0)).map(i => i.src).join(' '),"
        " getComputedStyle(document.querySelector('h1')).color]")).toList();
    QCOMPARE(state.size(), 2);
    QVERIFY2(state[0].toString().isEmpty(), qPrintable(QStringLiteral("not shown: ") + state[0].toString()));
    QVERIFY(state[1].toString() != QLatin1String("rgb(0, 0, 0)"));
}

// Runs the slots in the order of their declaration, with initTestCase first and cleanupTestCase
// last. The moc include below is needed because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestInfoBrowser)
#include "tst_info_browser.moc"
