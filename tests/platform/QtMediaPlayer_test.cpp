// The Qt Multimedia player adapter with real decoding: short WAV, MP3 and WMA
// tones made by ffmpeg play to their end and the reported states run through
// transitioning / buffering to playing, then media ended and stopped. Sound
// goes to a private PulseAudio server with a null sink, so the test needs no
// sound device; missing and undecodable files report stopped with a failure.

#include "../music/AudioFixtures.h"
#include "NullSinkServer.h"
#include "QtMediaPlayer.h"
#include "QtTestApp.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class QtMediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fixtures::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        NullSinkServer::Instance();
        TestApp();
        ASSERT_TRUE(dir.isValid());
    }

    QString Make(const QString& name, const QStringList& codec, double seconds = 0.6) {
        const QString path = dir.path() + "/" + name;
        const QString error = fixtures::Ffmpeg(seconds, codec + QStringList{path});
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return path;
    }

    // Serves the event loop until `done` holds or the time runs out.
    static bool WaitFor(const std::function<bool()>& done, int ms) {
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    QTemporaryDir dir;
};

struct TFormatCase {
    const char* name;
    QStringList codec;
};

TEST_F(QtMediaPlayerTest, WavMp3AndWmaPlayToTheirEnd) {
    const TFormatCase cases[] = {
        {"tone.wav", {"-c:a", "pcm_s16le"}},
        {"tone.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {"tone.wma", {"-c:a", "wmav2", "-b:a", "64k"}},
    };
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Make(c.name, c.codec);
        TQtMediaPlayer player;
        std::vector<int> states;
        player.OnStateChanged = [&](int s) { states.push_back(s); };
        player.SetVolume(30);
        player.SetUrl(path);
        EXPECT_EQ(player.Url(), path);
        player.Play();
        ASSERT_TRUE(WaitFor([&] { return player.PlayState() == psPlaying; }, 10000))
            << "state " << player.PlayState();
        EXPECT_FALSE(player.Failed());
        ASSERT_TRUE(WaitFor([&] { return player.PlayState() == psStopped; }, 10000))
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
        EXPECT_TRUE(WaitFor([&] { return player.PlayState() == psPlaying; }, 10000));
        player.Close();
        EXPECT_EQ(player.PlayState(), psUndefined);
        EXPECT_TRUE(player.Url().isEmpty());
    }
}

TEST_F(QtMediaPlayerTest, PauseResumeAndSeekReportTheirStates) {
    const QString path = Make("long.mp3", {"-c:a", "libmp3lame"}, 4);
    TQtMediaPlayer player;
    player.SetUrl(path);
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.PlayState() == psPlaying; }, 10000));
    player.Pause();
    ASSERT_TRUE(WaitFor([&] { return player.PlayState() == psPaused; }, 5000));
    player.SetPosition(2.5);
    EXPECT_TRUE(WaitFor([&] { return player.Position() >= 2.4; }, 5000)) << player.Position();
    EXPECT_EQ(player.PositionString(), "00:02");
    player.Play();
    EXPECT_TRUE(WaitFor([&] { return player.PlayState() == psPlaying; }, 5000));
}

TEST_F(QtMediaPlayerTest, MissingAndUndecodableFilesReportAFailedStop) {
    const QString garbage = dir.path() + "/garbage.mp3";
    ASSERT_TRUE(fixtures::WriteAll(garbage, QByteArray(4096, '\x5a')));
    for (const QString& path : {dir.path() + "/missing.mp3", garbage}) {
        SCOPED_TRACE(path.toStdString());
        TQtMediaPlayer player;
        player.SetUrl(path);
        player.Play();
        EXPECT_TRUE(WaitFor([&] { return player.Failed(); }, 10000));
        EXPECT_EQ(player.PlayState(), psStopped);
        // A new song clears the failure.
        player.SetUrl(QString());
        EXPECT_FALSE(player.Failed());
        EXPECT_EQ(player.PlayState(), psUndefined);
    }
}

TEST(PositionText, MinutesAndSecondsThenHours) {
    const std::pair<double, const char*> cases[] = {{0, "00:00"},    {-3, "00:00"},
                                                    {59.9, "00:59"}, {61, "01:01"},
                                                    {3599, "59:59"}, {3661, "1:01:01"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(PositionText(seconds), text) << seconds;
}

} // namespace
