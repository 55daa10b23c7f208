// The playback engine against a fake player, fake timers and a library in a
// temporary data folder: play, stop, the state poll, going on by play mode,
// the buttons, task songs, the sleep timer, playing-row upkeep and songs
// that cannot be played.

#include "AudioFixtures.h"
#include "FakeIdleInhibitor.h"
#include "FakeMediaPlayer.h"
#include "FakePlaybackTimer.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "MusicLibrary.h"
#include "MusicPlayback.h"
#include "MusicSettings.h"
#include "NullSinkServer.h"
#include "QtTestApp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

QString M(int entry) {
    return MsgText(5, entry);
}

// Counts the emissions of a signal.
template <class Signal> std::shared_ptr<int> Count(TMusicPlayback& e, Signal signal) {
    auto n = std::make_shared<int>(0);
    QObject::connect(&e, signal, [n] { ++*n; });
    return n;
}

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir.isValid());
        SetMsgLanguage(HyLanguageEnglish);
        TMusicLibraryConfig c;
        c.dataFolder = dir.path() + "/";
        c.dataFileKey = QStringLiteral("k3Y");
        c.msgText = [](int g, int n) { return QStringLiteral("Name %1.%2").arg(g).arg(n); };
        library = std::make_unique<TMusicLibrary>(c);
        library->LoadLibrary();
        for (int i = 0; i < 10; ++i) settings.Add(QString());
        settings.Cells(msPlayMode).SetAsInteger(pmInOrder);
        settings.Cells(msRepeat).SetAsBoolean(true);
        settings.Cells(msVolume).SetAsInteger(55);
    }

    // The engine over the fixture's fakes; songs and settings set first.
    TMusicPlayback& Engine() {
        TPlaybackEnvironment env;
        env.createPlayer = [this]() -> std::unique_ptr<IMediaPlayer> {
            ++playersCreated;
            if (!playerAvailable) return nullptr;
            auto p = std::make_unique<TFakeMediaPlayer>();
            player = p.get();
            return p;
        };
        env.createTimer = [this]() -> std::unique_ptr<IPlaybackTimer> {
            auto t = std::make_unique<TFakePlaybackTimer>();
            (!poll ? poll : !autoClose ? autoClose : sleep) = t.get();
            return t;
        };
        env.random = [this] {
            if (randoms.empty()) return 0.0;
            const double v = randoms.front();
            randoms.pop_front();
            return v;
        };
        env.clockMs = [this] { return now; };
        auto inh = std::make_unique<TFakeIdleInhibitor>();
        inhibitor = inh.get();
        env.inhibitor = std::move(inh);
        env.musicSettings = &settings;
        engine = std::make_unique<TMusicPlayback>(*library, std::move(env));
        engine->Hooks().selectRow = [this](int row) { selected.push_back(row); };
        engine->Hooks().repaintRow = [this](int row) { repainted.push_back(row); };
        engine->Hooks().showError = [this](const QString& text) { errors << text; };
        return *engine;
    }

    // Appends songs "Song 0" ... to a category; paths /music/<category>/<i>.mp3.
    void AddSongs(int category, int count, int durationMs = 200000) {
        TDataTable* songs = library->EnsureSongs(category);
        for (int i = 0; i < count; ++i) {
            auto row = std::make_unique<TRow>();
            const int n = songs->RowCount();
            QStringList cells(kSongCellCount);
            cells[scZero] = "0";
            cells[scTitle] = QStringLiteral("Song %1").arg(n);
            cells[scArtist] = n % 2 ? QStringLiteral("Artist %1").arg(n) : QString();
            cells[scDuration] = QString::number(durationMs);
            cells[scPath] = QStringLiteral("/music/%1/%2.mp3").arg(category).arg(n);
            cells[scFormat] = "MP3";
            for (const QString& cell : cells) row->Add(cell);
            songs->AddRow(std::move(row));
        }
    }

    void Show(int category) {
        library->ShowCategory(category);
        engine->CategoryShown();
    }

    // Starts row `row` of category 1 (shown) and lets the poll see it playing.
    void StartPlaying(int row, int songs = 3) {
        AddSongs(1, songs);
        Engine();
        Show(1);
        library->ShownTable()->SetCurrentIndex(row);
        engine->PlayCurrent();
        Report(psPlaying);
    }

    // The player reports a state and the poll runs once.
    void Report(int state, bool failed = false) {
        player->state = state;
        player->failed = failed;
        ASSERT_TRUE(poll->Fire());
    }

    // The song ends: the next poll sees it stopped.
    void Ends(bool failed = false) { Report(psStopped, failed); }

    QTemporaryDir dir;
    std::unique_ptr<TMusicLibrary> library;
    TRow settings;
    std::unique_ptr<TMusicPlayback> engine;
    TFakeMediaPlayer* player = nullptr;
    TFakePlaybackTimer* poll = nullptr;
    TFakePlaybackTimer* autoClose = nullptr; // a task song's minutes
    TFakePlaybackTimer* sleep = nullptr;
    TFakeIdleInhibitor* inhibitor = nullptr;
    std::deque<double> randoms;
    qint64 now = 1000000;
    bool playerAvailable = true;
    int playersCreated = 0;
    std::vector<int> selected;
    std::vector<int> repainted;
    QStringList errors;
};

TEST_F(Playback, PlayLoadsStartsAndShowsTheSong) {
    AddSongs(1, 3);
    TMusicPlayback& e = Engine();
    Show(1);
    const auto hints = Count(e, &TMusicPlayback::TrayHintChanged);
    library->ShownTable()->SetCurrentIndex(1);
    e.PlayCurrent();

    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->calls, QStringList({"volume:55", "url:/music/1/1.mp3", "play"}));
    EXPECT_TRUE(poll->active);
    EXPECT_EQ(poll->interval, kPollIntervalMs);
    EXPECT_TRUE(e.InPlayback());
    EXPECT_EQ(e.PlayingCategory(), 1);
    EXPECT_EQ(e.PlayingRow(), 1);
    EXPECT_EQ(e.PlayingFile(), "/music/1/1.mp3");
    EXPECT_EQ(e.Display().stateText, M(51));
    EXPECT_EQ(e.Display().timeText, "00:00");
    EXPECT_TRUE(e.Display().progressVisible);
    EXPECT_EQ(e.Display().progress, 0);
    EXPECT_EQ(selected, std::vector<int>({1}));
    // Row 1 has an artist: the caption carries it in brackets.
    EXPECT_EQ(e.TrayHint(), M(52) + " Song 1  (Artist 1)");
    ASSERT_EQ(*hints, 1);

    // The first poll that sees the song playing shows its caption.
    player->position = 50;
    Report(psPlaying);
    EXPECT_EQ(e.Display().stateText, "Song 1  (Artist 1)");
    EXPECT_EQ(e.Display().stateHint, "Song 1  (Artist 1)");
    EXPECT_EQ(e.Display().stateAlign, TStateAlign::Caption);
    EXPECT_EQ(e.Display().timeText, "00:50");
    EXPECT_EQ(e.Display().progress, 35); // 50 s of 200 s on a 140 scale
    EXPECT_TRUE(e.Display().pauseLook);
    EXPECT_EQ(e.Display().playHint, M(16));
    EXPECT_TRUE(e.Playing());
}

TEST_F(Playback, PlayWithoutCategoryOrOutsideTheTablePlaysNothing) {
    AddSongs(1, 2);
    TMusicPlayback& e = Engine();
    // No playing category yet: the player is created, nothing else happens.
    EXPECT_FALSE(e.Play(0));
    EXPECT_EQ(playersCreated, 1);
    EXPECT_FALSE(e.InPlayback());

    Show(1);
    for (int row : {-1, 2, 99}) {
        e.PlayCurrent(); // no current row: -1
        EXPECT_FALSE(e.Play(row)) << row;
        EXPECT_FALSE(e.InPlayback()) << row;
    }
    EXPECT_FALSE(player->calls.contains("play"));
}

TEST_F(Playback, APlayerThatCannotBeCreatedShowsTheMessageAndPlaysNothing) {
    AddSongs(1, 2);
    playerAvailable = false;
    TMusicPlayback& e = Engine();
    Show(1);
    e.PlayButton();
    EXPECT_EQ(errors, QStringList({M(50)}));
    EXPECT_FALSE(e.InPlayback());
    e.Next();
    EXPECT_EQ(errors.size(), 2); // each attempt tries again
    EXPECT_FALSE(e.InPlayback());
}

TEST_F(Playback, StopEndsPlaybackAndClearsTheDisplay) {
    StartPlaying(0);
    TMusicPlayback& e = *engine;
    repainted.clear();
    const auto hints = Count(e, &TMusicPlayback::TrayHintChanged);
    e.Stop();
    EXPECT_FALSE(e.InPlayback());
    EXPECT_FALSE(poll->active);
    EXPECT_EQ(e.PlayingCategory(), -1);
    EXPECT_EQ(e.PlayingRow(), -1);
    EXPECT_TRUE(e.PlayingFile().isEmpty());
    EXPECT_FALSE(e.Display().progressVisible);
    EXPECT_TRUE(e.Display().stateText.isEmpty());
    EXPECT_FALSE(e.Display().pauseLook);
    EXPECT_FALSE(e.Display().stopEnabled);
    EXPECT_EQ(repainted, std::vector<int>({0}));
    EXPECT_TRUE(e.TrayHint().isEmpty());
    EXPECT_EQ(*hints, 1);
    EXPECT_EQ(player->calls.mid(player->calls.size() - 2), QStringList({"close", "url:"}));
    // A second stop does nothing.
    player->calls.clear();
    e.Stop();
    EXPECT_TRUE(player->calls.isEmpty());
}

struct TGoOnCase {
    int mode;
    bool repeat;
    int songs;
    int playing;
    int next; // -1: playback stops
};

TEST_F(Playback, AfterASongStopsPlaybackGoesOnByPlayModeAndRepeat) {
    const TGoOnCase cases[] = {
        {pmSingle, true, 3, 1, 1},   {pmSingle, false, 3, 1, -1}, {pmInOrder, true, 3, 1, 2},
        {pmInOrder, false, 3, 1, 2}, {pmInOrder, true, 3, 2, 0},  {pmInOrder, false, 3, 2, -1},
        {pmRandom, false, 1, 0, 0},  {pmRandom, true, 2, 0, 1},   {pmRandom, false, 2, 1, 0},
    };
    for (const TGoOnCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1 repeat %2 songs %3 row %4")
                         .arg(c.mode)
                         .arg(c.repeat)
                         .arg(c.songs)
                         .arg(c.playing)
                         .toStdString());
        // The engine of the case before goes first: SetUp replaces its library.
        engine.reset();
        SetUp();
        settings.Cells(msPlayMode).SetAsInteger(c.mode);
        settings.Cells(msRepeat).SetAsBoolean(c.repeat);
        poll = autoClose = sleep = nullptr;
        StartPlaying(c.playing, c.songs);
        player->calls.clear();
        randoms = {0.0, 0.99};
        Ends();
        if (c.next < 0) {
            EXPECT_FALSE(engine->InPlayback());
            EXPECT_FALSE(engine->Display().progressVisible);
        } else {
            EXPECT_TRUE(engine->InPlayback());
            EXPECT_EQ(engine->PlayingRow(), c.next);
            EXPECT_TRUE(player->calls.contains(QStringLiteral("url:/music/1/%1.mp3").arg(c.next)));
        }
    }
}

TEST_F(Playback, RandomModeNeverDrawsThePlayingRowWhenThereAreTwoOrMore) {
    settings.Cells(msPlayMode).SetAsInteger(pmRandom);
    StartPlaying(2, 4);
    // Draws across [0, 1) land on the three other rows, evenly.
    std::map<int, int> hits;
    for (double u : {0.0, 0.2, 0.34, 0.5, 0.67, 0.8, 0.999999}) {
        const int before = engine->PlayingRow();
        randoms = {u};
        Ends();
        ASSERT_TRUE(engine->InPlayback());
        EXPECT_NE(engine->PlayingRow(), before) << u;
        ++hits[engine->PlayingRow()];
        Report(psPlaying);
    }
    EXPECT_EQ(hits.size(), 4u);
}

TEST_F(Playback, AnUnknownPlayModeLeavesTheStoppedSongLoaded) {
    settings.Cells(msPlayMode).SetAsInteger(7);
    StartPlaying(0);
    Ends();
    EXPECT_TRUE(engine->InPlayback());
    EXPECT_EQ(engine->PlayingRow(), 0);
    EXPECT_EQ(engine->Display().stateText, M(53));
}

TEST_F(Playback, PlayOneOnlyStopRequestAndAnEmptyTableEndPlaybackAtTheStop) {
    // Play one only, in order with repeat: still one song.
    AddSongs(1, 3);
    Engine();
    engine->PlayTaskSong(1, 0, true, 5);
    Report(psPlaying);
    Ends();
    EXPECT_FALSE(engine->InPlayback());
    EXPECT_FALSE(autoClose->active); // play one only arms no auto-close

    // The category was emptied while its song played.
    engine->PlayTaskSong(1, 1, false, 0);
    Report(psPlaying);
    library->ClearCategory(1);
    engine->CategoryCleared(1);
    EXPECT_EQ(engine->PlayingRow(), -1);
    Ends();
    EXPECT_FALSE(engine->InPlayback());
}

struct TStateCase {
    int state;
    QString text;
    bool playEnabled;
    bool stopEnabled;
};

TEST_F(Playback, EachPolledStateSetsTheStatusLineAndTheButtons) {
    StartPlaying(1);
    player->buffering = 42;
    const TStateCase cases[] = {
        {psPaused, M(54), true, true},         {psScanForward, M(55), false, true},
        {psScanReverse, M(56), false, true},   {psBuffering, M(57) + " 42%", false, true},
        {psWaiting, M(58), false, true},       {psMediaEnded, M(59), true, true},
        {psTransitioning, M(60), false, true}, {psReconnecting, M(62), false, true},
        {psLast, M(63), false, true},          {13, M(64) + " 13", false, true},
    };
    for (const TStateCase& c : cases) {
        Report(c.state);
        EXPECT_EQ(engine->Display().stateText, c.text) << c.state;
        EXPECT_EQ(engine->Display().playEnabled, c.playEnabled) << c.state;
        EXPECT_EQ(engine->Display().stopEnabled, c.stopEnabled) << c.state;
        EXPECT_TRUE(engine->InPlayback()) << c.state;
    }
    // Paused is centred and shows the play look; playing again brings the
    // pause look back.
    Report(psPaused);
    EXPECT_EQ(engine->Display().stateAlign, TStateAlign::Centred);
    EXPECT_FALSE(engine->Display().pauseLook);
    EXPECT_EQ(engine->Display().playHint, M(15));
    EXPECT_TRUE(engine->Paused());
    Report(psPlaying);
    EXPECT_TRUE(engine->Display().pauseLook);

    // Ready ends playback.
    Report(psReady);
    EXPECT_FALSE(engine->InPlayback());
}

TEST_F(Playback, NextFollowsThePlayModeAndPreviousGoesBackThroughWhatWasPlayed) {
    settings.Cells(msRepeat).SetAsBoolean(false);
    StartPlaying(0, 3);
    TMusicPlayback& e = *engine;
    // In order without repeat: the ends of the list stop both.
    EXPECT_FALSE(e.PreviousEnabled());
    EXPECT_TRUE(e.NextEnabled());
    e.Next();
    Report(psPlaying);
    EXPECT_EQ(e.PlayingRow(), 1);
    EXPECT_TRUE(e.PreviousEnabled());
    e.Next();
    Report(psPlaying);
    EXPECT_FALSE(e.NextEnabled());
    e.Next(); // past the end: nothing
    EXPECT_EQ(e.PlayingRow(), 2);

    // Repeat on: Next on the last row wraps to the first.
    e.SetRepeat(true);
    EXPECT_TRUE(e.NextEnabled()) << "the buttons follow the mode at once";
    e.Next();
    Report(psPlaying);
    EXPECT_EQ(e.PlayingRow(), 0);

    // Random: another song at random, never the playing one.
    AddSongs(1, 2); // rows 3 and 4
    e.SetPlayMode(pmRandom);
    randoms = {0.0, 0.99};
    e.Next();
    Report(psPlaying);
    EXPECT_EQ(e.PlayingRow(), 1) << "the first of rows 1 to 4";
    e.Next();
    Report(psPlaying);
    EXPECT_EQ(e.PlayingRow(), 4) << "the last of rows 0, 2, 3, 4";

    // Previous retraces the songs played: 0, 1, 2, 0, 1 before 4.
    std::vector<int> back;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(e.PreviousEnabled()) << i;
        e.Previous();
        Report(psPlaying);
        back.push_back(e.PlayingRow());
    }
    EXPECT_EQ(back, (std::vector<int>{1, 0, 2, 1, 0}));
    // The history used up, Previous goes to the row before: the last with repeat.
    e.Previous();
    Report(psPlaying);
    EXPECT_EQ(e.PlayingRow(), 4);
}

TEST_F(Playback, PreviousAndNextActOnThePlayingCategoryWhicheverIsShown) {
    StartPlaying(1, 3);
    TMusicPlayback& e = *engine;
    AddSongs(2, 2);
    Show(2);
    Report(psPlaying);
    EXPECT_TRUE(e.PreviousEnabled());
    EXPECT_TRUE(e.NextEnabled());
    selected.clear();
    e.Next();
    Report(psPlaying);
    EXPECT_EQ(e.PlayingCategory(), 1);
    EXPECT_EQ(e.PlayingRow(), 2);
    EXPECT_EQ(player->url, "/music/1/2.mp3");
    EXPECT_TRUE(selected.empty()) << "the shown list is not touched";
    EXPECT_EQ(library->ShownCategory(), 2);
    e.Previous();
    Report(psPlaying);
    EXPECT_EQ(e.PlayingRow(), 1);
    EXPECT_EQ(player->url, "/music/1/1.mp3");

    e.Stop();
    EXPECT_FALSE(e.PreviousEnabled());
    EXPECT_FALSE(e.NextEnabled());
}

TEST_F(Playback, BeforeAnythingPlaysTheButtonsAreEnabledAndPrevNextPlayNothing) {
    AddSongs(1, 3);
    TMusicPlayback& e = Engine();
    Show(1);
    const TPlaybackDisplay& d = e.Display();
    EXPECT_TRUE(d.playEnabled && d.stopEnabled && d.previousEnabled && d.nextEnabled);
    e.Next();
    e.Previous();
    EXPECT_FALSE(e.InPlayback());
}

TEST_F(Playback, ThePlayButtonPausesResumesOrStartsTheShownList) {
    AddSongs(1, 3);
    TMusicPlayback& e = Engine();
    Show(1);
    // Nothing loaded and no current row: row 0.
    e.PlayButton();
    EXPECT_EQ(e.PlayingRow(), 0);
    Report(psPlaying);
    player->calls.clear();
    e.PlayButton();
    EXPECT_EQ(player->calls, QStringList({"pause"}));
    Report(psPaused);
    e.PlayButton();
    EXPECT_EQ(player->calls, QStringList({"pause", "play"}));
    Report(psPlaying);
    EXPECT_EQ(e.Display().stateText, "Song 0"); // caption shown again after resume

    // Nothing loaded, a current row: that row.
    e.Stop();
    library->ShownTable()->SetCurrentIndex(2);
    e.PlayButton();
    EXPECT_EQ(e.PlayingRow(), 2);
}

TEST_F(Playback, ThePlayButtonWithAnEmptyListDoesNothing) {
    TMusicPlayback& e = Engine();
    Show(1);
    e.PlayButton();
    EXPECT_FALSE(e.InPlayback());
    EXPECT_EQ(player, nullptr);
}

TEST_F(Playback, SeekAndProgressUseTheStoredDurationElseThePlayers) {
    StartPlaying(0);
    TMusicPlayback& e = *engine;
    e.SeekBar(70); // half of 200 s
    EXPECT_DOUBLE_EQ(player->position, 100.0);

    // A duration of 0: the player's own length counts.
    library->EnsureSongs(1)->Rows(0)->Cells(scDuration).SetText("0");
    player->duration = 40;
    e.SeekBar(35);
    EXPECT_DOUBLE_EQ(player->position, 10.0);
    Report(psPlaying);
    EXPECT_EQ(e.Display().progress, 35);

    // Neither known: the bar stays at 0 and a seek does nothing.
    player->duration = 0;
    player->calls.clear();
    e.SeekBar(100);
    EXPECT_TRUE(player->calls.isEmpty());
    Report(psPlaying);
    EXPECT_EQ(e.Display().progress, 0);

    // The playing row removed: the player's length again.
    ASSERT_TRUE(library->ClearCategory(1));
    e.CategoryCleared(1);
    player->duration = 20;
    player->position = 10;
    Report(psPlaying);
    EXPECT_EQ(e.Display().progress, 70);
}

TEST_F(Playback, MovesOfTheBarByTheEngineItselfAreNotSeeks) {
    StartPlaying(0);
    TMusicPlayback& e = *engine;
    // A page that forwards every value change of its bar.
    QObject::connect(&e, &TMusicPlayback::DisplayChanged, [&] { e.SeekBar(e.Display().progress); });
    player->calls.clear();
    player->position = 20;
    Report(psPlaying);
    EXPECT_FALSE(player->calls.join(',').contains("seek"));
}

TEST_F(Playback, VolumeIsStoredAndReachesThePlayerOnlyOnceThePageWasShown) {
    settings.Cells(msVolume).SetAsInteger(30);
    AddSongs(1, 2);
    TMusicPlayback& e = Engine();
    EXPECT_EQ(e.Volume(), 30);
    e.SetVolume(40);
    EXPECT_EQ(settings.Cells(msVolume).AsInteger(), 40);
    EXPECT_EQ(player, nullptr);

    Show(1);
    e.PlayButton();
    EXPECT_EQ(player->volume, 40); // play applies the bar's value
    e.SetVolume(45);
    EXPECT_EQ(player->volume, 40); // page not shown yet
    e.SetPageShown(true);
    e.SetVolume(50);
    EXPECT_EQ(player->volume, 50);
    EXPECT_EQ(settings.Cells(msVolume).AsInteger(), 50);
    e.SetVolume(150);
    EXPECT_EQ(e.Volume(), 100);
}

TEST_F(Playback, ATaskSongShowsItsCategoryAndAutoClosesAfterItsMinutes) {
    AddSongs(3, 2);
    TMusicPlayback& e = Engine();
    std::vector<int> shown;
    e.Hooks().showCategory = [&](int c) {
        shown.push_back(c);
        Show(c);
    };
    e.PlayTaskSong(3, 0, false, 5);
    EXPECT_EQ(shown, std::vector<int>({3}));
    EXPECT_EQ(e.PlayingCategory(), 3);
    EXPECT_EQ(e.PlayingRow(), 0);
    EXPECT_TRUE(autoClose->active);
    EXPECT_EQ(autoClose->interval, 5 * 60000);

    // Songs follow each other until the timer runs out.
    Report(psPlaying);
    Ends();
    Report(psPlaying);
    EXPECT_EQ(e.PlayingRow(), 1);
    autoClose->Fire();
    EXPECT_FALSE(e.InPlayback());
    EXPECT_FALSE(autoClose->active);
}

TEST_F(Playback, ATaskNamingNoCategoryDoesNothingAndABadRowOnlyShowsTheCategory) {
    AddSongs(2, 1);
    TMusicPlayback& e = Engine();
    std::vector<int> shown;
    e.Hooks().showCategory = [&](int c) { shown.push_back(c); };
    e.PlayTaskSong(99, 0, false, 5);
    e.PlayTaskSong(-1, 0, false, 5);
    library->DeleteCategory(9);
    e.PlayTaskSong(9, 0, false, 5);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(autoClose->active);

    e.PlayTaskSong(2, 5, true, 0);
    EXPECT_EQ(shown, std::vector<int>({2}));
    EXPECT_FALSE(e.InPlayback());
}

TEST_F(Playback, ThePlayingRowFollowsRemovesMovesSortsAndClears) {
    StartPlaying(1, 4); // playing /music/1/1.mp3
    TMusicPlayback& e = *engine;
    TDataTable* songs = library->ShownTable();

    // Sorted: the song is now at row 3.
    songs->MoveRow(1, 3);
    e.SongsReordered();
    EXPECT_EQ(e.PlayingRow(), 3);

    // Rows before it removed.
    songs->Rows(0)->Cells(scSelected).SetAsBoolean(true);
    library->RemoveSelected(false);
    e.SongsRemoved();
    EXPECT_EQ(e.PlayingRow(), 2);

    // Shown again: found and selected.
    selected.clear();
    Show(1);
    EXPECT_EQ(selected, std::vector<int>({2}));

    // Moved by a drop on category 4: it plays from there.
    AddSongs(4, 2);
    songs->Rows(2)->Cells(scSelected).SetAsBoolean(true);
    library->TransferSelected(4, false);
    e.SongsTransferred(4);
    EXPECT_EQ(e.PlayingCategory(), 4);
    EXPECT_EQ(e.PlayingRow(), 2);
    EXPECT_EQ(e.PlayingFile(), "/music/1/1.mp3");

    // Its own song removed: unknown. (Showing sorts the received songs.)
    Show(4);
    library->ShownTable()->Rows(e.PlayingRow())->Cells(scSelected).SetAsBoolean(true);
    library->RemoveSelected(false);
    e.SongsRemoved();
    EXPECT_EQ(e.PlayingRow(), -1);
    EXPECT_TRUE(e.InPlayback());
}

// Rows move without the engine being told: songs added to an automatically
// sorted category that is not shown, automatic sorting switched on. The
// mark, the tray's caption, MPRIS and Next follow the song, not the row.
TEST_F(Playback, ThePlayingSongIsKeptByItsFileThroughReordersNobodyAnnounces) {
    StartPlaying(1, 4); // /music/1/1.mp3
    TMusicPlayback& e = *engine;
    Show(2);
    TDataTable* songs = library->EnsureSongs(1);
    const struct {
        const char* what;
        std::function<void()> reorder;
        int row;
    } cases[] = {
        {"moved to the end", [&] { songs->MoveRow(1, 3); }, 3},
        {"a song inserted before it", [&] { songs->MoveRow(songs->RowCount() - 1, 0); }, 0},
        {"sorted by title, descending",
         [&] {
             songs->Header(shSortKey).SetAsInteger(0);
             songs->Header(shSortFlags).SetAsInteger(sfAutoSort | sfDescending);
             TMusicLibrary::SortSongs(*songs);
         },
         2},
    };
    for (const auto& c : cases) {
        c.reorder();
        EXPECT_EQ(e.PlayingRow(), c.row) << c.what;
        ASSERT_NE(e.PlayingSong(), nullptr) << c.what;
        EXPECT_EQ(e.PlayingSong()->Cells(scPath).Text(), "/music/1/1.mp3") << c.what;
    }
    // Sorted Song 3, 2, 1, 0: Next plays Song 0, Previous goes back to Song 1.
    e.Next();
    EXPECT_EQ(e.PlayingFile(), "/music/1/0.mp3");
    EXPECT_EQ(e.PlayingRow(), 3);
    e.Previous();
    EXPECT_EQ(e.PlayingFile(), "/music/1/1.mp3");
    EXPECT_EQ(e.PlayingRow(), 2);
    // Gone from the list: no row, and nothing else is taken for it.
    songs->Rows(2)->Cells(scPath).SetText(QStringLiteral("/music/1/other.mp3"));
    EXPECT_EQ(e.PlayingRow(), -1);
    EXPECT_EQ(e.PlayingSong(), nullptr);
}

// The player reports a failure as it happens: the next song is tried at
// once, without waiting for a poll; after a few failures in a row playback
// stops with one message naming the folder that cannot be reached.
TEST_F(Playback, FailuresAreActedOnAtOnceAndAFewInARowStopWithOneMessage) {
    StartPlaying(0, 12); // /music/1/..., and /music does not exist
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/music")));
    std::vector<int> rows;
    for (int i = 0; i < kFailureLimit; ++i) {
        rows.push_back(engine->PlayingRow());
        const QString file = engine->PlayingFile();
        player->failed = true;
        player->Report(psStopped);
        ASSERT_TRUE(ServeUntil([&] { return engine->PlayingFile() != file; }, 5000)) << i;
    }
    EXPECT_EQ(rows, std::vector<int>({0, 1, 2}));
    EXPECT_FALSE(engine->InPlayback());
    // The poll never ran: each failure was taken from the player's report.
    EXPECT_EQ(errors, QStringList{"12 songs could not be played: /music is not reachable"});

    // Failures of songs whose folder exists name the last song; one that
    // plays in between starts the count again.
    errors.clear();
    const QString real = dir.path() + QStringLiteral("/bad.mp3");
    for (int r = 0; r < 6; ++r)
        library->EnsureSongs(1)->Rows(r)->Cells(scPath).SetText(real + QString::number(r));
    library->ShownTable()->SetCurrentIndex(0);
    engine->PlayCurrent();
    const auto fail = [&] {
        const QString file = engine->PlayingFile();
        player->failed = true;
        player->Report(psStopped);
        return ServeUntil([&] { return engine->PlayingFile() != file; }, 5000);
    };
    ASSERT_TRUE(fail());
    ASSERT_TRUE(fail());
    Report(psPlaying);
    ASSERT_TRUE(fail());
    ASSERT_TRUE(fail());
    EXPECT_TRUE(engine->InPlayback());
    EXPECT_TRUE(errors.isEmpty());
    ASSERT_TRUE(fail());
    EXPECT_FALSE(engine->InPlayback());
    EXPECT_EQ(errors, QStringList{"3 songs in a row could not be played; the last: " + real + "4"});
}

TEST_F(Playback, UnplayableSongsAreSkippedAndNeverCycledThrough) {
    // In order with repeat: row 1 fails, row 2 plays.
    StartPlaying(0, 3);
    Ends();
    EXPECT_EQ(engine->PlayingRow(), 1);
    Ends(true);
    EXPECT_EQ(engine->PlayingRow(), 2);
    EXPECT_TRUE(engine->InPlayback());
    Report(psPlaying);

    // From here every song fails: 2, 0 and 1 are each tried once, then
    // playback stops rather than wrapping round again.
    Ends(true);
    EXPECT_EQ(engine->PlayingRow(), 0);
    Ends(true);
    EXPECT_EQ(engine->PlayingRow(), 1);
    Ends(true);
    EXPECT_FALSE(engine->InPlayback());
}

TEST_F(Playback, AnUnplayableSongInSingleRepeatOrRandomModeStopsOnce) {
    settings.Cells(msPlayMode).SetAsInteger(pmSingle);
    StartPlaying(1, 3);
    Ends(true);
    EXPECT_FALSE(engine->InPlayback());

    // Random: failed rows are not drawn again; all failed stops.
    settings.Cells(msPlayMode).SetAsInteger(pmRandom);
    engine->PlayCurrent();
    Report(psPlaying);
    int tries = 0;
    while (engine->InPlayback() && tries < 10) {
        randoms = {0.0};
        Ends(true);
        ++tries;
    }
    EXPECT_FALSE(engine->InPlayback());
    EXPECT_EQ(tries, 3);
}

TEST_F(Playback, TheSleepTimerStopsAfterItsMinutesAndFadesTheLastSeconds) {
    StartPlaying(0);
    TMusicPlayback& e = *engine;
    const auto choices = Count(e, &TMusicPlayback::SleepChoiceChanged);
    e.SetSleepTimer(30);
    e.SetSleepTimer(15); // replaces
    EXPECT_EQ(sleep->interval, 15 * 60000);
    EXPECT_EQ(e.SleepChoice(), 15);
    EXPECT_EQ(*choices, 2);

    now += 15 * 60000 - 5000; // five seconds left: half the volume
    Report(psPlaying);
    EXPECT_EQ(player->volume, 28);
    now += 4000;
    Report(psPlaying);
    EXPECT_EQ(player->volume, 6);
    sleep->Fire();
    EXPECT_FALSE(e.InPlayback());
    EXPECT_EQ(e.SleepChoice(), slOff);
    EXPECT_EQ(settings.Cells(msVolume).AsInteger(), 55); // the setting is untouched

    // Off during the fade gives the volume back.
    e.PlayCurrent();
    e.SetSleepTimer(15);
    now += 15 * 60000 - 2000;
    Report(psPlaying);
    EXPECT_LT(player->volume, 55);
    e.SetSleepTimer(slOff);
    EXPECT_FALSE(sleep->active);
    EXPECT_EQ(player->volume, 55);
}

// The sleep timer is the user's own: apart from a task song's minutes,
// cancelled by Stop, settable while nothing plays, telling the time left.
TEST_F(Playback, TheSleepTimerIsApartFromATaskSongAndEndsWithStop) {
    AddSongs(3, 3);
    TMusicPlayback& e = Engine();
    e.Hooks().showCategory = [&](int c) { Show(c); };
    e.PlayTaskSong(3, 0, false, 30);
    ASSERT_TRUE(autoClose->active);
    EXPECT_EQ(e.SleepChoice(), slOff) << "a task's minutes are no sleep choice";
    EXPECT_EQ(e.SleepLeftMs(), -1);

    e.SetSleepTimer(90);
    EXPECT_TRUE(sleep->active);
    EXPECT_EQ(sleep->interval, 90 * 60000);
    EXPECT_EQ(autoClose->interval, 30 * 60000) << "the task keeps its own minutes";
    now += 60000;
    EXPECT_EQ(e.SleepLeftMs(), 89 * 60000);
    // The task's close comes first: its fade, then its stop, which ends the
    // sleep timer too.
    now += 29 * 60000 - 5000;
    Report(psPlaying);
    EXPECT_EQ(player->volume, 28);
    autoClose->Fire();
    EXPECT_FALSE(e.InPlayback());
    EXPECT_FALSE(sleep->active);
    EXPECT_EQ(e.SleepChoice(), slOff);

    // A manual stop cancels a sleep timer: it never stops the next music.
    const struct {
        const char* what;
        int choice;
        bool playing;
    } cases[] = {{"minutes while playing", 90, true},
                 {"end of song while playing", slEndOfSong, true},
                 {"minutes while nothing plays", 45, false}};
    for (const auto& c : cases) {
        if (c.playing) {
            library->ShownTable()->SetCurrentIndex(0);
            e.PlayCurrent();
        }
        e.SetSleepTimer(c.choice);
        EXPECT_EQ(e.SleepChoice(), c.choice) << c.what;
        EXPECT_EQ(sleep->active, c.choice > 0) << c.what;
        e.Stop();
        EXPECT_EQ(e.SleepChoice(), slOff) << c.what;
        EXPECT_FALSE(sleep->active) << c.what;
        EXPECT_EQ(e.SleepLeftMs(), -1) << c.what;
    }
    e.PlayCurrent();
    EXPECT_FALSE(sleep->active);
    EXPECT_FALSE(autoClose->active);
}

TEST_F(Playback, EndOfThisSongStopsWhateverThePlayMode) {
    StartPlaying(0);
    engine->SetSleepTimer(slEndOfSong);
    player->position = 195; // 5 s of 200 left
    Report(psPlaying);
    EXPECT_EQ(player->volume, 28);
    Ends();
    EXPECT_FALSE(engine->InPlayback());
    EXPECT_EQ(engine->SleepChoice(), slOff);
}

TEST_F(Playback, TheIdleInhibitorIsHeldOnlyWhileASongPlays) {
    StartPlaying(0);
    EXPECT_TRUE(inhibitor->held);
    Report(psPaused);
    EXPECT_FALSE(inhibitor->held);
    Report(psPlaying);
    EXPECT_TRUE(inhibitor->held);
    Report(psBuffering);
    EXPECT_TRUE(inhibitor->held);
    engine->Stop();
    EXPECT_FALSE(inhibitor->held);
    EXPECT_EQ(inhibitor->holds, 2);
}

TEST_F(Playback, PlayModeAndRepeatAreStoredInTheMusicSettings) {
    TMusicPlayback& e = Engine();
    const auto modes = Count(e, &TMusicPlayback::ModeChanged);
    e.SetPlayMode(pmRandom);
    e.SetRepeat(false);
    EXPECT_EQ(settings.Cells(msPlayMode).AsInteger(), pmRandom);
    EXPECT_FALSE(settings.Cells(msRepeat).AsBoolean());
    EXPECT_EQ(e.PlayMode(), pmRandom);
    EXPECT_FALSE(e.Repeat());
    EXPECT_EQ(*modes, 2);
}

// The engine over the real (GStreamer) player and real timers: in order
// without repeat, a WAV plays, two missing files are skipped and an MP3 plays,
// then playback stops by itself. The engine takes each state the player
// reports as it comes, so the short clips are seen playing without a poll
// having to fall inside them.
TEST(PlaybackWithRealPlayer, GoesThroughTheListSkippingAMissingFileAndStops) {
    if (!fixtures::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    NullSinkServer::Instance();
    TestApp();
    SetMsgLanguage(HyLanguageEnglish);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.path() + "/a.wav";
    const QString mp3 = dir.path() + "/c.mp3";
    ASSERT_TRUE(fixtures::Ffmpeg(0.6, {"-c:a", "pcm_s16le", wav}).isEmpty());
    ASSERT_TRUE(fixtures::Ffmpeg(0.6, {"-c:a", "libmp3lame", mp3}).isEmpty());

    TMusicLibraryConfig c;
    c.dataFolder = dir.path() + "/";
    c.dataFileKey = QStringLiteral("k3Y");
    c.msgText = [](int g, int n) { return QStringLiteral("Name %1.%2").arg(g).arg(n); };
    TMusicLibrary library(c);
    library.LoadLibrary();
    TDataTable* songs = library.EnsureSongs(1);
    for (const QString& path :
         {wav, dir.path() + "/b-missing.mp3", dir.path() + "/gone/b2.mp3", mp3}) {
        auto row = std::make_unique<TRow>();
        QStringList cells(kSongCellCount);
        cells[scZero] = "0";
        cells[scTitle] = QFileInfo(path).baseName();
        cells[scDuration] = "600";
        cells[scPath] = path;
        for (const QString& cell : cells) row->Add(cell);
        songs->AddRow(std::move(row));
    }
    TRow settings;
    for (int i = 0; i < 10; ++i) settings.Add(QString());
    settings.Cells(msPlayMode).SetAsInteger(pmInOrder);
    settings.Cells(msRepeat).SetAsBoolean(false);
    settings.Cells(msVolume).SetAsInteger(20);

    TPlaybackEnvironment env;
    env.inhibitor = std::make_unique<TFakeIdleInhibitor>();
    env.musicSettings = &settings;
    TMusicPlayback engine(library, std::move(env));
    library.ShowCategory(1);
    engine.CategoryShown();
    std::vector<int> rows;
    bool sawPlaying = false;
    QObject::connect(&engine, &TMusicPlayback::TrackChanged, [&] {
        if (engine.InPlayback()) rows.push_back(engine.PlayingRow());
    });
    QObject::connect(&engine, &TMusicPlayback::DisplayChanged,
                     [&] { sawPlaying = sawPlaying || engine.Display().pauseLook; });
    engine.PlayButton();
    const QDeadlineTimer deadline(20000);
    while (engine.InPlayback() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(engine.InPlayback());
    EXPECT_EQ(rows, std::vector<int>({0, 1, 2, 3}));
    EXPECT_TRUE(sawPlaying);
    EXPECT_EQ(engine.PlayingRow(), -1);
}

} // namespace
