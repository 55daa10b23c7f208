/*
 * Plays the songs of one library category through a media player that is made on first use, and
 * tells the page what to show through a display record, signals and optional hooks. Operations
 * that arrive while the songs are still awaited are queued by Waits and run in order by
 * SongsReady. The poll timer, and each state report of the player, feed ApplyState, which sets the
 * display, buttons, idle inhibitor and play status; when a song stops, ApplyState picks the next
 * one by the play mode, or stops after repeated failures. The playing song is tracked by its file
 * as well as its row, because the library's rows move, and the upkeep methods at the end find the
 * row again after the page changes the list. The sleep and auto-close timers stop playback, with
 * the volume faded over their last seconds.
 */
#include "MusicPlayback.h"

#include "HyDataTable.h"
#include "HyMsgText.h"
#include "GstMediaPlayer.h"
#include "IdleInhibitor.h"
#include "MusicLibrary.h"
#include "MusicSettings.h"
#include "PlaybackTimer.h"
#include "Settings.h"
#include "TableCells.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cmath>
#include <utility>

namespace {

// Entry of message group 5; every status, hint and error text here comes from this group, except
// the failure report, which uses group 14.
QString Msg(int entry) {
    return MsgText(5, entry);
}

// A number cell read without raising: empty or not a number gives 0.
qint64 CellNumber(TRow* row, int cell) {
    // Trimmed before parsing, so a cell holding " 1500 " gives 1500; text that is not a number
    // gives 0 and never raises.
    bool ok = false;
    const qint64 v = CellText(row, cell).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// The key of a file in the set of failed files (paths compare ignoring case).
QString FileKey(const QString& path) {
    // Lower-casing makes "C:/Music/A.mp3" and "c:/music/a.mp3" one key; it serves both the
    // failed-file set and the comparison of a row's path with the playing file.
    return path.toLower();
}

// The outermost missing folder above a file (an unmounted drive's mount
// point holds no folders); empty when the file's own folder exists.
QString MissingFolder(const QString& file) {
    // Walks up from the file's folder while each folder is missing. For /media/usb/Album/a.mp3
    // with /media present and /media/usb gone, the loop records /media/usb/Album, then /media/usb,
    // stops at /media and returns /media/usb.
    QString missing;
    QString folder = QFileInfo(file).absolutePath();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        missing = folder;
        const QString parent = QFileInfo(folder).absolutePath();
        // At the root the parent equals the folder, so the walk ends there even when nothing
        // exists.
        if (parent == folder) break;
        folder = parent;
    }
    return missing;
}

// One steady clock, started on the first call; only differences between its readings are used
// (deadline minus now), so its starting point does not matter.
qint64 SteadyMs() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

} // namespace

TMusicPlayback::TMusicPlayback(TMusicLibrary& library, TPlaybackEnvironment env, QObject* parent)
    : QObject(parent), m_library(library), m_env(std::move(env)) {
    // Timers, chance, the clock and the player have plain defaults (the
    // player without its early warm-up); the idle inhibitor and the settings
    // row are what the caller gives. The program's all come from
    // ProgramPlaybackEnvironment.
    if (!m_env.createPlayer)
        m_env.createPlayer = [] { return std::unique_ptr<IMediaPlayer>(new TGstMediaPlayer); };
    if (!m_env.createTimer)
        m_env.createTimer = [] { return std::unique_ptr<IPlaybackTimer>(new TQtPlaybackTimer); };
    if (!m_env.random) m_env.random = [] { return QRandomGenerator::global()->generateDouble(); };
    if (!m_env.clockMs) m_env.clockMs = SteadyMs;

    // The poll timer's activity is what InPlayback reports; Play starts it and Stop stops it.
    m_pollTimer = m_env.createTimer();
    m_pollTimer->OnTimeout = [this] { Poll(); };
    m_autoCloseTimer = m_env.createTimer();
    m_autoCloseTimer->OnTimeout = [this] { AutoCloseTimeout(); };
    m_sleepTimer = m_env.createTimer();
    m_sleepTimer->OnTimeout = [this] { SleepTimeout(); };

    // With no settings row, Setting returns these members themselves, so the fallbacks 1 and 55
    // apply only when the row's cell is empty or not a number. The volume is clamped, so a stored
    // 130 gives 100.
    m_repeat = Setting(msRepeat, 1) != 0;
    m_volume = std::clamp(Setting(msVolume, 55), 0, 100);
    // The same hint that SetButtons restores when the play button leaves its pause look.
    m_display.playHint = Msg(15);
}

TMusicPlayback::~TMusicPlayback() {
    // Destruction of the page ends playback; nothing is told any more, and
    // operations still waiting for the songs are dropped with the page.
    blockSignals(true);
    // Hooks are cleared and signals blocked before Stop so that its repaint and signals reach
    // nothing; clearing m_awaitingSongs keeps Waits from queueing the Stop itself.
    m_hooks = {};
    m_awaitingSongs = false;
    m_waiting.clear();
    Stop();
    // Needed even after Stop: Stop returns early when nothing plays and then never reaches the
    // release in UpdateInhibitor.
    if (m_env.inhibitor) m_env.inhibitor->Release();
}

// ----------------------------------------------------------------- settings

int TMusicPlayback::Setting(int cell, int fallback) const {
    // Without a settings row, play mode, repeat and volume are kept in members and every other
    // cell gives the fallback. With a row, an empty cell or text such as "abc" gives the fallback.
    TRow* row = m_env.musicSettings;
    if (!row) {
        switch (cell) {
        case msPlayMode:
            return m_memoryMode;
        case msRepeat:
            return m_repeat ? 1 : 0;
        case msVolume:
            return m_volume;
        default:
            return fallback;
        }
    }
    const QString text = CellText(row, cell).trimmed();
    if (text.isEmpty()) return fallback;
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : fallback;
}

void TMusicPlayback::StoreSetting(int cell, int value) {
    TRow* row = m_env.musicSettings;
    if (!row) {
        if (cell == msPlayMode) m_memoryMode = value;
        return;
    }
    while (row->CellCount() <= cell) row->Add(QString());
    row->Cells(cell).SetAsInteger(value);
}

int TMusicPlayback::PlayMode() const {
    return Setting(msPlayMode, pmInOrder);
}

void TMusicPlayback::SetPlayMode(int mode) {
    // Runs at once unless operations are already queued, so that it stays in order behind them.
    if (Waits(false, [this, mode] { SetPlayMode(mode); })) return;
    if (mode == PlayMode()) return;
    StoreSetting(msPlayMode, mode);
    // The next button depends on the mode: random with two or more songs is always enabled.
    RefreshButtons();
    emit ModeChanged();
}

void TMusicPlayback::SetRepeat(bool repeat) {
    if (Waits(false, [this, repeat] { SetRepeat(repeat); })) return;
    // The cell is written even when the value is unchanged; buttons and ModeChanged follow only a
    // real change.
    const bool changed = repeat != m_repeat;
    m_repeat = repeat;
    if (m_env.musicSettings) {
        while (m_env.musicSettings->CellCount() <= msRepeat) m_env.musicSettings->Add(QString());
        m_env.musicSettings->Cells(msRepeat).SetAsBoolean(repeat);
    }
    if (!changed) return;
    RefreshButtons();
    emit ModeChanged();
}

// ------------------------------------------------------------------ queries

bool TMusicPlayback::InPlayback() const {
    return m_pollTimer->Active();
}

TDataTable* TMusicPlayback::PlayingTable() const {
    if (m_playingCategory < 0) return nullptr;
    // May load the category's song table from disk, because EnsureSongs loads on first use.
    return m_library.EnsureSongs(m_playingCategory);
}

int TMusicPlayback::PlayingRow() const {
    // A stored row below -1, or no playing file, is returned as it is; otherwise the row is
    // checked against the file and searched for again when it no longer matches, and the result is
    // cached.
    if (m_playingRow < -1 || m_playingFile.isEmpty()) return m_playingRow;
    TDataTable* songs = PlayingTable();
    if (!songs) return -1;
    // Sorts, drags and added songs move rows without telling the engine:
    // the row counts only while it still holds the playing file.
    if (m_playingRow >= 0 && m_playingRow < songs->RowCount() &&
        FileKey(CellText(songs->Rows(m_playingRow), scPath)) == FileKey(m_playingFile))
        return m_playingRow;
    // -1 when the playing file is no longer in the category.
    m_playingRow = TMusicLibrary::FindSong(*songs, m_playingFile);
    return m_playingRow;
}

TRow* TMusicPlayback::PlayingSong() const {
    TDataTable* songs = PlayingTable();
    const int row = PlayingRow();
    if (!songs || row < 0 || row >= songs->RowCount()) return nullptr;
    return songs->Rows(row);
}

QString TMusicPlayback::SongCaption(TRow& song) {
    const QString title = CellText(&song, scTitle);
    const QString artist = CellText(&song, scArtist);
    // Gives "Title  (Artist)" with two spaces, or the title alone when there is no artist.
    return artist.isEmpty() ? title : title + QStringLiteral("  (") + artist + QLatin1Char(')');
}

double TMusicPlayback::PositionSeconds() const {
    // A negative position from the player is shown as 0; outside playback the position is 0.
    return m_player && InPlayback() ? std::max(0.0, m_player->Position()) : 0.0;
}

qint64 TMusicPlayback::DurationMs() const {
    if (!InPlayback()) return 0;
    // The stored duration cell, in ms, is preferred. Otherwise the player's length in seconds is
    // used: 185.4 s gives 185400 ms.
    const qint64 stored = CellNumber(PlayingSong(), scDuration);
    if (stored > 0) return stored;
    // The row is unknown or its duration was never read: ask the player.
    return m_player ? qint64(std::llround(std::max(0.0, m_player->Duration()) * 1000.0)) : 0;
}

bool TMusicPlayback::AutoCloseActive() const {
    return m_autoCloseTimer->Active();
}

qint64 TMusicPlayback::SleepLeftMs() const {
    // -1 for a choice of 0 or less or a timer that is not running; otherwise the ms left until the
    // deadline, never below 0.
    if (m_sleepChoice <= 0 || !m_sleepTimer->Active()) return -1;
    return std::max<qint64>(0, m_sleepDeadline - m_env.clockMs());
}

// --------------------------------------------------------------- operations

bool TMusicPlayback::Waits(bool needsSongs, std::function<void()> call) {
    // An operation is queued only while songs are awaited, and then only when it needs the songs
    // or others already wait; otherwise it returns false and runs at once. A queued call asks the
    // page again for the songs.
    if (!m_awaitingSongs || (!needsSongs && m_waiting.empty())) return false;
    m_waiting.push_back(std::move(call));
    if (m_hooks.songsWanted) m_hooks.songsWanted();
    return true;
}

void TMusicPlayback::SongsReady() {
    m_awaitingSongs = false;
    // Taken first: an operation carried out may start others, which now run
    // at once.
    const std::vector<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void()>& call : waiting) call();
    // Whether there is anything to play is known now (MPRIS CanPlay).
    emit StatusChanged();
}

bool TMusicPlayback::EnsurePlayer() {
    // The player is made once and kept; when it cannot be made, an error is shown and playing
    // returns false.
    if (m_player) return true;
    m_player = m_env.createPlayer();
    if (!m_player) {
        if (m_hooks.showError) m_hooks.showError(Msg(50));
        return false;
    }
    // A song that cannot be played is passed over at once, not at the next
    // poll; so is every other change of state.
    m_player->OnStateChanged = [this](int) { StateReported(); };
    return true;
}

bool TMusicPlayback::Play(int row, bool playOneOnly) {
    if (!EnsurePlayer()) return false;
    // Restores the set volume first, which undoes any fade left by a sleep or close timer.
    m_player->SetVolume(m_volume);
    m_fadeVolume = -1;
    TDataTable* songs = PlayingTable();
    if (!songs || row < 0 || row >= songs->RowCount()) return false;

    // The songs played before this one, by file (rows move when the list
    // changes), for Previous; a new category starts a new history.
    if (m_historyCategory != m_playingCategory) {
        m_history.clear();
        m_historyCategory = m_playingCategory;
    } else if (!m_goingBack && !m_playingFile.isEmpty() && row != PlayingRow()) {
        m_history.push_back(m_playingFile);
        // Only the last kHistoryMax files are kept; the oldest is dropped.
        if (m_history.size() > kHistoryMax) m_history.erase(m_history.begin());
    }

    // The starting text is painted before the player is given the file and started.
    m_display.stateText = Msg(51);
    m_display.stateAlign = TStateAlign::Unchanged;
    m_display.timeText = QStringLiteral("00:00");
    EmitDisplay();
    if (m_hooks.paintNow) m_hooks.paintNow();

    TRow* song = songs->Rows(row);
    // A stop asked for before belongs to the song before: this one, should
    // it fail, goes on by the play mode.
    m_stopRequested = false;
    // The row's path goes to the player; the playing file is taken back from the player's URL
    // after starting, and later comparisons use that form.
    m_player->SetUrl(CellText(song, scPath));
    // Records the start position so that the status turns to Playing only once the position moves
    // past it.
    AwaitMovement();
    m_player->Play();

    // From here InPlayback is true.
    m_pollTimer->Start(kPollIntervalMs);
    m_captionPending = true;
    m_display.progress = 0;
    m_display.progressVisible = true;

    // Read before m_playingRow changes, so that the row that was playing is repainted as well as
    // the new one.
    const int oldRow = PlayingRow();
    if (m_playingCategory == m_library.ShownCategory()) {
        if (m_hooks.repaintRow) {
            if (oldRow >= 0) m_hooks.repaintRow(oldRow);
            m_hooks.repaintRow(row);
        }
        if (m_hooks.selectRow) m_hooks.selectRow(row);
    }
    m_playingRow = row;
    m_playingFile = m_player->Url();
    m_playOneOnly = playOneOnly;

    SetTrayHint(Msg(52) + QLatin1Char(' ') + SongCaption(*song).trimmed());
    EmitDisplay();
    emit TrackChanged();
    emit StatusChanged();
    return true;
}

void TMusicPlayback::Stop() {
    if (Waits(false, [this] { Stop(); })) return;
    // Whatever was to stop the music later is done with.
    m_autoCloseTimer->Stop();
    CancelSleep();
    if (!InPlayback()) return;
    m_stopRequested = true;
    const int row = PlayingRow();
    if (m_playingCategory >= 0 && m_playingCategory == m_library.ShownCategory() && row >= 0 &&
        m_hooks.repaintRow)
        m_hooks.repaintRow(row);
    m_playingCategory = -1;
    m_playingRow = -1;
    m_playingFile.clear();
    m_failedFiles.clear();
    m_failures = 0;

    m_pollTimer->Stop();
    m_display.progressVisible = false;
    SetTrayHint(QString());

    m_player->Close();
    m_player->SetUrl(QString());
    m_fadeVolume = -1;
    ApplyState(psUndefined);
    emit TrackChanged();
}

void TMusicPlayback::PlayCurrent() {
    if (Waits(true, [this] { PlayCurrent(); })) return;
    m_playingCategory = m_library.ShownCategory();
    TDataTable* shown = m_library.ShownTable();
    Play(shown ? shown->CurrentIndex() : -1, false);
}

void TMusicPlayback::PlayTaskSong(int category, int row, bool playOneOnly, int minutes) {
    if (Waits(true, [=, this] { PlayTaskSong(category, row, playOneOnly, minutes); })) return;
    if (!m_library.IsCategory(category)) return;
    // With the page's hook the page shows the category; without it, the library shows it and
    // CategoryShown finds the playing row in the shown list.
    if (m_hooks.showCategory) {
        m_hooks.showCategory(category);
    } else {
        m_library.ShowCategory(category);
        CategoryShown();
    }
    m_playingCategory = category;
    Play(row, playOneOnly);
    // The close timer is set only when playback goes on past one song and Play succeeded; 30
    // minutes gives 1800000 ms. The deadline is kept for the fade.
    if (!playOneOnly && minutes > 0 && InPlayback()) {
        m_autoCloseDeadline = m_env.clockMs() + qint64(minutes) * 60000;
        m_autoCloseTimer->Start(minutes * 60000);
    }
}

void TMusicPlayback::PlayButton() {
    if (Waits(true, [this] { PlayButton(); })) return;
    // In its pause look the button pauses; with a song still loaded it resumes; otherwise it
    // starts the current row, or the first row when none is current.
    if (m_display.pauseLook) {
        if (m_player) m_player->Pause();
        return;
    }
    if (!m_playingFile.isEmpty()) {
        m_captionPending = true;
        AwaitMovement();
        if (m_player) m_player->Play();
        return;
    }
    m_playingCategory = m_library.ShownCategory();
    TDataTable* shown = m_library.ShownTable();
    if (!shown) return;
    if (shown->CurrentIndex() >= 0)
        Play(shown->CurrentIndex(), false);
    else if (shown->RowCount() > 0)
        Play(0, false);
}

void TMusicPlayback::Previous() {
    if (Waits(true, [this] { Previous(); })) return;
    if (m_playingCategory < 0) return;
    // Back through what was played; songs since removed are passed over.
    if (TDataTable* songs = PlayingTable()) {
        while (!m_history.empty()) {
            const QString file = m_history.back();
            m_history.pop_back();
            const int row = TMusicLibrary::FindSong(*songs, file);
            if (row >= 0 && row != PlayingRow()) {
                m_goingBack = true;
                Play(row, false);
                m_goingBack = false;
                return;
            }
        }
    }
    // With no usable history, the row before in list order, wrapping only with repeat.
    const int row = PreviousRowInOrder();
    if (row >= 0) {
        m_goingBack = true;
        Play(row, false);
        m_goingBack = false;
    }
}

void TMusicPlayback::Next() {
    if (Waits(true, [this] { Next(); })) return;
    if (m_playingCategory < 0) return;
    TDataTable* songs = PlayingTable();
    const int n = songs ? songs->RowCount() : 0;
    const int r = PlayingRow();
    // The playing row is left out of the candidates, so with n of 2 or more there is at least one.
    // With 4 candidates a random value of 0.99 gives floor(3.96) = 3; the clamp keeps a value of
    // 1.0 inside the range.
    if (PlayMode() == pmRandom && n >= 2) {
        // Another song than the playing one, at random.
        std::vector<int> candidates;
        for (int i = 0; i < n; ++i)
            if (i != r) candidates.push_back(i);
        const int k = int(candidates.size());
        const int c = std::clamp(int(std::floor(double(k) * m_env.random())), 0, k - 1);
        Play(candidates[size_t(c)], false);
        return;
    }
    // A playing row that is no longer found (-1) gives row 0; at the last row the list wraps only
    // with repeat.
    if (r + 1 < n)
        Play(r + 1, false);
    else if (m_repeat && n > 0)
        Play(0, false);
}

int TMusicPlayback::PreviousRowInOrder() const {
    const TDataTable* songs = PlayingTable();
    const int n = songs ? songs->RowCount() : 0;
    const int row = PlayingRow();
    // Row 0 with repeat in a list of 5 gives 4; a single song never wraps to itself.
    if (row > 0 && row <= n) return row - 1;
    if (row == 0 && m_repeat && n > 1) return n - 1;
    return -1;
}

void TMusicPlayback::Pause() {
    if (Waits(false, [this] { Pause(); })) return;
    // Not sent when the last reported state is already paused.
    if (InPlayback() && m_player && m_lastState != psPaused) m_player->Pause();
}

void TMusicPlayback::Resume() {
    if (Waits(false, [this] { Resume(); })) return;
    if (InPlayback() && m_player && !m_playingFile.isEmpty()) {
        m_captionPending = true;
        AwaitMovement();
        m_player->Play();
    }
}

// The bar value is a fraction of kProgressMax: half the range of a 200000 ms song seeks to 100 s.
// The guard drops bar moves that the page makes while showing the display.
void TMusicPlayback::SeekBar(int value) {
    if (Waits(false, [this, value] { SeekBar(value); })) return;
    if (m_progressGuard || !m_player || !InPlayback()) return;
    const qint64 duration = DurationMs();
    // Without a known length there is nothing to seek to.
    if (duration <= 0) return;
    SeekTo(double(duration) * (double(value) / kProgressMax) / 1000.0);
}

void TMusicPlayback::SeekTo(double seconds) {
    if (Waits(false, [this, seconds] { SeekTo(seconds); })) return;
    if (!m_player || !InPlayback()) return;
    seconds = std::max(0.0, seconds);
    m_player->SetPosition(seconds);
    // A seek is no movement of the song's own.
    if (m_playStatus != TPlayStatus::Playing) AwaitMovement();
    emit Seeked(seconds);
}

void TMusicPlayback::SetVolume(int volume) {
    if (Waits(false, [this, volume] { SetVolume(volume); })) return;
    volume = std::clamp(volume, 0, 100);
    const bool changed = volume != m_volume;
    m_volume = volume;
    StoreSetting(msVolume, volume);
    // Applied to the player only while the page is shown and a song plays; otherwise it is only
    // stored, and the next Play applies it.
    if (m_pageShown && InPlayback() && m_player) {
        m_player->SetVolume(volume);
        m_fadeVolume = -1;
    }
    if (changed) emit VolumeChanged(volume);
}

// ------------------------------------------------------------------- timers

void TMusicPlayback::SetSleepTimer(int choice) {
    if (Waits(false, [this, choice] { SetSleepTimer(choice); })) return;
    // Minutes to ms: 15 gives 900000. A choice of 0 or less stops the timer; ApplyState and
    // UpdateFade look at the end-of-song choice.
    if (choice > 0) {
        m_sleepDeadline = m_env.clockMs() + qint64(choice) * 60000;
        m_sleepTimer->Start(choice * 60000);
    } else {
        m_sleepTimer->Stop();
    }
    // A cancelled fade gives the song its volume back.
    if (m_fadeVolume >= 0 && m_player) m_player->SetVolume(m_volume);
    m_fadeVolume = -1;
    if (choice != m_sleepChoice) {
        m_sleepChoice = choice;
        emit SleepChoiceChanged(choice);
    }
}

// Signals only when a choice was actually set.
void TMusicPlayback::CancelSleep() {
    m_sleepTimer->Stop();
    if (m_sleepChoice == slOff) return;
    m_sleepChoice = slOff;
    emit SleepChoiceChanged(m_sleepChoice);
}

void TMusicPlayback::SleepTimeout() {
    // The choice is cleared first; the second CancelSleep inside Stop then changes nothing.
    CancelSleep();
    Stop();
}

void TMusicPlayback::AutoCloseTimeout() {
    m_autoCloseTimer->Stop();
    Stop();
}

// The volume falls in proportion to the time left within the fade window: with volume 60 and half
// the window left, the player gets 30.
void TMusicPlayback::UpdateFade() {
    if (!m_player) return;
    // The nearest of the task song's close, the sleep timer and the end of
    // the song when that was chosen.
    qint64 leftMs = -1;
    const auto nearer = [&leftMs](qint64 ms) {
        if (leftMs < 0 || ms < leftMs) leftMs = std::max<qint64>(0, ms);
    };
    const qint64 now = m_env.clockMs();
    if (m_autoCloseTimer->Active()) nearer(m_autoCloseDeadline - now);
    if (m_sleepChoice > 0 && m_sleepTimer->Active()) nearer(m_sleepDeadline - now);
    if (m_sleepChoice == slEndOfSong && DurationMs() > 0)
        nearer(DurationMs() - qint64(PositionSeconds() * 1000.0));
    if (leftMs < 0 || leftMs > kFadeSeconds * 1000) return;
    const int faded = int(std::lround(double(m_volume) * double(leftMs) / (kFadeSeconds * 1000)));
    // Set only when the value changes, not at every poll; -1 means no fade, which Play, SetVolume
    // and SetSleepTimer restore.
    if (faded != m_fadeVolume) {
        m_fadeVolume = faded;
        m_player->SetVolume(faded);
    }
}

// --------------------------------------------------------------------- poll

void TMusicPlayback::StateReported() {
    // Queued: the report may come from inside SetUrl or Play, while Play
    // is still setting up the song.
    if (m_pollQueued) return;
    // Several reports before the queued call runs give one poll; a report after playback has
    // stopped polls nothing.
    m_pollQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pollQueued = false;
            if (InPlayback()) Poll();
        },
        Qt::QueuedConnection);
}

void TMusicPlayback::Poll() {
    if (!m_player) return;
    // Reads the player's state at each poll and fades only while in playback.
    ApplyState(m_player->PlayState());
    if (InPlayback()) UpdateFade();
}

void TMusicPlayback::ApplyState(int state) {
    // The previous state and the old display are kept so that StatusChanged and DisplayChanged are
    // emitted only on a real change.
    const int previous = m_lastState;
    m_lastState = state;
    const TPlaybackDisplay before = m_display;
    bool goOn = false;
    switch (state) {
    case psUndefined:
        m_display.stateText.clear();
        m_display.timeText = QStringLiteral("00:00");
        break;
    case psStopped:
        m_display.stateText = Msg(53);
        m_display.timeText = QStringLiteral("00:00");
        SetTrayHint(QString());
        // Only a stopped song leads on to the next one, below.
        goOn = true;
        break;
    case psPaused:
        m_display.stateText = Msg(54);
        m_display.stateAlign = TStateAlign::Centred;
        break;
    case psPlaying: {
        // A song that plays ends the run of failures, so kFailureLimit counts failures in a row.
        m_failedFiles.clear();
        m_failures = 0;
        m_display.timeText = m_player ? m_player->PositionString() : QStringLiteral("00:00");
        const qint64 duration = DurationMs();
        // Position as a share of kProgressMax: 50 s of a 200000 ms song gives a quarter of the
        // range; without a known length the bar stays at 0.
        m_display.progress = duration > 0
                                 ? std::clamp(int(std::lround(PositionSeconds() * 1000.0 /
                                                              double(duration) * kProgressMax)),
                                              0, kProgressMax)
                                 : 0;
        TRow* song = PlayingSong();
        // The caption replaces the state text once per start or resume; Play, Resume and
        // PlayButton set the flag.
        if (m_captionPending && song) {
            const QString caption = SongCaption(*song);
            m_display.stateText = caption;
            m_display.stateHint = caption;
            m_display.stateAlign = TStateAlign::Caption;
            m_captionPending = false;
        }
        m_stopRequested = false;
        break;
    }
    case psScanForward:
        m_display.stateText = Msg(55);
        break;
    case psScanReverse:
        m_display.stateText = Msg(56);
        break;
    case psBuffering:
        m_display.stateText = Msg(57) + QLatin1Char(' ') +
                              QString::number(m_player ? m_player->BufferingProgress() : 0) +
                              QLatin1Char('%');
        break;
    case psWaiting:
        m_display.stateText = Msg(58);
        break;
    case psMediaEnded:
        m_display.stateText = Msg(59);
        break;
    case psTransitioning:
        m_display.stateText = Msg(60);
        break;
    case psReady:
        m_display.stateText = Msg(61);
        break;
    case psReconnecting:
        m_display.stateText = Msg(62);
        break;
    case psLast:
        m_display.stateText = Msg(63);
        break;
    default:
        m_display.stateText = Msg(64) + QLatin1Char(' ') + QString::number(state);
        break;
    }
    SetButtons(state);
    UpdateInhibitor(state);
    UpdatePlayStatus(state);
    if (!(m_display == before)) EmitDisplay();
    if ((previous == psPaused) != (state == psPaused) ||
        (previous == psPlaying) != (state == psPlaying))
        emit StatusChanged();

    // A ready state ends playback at once.
    if (state == psReady) {
        Stop();
    } else if (goOn && InPlayback()) {
        TDataTable* songs = PlayingTable();
        const bool failed = m_player && m_player->Failed();
        if (failed) {
            m_failedFiles.insert(FileKey(m_playingFile));
            m_lastFailedFile = m_playingFile;
            ++m_failures;
        }
        // One song only, a stop asked for, an empty list or the end-of-song sleep choice all end
        // playback here instead of going on.
        if (m_playOneOnly || m_stopRequested || !songs || songs->RowCount() == 0 ||
            m_sleepChoice == slEndOfSong) {
            Stop();
        } else if (failed && m_failures >= kFailureLimit) {
            // A few in a row: the rest would most likely fail as well (a
            // drive that is not mounted); stop with one message.
            ReportFailures();
        } else {
            GoOnByMode();
        }
    }
}

void TMusicPlayback::ReportFailures() {
    // Copied, and the folder's songs counted, before Stop, which clears the failure count and the
    // playing category that PlayingTable needs.
    const int failures = m_failures;
    const QString file = m_lastFailedFile;
    const QString folder = MissingFolder(file);
    int count = failures;
    if (!folder.isEmpty()) {
        // Every song of the category in that folder is out of reach.
        if (TDataTable* songs = PlayingTable()) {
            const QString prefix = FileKey(folder + QLatin1Char('/'));
            int inFolder = 0;
            for (int i = 0; i < songs->RowCount(); ++i)
                if (FileKey(CellText(songs->Rows(i), scPath)).startsWith(prefix)) ++inFolder;
            // The larger count is reported: 3 failures in a folder of 40 songs gives 40.
            count = std::max(count, inFolder);
        }
    }
    Stop();
    // Entry 13 names the file when its folder exists; entry 12 names the missing folder.
    const QString text = folder.isEmpty()
                             ? MsgText(14, 13).arg(count).arg(QDir::toNativeSeparators(file))
                             : MsgText(14, 12).arg(count).arg(QDir::toNativeSeparators(folder));
    if (m_hooks.showError) m_hooks.showError(text);
}

void TMusicPlayback::AwaitMovement() {
    m_startPosition = m_player ? m_player->Position() : 0.0;
}

void TMusicPlayback::UpdatePlayStatus(int state) {
    TPlayStatus status = m_playStatus;
    // Playing is reported only once the position has moved past the recorded start; a playing
    // state without movement keeps the former status.
    if (!InPlayback())
        status = TPlayStatus::Stopped;
    else if (state == psPaused)
        status = TPlayStatus::Paused;
    else if (state == psPlaying && m_player && m_player->Position() > m_startPosition)
        status = TPlayStatus::Playing;
    // Said to play, not yet heard: look again soon.
    const bool confirming = InPlayback() && state == psPlaying && status != TPlayStatus::Playing;
    const int interval = confirming ? kConfirmIntervalMs : kPollIntervalMs;
    // Restarted only when the interval changes, so that the poll timer is not reset at every poll.
    if (InPlayback() && m_pollTimer->Interval() != interval) m_pollTimer->Start(interval);
    if (status == m_playStatus) return;
    m_playStatus = status;
    emit StatusChanged();
}

void TMusicPlayback::GoOnByMode() {
    TDataTable* songs = PlayingTable();
    const int n = songs ? songs->RowCount() : 0;
    const int r = PlayingRow();
    // A song that already failed since the last song played would only fail
    // again: playback stops instead of cycling through unplayable files.
    const auto failedRow = [this, songs](int row) {
        return !m_failedFiles.isEmpty() &&
               m_failedFiles.contains(FileKey(CellText(songs->Rows(row), scPath)));
    };
    // A next song that already failed ends playback: with a report when failures were counted,
    // quietly otherwise.
    auto playNext = [this, &failedRow](int row) {
        if (failedRow(row)) {
            if (m_failures > 0)
                ReportFailures();
            else
                Stop();
        } else {
            Play(row, false);
        }
    };
    switch (PlayMode()) {
    case pmSingle:
        // Single mode with repeat plays the same row again.
        if (m_repeat)
            playNext(r);
        else
            Stop();
        break;
    case pmInOrder:
        // At the last row the list wraps only with repeat.
        if (r < n - 1)
            playNext(r + 1);
        else if (m_repeat)
            playNext(0);
        else
            Stop();
        break;
    case pmRandom: {
        // Candidates: every row but the playing one (when there are two or
        // more), and none that failed since the last song played.
        std::vector<int> candidates;
        // With fewer than two rows the playing row itself may be chosen again.
        for (int i = 0; i < n; ++i)
            if ((n < 2 || i != r) && !failedRow(i)) candidates.push_back(i);
        if (candidates.empty()) {
            if (m_failures > 0)
                ReportFailures();
            else
                Stop();
            break;
        }
        const int k = int(candidates.size());
        const int c = std::clamp(int(std::floor(double(k) * m_env.random())), 0, k - 1);
        Play(candidates[size_t(c)], false);
        break;
    }
    // Any other mode value starts no new song.
    default:
        break;
    }
}

void TMusicPlayback::SetButtons(int s) {
    // Plain state numbers: play is enabled for 0, 1, 2, 3, 8 and 10, stop for all but 0, 1 and 10.
    // State 3 alone turns the play button into its pause look, 0, 1, 2, 8 and 10 turn it back, and
    // other states keep the look.
    m_display.playEnabled = s == 0 || s == 1 || s == 2 || s == 3 || s == 8 || s == 10;
    if ((s == 0 || s == 1 || s == 2 || s == 8 || s == 10) && m_display.pauseLook) {
        m_display.pauseLook = false;
        m_display.playHint = Msg(15);
    } else if (s == 3 && !m_display.pauseLook) {
        m_display.pauseLook = true;
        m_display.playHint = Msg(16);
    }
    m_display.stopEnabled = !(s < 2 || s == 10);
    // Previous and next act on the playing category whichever one is shown.
    const bool playing = m_playingCategory >= 0;
    TDataTable* songs = PlayingTable();
    const int n = songs ? songs->RowCount() : 0;
    // Previous needs a history entry or a row before in order.
    m_display.previousEnabled = playing && (!m_history.empty() || PreviousRowInOrder() >= 0);
    const bool random = PlayMode() == pmRandom && n >= 2;
    const int row = PlayingRow();
    // Next mirrors Next: random with two songs, a following row, or repeat wrapping from a known
    // row.
    m_display.nextEnabled = playing && (random || row + 1 < n || (m_repeat && n > 0 && row >= 0));
}

void TMusicPlayback::RefreshButtons() {
    // Outside playback the buttons are left until the next state is applied.
    if (!InPlayback()) return;
    const TPlaybackDisplay before = m_display;
    SetButtons(m_lastState);
    if (!(m_display == before)) EmitDisplay();
}

void TMusicPlayback::UpdateInhibitor(int state) {
    if (!m_env.inhibitor) return;
    // Held while playing and released on the states listed; any other state leaves it as it is.
    if (state == psPlaying)
        m_env.inhibitor->Hold();
    else if (state == psPaused || state == psStopped || state == psUndefined ||
             state == psMediaEnded || state == psReady)
        m_env.inhibitor->Release();
}

void TMusicPlayback::SetTrayHint(const QString& hint) {
    // TrayHintChanged is emitted only when the hint really changes.
    if (hint == m_trayHint) return;
    m_trayHint = hint;
    emit TrayHintChanged(hint);
}

void TMusicPlayback::EmitDisplay() {
    // The page moves the progress bar while handling this; such moves are
    // not the user's and must not seek.
    const bool guard = m_progressGuard;
    // The former guard is restored afterwards, so a nested call keeps the outer call's guard.
    m_progressGuard = true;
    emit DisplayChanged();
    m_progressGuard = guard;
}

// ----------------------------------------------------------- playing row upkeep

bool TMusicPlayback::SetPlayingRow(int row) {
    // TrackChanged is emitted only on a change; SongsTransferred sets -2 first to force it.
    if (row == m_playingRow) return false;
    m_playingRow = row;
    emit TrackChanged();
    return true;
}

void TMusicPlayback::CategoryShown() {
    const int shown = m_library.ShownCategory();
    // Only when the shown category is the playing one and a file plays; the row is searched for
    // again because showing may have sorted the list.
    if (shown < 0 || shown != m_playingCategory || m_playingFile.isEmpty()) return;
    TDataTable* songs = m_library.ShownTable();
    if (!songs) return;
    SetPlayingRow(TMusicLibrary::FindSong(*songs, m_playingFile));
    if (m_playingRow >= 0 && m_hooks.selectRow) m_hooks.selectRow(m_playingRow);
}

void TMusicPlayback::SongsRemoved() {
    const int shown = m_library.ShownCategory();
    // A removed playing song leaves the row -1 while its file keeps playing.
    if (shown < 0 || shown != m_playingCategory || m_playingRow < 0) return;
    if (TDataTable* songs = m_library.ShownTable())
        SetPlayingRow(TMusicLibrary::FindSong(*songs, m_playingFile));
}

void TMusicPlayback::SongsTransferred(int target) {
    const int shown = m_library.ShownCategory();
    if (shown < 0 || shown != m_playingCategory || m_playingRow < 0) return;
    TDataTable* songs = m_library.ShownTable();
    if (!songs) return;
    const int row = TMusicLibrary::FindSong(*songs, m_playingFile);
    if (row >= 0) {
        SetPlayingRow(row);
        return;
    }
    // The playing song moved: it now plays from the target category.
    TDataTable* targetSongs = m_library.EnsureSongs(target);
    m_playingCategory = target;
    m_playingRow = -2; // force the change signal
    SetPlayingRow(targetSongs ? TMusicLibrary::FindSong(*targetSongs, m_playingFile) : -1);
}

void TMusicPlayback::SongsReordered() {
    const int shown = m_library.ShownCategory();
    if (shown < 0 || shown != m_playingCategory) return;
    if (TDataTable* songs = m_library.ShownTable())
        SetPlayingRow(TMusicLibrary::FindSong(*songs, m_playingFile));
}

void TMusicPlayback::CategoryCleared(int category) {
    // The playing file is kept; PlayingRow then searches the emptied table and finds nothing.
    if (category >= 0 && category == m_playingCategory) SetPlayingRow(-1);
}
