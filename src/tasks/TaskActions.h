#pragma once
// Everything the task check does outside its table goes through this
// interface: the task page implements it with its reminder windows, alarm
// timer, music page and the system helpers; tests use FakeTaskActions.h.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

struct TMsgInfo;

// The primary screen as the reminder placement sees it.
struct TScreenInfo {
    int width = 0;
    int height = 0;
    int workAreaHeight = 0; // height of the desktop work area (without panels)
    // The desktop work area in screen coordinates; a null rectangle means
    // (0, 0, width, workAreaHeight).
    QRect available;
    QRect Available() const {
        return available.isNull() ? QRect(0, 0, width, workAreaHeight) : available;
    }
};

class ITaskActions {
public:
    virtual ~ITaskActions() = default;

    // --- Reminder windows, slots 0..9 ---
    // The slot's window is showing (a slot never used is not).
    virtual bool ReminderShowing(int slot) = 0;
    // Size of the slot's window; creates it (language, skin) when the slot is empty.
    virtual QSize ReminderSize(int slot) = 0;
    // Places the slot's window at `topLeft`, topmost without activating it,
    // shows it and hands it a copy of `info`.
    virtual void ShowReminder(int slot, const QPoint& topLeft, const TMsgInfo& info) = 0;
    virtual TScreenInfo Screen() = 0;

    // --- Alarm sound ---
    // Length in milliseconds of a sound file, -1 when it cannot be read.
    virtual qint64 SoundLength(const QString& fileName) = 0;
    // Plays the alarm `repeats` times, the first play `intervalMs` from now
    // and each further one `intervalMs` after the previous one started.
    virtual void StartAlarm(int repeats, int intervalMs) = 0;

    // --- Main window ---
    // Posts the command message (handled after the pass).
    virtual void PostCommand(int code, qint64 argument) = 0;

    // --- Content actions ---
    virtual void PlayTaskSong(int category, int songRow, bool onlyOne, int minutes) = 0;
    // An existing file (not a folder).
    virtual bool FileExists(const QString& fileName) = 0;
    virtual void RunProgram(const QString& program, const QString& parameters) = 0;
    virtual void OpenDocument(const QString& fileName) = 0;
    virtual void OpenWebPage(const QString& address) = 0;
    // The song of a play-music task names a file that is not on the disk
    // (false when that cannot be told).
    virtual bool TaskSongMissing(int category, int songRow) = 0;
    // A due task's program, document or song file is missing: tell the user.
    virtual void ReportMissingFile(int code, const QString& fileName) = 0;

    // --- Task page ---
    // Redraws one row of the task list.
    virtual void RedrawRow(int row) = 0;
    // A pass failed: the task timer stops until the main window is shown again.
    virtual void StopTaskTimer() = 0;
};
