// The task side of calendar import and export; the iCalendar side is the
// libical module (calendar/CalendarModule.cpp), loaded on first use.

#include "TaskCalendar.h"

#include "TaskRecord.h"
#include "calendar/CalendarModule.h"

#include "HyMsgText.h"
#include "ProgramModule.h"

#include <QFile>
#include <QRegularExpression>

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#ifndef ORBALUME_CALENDAR_MODULE_BUILT
#define ORBALUME_CALENDAR_MODULE_BUILT ""
#endif

namespace {

// Reasons of skipped entries are entries of message group 19.
constexpr int kReasonGroup = 19;

constexpr const char* kMoment = "yyyy-MM-dd HH:mm:ss";

// The iCalendar reader and writer, loaded from orbalume-calendar.so on first
// use (the command line, the task service and tests may call from any
// thread, so under a lock, once). A module that cannot be had is told once on
// stderr; every file then reads as no calendar and an export is empty.
struct TCalendarModule {
    TCalendarReadFn read = nullptr;
    TCalendarWriteFn write = nullptr;
};

std::mutex g_calendarLock;
bool g_calendarTried = false;
TCalendarModule g_calendar;
QString g_calendarFolder; // set by tests: the only place searched

TCalendarModule LoadCalendarModule(const QString& folder) {
    std::string why;
    if (void* module = OpenProgramModule(kCalendarModuleName, folder, {},
                                         ORBALUME_CALENDAR_MODULE_BUILT, &why)) {
        TCalendarModule m;
        m.read = reinterpret_cast<TCalendarReadFn>(dlsym(module, kCalendarReadSymbol));
        m.write = reinterpret_cast<TCalendarWriteFn>(dlsym(module, kCalendarWriteSymbol));
        if (m.read && m.write) return m;
        why = "entry points missing";
    }
    std::fprintf(stderr, "orbalume: cannot load %s (calendars are not read or written): %s\n",
                 kCalendarModuleName, why.c_str());
    return {};
}

// The loaded module; empty entry points when it cannot be had.
TCalendarModule CalendarModule() {
    std::lock_guard lock(g_calendarLock);
    if (!g_calendarTried) {
        g_calendarTried = true;
        g_calendar = LoadCalendarModule(g_calendarFolder);
    }
    return g_calendar;
}

QByteArray RuleText(const TTaskInfo& t, bool lastDay) {
    static const char* const dayNames[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    static const QRegularExpression every(
        QStringLiteral("^every (\\d+) (minute|hour|day|week|month)s$"));
    QByteArray rule;
    if (t.repeat == QLatin1String("daily")) {
        rule = "FREQ=DAILY";
    } else if (t.repeat == QLatin1String("weekly")) {
        rule = "FREQ=WEEKLY";
        if (!t.days.isEmpty()) {
            QByteArrayList days;
            static const QStringList words = WeekdayWords(0x7F);
            for (const QString& d : t.days)
                if (const qsizetype i = words.indexOf(d); i >= 0) days << dayNames[i];
            rule += ";BYDAY=" + days.join(',');
        }
    } else if (t.repeat == QLatin1String("monthly")) {
        rule = lastDay ? "FREQ=MONTHLY;BYMONTHDAY=-1" : "FREQ=MONTHLY";
    } else if (t.repeat == QLatin1String("yearly")) {
        rule = "FREQ=YEARLY";
    } else if (const QRegularExpressionMatch m = every.match(t.repeat); m.hasMatch()) {
        const QString unit = m.captured(2);
        const char* freq = unit == QLatin1String("minute") ? "MINUTELY"
                           : unit == QLatin1String("hour") ? "HOURLY"
                           : unit == QLatin1String("day")  ? "DAILY"
                           : unit == QLatin1String("week") ? "WEEKLY"
                                                           : "MONTHLY";
        rule = QByteArray("FREQ=") + freq + ";INTERVAL=" + m.captured(1).toLatin1();
    }
    if (!rule.isEmpty() && !t.until.isEmpty()) {
        // The task is finished from its end on: the last occurrence may be
        // one second before it.
        const QDateTime end = QDateTime::fromString(t.until, QLatin1String(kMoment)).addSecs(-1);
        rule += ";UNTIL=" + end.toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1();
    }
    return rule;
}

} // namespace

QString TCalendarSkip::Text(int languageIndex) const {
    if (taskError) return TaskErrorText(*taskError, languageIndex);
    if (entry == 0) return QString();
    const QString text = LookupMsgText(MsgTable(), languageIndex, kReasonGroup, entry);
    return text.contains(QLatin1String("%1")) ? text.arg(arg) : text;
}

TCalendarRead ReadCalendar(const QByteArray& bytes, const QDateTime& now) {
    TCalendarRead result;
    if (bytes.size() > MaxCalendarBytes || bytes.contains('\0')) return result;
    const TCalendarModule calendar = CalendarModule();
    if (!calendar.read) return result;
    TCalendarParse parse;
    calendar.read(bytes, now, &parse);
    result.ok = parse.ok;
    result.entries.reserve(parse.items.size());
    for (TCalendarItem& item : parse.items) {
        TCalendarEntry& e = item.entry;
        if (!e.skip.entry && !e.skip.taskError) {
            TTaskRequest& r = e.request;
            if (item.dayMask) r.days = WeekdayWords(item.dayMask);
            // The task's own test of the whole request, so that an entry that
            // reads well as a calendar entry but not as a task is skipped
            // rather than failing the import.
            TTaskError error;
            if (!BuildRequestRow(r, now, TFormatSettings(), &error)) e.skip.taskError = error;
        }
        if (e.skip.entry || e.skip.taskError) e.skipped = e.skip.Text(HyLanguageEnglish);
        result.entries.push_back(std::move(e));
    }
    return result;
}

QByteArray WriteCalendar(const std::vector<TTaskInfo>& tasks, const QDateTime& stamp) {
    std::vector<TCalendarEvent> events;
    for (const TTaskInfo& t : tasks) {
        if (t.start.isEmpty() || t.state == QLatin1String("damaged")) continue;
        TCalendarEvent event;
        event.uid =
            !t.uid.isEmpty()
                ? t.uid
                : QStringLiteral("orbalume-task-%1-%2")
                      .arg(t.number)
                      .arg(QString(t.start).remove(QRegularExpression(QStringLiteral("\\D"))));
        event.start = t.start;
        event.summary = t.text.isEmpty() ? t.action : t.text;
        if (t.action != QLatin1String("remind")) event.category = t.action;
        event.cancelled = t.state != QLatin1String("active");
        event.rule = RuleText(t, t.lastDay);
        events.push_back(std::move(event));
    }
    const TCalendarModule calendar = CalendarModule();
    QByteArray out;
    if (calendar.write) calendar.write(events, stamp, &out);
    return out;
}

void SetCalendarModuleFolder(const QString& folder) {
    std::lock_guard lock(g_calendarLock);
    g_calendarFolder = folder;
    g_calendarTried = false;
    g_calendar = {};
}
