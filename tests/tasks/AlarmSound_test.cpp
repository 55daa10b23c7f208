/*
 * Tests TAlarmSound on a virtual clock. A fake timer whose Advance fires each due tick at its
 * exact moment drives the alarm, and a fake player records every play, beep and stop with the
 * clock time it happened, so tests compare sequences of names and times. The fixture writes two
 * silent WAV files of known length into a temporary folder, plus a settings row whose first cell
 * names the alarm file, so a test can change the file between ticks by editing that cell. The
 * free-function tests cover the alarm folder: listing sounds, copying sounds in, seeding from the
 * program folder and picking a selection after a removal.
 */
#include "AlarmSound.h"

#include "HyDataTable.h"
#include "HyFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// Found by gtest through argument lookup on QString, so a failed expectation prints the text in
// quotes instead of raw bytes.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// A timer on a virtual clock: Advance moves the clock and fires the ticks
// that fall due, each at its own moment.
class TFakeAlarmTimer : public IAlarmTimer {
public:
    // Virtual time in milliseconds; the fake player reads it to stamp each event.
    qint64 now = 0;
    // Counts Start calls, so a test can see that starting the alarm again restarts the timer.
    int starts = 0;

    void Start(int intervalMs) override {
        ++starts;
        m_interval = intervalMs;
        m_active = true;
        // The first tick is due one interval after the current moment: Start(3150) at 0 ticks at
        // 3150, 6300 and so on.
        m_next = now + intervalMs;
    }
    void Stop() override { m_active = false; }
    bool Active() const override { return m_active; }
    int Interval() const override { return m_interval; }

    // Each due tick is fired with now set to its own moment, so events recorded in OnTick carry
    // exact times; the loop re-checks m_active, so a handler that stops the timer ends the run.
    void Advance(qint64 ms) {
        const qint64 end = now + ms;
        while (m_active && m_next <= end) {
            now = m_next;
            // The next moment is set before OnTick, so a Start called from inside the handler can
            // overwrite it with its own schedule.
            m_next += m_interval;
            if (OnTick) OnTick();
        }
        // The clock reaches the end even when no tick fell due, so a later Start counts from
        // there.
        now = end;
    }
    // One tick now, whatever the clock says (a tick queued before a stop).
    void FireNow() {
        // No m_active check, so a tick can arrive after Stop, as in the stop test.
        if (OnTick) OnTick();
    }

private:
    bool m_active = false;
    int m_interval = 0;
    qint64 m_next = 0;
};

class TFakeSoundPlayer : public ISoundPlayer {
public:
    struct Event {
        qint64 at;
        QString what; // file name, "beep" or "stop"
    };
    const TFakeAlarmTimer* clock = nullptr;
    bool refuse = false; // Play fails, as for a file the player cannot start
    std::vector<Event> events;

    // A refused Play records nothing and returns false, so the only event left to see is the
    // alarm's fallback.
    bool Play(const QString& fileName) override {
        if (refuse) return false;
        events.push_back({Now(), fileName});
        return true;
    }
    void Stop() override { events.push_back({Now(), QStringLiteral("stop")}); }
    void Beep() override { events.push_back({Now(), QStringLiteral("beep")}); }

    QStringList What() const {
        QStringList list;
        for (const Event& e : events) list << e.what;
        return list;
    }
    std::vector<qint64> Times() const {
        std::vector<qint64> times;
        for (const Event& e : events) times.push_back(e.at);
        return times;
    }

private:
    // Without a clock every event is stamped 0.
    qint64 Now() const { return clock ? clock->now : 0; }
};

// A PCM WAV file of silence with the canonical header: mono 8 kHz 16-bit.
void WriteWav(const QString& fileName, int milliseconds) {
    const quint32 rate = 8000;
    // Mono 16-bit is 2 bytes per sample, so dataSize = 8000 * 2 * ms / 1000: 3000 ms gives 48000
    // bytes.
    const quint32 dataSize = rate * 2 * quint32(milliseconds) / 1000;
    QByteArray b;
    // Writes `v` little-endian, low byte first, in `bytes` bytes, as WAV headers require.
    auto put = [&b](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    };
    b.append("RIFF");
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk (8 + 16) and the
    // data header (8), which makes 36, plus the samples.
    put(36 + dataSize, 4);
    b.append("WAVEfmt ");
    // fmt chunk: size 16, format 1 (PCM), 1 channel, sample rate, byte rate rate * 2, block align
    // 2, 16 bits per sample.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    b.append("data");
    put(dataSize, 4);
    b.append(QByteArray(int(dataSize), '\0'));
    QFile file(fileName);
    // An ASSERT in a void helper leaves only this helper, but the failure still counts against the
    // test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(b);
}

void WriteText(const QString& fileName, const QByteArray& text) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class AlarmSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash lets file names be joined by plain concatenation.
        folder = dir.path() + u'/';
        WriteWav(folder + "alarm.wav", 3000);
        WriteWav(folder + "bell.wav", 1000);
        // Task settings: the alarm file, plays 2, and the cells after them.
        settings.SetText(QStringLiteral("alarm.wav,2,0,3,,0,0,,,,0,9,0"), u',');
        player.clock = &timer;
        alarm = std::make_unique<TAlarmSound>(player, timer, folder, &settings);
    }

    // The interval the task check gives the alarm for the current file.
    int TaskCheckInterval() const { return int(WavLength(alarm->AlarmFile()) + 150); }

    // Removed with the fixture, so each test starts with an empty folder.
    QTemporaryDir dir;
    QString folder;
    TRow settings;
    TFakeAlarmTimer timer;
    TFakeSoundPlayer player;
    std::unique_ptr<TAlarmSound> alarm;
};

} // namespace

TEST_F(AlarmSoundTest, PlaysTheCountOneIntervalApart) {
    // A 3-second file played twice: at 3.15 s and 6.3 s, then the timer stops.
    alarm->Start(2, TaskCheckInterval());
    // 3000 ms of sound plus 150 gives the 3150 ms interval.
    EXPECT_EQ(timer.Interval(), 3150);
    // Far past both plays: the alarm must stop the timer itself after the count.
    timer.Advance(60000);
    EXPECT_EQ(player.Times(), (std::vector<qint64>{3150, 6300}));
    EXPECT_EQ(player.What(), (QStringList{folder + "alarm.wav", folder + "alarm.wav"}));
    EXPECT_FALSE(alarm->Running());
}

TEST_F(AlarmSoundTest, CountRules) {
    const struct {
        int repeats;
        int plays;
    } cases[] = {{1, 1}, {3, 3}, {9, 9}, {0, 1}, {-4, 1}};
    // A repeat count of 0 or below still plays once; the same alarm is restarted for each case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeats);
        player.events.clear();
        alarm->Start(c.repeats, 500);
        timer.Advance(20000);
        EXPECT_EQ(int(player.events.size()), c.plays);
        EXPECT_FALSE(alarm->Running());
        // At most 0, not exactly 0, since a negative count may stay negative.
        EXPECT_LE(alarm->RepeatsLeft(), 0);
    }
}

TEST_F(AlarmSoundTest, ReadsTheAlarmFileAgainAtEveryPlay) {
    // Ticks at 1000, 2000 and 3000 ms; the cell is edited between them, and the third names a file
    // that is not there, so it beeps.
    alarm->Start(3, 1000);
    timer.Advance(1000);
    settings.Cells(0).SetText(QStringLiteral("bell.wav"));
    timer.Advance(1000);
    settings.Cells(0).SetText(QStringLiteral("gone.wav"));
    timer.Advance(1000);
    EXPECT_EQ(player.What(), (QStringList{folder + "alarm.wav", folder + "bell.wav", "beep"}));
}

TEST_F(AlarmSoundTest, UnplayableAlarmFallsBackToTheAlertSound) {
    WriteText(folder + "notes.wav", "not a sound");
    WriteText(folder + "short.wav", "RIFF");
    QDir().mkpath(folder + "folder.wav");
    // A missing file, text that is no sound, a header cut short, a directory and an empty name.
    const QString names[] = {"missing.wav", "notes.wav", "short.wav", "folder.wav", ""};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        settings.Cells(0).SetText(name);
        player.events.clear();
        // The task check gives such a file 149 ms (length -1 + 150).
        alarm->Start(2, TaskCheckInterval());
        EXPECT_EQ(timer.Interval(), 149);
        timer.Advance(1000);
        EXPECT_EQ(player.What(), (QStringList{"beep", "beep"}));
        // timer.now - 1000 is the moment of Start, so the beeps fall at 149 and 298 ms after it.
        EXPECT_EQ(player.Times(),
                  (std::vector<qint64>{timer.now - 1000 + 149, timer.now - 1000 + 298}));
    }
    // A readable file the player cannot start is heard as the alert sound too.
    settings.Cells(0).SetText(QStringLiteral("alarm.wav"));
    player.events.clear();
    player.refuse = true;
    alarm->Start(1, 100);
    timer.Advance(100);
    EXPECT_EQ(player.What(), QStringList{"beep"});
}

TEST_F(AlarmSoundTest, StartingAgainResetsCountAndInterval) {
    alarm->Start(3, 1000);
    // The second Start comes at 2500 with 700 ms, so the next plays fall at 3200 and 3900.
    timer.Advance(2500); // two plays, at 1000 and 2000
    alarm->Start(2, 700);
    EXPECT_EQ(alarm->RepeatsLeft(), 2);
    timer.Advance(10000);
    EXPECT_EQ(player.Times(), (std::vector<qint64>{1000, 2000, 3200, 3900}));
    EXPECT_EQ(timer.starts, 2);
}

TEST_F(AlarmSoundTest, StopSilencesAndIgnoresALateTick) {
    alarm->Start(5, 1000);
    timer.Advance(1000);
    alarm->Stop();
    // A tick delivered after Stop must play nothing; only the stop event follows the first play.
    timer.FireNow();
    timer.Advance(10000);
    EXPECT_EQ(player.What(), (QStringList{folder + "alarm.wav", "stop"}));
    EXPECT_FALSE(alarm->Running());
}

TEST_F(AlarmSoundTest, WithoutSettingsRowEveryPlayBeeps) {
    // Built without a settings row, so there is no alarm file to read.
    TAlarmSound bare(player, timer, folder);
    bare.Start(2, 10);
    timer.Advance(100);
    EXPECT_EQ(player.What(), (QStringList{"beep", "beep"}));
}

TEST(AlarmSoundFolder, ListsWavFilesSortedAnyCase) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    for (const char* name : {"b.wav", "A.WAV", "c.Wav", "readme.txt", ".hidden.wav"})
        WriteText(folder + name, "x");
    QDir().mkpath(folder + "sub.wav");
    // Only .wav files in any letter case, sorted without regard to case; the text file, the hidden
    // file and the directory named sub.wav are left out, and a folder that does not exist gives an
    // empty list.
    EXPECT_EQ(AlarmSoundNames(folder), (QStringList{"A.WAV", "b.wav", "c.Wav"}));
    EXPECT_TRUE(AlarmSoundNames(folder + "none/").isEmpty());
}

TEST(AlarmSoundFolder, AddCopiesReplacingSameName) {
    QTemporaryDir source;
    QTemporaryDir target;
    const QString to = target.path() + u'/';
    WriteText(to + "ring.wav", "old ring");
    WriteText(to + "keep.wav", "kept");
    WriteText(source.filePath("ring.wav"), "new ring");
    WriteText(source.filePath("new.wav"), "new sound");

    // The missing file and the directory are skipped; the result names only what was copied, in
    // the order given.
    const QStringList added =
        AddAlarmSounds(to, {source.filePath("ring.wav"), source.filePath("new.wav"),
                            source.filePath("gone.wav"), source.path()});
    EXPECT_EQ(added, (QStringList{"ring.wav", "new.wav"}));
    auto read = [](const QString& f) {
        QFile file(f);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    };
    EXPECT_EQ(read(to + "ring.wav"), "new ring");
    EXPECT_EQ(read(to + "new.wav"), "new sound");
    EXPECT_EQ(read(to + "keep.wav"), "kept");
    // A file of the folder itself added again stays whole.
    EXPECT_EQ(AddAlarmSounds(to, {to + "keep.wav"}), QStringList{"keep.wav"});
    EXPECT_EQ(read(to + "keep.wav"), "kept");
    EXPECT_EQ(AlarmSoundNames(to), (QStringList{"keep.wav", "new.wav", "ring.wav"}));
}

TEST(AlarmSoundFolder, SeededOnceFromTheProgramFolder) {
    QTemporaryDir dir;
    const QString program = dir.filePath("program/");
    const QString alarms = dir.filePath("data/Media/Timer/");
    ASSERT_TRUE(QDir().mkpath(program + "Media/Timer"));
    WriteText(program + "Media/Timer/alarm.wav", "a");
    WriteText(program + "Media/Timer/bell.wav", "b");

    // The first call copies the shipped sounds.
    ASSERT_TRUE(EnsureAlarmFolder(program, alarms));
    EXPECT_EQ(AlarmSoundNames(alarms), (QStringList{"alarm.wav", "bell.wav"}));
    // A sound the user deleted does not come back.
    ASSERT_TRUE(QFile::remove(alarms + "bell.wav"));
    ASSERT_TRUE(EnsureAlarmFolder(program, alarms));
    EXPECT_EQ(AlarmSoundNames(alarms), QStringList{"alarm.wav"});
    // Without shipped sounds the folder is still made.
    EXPECT_TRUE(EnsureAlarmFolder(dir.filePath("none/"), dir.filePath("other/")));
    EXPECT_TRUE(QFileInfo(dir.filePath("other")).isDir());
}

TEST(AlarmSoundFolder, SelectionAfterRemoval) {
    const struct {
        int removed;
        int countAfter;
        int selected;
    } cases[] = {
        {0, 2, 0},  // first removed: the next one moves up
        {1, 2, 1},  // middle: the next one
        {2, 2, 1},  // last removed: the new last one
        {0, 1, 0},  // two items, first removed
        {1, 1, 0},  // two items, last removed
        {0, 0, -1}, // nothing left
    };
    // Each case fits the rule min(removed, countAfter - 1): removing index 2 with 2 left selects
    // 1, and with none left it gives -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.removed << " " << c.countAfter);
        EXPECT_EQ(SelectionAfterRemoval(c.removed, c.countAfter), c.selected);
    }
}
