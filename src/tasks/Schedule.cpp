#include "Schedule.h"

#include "HyDataTable.h"
#include "TaskRecord.h"
#include "TaskRowView.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

qint64 TaskPeriod(int kind, double cycleCount, int unit) {
    switch (kind) {
    case TaskKind::Once:
        return 1800;
    case TaskKind::Daily:
        return 86400;
    case TaskKind::Weekly:
        return 604800;
    case TaskKind::Cycle: {
        double unitSeconds = 0;
        switch (unit) {
        case CycleUnit::Minute:
            unitSeconds = 60;
            break;
        case CycleUnit::Hour:
            unitSeconds = 3600;
            break;
        case CycleUnit::Day:
            unitSeconds = 86400;
            break;
        case CycleUnit::Week:
            unitSeconds = 604800;
            break;
        default:
            return 0; // months are counted by calendar, not by seconds
        }
        const double product = std::trunc(cycleCount * unitSeconds);
        if (!(product > 0)) return 0;
        return product >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(product);
    }
    default:
        return 0; // monthly and yearly compare calendar fields
    }
}

qint64 TaskWindow(qint64 period, int kind, TDateTime start) {
    if (period == 0) return 0;
    if (period <= 60) return 10;
    if (period <= 600) return 30;
    if (period <= 1800) return kind == TaskKind::Once ? 0 : 300;
    if (period <= 10800) return 3600;
    if (period <= 43200) return 7200;
    if (period <= 86400) return 14400;
    const QDate date = DateOfDateTime(start);
    const TDateTime dayEnd = EncodeDateTime(date.year(), date.month(), date.day(), 23, 59, 59);
    return SecondsBetween(dayEnd, start);
}

bool MonthCycleDue(TDateTime start, TDateTime now, int cycleCount) {
    const QDate s = DateOfDateTime(start);
    const QDate n = DateOfDateTime(now);
    if (s.day() != n.day() || HourOf(now) < HourOf(start)) return false;
    const qint64 months = (qint64(n.year()) * 12 + n.month()) - (qint64(s.year()) * 12 + s.month());
    if (months < 0) return false;
    return months % std::max(1, cycleCount) == 0;
}

TDueState TaskDueState(TRow& row, TDateTime now, const TFormatSettings& fs) {
    return TaskDueState(TTaskRowView(row), now, fs);
}

TDueState TaskDueState(const TTaskRowView& row, TDateTime now, const TFormatSettings& fs) {
    // 1. Not yet started.
    const TDateTime start = row.DateTime(TaskCol::Start, fs);
    if (now < start) return TDueState::Idle;
    // 2. The end has come.
    if (!row.IsEmpty(TaskCol::End) && now >= row.DateTime(TaskCol::End, fs))
        return TDueState::Finished;
    // 3. A once task runs at its first check after the start.
    const qint64 kind = row.Int64(TaskCol::Kind);
    if (kind == TaskKind::Once) return TDueState::Due;
    // 4. The current occurrence has already run.
    if (now < row.DateTime(TaskCol::NextCheck, fs)) return TDueState::Idle;
    // 5. Inside the window of an occurrence.
    const qint64 period = row.Int64(TaskCol::Period);
    if (period > 0 && SecondsBetween(now, start) % period < row.Int64(TaskCol::Window))
        return TDueState::Due;
    switch (kind) {
    case TaskKind::Monthly: // 6. On the start's day of the month, from its hour on.
        if (DayOf(start) == DayOf(now) && HourOf(start) <= HourOf(now)) return TDueState::Due;
        return TDueState::Idle;
    case TaskKind::Yearly: { // 7. On the anniversary.
        const QDate s = DateOfDateTime(start);
        const QDate n = DateOfDateTime(now);
        return s.month() == n.month() && s.day() == n.day() ? TDueState::Due : TDueState::Idle;
    }
    case TaskKind::Cycle: { // 8. A cycle counted in months.
        if (row.Int64(TaskCol::CycleUnit) != CycleUnit::Month) return TDueState::Idle;
        const qint64 count = std::clamp<qint64>(row.Int64(TaskCol::CycleCount), 1, INT_MAX);
        return MonthCycleDue(start, now, int(count)) ? TDueState::Due : TDueState::Idle;
    }
    default:
        return TDueState::Idle;
    }
}

bool AdvanceTask(TRow& row, TDateTime now, const TFormatSettings& fs) {
    if (row.Cells(TaskCol::Kind).AsInteger() == TaskKind::Once) {
        // A music task waits, active, until a song has been assigned to it.
        return !(row.Cells(TaskCol::Action).AsInteger() == TaskAction::PlayMusic &&
                 row.Cells(TaskCol::Content).StoredText().isEmpty());
    }
    const qint64 period = row.Cells(TaskCol::Period).AsInt64();
    const qint64 step =
        period > 0 ? row.Cells(TaskCol::Window).AsInt64() * HyMSecsPerSec : HyMSecsPerDay;
    row.Cells(TaskCol::NextCheck).SetText(DateTimeToStr(IncMilliseconds(now, step), fs));
    return false;
}
