/*
 * Tests the task scheduler: how a row built from an editor draft gets its period and late window
 * and its first check time. It also covers whether a check at a given moment finds the row idle,
 * due, missed or finished, and where running or skipping moves its next check time. CheckOnce
 * stands for the program's task check. The simulators drive it either at fixed steps or only at
 * the moments an idle check names as next due, and most schedule cases run both ways so the two
 * must agree. Most cases set the first check with SetFirstCheck before simulating, and the
 * daylight-saving cases read a local wall clock from UTC moments in a set time zone.
 */
#include "Schedule.h"

#include "HyDataTable.h"
#include "TaskRecord.h"
#include "TaskRowView.h"

#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Readable QStrings in failure messages.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

const TFormatSettings kFormat; // "yyyy/MM/dd", "/", "hh:nn:ss"

// Parses "yyyy/MM/dd hh:nn:ss" text with kFormat; the test literals are plain Latin-1.
TDateTime At(const char* text) {
    return StrToDateTime(QString::fromLatin1(text), kFormat);
}

// Always formats with seconds, so run moments compare as exact strings such as "2026/12/13
// 08:00:00".
QString Full(TDateTime value) {
    return FormatDateTime(QStringLiteral("yyyy/MM/dd hh:nn:ss"), value, kFormat);
}

// A compact description of one task. The defaults give a once reminder with content "text" and a
// cycle of 10 minutes, which matters only for cycle kinds. A null end leaves the draft without an
// end date.
struct Schedule {
    int action = TaskAction::Remind;
    int kind = TaskKind::Once;
    const char* start = "";
    const char* end = nullptr;
    double cycleCount = 10;
    int unit = CycleUnit::Minute;
    const char* content = "text";
};

// A row built the way the editor builds it, inside a task table.
TRow* AddRow(TDataTable& table, const Schedule& s) {
    // The start text is split at its first space. The part before it becomes the start date, with
    // the time of day dropped by DateOfDateTime, and the rest stays as the start time text, e.g.
    // "2026/12/13 08:00:00" gives date 2026/12/13 and time "08:00:00".
    TTaskDraft draft;
    draft.actionPosition = TaskActionPosition(s.action);
    const QString start = QString::fromLatin1(s.start);
    draft.startDate = DateOfDateTime(StrToDateTime(start.section(u' ', 0, 0), kFormat));
    draft.startTime = start.section(u' ', 1);
    if (s.end) {
        const QString end = QString::fromLatin1(s.end);
        draft.endDate = DateOfDateTime(StrToDateTime(end.section(u' ', 0, 0), kFormat));
        draft.endTime = end.section(u' ', 1);
    }
    draft.kind = s.kind;
    draft.cycleCount = s.cycleCount;
    draft.cycleUnit = s.unit;
    draft.content = QString::fromUtf8(s.content);
    QString error;
    // A failed build shows BuildTaskRow's error text in the failure message. The built row is
    // handed to AddTask, and the table's row is returned.
    const auto row = BuildTaskRow(draft, kFormat, nullptr, &error);
    EXPECT_TRUE(row) << error.toStdString();
    return AddTask(table, *row);
}

struct Simulation {
    QStringList runs;   // moments at which the task ran
    QStringList missed; // due moments of missed occurrences ("+n" earlier ones)
    QString finishedAt; // moment at which it was finished, empty while active
};

// Handles one check at `now` as the task check would; true when the row is
// finished or nothing more can happen.
bool CheckOnce(TRow& row, TDateTime now, Simulation& sim, TDueCheck* idle = nullptr) {
    const TDueCheck due = CheckTaskDue(TTaskRowView(row), now, kFormat);
    bool finished = false;
    switch (due.state) {
    case TDueState::Idle:
        // Only an idle result is copied out through idle, so SimulateByNextDue can tell an idle
        // check from one that ran or skipped.
        if (idle) *idle = due;
        return false;
    case TDueState::Due:
        sim.runs << Full(now);
        // A run also reports the occurrences missed before it: lastMissedBefore plus the count of
        // earlier ones. For example, missedBefore 3 with lastMissedBefore 2026/12/15 08:00:00
        // gives "2026/12/15 08:00:00 +2", and missedBefore 1 adds no suffix.
        if (due.missedBefore > 0)
            sim.missed << Full(due.lastMissedBefore) +
                              (due.missedBefore > 1
                                   ? QStringLiteral(" +%1").arg(due.missedBefore - 1)
                                   : QString());
        // AdvanceTask moves the row past the occurrence that ran and returns true when nothing is
        // left, as for a once task.
        finished = AdvanceTask(row, now, due.occurrence, kFormat);
        break;
    case TDueState::Missed:
        // Here the reported occurrence is itself the missed one, so the suffix counts all of
        // missedBefore, unlike the Due branch: missedBefore 2 gives " +2".
        sim.missed << Full(due.occurrence) +
                          (due.missedBefore > 0 ? QStringLiteral(" +%1").arg(due.missedBefore)
                                                : QString());
        // SkipOccurrence moves past the missed occurrence without running it and may finish the
        // row, as for a once shutdown three hours late.
        finished = SkipOccurrence(row, due.occurrence, kFormat);
        break;
    case TDueState::Finished:
        finished = true;
        break;
    }
    // finishedAt records the check moment, not an occurrence: the daily row whose end precedes its
    // start finishes at the 08:00:00 check without any run.
    if (finished) sim.finishedAt = Full(now);
    return finished;
}

// Checks the row every `stepMs` from `from` (inclusive) to `to` (exclusive),
// with the moments given by `clock(ms)`, as the task check would.
template <class Clock>
Simulation SimulateWith(TRow& row, qint64 fromMs, qint64 toMs, qint64 stepMs, Clock clock) {
    // Moments come from clock(ms), so a caller can map steps onto any wall clock, including one
    // set back or a real local time zone. The loop stops at the first finish.
    Simulation sim;
    for (qint64 ms = fromMs; ms < toMs; ms += stepMs)
        if (CheckOnce(row, clock(ms), sim)) break;
    return sim;
}

// Both ends are converted to milliseconds, e.g. 10:00:00 to 11:00:00 in 3000 ms steps gives at
// most 1200 checks, the last at 10:59:57.
Simulation Simulate(TRow& row, const char* from, const char* to, qint64 stepMs) {
    return SimulateWith(row, DateTimeToMilliseconds(At(from)), DateTimeToMilliseconds(At(to)),
                        stepMs, [](qint64 ms) { return MillisecondsToDateTime(ms); });
}

// Checks only at the moments the due test names as the next due one, as the
// task timer does between its passes: every run must land on its moment.
Simulation SimulateByNextDue(TRow& row, const char* from, const char* to) {
    Simulation sim;
    TDateTime now = At(from);
    const TDateTime end = At(to);
    // guard caps the walk at 100000 checks, so a row that keeps returning to one moment cannot
    // hang the test.
    for (int guard = 0; now < end && guard < 100000; ++guard) {
        TDueCheck idle;
        idle.state = TDueState::Due; // set by an idle check
        if (CheckOnce(row, now, sim, &idle)) break;
        if (idle.state != TDueState::Idle) continue; // ran: check again at the same moment
        // An idle check with a nextDue of 0 leaves nothing to jump to, so the walk ends there.
        if (idle.nextDue == 0) break;
        EXPECT_GT(idle.nextDue, now) << "the next due moment lies ahead";
        // The expectation reports a next due moment that is not ahead, and the break keeps the
        // loop from standing still at it.
        if (idle.nextDue <= now) break;
        now = idle.nextDue;
    }
    return sim;
}

// Period and window are whole seconds. Daily is 86400 with a 4-hour window of 14400, and the
// weekly window runs to the end of the start's day: 10:00:00 plus 50399 s is 23:59:59. Monthly,
// yearly and month cycles give period 0 and window 0. The cycle windows grow with the period: 10 s
// for 1 minute, 30 s up to 10 minutes, 300 s from 11 to 30 minutes, 3600 s for 45 minutes and 3
// hours, 7200 s for 12 hours, 14400 s for a day and 50399 s from 2 days.
TEST(Schedule, PeriodAndWindowOfEachSchedule) {
    const TDateTime start = At("2026/12/13 10:00:00");
    const struct {
        const char* name;
        int kind;
        double count;
        int unit;
        qint64 period;
        qint64 window;
    } cases[] = {
        {"once", TaskKind::Once, 10, 0, 1800, 0},
        {"daily", TaskKind::Daily, 10, 0, 86400, 14400},
        {"weekly: rest of the start's day", TaskKind::Weekly, 10, 0, 604800, 50399},
        {"monthly", TaskKind::Monthly, 10, 0, 0, 0},
        {"yearly", TaskKind::Yearly, 10, 0, 0, 0},
        {"1 minute", TaskKind::Cycle, 1, CycleUnit::Minute, 60, 10},
        {"2.9 minutes truncated", TaskKind::Cycle, 2.9, CycleUnit::Minute, 174, 30},
        {"10 minutes", TaskKind::Cycle, 10, CycleUnit::Minute, 600, 30},
        {"11 minutes", TaskKind::Cycle, 11, CycleUnit::Minute, 660, 300},
        {"30 minutes", TaskKind::Cycle, 30, CycleUnit::Minute, 1800, 300},
        {"45 minutes", TaskKind::Cycle, 45, CycleUnit::Minute, 2700, 3600},
        {"3 hours", TaskKind::Cycle, 3, CycleUnit::Hour, 10800, 3600},
        {"12 hours", TaskKind::Cycle, 12, CycleUnit::Hour, 43200, 7200},
        {"1 day", TaskKind::Cycle, 1, CycleUnit::Day, 86400, 14400},
        {"2 days", TaskKind::Cycle, 2, CycleUnit::Day, 172800, 50399},
        {"3551 weeks: beyond 32 bits", TaskKind::Cycle, 3551, CycleUnit::Week, 2147644800LL, 50399},
        {"9999 weeks", TaskKind::Cycle, 9999, CycleUnit::Week, 6047395200LL, 50399},
        {"months", TaskKind::Cycle, 3, CycleUnit::Month, 0, 0},
    };
    for (const auto& c : cases) {
        // TaskPeriod returns qint64, as the 3551-week case needs: 3551 × 604800 = 2147644800,
        // above 2147483647. 2.9 minutes gives 2.9 × 60 = 174 s.
        const qint64 period = TaskPeriod(c.kind, c.count, c.unit);
        EXPECT_EQ(period, c.period) << c.name;
        EXPECT_EQ(TaskWindow(period, c.kind, start), c.window) << c.name;
    }
}

// Each case lists the runs, missed reports and finish moment expected between from and to. A
// builtAt earlier than from sets the first check before a gap in the checks, which is what
// produces the missed reports.
TEST(Schedule, DueTestAndAfterRunRule) {
    struct Case {
        const char* name;
        Schedule schedule;
        const char* from;
        const char* to;
        qint64 stepMs;
        QStringList runs;
        const char* finishedAt; // "" while still active at the end
        QStringList missed = {};
        const char* builtAt = nullptr; // when the row was built; null: at `from`
        bool pollOnly = false;         // runs on every check, so only checked by steps
    };
    // Step lengths in milliseconds: 3 seconds for most cases, and minutes or hours for schedules
    // spread over months or years.
    const qint64 s3 = 3000, min = 60000, hour = 3600000;
    // Worked windows: a daily 08:00 row with its 4-hour window still runs late at 09:00 but not at
    // 13:00, past 12:00, and is not reported as missed since the row was built after the window. A
    // weekly 10:00 row is still due at 23:59:57 but not at 23:59:59. A reminder runs three hours
    // late, while a shutdown runs five minutes late but is missed three hours late, and a lock 20
    // minutes late is missed.
    const Case cases[] = {
        {"once, start in the past: due at the first check",
         {.kind = TaskKind::Once, .start = "2026/12/13 08:00:00"},
         "2026/12/13 10:00:00",
         "2026/12/13 11:00:00",
         s3,
         {"2026/12/13 10:00:00"},
         "2026/12/13 10:00:00"},
        {"once, before its start: waits",
         {.kind = TaskKind::Once, .start = "2026/12/13 08:00:00"},
         "2026/12/13 07:59:51",
         "2026/12/13 08:00:06",
         s3,
         {"2026/12/13 08:00:00"},
         "2026/12/13 08:00:00"},
        {"end before start: finished at the start without running",
         {.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00", .end = "2026/12/13 07:00:00"},
         "2026/12/13 06:00:00",
         "2026/12/14 09:00:00",
         s3,
         {},
         "2026/12/13 08:00:00"},
        {"daily with an end: the end's own occurrence does not run",
         {.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00", .end = "2026/12/15 08:00:00"},
         "2026/12/13 07:00:00",
         "2026/12/16 09:00:00",
         s3,
         {"2026/12/13 08:00:00", "2026/12/14 08:00:00"},
         "2026/12/15 08:00:00"},
        {"daily created at 09:00 for 08:00: runs at once, then at 08:00",
         {.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00"},
         "2026/12/13 09:00:00",
         "2026/12/15 12:00:00",
         s3,
         {"2026/12/13 09:00:00", "2026/12/14 08:00:00", "2026/12/15 08:00:00"},
         ""},
        {"daily created at 13:00 for 08:00: outside the 4-hour window until tomorrow, not missed",
         {.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00"},
         "2026/12/13 13:00:00",
         "2026/12/15 12:00:00",
         s3,
         {"2026/12/14 08:00:00", "2026/12/15 08:00:00"},
         ""},
        {"weekly at 10:00: once a week on the start's weekday",
         {.kind = TaskKind::Weekly, .start = "2026/12/13 10:00:00"},
         "2026/12/13 09:59:00",
         "2026/12/28 00:00:00",
         s3,
         {"2026/12/13 10:00:00", "2026/12/20 10:00:00", "2026/12/27 10:00:00"},
         ""},
        {"weekly at 10:00 switched on at 23:59:57: still inside the day's window",
         {.kind = TaskKind::Weekly, .start = "2026/12/13 10:00:00"},
         "2026/12/13 23:59:57",
         "2026/12/21 00:00:00",
         s3,
         {"2026/12/13 23:59:57", "2026/12/20 10:00:00"},
         ""},
        {"weekly at 10:00 switched on at 23:59:59: the window has closed",
         {.kind = TaskKind::Weekly, .start = "2026/12/13 10:00:00"},
         "2026/12/13 23:59:59",
         "2026/12/21 00:00:00",
         1000,
         {"2026/12/20 10:00:00"},
         ""},
        {"cycle of 1 minute: once a minute, on the minute",
         {.kind = TaskKind::Cycle, .start = "2026/12/13 08:00:00", .cycleCount = 1},
         "2026/12/13 08:00:00",
         "2026/12/13 08:05:00",
         s3,
         {"2026/12/13 08:00:00", "2026/12/13 08:01:00", "2026/12/13 08:02:00",
          "2026/12/13 08:03:00", "2026/12/13 08:04:00"},
         ""},
        {"cycle of 10 minutes started 27 s late: runs late once, then on its slots",
         {.kind = TaskKind::Cycle, .start = "2026/12/13 08:00:00", .cycleCount = 10},
         "2026/12/13 08:00:27",
         "2026/12/13 08:35:00",
         s3,
         {"2026/12/13 08:00:27", "2026/12/13 08:10:00", "2026/12/13 08:20:00",
          "2026/12/13 08:30:00"},
         ""},
        {"cycle of 45 minutes: every 45 minutes, although the window is an hour",
         {.kind = TaskKind::Cycle, .start = "2026/12/13 08:00:00", .cycleCount = 45},
         "2026/12/13 08:00:00",
         "2026/12/13 11:20:00",
         s3,
         {"2026/12/13 08:00:00", "2026/12/13 08:45:00", "2026/12/13 09:30:00",
          "2026/12/13 10:15:00", "2026/12/13 11:00:00"},
         ""},
        {"cycle of 60 minutes: hourly",
         {.kind = TaskKind::Cycle, .start = "2026/12/13 08:00:00", .cycleCount = 60},
         "2026/12/13 08:00:00",
         "2026/12/13 11:00:00",
         s3,
         {"2026/12/13 08:00:00", "2026/12/13 09:00:00", "2026/12/13 10:00:00"},
         ""},
        {"cycle of 3551 weeks: a 64-bit period runs at its start only",
         {.kind = TaskKind::Cycle,
          .start = "2026/12/13 08:00:00",
          .cycleCount = 3551,
          .unit = CycleUnit::Week},
         "2026/12/13 07:00:00",
         "2027/01/13 07:00:00",
         min,
         {"2026/12/13 08:00:00"},
         ""},
        {"monthly on the 31st: skips the shorter months",
         {.kind = TaskKind::Monthly, .start = "2027/01/31 09:00:00"},
         "2027/01/31 08:59:00",
         "2027/08/01 00:00:00",
         min,
         {"2027/01/31 09:00:00", "2027/03/31 09:00:00", "2027/05/31 09:00:00",
          "2027/07/31 09:00:00"},
         ""},
        {"monthly at 10:45: at 10:45 every month, never before",
         {.kind = TaskKind::Monthly, .start = "2027/01/15 10:45:00"},
         "2027/01/15 10:44:00",
         "2027/03/16 00:00:00",
         min,
         {"2027/01/15 10:45:00", "2027/02/15 10:45:00", "2027/03/15 10:45:00"},
         ""},
        {"yearly on 29 February: only in leap years, at its time",
         {.kind = TaskKind::Yearly, .start = "2028/02/29 08:00:00"},
         "2028/02/29 07:00:00",
         "2033/03/01 00:00:00",
         hour,
         {"2028/02/29 08:00:00", "2032/02/29 08:00:00"},
         ""},
        {"cycle of 2 months: the start's day and time in every second month",
         {.kind = TaskKind::Cycle,
          .start = "2027/01/10 09:30:00",
          .cycleCount = 2,
          .unit = CycleUnit::Month},
         "2027/01/10 09:29:00",
         "2027/06/01 00:00:00",
         min,
         {"2027/01/10 09:30:00", "2027/03/10 09:30:00", "2027/05/10 09:30:00"},
         ""},
        {"once music task without a song: due on every check, stays active",
         {.action = TaskAction::PlayMusic,
          .kind = TaskKind::Once,
          .start = "2026/12/13 08:00:00",
          .content = ""},
         "2026/12/13 08:00:00",
         "2026/12/13 08:00:09",
         s3,
         {"2026/12/13 08:00:00", "2026/12/13 08:00:03", "2026/12/13 08:00:06"},
         "",
         {},
         nullptr,
         true},
        // Computer off or program closed over an occurrence.
        {"daily, closed over three mornings: the latest missed is told with two earlier",
         {.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00"},
         "2026/12/15 13:00:00",
         "2026/12/16 09:00:00",
         s3,
         {"2026/12/16 08:00:00"},
         "",
         {"2026/12/15 08:00:00 +2"},
         "2026/12/13 07:00:00"},
        {"daily, back inside the window after two days off: runs late, the day before is told",
         {.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00"},
         "2026/12/15 09:00:00",
         "2026/12/15 10:00:00",
         s3,
         {"2026/12/15 09:00:00"},
         "",
         {"2026/12/14 08:00:00 +1"},
         "2026/12/13 07:00:00"},
        {"once shut down three hours late: missed and finished, never carried out",
         {.action = TaskAction::ShutDown, .kind = TaskKind::Once, .start = "2026/12/13 08:00:00"},
         "2026/12/13 11:00:00",
         "2026/12/13 11:10:00",
         s3,
         {},
         "2026/12/13 11:00:00",
         {"2026/12/13 08:00:00"},
         "2026/12/13 07:00:00"},
        {"once shut down five minutes late: still carried out",
         {.action = TaskAction::ShutDown, .kind = TaskKind::Once, .start = "2026/12/13 08:00:00"},
         "2026/12/13 08:05:00",
         "2026/12/13 08:10:00",
         s3,
         {"2026/12/13 08:05:00"},
         "2026/12/13 08:05:00",
         {},
         "2026/12/13 07:00:00"},
        {"once reminder three hours late: still shown",
         {.kind = TaskKind::Once, .start = "2026/12/13 08:00:00"},
         "2026/12/13 11:00:00",
         "2026/12/13 11:10:00",
         s3,
         {"2026/12/13 11:00:00"},
         "2026/12/13 11:00:00",
         {},
         "2026/12/13 07:00:00"},
        {"daily lock 20 minutes late: inside the window but past the 10 minutes of power actions",
         {.action = TaskAction::Lock, .kind = TaskKind::Daily, .start = "2026/12/13 08:00:00"},
         "2026/12/13 08:20:00",
         "2026/12/14 08:00:03",
         s3,
         {"2026/12/14 08:00:00"},
         "",
         {"2026/12/13 08:00:00"},
         "2026/12/13 07:00:00"},
        {"monthly, closed over its day: missed the next morning",
         {.kind = TaskKind::Monthly, .start = "2027/01/15 10:45:00"},
         "2027/02/16 09:00:00",
         "2027/03/15 10:46:00",
         min,
         {"2027/03/15 10:45:00"},
         "",
         {"2027/02/15 10:45:00"},
         "2027/01/16 11:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs on a fresh table, once checked every stepMs and once only at the next
        // due moments. pollOnly cases skip the second run, because a row due on every check would
        // keep the next-due walk at one moment.
        for (const bool byNextDue : {false, true}) {
            if (byNextDue && c.pollOnly) continue;
            SCOPED_TRACE(byNextDue ? "checked at the next due moments" : "checked every step");
            auto table = CreateTaskTable(QString());
            TRow* row = AddRow(*table, c.schedule);
            // Without builtAt the row is first checked at from, as if built or switched on then.
            SetFirstCheck(*row, At(c.builtAt ? c.builtAt : c.from), kFormat);
            const QString nextCheck = row->Cells(TaskCol::NextCheck).Text();
            const Simulation sim =
                byNextDue ? SimulateByNextDue(*row, c.from, c.to)
                          : Simulate(*row, c.from, c.to, c.stepMs);
            EXPECT_EQ(sim.runs, c.runs);
            EXPECT_EQ(sim.missed, c.missed);
            EXPECT_EQ(sim.finishedAt, QString::fromLatin1(c.finishedAt));
            if (c.schedule.kind == TaskKind::Once) {
                EXPECT_EQ(row->Cells(TaskCol::NextCheck).Text(), nextCheck)
                    << "once tasks never move";
            }
        }
    }
}

// AdvanceTask moves the next check to the occurrence after the one that ran, not to the run
// moment: a daily run at 08:00:02 for 08:00 gives 2026/12/14 08:00:00, and a 1-minute cycle run at
// 08:00:03 gives 08:01:00. Without a period it is the run moment plus one day, e.g. a yearly run
// at 09:30:00 gives 2026/12/14 09:30:00.
TEST(Schedule, AfterRunTheNextCheckIsTheNextOccurrence) {
    auto table = CreateTaskTable(QString());
    const struct {
        Schedule schedule;
        const char* occurrence;
        const char* ranAt;
        const char* nextCheck;
    } cases[] = {
        {{.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00"},
         "2026/12/13 08:00:00",
         "2026/12/13 08:00:02",
         "2026/12/14 08:00:00"},
        {{.kind = TaskKind::Cycle, .start = "2026/12/13 08:00:00", .cycleCount = 1},
         "2026/12/13 08:00:00",
         "2026/12/13 08:00:03",
         "2026/12/13 08:01:00"},
        {{.kind = TaskKind::Cycle, .start = "2026/12/13 08:00:00", .cycleCount = 45},
         "2026/12/13 08:45:00",
         "2026/12/13 08:45:00",
         "2026/12/13 09:30:00"},
        // Without a period: one day later, written without a time at midnight.
        {{.kind = TaskKind::Monthly, .start = "2026/12/13 08:00:00"},
         "2026/12/13 08:00:00",
         "2026/12/13 00:00:00",
         "2026/12/14"},
        {{.kind = TaskKind::Yearly, .start = "2026/12/13 08:00:00"},
         "2026/12/13 08:00:00",
         "2026/12/13 09:30:00",
         "2026/12/14 09:30:00"},
    };
    for (const auto& c : cases) {
        TRow* row = AddRow(*table, c.schedule);
        // AdvanceTask is false for each of these repeating rows, so all stay active.
        EXPECT_FALSE(AdvanceTask(*row, At(c.ranAt), At(c.occurrence), kFormat));
        EXPECT_EQ(row->Cells(TaskCol::NextCheck).Text(), QString::fromLatin1(c.nextCheck));
    }
}

// Rows whose next check time was written by the earlier rule (run moment +
// window, or + 1 day without a period) go on at their occurrences without
// running one twice and without a false report of a missed one.
TEST(Schedule, RowsWrittenByTheEarlierRuleGoOnAtTheirOccurrences) {
    // The stored next checks follow the earlier rule: 08:00:02 + 14400 s = 12:00:02 for the daily
    // row, 08:00:01 + 3600 s = 09:00:01 for the 45-minute cycle, and the run moment + 1 day for
    // monthly and yearly. Checks start after the occurrence that ran, and each expected list
    // begins with the following occurrence.
    const struct {
        const char* name;
        Schedule schedule;
        const char* nextCheck; // as the earlier rule left it
        const char* from;
        const char* to;
        QStringList runs;
    } cases[] = {
        {"daily, ran at 08:00:02",
         {.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00"},
         "2026/12/13 12:00:02",
         "2026/12/13 08:01:00",
         "2026/12/15 09:00:00",
         {"2026/12/14 08:00:00", "2026/12/15 08:00:00"}},
        {"cycle of 45 minutes, ran at 08:00:01",
         {.kind = TaskKind::Cycle, .start = "2026/12/13 08:00:00", .cycleCount = 45},
         "2026/12/13 09:00:01",
         "2026/12/13 08:01:00",
         "2026/12/13 11:01:00",
         {"2026/12/13 09:30:00", "2026/12/13 10:15:00", "2026/12/13 11:00:00"}},
        {"monthly at 10:45, ran at 10:00:01 by the hour rule",
         {.kind = TaskKind::Monthly, .start = "2027/01/15 10:45:00"},
         "2027/02/16 10:00:01",
         "2027/02/15 10:01:00",
         "2027/03/16 00:00:00",
         {"2027/03/15 10:45:00"}},
        {"yearly, ran at 00:00:02 on the anniversary",
         {.kind = TaskKind::Yearly, .start = "2026/12/13 08:00:00"},
         "2027/12/14 00:00:02",
         "2027/12/13 00:01:00",
         "2028/12/14 00:00:00",
         {"2028/12/13 08:00:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool byNextDue : {false, true}) {
            auto table = CreateTaskTable(QString());
            TRow* row = AddRow(*table, c.schedule);
            // The cell is overwritten after AddRow, without SetFirstCheck, to reproduce a stored
            // row.
            row->Cells(TaskCol::NextCheck).SetText(QString::fromLatin1(c.nextCheck));
            const Simulation sim = byNextDue ? SimulateByNextDue(*row, c.from, c.to)
                                             : Simulate(*row, c.from, c.to, 60000);
            EXPECT_EQ(sim.runs, c.runs);
            // Although each stored next check lies hours or a day past the occurrence that ran, no
            // missed report may appear.
            EXPECT_EQ(sim.missed, QStringList());
        }
    }
}

// SetFirstCheck writes the start while it lies ahead, the current occurrence while the moment is
// inside its window, and otherwise the next occurrence. A daily 08:00 row switched on at 09:00
// gets 08:00 that day, and at 13:00 it gets 08:00 the next day. A monthly row on the 31st passes
// over November to 2026/12/31, and a once row keeps its start.
TEST(Schedule, FirstCheckOfARowBuiltOrSwitchedOnLate) {
    const struct {
        const char* name;
        Schedule schedule;
        const char* at;
        const char* nextCheck;
    } cases[] = {
        {"start ahead: the start",
         {.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00"},
         "2026/12/13 07:00:00",
         "2026/12/13 08:00:00"},
        {"inside the window: that occurrence (it runs late)",
         {.kind = TaskKind::Daily, .start = "2026/12/10 08:00:00"},
         "2026/12/13 09:00:00",
         "2026/12/13 08:00:00"},
        {"past the window: the next occurrence",
         {.kind = TaskKind::Daily, .start = "2026/12/10 08:00:00"},
         "2026/12/13 13:00:00",
         "2026/12/14 08:00:00"},
        {"monthly past its day: next month's",
         {.kind = TaskKind::Monthly, .start = "2026/10/31 08:00:00"},
         "2026/12/13 13:00:00",
         "2026/12/31 08:00:00"},
        {"once: always its start",
         {.kind = TaskKind::Once, .start = "2026/12/10 08:00:00"},
         "2026/12/13 13:00:00",
         "2026/12/10 08:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = CreateTaskTable(QString());
        TRow* row = AddRow(*table, c.schedule);
        SetFirstCheck(*row, At(c.at), kFormat);
        EXPECT_EQ(row->Cells(TaskCol::NextCheck).Text(), QString::fromLatin1(c.nextCheck));
    }
}

TEST(Schedule, ClockMovedBackAnHourRunsNoOccurrenceTwice) {
    const struct {
        const char* name;
        Schedule schedule;
    } cases[] = {
        {"daily", {.kind = TaskKind::Daily, .start = "2026/12/13 10:00:00"}},
        {"cycle of 45 minutes",
         {.kind = TaskKind::Cycle, .start = "2026/12/13 08:30:00", .cycleCount = 45}},
        {"cycle of 1 minute",
         {.kind = TaskKind::Cycle, .start = "2026/12/13 08:00:00", .cycleCount = 1}},
        {"monthly", {.kind = TaskKind::Monthly, .start = "2026/11/13 10:00:00"}},
        {"once", {.kind = TaskKind::Once, .start = "2026/12/13 10:00:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = CreateTaskTable(QString());
        TRow* row = AddRow(*table, c.schedule);
        // All rows are first checked at 07:00, before their 10:00 occurrence; the 45-minute cycle
        // from 08:30 also has a slot at 10:00.
        SetFirstCheck(*row, At("2026/12/13 07:00:00"), kFormat);
        // 09:59:30 .. 10:00:30, then the clock is set back to 09:00:30 and
        // runs to 10:00:20 again.
        const qint64 base = DateTimeToMilliseconds(At("2026/12/13 09:59:30"));
        // ms runs from 0 to 3650000, exclusive, in 1000 ms steps. Below 60000 it maps to base + ms
        // and from 60000 on to base + ms − 3600000, so ms 60000 reads 09:00:30 and the last step,
        // 3649000, reads 10:00:19.
        const Simulation sim = SimulateWith(*row, 0, 60000 + 3600000 - 10000, 1000, [&](qint64 ms) {
            return MillisecondsToDateTime(ms < 60000 ? base + ms : base + ms - 3600000);
        });
        // Only runs at exactly 10:00:00 are counted, so other slots, such as the 1-minute cycle's
        // later minutes, may run as usual.
        QStringList at10;
        for (const QString& run : sim.runs)
            if (run == QLatin1String("2026/12/13 10:00:00")) at10 << run;
        EXPECT_EQ(at10.size(), 1) << sim.runs.join(u' ').toStdString();
    }
}

// Schedules held in the columns a row of an earlier version leaves empty:
// weekday sets, the last day of the month, the user's own late limit.
TEST(Schedule, WeekdaySetsLastDaysAndLateLimits) {
    // weekdays is a bit set with Monday as 1, Tuesday 2 and so on up to Sunday as 64, as the cases
    // use it.
    struct Case {
        const char* name;
        Schedule schedule;
        int weekdays;
        int options;
        int lateMinutes;
        const char* from;
        const char* to;
        qint64 stepMs;
        QStringList runs;
        QStringList missed = {};
        const char* builtAt = nullptr;
    };
    const qint64 min = 60000, s3 = 3000;
    // Worked cases: a working-day row starting on Saturday 2027/01/30 first runs on Monday
    // 2027/02/01. LastDay gives the 31st, 28th, 31st and 30th. ShortMonths on the 31st moves to
    // the last day in shorter months, 29 February in 2028, and on the 30th changes only February.
    // A 10-minute late limit misses a run 20 minutes late but keeps one 9 minutes late, and a
    // 5-minute limit also misses a once reminder 6 minutes late.
    const Case cases[] = {
        // 2026/12/14 is a Monday.
        {"Monday, Wednesday, Friday at 07:00",
         {.kind = TaskKind::Weekly, .start = "2026/12/14 07:00:00"},
         1 | 4 | 16,
         0,
         0,
         "2026/12/14 06:00:00",
         "2026/12/22 00:00:00",
         min,
         {"2026/12/14 07:00:00", "2026/12/16 07:00:00", "2026/12/18 07:00:00",
          "2026/12/21 07:00:00"}},
        {"working days from a Saturday start: Monday first, across the month end",
         {.kind = TaskKind::Weekly, .start = "2027/01/30 07:00:00"},
         WorkingDays,
         0,
         0,
         "2027/01/30 06:00:00",
         "2027/02/06 00:00:00",
         min,
         {"2027/02/01 07:00:00", "2027/02/02 07:00:00", "2027/02/03 07:00:00",
          "2027/02/04 07:00:00", "2027/02/05 07:00:00"}},
        {"working days, off over a weekend and Monday: Monday missed, Tuesday runs",
         {.kind = TaskKind::Weekly, .start = "2026/12/14 07:00:00"},
         WorkingDays,
         0,
         0,
         "2026/12/22 07:00:00",
         "2026/12/22 08:00:00",
         s3,
         {"2026/12/22 07:00:00"},
         {"2026/12/21 07:00:00 +1"},
         "2026/12/18 08:00:00"},
        {"on the last day of every month",
         {.kind = TaskKind::Monthly, .start = "2027/01/15 09:00:00"},
         0,
         TaskOption::LastDay,
         0,
         "2027/01/15 08:00:00",
         "2027/05/01 00:00:00",
         min,
         {"2027/01/31 09:00:00", "2027/02/28 09:00:00", "2027/03/31 09:00:00",
          "2027/04/30 09:00:00"}},
        {"on the 31st, the last day in shorter months; 29 February in a leap year",
         {.kind = TaskKind::Monthly, .start = "2028/01/31 09:00:00"},
         0,
         TaskOption::ShortMonths,
         0,
         "2028/01/31 08:00:00",
         "2028/05/01 00:00:00",
         min,
         {"2028/01/31 09:00:00", "2028/02/29 09:00:00", "2028/03/31 09:00:00",
          "2028/04/30 09:00:00"}},
        {"on the 30th, the last day in shorter months: February only",
         {.kind = TaskKind::Monthly, .start = "2027/01/30 09:00:00"},
         0,
         TaskOption::ShortMonths,
         0,
         "2027/01/30 08:00:00",
         "2027/04/01 00:00:00",
         min,
         {"2027/01/30 09:00:00", "2027/02/28 09:00:00", "2027/03/30 09:00:00"}},
        {"skip if more than 10 minutes late: 20 minutes late is missed",
         {.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00"},
         0,
         0,
         10,
         "2026/12/13 08:20:00",
         "2026/12/14 08:00:30",
         s3,
         {"2026/12/14 08:00:00"},
         {"2026/12/13 08:00:00"},
         "2026/12/13 07:00:00"},
        {"skip if more than 10 minutes late: 9 minutes late still runs",
         {.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00"},
         0,
         0,
         10,
         "2026/12/13 08:09:00",
         "2026/12/13 09:00:00",
         s3,
         {"2026/12/13 08:09:00"},
         {},
         "2026/12/13 07:00:00"},
        {"a once reminder with a late limit is missed past it",
         {.kind = TaskKind::Once, .start = "2026/12/13 08:00:00"},
         0,
         0,
         5,
         "2026/12/13 08:06:00",
         "2026/12/13 08:10:00",
         s3,
         {},
         {"2026/12/13 08:00:00"},
         "2026/12/13 07:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool byNextDue : {false, true}) {
            SCOPED_TRACE(byNextDue ? "checked at the next due moments" : "checked every step");
            auto table = CreateTaskTable(QString());
            TRow* row = AddRow(*table, c.schedule);
            // Columns are written only for nonzero values, so zero cases keep whatever AddRow put
            // in those cells.
            if (c.weekdays) row->Cells(TaskCol::Weekdays).SetAsInteger(c.weekdays);
            if (c.options) row->Cells(TaskCol::Options).SetAsInteger(c.options);
            if (c.lateMinutes) row->Cells(TaskCol::LateLimit).SetAsInteger(c.lateMinutes);
            SetFirstCheck(*row, At(c.builtAt ? c.builtAt : c.from), kFormat);
            const Simulation sim = byNextDue ? SimulateByNextDue(*row, c.from, c.to)
                                             : Simulate(*row, c.from, c.to, c.stepMs);
            EXPECT_EQ(sim.runs, c.runs);
            EXPECT_EQ(sim.missed, c.missed);
        }
    }
}

// The due test reads cells only as it needs them. With a garbage next check it is still Idle
// before the start and throws EConvertError only at the start. An unparsable start hour of 24
// throws even before the start, and a row of only two fields throws EListError.
TEST(Schedule, UnreadableCellsRaiseOnlyWhenTheTestReachesThem) {
    auto table = CreateTaskTable(QString());
    TRow* row = AddRow(*table, {.kind = TaskKind::Daily, .start = "2026/12/13 08:00:00"});
    row->Cells(TaskCol::NextCheck).SetText(QStringLiteral("garbage"));
    // Before the start the next check time is never read.
    EXPECT_EQ(TaskDueState(*row, At("2026/12/13 07:00:00"), kFormat), TDueState::Idle);
    EXPECT_THROW(TaskDueState(*row, At("2026/12/13 08:00:00"), kFormat), EConvertError);
    row->Cells(TaskCol::Start).SetText(QStringLiteral("2026/12/13 24:00:00"));
    EXPECT_THROW(TaskDueState(*row, At("2026/12/13 07:00:00"), kFormat), EConvertError);
    // A row cut short.
    TRow* shortRow = table->AddRowText(QStringLiteral("0,2026/12/13 08:00:00"));
    EXPECT_THROW(TaskDueState(*shortRow, At("2026/12/13 09:00:00"), kFormat), EListError);
}

// Checks every 3 real seconds between two UTC moments, reading the local
// wall clock as the program does.
Simulation SimulateRealTime(TRow& row, const QDateTime& fromUtc, const QDateTime& toUtc) {
    // Steps are real milliseconds since the epoch, each read as local wall time, so a
    // daylight-saving change skips or repeats an hour of the moments the task sees.
    return SimulateWith(
        row, fromUtc.toMSecsSinceEpoch(), toUtc.toMSecsSinceEpoch(), 3000, [](qint64 ms) {
            return DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime));
        });
}

TEST(Schedule, DailyTaskKeepsItsHourAcrossDaylightSavingChanges) {
    // The local zone is set for the scope of zone. These rows get no SetFirstCheck, so each starts
    // from what AddRow wrote.
    ScopedTimeZone zone("Europe/Berlin");
    auto table = CreateTaskTable(QString());

    // Spring: 2026-03-29 02:00 CET becomes 03:00 CEST, a day of 23 hours.
    TRow* spring = AddRow(*table, {.kind = TaskKind::Daily, .start = "2026/03/27 08:00:00"});
    // 08:00 local stays the run time on every day, including the 23-hour 29 March.
    const Simulation s =
        SimulateRealTime(*spring, QDateTime(QDate(2026, 3, 26), QTime(23, 0), Qt::UTC),
                         QDateTime(QDate(2026, 3, 31), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(s.runs,
              QStringList({"2026/03/27 08:00:00", "2026/03/28 08:00:00", "2026/03/29 08:00:00",
                           "2026/03/30 08:00:00", "2026/03/31 08:00:00"}));

    // A time inside the skipped hour runs as soon as the clock has jumped
    // over it, late inside its window, once.
    TRow* gap = AddRow(*table, {.kind = TaskKind::Daily, .start = "2026/03/28 02:30:00"});
    // 3-second steps from 23:00 UTC land exactly on 01:00:00 UTC, which reads 03:00:00 CEST. The
    // 02:30 occurrence of 29 March therefore runs at 03:00:00 rather than being missed.
    const Simulation g =
        SimulateRealTime(*gap, QDateTime(QDate(2026, 3, 27), QTime(23, 0), Qt::UTC),
                         QDateTime(QDate(2026, 3, 30), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(g.runs, QStringList({"2026/03/28 02:30:00", "2026/03/29 03:00:00",
                                   "2026/03/30 02:30:00"}));
    EXPECT_EQ(g.missed, QStringList());

    // Autumn: 2026-10-25 03:00 CEST goes back to 02:00 CET, so 02:30 comes
    // twice that night; the task runs once.
    TRow* autumn = AddRow(*table, {.kind = TaskKind::Daily, .start = "2026/10/24 02:30:00"});
    // The wall clock shows 02:30 on 25 October twice, an hour of real time apart, and only one run
    // is expected.
    const Simulation a =
        SimulateRealTime(*autumn, QDateTime(QDate(2026, 10, 23), QTime(22, 0), Qt::UTC),
                         QDateTime(QDate(2026, 10, 26), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(a.runs,
              QStringList({"2026/10/24 02:30:00", "2026/10/25 02:30:00", "2026/10/26 02:30:00"}));

    // A 10-minute cycle through the repeated hour never runs a slot twice.
    TRow* cycle =
        AddRow(*table, {.kind = TaskKind::Cycle, .start = "2026/10/25 00:00:00", .cycleCount = 10});
    // Duplicates would make the run list longer than the set of its distinct moments. 02:50 from
    // the repeated hour and 03:00 after it must both appear.
    const Simulation c =
        SimulateRealTime(*cycle, QDateTime(QDate(2026, 10, 24), QTime(22, 0), Qt::UTC),
                         QDateTime(QDate(2026, 10, 25), QTime(4, 0), Qt::UTC));
    EXPECT_EQ(c.runs.size(), QSet<QString>(c.runs.begin(), c.runs.end()).size());
    EXPECT_TRUE(c.runs.contains(QStringLiteral("2026/10/25 02:50:00")));
    EXPECT_TRUE(c.runs.contains(QStringLiteral("2026/10/25 03:00:00")));
}

// Weekday sets keep their hour through the daylight-saving changes.
TEST(Schedule, WeekdaySetAcrossDaylightSavingChanges) {
    ScopedTimeZone zone("Europe/Berlin");
    auto table = CreateTaskTable(QString());
    // 2026-03-29 (Sunday) and 2026-10-25 (Sunday) change the clocks.
    TRow* row = AddRow(*table, {.kind = TaskKind::Weekly, .start = "2026/03/27 07:30:00"});
    row->Cells(TaskCol::Weekdays).SetAsInteger(16 | 32 | 64 | 1); // Fri, Sat, Sun, Mon
    // Only 26 to 30 March is simulated, across the change on Sunday 29 March, and 07:30 local must
    // hold on each of the four days.
    const Simulation s = SimulateRealTime(*row, QDateTime(QDate(2026, 3, 26), QTime(20, 0), Qt::UTC),
                                          QDateTime(QDate(2026, 3, 30), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(s.runs, QStringList({"2026/03/27 07:30:00", "2026/03/28 07:30:00",
                                   "2026/03/29 07:30:00", "2026/03/30 07:30:00"}));
}

} // namespace
