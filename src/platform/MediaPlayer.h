#pragma once
// The media player that the music page plays songs through: one song at a
// time, driven by polling its play state. TGstMediaPlayer serves it with
// GStreamer (TQtMediaPlayer, over Qt Multimedia, is kept to measure it
// against); tests use TFakeMediaPlayer.

#include <QString>

#include <functional>

// Play states a player reports (the numbers are what the status line and the
// button rules go by).
enum TPlayState : int {
    psUndefined = 0,
    psStopped = 1,
    psPaused = 2,
    psPlaying = 3,
    psScanForward = 4,
    psScanReverse = 5,
    psBuffering = 6,
    psWaiting = 7,
    psMediaEnded = 8,
    psTransitioning = 9,
    psReady = 10,
    psReconnecting = 11,
    psLast = 12,
};

class IMediaPlayer {
public:
    virtual ~IMediaPlayer() = default;

    // Loads a song by its local path; an empty path unloads the player.
    virtual void SetUrl(const QString& path) = 0;
    // The path as loaded; empty when nothing is loaded.
    virtual QString Url() const = 0;
    // Starts or resumes playback.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Stops playback and releases the song.
    virtual void Close() = 0;

    // One of TPlayState.
    virtual int PlayState() const = 0;
    // True after the loaded song turned out to be missing or undecodable;
    // the play state then reads stopped. Cleared by SetUrl.
    virtual bool Failed() const = 0;

    // Elapsed time in seconds, and as "mm:ss" ("h:mm:ss" from one hour on).
    virtual double Position() const = 0;
    virtual QString PositionString() const = 0;
    virtual void SetPosition(double seconds) = 0;
    // Length of the loaded song in seconds as the player knows it; 0 unknown.
    virtual double Duration() const = 0;

    // 0 to 100.
    virtual void SetVolume(int volume) = 0;
    // Percentage of the buffer filled while buffering.
    virtual int BufferingProgress() const = 0;

    // Called whenever the play state changes (may be empty). Pollers need not
    // use it; it lets a caller react without waiting for its next poll.
    std::function<void(int state)> OnStateChanged;
};

// Formats seconds as "mm:ss", or "h:mm:ss" from one hour on.
QString PositionText(double seconds);
