// The installed information pages: every link leads to an existing page, anchor or picture,
// every picture can be decoded, and each process of the catalogue has its illustrated page.
#include "info/PictureLink.h"
#include "info/ProcessCatalogue.h"
#include "info/html_FileUtils.h"
#include "platform/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file. Callers rely on
// that: an empty page fails its test, and an empty link target fails the anchor check.
QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString htmlDir() { return kv::programFile(QStringLiteral("HTML\\")); }

// Attribute values of href and src, in document order, with the attribute's name.
QList<QPair<QString, QString>> links(const QString& html)
{
    // Only double-quoted values are found, so a link has to be written that way to be checked. The
    // value may be empty.
    static const QRegularExpression attr(QStringLiteral("\\b(href|src)\\s*=\\s*\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    QList<QPair<QString, QString>> out;
    for (auto it = attr.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The pattern ignores letter case, so the attribute name is lowered here and callers can
        // compare it with "href" and "src". The value keeps its case.
        out.append({m.captured(1).toLower(), m.captured(2)});
    }
    return out;
}

// A plain, case-sensitive text search: the page must contain exactly id="..." in double quotes. An
// anchor made with a name attribute does not count.
bool hasId(const QString& html, const QString& id)
{
    return html.contains(QStringLiteral("id=\"%1\"").arg(id));
}

// Empty when the file is a picture with pixels; else what is wrong with it.
QString pictureFault(const QString& path)
{
    if (!kv::fileExists(path))
        return QStringLiteral("missing");
    QImageReader reader(kv::resolveCaseInsensitive(path));
    // Reads the pixels, not just the header, so a file with a good header and undecodable data is
    // also reported.
    const QImage image = reader.read();
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return QStringLiteral("not a picture: ") + reader.errorString();
    return QString();
}

} // namespace

// Reads the installed HTML pages as plain text, pulls out their href and src values with one
// pattern and follows each value to a file on disk, so no browser is needed. One test takes every
// page in the folder, another takes the catalogue's pages one by one, and the last starts from the
// index and counts the processes it reaches. All paths hang on the program folder, which has to be
// set before the first row is built.
class TestInfoPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyLinkLeadsSomewhere_data();
    void everyLinkLeadsSomewhere();
    void everyProcessHasAnIllustratedPage_data();
    void everyProcessHasAnIllustratedPage();
    void indexLeadsToEveryProcess();
};

void TestInfoPages::initTestCase()
{
    kv::setProgramFolderForTesting(QStringLiteral(KV_PROGRAM_DIR));
    QVERIFY2(QFileInfo::exists(htmlDir() + QStringLiteral("index.html")),
             "the program folder has no pages; build the content first");
}

void TestInfoPages::everyLinkLeadsSomewhere_data()
{
    QTest::addColumn<QString>("page");
    const QStringList pages = QDir(htmlDir()).entryList({QStringLiteral("*.html"), QStringLiteral("*.htm")},
                                                        QDir::Files, QDir::Name);
    // Without a lower bound, a folder that lost most of its pages would give few rows and still
    // pass.
    QVERIFY(pages.size() >= 9);
    for (const QString& p : pages)
        QTest::newRow(qPrintable(p)) << p;
}

void TestInfoPages::everyLinkLeadsSomewhere()
{
    QFETCH(QString, page);
    const QString html = readText(htmlDir() + page);
    QVERIFY(!html.isEmpty());
    // Faults are collected rather than checked one at a time, so a single run names every broken
    // link of the page.
    QStringList faults;
    for (const auto& [attribute, value] : links(html)) {
        if (value.contains(QLatin1Char(':'))) {
            faults << value + QStringLiteral(": pages work without a network, and name no scheme");
            continue;
        }
        const QString last = UrlLastElement(value);
        // A picture link is not a file name itself and must be translated before looking on disk:
        // "$press.jpg" stands for html\images\press.jpg. This has to come before the ordinary path
        // check, which would report it missing.
        if (attribute == QLatin1String("href") && kv::isPictureLink(last)) {
            const QString file = kv::pictureLinkFile(last);
            const QString fault = file.isEmpty() ? QStringLiteral("unsafe picture name")
                                                 : pictureFault(kv::programFile(file));
            if (!fault.isEmpty())
                faults << value + QStringLiteral(": ") + fault;
            continue;
        }
        // Splits at the first '#': "a.html#b" gives target "a.html" and fragment "b", while "#b"
        // gives an empty target, which means the page itself.
        const int hash = value.indexOf(QLatin1Char('#'));
        const QString target = hash < 0 ? value : value.left(hash);
        const QString fragment = hash < 0 ? QString() : value.mid(hash + 1);
        const QString path = target.isEmpty() ? htmlDir() + page : htmlDir() + target;
        if (!kv::fileExists(path)) {
            faults << value + QStringLiteral(": missing");
            continue;
        }
        const QString suffix = QFileInfo(path).suffix().toLower();
        // A src must be a picture whatever its extension; an href is decoded only when its
        // extension says picture.
        if (attribute == QLatin1String("src") || suffix == QLatin1String("png")
            || suffix == QLatin1String("jpg") || suffix == QLatin1String("bmp")) {
            const QString fault = pictureFault(path);
            if (!fault.isEmpty())
                faults << value + QStringLiteral(": ") + fault;
        }
        if (!fragment.isEmpty() && !hasId(readText(kv::resolveCaseInsensitive(path)), fragment))
            faults << value + QStringLiteral(": no such anchor");
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
}

void TestInfoPages::everyProcessHasAnIllustratedPage_data()
{
    QTest::addColumn<int>("process");
    for (int n = 1; n <= kv::kProcessCount; ++n)
        QTest::newRow(kv::processEntry(n)->name) << n;
}

void TestInfoPages::everyProcessHasAnIllustratedPage()
{
    QFETCH(int, process);
    const QString path = htmlDir() + QLatin1String(kv::processEntry(process)->page);
    QVERIFY2(kv::fileExists(path), qPrintable(path));
    const QString html = readText(kv::resolveCaseInsensitive(path));
    // Every src counts as a picture, while picture links are counted among the href values only.
    int pictures = 0;
    int pictureLinks = 0;
    for (const auto& [attribute, value] : links(html)) {
        if (attribute == QLatin1String("src"))
            ++pictures;
        else if (kv::isPictureLink(UrlLastElement(value)))
            ++pictureLinks;
    }
    QVERIFY2(pictures >= 2, "a process page shows at least two pictures");
    QVERIFY2(pictureLinks >= 1, "a process page offers at least one enlarged picture");
    // Titles never contain "index": the Index button stays usable on the process pages.
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    const auto m = title.match(html);
    QVERIFY(m.hasMatch());
    QVERIFY(!m.captured(1).contains(QLatin1String("index")));
}

void TestInfoPages::indexLeadsToEveryProcess()
{
    const QString html = readText(htmlDir() + QStringLiteral("index.html"));
    // A set, so several links to one process count once.
    QSet<int> reached;
    for (const auto& [attribute, value] : links(html)) {
        if (attribute == QLatin1String("href"))
            reached.insert(kv::processOfPage(UrlLastElement(value), 0));
    }
    // Process numbers start at 1; 0 collects the links that lead to no process and would spoil the
    // count.
    reached.remove(0);
    QCOMPARE(reached.size(), kv::kProcessCount);
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    // A page without a title gives an empty capture and fails here too.
    QVERIFY2(title.match(html).captured(1).contains(QLatin1String("index")),
             "the index page's title disables the Index button there");
}

QTEST_GUILESS_MAIN(TestInfoPages)
#include "tst_info_pages.moc"
