#pragma once
// Tasks and iCalendar files (RFC 5545), read and written through libical.
// Reading takes each VEVENT and VTODO whole as one task request or skips it
// with the reason: what a task cannot hold is never imported in part.

#include "TaskRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Why an entry is not imported: a reason of the message table (group 19)
// with its argument, or the task's own error for an entry that reads as a
// calendar entry but not as a task.
struct TCalendarSkip {
    int entry = 0; // 0: not skipped, or skipped for `taskError`
    QString arg;
    std::optional<TTaskError> taskError;

    // The reason in a language of the message table.
    QString Text(int languageIndex) const;
};

struct TCalendarEntry {
    QString summary;      // as the file names it, for the report
    TTaskRequest request; // valid when `skipped` is empty
    QString skipped;      // why the entry is not imported (English)
    TCalendarSkip skip;   // the same, for the report in the user's language
};

struct TCalendarRead {
    bool ok = false; // the bytes are an iCalendar object
    std::vector<TCalendarEntry> entries;
};

// Calendar files larger than this are refused before parsing.
constexpr qint64 MaxCalendarBytes = 8 * 1024 * 1024;

// Reads the entries of a calendar file. Moments become local wall-clock
// moments (floating, UTC or TZID); an entry without UID is named by a digest
// of its own text, so a second import finds it again. `now` decides which
// entries have passed.
TCalendarRead ReadCalendar(const QByteArray& bytes, const QDateTime& now);

// One VEVENT with a VALARM per task, with an RRULE for its repeat. `stamp`
// is the DTSTAMP of every event.
QByteArray WriteCalendar(const std::vector<TTaskInfo>& tasks, const QDateTime& stamp);
