// First sound after Play: the time from the play call to the first
// non-silent sample on the sound server's output, for a WAV, an MP3 and a WMA
// tone that is loud from its first sample. Sound goes to a private
// PulseAudio server with a null sink; parec records the sink's monitor with
// a 5 ms fragment, and each sample is dated by the arrival of its fragment,
// less the samples that came after it.
//
// Series, interleaved round by round so that load on the machine falls on
// all of them alike:
//   gst reused   the GStreamer player, one player for every play (the music
//                page keeps one); each play follows a stop
//   gst first    a new process that plays at once, before anything asked
//                for the warm-up (the player's first command starts it, as in
//                the program): the first play after start, with GStreamer
//                still to be loaded; also the time the creation and play
//                calls took on the calling (window) thread ("calls"), and the
//                longest stall of its event loop from then to 1.5 s after the
//                play ("stall", which on a busy machine also counts the times
//                the thread waited for a processor)
//   gst mid      a new process that starts the warm-up and plays 150 ms
//                later, in the middle of it
//   gst warm     a new process that plays once the warm-up is done (the
//                first play after start when the window was idle a moment)
//   qt reused    the Qt Multimedia player, as the gst reused series
//   qt first     a new process that builds the Qt Multimedia player and plays
//   gst-play     gst-play-1.0 on the same file: from its process start, and
//                from its "Now playing" line (its play request); "reused":
//                from that line for the tone played after a short silence
//                of the same format by the same process (its decoder loaded,
//                as after a stop)
//
// Usage: playback_start [rounds]   (default 11)
// The child modes (--child ...) are this program's own.

#include "GstMediaPlayer.h"
#include "QtMediaPlayer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kRate = 48000;
// A sample counts as sound from this amplitude on (of 32767): about -30 dB.
constexpr int kLoud = 1000;
constexpr int kSoundTimeoutMs = 10000;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A child process with its standard output read line by line, each line
// dated on arrival.
class TChild {
public:
    TChild(const std::vector<std::string>& argv) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        started = NowNs();
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_fd = out[0];
        m_reader = std::thread([this] { Read(); });
    }

    ~TChild() {
        Stop();
        m_reader.join();
        close(m_fd);
    }

    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    void WaitExit() {
        if (m_pid <= 0) return;
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // The arrival time of the first line that starts with `prefix`, and the
    // rest of that line; waits up to `ms` for it.
    bool Line(const std::string& prefix, int64_t* at, std::string* rest, int ms) {
        std::unique_lock lock(m_mutex);
        const auto found = [&] {
            for (const auto& [time, line] : m_lines)
                if (line.rfind(prefix, 0) == 0) {
                    if (at) *at = time;
                    if (rest) *rest = line.substr(prefix.size());
                    return true;
                }
            return false;
        };
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), found);
    }

    int64_t started = 0;

private:
    void Read() {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            const int64_t now = NowNs();
            pending.append(buffer, size_t(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::lock_guard lock(m_mutex);
                m_lines.emplace_back(now, pending.substr(0, end));
                pending.erase(0, end + 1);
                m_changed.notify_all();
            }
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<int64_t, std::string>> m_lines;
};

// The null sink's monitor, recorded by parec.
class TMonitor {
public:
    bool Start() {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"parec",           "-d",          "bench_null.monitor",
                              "--raw",           "--format=s16le", "--channels=1",
                              "--rate=48000",    "--latency-msec=5", nullptr};
        const int error = posix_spawnp(&m_pid, "parec", &actions, nullptr,
                                       const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (error != 0) return false;
        m_fd = out[0];
        m_reader = std::thread([this] { Read(); });
        return true;
    }

    ~TMonitor() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable()) m_reader.join();
        if (m_fd >= 0) close(m_fd);
    }

    // The time of the first loud sample dated at or after `since`; -1 when
    // none came within the time-out.
    int64_t FirstSoundAfter(int64_t since) {
        std::unique_lock lock(m_mutex);
        int64_t found = -1;
        m_changed.wait_for(lock, std::chrono::milliseconds(kSoundTimeoutMs), [&] {
            for (int64_t onset : m_onsets)
                if (onset >= since) {
                    found = onset;
                    return true;
                }
            return false;
        });
        return found;
    }

    // Waits until the monitor has been silent for `ms`.
    void WaitSilence(int ms) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return m_lastAudio - m_lastLoud >= int64_t(ms) * 1000000;
        });
        m_onsets.clear();
    }

private:
    void Read() {
        std::vector<int16_t> samples(4096);
        size_t carry = 0; // a byte of a sample split between reads
        char* bytes = reinterpret_cast<char*>(samples.data());
        for (;;) {
            const ssize_t n = read(m_fd, bytes + carry, samples.size() * 2 - carry);
            if (n <= 0) break;
            const int64_t now = NowNs();
            const size_t total = carry + size_t(n);
            const size_t count = total / 2;
            int first = -1, last = -1;
            for (size_t i = 0; i < count; ++i)
                if (std::abs(int(samples[i])) >= kLoud) {
                    if (first < 0) first = int(i);
                    last = int(i);
                }
            const auto dated = [&](int index) {
                return now - int64_t(count - size_t(index)) * 1000000000 / kRate;
            };
            {
                std::lock_guard lock(m_mutex);
                m_lastAudio = now;
                if (first >= 0) {
                    m_onsets.push_back(dated(first));
                    m_lastLoud = dated(last);
                }
            }
            m_changed.notify_all();
            carry = total % 2;
            if (carry) bytes[0] = bytes[total - 1];
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int64_t> m_onsets;
    int64_t m_lastAudio = 0;
    int64_t m_lastLoud = 0;
};

bool StartNullSink(const QString& runtime, QProcess& server) {
    QDir(runtime).mkpath("pulse");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("HOME", runtime);
    env.insert("PULSE_RUNTIME_PATH", runtime + "/pulse");
    server.setProcessEnvironment(env);
    server.start("pulseaudio",
                 {"--daemonize=no", "--exit-idle-time=-1", "-n",
                  "--load=module-native-protocol-unix",
                  "--load=module-null-sink sink_name=bench_null", "--log-level=error"});
    if (!server.waitForStarted(5000)) return false;
    const QString socket = runtime + "/pulse/native";
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(socket) && !deadline.hasExpired()) QThread::msleep(20);
    if (!QFileInfo::exists(socket)) return false;
    qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
    qputenv("PULSE_SINK", "bench_null");
    return true;
}

// The child: plays `file` at once with nothing warmed ("first"), 150 ms
// into the warm-up ("mid"), once warm ("warm"), or through Qt Multimedia
// ("qt"). Prints "play <ns>" at the play call, and "gap <ms>", the longest
// stall of the event loop from the player's creation to 1.5 s after the play.
int Child(const QString& file, const QString& mode) {
    int argc = 1;
    char name[] = "playback_start";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    if (mode == "mid" || mode == "warm") WarmUpGstPlayer();
    if (mode == "mid") {
        QEventLoop wait;
        QTimer::singleShot(150, Qt::PreciseTimer, &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (mode == "warm") {
        const QDeadlineTimer deadline(10000);
        while (!GstPlayerWarm() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::unique_ptr<IMediaPlayer> player;
    int64_t lastTick = 0, longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const int64_t now = NowNs();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    QTimer::singleShot(0, [&] {
        lastTick = NowNs();
        ticks.start();
        const int64_t play = NowNs();
        if (mode == "qt")
            player = std::make_unique<TQtMediaPlayer>();
        else
            player = std::make_unique<TGstMediaPlayer>();
        player->SetVolume(100);
        player->SetUrl(file);
        player->Play();
        const int64_t returned = NowNs();
        std::printf("play %lld\ncalls %.2f\n", static_cast<long long>(play),
                    double(returned - play) / 1e6);
        std::fflush(stdout);
        QTimer::singleShot(1500, [&] {
            std::printf("gap %.1f\n", double(longest) / 1e6);
            std::fflush(stdout);
            player.reset();
            app.quit();
        });
    });
    return app.exec();
}

struct TSeries {
    std::vector<double> ms;
    int failed = 0;
    void Add(double value) {
        if (value < 0)
            ++failed;
        else
            ms.push_back(value);
    }
    double Median() const {
        if (ms.empty()) return -1;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double Max() const { return ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end()); }
};

double Ms(int64_t from, int64_t to) {
    return from < 0 || to < 0 ? -1 : double(to - from) / 1e6;
}

// Plays through a player kept from play to play; the time from the play
// call to the first sound.
double PlayReused(IMediaPlayer& player, TMonitor& monitor, const QString& file) {
    const int64_t play = NowNs();
    player.SetUrl(file);
    player.Play();
    std::atomic<int64_t> sound{-1};
    std::thread waiter([&] { sound = monitor.FirstSoundAfter(play); });
    // The player's reports come through the event loop.
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (sound >= 0 || NowNs() - play > int64_t(kSoundTimeoutMs + 500) * 1000000) break;
        QThread::usleep(500);
    }
    waiter.join();
    // Some sound heard, then the stop.
    const QDeadlineTimer hear(200);
    while (!hear.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    player.Close();
    monitor.WaitSilence(150);
    return Ms(play, sound);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3]);

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    QTemporaryDir dir;
    QProcess server;
    if (!StartNullSink(dir.path(), server)) {
        std::fprintf(stderr, "could not start a PulseAudio null sink\n");
        return 1;
    }
    // Tones that are loud from the first sample: a cosine at half scale.
    // Also 0.3 s of silence in each format.
    struct TFormat {
        const char* name;
        QStringList codec;
        QString path;
        QString silence;
    };
    std::vector<TFormat> formats = {
        {"WAV", {"-c:a", "pcm_s16le"}, dir.path() + "/tone.wav", dir.path() + "/silence.wav"},
        {"MP3", {"-c:a", "libmp3lame", "-b:a", "192k"}, dir.path() + "/tone.mp3",
         dir.path() + "/silence.mp3"},
        {"WMA", {"-c:a", "wmav2", "-b:a", "128k"}, dir.path() + "/tone.wma",
         dir.path() + "/silence.wma"}};
    for (const TFormat& f : formats) {
        const std::pair<QString, QString> outputs[] = {
            {"aevalsrc=0.5*cos(2*PI*440*t):s=44100:d=3", f.path},
            {"anullsrc=r=44100:cl=mono:d=0.3", f.silence}};
        for (const auto& [source, path] : outputs) {
            QProcess ffmpeg;
            ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f",
                                               "lavfi", "-i", source} +
                                       f.codec + QStringList{path});
            if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
                std::fprintf(stderr, "ffmpeg failed for %s\n", f.name);
                return 1;
            }
        }
    }
    TMonitor monitor;
    if (!monitor.Start()) {
        std::fprintf(stderr, "could not start parec\n");
        return 1;
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    // The kept players, each warmed by one play that is not counted.
    WarmUpGstPlayer();
    TGstMediaPlayer gstPlayer;
    gstPlayer.SetVolume(100);
    TQtMediaPlayer qtPlayer;
    qtPlayer.SetVolume(100);
    PlayReused(gstPlayer, monitor, formats[0].path);
    PlayReused(qtPlayer, monitor, formats[0].path);

    std::map<std::string, TSeries> series;
    const auto key = [](const char* what, const TFormat& f) {
        return std::string(what) + " " + f.name;
    };
    for (int round = 0; round < rounds; ++round) {
        for (const TFormat& f : formats) {
            const std::string file = f.path.toStdString();
            series[key("gst reused", f)].Add(PlayReused(gstPlayer, monitor, f.path));
            series[key("qt reused", f)].Add(PlayReused(qtPlayer, monitor, f.path));
            for (const char* mode : {"first", "mid", "warm", "qt"}) {
                TChild child({self, "--child", file, mode});
                int64_t played = -1;
                std::string rest;
                if (child.Line("play ", nullptr, &rest, kSoundTimeoutMs))
                    played = std::atoll(rest.c_str());
                const int64_t sound = monitor.FirstSoundAfter(child.started);
                const std::string name = mode == std::string("qt") ? std::string("qt first")
                                                                   : std::string("gst ") + mode;
                series[name + " " + f.name].Add(Ms(played, sound));
                series[name + " from exec " + f.name].Add(Ms(child.started, sound));
                if (child.Line("calls ", nullptr, &rest, 1000))
                    series[name + " calls " + f.name].Add(std::atof(rest.c_str()));
                if (child.Line("gap ", nullptr, &rest, 5000))
                    series[name + " stall " + f.name].Add(std::atof(rest.c_str()));
                child.WaitExit();
                monitor.WaitSilence(150);
            }
            {
                // After a stop: a short silence played first, then the tone
                // from the same process.
                TChild yardstick({"stdbuf", "-oL", "gst-play-1.0", "--no-interactive",
                                  "--no-position", f.silence.toStdString(), file});
                int64_t request = -1;
                yardstick.Line("Now playing " + file, &request, nullptr, kSoundTimeoutMs);
                const int64_t sound = request < 0 ? -1 : monitor.FirstSoundAfter(request);
                series[key("gst-play reused", f)].Add(Ms(request, sound));
                yardstick.Stop();
                monitor.WaitSilence(150);
            }
            {
                TChild yardstick({"stdbuf", "-oL", "gst-play-1.0", "--no-interactive",
                                  "--no-position", file});
                const int64_t sound = monitor.FirstSoundAfter(yardstick.started);
                int64_t request = -1;
                yardstick.Line("Now playing", &request, nullptr, 1000);
                series[key("gst-play from exec", f)].Add(Ms(yardstick.started, sound));
                series[key("gst-play from request", f)].Add(Ms(request, sound));
                yardstick.Stop();
                monitor.WaitSilence(150);
            }
        }
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
    }

    std::printf("first sound after Play (ms), %d interleaved rounds\n", rounds);
    std::printf("%-28s %8s %8s %8s\n", "series", "median", "max", "failed");
    for (const auto& [name, s] : series)
        std::printf("%-28s %8.1f %8.1f %8d\n", name.c_str(), s.Median(), s.Max(), s.failed);
    server.terminate();
    server.waitForFinished(3000);
    return 0;
}
