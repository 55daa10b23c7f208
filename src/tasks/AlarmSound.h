#pragma once
// The alarm sound of reminder and power tasks, and the file rules of the
// alarm-sound folder that the sound dialog (TfrmTimerWave) follows.
//
// TAlarmSound is owned by the task page and runs on the user-interface
// thread. The task check starts it with a count and an interval (the
// sound's length + 150 ms); every tick of its timer plays the alarm file
// named by task setting 0 once, so the first play starts one interval after
// the task ran and each further one about 150 ms after the previous ended.
// Sounds play through ISoundPlayer (GStreamer in the program, a fake in
// tests); the ticks come from IAlarmTimer.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
class TRow;

// Plays sound files without blocking the caller.
class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts playing the WAV file and returns at once; a sound still playing
    // is cut short. False when the file could not be started.
    virtual bool Play(const QString& fileName) = 0;
    // Stops the sound that plays, if any.
    virtual void Stop() = 0;
    // The desktop's default alert sound.
    virtual void Beep() = 0;
};

// A periodic timer: after Start, OnTick runs every interval until Stop.
class IAlarmTimer {
public:
    virtual ~IAlarmTimer() = default;
    // Starts the ticks, the first one `intervalMs` from now; a running timer
    // starts over.
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    virtual int Interval() const = 0;
    // Runs on every tick.
    std::function<void()> OnTick;
};

// IAlarmTimer over a precise QTimer of the calling thread, so the plays
// keep their spacing even for long intervals.
class TQtAlarmTimer : public IAlarmTimer {
public:
    TQtAlarmTimer();
    ~TQtAlarmTimer() override;
    void Start(int intervalMs) override;
    void Stop() override;
    bool Active() const override;
    int Interval() const override;

private:
    std::unique_ptr<QTimer> m_timer;
};

class TAlarmSound {
public:
    // `folder` is the alarm-sound folder with a trailing "/"; `taskSettings`
    // is the settings table's task row, whose cell 0 (the alarm file) is read
    // again at every play. Null reads no file, so each play beeps.
    TAlarmSound(ISoundPlayer& player, IAlarmTimer& timer, QString folder,
                TRow* taskSettings = nullptr);
    ~TAlarmSound();
    TAlarmSound(const TAlarmSound&) = delete;
    TAlarmSound& operator=(const TAlarmSound&) = delete;

    void SetFolder(const QString& folder) { m_folder = folder; }
    const QString& Folder() const { return m_folder; }
    void SetTaskSettingsRow(TRow* row) { m_settings = row; }

    // Starts the alarm, or starts it over when it runs: `repeats` plays (0 or
    // less still gives one), one every `intervalMs`, the first `intervalMs`
    // from now. The sound that plays is not cut.
    void Start(int repeats, int intervalMs);
    // Switches the alarm off and silences it.
    void Stop();
    // One play (the timer's tick): the alarm file, or the default alert sound
    // when the file is missing or not a readable WAV file. Switches the timer
    // off after the last play.
    void Tick();

    bool Running() const { return m_timer.Active(); }
    int RepeatsLeft() const { return m_repeatsLeft; }
    // Folder + task setting 0 as it reads now.
    QString AlarmFile() const;

private:
    ISoundPlayer& m_player;
    IAlarmTimer& m_timer;
    QString m_folder;
    TRow* m_settings;
    int m_repeatsLeft = 0;
};

// --- The alarm-sound folder ---

// Creates the user's alarm-sound folder on first use, filled with the
// sounds shipped in the program folder's "Media/Timer/". A folder that
// exists is left alone, so sounds the user deleted stay deleted. False when
// the folder is missing afterwards.
bool EnsureAlarmFolder(const QString& programFolder, const QString& alarmFolder);

// The WAV file names (without folder) in the folder, as the file-list helper
// returns them: "*.wav" in any letter case, sorted by name. Empty when the
// folder cannot be listed.
QStringList AlarmSoundNames(const QString& folder);

// Copies each file into the folder under its own file name, replacing a
// file of the same name atomically. Returns the names that were copied;
// files that could not be read or written are left out, not reported.
QStringList AddAlarmSounds(const QString& folder, const QStringList& files);

// The item to select after the item at `removed` left a list that now holds
// `countAfter` items: the item now at the same position, or the new last
// one when the last was removed; -1 when the list is empty.
int SelectionAfterRemoval(int removed, int countAfter);
