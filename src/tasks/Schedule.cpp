#include "Schedule.h"

#include "HyDataTable.h"
#include "TaskRecord.h"
#include "TaskRowView.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>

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

namespace {

constexpr qint64 kNone = std::numeric_limits<qint64>::min();

// Lateness limits in milliseconds.
constexpr qint64 kNoLimit = std::numeric_limits<qint64>::max();
constexpr qint64 kOnceSongLimitMs = 1800 * HyMSecsPerSec;

qint64 Ms(TDateTime value) {
    return DateTimeToMilliseconds(value);
}

qint64 MsOfDate(const QDate& date) {
    return DateTimeToMilliseconds(EncodeDateTime(date.year(), date.month(), date.day()));
}

qint64 CeilDiv(qint64 a, qint64 b) { // b > 0
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// The occurrences of a calendar schedule: the start's day of the month and
// time of day, in every `step`-th month from the start's month on; months
// without that day have none.
class TCalendarOccurrences {
public:
    // `lastDay`: the last day of every month; `shortMonths`: the last day of
    // months without the start's day (otherwise such months have none).
    TCalendarOccurrences(TDateTime start, int step, bool lastDay = false, bool shortMonths = false)
        : m_start(DateOfDateTime(start)), m_timeMs(Ms(start) - MsOfDate(m_start)),
          m_step(std::max(1, step)), m_firstMonth(MonthIndex(m_start)), m_lastDay(lastDay),
          m_shortMonths(shortMonths) {}

    // The latest occurrence at or before `t`; kNone when there is none.
    qint64 LatestAtOrBefore(qint64 t) const {
        const QDate date = DateOfDateTime(MillisecondsToDateTime(t));
        qint64 j = (MonthIndex(date) - m_firstMonth) / m_step;
        for (int tries = 0; j >= 0 && tries < kSearch; --j, ++tries) {
            const qint64 at = At(j);
            if (at != kNone && at <= t) return at;
        }
        return kNone;
    }
    // The first occurrence at or after `t`; kNone when there is none.
    qint64 FirstAtOrAfter(qint64 t) const {
        const QDate date = DateOfDateTime(MillisecondsToDateTime(t));
        qint64 j = std::max<qint64>(0, (MonthIndex(date) - m_firstMonth) / m_step);
        for (int tries = 0; tries < kSearch; ++j, ++tries) {
            const qint64 at = At(j);
            if (at != kNone && at >= t) return at;
        }
        return kNone;
    }
    // The occurrence before the one at `t`; kNone when there is none.
    qint64 Before(qint64 t) const { return t == kNone ? kNone : LatestAtOrBefore(t - 1); }

private:
    // Enough to find the next 29 February of a yearly or multi-year cycle.
    static constexpr int kSearch = 400;

    static qint64 MonthIndex(const QDate& d) { return qint64(d.year()) * 12 + (d.month() - 1); }

    qint64 At(qint64 j) const {
        const qint64 month = m_firstMonth + j * m_step;
        const int year = int(month / 12);
        const int monthOfYear = int(month % 12) + 1;
        if (year > 9999) return kNone;
        const QDate first(year, monthOfYear, 1);
        int day = m_start.day();
        if (m_lastDay || (m_shortMonths && day > first.daysInMonth())) day = first.daysInMonth();
        if (day > first.daysInMonth()) return kNone;
        const qint64 at = MsOfDate(QDate(year, monthOfYear, day)) + m_timeMs;
        // The last day of the start's own month may lie before the start.
        return at < MsOfDate(m_start) + m_timeMs ? kNone : at;
    }

    QDate m_start;
    qint64 m_timeMs;
    int m_step;
    qint64 m_firstMonth;
    bool m_lastDay;
    bool m_shortMonths;
};

// The occurrences of a weekly task on a set of weekdays: the start's time of
// day on each day of the set, from the start's day on.
class TWeekdayOccurrences {
public:
    TWeekdayOccurrences(qint64 startMs, int mask)
        : m_startDay(FloorDiv(startMs, HyMSecsPerDay)), m_timeMs(startMs - m_startDay * HyMSecsPerDay),
          m_mask(mask & AllWeekdays) {}

    qint64 LatestAtOrBefore(qint64 t) const {
        if (!m_mask) return kNone;
        qint64 day = FloorDiv(t - m_timeMs, HyMSecsPerDay);
        for (int i = 0; i < 7 && day >= m_startDay; ++i, --day)
            if (On(day)) return day * HyMSecsPerDay + m_timeMs;
        return kNone;
    }
    qint64 FirstAtOrAfter(qint64 t) const {
        if (!m_mask) return kNone;
        qint64 day = std::max(m_startDay, CeilDay(t - m_timeMs));
        for (int i = 0; i < 7; ++i, ++day)
            if (On(day)) return day * HyMSecsPerDay + m_timeMs;
        return kNone;
    }
    // Occurrences in [from, to).
    qint64 CountBetween(qint64 from, qint64 to) const {
        qint64 n = 0;
        for (qint64 at = FirstAtOrAfter(from); at != kNone && at < to && n < 100000;
             at = FirstAtOrAfter(at + 1))
            ++n;
        return n;
    }

private:
    static qint64 FloorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    static qint64 CeilDay(qint64 ms) { return -FloorDiv(-ms, HyMSecsPerDay); }
    // Day 0 of the date-time count (30 December 1899) was a Saturday.
    bool On(qint64 day) const {
        const int mondayBased = int(((day + 5) % 7 + 7) % 7); // 0 Monday .. 6 Sunday
        return m_mask & (1 << mondayBased);
    }

    qint64 m_startDay;
    qint64 m_timeMs;
    int m_mask;
};

// The schedule of a row, read once per check.
struct TSchedule {
    int kind = 0;
    qint64 startMs = 0;
    qint64 periodMs = 0; // periodic kinds
    qint64 windowMs = 0;
    int monthStep = 0; // calendar kinds: months between occurrences
    bool lastDay = false;
    bool shortMonths = false;
    int weekdays = 0;          // weekly on a set of days
    qint64 lateLimitMs = 0;    // the user's own limit; 0 none
    bool power = false;

    bool Days() const { return weekdays != 0; }
    bool Periodic() const { return periodMs > 0 && !Days(); }
    bool Calendar() const { return monthStep > 0; }
};

// A spare column as an integer; a row of an earlier version without it, or
// with text that is no number, reads 0 (the plain schedule).
qint64 Spare(const TTaskRowView& row, int column) {
    if (row.Row().CellCount() <= column) return 0;
    try {
        return row.Int64(column);
    } catch (const std::exception&) {
        return 0;
    }
}

// Reads the kind and, for repeating kinds, the period, window and month step.
TSchedule ReadSchedule(const TTaskRowView& row, qint64 startMs, int kind) {
    TSchedule s;
    s.kind = kind;
    s.startMs = startMs;
    s.power = IsPowerAction(int(row.Int64(TaskCol::Action)));
    const qint64 late = std::clamp<qint64>(Spare(row, TaskCol::LateLimit), 0, 1000000);
    s.lateLimitMs = late * 60 * HyMSecsPerSec;
    if (kind == TaskKind::Once) return s;
    if (kind == TaskKind::Weekly) s.weekdays = int(Spare(row, TaskCol::Weekdays)) & AllWeekdays;
    const int options = int(Spare(row, TaskCol::Options));
    s.lastDay = options & TaskOption::LastDay;
    s.shortMonths = options & TaskOption::ShortMonths;
    const qint64 period = row.Int64(TaskCol::Period);
    if (period > 0) {
        s.periodMs = period > std::numeric_limits<qint64>::max() / HyMSecsPerSec
                         ? std::numeric_limits<qint64>::max() / 2
                         : period * HyMSecsPerSec;
        const qint64 window = std::max<qint64>(0, row.Int64(TaskCol::Window));
        s.windowMs = window > s.periodMs / HyMSecsPerSec ? s.periodMs : window * HyMSecsPerSec;
        if (s.Days()) s.windowMs = std::min(s.windowMs, HyMSecsPerDay);
        return s;
    }
    switch (kind) {
    case TaskKind::Monthly:
        s.monthStep = 1;
        break;
    case TaskKind::Yearly:
        s.monthStep = 12;
        break;
    case TaskKind::Cycle:
        if (row.Int64(TaskCol::CycleUnit) == CycleUnit::Month)
            s.monthStep = int(std::clamp<qint64>(row.Int64(TaskCol::CycleCount), 1, 12 * 10000));
        break;
    default:
        break;
    }
    return s;
}

// The lateness limit of an occurrence due at `occurrence` (milliseconds
// after it; the occurrence may run while the lateness is below it).
qint64 LatenessLimit(const TSchedule& s, qint64 occurrence, bool song) {
    qint64 limit = kNoLimit;
    if (s.Days()) {
        limit = s.windowMs;
    } else if (s.Periodic()) {
        // A window as long as the period allows any lateness up to the next
        // occurrence.
        limit = s.windowMs >= s.periodMs ? kNoLimit : s.windowMs;
    } else if (s.Calendar()) {
        const QDate day = DateOfDateTime(MillisecondsToDateTime(occurrence));
        limit = MsOfDate(day) + HyMSecsPerDay - occurrence; // the rest of its day
    } else if (song) {
        limit = kOnceSongLimitMs;
    }
    if (s.power) limit = std::min(limit, PowerLatenessLimit * HyMSecsPerSec);
    // "Skip if more than N minutes late."
    if (s.lateLimitMs > 0) limit = std::min(limit, s.lateLimitMs);
    return limit;
}

// Periodic: the occurrence at or before `t` (t >= start).
qint64 PeriodicAtOrBefore(const TSchedule& s, qint64 t) {
    return s.startMs + (t - s.startMs) / s.periodMs * s.periodMs;
}
// Periodic: the first occurrence at or after `t`.
qint64 PeriodicAtOrAfter(const TSchedule& s, qint64 t) {
    if (t <= s.startMs) return s.startMs;
    const qint64 k = CeilDiv(t - s.startMs, s.periodMs);
    if (k > (std::numeric_limits<qint64>::max() - s.startMs) / s.periodMs) return kNone;
    return s.startMs + k * s.periodMs;
}

// The first occurrence at or after `t`, for either repeating form.
TCalendarOccurrences Calendar(const TSchedule& s) {
    return TCalendarOccurrences(MillisecondsToDateTime(s.startMs), s.monthStep, s.lastDay,
                                s.shortMonths);
}

qint64 FirstOccurrenceFrom(const TSchedule& s, qint64 t) {
    if (s.Days()) return TWeekdayOccurrences(s.startMs, s.weekdays).FirstAtOrAfter(t);
    if (s.Periodic()) return PeriodicAtOrAfter(s, t);
    if (s.Calendar()) return Calendar(s).FirstAtOrAfter(std::max(t, s.startMs));
    return kNone;
}

qint64 LatestOccurrenceAtOrBefore(const TSchedule& s, qint64 t) {
    if (s.Days()) return TWeekdayOccurrences(s.startMs, s.weekdays).LatestAtOrBefore(t);
    if (s.Periodic()) return PeriodicAtOrBefore(s, t);
    if (s.Calendar()) return Calendar(s).LatestAtOrBefore(t);
    return kNone;
}

TDateTime ToDateTime(qint64 ms) {
    return ms == kNone ? 0 : MillisecondsToDateTime(ms);
}

} // namespace

TDueCheck CheckTaskDue(const TTaskRowView& row, TDateTime nowValue, const TFormatSettings& fs) {
    TDueCheck result;
    const qint64 now = Ms(nowValue);
    // 1. Not yet started.
    const qint64 start = Ms(row.DateTime(TaskCol::Start, fs));
    qint64 end = kNone;
    if (!row.IsEmpty(TaskCol::End)) end = Ms(row.DateTime(TaskCol::End, fs));
    const auto idleUntil = [&](qint64 next) {
        if (end != kNone && end > now && (next == kNone || end < next)) next = end;
        result.nextDue = ToDateTime(next);
        return result;
    };
    if (now < start) return idleUntil(start);
    // 2. The end has come.
    if (end != kNone && now >= end) {
        result.state = TDueState::Finished;
        return result;
    }
    const int kind = int(row.Int64(TaskCol::Kind));
    const TSchedule s = ReadSchedule(row, start, kind);
    // 3. A once task: due from its start on, within its lateness limit. A
    // song task without a song is due on every check until it gets one.
    if (kind == TaskKind::Once) {
        const bool song = row.Int64(TaskCol::Action) == TaskAction::PlayMusic;
        result.occurrence = ToDateTime(start);
        if (song && row.IsEmpty(TaskCol::Content)) {
            result.state = TDueState::Due;
            return result;
        }
        result.state = now - start < LatenessLimit(s, start, song) ? TDueState::Due
                                                                   : TDueState::Missed;
        return result;
    }
    // 4. Occurrences before the next check time have been handled.
    const qint64 nextCheck = Ms(row.DateTime(TaskCol::NextCheck, fs));
    if (!s.Days() && !s.Periodic() && !s.Calendar()) return idleUntil(kNone); // none at all
    if (now < nextCheck) return idleUntil(FirstOccurrenceFrom(s, nextCheck));
    // 5. The latest occurrence at or before now.
    const qint64 occurrence = LatestOccurrenceAtOrBefore(s, now);
    if (occurrence == kNone || occurrence < nextCheck)
        return idleUntil(FirstOccurrenceFrom(s, std::max(nextCheck, now + 1)));
    result.occurrence = ToDateTime(occurrence);
    result.state = now - occurrence < LatenessLimit(s, occurrence, false) ? TDueState::Due
                                                                          : TDueState::Missed;
    // Occurrences between the next check time and this one never ran.
    if (s.Periodic()) {
        const qint64 first = PeriodicAtOrAfter(s, nextCheck);
        if (first != kNone && first < occurrence) {
            result.missedBefore = int(std::min<qint64>(INT_MAX, (occurrence - first) / s.periodMs));
            result.lastMissedBefore = ToDateTime(occurrence - s.periodMs);
        }
    } else if (s.Days()) {
        const TWeekdayOccurrences days(s.startMs, s.weekdays);
        const qint64 before = days.LatestAtOrBefore(occurrence - 1);
        if (before != kNone && before >= nextCheck) {
            result.lastMissedBefore = ToDateTime(before);
            result.missedBefore = int(days.CountBetween(nextCheck, occurrence));
        }
    } else {
        const TCalendarOccurrences calendar = Calendar(s);
        qint64 before = calendar.Before(occurrence);
        if (before != kNone && before >= nextCheck) {
            result.lastMissedBefore = ToDateTime(before);
            for (int n = 0; before != kNone && before >= nextCheck && n < 100000; ++n) {
                ++result.missedBefore;
                before = calendar.Before(before);
            }
        }
    }
    return result;
}

TDueState TaskDueState(TRow& row, TDateTime now, const TFormatSettings& fs) {
    return CheckTaskDue(TTaskRowView(row), now, fs).state;
}

TDueState TaskDueState(const TTaskRowView& row, TDateTime now, const TFormatSettings& fs) {
    return CheckTaskDue(row, now, fs).state;
}

namespace {

// The next check time after the occurrence at `occurrence` has been run or
// skipped: the next occurrence of a periodic task.
void MovePast(TRow& row, qint64 occurrence, const TFormatSettings& fs) {
    const TTaskRowView view(row);
    const qint64 start = Ms(view.DateTime(TaskCol::Start, fs));
    const TSchedule s = ReadSchedule(view, start, int(view.Int64(TaskCol::Kind)));
    qint64 next = kNone;
    if (s.Periodic() || s.Days())
        next = FirstOccurrenceFrom(s, occurrence + 1);
    else
        next = occurrence + HyMSecsPerDay; // past the occurrence's day
    if (next == kNone) next = occurrence + HyMSecsPerDay;
    row.Cells(TaskCol::NextCheck).SetText(DateTimeToStr(MillisecondsToDateTime(next), fs));
}

} // namespace

bool AdvanceTask(TRow& row, TDateTime now, TDateTime occurrence, const TFormatSettings& fs) {
    if (row.Cells(TaskCol::Kind).AsInteger() == TaskKind::Once) {
        // A music task waits, active, until a song has been assigned to it.
        return !(row.Cells(TaskCol::Action).AsInteger() == TaskAction::PlayMusic &&
                 row.Cells(TaskCol::Content).StoredText().isEmpty());
    }
    if (row.Cells(TaskCol::Period).AsInt64() > 0) {
        MovePast(row, Ms(occurrence), fs);
    } else {
        row.Cells(TaskCol::NextCheck)
            .SetText(DateTimeToStr(IncMilliseconds(now, HyMSecsPerDay), fs));
    }
    return false;
}

bool SkipOccurrence(TRow& row, TDateTime occurrence, const TFormatSettings& fs) {
    if (row.Cells(TaskCol::Kind).AsInteger() == TaskKind::Once) return true;
    MovePast(row, Ms(occurrence), fs);
    return false;
}

void SetFirstCheck(TRow& row, TDateTime nowValue, const TFormatSettings& fs) {
    const TTaskRowView view(row);
    const qint64 now = Ms(nowValue);
    const TDateTime startValue = view.DateTime(TaskCol::Start, fs);
    const qint64 start = Ms(startValue);
    const int kind = int(view.Int64(TaskCol::Kind));
    QString text = row.Cells(TaskCol::Start).Text();
    if (kind != TaskKind::Once && start < now) {
        const TSchedule s = ReadSchedule(view, start, kind);
        const qint64 latest = LatestOccurrenceAtOrBefore(s, now);
        qint64 first = kNone;
        if (latest != kNone && now - latest < LatenessLimit(s, latest, false))
            first = latest; // still inside its limit: it runs now, late
        else
            first = FirstOccurrenceFrom(s, now + 1);
        if (first != kNone) text = DateTimeToStr(MillisecondsToDateTime(first), fs);
    }
    row.Cells(TaskCol::NextCheck).SetText(text);
}
