// Mouse and keyboard through the player widget: QTest events on the real control reach a
// button's conditions, clips' event handlers and the Key state scripts read.
#include "../avm1/bytecode.h"
#include "fixtures.h"
#include "swf/widget/TFlashPlayerControl.h"

#include <QtTest>

using namespace swf;
using avm1test::Asm;

namespace {

std::vector<uint8_t> traceAction(const QString& text)
{
    const QByteArray b = Asm().str(text).trace().op(0).bytes();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// trace("key " + Key.isDown(code)) for a key code.
std::vector<uint8_t> traceKeyState(int code)
{
    Asm a;
    a.str("key ").integer(code).integer(1).getVar("Key").str("isDown").op(0x52).op(0x47).trace().op(0);
    return std::vector<uint8_t>(a.bytes().begin(), a.bytes().end());
}

ButtonCondAction when(uint16_t conditions, const QString& text, int key = 0)
{
    return ButtonCondAction{uint16_t(conditions | key << 9), traceAction(text)};
}

// A 100 x 100 movie: a button over the top-left quarter whose every transition and the Left
// key trace their names, and an empty clip whose mouseDown and keyUp handlers trace.
QByteArray inputMovie()
{
    DefineButton b;
    b.id = 2;
    b.records = {ButtonRecord{0x0f, 1, 1, {}, CxForm{}, {}, {}}};
    b.conditions = {when(1 << 0, "rollOver"), when(1 << 1, "rollOut"), when(1 << 2, "press"),
                    when(1 << 3, "release"), when(1 << 4, "dragOut"), when(1 << 5, "dragOver"),
                    when(1 << 6, "releaseOutside"), when(0, "left key", 1), when(0, "a key", 'a')};
    PlaceObject clip = fixture::place(2, 3);
    clip.clipActions = std::vector<ClipAction>{
        ClipAction{uint32_t(ClipEvent::MouseDown), 0, traceAction("clip mouseDown")},
        ClipAction{uint32_t(ClipEvent::KeyUp), 0, traceKeyState(37)},
        ClipAction{uint32_t(ClipEvent::KeyPress), 19, traceAction("clip escape")}};
    clip.allEventFlags = uint32_t(ClipEvent::MouseDown) | uint32_t(ClipEvent::KeyUp) | uint32_t(ClipEvent::KeyPress);
    return fixture::movie({fixture::rect(1, 0, 0, 50, 50, {255, 0, 0, 255}), b, fixture::sprite(3, {ShowFrame{}}),
                           fixture::place(1, 2), clip, ShowFrame{}});
}

} // namespace

class TestInput : public QObject {
    Q_OBJECT
private slots:
    void mouseAndKeysReachButtonsAndClips();
};

void TestInput::mouseAndKeysReachButtonsAndClips()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.swf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(inputMovie());
    f.close();

    TFlashPlayerControl w;
    w.resize(100, 100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.LoadMovie(0, path);
    QStringList traced;
    w.player().traceSink = [&](const QString& line) { traced << line; };
    auto take = [&] {
        const QStringList t = traced;
        traced.clear();
        return t;
    };

    QTest::mouseMove(&w, QPoint(80, 80));
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(&w, QPoint(25, 25));
    QCOMPARE(take(), QStringList{"rollOver"});
    QCOMPARE(w.cursor().shape(), Qt::PointingHandCursor); // the hand over a button
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(25, 25));
    QCOMPARE(take(), (QStringList{"clip mouseDown", "press"}));
    QTest::mouseMove(&w, QPoint(80, 80));
    QCOMPARE(take(), QStringList{"dragOut"});
    QTest::mouseMove(&w, QPoint(20, 20));
    QCOMPARE(take(), QStringList{"dragOver"});
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(take(), QStringList{"release"});
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(&w, QPoint(90, 10));
    take();
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(90, 10));
    QCOMPARE(take(), QStringList{"releaseOutside"});
    QTest::mouseMove(&w, QPoint(30, 30));
    QTest::mouseMove(&w, QPoint(70, 30));
    QCOMPARE(take(), (QStringList{"rollOver", "rollOut"}));
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);

    // Keys: a button's key condition runs wherever the mouse is; Key.isDown sees the key
    // held, and no longer once it is let go.
    QTest::keyPress(&w, Qt::Key_Left);
    QCOMPARE(take(), QStringList{"left key"});
    QVERIFY(w.player().isKeyDown(37));
    QTest::keyRelease(&w, Qt::Key_Left);
    QCOMPARE(take(), QStringList{"key false"});
    QTest::keyClick(&w, Qt::Key_A);
    QCOMPARE(take(), (QStringList{"a key", "key false"}));
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(take(), (QStringList{"clip escape", "key false"}));
}

QTEST_MAIN(TestInput)
#include "tst_swfinput.moc"
