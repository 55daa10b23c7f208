/*
 * Pure functions that turn the music page's playback and a few flags into the tray menu's state,
 * and map between setting 61, tab sheet indices and page codes. ReadTrayMusic takes a snapshot of
 * an ITrayMusic, and TrayMenuStateFor decides the menu from that snapshot alone, without touching
 * any widget.
 */
#include "MainWindowRules.h"

#include "TrayMusic.h"

TTrayMusicState ReadTrayMusic(const ITrayMusic* music) {
    TTrayMusicState state;
    state.available = music != nullptr;
    // A null page, or one with nothing loaded, returns here with playing, previous and next still
    // false, so every item derived from them comes out disabled.
    if (!music || !music->InPlayback()) return state;
    state.inPlayback = true;
    state.playing = music->Playing();
    state.previousEnabled = music->PreviousEnabled();
    state.nextEnabled = music->NextEnabled();
    return state;
}

TTrayMenuState TrayMenuStateFor(bool windowHiddenOrMinimised, const TTrayMusicState& music,
                                bool alwaysOnTop) {
    TTrayMenuState s;
    s.displayEntry = windowHiddenOrMinimised ? 24 : 25;
    s.stopEnabled = music.inPlayback;
    // Pause is shown only while sound is actually playing. When playback is paused, the play item
    // takes its place.
    s.pauseVisible = s.pauseEnabled = music.inPlayback && music.playing;
    // Stopped, the play item starts the list the music page shows.
    s.playVisible = s.playEnabled = music.inPlayback ? !music.playing : music.available;
    s.playStarts = !music.inPlayback;
    s.previousEnabled = music.inPlayback && music.previousEnabled;
    s.nextEnabled = music.inPlayback && music.nextEnabled;
    s.alwaysOnTopChecked = alwaysOnTop;
    return s;
}

bool HidesAtStart(const QStringList& arguments, bool hideAtAutostart) {
    // Index 1 is checked because index 0 is the program itself. An empty or one-element list never
    // hides the window.
    return hideAtAutostart && arguments.size() > 1 && arguments.at(1) == QLatin1String("ss");
}

int PageIndexForSetting(int setting61) {
    // Only 3 gives index 1. Values such as 2, 0 or -1 all give 0.
    return setting61 == 3 ? 1 : 0;
}

int SettingForPageIndex(int index) {
    // Index 0 gives 2 and index 1 gives 3, which inverts PageIndexForSetting for those two values.
    return index + 2;
}

int PageCodeForIndex(int index) {
    switch (index) {
    case 0:
        return 3;
    case 1:
        return 4;
    default:
        return 0;
    }
}
