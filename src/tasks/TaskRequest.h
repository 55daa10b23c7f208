#pragma once
// Tasks asked for from outside the editor (the "task" command line, the
// session bus): moments and repeat rules in words, a row built from them
// exactly as the editor builds one, the changes by task number, and a task
// described as plain values for a listing, JSON or a D-Bus map.

#include "FormatSettings.h"
#include "HyDateTime.h"

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDataTable;
class TRow;

// Why a request was refused: an entry of the message group of these texts
// and the text it names. Bad input is a code below WriteFailed.
namespace TaskError {
enum : int {
    None = 0,
    NoDate = 2,    // "2027-02-30"
    BadWhen = 3,   // not one of the moment forms
    ZeroCount = 4, // "every 0 minutes"
    UnknownRule = 5,
    UnknownAction = 6,
    MissingContent = 7, // the action needs a content
    Passed = 8,         // a once task whose moment has passed
    UntilNotAfter = 9,  // the end is not after the start
    Duplicate = 10,     // an equal task exists
    NoSuchTask = 11,    // no task has this number
    MissingValue = 12,  // an option without its value
    UnknownOption = 13,
    UnexpectedArgument = 14,
    BadLate = 15,           // --skip-if-late
    LastDayNotMonthly = 16, // --last-day on another kind
    BadSong = 17,           // not CATEGORY/ROW
    MissingCommand = 18,
    BadNumber = 19, // a task number that is not one
    // Not bad input: the task file.
    WriteFailed = 20,
    ReadFailed = 21,
    NotAnswering = 22,
    LockFailed = 23,
    // A calendar file: not one, or not readable (bad input); an export that
    // cannot be written.
    NotCalendar = 26,
    CannotRead = 27,
    ExportFailed = 28,
};
}
struct TTaskError {
    int code = TaskError::None;
    QString argument;
    explicit operator bool() const { return code != TaskError::None; }
    bool BadInput() const {
        return code != TaskError::None && code != TaskError::WriteFailed &&
               code != TaskError::ReadFailed && code != TaskError::NotAnswering &&
               code != TaskError::LockFailed && code != TaskError::ExportFailed;
    }
};
// The error line in the language (0 Chinese, else English), without the
// program's name.
QString TaskErrorText(const TTaskError& error, int languageIndex);

// A moment: "YYYY-MM-DD HH:MM[:SS]", "HH:MM[:SS]" (today, or tomorrow when
// that has passed), "+N[s|m|h|d]" from now (minutes without a unit).
std::optional<QDateTime> ParseWhen(const QString& text, const QDateTime& now,
                                   TTaskError* error = nullptr);

struct TRepeatRule {
    int kind = 0;       // TaskKind
    int cycleCount = 1; // cycle kind
    int cycleUnit = 0;  // CycleUnit
    int weekdays = 0;   // weekly: bit 0 Monday .. bit 6 Sunday; 0 the start's day
};
// once, daily, weekly, monthly, yearly, "every N minutes|hours|days|weeks|
// months", weekdays, or a set of days such as "mon,wed,fri".
std::optional<TRepeatRule> ParseRepeat(const QString& text, TTaskError* error = nullptr);
// The rule's words as ParseRepeat reads them (a set of days reads "weekly").
QString RepeatWords(int kind, qint64 cycleCount, int cycleUnit);
// "mon", "tue" ... for the bits of a weekday set.
QStringList WeekdayWords(int mask);

// "remind", "open", "web", "run", "music", "standby", "shutdown",
// "restart", "logoff", "lock"; -1 / empty for others.
int ActionCodeOfWord(const QString& word);
QString ActionWord(int code);

// A task as asked for. `at` and `until` are moments in ParseWhen's forms.
struct TTaskRequest {
    QString action;
    QString text;
    QString at;
    QString repeat;     // empty: once
    QStringList days;   // a weekday set besides `repeat` ("weekly" or empty)
    QString until;      // empty: no end
    bool window = true; // the reminder window of reminders and power actions
    bool sound = false;
    bool wake = false;
    bool lastDay = false;
    int lateMinutes = 0;
    QString uid; // calendar UID kept in the row
};
// "10", "10m", "2h": minutes; false for anything else.
std::optional<int> ParseLateMinutes(const QString& text);
// The request from the fields of a task map (TaskInfoMap's names).
TTaskRequest RequestFromMap(const QVariantMap& map, TTaskError* error = nullptr);

// A song of the music library: its category, its row and its title.
struct TSongRef {
    int category = 0;
    int row = 0;
    QString title;
};
// Finds the song a music task names (a title, or "CATEGORY/ROW"); none when
// the library has no such song.
using TSongFinder = std::function<std::optional<TSongRef>(const QString& text)>;
// "CATEGORY/ROW" alone, its text as the title.
std::optional<TSongRef> SongByPosition(const QString& text);

// The row the editor would build for the request at `now`; null with the
// reason when the request is bad. A music task's song is looked up with
// `findSong`; unset, only "CATEGORY/ROW" names one.
std::unique_ptr<TRow> BuildRequestRow(const TTaskRequest& request, const QDateTime& now,
                                      const TFormatSettings& fs, TTaskError* error = nullptr,
                                      const TSongFinder& findSong = {});

// Adds a built row as the editor's New does (refused when an equal task
// exists, or one of the same calendar UID) with its first check set so that nothing runs at once:
// an occurrence due at `now` is passed over. Returns the new task number, 0 with the reason.
int AddRequestedTask(TDataTable& table, const TRow& built, TDateTime now, const TFormatSettings& fs,
                     TTaskError* error = nullptr);
// The index of the row with task number `number`, -1 when none.
int TaskIndexOfNumber(const TDataTable& table, int number);
// The index of the row imported from the calendar entry `uid`, -1 when none.
int TaskIndexOfUid(const TDataTable& table, const QString& uid);
bool RemoveTaskNumber(TDataTable& table, int number, TTaskError* error = nullptr);
// Switches a task on (as the list's Enable: occurrences from the time it
// was off are not missed ones) or off. A once task whose moment has passed
// is not switched on, as it would run at once.
bool SetTaskNumberEnabled(TDataTable& table, int number, bool enabled, TDateTime now,
                          const TFormatSettings& fs, TTaskError* error = nullptr);

// A task as plain values.
struct TTaskInfo {
    int number = 0;
    QString action;
    QString text;
    QString start; // "YYYY-MM-DD HH:MM:SS"; empty when unreadable
    QString until; // empty: none
    QString repeat;
    QStringList days;
    QString state; // active, finished, stopped, damaged
    QString next;  // empty: none
    QString uid;
    bool lastDay = false; // monthly on the last day
};
TTaskInfo DescribeTask(TRow& row, TDateTime now, const TFormatSettings& fs);
// Every task of the table, by task number.
std::vector<TTaskInfo> DescribeTasks(const TDataTable& table, TDateTime now,
                                     const TFormatSettings& fs);
// number, action, text, start, until (null), repeat, days, state, next (null).
QJsonArray TaskListJson(const std::vector<TTaskInfo>& tasks);
// The same fields for D-Bus; until and next are empty texts for none.
QVariantMap TaskInfoMap(const TTaskInfo& task);
// Columns a text takes on a terminal (wide East Asian characters take two).
qsizetype DisplayWidth(const QString& text);
// Aligned columns with a title line in the language, aligned by display width.
QString TaskColumnsText(const std::vector<TTaskInfo>& tasks, int languageIndex);
