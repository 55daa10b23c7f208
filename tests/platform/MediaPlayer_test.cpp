// The players with real decoding, each through the same cases: the GStreamer
// player and the Qt Multimedia one. Short WAV, MP3 and WMA tones made by
// ffmpeg play to their end and the reported states run through
// transitioning / buffering to playing, then media ended and stopped. Sound
// goes to a private PulseAudio server with a null sink, so the test needs no
// sound device; missing and undecodable files report stopped with a failure.

#include "../music/AudioFixtures.h"
#include "NullSinkServer.h"
#include "GstMediaPlayer.h"
#include "QtMediaPlayer.h"
#include "QtTestApp.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

namespace {

template <typename TPlayer>
class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fixtures::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        NullSinkServer::Instance();
        TestApp();
        ASSERT_TRUE(dir.isValid());
    }

    QString Make(const QString& name, const QStringList& codec, double seconds = 0.6) {
        const QString path = this->dir.path() + "/" + name;
        const QString error = fixtures::Ffmpeg(seconds, codec + QStringList{path});
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return path;
    }

public:
    // Serves the event loop until `done` holds or the time runs out.
    static bool WaitFor(const std::function<bool()>& done, int ms) {
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

protected:
    QTemporaryDir dir;
};

using Players = ::testing::Types<TGstMediaPlayer, TQtMediaPlayer>;
TYPED_TEST_SUITE(MediaPlayerTest, Players);

struct TFormatCase {
    const char* name;
    QStringList codec;
};

TYPED_TEST(MediaPlayerTest, WavMp3AndWmaPlayToTheirEnd) {
    const TFormatCase cases[] = {
        {"tone.wav", {"-c:a", "pcm_s16le"}},
        {"tone.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {"tone.wma", {"-c:a", "wmav2", "-b:a", "64k"}},
    };
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = this->Make(c.name, c.codec);
        TypeParam player;
        std::vector<int> states;
        player.OnStateChanged = [&](int s) { states.push_back(s); };
        player.SetVolume(30);
        player.SetUrl(path);
        EXPECT_EQ(player.Url(), path);
        player.Play();
        ASSERT_TRUE(this->WaitFor([&] { return player.PlayState() == psPlaying; }, 10000))
            << "state " << player.PlayState();
        EXPECT_FALSE(player.Failed());
        ASSERT_TRUE(this->WaitFor([&] { return player.PlayState() == psStopped; }, 10000))
            << "state " << player.PlayState();
        EXPECT_FALSE(player.Failed());
        EXPECT_NEAR(player.Duration(), 0.6, 0.15);
        // Loading comes first, the end is reported as media ended, then stopped.
        ASSERT_GE(states.size(), 3u);
        EXPECT_EQ(states.front(), psTransitioning);
        EXPECT_EQ(states[states.size() - 2], psMediaEnded);
        EXPECT_EQ(states.back(), psStopped);
        // The same song loaded again plays from its start.
        player.SetUrl(path);
        player.Play();
        EXPECT_TRUE(this->WaitFor([&] { return player.PlayState() == psPlaying; }, 10000));
        player.Close();
        EXPECT_EQ(player.PlayState(), psUndefined);
        EXPECT_TRUE(player.Url().isEmpty());
    }
}

TYPED_TEST(MediaPlayerTest, PauseResumeAndSeekReportTheirStates) {
    const QString path = this->Make("long.mp3", {"-c:a", "libmp3lame"}, 4);
    TypeParam player;
    player.SetUrl(path);
    player.Play();
    ASSERT_TRUE(this->WaitFor([&] { return player.PlayState() == psPlaying; }, 10000));
    player.Pause();
    ASSERT_TRUE(this->WaitFor([&] { return player.PlayState() == psPaused; }, 5000));
    player.SetPosition(2.5);
    EXPECT_TRUE(this->WaitFor([&] { return player.Position() >= 2.4; }, 5000)) << player.Position();
    EXPECT_EQ(player.PositionString(), "00:02");
    player.Play();
    EXPECT_TRUE(this->WaitFor([&] { return player.PlayState() == psPlaying; }, 5000));
}

TYPED_TEST(MediaPlayerTest, MissingAndUndecodableFilesReportAFailedStop) {
    const QString garbage = this->dir.path() + "/garbage.mp3";
    ASSERT_TRUE(fixtures::WriteAll(garbage, QByteArray(4096, '\x5a')));
    for (const QString& path : {this->dir.path() + "/missing.mp3", garbage}) {
        SCOPED_TRACE(path.toStdString());
        TypeParam player;
        player.SetUrl(path);
        player.Play();
        EXPECT_TRUE(this->WaitFor([&] { return player.Failed(); }, 10000));
        EXPECT_EQ(player.PlayState(), psStopped);
        // A new song clears the failure.
        player.SetUrl(QString());
        EXPECT_FALSE(player.Failed());
        EXPECT_EQ(player.PlayState(), psUndefined);
    }
}

// A song loaded while another is still starting: only the new song's
// reports count, so the short one is seen to play and end with its own length.
TYPED_TEST(MediaPlayerTest, ASongLoadedOverAStartingOneReportsOnlyTheNewOne) {
    const QString first = this->Make("first.mp3", {"-c:a", "libmp3lame"}, 5);
    const QString second = this->Make("second.wav", {"-c:a", "pcm_s16le"}, 0.6);
    TypeParam player;
    player.SetUrl(first);
    player.Play();
    player.SetUrl(second);
    player.Play();
    std::vector<int> states;
    player.OnStateChanged = [&](int s) { states.push_back(s); };
    ASSERT_TRUE(this->WaitFor([&] { return player.PlayState() == psStopped; }, 10000))
        << "state " << player.PlayState();
    EXPECT_FALSE(player.Failed());
    EXPECT_EQ(player.Url(), second);
    EXPECT_NEAR(player.Duration(), 0.6, 0.15);
    EXPECT_NE(std::find(states.begin(), states.end(), psPlaying), states.end());
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[states.size() - 2], psMediaEnded);
}

// Every GStreamer call of the GStreamer player runs on its worker thread:
// with the worker held (as while GStreamer loads), the calls of a first play
// return at once and read as loading; the song plays once the worker is free.
// Nothing asked for the warm-up before: the first play starts it (run on its
// own, as CTest runs each test, the process has not warmed up before).
TEST(GstMediaPlayer, CallsReturnWhileTheWorkerIsBusy) {
    if (!fixtures::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    NullSinkServer::Instance();
    TestApp();
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(fixtures::Ffmpeg(0.6, {"-c:a", "pcm_s16le", path}).isEmpty());

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    // Held until released, or (should a call wait for the worker) 30 s.
    RunOnGstWorker([released, &held] {
        held = true;
        released.wait_for(std::chrono::seconds(30));
        held = false;
    });
    const QDeadlineTimer holding(10000);
    while (!held && !holding.hasExpired()) QThread::msleep(1);
    ASSERT_TRUE(held);

    TGstMediaPlayer player;
    player.SetVolume(40);
    player.SetUrl(path);
    player.Play();
    EXPECT_EQ(player.Position(), 0.0);
    EXPECT_EQ(player.Duration(), 0.0);
    EXPECT_EQ(player.PlayState(), psTransitioning);
    // Still held: none of the calls waited for the worker.
    EXPECT_TRUE(held);
    release.set_value();
    EXPECT_TRUE(MediaPlayerTest<TGstMediaPlayer>::WaitFor(
        [&] { return player.PlayState() == psPlaying; }, 10000))
        << "state " << player.PlayState();
    EXPECT_TRUE(MediaPlayerTest<TGstMediaPlayer>::WaitFor([] { return GstPlayerWarm(); }, 30000));
}

// The volume slider is heard on a logarithmic scale: the same curve as the
// Qt Multimedia player's conversion.
TEST(LinearVolume, FollowsTheLogarithmicSlider) {
    const std::pair<int, double> cases[] = {{0, 0.0},       {-5, 0.0},      {10, 0.022879},
                                            {50, 0.150515}, {80, 0.349485}, {100, 1.0},
                                            {120, 1.0}};
    for (const auto& [volume, linear] : cases) EXPECT_NEAR(LinearVolume(volume), linear, 1e-5);
}

TEST(PositionText, MinutesAndSecondsThenHours) {
    const std::pair<double, const char*> cases[] = {{0, "00:00"},    {-3, "00:00"},
                                                    {59.9, "00:59"}, {61, "01:01"},
                                                    {3599, "59:59"}, {3661, "1:01:01"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(PositionText(seconds), text) << seconds;
}

} // namespace
