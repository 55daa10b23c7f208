#pragma once
// The task table "Timers.dat": one row of 25 text cells per scheduled task.
// This unit holds the columns and codes of a row, the load-time repairs,
// task numbering, the duplicate test, modify, the song assignment and the
// building of a row from the editor's values.

#include "FormatSettings.h"
#include "HyDataTable.h"
#include "HyDateTime.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>
#include <memory>

// Columns of a task row.
namespace TaskCol {
enum : int {
    Action = 0,      // action code
    Start = 1,       // first moment the task may run
    End = 2,         // the task is finished from this moment on; empty: no end
    Kind = 3,        // schedule kind
    Effects = 4,     // bit 0 reminder window, bit 1 alarm sound
    State = 5,       // 0 (or empty) active, 2 finished or stopped
    NextCheck = 6,   // a repeating task is not looked at before this moment
    Content = 7,     // reminder text, document, web address, program or song title
    CycleCount = 8,  // n of a cycle schedule
    CycleUnit = 9,   // unit of a cycle schedule
    Period = 10,     // seconds (64-bit)
    Window = 11,     // seconds (64-bit)
    Parameters = 12, // run program: parameters; play music: category index
    SongRow = 13,    // play music: row of the song in its category
    PlayMinutes = 14,
    PlayOnlyOne = 15,
    Position = 16, // reminder position setting when the row was built (not read)
    Selected = 17, // selection column of the task list
    Number = 18,   // task number, unique in the file
    Snooze = 19,   // "-1": a reminder shown again later, removed once it ran
    // Columns a row of an earlier version leaves empty, which reads as the
    // plain schedule of its kind.
    Weekdays = 20,  // weekly: the days it runs on, bit 0 Monday .. bit 6 Sunday
    Options = 21,   // TaskOption bits
    LateLimit = 22, // minutes after its moment an occurrence may still run; 0: its window
    Uid = 23,       // the UID of the calendar entry the task was imported from
};
}
constexpr int TaskColumnCount = 25;

// Header cells of the task table.
namespace TaskHeader {
enum : int { LastNumber = 3, Created = 4, Version = 9 };
}
constexpr int TaskFormatVersion = 10;

// Action codes (column 0).
namespace TaskAction {
enum : int {
    Remind = 0,
    OpenDocument = 3,
    OpenWebPage = 4,
    RunProgram = 6,
    PlayMusic = 9,
    Standby = 12,
    ShutDown = 14,
    Restart = 16,
    LogOff = 18,
    Lock = 20,
    Obsolete = 23, // an action that no longer exists; removed on load
};
}
// The action codes in the order of the task page's action box.
constexpr std::array<int, 10> TaskActionCodes = {0, 3, 4, 6, 9, 12, 14, 16, 18, 20};
// Position of `code` in the action box, -1 for an unknown code.
int TaskActionPosition(int code);
// Reminder and power actions honour the effects column; the others ignore it.
bool IsWindowAction(int code);
bool IsPowerAction(int code);

// Schedule kinds (column 3).
namespace TaskKind {
enum : int { Once = 0, Daily = 1, Weekly = 2, Monthly = 3, Yearly = 4, Cycle = 5 };
}
// Cycle units (column 9).
namespace CycleUnit {
enum : int { Minute = 0, Hour = 1, Day = 2, Week = 3, Month = 4 };
}
// States (column 5).
namespace TaskState {
enum : int { Active = 0, Finished = 2 };
}

// Options bits (column 21).
namespace TaskOption {
enum : int {
    LastDay = 1,     // monthly: on the last day of every month
    ShortMonths = 2, // monthly on the 29th-31st: on the last day of shorter months
    Wake = 4,        // wake the computer for this task
};
}
// Weekday bits (column 20).
constexpr int WorkingDays = 0x1F; // Monday to Friday
constexpr int AllWeekdays = 0x7F;

// Effects bits (column 4).
constexpr int EffectWindow = 1;
constexpr int EffectSound = 2;

// The task settings: cells of the settings table's task row (row 4).
struct TTaskSettings {
    QString alarmFile;           // 0: alarm sound file inside the alarm folder
    int alarmRepeats = 0;        // 1
    int sortColumn = 0;          // 2
    int sortFlags = 0;           // 3: bit 0 automatic, bit 1 ascending
    int windowPosition = 0;      // 5: bit 0 bottom-left, bit 1 bottom-right, else centre
    bool musicNoticeOff = false; // 6
    QString columnWidths;        // 8
    int autoCloseSeconds = 0;    // 10: 0 never
    int fontSize = 0;            // 11: 0 keeps the window's size
    int textColour = 0;          // 12: 0 or less keeps the window's colour
    bool notificationsOff = false; // 13: reminders only in their windows
};
// Reads the task row; an empty or unreadable cell reads as 0 (false, ""),
// so one damaged setting cannot stop the scheduler. A null row gives zeros.
TTaskSettings ReadTaskSettings(TRow* taskRow);

// A new, empty task table named by the data-file key.
std::unique_ptr<TDataTable> CreateTaskTable(const QString& dataFileKey);

// Loads "Timers.dat" into `table` and repairs it: rows of the obsolete
// action are dropped from files before version 10, the selection column is
// cleared, and files without task numbers are numbered 1..n. A missing or
// empty file gives an empty table; a damaged one is set aside first and
// gives the complete rows before its damage. Returns false when an existing file could
// not be read; the table is then empty and has no file name, so that a later
// save cannot overwrite the unread file.
bool LoadTaskTable(TDataTable& table, const QString& fileName);
// The task table's own rules, which a container without checksum cannot
// guard: header cells other than 3, 4 and 9 empty, numbers where numbers
// belong, no row longer than a task row, unique task numbers not above the
// last one given out. Empty when the table keeps them.
QString TaskTableProblem(const TDataTable& table);

// Writes the table when it changed since the last write. Returns false
// (with the reason in `error`) when the file could not be written; the
// changes stay in memory and the modified flag stays set.
bool SaveTaskTable(TDataTable& table, QString* error = nullptr);

// Increases the last task number (header cell 3) and returns it.
int NewTaskNumber(TDataTable& table);

// An equal task exists: same cell count and the same texts, ignoring letter
// case, in action, start, end, schedule kind, content and weekday set.
bool IsDuplicateTask(const TDataTable& table, const TRow& row);

// Replaces the cells of the current row by those of `built`, keeping the
// current row's task number; the task is active again and its next check
// time is its start. False when there is no current row.
bool ModifyTask(TDataTable& table, const TRow& built);

// Appends a copy of a built row with the next task number; the caller has
// run the duplicate test. Returns the table's new row.
TRow* AddTask(TDataTable& table, const TRow& built);

// Appends a copy of `source` with a new task number, its selection mark
// cleared. A task whose content is text (reminder, power action, song title)
// gets `suffix` appended, as often as needed for no equal task to exist; a
// task whose content is a path or address keeps it and is added stopped
// (state 2), so that it cannot run twice before the user changes it.
// Returns the new row.
TRow* DuplicateTask(TDataTable& table, const TRow& source, const QString& suffix);

// Adds a once reminder of `content` at `at` (seconds are kept), with the
// reminder window as its effect, marked as a snooze: the task check removes
// it once it ran. Returns the new row.
TRow* AddSnoozeTask(TDataTable& table, const QString& content, TDateTime at,
                    const TFormatSettings& fs, int positionSetting = 0);
bool IsSnoozeTask(TRow* row);

// Header cell 4 records when the first task of the file was built; set once.
void MarkTaskTableCreated(TDataTable& table, TDateTime now, const TFormatSettings& fs);

// Assigns a song to the current row (category, song row, title). False when
// there is no current row.
bool AssignTaskSong(TDataTable& table, int category, int songRow, const QString& title);

// The values of the task page's editor, from which a row is built.
struct TTaskDraft {
    int actionPosition = 0; // list position in the action box
    QDate startDate;
    QString startTime = QStringLiteral("00:00:00"); // as typed
    QDate endDate;                                  // null: no end
    QString endTime = QStringLiteral("00:00:00");
    int kind = TaskKind::Once;
    int effects = EffectWindow; // visible and checked effect boxes
    QString content;            // empty when the content box is hidden
    double cycleCount = 10;
    int cycleUnit = CycleUnit::Minute;
    QString playMinutes = QStringLiteral("0");
    bool playOnlyOne = false;
    int positionSetting = 0; // task setting 5
    int weekdays = 0;        // weekly: bit 0 Monday .. bit 6 Sunday; 0 the start's weekday
    int options = 0;         // TaskOption bits
    int lateMinutes = 0;     // skip an occurrence more than this late; 0 its window
    // The file test of the run-program split; unset tests the disk.
    std::function<bool(const QString&)> fileExists;
};

// A run-program content split into the program and its parameters.
struct TProgramContent {
    QString program;
    QString parameters;
};
// A program in double quotation marks is taken as quoted; otherwise the
// program is the longest prefix ending at a blank (or the whole text) that
// names an existing file, the rest being its parameters. When no prefix
// names a file, the parameters start at the first blank after the last ".".
// `fileExists` unset tests the disk.
TProgramContent SplitProgramContent(const QString& content,
                                    const std::function<bool(const QString&)>& fileExists = {});

// Builds a task row (in plain form, belonging to no table) from the editor's
// values, with period and window computed from the schedule. For play music
// with `selected` given (modify), the song columns are copied from it.
// Returns null with the reason in `error` when the start or the end is not a
// valid date-time.
std::unique_ptr<TRow> BuildTaskRow(const TTaskDraft& draft, const TFormatSettings& fs,
                                   const TRow* selected = nullptr, QString* error = nullptr);
