#pragma once
// The task check: one pass over the task table whenever a task comes due
// or the table or the clock changes. It decides for every active task
// whether it is due or finished, carries out the due ones through
// ITaskActions (reminder windows, alarm, power commands, programs,
// documents, web pages, task songs), moves repeating tasks past their
// window, finishes the others and writes the table when it changed.

#include "FormatSettings.h"
#include "HyDateTime.h"
#include "MissedTask.h"
#include "MsgInfo.h"
#include "TaskActions.h"
#include "TaskRecord.h"
#include "TaskTexts.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <vector>

class IClock;
class TDataTable;
class TRow;
class TTaskRowView;

struct TTaskCheckConfig {
    QString programKey = QStringLiteral("Orbalume");
    int languageIndex = 0;       // 0 Chinese, 2 English
    qint64 mainWindowHandle = 0; // notify window of the reminder records
    QString alarmFolder;         // the alarm-sound folder, with a trailing "/"
    TFormatSettings format;
    TTaskTexts texts;
    // The table belongs in a file: a table without a file name (one that
    // could not be read and is kept from being written over) counts as a
    // failing write, so actions with an effect outside the program wait.
    bool mustSave = false;
};

// A reminder carried out this many seconds or more after its moment says
// when it was due.
constexpr qint64 LateMarkSeconds = 60;

struct TTaskDamagedRow {
    int index = -1;
    QString error;
};

struct TTaskPassResult {
    bool ok = true;     // false: a row could not be read (it was skipped)
    int failedRow = -1; // the first row that could not be read
    QString error;
    // Rows found unreadable in this pass (each is told once: a row already
    // known as damaged is skipped without being listed again).
    std::vector<TTaskDamagedRow> damagedRows;
    int ran = 0;          // tasks that were due and ran
    int finished = 0;     // tasks that got state 2
    int removed = 0;      // snoozed reminders that ran and were removed
    bool written = false; // the table file was written
    QString writeError;   // the file could not be written (the timer keeps running)
    // Occurrences whose lateness limit passed before they could run.
    std::vector<TMissedTask> missed;
    // Due tasks with an effect outside the program (power actions, programs,
    // documents, web pages) held back because their new state could not be
    // written; they stay due and are tried again by the next pass.
    int refused = 0;
    // Their task numbers and action codes.
    std::vector<std::pair<int, int>> refusedTasks;
    // The earliest moment at which an active task becomes due or finished;
    // 0 when none will (the task timer waits for it).
    TDateTime nextDue = 0;
    // The same for the tasks that wake the computer; 0 when none will.
    TDateTime nextWake = 0;
};

class TTaskCheck {
public:
    static constexpr int ReminderSlots = 10;
    static constexpr int PowerCountdownSeconds = 30;

    // `taskSettings` is the settings table's task row (row 4), read on every
    // pass; null reads every setting as 0.
    TTaskCheck(TDataTable& tasks, IClock& clock, ITaskActions& actions, TTaskCheckConfig config,
               TRow* taskSettings);

    TTaskCheckConfig& Config() { return m_config; }
    void SetTaskSettingsRow(TRow* row) { m_settingsRow = row; }

    // One pass over the rows in table order (the task timer's tick). A call
    // made while a pass runs returns at once without doing anything. While
    // the table is unchanged since a pass that found nothing to do, and that
    // pass's next moment has not come, a pass reads no row at all. A row
    // whose cells cannot be read is skipped, in this pass and in later ones
    // until its text changes; the other rows run as usual.
    TTaskPassResult RunPass();
    // True when the row was found unreadable and has not changed since.
    bool IsDamaged(const TRow& row) const;
    // Carries out the actions of the task numbered `taskNumber` now (the
    // user asked for a missed one), without moving its schedule. False when
    // there is no such task or its row cannot be read.
    bool RunTaskNow(int taskNumber);

    // The record a reminder window gets for action `code` (0 or a power
    // action); `dueAt`, when not empty, says when a late reminder was due.
    TMsgInfo ReminderRecord(int code, const QString& content, const TTaskSettings& settings,
                            const QString& dueAt = QString()) const;
    // Top-left corner of the window of `slot` by the position setting.
    static QPoint ReminderPlace(int slot, const QSize& window, const TScreenInfo& screen,
                                int positionSetting);

private:
    // What a due task's content action needs, read before anything runs.
    struct TContentAction {
        int code = -1;
        QString target; // song title, program, document or web address
        QString parameters;
        int category = 0;
        int songRow = 0;
        bool onlyOne = false;
        int minutes = 0;
    };
    // A due task's actions, read before anything runs.
    struct TRun {
        int code = -1;
        int effects = 0;
        QString content;
        TDateTime occurrence = 0;
        TContentAction action;
    };
    // A run held until the pass's changes are on disk.
    struct TExternal {
        TRow* row = nullptr;
        int index = -1;
        QString oldState; // columns 5 and 6 before the run, put back when
        QString oldNext;  // the changes could not be written
        bool finished = false;
        TRun run;
    };
    // Returns true when the row became finished.
    bool CheckRow(const TTaskRowView& row, int index, TDateTime now, const TTaskSettings& settings,
                  bool& ran, TTaskPassResult& result, std::vector<TExternal>& external);
    // Carries out a due task's actions.
    void RunActions(const TRun& run, TDateTime now, const TTaskSettings& settings);
    // Power actions, programs, documents and web pages act outside the
    // program: they wait until the task's new state is on disk.
    static bool HasExternalEffect(int code);
    void NoteNextDue(const TTaskRowView& row, TDateTime now, TTaskPassResult& result) const;
    TContentAction ReadContentAction(TRow& row, int code) const;
    void RunContentAction(const TContentAction& action);
    void ShowReminder(int code, const QString& content, const TTaskSettings& settings,
                      const QString& dueAt);
    // The slot whose window gives way to a new one while all ten show; -1
    // when none does.
    int SlotGivingWay(bool power) const;
    void StartAlarm(const TTaskSettings& settings);
    void RemoveRows(const std::vector<TRow*>& rows, TTaskPassResult& result);

    TDataTable& m_tasks;
    IClock& m_clock;
    ITaskActions& m_actions;
    TTaskCheckConfig m_config;
    TRow* m_settingsRow;
    // Idle and inactive rows keep what this check found out about them (the
    // parsed schedule's next moment) in their memo under this key, so that a
    // pass reads only the rows that changed or whose moment has come.
    quint64 m_memoKey;
    TFormatSettings m_memoFormat; // the format the memos were read by
    void RenewMemoKey();
    // Changes of the table, told by a handler chained onto it: how many,
    // the rows whose text changed, and whether rows came, went or moved.
    struct TChangeLog {
        quint64 changes = 0;
        bool structure = false;
        std::vector<TRow*> rows; // at most MaxLoggedRows, else `structure`
    };
    static constexpr size_t MaxLoggedRows = 64;
    std::shared_ptr<TChangeLog> m_log = std::make_shared<TChangeLog>();
    // What the last pass found of each row, in table order, while the rows
    // stay where they are: a pass after a few rows changed reads only those
    // (and the rows whose moment has come), not the whole table.
    struct TRowState {
        TRow* row = nullptr;
        bool known = false;
        quint32 flags = 0;
        qint64 fromMs = 0;
        qint64 untilMs = 0;
    };
    std::vector<TRowState> m_rows;
    quint64 m_rowsKey = 0;
    // A pass that found nothing to do: until its next moment, and while the
    // table does not change, every pass would find the same, so none is made.
    struct TQuiet {
        bool valid = false;
        quint64 changes = 0;
        quint64 memoKey = 0;
        int rowCount = 0;
        qint64 fromMs = 0;
        qint64 untilMs = 0; // 0: no moment
        TDateTime nextDue = 0;
        TDateTime nextWake = 0;
    } m_quiet;
    bool m_running = false;
    // For each reminder slot: when this check last showed a window in it (a
    // running count) and whether that window is a power countdown.
    std::array<quint64, ReminderSlots> m_slotShownAt{};
    std::array<bool, ReminderSlots> m_slotPower{};
    quint64 m_reminderCount = 0;
    // Rows found unreadable: row ID -> the row's text at that time.
    std::map<int, QByteArray> m_damaged;
};
