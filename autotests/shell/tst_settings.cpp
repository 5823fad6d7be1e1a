// The six remembered values: what a stored key restores, what exit writes back, and the ini
// value of the picture viewer's height.

#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/Skins.h"
#include "shell/ShellSettings.h"

#include <QFile>
#include <climits>
#include <QTemporaryDir>
#include <QtTest>

using namespace kv;

namespace {

// The full path with its root, as RegHive takes it; the TRegistry check further down opens the
// same key without the root.
const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvex\\Kelvora");
// The window's bounds before loading. Rows that restore no position expect exactly this rectangle
// afterwards, and a short stored position takes its missing edges from it.
const QRect kStartBounds(10, 20, 631, 512);

// Applies what LoadSettings restores the way the main window does, and remembers it.
struct RecordingSink : SettingsSink {
    // These starting values are what a row expects when nothing usable is stored. The skin is the
    // exception, since it is not kept in the sink.
    QString textBackground = QStringLiteral("#FFFFFF");
    int fontSize = 2;
    bool bottom = false;
    bool large = false;
    QRect bounds = kStartBounds;
    void setTextBackground(const QString& v) override { textBackground = v; }
    void setFontSize(int v) override { fontSize = v; }
    void moveToolbarsToBottom() override { bottom = true; }
    // The skin is global state rather than a field here, so the tests read it back with
    // currentSkinName() and set a known skin before they load.
    void setSkinByName(const QString& n) override { applySkin(n); }
    void checkLargeButtons() override { large = true; }
    QRect currentOuterBounds() const override { return bounds; }
    void setOuterBounds(const QRect& r) override { bounds = r; }
    // Two screens side by side, the second lower: 1280x1024 and 1024x768.
    QList<QRect> screenGeometries() const override { return {QRect(0, 0, 1280, 1024), QRect(1280, 256, 1024, 768)}; }
};

using Values = QList<RegValue>;

// Takes the four edges, not a width and height: pos(1400, 300, 2200, 900) is a window 800 wide and
// 600 high.
RegValue pos(qint32 l, qint32 t, qint32 r, qint32 b)
{
    return RegValue::binary(QStringLiteral("position"), packPosition({l, t, r, b}));
}

// Overwrites path with a hive that holds the one key. An empty list still creates the key, which
// is what separates the "empty key" row from "first run". The file is flushed and closed when f
// goes out of scope, so a caller can load it straight afterwards.
void writeHive(const QString& path, const Values& values)
{
    RegHive hive;
    RegKey& k = hive.ensure(kKey);
    for (const RegValue& v : values)
        k.set(v);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(formatRegFile(hive));
}

} // namespace

// QTest keeps column values as meta-types, so the list type has to be declared. The macro must
// stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Values)

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void saveWritesSixValuesInOrder();
    void saveThenLoadRestoresEverything();
    void saveWithoutKeyWritesNothing();
    void iniMaxHeight_data();
    void iniMaxHeight();
};

// A row gives the stored contents, then the state expected in the sink and the skin, then what
// loadSettings returns and reports. The result is true just in the rows where a stored position is
// applied. Restoring other values leaves it false, so it tells the caller whether the window has
// been placed.
void TestSettings::load_data()
{
    QTest::addColumn<bool>("haveKey");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("textBackground");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("bottom");
    QTest::addColumn<QString>("skin");
    QTest::addColumn<bool>("large");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("problems"); // "value: message; ..."

    const auto dw = [](const char* n, quint32 v) { return RegValue::dword(QString::fromLatin1(n), v); };
    const auto sz = [](const char* n, const char* v) { return RegValue::string(QString::fromLatin1(n), QString::fromLatin1(v)); };

    // load() sets the skin "Default" beforehand, so "Office 2007 Blue" here shows that
    // loadSettings applies its own default skin even when there is no key.
    QTest::newRow("first run") << false << Values{} << "#FFFFFF" << 2 << false << "Office 2007 Blue" << false << kStartBounds << false << "";
    QTest::newRow("key without position")
        << true << Values{dw("zoom", 4), sz("textbgnd", "#EEEEEE"), dw("TBTop", 1), sz("Skin", "Xito"), dw("Large", 0)}
        << "#EEEEEE" << 4 << false << "Xito" << false << kStartBounds << false << "";
    QTest::newRow("empty key") << true << Values{} << "#FFFFFF" << 2 << false << "Office 2007 Blue" << false << kStartBounds << false << "";
    // Zero moves the toolbars down; the rows with 1 and 5 show that a nonzero number leaves them
    // where they are.
    QTest::newRow("TBTop 0") << true << Values{dw("TBTop", 0)} << "#FFFFFF" << 2 << true << "Office 2007 Blue" << false << kStartBounds << false << "";
    QTest::newRow("TBTop 5") << true << Values{dw("TBTop", 5)} << "#FFFFFF" << 2 << false << "Office 2007 Blue" << false << kStartBounds << false << "";
    QTest::newRow("Large 1") << true << Values{dw("Large", 1)} << "#FFFFFF" << 2 << false << "Office 2007 Blue" << true << kStartBounds << false << "";
    // The name is matched without regard to case, and the current skin then reports its own
    // spelling, not the stored one.
    QTest::newRow("skin in other case") << true << Values{sz("Skin", "oFFICE 2003")} << "#FFFFFF" << 2 << false << "Office 2003" << false << kStartBounds << false << "";
    // A stored name that matches no skin ends in "Default", not in the "Office 2007 Blue" used
    // when the value is absent.
    QTest::newRow("unknown skin") << true << Values{sz("Skin", "Nonesuch")} << "#FFFFFF" << 2 << false << "Default" << false << kStartBounds << false << "";
    QTest::newRow("zoom 7 kept as read") << true << Values{dw("zoom", 7)} << "#FFFFFF" << 7 << false << "Office 2007 Blue" << false << kStartBounds << false << "";
    QTest::newRow("textbgnd expandable, not expanded")
        << true << Values{RegValue::string(QStringLiteral("textbgnd"), QStringLiteral("%BG%"), REG_EXPAND_SZ)}
        << "%BG%" << 2 << false << "Office 2007 Blue" << false << kStartBounds << false << "";
    // The width is 800 - (-200) = 1000 and the height 600 - (-100) = 700. Part of the window lies
    // on the first screen, so the rectangle is kept as stored and not pushed back inside.
    QTest::newRow("position partly off the screens")
        << true << Values{pos(-200, -100, 800, 600)} << "#FFFFFF" << 2 << false << "Office 2007 Blue" << false
        << QRect(-200, -100, 1000, 700) << true << "";
    // The second screen spans x 1280 to 2304 and y 256 to 1024, so this window lies wholly on it
    // and does not touch the first.
    QTest::newRow("position on the second screen")
        << true << Values{pos(1400, 300, 2200, 900)} << "#FFFFFF" << 2 << false << "Office 2007 Blue" << false
        << QRect(1400, 300, 800, 600) << true << "";
    // Eight bytes hold just Left 5 and Top 7. Right and Bottom come from the current bounds, 10 +
    // 631 = 641 and 20 + 512 = 532, which gives a size of 636 by 525.
    QTest::newRow("short position fills leading fields")
        << true << Values{RegValue::binary(QStringLiteral("position"), QByteArray::fromHex("0500000007000000"))}
        << "#FFFFFF" << 2 << false << "Office 2007 Blue" << false
        << QRect(5, 7, 10 + 631 - 5, 20 + 512 - 7) << true << "";
    // A rectangle that is no window on these screens counts as absent: the work area is used.
    QTest::newRow("position beyond every screen")
        << true << Values{pos(-1200, 5000, -200, 5600)} << "#FFFFFF" << 2 << false << "Office 2007 Blue" << false
        << kStartBounds << false << "";
    // This rectangle ends at y 200, above the second screen's top at 256, and starts right of the
    // first screen's edge at 1280. It is inside the rectangle that encloses both screens yet
    // touches neither, so a check against that enclosing rectangle would wrongly accept it.
    QTest::newRow("position in the gap below the second screen")
        << true << Values{pos(1300, 50, 1500, 200)} << "#FFFFFF" << 2 << false << "Office 2007 Blue" << false
        << kStartBounds << false << "";
    // It overlaps both screens, so overlap alone is not enough to accept a position; the size
    // counts too. The whole desktop is 2304 by 1024.
    QTest::newRow("position larger than the desktop")
        << true << Values{pos(0, 0, 100000, 100000)} << "#FFFFFF" << 2 << false << "Office 2007 Blue" << false
        << kStartBounds << false << "";
    // Right minus Left is 4294967295 here, which does not fit in a 32-bit int, so the size cannot
    // be worked out in plain int arithmetic.
    QTest::newRow("position with corners at the ends of the range")
        << true << Values{pos(INT_MIN, INT_MIN, INT_MAX, INT_MAX)} << "#FFFFFF" << 2 << false << "Office 2007 Blue"
        << false << kStartBounds << false << "";
    // The edges are swapped: 100 - 600 gives a width of -500 and 100 - 500 a height of -400.
    QTest::newRow("position with a negative size")
        << true << Values{pos(600, 500, 100, 100)} << "#FFFFFF" << 2 << false << "Office 2007 Blue" << false
        << kStartBounds << false << "";
    // A value that cannot be read keeps its default; the others are restored all the same.
    QTest::newRow("zoom as text")
        << true << Values{sz("textbgnd", "#000000"), sz("zoom", "3"), sz("Skin", "Xito")} << "#000000" << 2 << false
        << "Xito" << false << kStartBounds << false << "zoom: Invalid data type for 'zoom'";
    // The message differs from the one for zoom above. As UTF-16 with its terminator "3" takes 4
    // bytes, the size of a DWORD, while "false" takes 12 and does not fit.
    QTest::newRow("long text as TBTop")
        << true << Values{dw("zoom", 1), sz("TBTop", "false"), dw("Large", 1)} << "#FFFFFF" << 1 << false
        << "Office 2007 Blue" << true << kStartBounds << false << "TBTop: Failed to get data for 'TBTop'";
    // TBTop is still applied, and the skin falls back to the same default as when the value is
    // absent.
    QTest::newRow("skin as dword")
        << true << Values{dw("TBTop", 0), dw("Skin", 1)} << "#FFFFFF" << 2 << true << "Office 2007 Blue" << false
        << kStartBounds << false << "Skin: Invalid data type for 'Skin'";
    // A full position is four 32-bit edges, 16 bytes. Fewer bytes are accepted, as the short row
    // shows, but one too many makes the value a problem, and the window keeps its bounds.
    QTest::newRow("position of 17 bytes")
        << true << Values{dw("Large", 1), RegValue::binary(QStringLiteral("position"), QByteArray(17, 1))}
        << "#FFFFFF" << 2 << false << "Office 2007 Blue" << true << kStartBounds << false
        << "position: Invalid data type for 'position'";
    // Both problems are reported from a single load, and the good textbgnd beside them still
    // reaches the sink.
    QTest::newRow("two bad values")
        << true << Values{sz("zoom", "4"), sz("textbgnd", "#ABCDEF"), sz("position", "0,0,100,100")} << "#ABCDEF" << 2
        << false << "Office 2007 Blue" << false << kStartBounds << false
        << "zoom: Invalid data type for 'zoom'; position: Invalid data type for 'position'";
}

void TestSettings::load()
{
    // QFETCH finds a column by the variable's name and type at run time, so these must match
    // load_data() exactly.
    QFETCH(bool, haveKey);
    QFETCH(Values, values);
    QFETCH(QString, textBackground);
    QFETCH(int, fontSize);
    QFETCH(bool, bottom);
    QFETCH(QString, skin);
    QFETCH(bool, large);
    QFETCH(QRect, bounds);
    QFETCH(bool, result);
    QFETCH(QString, problems);

    // The previous row may have left another skin behind. Starting from "Default" makes any other
    // expected skin the work of this load.
    applySkin(QStringLiteral("Default"));
    // A new folder for each row, removed at the end of it, so that no row finds the file of an
    // earlier one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelvora.reg"));
    if (haveKey)
        writeHive(path, values);

    RecordingSink sink;
    QList<SettingsProblem> found;
    const bool got = loadSettings(sink, path, &found);
    QStringList described;
    for (const SettingsProblem& p : found)
        described << p.value + QStringLiteral(": ") + p.message;
    // Compared before the values, so that an unexpected problem shows its message rather than just
    // a wrong setting. With no problems the joined text is empty.
    QCOMPARE(described.join(QStringLiteral("; ")), problems);
    // The text is built just for a non-empty list, as the check below reads found.first().
    if (!found.isEmpty()) {
        // The user learns where the bad value is: the settings file and the value's name.
        const QString text = settingsProblemText(found, path);
        QVERIFY(text.startsWith(found.first().message));
        QVERIFY(text.contains(path));
        for (const SettingsProblem& p : found)
            QVERIFY(text.contains(QStringLiteral("Value: ") + p.value));
    }
    QCOMPARE(got, result);
    QCOMPARE(sink.textBackground, textBackground);
    QCOMPARE(sink.fontSize, fontSize);
    QCOMPARE(sink.bottom, bottom);
    QCOMPARE(currentSkinName(), skin);
    QCOMPARE(sink.large, large);
    QCOMPARE(sink.bounds, bounds);
    QCOMPARE(QFile::exists(path), haveKey); // reading never creates the key
}

void TestSettings::saveWritesSixValuesInOrder()
{
    QTemporaryDir dir;
    // The folder cfg does not exist yet in the new temporary folder; saveSettings has to create it
    // before it can write.
    const QString path = dir.filePath(QStringLiteral("cfg/Kelvora.reg"));
    SavedSettings s;
    s.fontSize = 7;
    s.textBackground = QStringLiteral("#FFFFFF");
    s.toolbarsTop = false;
    s.skin = QStringLiteral("Office 2003");
    s.large = true;
    // The negative left edge checks that coordinates are stored signed. The stored right edge is
    // one past the last column, 993, whereas QRect::right() would give 992.
    s.outerBounds = QRect(-8, 3, 1001, 700);
    saveSettings(s, path);

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is parsed directly instead of going through loadSettings, so that the order, the
    // types and the raw bytes can be checked.
    const RegHive hive = parseRegFile(f.readAll());
    const RegKey* k = hive.find(kKey);
    QVERIFY(k);
    QStringList names;
    QList<quint32> types;
    for (const RegValue& v : k->values) {
        names << v.name;
        types << v.type;
    }
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    QCOMPARE(names, (QStringList{"zoom", "textbgnd", "TBTop", "Skin", "Large", "position"}));
    QCOMPARE(types, (QList<quint32>{REG_DWORD, REG_SZ, REG_DWORD, REG_SZ, REG_DWORD, REG_BINARY}));
    QCOMPARE(k->find(QStringLiteral("zoom"))->data, QByteArray::fromHex("07000000"));
    QCOMPARE(k->find(QStringLiteral("TBTop"))->data, QByteArray::fromHex("00000000"));
    QCOMPARE(k->find(QStringLiteral("Large"))->data, QByteArray::fromHex("01000000"));
    QCOMPARE(regStringFromBytes(k->find(QStringLiteral("Skin"))->data), QStringLiteral("Office 2003"));
    // Left -8, Top 3, Right -8 + 1001 = 993, Bottom 3 + 700 = 703, little-endian.
    QCOMPARE(k->find(QStringLiteral("position"))->data,
             QByteArray::fromHex("f8ffffff" "03000000" "e1030000" "bf020000"));
}

void TestSettings::saveThenLoadRestoresEverything()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelvora.reg"));
    // An unrelated value in the key survives the save.
    writeHive(path, {RegValue::string(QStringLiteral("note"), QStringLiteral("kept"))});
    // "Human" can then be current at the end only if loading applies it; saving gets the name as
    // plain data.
    applySkin(QStringLiteral("Default"));
    // Each field differs from what RecordingSink starts with, so a value that was not restored
    // shows up. The first false is toolbarsTop, which has to come back as the toolbars moved to
    // the bottom.
    SavedSettings s{3, QStringLiteral("#123456"), false, QStringLiteral("Human"), true, QRect(40, 50, 800, 600)};
    saveSettings(s, path);

    RecordingSink sink;
    QVERIFY(loadSettings(sink, path));
    QCOMPARE(sink.fontSize, 3);
    QCOMPARE(sink.textBackground, QStringLiteral("#123456"));
    QVERIFY(sink.bottom);
    QCOMPARE(currentSkinName(), QStringLiteral("Human"));
    QVERIFY(sink.large);
    QCOMPARE(sink.bounds, QRect(40, 50, 800, 600));
    // The sink has no place for the unrelated value, so it is read through the registry interface,
    // with a path relative to HKEY_CURRENT_USER.
    TRegistry reg(KEY_READ, path);
    QVERIFY(reg.OpenKeyReadOnly(QStringLiteral("Software\\Tarvex\\Kelvora")));
    QCOMPARE(reg.ReadString(QStringLiteral("note")), QStringLiteral("kept"));
}

void TestSettings::saveWithoutKeyWritesNothing()
{
    // The folder cannot be made (a file stands where it should be): no key, nothing written,
    // and no error.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("cfg")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The call has to return normally; an exception here would fail the test.
    saveSettings(SavedSettings{}, dir.filePath(QStringLiteral("cfg/Kelvora.reg")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cfg/Kelvora.reg"))));
}

// Three outcomes are told apart: the value passed in, 0.6, stays when the key is absent or its
// number unusable; text that is no number in the locale gives 0.75; anything else gives the number
// itself.
void TestSettings::iniMaxHeight_data()
{
    QTest::addColumn<QString>("ini"); // "" for no file
    QTest::addColumn<QString>("locale");
    QTest::addColumn<float>("expected");
    QTest::newRow("no file") << "" << "de_DE" << 0.6f;
    QTest::newRow("no key") << "[zoom]\nother=1\n" << "en_GB" << 0.6f;
    // In German the point is a group separator and the comma the decimal sign, so "0.5" is not
    // read as a half.
    QTest::newRow("point under comma locale") << "[zoom]\nmaxheight=0.5\n" << "de_DE" << 0.75f;
    QTest::newRow("comma under comma locale") << "[zoom]\nmaxheight=0,5\n" << "de_DE" << 0.5f;
    QTest::newRow("point under point locale") << "[zoom]\nmaxheight=0.5\n" << "en_GB" << 0.5f;
    // Section and key are found regardless of case, and blanks around the key and the value are
    // dropped, as is the carriage return.
    QTest::newRow("case and blanks") << "[ZOOM]\r\n  MaxHeight = 0.9 \r\n" << "en_US" << 0.9f;
    // A key with nothing after it is present, so it gives 0.75 and not the 0.6 of a missing key.
    QTest::newRow("empty text") << "[zoom]\nmaxheight=\n" << "en_US" << 0.75f;
    // Group separators are refused even where the locale writes them; the text does not become
    // 1000.5.
    QTest::newRow("group separator") << "[zoom]\nmaxheight=1,000.5\n" << "en_US" << 0.75f;
    QTest::newRow("above one is allowed") << "[zoom]\nmaxheight=1.5\n" << "en_US" << 1.5f;
    // Values that can size no picture count as absent.
    QTest::newRow("negative") << "[zoom]\nmaxheight=-2.5e1\n" << "en_US" << 0.6f;
    QTest::newRow("zero") << "[zoom]\nmaxheight=0\n" << "en_US" << 0.6f;
    // The text is taken as a number, or the result would be 0.75, but no picture can be sized by
    // it.
    QTest::newRow("not a number") << "[zoom]\nmaxheight=nan\n" << "en_US" << 0.6f;
    // The largest float is about 3.4e38, so this number fits a double but not the float returned.
    QTest::newRow("beyond a float") << "[zoom]\nmaxheight=1e300\n" << "en_US" << 0.6f;
}

void TestSettings::iniMaxHeight()
{
    QFETCH(QString, ini);
    QFETCH(QString, locale);
    QFETCH(float, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kelvora.ini"));
    // An empty column leaves the file out altogether. The inner scope closes f, so the text is on
    // disk before it is read.
    if (!ini.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
    }
    // 0.6 stands for a value set before: it stays unless the file holds the key.
    QCOMPARE(maxPictureHeightFromIni(path, 0.6f, QLocale(locale)), expected);
}

// No windows are needed, as RecordingSink stands in for the main window, so a core application
// without a display is enough.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
