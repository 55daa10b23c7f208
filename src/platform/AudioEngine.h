#pragma once
// The boundary between TGstMediaPlayer and its GStreamer pipeline, which
// lives in a module of its own (orbalume-gst.so, loaded by the player's
// worker thread) so that the program does not load GStreamer at start.
// Both sides are built together, so the boundary is plain C++.

#include <cstdint>
#include <functional>
#include <string>

// What the pipeline tells its player. Sent from GStreamer's threads.
struct TEngineEvent {
    enum TKind {
        Paused,    // the pipeline reached PAUSED (loaded, or paused)
        Playing,   // the pipeline reached PLAYING
        Buffering, // percent holds the buffer's fill
        Ended,     // end of stream
        Error,     // missing, unreadable or undecodable; text says why
        Duration,  // durationMs holds the stream's length, newly known or changed
    };
    TKind kind = Paused;
    // Load's generation number, so that the player can drop what belongs
    // to a song it has since left.
    int generation = 0;
    int percent = 0;
    int64_t durationMs = -1;
    std::string text;
};

using TEngineSink = std::function<void(const TEngineEvent&)>;

// One pipeline. Its operations run on one thread (the player's worker);
// Position, Duration and SetSink may be called from any thread.
class IAudioEngine {
public:
    virtual ~IAudioEngine() = default;
    // Where events go; empty drops them.
    virtual void SetSink(TEngineSink sink) = 0;
    // Drops the current song and loads `uri`, prerolled (PAUSED) or playing.
    virtual void Load(const std::string& uri, int generation, bool play) = 0;
    // Plays, from the start again when the song had ended.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Drops the song; the connection to the sound server stays open, so the
    // next song starts without connecting again.
    virtual void Stop() = 0;
    virtual void Seek(int64_t ms) = 0;
    // Linear amplitude, 0 to 1.
    virtual void SetVolume(double linear) = 0;
    // Milliseconds; -1 while unknown.
    virtual int64_t PositionMs() = 0;
    virtual int64_t DurationMs() = 0;
    // True while a change of state is under way (a song loading, or
    // starting to play).
    virtual bool Changing() = 0;
};

// The module's entry points (looked up by name).
// bool OrbalumeGstInit(std::string* error): initialises GStreamer. Call
//   once, before any engine.
// bool OrbalumeGstPreloadNext(IAudioEngine* spare): the next step of warming
//   up: prerolls silent WAV and MP3 streams on the spare pipeline (nothing is
//   heard), then loads the plugins of the other usual formats one by one;
//   false when all is done.
// IAudioEngine* OrbalumeGstCreateEngine(std::string* error): a new pipeline,
//   already connected to the sound server; null on failure.
using TGstInitFn = bool (*)(std::string* error);
using TGstPreloadFn = bool (*)(IAudioEngine* spare);
using TGstCreateEngineFn = IAudioEngine* (*)(std::string* error);
constexpr const char* kGstInitSymbol = "OrbalumeGstInit";
constexpr const char* kGstPreloadSymbol = "OrbalumeGstPreloadNext";
constexpr const char* kGstCreateEngineSymbol = "OrbalumeGstCreateEngine";
