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
};

// The due test of an active row at `now`. Cells are read only as far as the
// test needs them; a date-time cell that cannot be read raises
// EConvertError, a row shorter than the schedule columns EListError.
TDueState TaskDueState(TRow& row, TDateTime now, const TFormatSettings& fs);
// The same on a view of the row (the task check's fast path).
TDueState TaskDueState(const TTaskRowView& row, TDateTime now, const TFormatSettings& fs);

// The month rule of a cycle counted in months: due on the start's day of
// the month, from the start's hour on, in every n-th calendar month after
// the start's month (n at least 1).
bool MonthCycleDue(TDateTime start, TDateTime now, int cycleCount);

// After a run: a once task is finished (true), except a play-music task
// without a song, which stays as it is; any other task gets its next check
// time: now + window when the period is positive, else now + 1 day.
bool AdvanceTask(TRow& row, TDateTime now, const TFormatSettings& fs);
