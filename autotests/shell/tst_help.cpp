// The help file as the build compiles it, its reader, and the help window on contents and index.

#include "platform/Errors.h"
#include "platform/HelpChm.h"
#include "platform/HelpRouter.h"
#include "platform/HelpWindow.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace kv;

namespace {
// KV_PROGRAM_DIR has to expand to a string literal, since the compiler pastes it to the rest of
// the path. The tests read the built help from there, so the help must be compiled before they
// run.
const QString kHelpFile = QStringLiteral(KV_PROGRAM_DIR "/Help/Kelvora.chm");

// Walks depth first, putting an entry's own topics before those of its children. It appends to out
// without clearing it, so one list can gather the contents and then the index; duplicates stay in.
void collectLocals(const QList<HelpEntry>& entries, QStringList& out)
{
    for (const HelpEntry& e : entries) {
        out += e.locals;
        collectLocals(e.children, out);
    }
}
} // namespace

// QtTest runs the private slots in order of declaration, and a slot whose name ends in _data
// supplies the rows for its namesake. Tests that need a ChmFile or a router make their own, so
// none relies on what an earlier one left behind.
class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void sitemap_data();
    void sitemap();
    void builtFileHasContentsAndIndex();
    void everyEntryOpensAStoredTopic();
    void missingOrDamagedFile();
    void routerOpensContentsAndIndex();
};

void TestHelp::sitemap_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("shape"); // name[locals](children) ...

    QTest::newRow("nested")
        << QByteArray("<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"A\"><param name=\"Local\" value=\"a.html\"></OBJECT>"
                      "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"A1\"><param name=\"Local\" value=\"a1.html\"></OBJECT></UL>"
                      "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"B\"><param name=\"Local\" value=\"b.html\"></OBJECT></UL>")
        << "A[a.html](A1[a1.html]) B[b.html]";
    QTest::newRow("lower case, single quotes, entities, two topics")
        << QByteArray("<ul><li><object type='text/sitemap'><param name='name' value='Tom &amp; Jerry'>"
                      "<param name='local' value='t.html'><param name='Local' value='j.html'></object></ul>")
        << "Tom & Jerry[t.html,j.html]";
    // An entry needs a name to be kept: the one with only a Local is dropped, while K has no topic
    // and still appears as K[].
    QTest::newRow("properties object and unnamed entries skipped")
        << QByteArray("<OBJECT type=\"text/site properties\"><param name=\"Name\" value=\"X\"></OBJECT>"
                      "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Local\" value=\"n.html\"></OBJECT>"
                      "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"K\"></OBJECT></UL>")
        << "K[]";
    // The two closing tags with nothing open are ignored. Of the three opening ones the first is
    // the top level, and each further one needs a parent, which gives the two nameless entries
    // around Deep.
    QTest::newRow("unbalanced lists do not crash")
        << QByteArray("</UL></UL><UL><UL><UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Deep\"></OBJECT>")
        << "[]([](Deep[]))"; // lists without their entry hang under an empty one
    // The length is given because the data starts with a zero byte; measured as a C string it
    // would be empty.
    QTest::newRow("not a sitemap") << QByteArray("\x00\xff garbage <<<>>>", 17) << "";
}

// Writes a tree as one line, so that a row can state it as text and a failed comparison prints
// both trees. Brackets appear even without topics, parentheses only around children, and an empty
// list gives an empty string.
static QString shapeOf(const QList<HelpEntry>& entries)
{
    QStringList parts;
    for (const HelpEntry& e : entries) {
        QString s = e.name + QLatin1Char('[') + e.locals.join(QLatin1Char(',')) + QLatin1Char(']');
        if (!e.children.isEmpty())
            s += QLatin1Char('(') + shapeOf(e.children) + QLatin1Char(')');
        parts << s;
    }
    return parts.join(QLatin1Char(' '));
}

void TestHelp::sitemap()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, shape);
    QCOMPARE(shapeOf(parseSitemap(html)), shape);
}

void TestHelp::builtFileHasContentsAndIndex()
{
    ChmFile chm;
    QVERIFY2(chm.open(kHelpFile), qPrintable(kHelpFile));
    QCOMPARE(chm.contentsFile(), QStringLiteral("Kelvora.hhc"));
    QCOMPARE(chm.indexFile(), QStringLiteral("Kelvora.hhk"));
    QCOMPARE(chm.defaultTopic(), QStringLiteral("welcome.html"));
    QVERIFY(chm.files().contains(QStringLiteral("/CSHelp.txt")));

    const QList<HelpEntry> contents = chm.contents();
    QVERIFY(contents.size() >= 5);
    QCOMPARE(contents.first().name, QStringLiteral("Welcome to Kelvora"));
    // Every window, menu and toolbar has its topic.
    QStringList titles;
    // A lambda cannot call itself through an auto variable, so the recursion goes through a
    // std::function captured by reference.
    std::function<void(const QList<HelpEntry>&)> walk = [&](const QList<HelpEntry>& list) {
        for (const HelpEntry& e : list) {
            titles << e.name;
            walk(e.children);
        }
    };
    walk(contents);
    for (const char* t : {"The main window", "The information toolbar", "The animation toolbar", "The picture viewer",
                          "File menu", "Edit menu", "Toolbars menu", "Tests menu", "Appearance menu", "Help menu",
                          "The test window", "The About window"})
        QVERIFY2(titles.contains(QLatin1String(t)), t);

    const QList<HelpEntry> index = chm.index();
    QVERIFY(index.size() > 30);
    const auto full = std::find_if(index.begin(), index.end(), [](const HelpEntry& e) { return e.name == QLatin1String("Full screen"); });
    // Checked first because the next line reads through the iterator.
    QVERIFY(full != index.end());
    QCOMPARE(full->locals, QStringList{QStringLiteral("animation.html#fullscreen")});
}

void TestHelp::everyEntryOpensAStoredTopic()
{
    ChmFile chm;
    QVERIFY(chm.open(kHelpFile));
    QStringList locals;
    collectLocals(chm.contents(), locals);
    collectLocals(chm.index(), locals);
    const QStringList stored = chm.files();
    for (QString local : locals) {
        // Files are stored without fragments, so animation.html#fullscreen is looked up as
        // animation.html.
        local = local.section(QLatin1Char('#'), 0, 0);
        QVERIFY2(stored.contains(QLatin1Char('/') + local), qPrintable(local));
        QByteArray bytes;
        QVERIFY(chm.read(local, bytes));
        QVERIFY(bytes.contains("<h1>"));
    }
}

// One reader goes through both failed opens and is then queried: after a failure it has to act as
// empty, with no contents and no readable topic.
void TestHelp::missingOrDamagedFile()
{
    ChmFile chm;
    QVERIFY(!chm.open(QStringLiteral("/nonexistent/Kelvora.chm")));
    QTemporaryFile junk;
    QVERIFY(junk.open());
    junk.write(QByteArray(4096, 'j'));
    // Closing flushes the bytes to disk for the reader; the file itself stays until junk is
    // destroyed.
    junk.close();
    QVERIFY(!chm.open(junk.fileName()));
    QVERIFY(chm.contents().isEmpty());
    QByteArray bytes;
    QVERIFY(!chm.read(QStringLiteral("/welcome.html"), bytes));
}

void TestHelp::routerOpensContentsAndIndex()
{
    THelpRouter router;
    router.helpType = THelpRouter::htHTMLhelp;
    router.SetHelpFile(kHelpFile);
    QVERIFY(router.HtmlHelpAvailable());

    router.ShowContents();
    THelpWindow* w = router.window();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->tabs()->currentIndex(), int(THelpWindow::ContentsTab));
    QCOMPARE(w->contentsTree()->topLevelItem(0)->text(0), QStringLiteral("Welcome to Kelvora"));
    // The fragment has to survive the turn from topic name to address, or the page would open at
    // its top.
    QCOMPARE(w->topicUrl(QStringLiteral("animation.html#fullscreen")).fragment(), QStringLiteral("fullscreen"));
    QVERIFY(QFile::exists(w->topicUrl(QStringLiteral("animation.html")).toLocalFile()));

    router.HelpKeyword(QString());
    QCOMPARE(router.window(), w); // one window, turned to its index
    QCOMPARE(w->tabs()->currentIndex(), int(THelpWindow::IndexTab));
    QVERIFY(w->keywordList()->count() > 30);
    QCOMPARE(w->searchField()->text(), QString());

    // The keyword has 604 characters, 4 from "step" and 600 added, and the search field holds 511
    // of them.
    router.HelpKeyword(QStringLiteral("step") + QString(600, QLatin1Char('x')));
    QCOMPARE(w->searchField()->text().size(), 511);
    w->searchField()->setText(QStringLiteral("ful"));
    QCOMPARE(w->keywordList()->currentItem()->text(), QStringLiteral("Full screen"));

    THelpRouter broken;
    broken.helpType = THelpRouter::htHTMLhelp;
    // Naming a missing file raises nothing yet; the error is expected only when the contents are
    // asked for.
    broken.SetHelpFile(QStringLiteral("/nonexistent/Kelvora.chm"));
    using HelpFailure = kv::Error;
    QVERIFY_THROWS_EXCEPTION(HelpFailure, broken.ShowContents());
}

// This main creates the application object that the window and its widgets need.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
