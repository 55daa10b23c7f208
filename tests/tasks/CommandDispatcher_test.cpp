/*
 * Tests TCommandDispatcher, which turns a numeric command code into calls on a window target and
 * on power actions. FakeTarget logs each call as text and TFakePowerActions collects the names of
 * the actions it ran, so each case compares both logs after one Dispatch. The cases cover showing
 * the window, saving state before a power action, locking, refusing unknown or out-of-range codes,
 * and sliding the window to the left edge.
 */
#include "CommandDispatcher.h"

#include "FakePowerActions.h"

#include <QStringList>

#include <gtest/gtest.h>

// Lets gtest print QString values in quotes in failure messages.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

class FakeTarget : public ICommandTarget {
public:
    // Decides whether code 1 shows the window or brings it to the front.
    bool hidden = false;
    // Result of SaveState; false makes the dispatcher refuse the power action.
    bool saves = true;
    // Window x position that SlideLeft moves toward 0.
    int left = 100;
    QStringList log;

    bool IsHiddenOrMinimised() override { return hidden; }
    void ShowMainWindow() override { log << QStringLiteral("show"); }
    void BringToFront() override { log << QStringLiteral("front"); }
    bool SaveState() override {
        log << QStringLiteral("save");
        return saves;
    }
    void PowerActionRefused(int code) override { log << QStringLiteral("refused %1").arg(code); }
    int WindowLeft() override { return left; }
    void SetWindowLeft(int value) override {
        left = value;
        log << QStringLiteral("left %1").arg(value);
    }
    void Pause(int msecs) override { log << QStringLiteral("pause %1").arg(msecs); }
};

TEST(CommandDispatcher, CodesAndTheirActions) {
    const struct {
        qint64 code;
        bool hidden;
        bool accepted;
        QStringList target;
        QStringList power;
    } cases[] = {
        {1, true, true, {"show"}, {}},
        {1, false, true, {"front"}, {}},
        {12, false, true, {"save"}, {"Suspend"}},
        {14, false, true, {"save"}, {"PowerOff"}},
        {16, false, true, {"save"}, {"Reboot"}},
        {18, false, true, {"save"}, {"LogOff"}},
        {20, false, true, {}, {"Lock"}},
        {99, false, true, {}, {}},
        {0, false, false, {}, {}},
        {13, false, false, {}, {}},
        {-1, false, false, {}, {}},
        {(qint64(1) << 32) + 14, false, false, {}, {}}, // no truncation to 14
    };
    // A fresh target and dispatcher for each case, so the logs start empty.
    for (const auto& c : cases) {
        FakeTarget target;
        target.hidden = c.hidden;
        TFakePowerActions power;
        TCommandDispatcher dispatcher(target, power);
        EXPECT_EQ(dispatcher.Dispatch(c.code, 0), c.accepted) << c.code;
        EXPECT_EQ(target.log, c.target) << c.code;
        EXPECT_EQ(power.actions, c.power) << c.code;
    }
}

TEST(CommandDispatcher, PowerActionsWaitForTheStateOnDisk) {
    // When the state cannot be written, no power action runs (a once task
    // would otherwise run again at the next start) and the user is told.
    for (const qint64 code : {12, 14, 16, 18}) {
        FakeTarget target;
        target.saves = false;
        TFakePowerActions power;
        TCommandDispatcher dispatcher(target, power);
        EXPECT_TRUE(dispatcher.Dispatch(code, 0));
        // The save is tried first, and its failure is reported with the code that asked.
        EXPECT_EQ(target.log, QStringList({"save", QStringLiteral("refused %1").arg(code)}));
        EXPECT_TRUE(power.actions.isEmpty()) << code;
    }
    // Locking loses nothing and needs no save.
    FakeTarget target;
    target.saves = false;
    TFakePowerActions power;
    TCommandDispatcher(target, power).Dispatch(20, 0);
    EXPECT_EQ(power.actions, QStringList{"Lock"});
}

TEST(CommandDispatcher, SlideLeftStepsThenPausesOnce) {
    const struct {
        int left;
        qint64 pause;
        QStringList log;
    } cases[] = {
        {60, 200, {"left 35", "left 10", "left 0", "pause 200"}},
        {50, 0, {"left 25", "left 0"}},
        {0, 200, {}}, // already at the edge: not even the pause
        {-30, 200, {"pause 200"}},
        {5, 86400000, {"left 0", "pause 10000"}}, // a sender cannot freeze the window
    };
    // The window moves left 25 at a time, clamped at 0, then pauses once: 60 gives 35, 10, 0. A
    // pause of 0 logs no pause, and the pause is capped at 10000 ms.
    for (const auto& c : cases) {
        FakeTarget target;
        target.left = c.left;
        TFakePowerActions power;
        TCommandDispatcher dispatcher(target, power);
        EXPECT_TRUE(dispatcher.Dispatch(HyCommand::SlideLeft, c.pause));
        EXPECT_EQ(target.log, c.log) << "from " << c.left;
        EXPECT_TRUE(power.actions.isEmpty());
    }
}

} // namespace
