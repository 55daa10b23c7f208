#pragma once
// The task page: on the left the editor where one task is composed, on the
// right the task list (a data grid bound to the task table "Timers.dat"),
// above them a header strip with the menu button. The page owns the task
// table, the task timer that runs the task check when a task comes due or
// the table or the clock changes, the ten reminder windows and the alarm sound, and carries out the task
// check's window actions (ITaskActions) itself.
//
// The main window embeds the page in its first tab sheet (IMainPage) and
// sets the hooks it offers (posted commands, task songs). Dialogs the page
// shows go through replaceable hooks so that tests run without them.
//
// The class is defined in parts, one file each: the page and its creation
// (TimerForm.cpp), the editor (TimerEditor.cpp), the list with its menus and
// commands (TimerList.cpp), the task timer (TimerPass.cpp) and the window
// side of the task check's actions (TimerTaskActions.cpp).
//
// No Q_OBJECT: signals are connected to lambdas.

#include "Clock.h"
#include "HyMsgForm.h"
#include "MainPage.h"
#include "SystemTaskActions.h"
#include "TaskTexts.h"

#include <QDate>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <vector>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTimer;
class TAlarmSound;
class TDataTable;
class THyDataGrid;
class THySpeedButton;
class TRow;
class TTaskCheck;
class TClockWatch;
class TWakeAlarm;
class TfrmMissedTasks;
struct TMissedTask;
class IAlarmTimer;
class ISoundPlayer;
class THyCell;
class THyHeaderButton;
struct TTaskDraft;

class TDesktopNotifier;
class TfrmTimer : public QWidget, public IMainPage, public TSystemTaskActions {
public:
    static constexpr int BoardWidth = 200;
    static constexpr int HeaderHeight = 28;
    // Tasks held back because their new state could not be written, and a
    // table that could not be written, are tried again after this long.
    static constexpr int RetryIntervalMs = 3000;
    // The due timer waits at most this long before it looks at the wall
    // clock again: a clock that is slewed (by up to 0.05 %) drifts from the
    // timer's own by under 0.3 s meanwhile.
    static constexpr int DueTimerMaxWaitMs = 10 * 60 * 1000;

    // Creates the page and runs the creation steps with the shared values
    // of Global() (data and program folder, settings, skins, formats).
    // `clock` (not owned) serves the task check; null uses the system clock.
    explicit TfrmTimer(QWidget* parent = nullptr, IClock* clock = nullptr);
    // Frees the reminder windows, writes the table when it changed and
    // stores the list's column widths in task setting 8.
    ~TfrmTimer() override;

    // --- Header strip ---
    QWidget* pnlHeader = nullptr;
    QLabel* lblEdit = nullptr;
    QLabel* lblTask = nullptr;
    THySpeedButton* sbMenu = nullptr;

    // --- Editor ---
    QWidget* pnlBoard = nullptr;
    QLabel* lblName = nullptr;
    QComboBox* cbName = nullptr;
    QLabel* lblStartTime = nullptr;
    QLineEdit* dateStartTime = nullptr;
    QLineEdit* timeStartTime = nullptr;
    QLabel* lblEndTime = nullptr;
    QLabel* lblClearEndTime = nullptr;
    QLineEdit* dateOverTime = nullptr;
    QLineEdit* timeOverTime = nullptr;
    QLabel* lblRange = nullptr;
    QComboBox* cbRange = nullptr;
    QSpinBox* txtCycleCount = nullptr;
    QComboBox* cbCycleUnit = nullptr;
    QLabel* lblEffect = nullptr;
    QCheckBox* chkEffectWindow = nullptr;
    QCheckBox* chkEffectMusic = nullptr;
    QLabel* lblContent = nullptr;
    QPlainTextEdit* txtText = nullptr;
    THySpeedButton* sbSelect = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnModify = nullptr;
    THySpeedButton* sbReset = nullptr;
    QLabel* lblPlayTime = nullptr;
    QSpinBox* txtPlayTime = nullptr;
    QLabel* lblMinute = nullptr;
    QCheckBox* chkPlayOnlyOne = nullptr;
    // Weekly: the days it runs on, Monday first (laid out in the locale's
    // week order); at least one stays on.
    std::array<QToolButton*, 7> sbDays{};
    // Monthly: on the last day of every month.
    QCheckBox* chkLastDay = nullptr;
    // The schedule's options: skip when late, wake the computer.
    THySpeedButton* sbScheduleOptions = nullptr;
    QMenu* pmSchedule = nullptr;
    QMenu* muLateLimit = nullptr;
    QAction* muWake = nullptr;
    // Bit 0 Monday .. bit 6 Sunday.
    int SelectedWeekdays() const;
    void SetWeekdays(int mask);
    int LateMinutes() const { return m_lateMinutes; }
    void SetLateMinutes(int minutes);
    // Why the computer cannot be woken for a task; empty when it can.
    std::function<QString()> WakeUnavailableReason;
    // The helper that holds the wake alarm (program folder + "orbalume-wake").
    QString wakeHelper;
    // The wake alarm; null until a task asked to wake the computer.
    TWakeAlarm* WakeAlarm() const { return m_wake.get(); }

    // --- Task list and its menus ---
    QWidget* pnlTimer = nullptr;
    THyDataGrid* List() const { return m_list; }
    QMenu* pmTimer = nullptr;
    QAction* muEnable = nullptr;
    QAction* muDisable = nullptr;
    QAction* muOpenFolder = nullptr;
    QAction* muCopy = nullptr;
    QAction* muPaste = nullptr; // adds a copy of the task copied last
    QAction* muDelete = nullptr;
    QMenu* pmMenu = nullptr;
    QAction* muDeleteFinished = nullptr;
    QAction* muClear = nullptr;
    QAction* muSortAuto = nullptr;

    TDataTable& Table() const { return *m_table; }
    TTaskCheck& Check() const { return *m_check; }
    const TTaskNames& Names() const { return m_names; }
    // Data folder + "Media/Timer/".
    const QString& AlarmFolder() const { return m_alarmFolder; }
    bool Ready() const { return m_ready; }
    int CurrentAction() const { return m_currentAction; }

    // --- Hooks (set by the main window; tests replace the dialogs) ---
    // Receives the commands of finished reminder windows and of the task check.
    THyMsgForm::TPostCommand OnPostCommand;
    // Plays a task's song on the music page.
    std::function<void(int category, int songRow, bool onlyOne, int minutes)> OnPlayTaskSong;
    // Starts the alarm; when unset the page's own alarm sound plays.
    std::function<void(int repeats, int intervalMs)> OnStartAlarm;
    // Information box (defaults to the system helper).
    std::function<void(const QString& text)> ShowInformation;
    // Yes/no question with "No" as default; true for yes.
    std::function<bool(const QString& text, const QString& caption)> AskYesNo;
    // The open dialog of sbSelect; an empty name when cancelled.
    std::function<QString(const QString& filter, bool programs)> ChooseFile;
    // The music-task notice: the do-not-show-again state, none when cancelled.
    std::function<std::optional<bool>(const QString& text)> ShowMusicNotice;
    // Opens a file's folder with the file selected.
    std::function<bool(const QString& path)> OpenFolder;
    // The song of a task has no file on the disk (the music page knows).
    std::function<bool(int category, int songRow)> IsTaskSongMissing;
    // Shows a line in the main window's status bar.
    std::function<void(const QString& text)> OnStatusText;
    // Where reminders also go as desktop notifications (unless the option
    // turns them off); null: the session bus's notification server.
    TDesktopNotifier* desktopNotifier = nullptr;

    // --- IMainPage ---
    int PageCode() const override { return 3; }
    QWidget* PageWidget() override { return this; }
    void FocusList() override;
    // Modify enabling and the list's idle update.
    void IdleUpdate() override;
    bool KeyDown(int key) override;
    void Wheel(const QPoint& globalPos, bool down) override;
    void WindowShown() override { StartTaskTimer(); }
    void ApplyFontsAndColours() override;
    void SaveState() override;

    // Up or Down for the list; true when the list took it (not while the
    // editor has the focus).
    bool KeyUpDown(bool up);
    // The scroll bar the main window's wheel routing moves for this page.
    QScrollBar* WheelScrollBar() const;
    // Starts the task timer: a pass at once, then one whenever a task comes
    // due, the table changes, the clock is set or the computer wakes up.
    // Nothing runs while nothing is due.
    void StartTaskTimer();
    bool TaskTimerActive() const;
    // A pass of the task check. It also arms the due timer for the earliest
    // moment a task becomes due.
    void TimerTaskTimerTimer();
    // The moment the due timer waits for; 0 when it is not armed.
    TDateTime DueTimerTarget() const { return m_dueTarget; }
    // Passes run so far (each call of the task check).
    int PassCount() const { return m_passCount; }
    // A pass as soon as the event loop is free (tasks, the clock or the
    // time zone changed, or the computer woke up); while the task timer runs.
    void QueuePass();
    // The clock the page schedules by.
    IClock& ClockSource() const { return *m_clock; }
    // Rows were added, removed or switched from outside the page (the
    // session bus): the list shows them and the due timer re-arms.
    void TasksChangedOutside();
    // Tells the page of clock changes and of sleep and wake; null before
    // the task timer first starts.
    TClockWatch* ClockWatchObject() const { return m_clockWatch.get(); }
    // The window that lists missed tasks; null until something was missed.
    TfrmMissedTasks* MissedTasksWindow() const { return m_missed.get(); }

    // Assigns a song chosen on the music page to the current task.
    bool MusicSelection(int category, int songRow, const QString& title);

    // --- Editor handlers ---
    void cbNameChange();
    // `picked`: the user chose the kind (not filling), so "once" clears the end.
    void cbRangeChange(bool picked = true);
    void dateOverTimeChange();
    void lblClearEndTimeClick();
    void chkEffectWindowClick();
    void chkEffectMusicClick();
    void chkPlayOnlyOneClick();
    void sbSelectClick();
    // The open dialog of sbSelect: an existing file; for programs only
    // folders and executable files show.
    static void ConfigureFileDialog(QFileDialog& dialog, const QString& filter, bool programs);
    void sbResetClick();
    void pnlBoardClick();
    // New (modify false) and Modify (modify true).
    void btnNewClick(bool modify);
    // Fills the editor from table row `index`.
    void FillEditor(int index);
    // The editor's values; false with a message text when a date cannot be read.
    bool EditorDraft(TTaskDraft& draft, QString* error) const;
    // The row the editor describes; null with the reason when it cannot be built.
    std::unique_ptr<TRow> BuildRow(bool modify, QString* error) const;
    // Enables btnModify by the current row's action.
    void UpdateModifyEnabled();

    // --- List ---
    void ListCellPaint(THyCell* cell);
    void ListHeaderClick(THyHeaderButton* button);
    // Sorts by task setting 2 when automatic sorting is on, then redraws.
    void SortAuto();
    void pmTimerPopup();
    void pmMenuPopup();
    void muEnableClick();
    void muDisableClick();
    void muOpenFolderClick();
    void muDeleteClick();
    // Duplicates the current task (Ctrl+C then Ctrl+V does the same).
    void muCopyClick();
    // The Delete key on the list: deletes the current task after a question.
    void DeleteKeyPressed();
    // Ctrl+C: remembers the current task; Ctrl+V adds a copy of it.
    void CopyCurrentTask();
    void PasteTask();
    void muDeleteFinishedClick();
    void muClearClick();
    void muSortAutoClick();

    // --- ITaskActions: the window side ---
    bool ReminderShowing(int slot) override;
    QSize ReminderSize(int slot) override;
    void ShowReminder(int slot, const QPoint& topLeft, const TMsgInfo& info) override;
    TScreenInfo Screen() override;
    void StartAlarm(int repeats, int intervalMs) override;
    void PostCommand(int code, qint64 argument) override;
    void PlayTaskSong(int category, int songRow, bool onlyOne, int minutes) override;
    bool TaskSongMissing(int category, int songRow) override;
    void ReportMissingFile(int code, const QString& fileName) override;
    void RedrawRow(int row) override;
    void StopTaskTimer() override;

    // Additions to every task page made from outside it, which the page does
    // not know (its keyboard and screen-reader support registers one).
    // `created` runs once the page has been built, `contentCaptionChanged`
    // each time the content field's caption changed with the action.
    struct TExtension {
        void (*created)(TfrmTimer& page) = nullptr;
        void (*contentCaptionChanged)(TfrmTimer& page) = nullptr;
    };
    static void AddExtension(const TExtension& extension);

    THyMsgForm* ReminderSlot(int slot) const;
    // Adds a once reminder of `content`, `minutes` from now, removed after it ran.
    void SnoozeReminder(const QString& content, int minutes);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void CreateControls();
    // The editor's controls on pnlBoard, the schedule options and their handlers.
    void CreateEditor();
    // The list's context menu, the page menu behind sbMenu and their handlers.
    void CreateListMenus();
    void FormCreate();
    void FormDestroy();
    void ResetEditor(bool withAction);
    void ClearEnd();
    TRow* TaskSettingsRow() const;
    int TaskSetting(int cell) const;
    void SetTaskSetting(int cell, const QString& value);
    QColor SkinColour(int cell, const QColor& fallback) const;
    void ShowInfo(const QString& text);
    static std::vector<TExtension>& Extensions();

    IClock* m_clock;
    std::unique_ptr<IClock> m_ownClock;
    std::unique_ptr<TDataTable> m_table;
    std::unique_ptr<TTaskCheck> m_check;
    THyDataGrid* m_list = nullptr;
    bool m_taskTimerOn = false;
    // Fires at the earliest moment an active task becomes due (or when a
    // held-back task is to be tried again): the only clock of the check.
    QTimer* m_dueTimer = nullptr;
    TDateTime m_dueTarget = 0;
    bool m_passQueued = false;
    bool m_inPass = false;
    bool m_passAgain = false; // a pass was asked for while one ran
    int m_passCount = 0;
    // The due timer went off: a pass once the target has come, otherwise
    // only a new wait (the wait is capped, and a clock may run slow).
    void DueTimerTimeout();
    void ArmDueTimerFor(TDateTime target);
    int m_lateMinutes = 0;
    bool m_shortMonths = false; // the answer for a monthly task on the 29th-31st
    bool m_daysFollowStart = true; // the day set is the start's weekday, not chosen
    bool m_editorPlaced = false;
    // Places the rows below the schedule: the day toggles or the last-day
    // box take a row of their own and push the rest down.
    void LayoutScheduleRow();
    void pmSchedulePopup();
    // Tasks held back because their new state could not be written, told
    // once until they run.
    std::set<int> m_refusedTold;
    void ArmDueTimer(TDateTime nextDue);
    std::unique_ptr<TClockWatch> m_clockWatch;
    std::unique_ptr<TWakeAlarm> m_wake;
    void ArmWakeAlarm(TDateTime nextWake);
    QString m_wakeTold;
    std::unique_ptr<TfrmMissedTasks> m_missed;
    void ShowMissed(const std::vector<TMissedTask>& missed);
    // A once task whose start has passed: asks whether to run it now; false
    // when it is to be added stopped.
    bool AskRunPastOnceTask(const TRow& row);
    std::array<std::unique_ptr<THyMsgForm>, 10> m_slots;
    std::unique_ptr<ISoundPlayer> m_soundPlayer;
    std::unique_ptr<IAlarmTimer> m_alarmTimer;
    std::unique_ptr<TAlarmSound> m_alarm;
    std::unique_ptr<TRow> m_copiedTask; // what Ctrl+V adds a copy of
    void AddCopyOf(const TRow& source);
    TTaskNames m_names;
    QString m_alarmFolder;
    int m_currentAction = 0;
    bool m_filling = false;
    bool m_ready = false;
};
