// The picture viewer: its sizing rule, the picture-link rule that feeds it, and the window.
#include "info/BigPic.h"
#include "info/BigPicSize.h"
#include "info/PictureLink.h"
#include "platform/Errors.h"
#include "platform/PictureWidget.h"
#include "shell/uKVMain.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Tests the viewer from its rules up to its window. The sizing and link rules are plain functions
// driven by tables, and the window tests then feed TBigPicFrm real files from a temporary folder.
// Each of them makes a main window first, because the viewer takes its size from it, then calls
// ShowPicture and looks at the size, the bitmap and the copy action. The click test also runs the
// viewer as a modal dialog and drives it from timers.
class TestInfoViewer : public QObject {
    Q_OBJECT
private slots:
    void sizing_data();
    void sizing();
    void pictureLink_data();
    void pictureLink();
    void showsPictureSizedFromMainWindow();
    void emptyWindowForMissingOrZeroSizedPicture_data();
    void emptyWindowForMissingOrZeroSizedPicture();
    void unreadablePictureFails();
    void onlyLeftClickCloses_data();
    void onlyLeftClickCloses();
    void copyPictureCopiesFullPicture();

private:
    QString writePicture(const QString& name, QSize size);
    // Holds all fixture pictures and is deleted with the test object, so file names must differ
    // between tests that need different content.
    QTemporaryDir m_dir;
};

void TestInfoViewer::sizing_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("mainWindow");
    QTest::addColumn<float>("factor");
    QTest::addColumn<QSize>("expected");
    // The height comes first: 768 x 0.75 = 576, then the width follows from the picture's shape,
    // 800 x 576 / 600 = 768. That is within 1024, so it stands.
    QTest::newRow("4:3 limited by height") << QSize(800, 600) << QSize(1024, 768) << 0.75f << QSize(768, 576);
    // At height 576 the width would be 2000 x 576 / 500 = 2304, more than 1024. The width is then
    // cut to 1024 and the height recomputed as 500 x 1024 / 2000 = 256.
    QTest::newRow("very wide, limited by width") << QSize(2000, 500) << QSize(1024, 768) << 0.75f << QSize(1024, 256);
    QTest::newRow("tall") << QSize(300, 900) << QSize(1024, 768) << 0.75f << QSize(192, 576);
    // 766 x 0.75 = 574.5 goes to the even 574; 800 x 574 / 600 = 765.33 rounds to 765.
    QTest::newRow("half rounds to even (down)") << QSize(800, 600) << QSize(1024, 766) << 0.75f << QSize(765, 574);
    // 770 x 0.75 = 577.5 goes to the even 578.
    QTest::newRow("half rounds to even (up)") << QSize(100, 100) << QSize(1024, 770) << 0.75f << QSize(578, 578);
    // Width limit: 1000 x 150 / 700 = 214.29 -> 214.
    QTest::newRow("width limit height rounds") << QSize(700, 150) << QSize(1000, 800) << 0.75f << QSize(1000, 214);
    QTest::newRow("factor from the ini file") << QSize(800, 600) << QSize(1024, 768) << 0.5f << QSize(512, 384);
    QTest::newRow("small picture enlarged") << QSize(40, 30) << QSize(1024, 768) << 0.75f << QSize(768, 576);
    // 1024 x 576 / 576 = 1024 equals the limit, and the height stays at 576.
    QTest::newRow("exactly as wide as the window") << QSize(1024, 576) << QSize(1024, 768) << 0.75f << QSize(1024, 576);
    // With a side of 0 there is no shape to scale, so the size falls back to 491 x 326, the same
    // size the empty window has further down.
    QTest::newRow("no width: designed size") << QSize(0, 600) << QSize(1024, 768) << 0.75f << QSize(491, 326);
    QTest::newRow("no height: designed size") << QSize(600, 0) << QSize(1024, 768) << 0.75f << QSize(491, 326);
    // The width works out as 576 / 100000, which rounds to 0 and is lifted to 1.
    QTest::newRow("one pixel wide stays visible") << QSize(1, 100000) << QSize(1024, 768) << 0.75f << QSize(1, 576);
    QTest::newRow("zero factor stays visible") << QSize(800, 600) << QSize(1024, 768) << 0.0f << QSize(1, 1);
}

void TestInfoViewer::sizing()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, mainWindow);
    QFETCH(float, factor);
    QFETCH(QSize, expected);
    QCOMPARE(kv::bigPicClientSize(picture, mainWindow, factor), expected);
}

void TestInfoViewer::pictureLink_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("isLink");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "$press.jpg" << true << "html\\images\\press.jpg";
    // The '$' may stand anywhere to make a link, but it is always the first character that is cut
    // off, here the 'a'.
    QTest::newRow("first character dropped, whatever it is") << "a$b.jpg" << true << "html\\images\\$b.jpg";
    QTest::newRow("no decoding") << "$my%20pic.png" << true << "html\\images\\my%20pic.png";
    // The file name is built even when the element is no link, so a caller has to ask
    // isPictureLink first.
    QTest::newRow("page") << "extrude.html" << false << "html\\images\\xtrude.html";
    // A refused name still counts as a link but gives an empty file, so callers must test for
    // empty before using the result.
    QTest::newRow("backslash climbs out") << "$..\\..\\secret.png" << true << "";
    QTest::newRow("parent folder") << "$.." << true << "";
    QTest::newRow("this folder") << "$." << true << "";
    QTest::newRow("drive") << "$C:secret.png" << true << "";
    QTest::newRow("slash") << "$a/b.png" << true << "";
    QTest::newRow("nothing after the dollar") << "$" << true << "";
    QTest::newRow("dots inside a name are fine") << "$a..b.png" << true << "html\\images\\a..b.png";
}

void TestInfoViewer::pictureLink()
{
    QFETCH(QString, element);
    QFETCH(bool, isLink);
    QFETCH(QString, file);
    QCOMPARE(kv::isPictureLink(element), isLink);
    QCOMPARE(kv::pictureLinkFile(element), file);
}

// Draws a red line from the top left towards the bottom right on white. For 300 x 200, row 0 marks
// column 0 and row 199 marks column 298, so x stays inside the picture.
QString TestInfoViewer::writePicture(const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < size.height(); ++y)
        image.setPixel(y * size.width() / size.height(), y, qRgb(200, 30, 30));
    const QString path = m_dir.filePath(name);
    // The helper returns a value, so it cannot use QVERIFY; a failed save ends the whole run
    // instead.
    if (!image.save(path))
        qFatal("cannot write fixture picture");
    return path;
}

void TestInfoViewer::showsPictureSizedFromMainWindow()
{
    // Kept inside the offscreen screen (800 x 600) so that the platform does not move it.
    QWidget main;
    // Expected size: the picture is four times as wide as high, so any factor above 0.35 makes it
    // wider than 700. The width limit then gives 700 and 500 x 700 / 2000 = 175.
    main.setGeometry(40, 30, 700, 500);
    TBigPicFrm viewer(&main);
    viewer.ShowPicture(writePicture(QStringLiteral("wide.png"), QSize(2000, 500)));
    QCOMPARE(viewer.size(), QSize(700, 175));
    // The widget keeps the full picture; only its display is scaled.
    QCOMPARE(viewer.MagPic->Bitmap().size(), QSize(2000, 500));
    // The picture fills the client area (same aspect ratio), resampled to it.
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QCOMPARE(viewer.MagPic->PictureRect(), QRect(0, 0, 700, 175));
    QCOMPARE(viewer.MagPic->RenderedImage().size(), QSize(700, 175));
    // Opens over the middle of the main window.
    QCOMPARE(viewer.frameGeometry().center(), main.frameGeometry().center());
    QCOMPARE(viewer.windowTitle(), QStringLiteral(" "));
    QVERIFY(viewer.isModal());
}

void TestInfoViewer::emptyWindowForMissingOrZeroSizedPicture_data()
{
    QTest::addColumn<QByteArray>("content");
    // Empty content means that the test writes no file at all.
    QTest::newRow("missing") << QByteArray();
    // A BMP whose header declares a width of 0: readable header, no pixels to size from.
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[2] = 54;             // file size
    bmp[10] = 54;            // pixel data offset
    bmp[14] = 40;            // info header size
    bmp[22] = 10;            // height 10, width stays 0
    bmp[26] = 1;             // planes
    bmp[28] = 24;            // bits per pixel
    QTest::newRow("zero width bmp") << bmp;
    // A PNG whose header chunk declares a height of 0.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The explicit lengths are needed because the literals contain zero bytes, at which a plain
    // conversion would stop.
    png += QByteArray("\0\0\0\x0dIHDR", 8);
    png += QByteArray("\0\0\0\x10\0\0\0\0\x08\x02\0\0\0", 13);
    png += QByteArray(4, '\0'); // checksum
    QTest::newRow("zero height png") << png;
}

void TestInfoViewer::emptyWindowForMissingOrZeroSizedPicture()
{
    QFETCH(QByteArray, content);
    // The row's tag goes into the name, so no row finds a file left by another.
    const QString path = m_dir.filePath(QStringLiteral("empty-%1.bmp").arg(QTest::currentDataTag()).replace(' ', '-'));
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file closes at the end of this block, so its bytes are on disk before the viewer
        // reads them.
        f.write(content);
    }
    QWidget main;
    main.resize(1024, 768);
    TBigPicFrm viewer(&main);
    viewer.ShowPicture(path); // must not throw
    QCOMPARE(viewer.size(), QSize(491, 326));
    QVERIFY(viewer.MagPic->BitmapEmpty());
    QVERIFY(!viewer.CopyPic1->isEnabled());
}

void TestInfoViewer::unreadablePictureFails()
{
    const QString path = m_dir.filePath(QStringLiteral("broken.png"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Starts like a PNG but cannot be decoded. Unlike a missing or zero-sized picture, which
    // quietly gives an empty window, this must throw.
    f.write("\x89PNG\r\n\x1a\nthis is not really a picture");
    f.close();
    QWidget main;
    main.resize(1024, 768);
    TBigPicFrm viewer(&main);
    QVERIFY_THROWS_EXCEPTION(kv::Error, viewer.ShowPicture(path));
}

void TestInfoViewer::onlyLeftClickCloses_data()
{
    QTest::addColumn<bool>("withPicture");
    QTest::newRow("empty window") << false;
    QTest::newRow("picture") << true;
}

void TestInfoViewer::onlyLeftClickCloses()
{
    QFETCH(bool, withPicture);
    QWidget main;
    main.resize(800, 600);
    TBigPicFrm viewer(&main);
    viewer.ShowPicture(withPicture ? writePicture(QStringLiteral("click.png"), QSize(60, 40))
                                   : m_dir.filePath(QStringLiteral("not-there.png")));
    bool menuShown = false;
    // exec() below blocks, so the clicks are queued beforehand and run inside its event loop.
    QTimer::singleShot(0, &viewer, [&] {
        QTest::mouseClick(viewer.MagPic, Qt::MiddleButton);
        QTest::mouseClick(viewer.MagPic, Qt::RightButton);
        // The context menu request is an event of its own, so it is sent explicitly after the
        // right click.
        QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, QPoint(5, 5), viewer.MagPic->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewer.MagPic, &menuRequest);
        // A failure here leaves only the lambda; the viewer then stays open until the timer below
        // rejects it.
        QVERIFY(viewer.isVisible());
        // The menu offers copying only when there is a picture to copy.
        menuShown = viewer.TBXPopupMenu1->isVisible();
        viewer.TBXPopupMenu1->close();
        QTest::mouseClick(viewer.MagPic, Qt::LeftButton);
    });
    // Rejecting makes exec() return something other than Accepted, so a viewer that ignored the
    // left click fails the comparison.
    QTimer::singleShot(5000, &viewer, [&] { viewer.reject(); }); // never hang the suite
    QCOMPARE(viewer.exec(), int(QDialog::Accepted));
    QCOMPARE(menuShown, withPicture);
}

void TestInfoViewer::copyPictureCopiesFullPicture()
{
    QWidget main;
    main.resize(640, 480);
    TBigPicFrm viewer(&main);
    viewer.ShowPicture(writePicture(QStringLiteral("copy.png"), QSize(300, 200)));
    QVERIFY(viewer.CopyPic1->isEnabled());
    // Cleared first, so an image left by something else cannot pass for the copy.
    QApplication::clipboard()->clear();
    viewer.CopyPic1->trigger();
    const QImage copied = QApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(300, 200));
    // Row 0 of the fixture is red in column 0 only, so these two pixels show that the content was
    // copied and not just the size.
    QCOMPARE(copied.pixel(0, 0), qRgb(200, 30, 30));
    QCOMPARE(copied.pixel(299, 0), qRgb(255, 255, 255));
}

QTEST_MAIN(TestInfoViewer)
#include "tst_info_viewer.moc"
