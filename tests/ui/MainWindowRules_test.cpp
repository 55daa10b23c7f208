// The main window's decisions without widgets: tray menu, start prompt and
// page settings.

#include "MainWindowRules.h"

#include "TrayMusic.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the music page: the four queries return public fields that each test sets, and the
// four commands do nothing, because these tests only check what is read.
class TFakeTrayMusic : public ITrayMusic {
public:
    bool inPlayback = false;
    bool playing = false;
    bool previous = false;
    bool next = false;
    bool InPlayback() const override { return inPlayback; }
    bool Playing() const override { return playing; }
    bool PreviousEnabled() const override { return previous; }
    bool NextEnabled() const override { return next; }
    void Stop() override {}
    void PlayPause() override {}
    void Previous() override {}
    void Next() override {}
};

} // namespace

// Each case passes the window's hidden flag, a music state and the on-top flag to TrayMenuStateFor
// and compares the whole returned menu state with the expected one.
TEST(TrayMenuRules, ItemsFollowWindowAndPlayback) {
    struct Case {
        const char* what;
        bool hidden;
        TTrayMusicState music;
        bool onTop;
        TTrayMenuState expected;
    };
    // Only the fields set here differ from a default TTrayMenuState; every other expected state is
    // built from this one or from a default.
    TTrayMenuState idleShown;
    idleShown.displayEntry = 25;
    idleShown.playStarts = true;
    // A hidden window with on top checked differs from the shown idle menu only in displayEntry
    // and the on-top check.
    TTrayMenuState idleHidden = idleShown;
    idleHidden.displayEntry = 24;
    idleHidden.alwaysOnTopChecked = true;
    // Stopped with a music page: a Play item starts the shown list.
    TTrayMenuState stopped = idleShown;
    stopped.playVisible = stopped.playEnabled = true;
    // Built from a default state rather than idleShown, so playStarts keeps its default while a
    // song plays or is paused.
    TTrayMenuState playing;
    playing.displayEntry = 25;
    playing.stopEnabled = true;
    playing.pauseVisible = playing.pauseEnabled = true;
    playing.previousEnabled = true;
    TTrayMenuState paused;
    paused.displayEntry = 25;
    paused.stopEnabled = true;
    paused.playVisible = paused.playEnabled = true;
    paused.nextEnabled = true;
    // The music state is given positionally as inPlayback, playing, previousEnabled, nextEnabled,
    // then a fifth value that the case names say marks a music page being there.
    const Case cases[] = {
        {"no song, window shown", false, {}, false, idleShown},
        {"no song, window hidden, on top", true, {}, true, idleHidden},
        // Without playback the page's button states do not count.
        {"no song, buttons enabled", false, {false, false, true, true}, false, idleShown},
        {"stopped, music page there", false, {false, false, false, false, true}, false, stopped},
        {"playing, previous possible", false, {true, true, true, false}, false, playing},
        {"paused, next possible", false, {true, false, false, true}, false, paused},
    };
    // Besides matching the expected state, every case must keep Pause and Play from being visible
    // together.
    for (const Case& c : cases) {
        const TTrayMenuState s = TrayMenuStateFor(c.hidden, c.music, c.onTop);
        EXPECT_EQ(s, c.expected) << c.what;
        // "Pause" and "Resume" are never shown together.
        EXPECT_FALSE(s.pauseVisible && s.playVisible) << c.what;
    }
}

TEST(TrayMenuRules, ReadsTheMusicPage) {
    // A null page reads as not in playback.
    EXPECT_FALSE(ReadTrayMusic(nullptr).inPlayback);
    TFakeTrayMusic music;
    music.playing = music.previous = music.next = true;
    // Not in playback: nothing else is read.
    EXPECT_FALSE(ReadTrayMusic(&music).playing);
    // The flag depends only on a page being given, so it is true here even while not in playback,
    // and false for null.
    EXPECT_TRUE(ReadTrayMusic(&music).available);
    EXPECT_FALSE(ReadTrayMusic(nullptr).available);
    // Only once inPlayback is set do playing, previous and next come through.
    music.inPlayback = true;
    const TTrayMusicState s = ReadTrayMusic(&music);
    EXPECT_TRUE(s.inPlayback && s.playing && s.previousEnabled && s.nextEnabled);
}

// Only an exact second argument "ss" hides the window, and only with the setting on: case matters,
// a leading dash does not match, "ss" in a later position does not count, and an empty list must
// not hide.
TEST(StartPrompt, HidesOnlyWithSsAndTheSetting) {
    struct Case {
        QStringList arguments;
        bool setting;
        bool hides;
    };
    const Case cases[] = {
        {{"Orbalume", "ss"}, true, true},
        {{"Orbalume", "ss"}, false, false},
        {{"Orbalume"}, true, false},
        {{"Orbalume", "SS"}, true, false},
        {{"Orbalume", "-ss"}, true, false},
        {{"Orbalume", "x", "ss"}, true, false},
        {{}, true, false},
    };
    // The joined argument list names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(HidesAtStart(c.arguments, c.setting), c.hides)
            << c.arguments.join(' ').toStdString();
}

// Setting values 2 and 3 map to page indexes 0 and 1 and back, while PageCodeForIndex maps the
// same indexes to codes 3 and 4.
TEST(PageSettings, MapBetweenSettingSheetAndCode) {
    EXPECT_EQ(PageIndexForSetting(2), 0);
    EXPECT_EQ(PageIndexForSetting(3), 1);
    // Any other setting value falls back to the first page.
    for (int odd : {0, 1, 4, -1}) EXPECT_EQ(PageIndexForSetting(odd), 0) << odd;
    EXPECT_EQ(SettingForPageIndex(0), 2);
    EXPECT_EQ(SettingForPageIndex(1), 3);
    EXPECT_EQ(PageCodeForIndex(0), 3);
    EXPECT_EQ(PageCodeForIndex(1), 4);
    // An index outside the pages gives code 0.
    EXPECT_EQ(PageCodeForIndex(-1), 0);
}
