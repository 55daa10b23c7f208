// The tray's music rows, hint and sleep submenu in the real main window,
// following the playback engine (over a fake player) as a due music task
// starts a song through the task page's hook.

#include "MainForm.h"

#include "FakeIdleInhibitor.h"
#include "FakeMediaPlayer.h"
#include "FakePlaybackTimer.h"
#include "FakeProgramRunner.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "MusicLibrary.h"
#include "MusicPlayback.h"
#include "MusicTray.h"
#include "Settings.h"
#include "SysServices.h"
#include "TimerForm.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

namespace {

class MusicTrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestWidgetApp();
        TSysServices s = SysServices();
        s.runner = &runner;
        services = std::make_unique<TSysServicesScope>(s);
        facts.appDataFolder = dir.path() + u'/';
        facts.programFolder = QFileInfo(QStringLiteral(ORBALUME_EXE)).absolutePath() + u'/';
        facts.localeName = QStringLiteral("en_US");
        facts.localeShortDateFormat = QStringLiteral("yyyy/M/d");
        TGlobal& g = Global();
        g.instanceTitle.clear();
        ASSERT_TRUE(InitFolders(g, facts));
        InitFormatSettings(g, facts);
        LoadSettings(g, facts);
        ApplyFirstRunDefaults(g);
        InitLanguageAndSharedRow(g);
        SetMsgLanguage(g.languageIndex);

        w = std::make_unique<TfrmMain>(facts);
        w->SetTrayProbe([] { return true; });
        w->SetStartArguments({QStringLiteral("Orbalume")});

        TMusicLibraryConfig c;
        c.dataFolder = g.dataFolder;
        c.dataFileKey = g.dataFileKey;
        library = std::make_unique<TMusicLibrary>(c);
        library->LoadLibrary();
        TDataTable* songs = library->EnsureSongs(2);
        for (const char* title : {"Dawn", "Noon", "Dusk"}) {
            auto row = std::make_unique<TRow>();
            QStringList cells(kSongCellCount);
            cells[scZero] = "0";
            cells[scTitle] = title;
            cells[scArtist] = "Band";
            cells[scDuration] = "240000";
            cells[scPath] = QStringLiteral("/music/%1.mp3").arg(title);
            for (const QString& cell : cells) row->Add(cell);
            songs->AddRow(std::move(row));
        }
        TPlaybackEnvironment env;
        env.createPlayer = [this]() -> std::unique_ptr<IMediaPlayer> {
            auto p = std::make_unique<TFakeMediaPlayer>();
            player = p.get();
            return p;
        };
        env.createTimer = [this]() -> std::unique_ptr<IPlaybackTimer> {
            auto t = std::make_unique<TFakePlaybackTimer>();
            (!poll ? poll : !autoClose ? autoClose : sleepTimer) = t.get();
            return t;
        };
        env.inhibitor = std::make_unique<TFakeIdleInhibitor>();
        engine = std::make_unique<TMusicPlayback>(*library, std::move(env));
        w->AttachPlayback(engine.get());
    }

    void TearDown() override {
        if (w) w->AttachPlayback(nullptr);
        engine.reset();
        w.reset();
    }

    QAction* Item(const char* name) { return w->findChild<QAction*>(QString::fromLatin1(name)); }

    void Report(int state) {
        player->state = state;
        poll->Fire();
    }

    QTemporaryDir dir;
    TSystemFacts facts;
    TFakeProgramRunner runner;
    std::unique_ptr<TSysServicesScope> services;
    std::unique_ptr<TfrmMain> w;
    std::unique_ptr<TMusicLibrary> library;
    std::unique_ptr<TMusicPlayback> engine;
    TFakeMediaPlayer* player = nullptr;
    TFakePlaybackTimer* poll = nullptr;
    TFakePlaybackTimer* autoClose = nullptr; // a task song's minutes
    TFakePlaybackTimer* sleepTimer = nullptr;
};

TEST_F(MusicTrayTest, ATaskSongDrivesTheTrayRowsHintAndSleepMenu) {
    const QString title = w->TrayIcon()->toolTip();
    QMenu* sleep = w->MusicTray()->SleepMenu();
    w->pmTrayPopup();
    EXPECT_FALSE(Item("muTrayMusicStop")->isEnabled());
    // Reachable while nothing plays, so that a timer can always be cancelled.
    EXPECT_TRUE(sleep->menuAction()->isEnabled());
    // The submenu sits with the song items, before the always-on-top item.
    const QList<QAction*> items = w->TrayMenu()->actions();
    EXPECT_EQ(items.indexOf(sleep->menuAction()), items.indexOf(Item("muTrayNextSong")) + 1);

    // A due music task, through the task page's hook.
    auto* tasks = dynamic_cast<TfrmTimer*>(w->TaskPage());
    ASSERT_NE(tasks, nullptr);
    ASSERT_TRUE(tasks->OnPlayTaskSong);
    tasks->OnPlayTaskSong(2, 1, false, 30);
    ASSERT_TRUE(engine->InPlayback());
    EXPECT_EQ(library->ShownCategory(), 2);
    EXPECT_EQ(w->TrayIcon()->toolTip(), MsgText(5, 52) + " Noon  (Band)");
    EXPECT_EQ(autoClose->interval, 30 * 60000);
    Report(psPlaying);

    w->pmTrayPopup();
    EXPECT_TRUE(Item("muTrayMusicStop")->isEnabled());
    EXPECT_TRUE(Item("muTrayMusicPause")->isVisible());
    EXPECT_FALSE(Item("muTrayMusicPlay")->isVisible());
    EXPECT_TRUE(Item("muTrayPreviousSong")->isEnabled());
    EXPECT_TRUE(Item("muTrayNextSong")->isEnabled());
    EXPECT_TRUE(sleep->menuAction()->isEnabled());
    EXPECT_EQ(sleep->title(), MsgText(13, 0));

    // Pause from the tray, then continue.
    Item("muTrayMusicPause")->trigger();
    EXPECT_EQ(player->calls.last(), "pause");
    Report(psPaused);
    w->pmTrayPopup();
    EXPECT_FALSE(Item("muTrayMusicPause")->isVisible());
    EXPECT_TRUE(Item("muTrayMusicPlay")->isVisible());
    Item("muTrayMusicPlay")->trigger();
    EXPECT_EQ(player->calls.last(), "play");
    Report(psPlaying);

    // Next from the tray reaches the last song: with repeat on, next stays
    // on and goes round to the first; Previous goes back to the last.
    Item("muTrayNextSong")->trigger();
    Report(psPlaying);
    EXPECT_EQ(engine->PlayingRow(), 2);
    w->pmTrayPopup();
    ASSERT_TRUE(engine->Repeat());
    EXPECT_TRUE(Item("muTrayNextSong")->isEnabled());
    Item("muTrayNextSong")->trigger();
    Report(psPlaying);
    EXPECT_EQ(engine->PlayingRow(), 0);
    Item("muTrayPreviousSong")->trigger();
    Report(psPlaying);
    EXPECT_EQ(engine->PlayingRow(), 2);

    // The task's minutes are no sleep choice: Off stays checked.
    EXPECT_TRUE(w->MusicTray()->SleepItem(slOff)->isChecked());
    // The sleep timer runs beside the task's minutes; the chosen item is
    // checked and the title tells the minutes left.
    QAction* fifteen = w->MusicTray()->SleepItem(15);
    ASSERT_NE(fifteen, nullptr);
    EXPECT_EQ(fifteen->text(), MsgText(13, 2).arg(15));
    fifteen->trigger();
    EXPECT_EQ(sleepTimer->interval, 15 * 60000);
    EXPECT_EQ(autoClose->interval, 30 * 60000);
    EXPECT_TRUE(fifteen->isChecked());
    w->pmTrayPopup();
    EXPECT_EQ(sleep->title(), MsgText(13, 4).arg(MsgText(13, 0)).arg(15));
    w->MusicTray()->SleepItem(slOff)->trigger();
    EXPECT_FALSE(sleepTimer->active);
    EXPECT_TRUE(autoClose->active) << "Off leaves the task's minutes";
    EXPECT_EQ(sleep->title(), MsgText(13, 0));

    // Stop from the tray: the hint is the product title again, and a sleep
    // timer set before is cancelled.
    w->MusicTray()->SleepItem(60)->trigger();
    Item("muTrayMusicStop")->trigger();
    EXPECT_FALSE(engine->InPlayback());
    EXPECT_EQ(w->TrayIcon()->toolTip(), title);
    EXPECT_FALSE(sleepTimer->active);
    EXPECT_FALSE(autoClose->active);
    w->pmTrayPopup();
    EXPECT_FALSE(Item("muTrayMusicStop")->isEnabled());
    EXPECT_FALSE(Item("muTrayMusicPause")->isVisible());
    EXPECT_TRUE(sleep->menuAction()->isEnabled());
    EXPECT_TRUE(w->MusicTray()->SleepItem(slOff)->isChecked());
    EXPECT_EQ(sleep->title(), MsgText(13, 0));
    // Stopped: Play starts the music page's list again.
    EXPECT_TRUE(Item("muTrayMusicPlay")->isVisible());
    EXPECT_EQ(Item("muTrayMusicPlay")->text(), MsgText(5, 15));
    Item("muTrayMusicPlay")->trigger();
    EXPECT_TRUE(engine->InPlayback());
}

} // namespace
