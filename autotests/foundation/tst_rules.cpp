// The computed rules of the foundation: catalogue, address helpers, splash fit, error-box text,
// rounding, the case-insensitive resolver and the resampler.
#include "info/ProcessCatalogue.h"
#include "info/html_FileUtils.h"
#include "platform/ErrorBox.h"
#include "platform/Lanczos.h"
#include "platform/PageBands.h"
#include "platform/ProgramFiles.h"
#include "platform/Rounding.h"
#include "shell/SplashFit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// QtTest runs a slot once for each row that the slot of the same name with _data has set up. The
// functions under test are mostly plain calculations, so no window is needed.
class TestRules : public QObject {
    Q_OBJECT
private slots:
    // current is the process already selected. It comes back unchanged when the page names no
    // process, which is why several rows use a current other than 0.
    void processOfPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("expected");
        QTest::newRow("lower") << "extrude.html" << 0 << 1;
        QTest::newRow("mixed") << "Extrude.HTML" << 0 << 1;
        // One slash at the very start is skipped, unlike the inner slash in a row further down.
        QTest::newRow("leading slash") << "/extrude.html" << 0 << 1;
        // The fragment is cut off before the name is compared; a query, as in a later row, is not.
        QTest::newRow("fragment") << "extrude.html#top" << 0 << 1;
        // The name starts after the last backslash or colon, leaving injmold.html, which is
        // process 2.
        QTest::newRow("backslash path") << "C:\\App\\HTML\\injmold.html" << 0 << 2;
        QTest::newRow("colon") << "x:blowmold.html" << 0 << 3;
        // A page that is found replaces the current process: 3 becomes 8.
        QTest::newRow("stripbnd") << "stripbnd.html" << 3 << 8;
        QTest::newRow("rotmold") << "rotmold.html" << 0 << 7;
        QTest::newRow("index keeps current") << "index.html" << 4 << 4;
        QTest::newRow("empty keeps current") << "" << 0 << 0;
        // Cutting at the hash leaves an empty name, which is treated like the empty page.
        QTest::newRow("lone hash") << "#" << 5 << 5;
        // The whole name has to match: neither a shortened extension nor extra text before or
        // after it is accepted.
        QTest::newRow("no prefix match") << "EXTRUDE.HTM" << 0 << 0;
        QTest::newRow("no query") << "EXTRUDE.HTML?X=1" << 0 << 0;
        QTest::newRow("no suffix match") << "MY_EXTRUDE.HTML" << 0 << 0;
        // "/" is not a separator for the page name itself.
        QTest::newRow("slash inside") << "HTML/extrude.html" << 6 << 6;
        // Only a..z are upper-cased: a dotless i must not turn into I.
        QTest::newRow("non-ascii") << QString::fromUtf8("cal\u0131nder.html") << 2 << 2;
    }
    void processOfPage()
    {
        QFETCH(QString, page);
        QFETCH(int, current);
        QFETCH(int, expected);
        QCOMPARE(kv::processOfPage(page, current), expected);
    }

    void catalogueRows()
    {
        // Process numbers run from 1 to 8; anything outside gives a null entry, so callers must
        // test the pointer before using it.
        QVERIFY(!kv::processEntry(0));
        QVERIFY(!kv::processEntry(9));
        QVERIFY(!kv::processEntry(-1));
        // Number of step hints for processes 1 to 8, with process n at index n - 1. Processes 1
        // and 6 have none, and none has more than five, which is the number of step buttons in the
        // main window.
        const int steps[] = {0, 5, 4, 5, 4, 0, 3, 3};
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(int(kv::processEntry(n)->stepHints.size()), steps[n - 1]);
        // The catalogue keeps movie paths with backslashes. They are turned into real paths
        // elsewhere, as the start-up test of MovieFileOfProcess shows.
        QCOMPARE(QLatin1String(kv::processEntry(8)->movie), QLatin1String("Flash\\LineBend.swf"));
        QCOMPARE(QLatin1String(kv::processEntry(7)->movie), QLatin1String("Flash\\RotnMould.swf"));
        QCOMPARE(kv::processEntry(2)->stepHints.at(4), QStringLiteral("Open the mould"));
    }

    void urlToFilePath_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        // The prefix is recognised in any letter case and removed, %20 becomes a space and slashes
        // become backslashes.
        QTest::newRow("file url") << "FILE:///C:/My%20Pictures/moulds/a.jpg" << "C:\\My Pictures\\moulds\\a.jpg";
        // Another scheme stays in the text, but its slashes are still turned.
        QTest::newRow("other scheme") << "http://x/y z" << "http:\\\\x\\y z";
        QTest::newRow("only first file:///") << "file:///a/file:///b" << "a\\file:\\\\\\b";
        // %20 is the only escape decoded. In %2520 the characters %20 do not occur in sequence, so
        // it stays whole.
        QTest::newRow("no other escapes") << "file:///a%21b%20%2520" << "a%21b %2520";
        QTest::newRow("empty") << "" << "";
    }
    void urlToFilePath()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(UrlToFilePath(address), expected);
    }

    void urlLastElement_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        // Slash, backslash and colon all count as separators here, but not equally: if there is a
        // slash, only the last slash decides and backslashes after it remain part of the result.
        QTest::newRow("url") << "file:///C:/App/HTML/extrude.html" << "extrude.html";
        QTest::newRow("path") << "C:\\App\\HTML\\extrude.html" << "extrude.html";
        // Nothing follows the last separator, so the result is empty rather than the folder name.
        QTest::newRow("trailing slash") << "C:/App/HTML/" << "";
        QTest::newRow("slash wins over backslash") << "a\\b/c\\d" << "c\\d";
        QTest::newRow("colon") << "x:y" << "y";
        QTest::newRow("bare") << "name" << "name";
    }
    void urlLastElement()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(UrlLastElement(address), expected);
    }

    void splashFit_data()
    {
        // A bitmap wider than the pane is scaled to the pane width less 10, but to no less than 1
        // pixel. In the tiny pane 8 - 10 would be negative, so the width is 1; the height
        // 1*350/500 = 0.7 rounds to 1, and centring gives left (8 - 1) div 2 = 3 and top (100 - 1)
        // div 2 = 49.
        QTest::addColumn<QSize>("pane");
        QTest::addColumn<QSize>("bitmap");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<bool>("scaled");
        // Exactly as wide as the pane: natural size, centred, no margin.
        QTest::newRow("equal width") << QSize(500, 400) << QSize(500, 350) << QRect(0, 25, 500, 350) << false;
        // One pixel wider: scaled to the pane width less 10, 5 pixels from the left.
        // h = 491*350/502 = 342.3 -> 342; top = (400-342) div 2 = 29.
        QTest::newRow("one wider") << QSize(501, 400) << QSize(502, 350) << QRect(5, 29, 491, 342) << true;
        // Odd height difference: the extra pixel goes below.
        QTest::newRow("odd diff") << QSize(600, 401) << QSize(500, 350) << QRect(50, 25, 500, 350) << false;
        // Taller than the pane: moved up by half the overflow, rounded toward zero.
        QTest::newRow("overflow") << QSize(600, 300) << QSize(500, 351) << QRect(50, -25, 500, 351) << false;
        // Banker's rounding of the height: 290*5/4 = 362.5 -> 362 (even).
        QTest::newRow("half to even") << QSize(300, 400) << QSize(400, 500) << QRect(5, 19, 290, 362) << true;
        // 294*5/4 = 367.5 -> 368 (even).
        QTest::newRow("half up to even") << QSize(304, 400) << QSize(400, 500) << QRect(5, 16, 294, 368) << true;
        // A pane too narrow for the margin still gives a valid picture.
        QTest::newRow("tiny pane") << QSize(8, 100) << QSize(500, 350) << QRect(3, 49, 1, 1) << true;
    }
    void splashFit()
    {
        QFETCH(QSize, pane);
        QFETCH(QSize, bitmap);
        QFETCH(QRect, bounds);
        QFETCH(bool, scaled);
        const kv::SplashPlacement p = kv::fitSplash(pane.width(), pane.height(), bitmap.width(), bitmap.height());
        QCOMPARE(p.bounds, bounds);
        QCOMPARE(p.scaled, scaled);
        // The two flags are opposites: a picture at natural size is auto-sized, a scaled one is
        // not.
        QCOMPARE(p.autoSize, !scaled);
    }

    // A full stop is added when the last character sorts after the full stop in character order.
    // Comma (44) and exclamation mark (33) come before it (46) and are left alone, while slash
    // (47), digits and letters come after it and get one.
    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "No file" << "No file.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("exclamation sorts before") << "Stop!" << "Stop!";
        QTest::newRow("digit sorts after") << "Line 3" << "Line 3.";
        QTest::newRow("slash sorts after") << "a/" << "a/.";
        QTest::newRow("comma sorts before") << "a," << "a,";
        // There is no last character to compare, so an empty message stays empty.
        QTest::newRow("empty") << "" << "";
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(kv::errorBoxText(message), shown);
    }

    // guarded runs the action and returns true, or catches the exception, reports its text and
    // returns false. The reported text passes through the full stop rule, so "oops" arrives as
    // "oops.".
    void guardedCatchesEverything()
    {
        // Static so that the sink lambda can reach it without a capture; for the same reason it is
        // cleared by hand.
        static QStringList shown;
        shown.clear();
        kv::setErrorBoxSink([](const QString&, const QString& text) { shown << text; });
        QVERIFY(!kv::guarded(nullptr, [] { throw kv::Error(QStringLiteral("Bad bank")); }));
        QVERIFY(!kv::guarded(nullptr, [] { throw std::runtime_error("oops"); }));
        QVERIFY(kv::guarded(nullptr, [] {}));
        // Comes before the comparison so that the sink is removed even when the comparison fails.
        kv::setErrorBoxSink(nullptr);
        // Two entries for three calls: the action that did not throw reports nothing.
        QCOMPARE(shown, QStringList({QStringLiteral("Bad bank."), QStringLiteral("oops.")}));
    }

    // &b splits the text into pieces. One piece goes left, two go left and right, three fill left,
    // centre and right. The other codes are replaced by the title (&w), address (&u), short or
    // long date (&d, &D), page number (&p) and page count (&P).
    void pageBands_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("expected"); // left, centre, right
        // Built with the default locale because the date format depends on the machine that runs
        // the test.
        const QString date = QLocale().toString(QDate(2024, 3, 9), QLocale::ShortFormat);
        QTest::newRow("header") << "&w&bPage &p of &P" << 2 << QStringList{"Extrusion", "", "Page 2 of 7"};
        QTest::newRow("footer") << "&u&b&d" << 1 << QStringList{"file:///p/x.html", "", date};
        QTest::newRow("one piece") << "&w" << 1 << QStringList{"Extrusion", "", ""};
        QTest::newRow("three pieces") << "&p&b&w&b&P" << 3 << QStringList{"3", "Extrusion", "7"};
        // The fourth piece has no place of its own, so "c" and "d" are joined on the right without
        // the separator.
        QTest::newRow("fourth piece joins the right") << "a&bb&bc&bd" << 1 << QStringList{"a", "b", "cd"};
        // A doubled ampersand gives one; an ampersand before a space or at the end of the text is
        // kept as written.
        QTest::newRow("ampersands") << "A && B & C&" << 1 << QStringList{"A & B & C&", "", ""};
        // An unknown code is kept with its ampersand and does not disturb the code after it.
        QTest::newRow("not a code") << "&x&w" << 1 << QStringList{"&xExtrusion", "", ""};
        QTest::newRow("long date") << "&D" << 1
                                   << QStringList{QLocale().toString(QDate(2024, 3, 9), QLocale::LongFormat), "", ""};
        QTest::newRow("empty") << "" << 1 << QStringList{"", "", ""};
    }
    void pageBands()
    {
        QFETCH(QString, codes);
        QFETCH(int, page);
        QFETCH(QStringList, expected);
        const kv::PrintSubject subject{QStringLiteral("Extrusion"), QStringLiteral("file:///p/x.html"),
                                       QDate(2024, 3, 9)};
        // The page count is 7 for every row; only the page number varies.
        const kv::PageBand band = kv::expandPageBand(codes, subject, page, 7);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE((QStringList{band.left, band.centre, band.right}), expected);
    }

    // Exact halves go to the even neighbour on both sides of zero: 2.5 gives 2 and 3.5 gives 4.
    // Values just beside a half go to the nearest number, so 2.4999 gives 2 and 2.5001 gives 3.
    // The splash heights above depend on the same rule.
    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qlonglong>("expected");
        QTest::newRow("2.5") << 2.5 << 2LL;
        QTest::newRow("3.5") << 3.5 << 4LL;
        QTest::newRow("-2.5") << -2.5 << -2LL;
        QTest::newRow("-3.5") << -3.5 << -4LL;
        QTest::newRow("2.4999") << 2.4999 << 2LL;
        QTest::newRow("2.5001") << 2.5001 << 3LL;
    }
    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(qlonglong, expected);
        QCOMPARE(kv::roundHalfEven(value), expected);
    }

    // The file is created with mixed letter case and then asked for in other spellings. The result
    // has to carry the spelling on disk, not the one asked for, and both kinds of slash must work.
    void resolverIgnoresLetterCase()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("HTML/images")));
        QFile f(dir.path() + QStringLiteral("/HTML/images/Mould.PNG"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // An empty file is enough, since only its name and existence are tested.
        f.close();
        kv::setProgramFolderForTesting(dir.path());
        const QString real = dir.path() + QStringLiteral("/HTML/images/Mould.PNG");
        QCOMPARE(kv::programFile(QStringLiteral("html\\IMAGES\\mould.png")), real);
        QCOMPARE(kv::programFile(QStringLiteral("Html/Images/MOULD.png")), real);
        QVERIFY(kv::fileExists(kv::programFile(QStringLiteral("html\\images\\mould.png"))));
        // Missing parts are kept as written; a folder is not a file.
        QCOMPARE(kv::programFile(QStringLiteral("html\\Missing\\x.png")),
                 dir.path() + QStringLiteral("/HTML/Missing/x.png"));
        QVERIFY(!kv::fileExists(kv::programFile(QStringLiteral("html\\images"))));
        // A trailing separator survives, so a folder path can be extended by appending a file
        // name.
        QCOMPARE(kv::programFile(QStringLiteral("html\\")), dir.path() + QStringLiteral("/HTML/"));
        // Addresses the browser reports and the Windows-style helper text reach the same file.
        QCOMPARE(kv::urlToNativePath(QUrl::fromLocalFile(dir.path() + QStringLiteral("/html/images/MOULD.png"))), real);
        QCOMPARE(kv::urlToNativePath(UrlToFilePath(QUrl::fromLocalFile(dir.path() + QStringLiteral("/html/images/mould.png")).toString())), real);
        // Drops the temporary folder, which is deleted when dir goes out of scope.
        kv::setProgramFolderForTesting(QString());
    }

    // The filter weights have to sum to one for every output pixel, also at the borders where the
    // filter reaches outside the image; otherwise a flat colour would drift. One target shrinks
    // the picture and the other enlarges it.
    void lanczosKeepsFlatColourAndSize()
    {
        QImage flat(40, 30, QImage::Format_ARGB32);
        flat.fill(QColor(200, 100, 50));
        for (QSize target : {QSize(17, 13), QSize(90, 70)}) {
            const QImage out = kv::lanczosResize(flat, target);
            QCOMPARE(out.size(), target);
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    QCOMPARE(QColor(out.pixel(x, y)), QColor(200, 100, 50));
        }
        // An empty target size or a null source gives a null image.
        QVERIFY(kv::lanczosResize(flat, QSize(0, 5)).isNull());
        QVERIFY(kv::lanczosResize(QImage(), QSize(5, 5)).isNull());
    }

    // The step lies between source columns 31 and 32, so after halving it lies between output
    // columns 15 and 16. Columns 13 and 18, whose centres are 2.5 pixels from it on either side,
    // must already be almost pure black and white, with ringing held to 3 levels.
    void lanczosKeepsEdgesSharperThanBox()
    {
        // A black/white step halved: the Lanczos result keeps a steeper edge than plain averaging.
        QImage step(64, 4, QImage::Format_ARGB32);
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 4; ++y)
                step.setPixel(x, y, x < 32 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        const QImage out = kv::lanczosResize(step, QSize(32, 2));
        QVERIFY(qRed(out.pixel(13, 0)) <= 3);
        QVERIFY(qRed(out.pixel(18, 0)) >= 252);
        QVERIFY(qRed(out.pixel(15, 0)) < qRed(out.pixel(16, 0)));
    }
};

// No GUI application is created; QImage works in memory without one.
QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
