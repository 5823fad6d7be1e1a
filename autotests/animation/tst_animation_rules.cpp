// The computed rules of the animation pane: the command table and the snapshot fit.
#include "animation/AnimationCommands.h"
#include "animation/SnapshotFit.h"
#include "animation/SwfFileInfo.h"

#include <QtTest>

using kv::AnimationButtons;
using kv::AnimationTrigger;
// addColumn and QFETCH carry values through Qt's meta-type system, so both types are declared to
// it here, at global scope and ahead of their first use as columns.
Q_DECLARE_METATYPE(AnimationTrigger)
Q_DECLARE_METATYPE(std::optional<AnimationButtons>)

class TestAnimationRules : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once to build the table, then runs commands() for each row. Values are
    // streamed in the order the columns were added, so a new column means a new value at the same
    // place in every row.
    void commands_data()
    {
        QTest::addColumn<AnimationTrigger>("trigger");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("label");
        // An empty optional expects a command that carries no button state at all, which is
        // different from one with all three flags false.
        QTest::addColumn<std::optional<AnimationButtons>>("buttons");
        using B = std::optional<AnimationButtons>;
        QTest::newRow("loaded") << AnimationTrigger::Loaded << 0 << "stop" << B({true, false, true});
        QTest::newRow("start") << AnimationTrigger::Start << 0 << "start" << B({false, true, true});
        QTest::newRow("stop") << AnimationTrigger::Stop << 0 << "stop" << B({true, false, true});
        QTest::newRow("reset") << AnimationTrigger::Reset << 0 << "reset" << B({true, false, false});
        // The reverse of a step: the buttons change but the label is empty.
        QTest::newRow("end") << AnimationTrigger::End << 0 << "" << B({false, false, true});
        QTest::newRow("step 1") << AnimationTrigger::Step << 1 << "stage1" << B();
        QTest::newRow("step 5") << AnimationTrigger::Step << 5 << "stage5" << B();
        // Steps 0 and 6 lie just outside the range 1 to 5 and must give an empty label, not
        // "stage0" or "stage6".
        QTest::newRow("step 0") << AnimationTrigger::Step << 0 << "" << B();
        QTest::newRow("step 6") << AnimationTrigger::Step << 6 << "" << B();
        QTest::newRow("print") << AnimationTrigger::Print << 0 << "print" << B();
    }
    void commands()
    {
        QFETCH(AnimationTrigger, trigger);
        QFETCH(int, step);
        QFETCH(QString, label);
        QFETCH(std::optional<AnimationButtons>, buttons);
        const kv::AnimationCommand c = kv::animationCommand(trigger, step);
        QCOMPARE(c.label, label);
        // QCOMPARE leaves the function on a mismatch, so the dereference of c.buttons below is
        // reached only when it holds a value.
        QCOMPARE(c.buttons.has_value(), buttons.has_value());
        if (buttons)
            QVERIFY(*c.buttons == *buttons);
    }

    void fit_data()
    {
        QTest::addColumn<QSize>("movie");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QRect>("expected");
        // The width limits: 550 / 400 = 1.375, 400 / 1.375 = 290.9 rounds to 291, and the top
        // margin (400 - 291) / 2 = 54.5 is cut to 54.
        QTest::newRow("square widget") << QSize(550, 400) << QSize(400, 400) << QRect(0, 54, 400, 291);
        // Full width would need a height of 300 / 1.375 = 218, more than 200, so the height is
        // kept and the width becomes 200 * 1.375 = 275, with a left margin of 12.
        QTest::newRow("height limits") << QSize(550, 400) << QSize(300, 200) << QRect(12, 0, 275, 200);
        // 5 / 2 = 2.5 goes to the even neighbour.
        QTest::newRow("half to even") << QSize(800, 400) << QSize(5, 100) << QRect(0, 49, 5, 2);
        // 3 / 2 = 1.5 goes up to 2: halves are not always rounded down.
        QTest::newRow("half up to even") << QSize(800, 400) << QSize(3, 100) << QRect(0, 49, 3, 2);
        QTest::newRow("same shape") << QSize(550, 400) << QSize(1100, 800) << QRect(0, 0, 1100, 800);
        QTest::newRow("pane") << QSize(550, 400) << QSize(302, 450) << QRect(0, 115, 302, 220);
        // The ratio is a 32-bit float: 5 / float(2/3) is 7.4999998 and rounds to 7, where the
        // exact ratio would give 7.5 and round to 8.
        QTest::newRow("float ratio") << QSize(200, 300) << QSize(5, 100) << QRect(0, 46, 5, 7);
        QTest::newRow("zero width widget") << QSize(550, 400) << QSize(0, 300) << QRect();
        QTest::newRow("zero height widget") << QSize(550, 400) << QSize(300, 0) << QRect();
        // A zero height is a size movieFrameSize can return, as its "below a pixel" row shows, so
        // the fit has to accept it.
        QTest::newRow("flat movie") << QSize(550, 0) << QSize(300, 300) << QRect();
        QTest::newRow("negative movie") << QSize(-550, 400) << QSize(300, 300) << QRect();
    }
    void fit()
    {
        QFETCH(QSize, movie);
        QFETCH(QSize, widget);
        QFETCH(QRect, expected);
        const QRect r = kv::fitSnapshot(movie, widget);
        // A null expected rectangle means nothing to draw; any empty result passes, whatever its
        // position.
        if (expected.isNull())
            QVERIFY(r.isEmpty());
        else
            QCOMPARE(r, expected);
    }

    void frameSize_data()
    {
        QTest::addColumn<int>("xmin");
        QTest::addColumn<int>("xmax");
        QTest::addColumn<int>("ymin");
        QTest::addColumn<int>("ymax");
        QTest::addColumn<QSize>("expected");
        // Header bounds are in twips, 20 to a pixel: 11000 / 20 = 550.
        QTest::newRow("plain") << 0 << 11000 << 0 << 8000 << QSize(550, 400);
        QTest::newRow("truncated") << 0 << 11019 << 0 << 8019 << QSize(550, 400);
        // The size comes from the difference of the bounds, 10800 - (-200) = 11000, not from the
        // maximum alone.
        QTest::newRow("offset origin") << -200 << 10800 << 100 << 8100 << QSize(550, 400);
        QTest::newRow("below a pixel") << 0 << 11000 << 0 << 19 << QSize(550, 0);
        // Toward zero, not toward minus infinity.
        QTest::newRow("inverted") << 0 << -39 << 0 << 8000 << QSize(-1, 400);
        // The difference is 4294967295, which overflows a 32-bit int, so it has to be taken in a
        // wider type; divided by 20 it is cut to 214748364.
        QTest::newRow("extremes") << INT_MIN << INT_MAX << 0 << 20 << QSize(214748364, 1);
    }
    void frameSize()
    {
        QFETCH(int, xmin);
        QFETCH(int, xmax);
        QFETCH(int, ymin);
        QFETCH(int, ymax);
        QFETCH(QSize, expected);
        TSwfHeader h;
        h.Xmin = xmin;
        h.Xmax = xmax;
        h.Ymin = ymin;
        h.Ymax = ymax;
        QCOMPARE(kv::movieFrameSize(&h), expected);
        // Without a header the size falls back to 550 x 400; this does not depend on the row.
        QCOMPARE(kv::movieFrameSize(nullptr), QSize(550, 400));
    }
};

QTEST_GUILESS_MAIN(TestAnimationRules)
#include "tst_animation_rules.moc"
