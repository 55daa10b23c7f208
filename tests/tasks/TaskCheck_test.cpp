/*
 * Drives TTaskCheck against a task table file in a temporary folder, a fake clock and fake task
 * actions that log what would happen. Each test sets the time, adds rows the way the editor builds
 * them and inspects what RunPass did. A pass reads the rows, decides which are due, shows reminder
 * windows in ten slots, starts sounds and outside actions and writes the table. It returns counts,
 * damaged rows, missed occurrences, write errors and the next due moment. The tests fix the order:
 * state writes come before actions outside the program, and those wait while writing fails.
 */
#include "TaskCheck.h"

#include "FakeClock.h"
#include "FakeTaskActions.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "TaskRecord.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One default format shared by parsing, formatting and row building, so dates read back exactly as
// they were written.
const TFormatSettings kFormat;
// The key the table is created with; the same key is used again whenever the file is reloaded.
const QString kKey = QStringLiteral("Ab3dE6gH");
// A handle value the tests look for in notifyWindow of countdown and auto-close windows.
constexpr qint64 kMainWindow = 4242;

// Parses "yyyy/MM/dd hh:nn:ss" text with kFormat.
TDateTime At(const char* text) {
    return StrToDateTime(QString::fromLatin1(text), kFormat);
}

// The English texts a pass puts into windows. actionBox is indexed by action position, and the
// three countdown parts are placed around the quoted action name and the seconds.
TTaskTexts EnglishTexts() {
    TTaskTexts t;
    t.actionBox =
        QStringList{"Reminder", "Open Document", "Open Web Page", "Run Program", "Play Music",
                    "Standby",  "Shut Down",     "Restart",       "Log Off",     "Lock"};
    t.productTitle = QStringLiteral("Quintor Orbalume");
    t.reminderCaption = QStringLiteral(" - Reminder");
    t.cancelCaption = QStringLiteral("Cancel");
    t.countdownLead = QStringLiteral("Action");
    t.countdownMiddle = QStringLiteral("will be carried out in");
    t.countdownTail = QStringLiteral("seconds.");
    return t;
}

class TaskCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading and then saving at once ties the table to FilePath, so passes write there and
        // FileBytes can read the result.
        table = CreateTaskTable(kKey);
        ASSERT_TRUE(LoadTaskTable(*table, FilePath()));
        ASSERT_TRUE(SaveTaskTable(*table));
        // Alarm "alarm.wav" twice, centred windows, no auto-close, 9 pt, colour 0.
        settings.SetText(QStringLiteral("alarm.wav,2,0,3,,0,0,,18.23.14.35.0,,0,9,0"), u',');
        TTaskCheckConfig config;
        config.languageIndex = HyLanguageEnglish;
        config.mainWindowHandle = kMainWindow;
        config.alarmFolder = QStringLiteral("/alarms/");
        config.texts = EnglishTexts();
        // The check gets &settings, so edits to the settings cells made later, as in the alarm
        // test, reach the next pass.
        check = std::make_unique<TTaskCheck>(*table, clock, actions, config, &settings);
    }

    QString FilePath() const { return dir.filePath(QStringLiteral("Timers.dat")); }
    // An empty array when the file cannot be opened.
    QByteArray FileBytes() const {
        QFile file(FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A row as the editor builds it.
    TRow* Add(int action, int kind, const char* start, const char* content,
              int effects = EffectWindow) {
        // The action code is mapped to its list position and the start is split into a date and an
        // hh:nn:ss time text. effects defaults to a window only.
        TTaskDraft d;
        d.actionPosition = TaskActionPosition(action);
        const TDateTime s = At(start);
        d.startDate = DateOfDateTime(s);
        d.startTime = FormatDateTime(QStringLiteral("hh:nn:ss"), s, kFormat);
        d.kind = kind;
        d.effects = effects;
        d.content = QString::fromUtf8(content);
        const auto row = BuildTaskRow(d, kFormat);
        EXPECT_TRUE(row);
        // The returned pointer is the row inside the table, so tests can edit its cells between
        // passes.
        return AddTask(*table, *row);
    }

    // "2" is the state the tests read as finished, and "" as still active.
    static QString State(TRow* row) { return row->Cells(TaskCol::State).Text(); }

    QTemporaryDir dir;
    std::unique_ptr<TDataTable> table;
    // Every test starts at 09:00:00, so a row due at 08:00 is an hour late.
    TFakeClock clock{At("2026/12/13 09:00:00")};
    TFakeTaskActions actions;
    TRow settings;
    std::unique_ptr<TTaskCheck> check;
};

TEST_F(TaskCheckTest, ElevenRemindersShowTenStackedWindows) {
    std::vector<TRow*> rows;
    for (int i = 0; i < 11; ++i)
        rows.push_back(Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 08:00:00",
                           QString::number(i).toUtf8().constData()));
    // All eleven rows are due an hour before the clock, and all run and finish in one pass.
    const TTaskPassResult result = check->RunPass();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.ran, 11);
    EXPECT_EQ(result.finished, 11);
    // The eleventh takes the window of the oldest.
    ASSERT_EQ(actions.reminders.size(), 11u);
    // Slots are 0 to 9; the eleventh window reuses slot 0, the one shown first.
    EXPECT_EQ(actions.reminders.back().slot, 0);
    EXPECT_EQ(actions.reminders.back().info.content, QStringLiteral("10"));
    // With the 1920×1080 screen and 1040-pixel work area assumed here, slot 0 sits at ((1920 −
    // 282) / 2, (1080 − 168) / 2) = (819, 456), and each slot moves 50 pixels right and down. Slot
    // 8 ends at 856 + 168 = 1024, inside; slot 9 would end at 1074, so it starts a column 10
    // pixels right of slot 0's window, at x 1111.
    for (int i = 0; i < 10; ++i) {
        const auto& r = actions.reminders[size_t(i)];
        EXPECT_EQ(r.slot, i);
        // The tenth would reach into the panel below the 1040-pixel work
        // area: it starts a second column.
        if (i < 9)
            EXPECT_EQ(r.topLeft, QPoint((1920 - 282) / 2 + 50 * i, (1080 - 168) / 2 + 50 * i));
        else
            EXPECT_EQ(r.topLeft, QPoint((1920 - 282) / 2 + 282 + 10, (1080 - 168) / 2));
        EXPECT_EQ(r.info.content, QString::number(i)) << "rows are checked in table order";
    }
    // Ten windows created for eleven showings: the eleventh reused one.
    EXPECT_EQ(actions.createdWindows, 10);
    for (TRow* row : rows) EXPECT_EQ(State(row), "2");

    // A slot that was closed is taken again; the others stay untouched.
    actions.showing[3] = false;
    // With slot 3 reported closed, the next reminder goes there rather than displacing the oldest
    // window.
    Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 08:00:00", "again");
    check->RunPass();
    ASSERT_EQ(actions.reminders.size(), 12u);
    EXPECT_EQ(actions.reminders.back().slot, 3);
}

TEST_F(TaskCheckTest, WithTenWindowsShowingTheOldestReminderGivesWayAndPowerTasksStillAct) {
    // Each step adds one due task to the windows already up and tells which
    // slot its window takes (-1: none).
    struct Step {
        int action;
        const char* content;
        int slot;
    };
    // In the third case nine lock countdowns fill slots 0 to 8 and r0 takes slot 9. The shutdown
    // displaces r0, the only reminder, and r1 gets no window because all ten are countdowns. The
    // restart then displaces the oldest countdown, in slot 0.
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"eleventh and twelfth reminders",
         {{TaskAction::Remind, "r0", 0}, {TaskAction::Remind, "r1", 1}, {TaskAction::Remind, "r2", 2},
          {TaskAction::Remind, "r3", 3}, {TaskAction::Remind, "r4", 4}, {TaskAction::Remind, "r5", 5},
          {TaskAction::Remind, "r6", 6}, {TaskAction::Remind, "r7", 7}, {TaskAction::Remind, "r8", 8},
          {TaskAction::Remind, "r9", 9}, {TaskAction::Remind, "r10", 0},
          {TaskAction::Remind, "r11", 1}}},
        {"a power task among ten reminders, then an eleventh reminder",
         {{TaskAction::Remind, "r0", 0}, {TaskAction::Remind, "r1", 1}, {TaskAction::Remind, "r2", 2},
          {TaskAction::Remind, "r3", 3}, {TaskAction::Remind, "r4", 4}, {TaskAction::Remind, "r5", 5},
          {TaskAction::Remind, "r6", 6}, {TaskAction::Remind, "r7", 7}, {TaskAction::Remind, "r8", 8},
          {TaskAction::Remind, "r9", 9}, {TaskAction::ShutDown, "", 0},
          // The countdown in slot 0 is not pushed aside: r1 is now the oldest.
          {TaskAction::Remind, "r10", 1}}},
        {"countdowns are displaced only by power tasks",
         {{TaskAction::Lock, "", 0}, {TaskAction::Lock, "", 1}, {TaskAction::Lock, "", 2},
          {TaskAction::Lock, "", 3}, {TaskAction::Lock, "", 4}, {TaskAction::Lock, "", 5},
          {TaskAction::Lock, "", 6}, {TaskAction::Lock, "", 7}, {TaskAction::Lock, "", 8},
          {TaskAction::Remind, "r0", 9}, {TaskAction::ShutDown, "", 9},
          {TaskAction::Remind, "r1", -1}, {TaskAction::Restart, "", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs again so each case has a fresh table and a fresh TTaskCheck. actions is reset
        // by assignment, which keeps it the same object the new check was given.
        SetUp();
        actions = TFakeTaskActions();
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.content);
            const size_t before = actions.reminders.size();
            // Each row is due at 08:59:50, ten seconds before the clock, well inside the power
            // tasks' ten-minute limit.
            TRow* row = Add(step.action, TaskKind::Once, "2026/12/13 08:59:50", step.content);
            ASSERT_TRUE(check->RunPass().ok);
            EXPECT_EQ(State(row), "2");
            // A step with slot -1 gets no new window, yet its task still finishes.
            if (step.slot < 0) {
                EXPECT_EQ(actions.reminders.size(), before);
                continue;
            }
            ASSERT_EQ(actions.reminders.size(), before + 1);
            const auto& shown = actions.reminders.back();
            EXPECT_EQ(shown.slot, step.slot);
            if (step.action == TaskAction::Remind) {
                EXPECT_EQ(shown.info.content, QString::fromUtf8(step.content));
            } else {
                // The window counts down and then posts the action.
                EXPECT_EQ(shown.info.countdown, TTaskCheck::PowerCountdownSeconds);
                EXPECT_EQ(shown.info.notifyWindow, kMainWindow);
                EXPECT_EQ(shown.info.notifyCode, step.action);
            }
        }
    }
}

TEST_F(TaskCheckTest, WindowPlacementByPositionSetting) {
    const TScreenInfo screen{1920, 1080, 1040, {}};
    const QSize w(282, 168);
    // Setting 1 cascades up and right from the bottom-left: slot n is at x = 10 + 50n, y = 1040 −
    // 168 − 10 − 50n, so slot 2 is at (110, 762). Setting 2 mirrors this from the right edge, slot
    // 9 at x = 1920 − 282 − 460 = 1178. Setting 0 centres at (819, 456), and setting 4 places as
    // the centre does.
    const struct {
        int setting;
        int slot;
        QPoint expected;
    } cases[] = {
        {1, 0, {10, 1040 - 168 - 10}},
        {1, 2, {110, 1040 - 168 - 110}},
        {3, 1, {60, 1040 - 168 - 60}}, // bottom-left wins
        {2, 0, {1920 - 282 - 10, 1040 - 168 - 10}},
        {2, 9, {1920 - 282 - 460, 1040 - 168 - 460}},
        {0, 0, {819, 456}},
        {4, 1, {869, 506}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTaskCheck::ReminderPlace(c.slot, w, screen, c.setting), c.expected)
            << "setting " << c.setting << " slot " << c.slot;
    // A screen smaller than the window: its top-left corner, not off the edge.
    EXPECT_EQ(TTaskCheck::ReminderPlace(0, w, {101, 101, 101, {}}, 0), QPoint(0, 0));
}

TEST_F(TaskCheckTest, TenWindowsStayInsideASmallWorkArea) {
    // 1366 x 768 with a 28-pixel panel at the bottom, and the same screen
    // with the panel on the left (the work area does not start at 0).
    const TScreenInfo screens[] = {{1366, 768, 740, QRect(0, 0, 1366, 740)},
                                   {1366, 768, 768, QRect(48, 0, 1318, 768)}};
    const QSize w(284, 194);
    for (const TScreenInfo& screen : screens) {
        for (int setting : {0, 1, 2}) {
            // A set of corners catches two slots placed on the same spot.
            std::set<std::pair<int, int>> places;
            for (int slot = 0; slot < 10; ++slot) {
                const QPoint p = TTaskCheck::ReminderPlace(slot, w, screen, setting);
                // available is the work area with its own origin, so on the left-panel screen
                // every window must keep x at 48 or more.
                EXPECT_TRUE(screen.available.contains(QRect(p, w)))
                    << "setting " << setting << " slot " << slot << " at " << p.x() << "," << p.y();
                places.insert({p.x(), p.y()});
            }
            EXPECT_EQ(places.size(), 10u) << "setting " << setting << ": windows on top of another";
        }
    }
    // The centre cascade starts a second column to its right once the next
    // window would cross the bottom.
    const TScreenInfo small{1366, 768, 740, QRect(0, 0, 1366, 740)};
    // Centring on the 768-pixel height puts slot 0 at y 287 and slot n at 287 + 50n. Slot 6 would
    // end at 781, past the 740-pixel work area, so by slot 7 the cascade is in a second column and
    // has climbed back near the top.
    const QPoint centre0 = TTaskCheck::ReminderPlace(0, w, small, 0);
    const QPoint centre7 = TTaskCheck::ReminderPlace(7, w, small, 0);
    EXPECT_GT(centre7.x(), centre0.x() + w.width());
    EXPECT_LT(centre7.y(), centre0.y() + 3 * 50);
}

TEST_F(TaskCheckTest, PowerActionWithWindowCountsDownInsteadOfActing) {
    // Power actions act at most ten minutes late.
    TRow* once = Add(TaskAction::ShutDown, TaskKind::Once, "2026/12/13 08:55:00", "");
    // Due at 08:55 and 08:58 with the clock at 09:00: five and two minutes late, inside the limit.
    TRow* daily = Add(TaskAction::Restart, TaskKind::Daily, "2026/12/13 08:58:00", "");
    ASSERT_TRUE(check->RunPass().ok);
    EXPECT_TRUE(actions.commands.empty()) << "the window posts the command when its countdown ends";
    ASSERT_EQ(actions.reminders.size(), 2u);
    const TMsgInfo& info = actions.reminders[0].info;
    EXPECT_EQ(info.msgNumber, 0x0401u);
    EXPECT_EQ(info.caption, "Quintor Orbalume - Reminder");
    EXPECT_EQ(info.buttons, TMsgInfo::ButtonsCancel);
    EXPECT_EQ(info.countdown, 30);
    EXPECT_EQ(info.countdownTick, 1000);
    EXPECT_EQ(info.notifyWindow, kMainWindow);
    EXPECT_EQ(info.notifyCode, TaskAction::ShutDown);
    EXPECT_FALSE(info.cancelled);
    EXPECT_EQ(info.cancelCaption, "Cancel");
    // The caption joins productTitle and reminderCaption. The sentence joins countdownLead, the
    // quoted name from actionBox, countdownMiddle, the 30 seconds and countdownTail with single
    // spaces.
    EXPECT_EQ(info.content, "Action \"Shut Down\" will be carried out in 30 seconds.");
    EXPECT_EQ(info.contentLayout, TMsgInfo::LayoutCentre);
    EXPECT_EQ(info.contentFontSize, 9);
    EXPECT_EQ(actions.reminders[1].info.content,
              "Action \"Restart\" will be carried out in 30 seconds.");
    // Cancelling later changes nothing here: the task already moved on.
    EXPECT_EQ(State(once), "2");
    EXPECT_EQ(State(daily), "");
    // The daily task's next check is the same time on the following day.
    EXPECT_EQ(daily->Cells(TaskCol::NextCheck).Text(), "2026/12/14 08:58:00");
}

TEST_F(TaskCheckTest, PowerActionWithoutWindowPostsItsCommandAtOnce) {
    const int codes[] = {TaskAction::Standby, TaskAction::ShutDown, TaskAction::Restart,
                         TaskAction::LogOff, TaskAction::Lock};
    // Effects 0 means no window and no sound, so each power action posts its command directly.
    for (int code : codes) Add(code, TaskKind::Once, "2026/12/13 08:55:00", "", 0);
    // This shutdown has a sound but no window. It still posts at once, and its alarm uses an
    // interval of 3000 + 150 = 3150 ms.
    Add(TaskAction::ShutDown, TaskKind::Once, "2026/12/13 08:55:00", "", EffectSound);
    actions.soundLengths[QStringLiteral("/alarms/alarm.wav")] = 3000;
    ASSERT_TRUE(check->RunPass().ok);
    EXPECT_TRUE(actions.reminders.empty());
    // The codes follow the order the rows were added, each with 0; the last repeats the shutdown's
    // code.
    const std::vector<std::pair<int, qint64>> expected = {{12, 0}, {14, 0}, {16, 0},
                                                          {18, 0}, {20, 0}, {14, 0}};
    EXPECT_EQ(actions.commands, expected);
    // The commands follow the write of the finished states.
    EXPECT_EQ(actions.log.mid(actions.log.size() - 2),
              QStringList({"command 14 0", "alarm 2 3150"}));
    // The redraw of the last row, index 5, comes before the first command, so every row was
    // handled before anything outside the program acts.
    EXPECT_LT(actions.log.indexOf("redraw 5"), actions.log.indexOf("command 12 0"));
}

TEST_F(TaskCheckTest, ReminderWithoutEffectsOnlyMovesOn) {
    TRow* once = Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 08:00:00", "quiet", 0);
    TRow* daily = Add(TaskAction::Remind, TaskKind::Daily, "2026/12/13 08:00:00", "quiet", 0);
    ASSERT_TRUE(check->RunPass().ok);
    // Without effects the pass shows nothing and plays nothing; the log holds only a redraw.
    EXPECT_EQ(actions.log, QStringList({"redraw 0"}));
    EXPECT_EQ(State(once), "2");
    EXPECT_EQ(State(daily), "");
    EXPECT_EQ(daily->Cells(TaskCol::NextCheck).Text(), "2026/12/14 08:00:00");
}

TEST_F(TaskCheckTest, AlarmIntervalIsTheSoundLengthPlus150) {
    Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 08:00:00", "a", EffectSound);
    actions.soundLengths[QStringLiteral("/alarms/alarm.wav")] = 3000;
    // The settings ask for two repeats of alarm.wav in alarmFolder, so the alarm starts with
    // repeats 2 and interval 3000 + 150 = 3150 ms.
    check->RunPass();
    // An unreadable sound gives 149 ms; a count of 0 is passed on as it is.
    settings.Cells(0).SetText(QStringLiteral("missing.wav"));
    settings.Cells(1).SetText(QStringLiteral("0"));
    // The unknown file has no length in the fake, which counts as −1, so the interval is −1 + 150
    // = 149.
    Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 08:00:00", "b", EffectSound);
    check->RunPass();
    ASSERT_EQ(actions.alarms.size(), 2u);
    EXPECT_EQ(actions.alarms[0].repeats, 2);
    EXPECT_EQ(actions.alarms[0].intervalMs, 3150);
    EXPECT_EQ(actions.alarms[1].repeats, 0);
    EXPECT_EQ(actions.alarms[1].intervalMs, 149);
    EXPECT_TRUE(actions.reminders.empty());

    // With all ten windows up the sound still starts.
    actions.showing.fill(true);
    // With every slot showing, the reminder still gets a window by taking a slot, and its sound
    // starts too.
    Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 08:00:00", "c", EffectWindow | EffectSound);
    check->RunPass();
    EXPECT_EQ(actions.reminders.size(), 1u);
    EXPECT_EQ(actions.alarms.size(), 3u);
}

TEST_F(TaskCheckTest, ContentActionsInTableOrder) {
    actions.files = {QStringLiteral("/docs/plan.odt"), QStringLiteral("/opt/tool.sh")};
    TRow* missingDoc =
        Add(TaskAction::OpenDocument, TaskKind::Once, "2026/12/13 08:00:00", "/docs/deleted.odt");
    Add(TaskAction::OpenWebPage, TaskKind::Once, "2026/12/13 08:00:00", "https://example.org/");
    // The first word is the program and the rest, "-v x", its parameters, which the log shows in
    // brackets.
    Add(TaskAction::RunProgram, TaskKind::Once, "2026/12/13 08:00:00", "/opt/tool.sh -v x");
    // A missing program is reported by its path alone, without its parameters.
    Add(TaskAction::RunProgram, TaskKind::Once, "2026/12/13 08:00:00", "/usr/bin/gone.sh -v");
    Add(TaskAction::OpenDocument, TaskKind::Daily, "2026/12/13 08:00:00", "/docs/plan.odt");
    ASSERT_TRUE(check->RunPass().ok);
    // Actions outside the program come after the tasks' new states were
    // written, in table order.
    EXPECT_EQ(actions.log,
              QStringList({"redraw 0", "redraw 1", "redraw 2", "redraw 3",
                           "missing 3 /docs/deleted.odt", "web https://example.org/",
                           "run /opt/tool.sh [-v x]", "missing 6 /usr/bin/gone.sh",
                           "open /docs/plan.odt"}));
    EXPECT_EQ(State(missingDoc), "2") << "a task whose file is missing is still finished";
    // Window effects are ignored by content actions.
    EXPECT_TRUE(actions.reminders.empty());
}

TEST_F(TaskCheckTest, MusicTaskWaitsForItsSong) {
    TRow* music = Add(TaskAction::PlayMusic, TaskKind::Once, "2026/12/13 08:50:00", "");
    // Ten minutes of play and only one song are set on the row directly.
    music->Cells(TaskCol::PlayMinutes).SetText(QStringLiteral("10"));
    music->Cells(TaskCol::PlayOnlyOne).SetAsBoolean(true);
    ASSERT_TRUE(check->RunPass().ok);
    // Two passes without a song assigned: the task neither acts nor finishes.
    ASSERT_TRUE(check->RunPass().ok);
    EXPECT_TRUE(actions.log.isEmpty());
    EXPECT_EQ(State(music), "");

    // The current index is set to the music row before AssignTaskSong, which is given 2 and 5;
    // they come back as the first two values of the song call.
    table->SetCurrentIndex(0);
    ASSERT_TRUE(AssignTaskSong(*table, 2, 5, QStringLiteral("Ode to Joy")));
    // Three seconds on, the gap between task timer passes.
    clock.Advance(3000);
    ASSERT_TRUE(check->RunPass().ok);
    // The song call carries the two numbers, only-one as 1 and the ten minutes, and comes before
    // the row's redraw.
    EXPECT_EQ(actions.log, QStringList({"song 2 5 1 10", "redraw 0"}));
    EXPECT_EQ(State(music), "2");

    // A song whose file went away is reported instead of played.
    TRow* gone = Add(TaskAction::PlayMusic, TaskKind::Once, "2026/12/13 08:50:00", "");
    table->SetCurrentIndex(1);
    ASSERT_TRUE(AssignTaskSong(*table, 1, 3, QStringLiteral("Lost Song")));
    actions.missingSongs.insert({1, 3});
    actions.log.clear();
    ASSERT_TRUE(check->RunPass().ok);
    EXPECT_EQ(actions.log, QStringList({"missing 9 Lost Song", "redraw 1"}));
    EXPECT_EQ(State(gone), "2");
}

TEST_F(TaskCheckTest, SnoozedReminderShowsOnceAndGoes) {
    TRow* daily = Add(TaskAction::Remind, TaskKind::Daily, "2026/12/13 08:00:00", "stretch");
    ASSERT_TRUE(check->RunPass().ok);
    const QString nextCheck = daily->Cells(TaskCol::NextCheck).Text();
    ASSERT_EQ(actions.reminders.size(), 1u);
    // All slots are marked closed, so the snoozed reminder has a free slot.
    actions.showing.fill(false);

    // Snoozed for ten minutes: a once task of its own.
    TRow* snooze = AddSnoozeTask(*table, QStringLiteral("stretch"),
                                 IncMilliseconds(clock.Now(), 10 * 60000), kFormat);
    ASSERT_TRUE(snooze);
    // 10 × 60000 ms after 09:00:00 gives the 09:10:00 start; its number differs from the daily's.
    EXPECT_EQ(snooze->Cells(TaskCol::Start).Text(), "2026/12/13 09:10:00");
    EXPECT_EQ(snooze->Cells(TaskCol::Kind).Text(), "0");
    EXPECT_NE(snooze->Cells(TaskCol::Number).Text(), daily->Cells(TaskCol::Number).Text());
    // At 09:09 the snooze is not due yet: nothing new shows and both rows remain.
    clock.Advance(9 * 60000);
    ASSERT_TRUE(check->RunPass().ok);
    EXPECT_EQ(actions.reminders.size(), 1u);
    EXPECT_EQ(table->RowCount(), 2);

    // One more minute reaches 09:10: the snooze shows, finishes and is deleted, and the deletion
    // counts as a change that is written.
    clock.Advance(60000);
    const TTaskPassResult result = check->RunPass();
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(actions.reminders.size(), 2u);
    EXPECT_EQ(actions.reminders[1].info.content, "stretch");
    EXPECT_EQ(result.removed, 1);
    ASSERT_EQ(table->RowCount(), 1) << "the snoozed reminder went after it showed";
    EXPECT_EQ(table->Rows(0), daily);
    EXPECT_EQ(daily->Cells(TaskCol::NextCheck).Text(), nextCheck) << "the original is untouched";
    EXPECT_TRUE(result.written);
}

// A row that cannot be read skips only itself: the rows after it (here a
// shutdown) still run, the timer keeps going, the row is reported once and
// it is never carried out half-way (the daily row with an unreadable period
// would otherwise show its reminder at every pass).
TEST_F(TaskCheckTest, UnreadableRowSkipsOnlyItself) {
    Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 08:00:00", "before");
    TRow* bad = Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 08:00:00", "bad");
    // Row 1 gets a start that cannot be parsed, and row 3, the daily added below, a period that
    // cannot be read; rows 0 and 2 stay valid.
    bad->Cells(TaskCol::Start).SetText(QStringLiteral("garbage"));
    TRow* shutdown = Add(TaskAction::ShutDown, TaskKind::Once, "2026/12/13 08:58:00", "", 0);
    TRow* daily = Add(TaskAction::Remind, TaskKind::Daily, "2026/12/13 08:59:00", "daily");
    daily->Cells(TaskCol::Period).SetText(QStringLiteral("x"));
    // The file as it was before the pass, to show that the pass still writes.
    const QByteArray written = FileBytes();

    TTaskPassResult result = check->RunPass();
    EXPECT_FALSE(result.ok);
    // Each damaged row comes with its table index and an error text, here 1 then 3.
    ASSERT_EQ(result.damagedRows.size(), 2u);
    EXPECT_EQ(result.damagedRows[0].index, 1);
    EXPECT_EQ(result.damagedRows[1].index, 3);
    EXPECT_FALSE(result.damagedRows[0].error.isEmpty());
    // timerStops stays 0: damaged rows do not stop the task timer.
    EXPECT_EQ(actions.timerStops, 0);
    ASSERT_EQ(actions.reminders.size(), 1u);
    EXPECT_EQ(actions.reminders[0].info.content, "before");
    EXPECT_EQ(actions.commands, (std::vector<std::pair<int, qint64>>{{TaskAction::ShutDown, 0}}));
    EXPECT_EQ(State(shutdown), "2");
    EXPECT_TRUE(check->IsDamaged(*bad));
    EXPECT_TRUE(check->IsDamaged(*daily));
    EXPECT_NE(FileBytes(), written) << "the pass writes the rows that ran";
    // After the successful write the table no longer counts as modified.
    EXPECT_FALSE(table->Modified());

    // Later passes skip the rows quietly; nothing runs twice.
    clock.Advance(3000);
    result = check->RunPass();
    EXPECT_TRUE(result.damagedRows.empty());
    EXPECT_EQ(actions.reminders.size(), 1u);
    EXPECT_EQ(actions.commands.size(), 1u);

    // Once the user mends the row it runs.
    bad->Cells(TaskCol::Start).SetText(QStringLiteral("2026/12/13 08:00:00"));
    // Editing the cell is enough for IsDamaged to drop the row, without a pass.
    EXPECT_FALSE(check->IsDamaged(*bad));
    clock.Advance(3000);
    result = check->RunPass();
    EXPECT_TRUE(result.damagedRows.empty());
    ASSERT_EQ(actions.reminders.size(), 2u);
    EXPECT_EQ(actions.reminders[1].info.content, "bad");
}

// A reminder window whose showing lets the task timer tick again.
class ReenteringActions : public TFakeTaskActions {
public:
    // Must point at the check that uses these actions before its first pass, since every shown
    // reminder starts a pass on it.
    TTaskCheck* check = nullptr;
    void ShowReminder(int slot, const QPoint& topLeft, const TMsgInfo& info) override {
        TFakeTaskActions::ShowReminder(slot, topLeft, info);
        // The nested pass runs while the outer one is still inside ShowReminder, and its result is
        // kept for the test.
        nested = check->RunPass();
    }
    TTaskPassResult nested;
};

TEST_F(TaskCheckTest, PassStartedDuringAPassDoesNothing) {
    ReenteringActions reentering;
    TTaskCheckConfig config;
    config.texts = EnglishTexts();
    // A check of its own over the same table, with default config except for the texts, so that
    // its actions are the reentering ones.
    TTaskCheck inner(*table, clock, reentering, config, &settings);
    reentering.check = &inner;
    Add(TaskAction::Remind, TaskKind::Daily, "2026/12/13 08:00:00", "once only");
    EXPECT_EQ(inner.RunPass().ran, 1);
    // The nested pass runs nothing, so the daily reminder shows once, not twice.
    EXPECT_EQ(reentering.nested.ran, 0);
    EXPECT_EQ(reentering.reminders.size(), 1u);
}

TEST_F(TaskCheckTest, TableIsWrittenOnlyWhenItChanged) {
    TRow* daily = Add(TaskAction::Remind, TaskKind::Daily, "2026/12/13 10:00:00", "later");
    ASSERT_TRUE(SaveTaskTable(*table));
    const QByteArray before = FileBytes();

    TTaskPassResult result = check->RunPass(); // 09:00: nothing due
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(FileBytes(), before);

    // One second after the daily's moment: it runs, moves a day, and the table is written.
    clock.Set(At("2026/12/13 10:00:01"));
    result = check->RunPass();
    EXPECT_TRUE(result.written);
    EXPECT_EQ(daily->Cells(TaskCol::NextCheck).Text(), "2026/12/14 10:00:00");
    auto reloaded = CreateTaskTable(kKey);
    // Reloading from disk shows the new NextCheck reached the file, not just the row in memory.
    ASSERT_TRUE(LoadTaskTable(*reloaded, FilePath()));
    EXPECT_EQ(reloaded->Rows(0)->Cells(TaskCol::NextCheck).Text(), "2026/12/14 10:00:00");

    clock.Set(At("2026/12/13 10:00:04"));
    // Three seconds later that occurrence is already past, so nothing changes and nothing is
    // written.
    EXPECT_FALSE(check->RunPass().written);
    EXPECT_EQ(actions.reminders.size(), 1u) << "the same occurrence never runs twice";
}

TEST_F(TaskCheckTest, FailedWriteKeepsTheSchedulerRunning) {
    // A file in a folder that does not exist cannot be written.
    table->SetFileName(dir.filePath(QStringLiteral("missing/Timers.dat")));
    Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 08:00:00", "x");
    const TTaskPassResult result = check->RunPass();
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.writeError.isEmpty());
    EXPECT_EQ(actions.timerStops, 0);
    // After the failed write the table stays marked modified, and the timer was not stopped.
    EXPECT_TRUE(table->Modified());
}

TEST_F(TaskCheckTest, ReminderRecordFollowsTheSettings) {
    TTaskSettings s;
    s.fontSize = 12;
    s.textColour = 0x0000FF;
    TMsgInfo info = check->ReminderRecord(TaskAction::Remind, QStringLiteral("Tea"), s);
    EXPECT_EQ(info.buttons, TMsgInfo::ButtonsNone);
    EXPECT_EQ(info.content, "Tea");
    EXPECT_EQ(info.countdown, 0);
    EXPECT_EQ(info.notifyWindow, 0);
    EXPECT_EQ(info.contentFontSize, 12);
    EXPECT_EQ(info.contentColour, 0x0000FF);
    EXPECT_TRUE(info.title.isEmpty());
    EXPECT_TRUE(info.link.isEmpty());

    // An auto-close time becomes a countdown of that many seconds that notifies the main window
    // with code −1; power countdowns send their action code instead.
    s.autoCloseSeconds = 15;
    info = check->ReminderRecord(TaskAction::Remind, QStringLiteral("Tea"), s);
    EXPECT_EQ(info.countdown, 15);
    EXPECT_EQ(info.notifyWindow, kMainWindow);
    EXPECT_EQ(info.notifyCode, -1);

    // The short Chinese title belongs to this program in Chinese only.
    check->Config().languageIndex = HyLanguageChinese;
    EXPECT_EQ(check->ReminderRecord(0, QString(), s).caption,
              QString::fromUtf8("时序管家 - Reminder"));
    // Changing programKey drops the Chinese title, and the English product title comes back even
    // in Chinese.
    check->Config().programKey = QStringLiteral("Other");
    EXPECT_EQ(check->ReminderRecord(0, QString(), s).caption, "Quintor Orbalume - Reminder");
}

TEST_F(TaskCheckTest, RecordTextsAreCutInCharactersNotBytes) {
    // 300 Chinese characters: 255 are kept, whatever the system's code page.
    const QString chinese = QString::fromUtf8("提醒").repeated(150);
    TMsgInfo info = check->ReminderRecord(0, chinese, TTaskSettings());
    EXPECT_EQ(info.content, chinese.left(255));

    // A character outside the basic plane is kept or dropped whole.
    const QString emoji = QString::fromUtf8("\U0001F514");
    // 254 'a' plus the emoji is 256 UTF-16 units but 255 characters, so the emoji stays and the
    // 'b' goes. With 255 'a' the emoji would be the 256th character, so it is dropped whole rather
    // than split.
    info = check->ReminderRecord(0, QString(254, u'a') + emoji + u'b', TTaskSettings());
    EXPECT_EQ(info.content, QString(254, u'a') + emoji);
    info = check->ReminderRecord(0, QString(255, u'a') + emoji, TTaskSettings());
    EXPECT_EQ(info.content, QString(255, u'a'));

    check->Config().texts.productTitle = QString::fromUtf8("青禾").repeated(20);
    info = check->ReminderRecord(0, QString(), TTaskSettings());
    // A 40-character title is cut so that the whole caption is exactly CaptionMax long.
    EXPECT_EQ(info.caption.size(), TMsgInfo::CaptionMax);
}

TEST(TaskTexts, CountdownSentenceInBothLanguages) {
    SetMsgLanguage(HyLanguageChinese);
    TTaskTexts zh = TTaskTexts::FromMessageTable();
    // Index 6 is the same position as "Shut Down" in EnglishTexts.
    EXPECT_EQ(CountdownSentence(zh, HyLanguageChinese, zh.actionBox.value(6), 30),
              QString::fromUtf8("系统将在30秒后执行“关机”，如需中止请点击“取消”。"))
        << "Chinese quotes throughout";
    EXPECT_EQ(zh.actionBox.size(), 10);

    SetMsgLanguage(HyLanguageEnglish);
    TTaskTexts en = TTaskTexts::FromMessageTable();
    // The English sentence is rebuilt from MsgText(4, 49) to MsgText(4, 51), placed around the
    // quoted action name and the seconds.
    EXPECT_EQ(CountdownSentence(en, HyLanguageEnglish, en.actionBox.value(6), 30),
              MsgText(4, 49) + " \"" + en.actionBox.value(6) + "\" " + MsgText(4, 50) + " 30 " +
                  MsgText(4, 51));
    const TTaskNames names = TTaskNames::FromMessageTable();
    EXPECT_EQ(names.actionsByCode.value(TaskAction::Lock), en.actionBox.value(9));
    // actionsByCode holds no name for code 1.
    EXPECT_TRUE(names.actionsByCode.value(1).isEmpty());
    EXPECT_EQ(names.kinds.size(), 6);
    EXPECT_EQ(names.units.size(), 5);
    EXPECT_EQ(names.states.value(TaskState::Finished).isEmpty(), false);
}

} // namespace

namespace {

// Runs passes only at the moments the previous pass names as the next due
// one (as the task timer does between its three-second passes) and logs
// what ran at which moment.
QStringList RunByNextDue(TTaskCheck& check, TFakeClock& clock, TFakeTaskActions& actions,
                         TDateTime until) {
    // Collects every log entry except redraws, each prefixed with the clock time of the pass that
    // logged it.
    QStringList ran;
    // Caps the run at 1000 passes in case nextDue never goes past until.
    for (int guard = 0; guard < 1000; ++guard) {
        const qsizetype before = actions.log.size();
        const TTaskPassResult result = check.RunPass();
        for (qsizetype i = before; i < actions.log.size(); ++i)
            if (!actions.log[i].startsWith(QLatin1String("redraw")))
                ran << FormatDateTime(QStringLiteral("yyyy/MM/dd hh:nn:ss"), clock.Now(),
                                      kFormat) +
                           u' ' + actions.log[i];
        // nextDue 0 means no active task has a moment left; a nextDue beyond until ends the run.
        if (result.nextDue == 0 || result.nextDue > until) break;
        EXPECT_GT(result.nextDue, clock.Now());
        // A nextDue not after now would set the clock to the same moment forever, so the loop
        // stops after the failed expectation.
        if (result.nextDue <= clock.Now()) break;
        clock.Set(result.nextDue);
    }
    return ran;
}

} // namespace

// The golden task file, written by another implementation of the format:
// its daily reminder and once program run at their moments to the second.
TEST_F(TaskCheckTest, GoldenFileRunsAtItsMomentsToTheSecond) {
    // The key is kept next to the golden file and trimmed of surrounding whitespace.
    QFile keyFile(QStringLiteral(ORBALUME_TESTDATA "/Timers.dat.key"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QString key = QString::fromUtf8(keyFile.readAll()).trimmed();
    const QString copy = dir.filePath(QStringLiteral("golden.dat"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBALUME_TESTDATA "/Timers.dat"), copy));
    // The copy is made writable because passes save the table back to it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    auto golden = CreateTaskTable(key);
    ASSERT_TRUE(LoadTaskTable(*golden, copy));
    TTaskCheckConfig config;
    config.texts = EnglishTexts();
    TTaskCheck goldenCheck(*golden, clock, actions, config, &settings);
    // Only /usr/bin/app counts as existing, so the golden program task can start.
    actions.files = {QStringLiteral("/usr/bin/app")};
    clock.Set(At("2026/12/13 07:00:00"));
    // Running from 07:00 until noon two days later covers three daily reminders and the one
    // program run. The windows cascade from the centre, (819, 456), (869, 506), (919, 556),
    // because none closes. Each alarm is two repeats of a sound of unknown length, hence 149 ms.
    const QStringList ran = RunByNextDue(goldenCheck, clock, actions, At("2026/12/15 12:00:00"));
    // The reminder has the window and the sound; its windows stay open.
    EXPECT_EQ(ran, QStringList({"2026/12/13 08:00:00 show 0 819,456",
                                "2026/12/13 08:00:00 alarm 2 149",
                                "2026/12/14 08:00:00 show 1 869,506",
                                "2026/12/14 08:00:00 alarm 2 149",
                                "2026/12/14 21:30:00 run /usr/bin/app [-x 1,2|3 z]",
                                "2026/12/15 08:00:00 show 2 919,556",
                                "2026/12/15 08:00:00 alarm 2 149"}));
    EXPECT_EQ(golden->Rows(2)->Cells(TaskCol::State).Text(), "2") << "a stopped task stays so";
}

TEST_F(TaskCheckTest, NextDueIsTheEarliestMomentOfAllActiveTasks) {
    Add(TaskAction::Remind, TaskKind::Daily, "2026/12/13 10:00:00", "daily");
    Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 09:30:05", "once");
    TRow* stopped = Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 09:10:00", "stopped");
    // State "2" stops this row, so its 09:10 moment is left out of nextDue.
    stopped->Cells(TaskCol::State).SetText(QStringLiteral("2"));
    EXPECT_EQ(check->RunPass().nextDue, At("2026/12/13 09:30:05"));
    clock.Set(At("2026/12/13 09:30:05"));
    // After the once task runs at 09:30:05, only the daily's 10:00 remains.
    EXPECT_EQ(check->RunPass().nextDue, At("2026/12/13 10:00:00"));
    ASSERT_EQ(actions.reminders.size(), 1u);
    EXPECT_EQ(actions.reminders[0].info.content, "once");
}

// An idle row keeps the moment it may become due between passes; whatever
// could move that moment makes the next pass read the row again: a change
// of any of its cells, the clock set back, another date format.
TEST_F(TaskCheckTest, KeptScheduleIsReadAgainWhenTheRowTheClockOrTheFormatChanges) {
    struct Case {
        const char* name;
        std::function<void(TRow&)> change;
        const char* then; // the clock of the second pass
        int ran;
        const char* nextDue; // after the second pass; nullptr: none
    };
    // "start moved later" and "the whole row replaced" show that a kept moment is dropped once a
    // cell changes, even when the change comes through CopyFrom. In "an end before its moment" the
    // end itself becomes the next moment to look at.
    const Case cases[] = {
        {"nothing changed", [](TRow&) {}, "2026/12/13 09:00:05", 0, "2026/12/13 10:00:00"},
        {"start moved earlier",
         [](TRow& r) {
             r.Cells(TaskCol::Start).SetText(QStringLiteral("2026/12/13 08:30:00"));
             r.Cells(TaskCol::NextCheck).SetText(QStringLiteral("2026/12/13 08:30:00"));
         },
         "2026/12/13 09:00:05", 1, "2026/12/14 08:30:00"},
        {"start moved later",
         [](TRow& r) { r.Cells(TaskCol::Start).SetText(QStringLiteral("2026/12/13 11:00:00")); },
         "2026/12/13 09:00:05", 0, "2026/12/13 11:00:00"},
        {"stopped", [](TRow& r) { r.Cells(TaskCol::State).SetText(QStringLiteral("2")); },
         "2026/12/13 10:00:00", 0, nullptr},
        {"an end before its moment",
         [](TRow& r) { r.Cells(TaskCol::End).SetText(QStringLiteral("2026/12/13 09:30:00")); },
         "2026/12/13 09:00:05", 0, "2026/12/13 09:30:00"},
        {"the whole row replaced",
         [](TRow& r) {
             TRow other;
             other.CopyFrom(r);
             other.Cells(TaskCol::Start).SetText(QStringLiteral("2026/12/13 09:45:00"));
             r.CopyFrom(other);
         },
         "2026/12/13 09:00:05", 0, "2026/12/13 09:45:00"},
        // Read at noon as "not before tomorrow's occurrence"; with the
        // clock set back before the start, the start comes first again.
        {"the clock set back",
         [](TRow& r) { r.Cells(TaskCol::NextCheck).SetText(QStringLiteral("2026/12/14 10:00:00")); },
         nullptr, 0, nullptr},
    };
    // Each case starts with an empty table and one daily reminder at 10:00 without effects, read
    // once at 09:00 so that its moment is kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (table->RowCount() > 0) table->DeleteRow(table->Rows(0));
        clock.Set(At("2026/12/13 09:00:00"));
        TRow* daily = Add(TaskAction::Remind, TaskKind::Daily, "2026/12/13 10:00:00", "daily", 0);
        // A null then marks the clock-set-back case: the pass at noon keeps the next day's 10:00,
        // and going back to 09:00 must bring the same day's 10:00 back.
        if (!c.then) {
            c.change(*daily);
            clock.Set(At("2026/12/13 12:00:00"));
            ASSERT_EQ(check->RunPass().nextDue, At("2026/12/14 10:00:00"));
            clock.Set(At("2026/12/13 09:00:00"));
            EXPECT_EQ(check->RunPass().nextDue, At("2026/12/13 10:00:00"));
            continue;
        }
        ASSERT_EQ(check->RunPass().nextDue, At("2026/12/13 10:00:00"));
        c.change(*daily);
        clock.Set(At(c.then));
        const TTaskPassResult result = check->RunPass();
        EXPECT_EQ(result.ran, c.ran);
        EXPECT_EQ(result.nextDue, c.nextDue ? At(c.nextDue) : 0);
    }

    // One row changed while another's moment comes: both are seen.
    while (table->RowCount() > 0) table->DeleteRow(table->Rows(0));
    clock.Set(At("2026/12/13 09:00:00"));
    Add(TaskAction::Remind, TaskKind::Daily, "2026/12/13 10:00:00", "first", 0);
    TRow* second = Add(TaskAction::Remind, TaskKind::Daily, "2026/12/13 11:00:00", "second", 0);
    ASSERT_EQ(check->RunPass().nextDue, At("2026/12/13 10:00:00"));
    // Both cells move, so the second row's next moment becomes 10:30, between the first's 10:00
    // and its own old 11:00.
    second->Cells(TaskCol::Start).SetText(QStringLiteral("2026/12/13 10:30:00"));
    second->Cells(TaskCol::NextCheck).SetText(QStringLiteral("2026/12/13 10:30:00"));
    clock.Set(At("2026/12/13 10:00:01"));
    // At 10:00:01 only the first runs, and nextDue already reflects the edited second row.
    TTaskPassResult both = check->RunPass();
    EXPECT_EQ(both.ran, 1);
    EXPECT_EQ(both.nextDue, At("2026/12/13 10:30:00"));
    clock.Set(At("2026/12/13 10:30:00"));
    both = check->RunPass();
    EXPECT_EQ(both.ran, 1);
    // After the second runs at 10:30, the earliest moment left is the first's on the next day.
    EXPECT_EQ(both.nextDue, At("2026/12/14 10:00:00"));

    // Dates that another format cannot read: the rows are read again, and
    // found damaged, rather than taken from the last pass.
    while (table->RowCount() > 0) table->DeleteRow(table->Rows(0));
    clock.Set(At("2026/12/13 09:00:00"));
    Add(TaskAction::Remind, TaskKind::Daily, "2026/12/13 10:00:00", "daily", 0);
    ASSERT_TRUE(check->RunPass().ok);
    // Rows written in the yyyy/MM/dd form can no longer be parsed with this format.
    check->Config().format.shortDateFormat = QStringLiteral("dd.MM.yyyy");
    check->Config().format.dateSeparator = u'.';
    EXPECT_FALSE(check->RunPass().ok);
}

// Occurrences that passed while the program was closed: reported, not
// carried out, past their limit; a once reminder still shows, saying when
// it was due.
TEST_F(TaskCheckTest, MissedOccurrencesAreReportedAndLateRemindersSayWhenTheyWereDue) {
    // The title of a late reminder fills %1 with its due time as hh:nn.
    check->Config().texts.dueAt = QStringLiteral("Due at %1");
    // The clock is set to 11:00 before the rows are added, so every row below is already past its
    // moment.
    clock.Set(At("2026/12/13 11:00:00"));
    TRow* shutdown = Add(TaskAction::ShutDown, TaskKind::Once, "2026/12/13 08:00:00", "", 0);
    // The daily started the day before at 06:00, so both its 06:00 occurrences have passed; the
    // latest is reported as due, with one earlier.
    Add(TaskAction::Remind, TaskKind::Daily, "2026/12/12 06:00:00", "pills");
    Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 07:30:00", "call Ann");
    Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 10:59:30", "on time");
    const TTaskPassResult result = check->RunPass();
    EXPECT_TRUE(actions.commands.empty()) << "a shutdown three hours late never acts";
    EXPECT_EQ(State(shutdown), "2");
    ASSERT_EQ(result.missed.size(), 2u);
    EXPECT_EQ(result.missed[0].action, TaskAction::ShutDown);
    EXPECT_EQ(result.missed[0].due, At("2026/12/13 08:00:00"));
    EXPECT_EQ(result.missed[0].taskNumber, shutdown->Cells(TaskCol::Number).AsInteger());
    EXPECT_EQ(result.missed[1].content, "pills");
    EXPECT_EQ(result.missed[1].due, At("2026/12/13 06:00:00"));
    EXPECT_EQ(result.missed[1].earlier, 1);
    ASSERT_EQ(actions.reminders.size(), 2u);
    EXPECT_EQ(actions.reminders[0].info.content, "call Ann");
    // The once reminder three and a half hours late still shows, titled with its due time; a
    // 30-second delay gets no title.
    EXPECT_EQ(actions.reminders[0].info.title, "Due at 07:30");
    EXPECT_EQ(actions.reminders[1].info.content, "on time");
    EXPECT_TRUE(actions.reminders[1].info.title.isEmpty()) << "30 s late is not late";

    // Reported once: the next pass finds nothing more.
    clock.Advance(3000);
    EXPECT_TRUE(check->RunPass().missed.empty());
}

// Actions outside the program wait until the task's new state is on disk:
// otherwise a once shutdown or lock would act again at every start. While
// the file cannot be written they stay due and are retried; once it can,
// they act, still within their limit.
TEST_F(TaskCheckTest, ExternalActionsWaitUntilTheNewStateIsOnDisk) {
    actions.files = {QStringLiteral("/opt/tool.sh")};
    TRow* lock = Add(TaskAction::Lock, TaskKind::Once, "2026/12/13 08:59:00", "", 0);
    TRow* run = Add(TaskAction::RunProgram, TaskKind::Daily, "2026/12/13 08:59:00", "/opt/tool.sh");
    Add(TaskAction::Remind, TaskKind::Once, "2026/12/13 08:59:00", "shown anyway");
    const QString runNext = run->Cells(TaskCol::NextCheck).Text();
    const QString goodName = table->FileName();
    // Writing now fails, so the lock and the program, two refused actions, must wait; their state
    // and NextCheck stay as they were, so they remain due.
    table->SetFileName(dir.filePath(QStringLiteral("missing/Timers.dat")));

    TTaskPassResult result = check->RunPass();
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.refused, 2);
    EXPECT_TRUE(actions.commands.empty());
    EXPECT_FALSE(actions.log.contains("run /opt/tool.sh []"));
    EXPECT_EQ(actions.reminders.size(), 1u) << "a reminder acts inside the program";
    EXPECT_EQ(State(lock), "");
    EXPECT_EQ(run->Cells(TaskCol::NextCheck).Text(), runNext);

    // A table kept from its file (it could not be read) counts as failing.
    table->SetFileName(QString());
    check->Config().mustSave = true;
    clock.Advance(3000);
    result = check->RunPass();
    EXPECT_EQ(result.refused, 2);
    EXPECT_TRUE(actions.commands.empty());

    // Writing works again, inside the limit: both act, once.
    table->SetFileName(goodName);
    clock.Advance(3000);
    // At 09:00:06 the tasks due at 08:59 are still within their limit, so once the write succeeds
    // both act.
    result = check->RunPass();
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.refused, 0);
    EXPECT_EQ(actions.commands, (std::vector<std::pair<int, qint64>>{{TaskAction::Lock, 0}}));
    EXPECT_EQ(actions.log.count("run /opt/tool.sh []"), 1);
    auto reloaded = CreateTaskTable(kKey);
    ASSERT_TRUE(LoadTaskTable(*reloaded, goodName));
    // Row 0, the lock, is finished on disk, so a new start would not lock again.
    EXPECT_EQ(reloaded->Rows(0)->Cells(TaskCol::State).Text(), "2");
    clock.Advance(3000);
    // One more pass adds nothing: the lock and the program each acted once.
    check->RunPass();
    EXPECT_EQ(actions.commands.size(), 1u);
    EXPECT_EQ(actions.log.count("run /opt/tool.sh []"), 1);
}
