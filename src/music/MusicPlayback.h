#pragma once
// The playback engine of the music page: which song is loaded and from which
// category, playing it through an IMediaPlayer, the 500 ms poll of the
// player's play state with the status line, elapsed time, progress and
// button rules, going on to the next song by play mode (single, in order,
// random, with repeat), previous / next, seek, volume, the auto-close timer
// of task songs and, apart from it, the user's sleep timer, keeping the
// playing song by its file through every change of the song list, and the
// queries the tray and MPRIS ask.
//
// No widgets: the page mirrors Display() into its controls whenever
// DisplayChanged is emitted, and calls the operations from its buttons. The
// engine reads the songs from the music library store (TMusicLibrary) and
// the page's requests (show a category in the tree, select or repaint a row)
// go through TPlaybackHooks. Player, timers, clock, random numbers and the
// idle inhibitor are injected, so every rule runs in tests without sound.
//
// One instance per music page, on the user-interface thread.

#include "MediaPlayer.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class IIdleInhibitor;
class IMediaPlayer;
class IPlaybackTimer;
class TDataTable;
class TMusicLibrary;
class TRow;

// Width of the progress bar's scale: the bar runs from 0 to 140.
constexpr int kProgressMax = 140;
// Interval of the play-state poll.
constexpr int kPollIntervalMs = 500;
// The sleep timer fades the volume out over its last seconds.
constexpr int kFadeSeconds = 10;
// Songs that fail one after the other before playback gives up.
constexpr int kFailureLimit = 3;
// Interval of the poll while a song is said to play but its position has
// not moved yet: the status turns to playing soon after the sound starts.
constexpr int kConfirmIntervalMs = 20;

// What the engine takes from the program. The engine reaches for no logind,
// settings table or warm-up of its own: ProgramPlaybackEnvironment
// (ProgramPlayback.h) fills in the program's player, idle inhibitor and
// settings row.
struct TPlaybackEnvironment {
    // Creates the player on the first play; null means it could not be
    // created. Default: TGstMediaPlayer (loading GStreamer at the first play).
    std::function<std::unique_ptr<IMediaPlayer>()> createPlayer;
    // Creates the poll, the task songs' auto-close and the sleep timers (in
    // that order). Default: TQtPlaybackTimer.
    std::function<std::unique_ptr<IPlaybackTimer>()> createTimer;
    // Uniform numbers in [0, 1) for the random play mode. Default: the
    // system's random generator.
    std::function<double()> random;
    // A monotonic clock in milliseconds (for the sleep timer's fade).
    // Default: QDeadlineTimer / steady clock.
    std::function<qint64()> clockMs;
    // Held while a song plays; none when null.
    std::unique_ptr<IIdleInhibitor> inhibitor;
    // Row 5 of the settings table (music settings 2 play mode, 3 repeat, 4
    // volume). Null: values kept in memory with the defaults 1, true, 55.
    TRow* musicSettings = nullptr;
};

// Requests the engine makes of the music page; each may be empty.
struct TPlaybackHooks {
    // Selects the category's node in the tree, which shows the category (and
    // then calls CategoryShown). Empty: the library shows it directly.
    std::function<void(int category)> showCategory;
    // Repaints a row of the shown song list.
    std::function<void(int row)> repaintRow;
    // Makes a row of the shown song list the only selected row and the
    // current row, and scrolls it into view.
    std::function<void(int row)> selectRow;
    // Paints the status line and time now (the page calls repaint() on the
    // labels) so that "opening" shows before the player starts loading.
    std::function<void()> paintNow;
    // Shows an error message box (the player could not be created; songs
    // that could not be played).
    std::function<void(const QString& text)> showError;
    // An operation waits for the songs (AwaitSongs): the page reads them now
    // if it has not begun to.
    std::function<void()> songsWanted;
};

// How the page aligns the status line after a change.
enum class TStateAlign {
    Unchanged, // keep the alignment it had
    Centred,
    Caption // the song's caption: left-aligned when wider than the label's
            // width - 10 pixels, else centred (the page measures)
};

// Everything the control strip shows.
struct TPlaybackDisplay {
    QString stateText; // lblState
    QString stateHint; // lblState's hint (the caption once playing)
    TStateAlign stateAlign = TStateAlign::Unchanged;
    QString timeText = QStringLiteral("00:00"); // lblTime
    int progress = 0;                           // trbProgress, 0 to kProgressMax
    bool progressVisible = false;               // trbProgress is shown only while loaded
    // Buttons as designed until the first poll sets them.
    bool playEnabled = true;
    bool stopEnabled = true;
    bool previousEnabled = true;
    bool nextEnabled = true;
    // sbPlay shows the skin element "pausebutton" (a song plays) with hint
    // (5, 16); otherwise "playbutton" with hint (5, 15).
    bool pauseLook = false;
    QString playHint;
    bool operator==(const TPlaybackDisplay&) const = default;
};

// Playback as told to desktop players: playing only once the position moves.
enum class TPlayStatus { Stopped, Paused, Playing };

// Choices of the sleep timer.
enum TSleepChoice : int {
    slOff = 0,        // no sleep timer
    slEndOfSong = -1, // stop when the song that plays ends
    // any positive value: stop that many minutes from now
};

class TMusicPlayback : public QObject {
    Q_OBJECT
public:
    // `library` must outlive the engine.
    explicit TMusicPlayback(TMusicLibrary& library, TPlaybackEnvironment env = {},
                            QObject* parent = nullptr);
    ~TMusicPlayback() override;

    TPlaybackHooks& Hooks() { return m_hooks; }
    TMusicLibrary& Library() const { return m_library; }

    // --- Operations ---

    // Loads and starts `row` of the playing category's song table. Nothing
    // happens when no category plays or the row is outside its table (the
    // player is still created, and a failure to create it shows (5, 50)).
    // Returns true when a song was started.
    bool Play(int row, bool playOneOnly = false);
    // Ends playback and cancels the sleep timer and a task song's close.
    void Stop();
    // Playing category := shown category; plays its current row.
    void PlayCurrent();
    // A music task: shows the category, plays the row and, unless
    // `playOneOnly`, arms the auto-close timer for `minutes` (> 0). Does
    // nothing for a category that does not exist or was deleted.
    void PlayTaskSong(int category, int row, bool playOneOnly, int minutes);
    // The play/pause button (also the tray's pause and continue): pauses a
    // playing song, resumes a loaded one, or with nothing loaded plays the
    // shown category's current row, else its row 0.
    void PlayButton();
    // Previous / next song of the playing category, whichever category is
    // shown. Next follows the play mode: another song at random in random
    // mode, else the next row, wrapping to the first with repeat on.
    // Previous goes back through the songs played (still in the category),
    // then to the row before, wrapping to the last with repeat on.
    void Previous();
    void Next();
    // The progress bar was moved by the user to `value` (0 to 140). Ignored
    // while the engine itself moves the bar (during DisplayChanged).
    void SeekBar(int value);
    // The volume bar: stores music setting 4; written to the player when the
    // page has been shown and a song is loaded.
    void SetVolume(int volume);
    // The page's show handler has run (the volume is applied live from then on).
    void SetPageShown(bool shown) { m_pageShown = shown; }
    // The play-mode menu: music setting 2, and music setting 3 with the
    // page's repeat flag.
    void SetPlayMode(int mode);
    void SetRepeat(bool repeat);

    // --- Songs still being read ---

    // The shown category's songs are read after the window is up. From
    // AwaitSongs() to SongsReady() the operations that need them (the play
    // button, play current, a task song, previous, next) wait in the order
    // they came, and so does every other operation behind one that waits:
    // none is lost, refused or carried out out of turn. SongsReady() carries
    // them out.
    void AwaitSongs() { m_awaitingSongs = true; }
    void SongsReady();
    bool AwaitingSongs() const { return m_awaitingSongs; }
    // For callers whose own checks need the songs (MPRIS): while the songs
    // are awaited, queues `call` behind the waiting operations and returns
    // true; otherwise returns false and the caller goes on at once.
    bool WhenSongsRead(std::function<void()> call) { return Waits(true, std::move(call)); }

    // --- Beyond the button rules (MPRIS and the tray's sleep timer) ---

    // Pauses a playing song; resumes a paused one; nothing otherwise.
    void Pause();
    void Resume();
    // Seeks the loaded song to `seconds` (clamped at 0).
    void SeekTo(double seconds);
    // Sets the sleep timer: minutes (> 0) from now, slEndOfSong or slOff. A
    // new choice replaces the old one; it may be set while nothing plays.
    // The volume fades out over the last kFadeSeconds. Independent of the
    // auto-close of a task song; Stop cancels both.
    void SetSleepTimer(int choice);
    // The active choice: minutes, slEndOfSong or slOff.
    int SleepChoice() const { return m_sleepChoice; }
    // Milliseconds until the sleep timer stops the music; -1 unless a
    // number of minutes was chosen.
    qint64 SleepLeftMs() const;

    // --- Playing row upkeep (the page calls these when its list changes) ---

    // A category was shown (after TMusicLibrary::ShowCategory).
    void CategoryShown();
    // Songs were removed from the shown category.
    void SongsRemoved();
    // The shown category's selected songs were dropped on `target`.
    void SongsTransferred(int target);
    // The shown list was reordered (drag or header click).
    void SongsReordered();
    // A category's songs were all removed.
    void CategoryCleared(int category);

    // --- Queries ---

    // A song is loaded, playing or paused (the poll timer runs).
    bool InPlayback() const;
    // In playback with the pause look (a song plays) / without it (paused).
    bool Playing() const { return InPlayback() && m_display.pauseLook; }
    bool Paused() const { return InPlayback() && !m_display.pauseLook; }
    bool PreviousEnabled() const { return m_display.previousEnabled; }
    bool NextEnabled() const { return m_display.nextEnabled; }
    int PlayingCategory() const { return m_playingCategory; }
    // The playing song's row in its category now, found by its file when the
    // rows moved since; -1 when none or the song is no longer listed.
    int PlayingRow() const;
    QString PlayingFile() const { return m_playingFile; }
    bool PlayOneOnly() const { return m_playOneOnly; }
    bool Repeat() const { return m_repeat; }
    int PlayMode() const;
    // The volume bar's value (music setting 4).
    int Volume() const { return m_volume; }
    // The play state of the last poll (0 before the first).
    int LastState() const { return m_lastState; }
    // Stopped until a song is in playback; playing once the player reports
    // playing and the position has moved since the song was started or
    // resumed; paused when the player pauses. In between it stays as it
    // was, so that "playing" is never told before the sound.
    TPlayStatus PlayStatus() const { return m_playStatus; }
    const TPlaybackDisplay& Display() const { return m_display; }
    // The tray icon's hint; empty means the product title.
    QString TrayHint() const { return m_trayHint; }
    // The playing song's row, null when none or unknown.
    TRow* PlayingSong() const;
    // The caption of a song row: title + "  (" + artist + ")", or the title.
    static QString SongCaption(TRow& song);
    // Elapsed seconds of the loaded song; 0 when none.
    double PositionSeconds() const;
    // Length of the loaded song in milliseconds: the stored duration, else
    // the player's; 0 when neither is known.
    qint64 DurationMs() const;
    // The player, null until the first play.
    IMediaPlayer* Player() const { return m_player.get(); }
    IPlaybackTimer* PollTimer() const { return m_pollTimer.get(); }
    IPlaybackTimer* AutoCloseTimer() const { return m_autoCloseTimer.get(); }
    IPlaybackTimer* SleepTimer() const { return m_sleepTimer.get(); }
    // A task song's auto-close is armed.
    bool AutoCloseActive() const;

    // The poll (TimerWMPStateTimer): reads the play state and applies it.
    void Poll();
    // Applies a play state to the display and carries out its action.
    void ApplyState(int state);

signals:
    // Display() changed: the page copies it into its controls.
    void DisplayChanged();
    // The tray hint changed (empty: the product title).
    void TrayHintChanged(const QString& hint);
    // Another song was loaded, or playback ended (MPRIS metadata).
    void TrackChanged();
    // Playing / paused / stopped may have changed (MPRIS PlaybackStatus).
    void StatusChanged();
    void VolumeChanged(int volume);
    // The user or a client moved the position (not on a track change).
    void Seeked(double seconds);
    // Play mode or repeat changed.
    void ModeChanged();
    // The sleep timer's choice changed.
    void SleepChoiceChanged(int choice);

private:
    // Queues `call` while the songs are awaited, when it needs them or others
    // wait before it; true when queued.
    bool Waits(bool needsSongs, std::function<void()> call);
    bool EnsurePlayer();
    void AutoCloseTimeout();
    void SleepTimeout();
    void CancelSleep();
    // Playback stopped because songs failed one after the other: one
    // message naming the unreachable folder, or the last song.
    void ReportFailures();
    // The player reported a new state: applied at once, after the call that
    // caused it has returned.
    void StateReported();
    void GoOnByMode();
    bool SetPlayingRow(int row);
    void SetButtons(int state);
    // SetButtons for the last state, announced when the buttons change.
    void RefreshButtons();
    // The row before the playing one, the last with repeat on; -1 for none.
    int PreviousRowInOrder() const;
    void SetTrayHint(const QString& hint);
    void EmitDisplay();
    void UpdateFade();
    // Follows the play state into PlayStatus(); the poll runs fast while a
    // song is said to play but has not been heard to move.
    void UpdatePlayStatus(int state);
    // The position a song starts or resumes from: it plays once past it.
    void AwaitMovement();
    void UpdateInhibitor(int state);
    TDataTable* PlayingTable() const;
    int Setting(int cell, int fallback) const;
    void StoreSetting(int cell, int value);

    TMusicLibrary& m_library;
    TPlaybackEnvironment m_env;
    TPlaybackHooks m_hooks;
    std::unique_ptr<IMediaPlayer> m_player;
    std::unique_ptr<IPlaybackTimer> m_pollTimer;
    std::unique_ptr<IPlaybackTimer> m_autoCloseTimer;
    std::unique_ptr<IPlaybackTimer> m_sleepTimer;

    int m_playingCategory = -1;
    // Where the playing file was last seen; PlayingRow() checks it.
    mutable int m_playingRow = -1;
    QString m_playingFile;
    bool m_playOneOnly = false;
    bool m_repeat = true;
    bool m_stopRequested = false;
    bool m_captionPending = false;
    bool m_progressGuard = false;
    bool m_pageShown = false;
    int m_volume = 55;
    int m_lastState = psUndefined;
    TPlayStatus m_playStatus = TPlayStatus::Stopped;
    double m_startPosition = 0; // position when play was asked for
    TPlaybackDisplay m_display;
    QString m_trayHint;

    // Files (lower case) that failed to play since a song last reached
    // playing, and how many failed one after the other.
    QSet<QString> m_failedFiles;
    int m_failures = 0;
    QString m_lastFailedFile;
    bool m_pollQueued = false;
    // Files played before the playing song in m_historyCategory, oldest first.
    static constexpr size_t kHistoryMax = 500;
    std::vector<QString> m_history;
    int m_historyCategory = -1;
    bool m_goingBack = false;
    // Sleep timer, and a task song's auto-close.
    int m_sleepChoice = slOff;
    qint64 m_sleepDeadline = 0;
    qint64 m_autoCloseDeadline = 0;
    int m_fadeVolume = -1; // volume last written by the fade, -1 none
    // Values used when no settings row exists.
    int m_memoryMode = 1;
    // Operations waiting for the songs, in order.
    bool m_awaitingSongs = false;
    std::vector<std::function<void()>> m_waiting;
};
