// Time from the play call to the player reporting Playing for a local MP3,
// through the Qt Multimedia adapter: median and maximum of 20 runs (target:
// median at most 150 ms). Two series: a player reused from run to run (the
// music page keeps one) and a new player for every run (the first play of a
// session). Sound goes to a private PulseAudio server with a null sink, so
// the figures do not depend on a sound card; pass --default-output to use
// the session's own output instead.

#include "QtMediaPlayer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 20;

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

// Milliseconds from SetUrl + Play to the Playing state; -1 on a timeout.
double TimeToPlaying(TQtMediaPlayer& player, const QString& path) {
    QElapsedTimer clock;
    clock.start();
    player.SetUrl(path);
    player.Play();
    const QDeadlineTimer deadline(10000);
    while (player.PlayState() != psPlaying && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const bool ok = player.PlayState() == psPlaying;
    player.Close();
    return ok ? ms : -1;
}

void Report(const char* name, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const double median = (times[kRuns / 2 - 1] + times[kRuns / 2]) / 2;
    std::printf("%-16s median %7.1f ms   max %7.1f ms   min %7.1f ms   (%d runs)\n", name, median,
                times.back(), times.front(), kRuns);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcess server;
    if (!app.arguments().contains("--default-output") && !StartNullSink(dir.path(), server)) {
        std::fprintf(stderr, "could not start a PulseAudio null sink\n");
        return 1;
    }
    const QString song = dir.path() + "/song.mp3";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=30", "-c:a", "libmp3lame", "-b:a", "192k", song});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }

    std::vector<double> reused, fresh;
    {
        TQtMediaPlayer player;
        TimeToPlaying(player, song); // warms the plugin registry, not counted
        for (int i = 0; i < kRuns; ++i) reused.push_back(TimeToPlaying(player, song));
    }
    for (int i = 0; i < kRuns; ++i) {
        TQtMediaPlayer player;
        fresh.push_back(TimeToPlaying(player, song));
    }
    if (std::count(reused.begin(), reused.end(), -1.0) +
        std::count(fresh.begin(), fresh.end(), -1.0)) {
        std::fprintf(stderr, "a play did not reach Playing within 10 s\n");
        return 1;
    }
    Report("player reused", reused);
    Report("new player", fresh);
    server.terminate();
    server.waitForFinished(3000);
    return 0;
}
