#pragma once
// IMediaPlayer over a GStreamer pipeline of its own (playbin into a
// PulseAudio sink with a short buffer). Every GStreamer call runs on one
// worker thread, which also loads the GStreamer module (orbalume-gst.so) and
// its plugins: the calling thread never waits for GStreamer, and the program
// does not load it at start. WarmUpGstPlayer() does the loading ahead, with a
// pipeline connected to the sound server ready for the first player; a
// player's first command starts it when nothing did before.
//
// States as the pipeline reports them: loading is transitioning, buffering
// media is buffering (with the buffer's percentage), playing and paused stay,
// a song loaded without play reads stopped, the end of the media reports
// media ended and then stopped, and a missing or undecodable file reports
// stopped with Failed() set. The pipeline's reports reach the player through
// the calling thread's event loop.

#include "MediaPlayer.h"

#include <functional>
#include <memory>

class QObject;
struct TEngineEvent;

// Starts loading GStreamer on the worker thread and builds a pipeline for
// the first player; returns at once. Safe to call more than once.
void WarmUpGstPlayer();
// True once the warm-up is over (or GStreamer turned out to be missing).
bool GstPlayerWarm();
// Runs `task` on the worker thread after everything posted before it; while
// it runs, no player command does (tests hold the worker with it).
void RunOnGstWorker(std::function<void()> task);

class TGstMediaPlayer : public IMediaPlayer {
public:
    TGstMediaPlayer();
    ~TGstMediaPlayer() override;
    TGstMediaPlayer(const TGstMediaPlayer&) = delete;
    TGstMediaPlayer& operator=(const TGstMediaPlayer&) = delete;

    void SetUrl(const QString& path) override;
    QString Url() const override { return m_url; }
    void Play() override;
    void Pause() override;
    void Close() override;
    int PlayState() const override { return m_state; }
    bool Failed() const override { return m_failed; }
    double Position() const override;
    QString PositionString() const override;
    void SetPosition(double seconds) override;
    double Duration() const override;
    void SetVolume(int volume) override;
    int BufferingProgress() const override { return m_buffering; }

    struct TCore;

private:
    void EnsureEngine();
    void OnEvent(const TEngineEvent& event);
    void Fail();
    void SetState(int state);

    std::shared_ptr<TCore> m_core;
    std::unique_ptr<QObject> m_context; // receives the pipeline's reports
    QString m_url;
    int m_state = psUndefined;
    int m_generation = 0;
    int m_buffering = 100;
    bool m_engineRequested = false;
    bool m_failed = false;
    bool m_playRequested = false;
    bool m_pauseRequested = false;
    bool m_playing = false;
    double m_duration = 0;
};

// The slider volume (0 to 100, as heard) as a linear amplitude (0 to 1).
double LinearVolume(int volume);
