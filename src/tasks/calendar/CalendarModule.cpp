// The iCalendar side of orbalume-calendar.so, over libical: each VEVENT and
// VTODO of a file read whole as one task request or skipped with the reason,
// and tasks written as VEVENTs with a VALARM each.

#include "CalendarModule.h"

#include <QCryptographicHash>

#include <libical/ical.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A skip names the message entry that words the reason, plus an optional argument; a non-zero
// entry is what marks an entry skipped or a rule refused.
TCalendarSkip Reason(int entry, const QString& arg = QString()) {
    TCalendarSkip reason;
    reason.entry = entry;
    reason.arg = arg;
    return reason;
}

// Frees a root component together with the components added under it, so the calendar built for
// writing also frees its events and alarms.
struct TComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using TComponent = std::unique_ptr<icalcomponent, TComponentFree>;

struct TIteratorFree {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};

// libical prints a line to stderr for every flaw it meets in a file; a
// hostile file would flood the command's output with them. The flaws are
// told as skipped entries instead, so stderr is closed while it reads.
class TQuietStderr {
public:
    // Pending output is flushed first so it reaches the real stderr. Stderr is swapped for
    // /dev/null only when both the saved copy and /dev/null opened; otherwise it is left as it
    // was.
    TQuietStderr() {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    // Flushing before the swap back sends whatever libical buffered to /dev/null; with no saved
    // copy, stderr was never swapped.
    ~TQuietStderr() {
        std::fflush(stderr);
        if (m_saved < 0) return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    // A copy would restore and close the same saved descriptor twice.
    TQuietStderr(const TQuietStderr&) = delete;
    TQuietStderr& operator=(const TQuietStderr&) = delete;

private:
    int m_saved = -1;
};

// The text form of every moment handed to requests, of a rule's end, and of the moments
// OrbalumeCalendarWrite reads back.
constexpr const char* kMoment = "yyyy-MM-dd HH:mm:ss";
// An occurrence count beyond this is not walked (COUNT of a rule).
constexpr int kMaxCount = 100000;

// A null pointer from libical reads as a null text, which is empty.
QString Text(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// Counts the BY* values of a rule array (ended by ICAL_RECURRENCE_ARRAY_MAX).
int Count(const short* values, int size) {
    // Stops at `size` when the array is full and holds no end marker.
    int n = 0;
    while (n < size && values[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
    return n;
}

// A moment of the file as a local wall-clock moment; null when it cannot be
// placed (an unknown time zone, an invalid date).
std::optional<QDateTime> LocalMoment(icaltimetype t, icalproperty* property) {
    // The forms are tried in turn: a date alone is local midnight, UTC is converted to local time,
    // a known zone goes through epoch seconds, and a time with no zone is taken as it stands.
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) return std::nullopt;
    const QDate date(t.year, t.month, t.day);
    if (!date.isValid()) return std::nullopt;
    if (t.is_date) return QDateTime(date, QTime(0, 0));
    // A leap second of 60 is read as 59 so that QTime accepts it.
    const QTime time(t.hour, t.minute, std::min(t.second, 59));
    if (!time.isValid()) return std::nullopt;
    if (icaltime_is_utc(t)) return QDateTime(date, time, Qt::UTC).toLocalTime();
    if (t.zone) {
        const time_t utc = icaltime_as_timet_with_zone(t, t.zone);
        return QDateTime::fromSecsSinceEpoch(qint64(utc));
    }
    // A TZID that names no zone the reader knows: the moment is unknown.
    if (property && icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER))
        return std::nullopt;
    return QDateTime(date, time); // floating: the wall clock wherever it is read
}

// A UID is trimmed and cut to 255 characters. An entry without one is named by a fixed prefix and
// the first 32 hex digits of the SHA-256 of its serialized text.
QString UidOf(icalcomponent* c) {
    const QString uid = Text(icalcomponent_get_uid(c)).trimmed();
    if (!uid.isEmpty()) return uid.left(255);
    // Named by its own text, so that the same file imported twice matches.
    char* text = icalcomponent_as_ical_string_r(c);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(text ? text : ""), QCryptographicHash::Sha256);
    // The _r string belongs to the caller and is freed here.
    icalmemory_free_buffer(text);
    return QStringLiteral("orbalume-") + QString::fromLatin1(digest.toHex().left(32));
}

// The entry's repeat in task terms, or the reason it cannot be one.
struct TRuleRead {
    // In the words ParseRepeat reads; empty when the rule was refused.
    QString repeat;
    int dayMask = 0; // the weekdays of a weekly rule, Monday bit 0
    bool lastDay = false;
    QString until; // the end moment, "yyyy-MM-dd HH:mm:ss"
    // A non-zero entry means the whole entry is skipped for this reason.
    TCalendarSkip skip;
};

// Refuses, in this order: exception dates, extra dates and exception rules (even on an entry
// without RRULE), more than one RRULE, and any BY part or scale a task cannot hold. Whatever
// passes becomes repeat words, a weekday set or a last-day flag, and an end.
TRuleRead ReadRule(icalcomponent* c, icaltimetype dtstart, const QDateTime& start) {
    TRuleRead r;
    icalproperty* rruleProperty = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
    if (icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY)) {
        r.skip = Reason(50);
        return r;
    }
    if (icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY)) {
        r.skip = Reason(51);
        return r;
    }
    if (icalcomponent_get_first_property(c, ICAL_EXRULE_PROPERTY)) {
        r.skip = Reason(52);
        return r;
    }
    // With no RRULE and none of the refused parts, the entry is a once task.
    if (!rruleProperty) {
        r.repeat = QStringLiteral("once");
        return r;
    }
    if (icalcomponent_count_properties(c, ICAL_RRULE_PROPERTY) > 1) {
        r.skip = Reason(53);
        return r;
    }
    const icalrecurrencetype rule = icalproperty_get_rrule(rruleProperty);
    // An interval of 0, as an unset one reads, counts as 1.
    const int interval = std::max<int>(rule.interval, 1);
    if (rule.freq == ICAL_NO_RECURRENCE) {
        r.skip = Reason(54);
        return r;
    }
    if (Count(rule.by_set_pos, ICAL_BY_SETPOS_SIZE) > 0) {
        r.skip = Reason(55);
        return r;
    }
    if (Count(rule.by_second, ICAL_BY_SECOND_SIZE) || Count(rule.by_minute, ICAL_BY_MINUTE_SIZE) ||
        Count(rule.by_hour, ICAL_BY_HOUR_SIZE) || Count(rule.by_year_day, ICAL_BY_YEARDAY_SIZE) ||
        Count(rule.by_week_no, ICAL_BY_WEEKNO_SIZE)) {
        r.skip = Reason(56);
        return r;
    }
    if (rule.rscale) {
        r.skip = Reason(57);
        return r;
    }
    const int byDay = Count(rule.by_day, ICAL_BY_DAY_SIZE);
    const int byMonthDay = Count(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    const int byMonth = Count(rule.by_month, ICAL_BY_MONTH_SIZE);
    // BYMONTH passes only as a yearly rule's single month, equal to the start's month, which the
    // yearly repeat already keeps. For a start in March, BYMONTH=3 passes and BYMONTH=4 is
    // refused.
    if (byMonth && !(rule.freq == ICAL_YEARLY_RECURRENCE && byMonth == 1 &&
                     rule.by_month[0] == start.date().month())) {
        r.skip = Reason(58);
        return r;
    }
    if (byDay && rule.freq != ICAL_WEEKLY_RECURRENCE) {
        r.skip = Reason(rule.freq == ICAL_MONTHLY_RECURRENCE ? 59 : 60);
        return r;
    }
    // BYMONTHDAY passes only on a monthly rule of interval 1 with -1 or the start's own day. For a
    // start on the 15th, 15 reads as plain monthly and -1 as monthly on the last day.
    if (byMonthDay) {
        const bool last = byMonthDay == 1 && rule.by_month_day[0] == -1;
        const bool same = byMonthDay == 1 && rule.by_month_day[0] == start.date().day();
        if (rule.freq != ICAL_MONTHLY_RECURRENCE || !(last || same) || interval != 1) {
            r.skip = Reason(61);
            return r;
        }
        r.lastDay = last;
    }
    switch (rule.freq) {
    case ICAL_MINUTELY_RECURRENCE:
        r.repeat = QStringLiteral("every %1 minutes").arg(interval);
        break;
    case ICAL_HOURLY_RECURRENCE:
        r.repeat = QStringLiteral("every %1 hours").arg(interval);
        break;
    case ICAL_DAILY_RECURRENCE:
        r.repeat =
            interval == 1 ? QStringLiteral("daily") : QStringLiteral("every %1 days").arg(interval);
        break;
    case ICAL_WEEKLY_RECURRENCE: {
        int mask = 0;
        for (int i = 0; i < byDay; ++i) {
            // A day with a position, such as the second Monday, cannot be part of a weekly set.
            if (icalrecurrencetype_day_position(rule.by_day[i]) != 0) {
                r.skip = Reason(62);
                return r;
            }
            // libical counts Sunday 1 .. Saturday 7; tasks Monday bit 0.
            const int day = int(icalrecurrencetype_day_day_of_week(rule.by_day[i]));
            if (day < 1 || day > 7) {
                r.skip = Reason(54);
                return r;
            }
            // (day + 5) % 7 maps Sunday 1 to bit 6, Monday 2 to bit 0 and Saturday 7 to bit 5.
            mask |= 1 << ((day + 5) % 7);
        }
        // Qt counts Monday as 1, so a start on a Wednesday gives bit 2; a BYDAY naming only that
        // day is the plain weekly repeat.
        const int startBit = 1 << (start.date().dayOfWeek() - 1);
        if (mask == 0 || mask == startBit) {
            r.repeat = interval == 1 ? QStringLiteral("weekly")
                                     : QStringLiteral("every %1 weeks").arg(interval);
        } else if (interval == 1) {
            r.repeat = QStringLiteral("weekly");
            r.dayMask = mask;
        } else {
            r.skip = Reason(63, QString::number(interval));
            return r;
        }
        break;
    }
    case ICAL_MONTHLY_RECURRENCE:
        r.repeat = interval == 1 ? QStringLiteral("monthly")
                                 : QStringLiteral("every %1 months").arg(interval);
        break;
    case ICAL_YEARLY_RECURRENCE:
        // Only a yearly rule with interval 1 is taken.
        if (interval != 1) {
            r.skip = Reason(64);
            return r;
        }
        r.repeat = QStringLiteral("yearly");
        break;
    default:
        r.skip = Reason(65, Text(icalrecur_freq_to_string(rule.freq)));
        return r;
    }
    // The end: UNTIL, or the last of COUNT occurrences, found by walking
    // the rule; the task ends one second after it.
    if (rule.count > 0 || !icaltime_is_null_time(rule.until)) {
        std::optional<QDateTime> last;
        if (rule.count > 0) {
            // The walk is bounded: a larger COUNT is refused before any occurrence is made.
            if (rule.count > kMaxCount) {
                r.skip = Reason(66);
                return r;
            }
            std::unique_ptr<icalrecur_iterator, TIteratorFree> it(
                icalrecur_iterator_new(rule, dtstart));
            if (!it) {
                r.skip = Reason(54);
                return r;
            }
            icaltimetype t = icaltime_null_time();
            // Takes up to COUNT occurrences from the start. A rule that runs out early ends at its
            // last occurrence; one with no occurrences leaves the null time, which fails below.
            for (int i = 0; i < rule.count; ++i) {
                const icaltimetype next = icalrecur_iterator_next(it.get());
                if (icaltime_is_null_time(next)) break;
                t = next;
            }
            // The occurrence is given the start's zone so it is placed as the start is.
            t.zone = dtstart.zone;
            last = LocalMoment(t, nullptr);
            // An all-day last occurrence ends at the last second of its day; the second added
            // below then gives the next midnight.
            if (t.is_date && last) last = last->addDays(1).addSecs(-1);
        } else {
            icaltimetype until = rule.until;
            // An UNTIL with no zone and not in UTC is read in the start's zone.
            if (!until.zone && !icaltime_is_utc(until)) until.zone = dtstart.zone;
            last = LocalMoment(until, nullptr);
            if (until.is_date && last) last = last->addDays(1).addSecs(-1);
        }
        if (!last) {
            r.skip = Reason(67);
            return r;
        }
        // Example: COUNT=3 daily from 09:00 ends at 09:00 on the third day, so until is 09:00:01
        // of that day and that occurrence still falls before the end.
        r.until = last->addSecs(1).toString(QLatin1String(kMoment));
    }
    return r;
}

// One VEVENT or VTODO as a task request; the program words the reason of
// a skipped entry and puts a read one to the task's own test.
TCalendarItem ReadEntry(icalcomponent* c, const QDateTime& now) {
    // Skip checks run in order: no summary, a completed to-do, a cancelled entry, no start, a
    // start that cannot be placed, a refused rule, an unusable alarm, and finally a once moment or
    // an end already past `now`.
    TCalendarItem item;
    TCalendarEntry& e = item.entry;
    const bool todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
    // simplified collapses whitespace and line breaks to single spaces, so a summary of only
    // spaces counts as empty.
    e.summary = Text(icalcomponent_get_summary(c)).simplified();
    const auto skip = [&item](TCalendarSkip reason) {
        item.entry.skip = std::move(reason);
        return item;
    };
    if (e.summary.isEmpty()) return skip(Reason(68));
    if (todo && icalcomponent_get_status(c) == ICAL_STATUS_COMPLETED)
        return skip(Reason(69));
    if (icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED)
        return skip(Reason(70));

    icalproperty* startProperty = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
    // A to-do without DTSTART uses its DUE as the start.
    if (!startProperty && todo)
        startProperty = icalcomponent_get_first_property(c, ICAL_DUE_PROPERTY);
    if (!startProperty) return skip(Reason(71));
    const icaltimetype dtstart = icalproperty_isa(startProperty) == ICAL_DTSTART_PROPERTY
                                     ? icalcomponent_get_dtstart(c)
                                     : icalcomponent_get_due(c);
    std::optional<QDateTime> start = LocalMoment(dtstart, startProperty);
    if (!start) return skip(Reason(72));

    TRuleRead rule = ReadRule(c, dtstart, *start);
    if (rule.skip.entry) return skip(rule.skip);

    // The first alarm that shows something or sounds; its trigger moves the
    // reminder before (or after) the start.
    bool window = true;
    bool sound = false;
    // Without a display or audio alarm, the task keeps the window and has no sound.
    for (icalcomponent* alarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT)) {
        icalproperty* action = icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY);
        const icalproperty_action kind =
            action ? icalproperty_get_action(action) : ICAL_ACTION_NONE;
        // Alarms with other actions are passed over. The first display or audio alarm decides,
        // giving either the window or the sound but not both.
        if (kind != ICAL_ACTION_DISPLAY && kind != ICAL_ACTION_AUDIO) continue;
        window = kind == ICAL_ACTION_DISPLAY;
        sound = kind == ICAL_ACTION_AUDIO;
        if (icalproperty* trigger =
                icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
            const icaltriggertype t = icalproperty_get_trigger(trigger);
            // An absolute trigger replaces the start outright, which only fits a once task.
            if (!icaltime_is_null_time(t.time)) {
                const std::optional<QDateTime> at = LocalMoment(t.time, trigger);
                if (!at) return skip(Reason(73));
                if (rule.repeat != QLatin1String("once"))
                    return skip(Reason(74));
                start = at;
            } else {
                // A relative trigger shifts the start by its seconds: -PT15M gives -900, a
                // reminder 15 minutes early.
                const int seconds = icaldurationtype_as_int(t.duration);
                const char* related = icalproperty_get_parameter_as_string(trigger, "RELATED");
                if (related && QByteArray(related) == "END")
                    return skip(Reason(75));
                start = start->addSecs(seconds);
            }
        }
        break;
    }
    // This runs after the alarm has moved the start, so a once reminder whose moved moment has
    // passed is skipped.
    if (rule.repeat == QLatin1String("once") && *start <= now)
        return skip(Reason(76));
    // An end at or before now would leave no occurrence to run.
    if (!rule.until.isEmpty() && QDateTime::fromString(rule.until, QLatin1String(kMoment)) <= now)
        return skip(Reason(77));

    TTaskRequest& r = e.request;
    r.action = QStringLiteral("remind");
    r.text = e.summary;
    r.at = start->toString(QLatin1String(kMoment));
    r.repeat = rule.repeat;
    // The weekday set is kept beside the request; the request's own days stay empty.
    item.dayMask = rule.dayMask;
    r.lastDay = rule.lastDay;
    r.until = rule.until;
    r.window = window;
    r.sound = sound;
    // The UID kept in the row lets a second import of the same entry be refused.
    r.uid = UidOf(c);
    return item;
}

} // namespace

// Fills `out` afresh. ok stays false when the bytes parse to nothing or hold no VCALENDAR.
// Otherwise items hold one entry per VEVENT and VTODO, with each calendar's VEVENTs before its
// VTODOs.
extern "C" __attribute__((visibility("default"))) void
OrbalumeCalendarRead(const QByteArray& bytes, const QDateTime& now, TCalendarParse* out) {
    TCalendarParse& result = *out;
    result = TCalendarParse();
    // libical reports errors through a process-wide setting: never abort.
    icalerror_set_errors_are_fatal(0);
    // Kept until return, so stderr stays closed through parsing and through every entry read.
    const TQuietStderr quiet;
    // The root owns every component read; the calendar and entry pointers below are borrowed from
    // it and freed with it at return.
    TComponent root(icalparser_parse_string(bytes.constData()));
    if (!root) return;
    // A file of one calendar, or several calendars in a row (XROOT).
    std::vector<icalcomponent*> calendars;
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        calendars.push_back(root.get());
    } else if (icalcomponent_isa(root.get()) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent* c =
                 icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
             c; c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(c);
    }
    if (calendars.empty()) return;
    // A calendar with no entries still counts as read, with an empty list.
    result.ok = true;
    for (icalcomponent* calendar : calendars) {
        for (const icalcomponent_kind kind : {ICAL_VEVENT_COMPONENT, ICAL_VTODO_COMPONENT}) {
            for (icalcomponent* c = icalcomponent_get_first_component(calendar, kind); c;
                 c = icalcomponent_get_next_component(calendar, kind)) {
                // Parse errors inside the entry: skipped whole.
                if (icalcomponent_count_errors(c) > 0) {
                    // The summary is still taken so that the skipped entry can be named.
                    TCalendarItem item;
                    item.entry.summary = Text(icalcomponent_get_summary(c)).simplified();
                    item.entry.skip = Reason(78);
                    result.items.push_back(item);
                    continue;
                }
                result.items.push_back(ReadEntry(c, now));
            }
        }
    }
}

// Builds one VCALENDAR with a VEVENT per event, in the given order, each carrying a display alarm,
// and puts its text into `out`.
extern "C" __attribute__((visibility("default"))) void
OrbalumeCalendarWrite(const std::vector<TCalendarEvent>& events, const QDateTime& stamp,
                      QByteArray* out) {
    icalerror_set_errors_are_fatal(0);
    // Copies the fields of a moment text into an icaltime with no zone, which is written as a
    // floating time.
    const auto moment = [](const QString& text) {
        const QDateTime t = QDateTime::fromString(text, QLatin1String(kMoment));
        icaltimetype v = icaltime_null_time();
        v.year = t.date().year();
        v.month = t.date().month();
        v.day = t.date().day();
        v.hour = t.time().hour();
        v.minute = t.time().minute();
        v.second = t.time().second();
        return v;
    };
    TComponent calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Quintor//Orbalume//EN"));
    // DTSTAMP is `stamp` in UTC, the same for every event.
    icaltimetype dtstamp = icaltime_from_timet_with_zone(time_t(stamp.toSecsSinceEpoch()), 0,
                                                         icaltimezone_get_utc_timezone());
    for (const TCalendarEvent& t : events) {
        icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_add_property(event, icalproperty_new_uid(t.uid.toUtf8().constData()));
        icalcomponent_add_property(event, icalproperty_new_dtstamp(dtstamp));
        // Tasks keep wall-clock moments: floating times.
        icalcomponent_add_property(event, icalproperty_new_dtstart(moment(t.start)));
        const QByteArray summary = t.summary.toUtf8();
        icalcomponent_add_property(event, icalproperty_new_summary(summary.constData()));
        if (t.category)
            icalcomponent_add_property(event,
                                       icalproperty_new_categories(t.category->toUtf8().constData()));
        if (t.cancelled)
            icalcomponent_add_property(event, icalproperty_new_status(ICAL_STATUS_CANCELLED));
        if (!t.rule.isEmpty()) {
            // The rule text is handed to libical as it stands.
            const icalrecurrencetype recur = icalrecurrencetype_from_string(t.rule.constData());
            icalcomponent_add_property(event, icalproperty_new_rrule(recur));
        }
        icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_description(summary.constData()));
        // A zero duration with a null time makes the trigger relative, so the alarm falls at the
        // start itself.
        icaltriggertype trigger{};
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(0);
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        // Adding hands the alarm to the event and the event to the calendar, whose deleter frees
        // them all.
        icalcomponent_add_component(event, alarm);
        icalcomponent_add_component(calendar.get(), event);
    }
    // The _r text belongs to the caller: it is copied into `out` (empty when null) and then freed.
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    *out = QByteArray(text ? text : "");
    icalmemory_free_buffer(text);
}
