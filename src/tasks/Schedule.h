#pragma once
// Schedule computation of a task row.
//
// A repeating task has a period and a tolerance window measured from its
// start: it is due when the time elapsed since the start, modulo the period,
// falls inside the window; after a run its next check time moves past the
// window so that the same occurrence cannot run twice. Monthly and yearly
// tasks, and cycles counted in months, compare calendar fields instead.
// All moments are local wall-clock values (HyDateTime.h).

#include "FormatSettings.h"
#include "HyDateTime.h"

class TRow;
class TTaskRowView;

// Period in seconds of a schedule kind; `cycleCount` and `unit` count only
// for the cycle kind. Products are truncated toward zero; 64-bit, so a cycle
// of thousands of weeks keeps its true length.
qint64 TaskPeriod(int kind, double cycleCount, int unit);

// Tolerance window in seconds for a period. Periods above one day get the
// rest of the start's day (from the start to 23:59:59 of its date).
qint64 TaskWindow(qint64 period, int kind, TDateTime start);

enum class TDueState {
    Idle,     // nothing to do on this check
    Due,      // run the task now
    Finished, // the end has passed: finish without running
    Missed,   // an occurrence's lateness limit passed before it could run
};

// How late a power action (standby, shut down, restart, log off, lock) may
// still be carried out, in seconds, whatever its window.
constexpr qint64 PowerLatenessLimit = 600;

// The result of the due test of one row at one moment.
struct TDueCheck {
    TDueState state = TDueState::Idle;
    // Due, Missed: the moment the occurrence was due.
    TDateTime occurrence = 0;
    // Due, Missed: occurrences before `occurrence` that were never run
    // (the program was closed, the computer off or asleep), and the moment
    // the latest of them was due.
    int missedBefore = 0;
    TDateTime lastMissedBefore = 0;
    // Idle: the next moment at which this row may become due or finished;
    // 0 when it never will.
    TDateTime nextDue = 0;
};

// The due test of an active row at `now`. An occurrence is due from its
// moment on (never before it) until its lateness limit: the window for
// periodic kinds, the rest of the occurrence's day for monthly and yearly
// kinds, no limit for a once reminder or document, web or program task, 30
// minutes for a once song, and at most PowerLatenessLimit for a power
// action. Past its limit it is missed. An occurrence before the next check
// time (column 6) has already been run or skipped. Cells are read only as
// far as the test needs them; a date-time cell that cannot be read raises
// EConvertError, a row shorter than the schedule columns EListError.
TDueCheck CheckTaskDue(const TTaskRowView& row, TDateTime now, const TFormatSettings& fs);
// The state alone.
TDueState TaskDueState(TRow& row, TDateTime now, const TFormatSettings& fs);
TDueState TaskDueState(const TTaskRowView& row, TDateTime now, const TFormatSettings& fs);

// After a run of the occurrence due at `occurrence`: a once task is finished
// (true), except a play-music task without a song, which stays as it is; a
// periodic task's next check time becomes its next occurrence; a monthly or
// yearly task's (and a cycle counted in months) becomes now + 1 day.
bool AdvanceTask(TRow& row, TDateTime now, TDateTime occurrence, const TFormatSettings& fs);
// After a missed occurrence: a once task is finished (true); a repeating
// task's next check time moves past the missed occurrence.
bool SkipOccurrence(TRow& row, TDateTime occurrence, const TFormatSettings& fs);

// The next check time of a row built or switched on at `now`: its start
// when that is still to come; otherwise the occurrence still inside its
// lateness limit (so it runs, late), or else the first occurrence after
// now, so that occurrences from before the row existed are not taken as
// missed. Once tasks keep their start.
void SetFirstCheck(TRow& row, TDateTime now, const TFormatSettings& fs);
