// The About window: version text, the framed picture, the layout and its two actions.

#include "about/AboutFrame.h"
#include "about/MakerInfo.h"
#include "about/VersionInfo.h"
#include "about/uAbout.h"
#include "platform/ErrorBox.h"
#include "platform/PictureWidget.h"
#include "platform/ProgramFiles.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {
// Filled by the error sink and read by the tests. It is a namespace variable because the sink is a
// plain function that cannot carry state of its own. init() empties it, so each count covers one
// test only.
QStringList g_errors;
void collectError(const QString&, const QString& text) { g_errors << text; }
} // namespace

// Stands in for the web browser: while it is registered as the handler for a URL scheme,
// QDesktopServices passes the URL here and nothing is opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by name through the meta-object, so it must stay a slot and its name must match the
    // string given to setUrlHandler in linkAndOk().
    void open(const QUrl& url) { urls << url; }
};

// QtTest runs init() and cleanup() around every data row as well as every plain test, so each row
// starts with no collected errors and an empty program folder. A test must write its files into
// that folder before it makes the window, because the window loads its picture while being
// constructed.
class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void formatFileVersion_data();
    void formatFileVersion();
    void fileVersionOfFiles_data();
    void fileVersionOfFiles();
    void frame_data();
    void frame();
    void windowShowsVersionAndFramedSplash();
    void missingOrBrokenSplash();
    void linkAndOk();

private:
    QTemporaryDir m_folder;
};

void TestAbout::init()
{
    g_errors.clear();
    kv::setErrorBoxSink(collectError);
    kv::setProgramFolderForTesting(m_folder.path());
}

void TestAbout::cleanup()
{
    // removeRecursively() deletes the folder itself too, so it is made again at the same path;
    // otherwise the next test could not create files in it.
    QDir(m_folder.path()).removeRecursively();
    QDir().mkpath(m_folder.path());
}

void TestAbout::formatFileVersion_data()
{
    QTest::addColumn<quint32>("ms");
    QTest::addColumn<quint32>("ls");
    QTest::addColumn<QString>("text");
    // Each 32-bit value holds two numbers, high half first: 0x00030000 gives 3 and 0, 0x00010003
    // gives 1 and 3.
    QTest::newRow("3.0.1.3") << quint32(0x00030000) << quint32(0x00010003) << "3.0.1.3";
    QTest::newRow("halves of 65535 are unsigned") << quint32(0xFFFFFFFF) << quint32(0xFFFF0000) << "65535.65535.65535.0";
    QTest::newRow("zero") << quint32(0) << quint32(0) << "0.0.0.0";
    QTest::newRow("high bit of a low half") << quint32(0x00018000) << quint32(0x80000001) << "1.32768.32768.1";
}

void TestAbout::formatFileVersion()
{
    QFETCH(quint32, ms);
    QFETCH(quint32, ls);
    QFETCH(QString, text);
    QCOMPARE(FormatFileVersion(ms, ls), text);
}

void TestAbout::fileVersionOfFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // "<missing>" for no file
    QTest::addColumn<QString>("expected");

    // Starts from the program's own block, so everything but the versions stays as the program has
    // it, and returns its raw bytes. The product version of 9.9 makes a reader that takes the
    // wrong field fail visibly.
    auto block = [](quint32 ms, quint32 ls) {
        kv::FixedFileInfo info = kv::programVersionInfo();
        info.dwFileVersionMS = ms;
        info.dwFileVersionLS = ls;
        info.dwProductVersionMS = 0x00090009; // the product version is not the one shown
        return QByteArray(reinterpret_cast<const char*>(&info), sizeof info);
    };
    QTest::newRow("missing file") << QByteArray("<missing>") << "";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("no version block") << QByteArray("just some bytes of a program") << "";
    // The block starts at offset 1000 and 50 bytes follow it, so it has to be found by searching,
    // not at a fixed place.
    QTest::newRow("block inside a file") << QByteArray(1000, 'x') + block(0x00030000, 0x00010003) + QByteArray(50, 'y') << "3.0.1.3";
    // Only the first 24 bytes of the block are left at the end of the file; an incomplete block
    // must give an empty text, not a version.
    QTest::newRow("cut-off block") << QByteArray(10, 'x') + block(0x00030000, 0x00010003).left(24) << "";
}

void TestAbout::fileVersionOfFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString path = m_folder.filePath(QStringLiteral("program.bin"));
    if (content != "<missing>") {
        // The file object lives only in this branch, so it is flushed and closed before the
        // version is read below.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QCOMPARE(GetFileVersionString(path), expected);
}

void TestAbout::frame_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("white");
    QTest::addColumn<QList<QPoint>>("grey");
    QTest::addColumn<QList<QPoint>>("kept");

    // The bands are 10 pixels wide, so the picture survives from x 10 to 519 and y 10 to 342. The
    // points sit on both sides of those edges, and the bottom row, 352, is grey across its full
    // width.
    QTest::newRow("530 x 353")
        << QSize(530, 353)
        << QList<QPoint>{{0, 0}, {529, 0}, {5, 200}, {9, 100}, {520, 100}, {529, 100}, {200, 9}, {200, 343}, {200, 351}}
        << QList<QPoint>{{0, 352}, {265, 352}, {529, 352}}
        << QList<QPoint>{{10, 10}, {519, 10}, {10, 342}, {519, 342}, {265, 176}};
    // The two side bands overlap here and cover the whole width, so no picture pixel is kept.
    QTest::newRow("narrower than 20") << QSize(15, 40)
        << QList<QPoint>{{0, 0}, {14, 20}, {7, 20}, {7, 38}} << QList<QPoint>{{0, 39}, {14, 39}} << QList<QPoint>{};
    // The only row is also the last one, so grey wins over white.
    QTest::newRow("one pixel") << QSize(1, 1) << QList<QPoint>{} << QList<QPoint>{{0, 0}} << QList<QPoint>{};
}

void TestAbout::frame()
{
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, white);
    QFETCH(QList<QPoint>, grey);
    QFETCH(QList<QPoint>, kept);
    // Differs from both frame colours, so any pixel that no longer has it was covered by the
    // frame.
    const QRgb picture = qRgba(10, 120, 200, 255);
    QImage img(size, QImage::Format_RGB32); // not yet 32-bit ARGB: the frame converts it
    img.fill(picture);
    kv::frameAboutPicture(img);
    QCOMPARE(img.format(), QImage::Format_ARGB32);
    QCOMPARE(img.size(), size);
    for (const QPoint& p : white)
        QCOMPARE(img.pixel(p), qRgba(255, 255, 255, 255));
    for (const QPoint& p : grey)
        QCOMPARE(img.pixel(p), qRgba(127, 127, 127, 255));
    for (const QPoint& p : kept)
        QCOMPARE(img.pixel(p), picture);
    // Count what the frame covered: the bands and nothing else.
    int framed = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            framed += img.pixel(x, y) != picture;
    // For 530 x 353 the inside is 510 x 333, which leaves 17260 framed pixels. The clamp to 0
    // matters for small pictures: at 1 x 1 the unclamped sides, -19 each, would multiply to 361
    // and make the expected count negative.
    const int innerW = qMax(0, size.width() - 20), innerH = qMax(0, size.height() - 20);
    QCOMPARE(framed, size.width() * size.height() - innerW * innerH);
}

void TestAbout::windowShowsVersionAndFramedSplash()
{
    // The letter case of this path differs from the one in missingOrBrokenSplash(); the window has
    // to find the picture under both spellings, even where file names are case-sensitive.
    QDir(m_folder.path()).mkpath(QStringLiteral("html/IMAGES"));
    QImage splash(530, 353, QImage::Format_RGB32);
    splash.fill(qRgb(0, 128, 0));
    QVERIFY(splash.save(m_folder.filePath(QStringLiteral("html/IMAGES/splash.PNG"))));

    TAboutFrm about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.size(), QSize(530, 425));
    const QString version = QStringLiteral("%1.%2.%3.0").arg(KV_VERSION_MAJOR).arg(KV_VERSION_MINOR).arg(KV_VERSION_PATCH);
    // The test program carries the same version block as the program.
    QCOMPARE(about.VersionLabel->text(), QStringLiteral("version ") + version);
    QCOMPARE(about.VersionLabel->pos(), QPoint(434, 359));
    // The whole version text fits in the label.
    QVERIFY(about.VersionLabel->fontMetrics().horizontalAdvance(about.VersionLabel->text()) <= about.VersionLabel->width());
    // right() is the last column inside the label, so it must be strictly less than the window's
    // width.
    QVERIFY(about.VersionLabel->geometry().right() < about.width());
    QCOMPARE(about.Label1->geometry(), QRect(8, 359, 162, 22));
    QCOMPARE(about.Label4->geometry(), QRect(8, 379, 194, 38));
    QCOMPARE(about.SpeedButton1->geometry(), QRect(429, 384, 93, 33));
    QCOMPARE(about.Label4->text(), QStringLiteral("Tel. %1\nFax %2").arg(kv::makerTelephone(), kv::makerFax()));

    const QImage& shown = about.Pic->Bitmap();
    QCOMPARE(shown.size(), QSize(530, 353));
    QCOMPARE(shown.pixel(0, 0), qRgba(255, 255, 255, 255));
    QCOMPARE(shown.pixel(100, 352), qRgba(127, 127, 127, 255));
    // The first pixel inside the 10-pixel bands still has the splash colour, which shows that the
    // picture was framed and not scaled.
    QCOMPARE(shown.pixel(10, 10), qRgba(0, 128, 0, 255));
    QCOMPARE(about.Pic->geometry().topLeft(), QPoint(0, 0));
    QVERIFY(g_errors.isEmpty());
}

void TestAbout::missingOrBrokenSplash()
{
    {
        // A picture that is absent is no error: the window opens with an empty picture and reports
        // nothing.
        TAboutFrm about; // no picture at all
        QVERIFY(about.Pic->BitmapEmpty());
        QVERIFY(about.VersionLabel->text().startsWith(QStringLiteral("version ")));
        QVERIFY(g_errors.isEmpty());
    }
    QDir(m_folder.path()).mkpath(QStringLiteral("HTML/images"));
    QFile f(m_folder.filePath(QStringLiteral("HTML/images/Splash.png")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A correct PNG signature followed by text: the file is found but cannot be decoded, which
    // must give exactly one message.
    f.write("\x89PNG\r\n\x1a\n but not really");
    f.close();
    TAboutFrm about; // reported, and the window is still there to show
    QCOMPARE(g_errors.size(), 1);
    QVERIFY(about.Pic->BitmapEmpty());
    QVERIFY(about.VersionLabel->text().startsWith(QStringLiteral("version ")));
}

void TestAbout::linkAndOk()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    TAboutFrm about;
    QTest::mouseClick(about.Label1, Qt::LeftButton);
    // Unregistered before the first check, because a failing QCOMPARE returns at once and would
    // leave the handler pointing at a destroyed local object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(catcher.urls, QList<QUrl>{kv::makerPageUrl()});
    QCOMPARE(kv::makerPageUrl().path(), QStringLiteral("/main.htm"));
    QCOMPARE(kv::makerPageUrl().host(), kv::makerWebAddress());

    // exec() blocks in its own event loop, so the click is queued beforehand and runs once that
    // loop starts. Without it the dialog would never close.
    QTimer::singleShot(0, &about, [&] { about.SpeedButton1->click(); });
    QCOMPARE(about.exec(), int(QDialog::Accepted));
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
