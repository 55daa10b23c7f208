#pragma once
// The boundary between the calendar reader and writer (TaskCalendar.cpp) and
// their libical part, which lives in a module of its own
// (orbalume-calendar.so, loaded on the first import or export) so that the
// program does not load libical at start. The module knows the iCalendar
// side; the task side (the reasons' texts, weekday names, the task's own test
// of a request, a task's repeat as a rule) stays with the program. Both sides
// are built together, so the boundary is plain C++ over the program's types.

#include "TaskCalendar.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// One VEVENT or VTODO as the module reads it. When `entry.skip` names no
// reason, `entry.request` is filled but for its `days`, which `dayMask` holds
// (Monday bit 0; 0 when the rule names no days). `entry.skipped` is left
// empty: the program words the reason.
struct TCalendarItem {
    TCalendarEntry entry;
    int dayMask = 0;
};

struct TCalendarParse {
    bool ok = false; // the bytes are an iCalendar object
    std::vector<TCalendarItem> items;
};

// One task as an event of the written calendar.
struct TCalendarEvent {
    QString uid;
    QString start; // "yyyy-MM-dd HH:mm:ss", written as a floating time
    QString summary;
    std::optional<QString> category; // the action, for any task but a reminder
    bool cancelled = false;
    QByteArray rule; // the RRULE value; empty for a task that does not repeat
};

// The module's entry points (looked up by name).
// void OrbalumeCalendarRead(const QByteArray& bytes, const QDateTime& now, TCalendarParse* out):
//   the entries of a calendar file of at most MaxCalendarBytes, without zero bytes.
// void OrbalumeCalendarWrite(const std::vector<TCalendarEvent>& events, const QDateTime& stamp,
//                            QByteArray* out): a calendar of the events, `stamp` their DTSTAMP.
using TCalendarReadFn = void (*)(const QByteArray& bytes, const QDateTime& now,
                                 TCalendarParse* out);
using TCalendarWriteFn = void (*)(const std::vector<TCalendarEvent>& events,
                                  const QDateTime& stamp, QByteArray* out);
inline constexpr const char* kCalendarReadSymbol = "OrbalumeCalendarRead";
inline constexpr const char* kCalendarWriteSymbol = "OrbalumeCalendarWrite";
inline constexpr const char* kCalendarModuleName = "orbalume-calendar.so";

// For tests: the one folder searched for the module from now on, in place of
// the program's folder and the build folder; the next import or export loads
// it again. An empty folder name restores the usual places.
void SetCalendarModuleFolder(const QString& folder);
