/*
 * Tests THyMsgForm, a slot that owns a message window showing a TMsgInfo record, with an optional
 * countdown and Cancel button, and posts a command to the notify window when a task record's
 * countdown runs out. The fixture captures posted commands through OnPostCommand, and RunOut
 * drives the countdown by calling the timer handler directly, so no real time passes. Posts arrive
 * only once the event loop runs, which is why tests call processEvents before checking. The tests
 * cover placement and the showing flag, which endings post, window reuse, fonts per language,
 * skins, lifetime, and mirroring to a desktop notification server on a private session bus.
 */
#include "HyMsgForm.h"

#include "DesktopNotifier.h"

#include "HyStdCtrls.h"
#include "MsgForm.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "PrivateSessionBus.h"
#include "QtWidgetTestApp.h"
#include "StandInNotifications.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// The notify window every record carries; posted tuples are compared against it.
constexpr qint64 kMainWindow = 4242;

// A task record: `buttons` picks Cancel or none, `countdown` counts ticks of 1000 ms, and `code`
// is what is posted when it runs out.
TMsgInfo Record(quint8 buttons, quint16 countdown, qint32 code) {
    TMsgInfo info;
    info.msgNumber = TMsgInfo::TaskMessage;
    info.SetCaption(QStringLiteral("Quintor Orbalume - Reminder"));
    info.SetContent(QStringLiteral("Text"));
    info.buttons = buttons;
    info.SetCancelCaption(QStringLiteral("Cancel"));
    info.countdownTick = 1000;
    info.countdown = countdown;
    info.notifyWindow = kMainWindow;
    info.notifyCode = code;
    return info;
}

class HyMsgFormTest : public ::testing::Test {
protected:
    HyMsgFormTest() {
        // Installed before any test, so every post is captured as (window, code, argument).
        slot.OnPostCommand = [this](qint64 window, int code, qint64 argument) {
            posted.emplace_back(window, code, argument);
        };
    }

    // Shows the slot's window with a record, as the task check does.
    void ShowWith(const TMsgInfo& info) {
        // Placed and marked showing before the record arrives, in the task check's order.
        slot.Place(10, 20);
        slot.SetShowing(true);
        slot.SendMsgInfo(info);
    }

    // Runs the countdown to its end.
    void RunOut() {
        // Read once before the loop, because each handler call advances the countdown.
        const int steps = slot.Form()->StepsLeft();
        for (int i = 0; i < steps; ++i) slot.Form()->Timer1Timer();
    }

    THyMsgForm slot;
    std::vector<std::tuple<qint64, int, qint64>> posted;
};

TEST_F(HyMsgFormTest, PlacesAndShowsOnlyOnChange) {
    EXPECT_FALSE(slot.Showing());
    EXPECT_EQ(slot.Width(), slot.Form()->width());
    EXPECT_EQ(slot.Height(), slot.Form()->height());
    slot.Place(120, 80);
    EXPECT_EQ(slot.Form()->pos(), QPoint(120, 80));
    EXPECT_FALSE(slot.Form()->isVisible());

    slot.SetShowing(true);
    EXPECT_TRUE(slot.Showing());
    EXPECT_TRUE(slot.Form()->isVisible());
    // The flag decides: a window hidden behind its back is not shown again.
    slot.Form()->hide();
    slot.SetShowing(true);
    EXPECT_FALSE(slot.Form()->isVisible());
    slot.SetShowing(false);
    EXPECT_FALSE(slot.Showing());
}

TEST_F(HyMsgFormTest, CountdownEndHidesAndPostsTheCommandAfterwards) {
    ShowWith(Record(TMsgInfo::ButtonsCancel, 30, 14));
    RunOut();
    EXPECT_FALSE(slot.Showing());
    EXPECT_FALSE(slot.Form()->isVisible());
    // Posted: nothing has reached the main window while the handler ran.
    EXPECT_TRUE(posted.empty());
    QApplication::processEvents();
    ASSERT_EQ(posted.size(), 1u);
    // The argument posted with the code is always 0 here.
    EXPECT_EQ(posted[0], std::make_tuple(kMainWindow, 14, qint64(0)));
}

TEST_F(HyMsgFormTest, WhichFinishesPostACommand) {
    struct Case {
        const char* name;
        TMsgInfo info;
        bool cancel; // finish by the cancel button, else by the countdown
        bool posts;
    };
    TMsgInfo noWindow = Record(TMsgInfo::ButtonsNone, 5, -1);
    noWindow.notifyWindow = 0;
    TMsgInfo foreign = Record(TMsgInfo::ButtonsNone, 5, -1);
    foreign.msgNumber = 0;
    // Only a task record with a notify window posts, and only when its countdown runs out; Cancel
    // posts nothing.
    const Case cases[] = {
        {"reminder closing itself", Record(TMsgInfo::ButtonsNone, 5, -1), false, true},
        {"power action run out", Record(TMsgInfo::ButtonsCancel, 30, 18), false, true},
        {"power action cancelled", Record(TMsgInfo::ButtonsCancel, 30, 18), true, false},
        {"no notify window", noWindow, false, false},
        {"not a task record", foreign, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        ShowWith(c.info);
        if (c.cancel)
            slot.Form()->sbCancel->click();
        else
            RunOut();
        QApplication::processEvents();
        EXPECT_FALSE(slot.Showing());
        ASSERT_EQ(posted.size(), c.posts ? 1u : 0u);
        if (c.posts) {
            EXPECT_EQ(std::get<1>(posted[0]), c.info.notifyCode);
        }
    }
}

TEST_F(HyMsgFormTest, ReminderWithoutAutoCloseStaysUntilClosed) {
    ShowWith(Record(TMsgInfo::ButtonsNone, 0, 0));
    // A countdown of 0 starts no timer and hides Cancel, so the window stays until closed and
    // posts nothing.
    EXPECT_FALSE(slot.Form()->Timer1->isActive());
    EXPECT_TRUE(slot.Form()->sbCancel->isHidden());
    slot.Form()->close();
    QApplication::processEvents();
    EXPECT_FALSE(slot.Showing());
    EXPECT_TRUE(posted.empty());
}

TEST_F(HyMsgFormTest, PowerActionIgnoresTheCloseCommand) {
    ShowWith(Record(TMsgInfo::ButtonsCancel, 30, 14));
    // With a Cancel button, an ordinary close is refused; only Cancel ends the countdown.
    slot.Form()->close();
    EXPECT_TRUE(slot.Showing());
    EXPECT_TRUE(slot.Form()->isVisible());
    slot.Form()->sbCancel->click();
    QApplication::processEvents();
    EXPECT_FALSE(slot.Showing());
    EXPECT_TRUE(posted.empty());
}

TEST_F(HyMsgFormTest, FinishedWindowIsReusedForTheNextRecord) {
    TMsgInfo first = Record(TMsgInfo::ButtonsNone, 3, -1);
    first.SetContent(QStringLiteral("First"));
    ShowWith(first);
    RunOut();
    QApplication::processEvents();
    // The texts stay until the next record overwrites them.
    EXPECT_EQ(slot.Form()->lblContent->text(), QStringLiteral("First"));
    TMsgInfo second = Record(TMsgInfo::ButtonsNone, 0, 0);
    second.SetContent(QStringLiteral("Second"));
    ShowWith(second);
    EXPECT_TRUE(slot.Showing());
    EXPECT_EQ(slot.Form()->lblContent->text(), QStringLiteral("Second"));
}

TEST_F(HyMsgFormTest, ChineseInterfaceSwitchesFonts) {
    THyMsgForm english;
    // Language index 2; index 0 below switches the form, both buttons and the caption to the
    // family named in the expectation at 9 points.
    english.SetLanguage(2);
    EXPECT_EQ(english.Form()->font().family(), QStringLiteral("Tahoma"));

    slot.SetLanguage(0);
    for (QWidget* w :
         {static_cast<QWidget*>(slot.Form()), static_cast<QWidget*>(slot.Form()->sbConfirm),
          static_cast<QWidget*>(slot.Form()->sbCancel),
          static_cast<QWidget*>(slot.Form()->lblCaption)}) {
        EXPECT_EQ(w->font().family(), QStringLiteral("微软雅黑")) << w->objectName().toStdString();
        EXPECT_EQ(w->font().pointSize(), 9) << w->objectName().toStdString();
    }
}

TEST_F(HyMsgFormTest, SkinSheetGoesToTheWindow) {
    const QString before = slot.Form()->styleSheet();
    // An empty sheet leaves the window's current style untouched; a non-empty one replaces it.
    slot.ApplySkin(QString());
    EXPECT_EQ(slot.Form()->styleSheet(), before);
    const QString sheet = QStringLiteral("QWidget#frmMsg { background: #f3f4f8; }");
    slot.ApplySkin(sheet);
    EXPECT_EQ(slot.Form()->styleSheet(), sheet);
}

TEST(HyMsgFormLifetime, DestroyedSlotPostsNothing) {
    std::vector<int> codes;
    {
        THyMsgForm slot;
        slot.OnPostCommand = [&codes](qint64, int code, qint64) { codes.push_back(code); };
        slot.SetShowing(true);
        slot.SendMsgInfo(Record(TMsgInfo::ButtonsNone, 1, -1));
        // The countdown ends inside the block, but the post is only served after the slot is
        // destroyed, and its callback must not run.
        slot.Form()->Timer1Timer();
    }
    QApplication::processEvents();
    EXPECT_TRUE(codes.empty());
}

// Reminders go to the desktop's notification server too, and its actions
// act on the window.
TEST_F(HyMsgFormTest, NotificationsMirrorTheWindowAndTheirActionsActOnIt) {
    PrivateBus bus;
    // An empty address means no bus daemon could be started, so the test is skipped rather than
    // failed.
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    StandInNotifications server(bus.address);
    ASSERT_TRUE(server.registered);
    TDesktopNotifier notifier(QDBusConnection::connectToBus(bus.address, "notifier-client"));
    std::vector<std::pair<QString, int>> snoozed;
    slot.OnSnooze = [&](const QString& content, int minutes) { snoozed.emplace_back(content, minutes); };
    slot.notifyTime = QStringLiteral("09:30");
    const auto latest = [&] { return server.notes.back(); };

    // Without a notifier nothing is sent; the next record, with one, is the
    // first the server sees.
    ShowWith(Record(TMsgInfo::ButtonsNone, 0, 0));
    slot.SetNotifier(&notifier);
    TMsgInfo reminder = Record(TMsgInfo::ButtonsNone, 0, 0);
    reminder.SetContent(QStringLiteral("Water the plants"));
    slot.SendMsgInfo(reminder);
    // D-Bus calls are asynchronous, so each step waits for the server to see the result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.notes.empty(); }, 10000));
    ASSERT_EQ(server.notes.size(), 1u);
    EXPECT_EQ(latest().summary, slot.Form()->windowTitle());
    // The body is the content followed by notifyTime on the next line.
    EXPECT_EQ(latest().body, QStringLiteral("Water the plants\n09:30"));
    EXPECT_EQ(latest().urgency, 1);
    // Actions come as key and label pairs, so four entries make two actions, with keys at indexes
    // 0 and 2.
    ASSERT_EQ(latest().actions.size(), 4);
    EXPECT_EQ(latest().actions[0], QStringLiteral("snooze5"));
    EXPECT_EQ(latest().actions[2], QStringLiteral("dismiss"));

    // Snooze 5 min: the reminder comes back later, the window goes.
    server.Invoke(latest().id, QStringLiteral("snooze5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snoozed.empty(); }, 10000));
    EXPECT_EQ(snoozed[0], std::make_pair(QStringLiteral("Water the plants"), 5));
    EXPECT_FALSE(slot.Showing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closed.size() == 1; }, 10000))
        << "the finished window withdraws its notification";

    // Dismiss closes the window; closing the window withdraws the notification.
    ShowWith(reminder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notes.size() == 2; }, 10000));
    // Dismiss is the second notification (the third note overall closes through Escape below), so
    // three closes are expected in all.
    server.Invoke(latest().id, QStringLiteral("dismiss"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slot.Showing(); }, 10000));
    ShowWith(reminder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notes.size() == 3; }, 10000));
    QTest::keyClick(slot.Form(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closed.size() == 3; }, 10000));
    EXPECT_EQ(server.closed.back(), latest().id);

    // A power countdown is critical, and its Cancel cancels the action.
    ShowWith(Record(TMsgInfo::ButtonsCancel, 30, 14));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notes.size() == 4; }, 10000));
    // Urgency 2 is critical, against 1 (normal) for a plain reminder.
    EXPECT_EQ(latest().urgency, 2);
    EXPECT_EQ(latest().actions, QStringList({"cancel", "Cancel"}));
    EXPECT_TRUE(latest().body.startsWith(QStringLiteral("Text")));
    server.Invoke(latest().id, QStringLiteral("cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slot.Showing(); }, 10000));
    EXPECT_FALSE(slot.Form()->Timer1->isActive()) << "the countdown stopped";
    QApplication::processEvents();
    // The countdown was cancelled, not run out, so no power command reaches the main window.
    EXPECT_TRUE(posted.empty()) << "the cancelled shut-down is not posted";
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closed.size() == 4; }, 10000));
}

} // namespace
