#pragma once
// Decisions of the main window that need no widgets: the tray menu's
// captions and enabling, the start prompt and the page chosen by setting 61.

#include <QStringList>

class ITrayMusic;

// The music page's playback as far as the tray menu needs it.
struct TTrayMusicState {
    bool inPlayback = false; // a song is loaded, playing or paused
    bool playing = false;    // in playback and not paused
    bool previousEnabled = false;
    bool nextEnabled = false;
    bool available = false; // there is a music page to play from
};

// Reads the state from the music page; no page gives a state without playback.
TTrayMusicState ReadTrayMusic(const ITrayMusic* music);

struct TTrayMenuState {
    int displayEntry = 24; // entry of group 1 for the display item: 24 show, 25 hide
    bool stopEnabled = false;
    bool pauseVisible = false;
    bool pauseEnabled = false;
    bool playVisible = false;
    bool playEnabled = false;
    // The play item starts the music page's list (nothing loaded): captioned
    // "Play" (5, 15) rather than "Resume" (1, 34).
    bool playStarts = false;
    bool previousEnabled = false;
    bool nextEnabled = false;
    bool alwaysOnTopChecked = false;
    bool operator==(const TTrayMenuState&) const = default;
};

// Captions and enabling of the tray menu's items.
TTrayMenuState TrayMenuStateFor(bool windowHiddenOrMinimised, const TTrayMusicState& music,
                                bool alwaysOnTop);

// True when the start prompt hides the window: the first command-line
// argument (after the program) is exactly "ss" and setting 63 is set.
bool HidesAtStart(const QStringList& arguments, bool hideAtAutostart);

// Index of the tab sheet for setting 61 (2 task page, 3 music page); any
// other value selects the task page.
int PageIndexForSetting(int setting61);
// Setting 61 for a tab sheet index.
int SettingForPageIndex(int index);
// Page code of a tab sheet index: 3 task page, 4 music page, 0 otherwise.
int PageCodeForIndex(int index);
