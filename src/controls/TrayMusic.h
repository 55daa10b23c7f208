#pragma once
// The music page's playback as the tray menu sees it: the queries that
// enable its items and the buttons those items press.

class ITrayMusic {
public:
    virtual ~ITrayMusic() = default;

    // A song is loaded, playing or paused.
    virtual bool InPlayback() const = 0;
    // In playback and the play button shows the pause look.
    virtual bool Playing() const = 0;
    // The page's previous and next buttons are enabled.
    virtual bool PreviousEnabled() const = 0;
    virtual bool NextEnabled() const = 0;

    virtual void Stop() = 0;
    // Presses the play/pause button.
    virtual void PlayPause() = 0;
    virtual void Previous() = 0;
    virtual void Next() = 0;
};
