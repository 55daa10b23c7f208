#include "GstMediaPlayer.h"

#include "ProgramModule.h"

#include "AudioEngine.h"

#include <QFileInfo>
#include <QObject>
#include <QUrl>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#ifndef ORBALUME_GST_MODULE_BUILT
#define ORBALUME_GST_MODULE_BUILT ""
#endif

namespace {

constexpr const char* kModuleName = "orbalume-gst.so";
// How often the warm-up looks whether a song has finished starting, and how
// long at most it waits for that.
constexpr std::chrono::milliseconds kSettleCheck{20};
constexpr std::chrono::milliseconds kSettleLimit{3000};

// The one thread that calls GStreamer: loads the module, keeps a spare
// pipeline for the next player, and runs the players' commands in order.
class TGstWorker {
public:
    static TGstWorker& Instance() {
        static TGstWorker worker;
        return worker;
    }

    void Post(std::function<void()> task) {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

    // A task that runs only when no player command waits.
    void PostIdle(std::function<void()> task) {
        {
            std::lock_guard lock(m_mutex);
            m_idle.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

    bool Warm() const { return m_warm; }

    // On the worker: loads the module once. False when GStreamer cannot be
    // had (the module or its libraries missing).
    bool Load() {
        if (m_loadTried) return m_create != nullptr;
        m_loadTried = true;
        // Beside the program (its installed folder), then where the build put it.
        std::string why;
        void* module = OpenProgramModule(kModuleName, QString(), {}, ORBALUME_GST_MODULE_BUILT, &why);
        if (!module) {
            std::fprintf(stderr, "orbalume: %s: %s\n", kModuleName, why.c_str());
            return false;
        }
        auto init = reinterpret_cast<TGstInitFn>(dlsym(module, kGstInitSymbol));
        auto create = reinterpret_cast<TGstCreateEngineFn>(dlsym(module, kGstCreateEngineSymbol));
        m_preload = reinterpret_cast<TGstPreloadFn>(dlsym(module, kGstPreloadSymbol));
        std::string error;
        if (!init || !create || !init(&error)) {
            if (!error.empty()) std::fprintf(stderr, "orbalume: %s\n", error.c_str());
            return false;
        }
        m_create = create;
        return true;
    }

    // On the worker: a pipeline for a new player, the spare one if there is.
    IAudioEngine* TakeEngine() {
        IAudioEngine* engine = std::exchange(m_spare, nullptr);
        if (!engine) engine = CreateEngine();
        if (engine) m_lent.push_back(engine);
        return engine;
    }

    // On the worker: a player's pipeline it no longer needs becomes the
    // spare, so that the next player starts as fast.
    void GiveBack(IAudioEngine* engine) {
        if (!engine) return;
        std::erase(m_lent, engine);
        engine->SetSink(nullptr);
        engine->Stop();
        engine->SetVolume(1.0);
        if (m_spare)
            delete engine;
        else
            m_spare = engine;
    }

    // On the worker: loads the module and readies the spare pipeline, then
    // loads the decoders' plugins one by one while no player command waits.
    void WarmUp() {
        if (!m_spare && Load()) m_spare = CreateEngine();
        PreloadNext();
    }

private:
    TGstWorker() : m_thread([this] { Run(); }) {}

    ~TGstWorker() {
        Post([this] {
            delete std::exchange(m_spare, nullptr);
            m_quit = true;
        });
        m_thread.join();
    }

    void PreloadNext() {
        if (!m_preload) {
            m_warm = true;
            return;
        }
        PostIdle([this] {
            // The first player may have taken the spare: the next one gets
            // a new spare, which also serves the warm-up's silent streams.
            if (!m_spare) m_spare = CreateEngine();
            if (m_preload(m_spare))
                PreloadNext();
            else
                m_warm = true;
        });
    }

    IAudioEngine* CreateEngine() {
        if (!Load()) return nullptr;
        std::string error;
        IAudioEngine* engine = m_create(&error);
        if (!engine) std::fprintf(stderr, "orbalume: %s\n", error.c_str());
        return engine;
    }

    // True while a player's pipeline is loading or starting a song: the
    // warm-up waits, so that it takes neither a processor nor the plugin
    // loader from the song's first sound.
    bool Settling() const {
        return std::any_of(m_lent.begin(), m_lent.end(),
                           [](IAudioEngine* engine) { return engine->Changing(); });
    }

    void Run() {
        while (!m_quit) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_tasks.empty() || !m_idle.empty(); });
                if (!m_tasks.empty()) {
                    m_waitedSince = {};
                } else {
                    // A pipeline that never settles holds the warm-up back
                    // for a while only (counted from the last command).
                    const auto now = std::chrono::steady_clock::now();
                    if (m_waitedSince == std::chrono::steady_clock::time_point())
                        m_waitedSince = now;
                    lock.unlock();
                    const bool settling = now - m_waitedSince < kSettleLimit && Settling();
                    lock.lock();
                    if (settling && m_tasks.empty()) {
                        // Looked at again soon, or as a command comes.
                        m_wake.wait_for(lock, kSettleCheck, [this] { return !m_tasks.empty(); });
                        continue;
                    }
                }
                std::deque<std::function<void()>>& queue = m_tasks.empty() ? m_idle : m_tasks;
                task = std::move(queue.front());
                queue.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::deque<std::function<void()>> m_idle;
    bool m_quit = false; // worker only
    bool m_loadTried = false;
    TGstCreateEngineFn m_create = nullptr;
    TGstPreloadFn m_preload = nullptr;
    IAudioEngine* m_spare = nullptr;
    std::vector<IAudioEngine*> m_lent; // the players' pipelines (worker only)
    std::chrono::steady_clock::time_point m_waitedSince; // worker only
    std::atomic<bool> m_warm{false};
    std::thread m_thread; // last: starts once the rest is built
};

} // namespace

// What the player shares with its worker tasks and the pipeline's threads.
struct TGstMediaPlayer::TCore {
    // Set once by the worker; read by the player's queries.
    std::atomic<IAudioEngine*> engine{nullptr};
    // Where the pipeline's reports go; cleared when the player goes.
    std::mutex relayMutex;
    std::function<void(const TEngineEvent&)> relay;

    void Report(const TEngineEvent& event) {
        std::lock_guard lock(relayMutex);
        if (relay) relay(event);
    }
};

void WarmUpGstPlayer() {
    static std::once_flag once;
    std::call_once(once, [] {
        TGstWorker& worker = TGstWorker::Instance();
        worker.Post([&worker] { worker.WarmUp(); });
    });
}

bool GstPlayerWarm() {
    return TGstWorker::Instance().Warm();
}

void RunOnGstWorker(std::function<void()> task) {
    TGstWorker::Instance().Post(std::move(task));
}

double LinearVolume(int volume) {
    // The slider is on a logarithmic scale: its middle is -16 dB.
    const double v = std::clamp(volume, 0, 100) / 100.0;
    if (v >= 1.0) return 1.0;
    return std::clamp(-std::log(1.0 - v) / std::log(100.0), 0.0, 1.0);
}

TGstMediaPlayer::TGstMediaPlayer()
    : m_core(std::make_shared<TCore>()), m_context(std::make_unique<QObject>()) {
    // The relay is cleared before the context goes, so the context is alive
    // whenever the relay runs.
    QObject* context = m_context.get();
    m_core->relay = [this, context](const TEngineEvent& event) {
        QMetaObject::invokeMethod(context, [this, event] { OnEvent(event); },
                                  Qt::QueuedConnection);
    };
}

TGstMediaPlayer::~TGstMediaPlayer() {
    {
        std::lock_guard lock(m_core->relayMutex);
        m_core->relay = nullptr;
    }
    m_context.reset();
    if (!m_engineRequested) return;
    TGstWorker& worker = TGstWorker::Instance();
    worker.Post([core = m_core, &worker] { worker.GiveBack(core->engine.exchange(nullptr)); });
}

void TGstMediaPlayer::EnsureEngine() {
    // A player that never plays (the alarm's until its first alarm) does
    // not load GStreamer.
    if (m_engineRequested) return;
    m_engineRequested = true;
    // A first command before the warm-up was asked for starts it now: its
    // pipeline becomes this player's, and the rest of the warm-up waits
    // until the player's commands are done.
    WarmUpGstPlayer();
    TGstWorker& worker = TGstWorker::Instance();
    worker.Post([core = m_core, &worker] {
        IAudioEngine* engine = worker.TakeEngine();
        if (!engine) return;
        engine->SetSink([weak = std::weak_ptr<TCore>(core)](const TEngineEvent& event) {
            if (auto core = weak.lock()) core->Report(event);
        });
        core->engine = engine;
    });
}

namespace {

// Runs `command` on the player's pipeline in the worker; without a pipeline
// (GStreamer missing), reports an error for the song instead.
void Command(const std::shared_ptr<TGstMediaPlayer::TCore>& core, int generation,
             std::function<void(IAudioEngine&)> command) {
    TGstWorker::Instance().Post([core, generation, command = std::move(command)] {
        if (IAudioEngine* engine = core->engine) {
            command(*engine);
            return;
        }
        TEngineEvent event;
        event.kind = TEngineEvent::Error;
        event.generation = generation;
        event.text = "GStreamer is not available";
        core->Report(event);
    });
}

} // namespace

void TGstMediaPlayer::SetUrl(const QString& path) {
    m_failed = false;
    m_playRequested = false;
    m_pauseRequested = false;
    m_playing = false;
    m_buffering = 100;
    m_duration = 0;
    m_url = path;
    const int generation = ++m_generation;
    // A new song: its first state is reported even when it is the last
    // song's (one missing file after another each reads stopped).
    if (!path.isEmpty()) m_state = psUndefined;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        if (m_engineRequested)
            TGstWorker::Instance().Post([core = m_core] {
                if (IAudioEngine* engine = core->engine) engine->Stop();
            });
        if (path.isEmpty()) {
            SetState(psUndefined);
        } else {
            // Known to fail: no need to wait for the pipeline to say so.
            m_failed = true;
            SetState(psStopped);
        }
        return;
    }
    const std::string uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded().toStdString();
    EnsureEngine();
    Command(m_core, generation,
            [uri, generation](IAudioEngine& engine) { engine.Load(uri, generation, false); });
    SetState(psTransitioning);
}

void TGstMediaPlayer::Play() {
    if (m_url.isEmpty() || m_failed) return;
    m_playRequested = true;
    m_pauseRequested = false;
    Command(m_core, m_generation, [](IAudioEngine& engine) { engine.Play(); });
    if (m_state == psStopped) SetState(psTransitioning);
}

void TGstMediaPlayer::Pause() {
    if (m_failed || m_url.isEmpty()) return;
    m_playRequested = false;
    m_pauseRequested = true;
    Command(m_core, m_generation, [](IAudioEngine& engine) { engine.Pause(); });
}

void TGstMediaPlayer::Close() {
    m_playRequested = false;
    m_pauseRequested = false;
    m_playing = false;
    ++m_generation;
    if (m_engineRequested)
        TGstWorker::Instance().Post([core = m_core] {
            if (IAudioEngine* engine = core->engine) engine->Stop();
        });
    m_url.clear();
    m_failed = false;
    m_duration = 0;
    SetState(psUndefined);
}

double TGstMediaPlayer::Position() const {
    IAudioEngine* engine = m_core->engine;
    if (!engine || m_url.isEmpty() || m_failed) return 0;
    return double(std::max<int64_t>(0, engine->PositionMs())) / 1000.0;
}

QString TGstMediaPlayer::PositionString() const {
    return PositionText(Position());
}

void TGstMediaPlayer::SetPosition(double seconds) {
    if (m_url.isEmpty() || m_failed) return;
    const int64_t ms = std::llround(std::max(0.0, seconds) * 1000.0);
    Command(m_core, m_generation, [ms](IAudioEngine& engine) { engine.Seek(ms); });
}

double TGstMediaPlayer::Duration() const {
    return m_duration;
}

void TGstMediaPlayer::SetVolume(int volume) {
    const double linear = LinearVolume(volume);
    EnsureEngine();
    TGstWorker::Instance().Post([core = m_core, linear] {
        if (IAudioEngine* engine = core->engine) engine->SetVolume(linear);
    });
}

void TGstMediaPlayer::OnEvent(const TEngineEvent& event) {
    if (event.generation != m_generation || m_url.isEmpty() || m_failed) return;
    switch (event.kind) {
    case TEngineEvent::Duration:
        m_duration = double(event.durationMs) / 1000.0;
        return;
    case TEngineEvent::Error:
        Fail();
        return;
    case TEngineEvent::Ended:
        m_playRequested = false;
        m_playing = false;
        if (m_state != psMediaEnded && m_state != psStopped) {
            SetState(psMediaEnded);
            SetState(psStopped);
        }
        return;
    case TEngineEvent::Buffering:
        m_buffering = std::clamp(event.percent, 0, 100);
        break;
    case TEngineEvent::Playing:
        m_playing = true;
        break;
    case TEngineEvent::Paused:
        m_playing = false;
        break;
    }
    // Where the song stands now.
    if (m_pauseRequested) {
        if (!m_playing) SetState(psPaused);
    } else if (!m_playRequested) {
        if (!m_playing) SetState(psStopped);
    } else if (m_buffering < 100) {
        SetState(psBuffering);
    } else if (m_playing) {
        SetState(psPlaying);
    }
}

void TGstMediaPlayer::Fail() {
    // Missing, unreadable or undecodable: the song is over.
    m_failed = true;
    m_playRequested = false;
    m_pauseRequested = false;
    m_playing = false;
    TGstWorker::Instance().Post([core = m_core] {
        if (IAudioEngine* engine = core->engine) engine->Stop();
    });
    SetState(psStopped);
}

void TGstMediaPlayer::SetState(int state) {
    if (state == m_state) return;
    m_state = state;
    if (OnStateChanged) OnStateChanged(state);
}
