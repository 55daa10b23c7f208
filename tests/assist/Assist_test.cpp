// The companion program run as a separate process against a real data
// folder: the job from "Assist.dat", the wait for the program, the restore,
// the outcome and the restart.

#include "AssistJobs.h"
#include "BackupFixtures.h"
#include "CommandPort.h"
#include "DataRestore.h"
#include "Global.h"
#include "HyDataTable.h"
#include "HyFileUtils.h"
#include "HyFormUtils.h"
#include "QtTestApp.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

using namespace backupfixtures;

namespace {

const QString kTitle = QStringLiteral("Quintor Orbalume");

QProcessEnvironment Environment(const QString& appData) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", appData);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LANG", "en_US.UTF-8");
    env.insert("ORBALUME_ASSIST_QUIET", "1");
    return env;
}

// The data files of a folder, without the restore's own work folder and the
// job table.
QMap<QString, QByteArray> DataFiles(const QString& data) {
    QMap<QString, QByteArray> files = Snapshot(data);
    for (auto it = files.begin(); it != files.end();)
        it = it.key().startsWith("Restore/") || it.key() == "Assist.dat" ? files.erase(it)
                                                                         : std::next(it);
    return files;
}

void AddJob(const QString& data, const QString& backup, const QString& digest = {}) {
    TAssistJob job;
    job.code = kAssistJobRestore;
    job.text1 = "Data Restore";
    job.text2 = "Restoring data, please wait...";
    job.flag = true;
    job.number = 6;
    job.text3 = backup;
    job.text4 = data;
    job.text5 = digest;
    ASSERT_TRUE(AppendAssistJob(data, job));
}

struct AssistProcess {
    QProcess p;
    AssistProcess(const QString& appData, const QString& data,
                  const QMap<QString, QString>& extra = {}) {
        QProcessEnvironment env = Environment(appData);
        for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ASSIST_EXE), {data, "Orbalume", "Dawn", kTitle});
    }
    ~AssistProcess() {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    QString Finish() {
        p.waitForFinished(60000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
};

// The job rows' cells 8 and 9 (and 7, the digest, when it is not empty).
QStringList JobOutcome(const QString& data) {
    const std::unique_ptr<TDataTable> jobs = LoadAssistJobs(data);
    QStringList out;
    for (int r = 0; r < jobs->RowCount(); ++r) {
        TRow* row = jobs->Rows(r);
        const QString digest = row->Cells(7).Text();
        out << (digest.isEmpty() ? QString() : digest + u'|') + row->Cells(8).Text() + u'|' +
                   row->Cells(9).Text();
    }
    return out;
}

QString Setting(const QString& configFile, int n) {
    TDataTable settings;
    settings.CheckBytes = true;
    settings.LoadFromFile(configFile);
    return settings.HeaderRow()->CellCount() > n ? settings.Header(n).Text() : QString();
}

quint32 WaitForHandle(const QString& data, quint32 other) {
    for (int i = 0; i < 150; ++i) {
        const quint32 h = PublishedHandle(data, "Orbalume");
        if (h != 0 && h != other && QueryCommandPortCaption(h, 300)) return h;
        QThread::msleep(100);
    }
    return 0;
}

} // namespace

// Make data, back it up, change it, hand over the job while the program
// runs: Assist waits for it to end, restores and starts it again.
TEST(AssistProcessTest, RestoresAfterTheProgramEndsAndStartsItAgain) {
    QTemporaryDir dir;
    const QString data = dir.filePath("Quintor/Orbalume/");
    QProcess program;
    program.setProcessEnvironment(Environment(dir.path()));
    program.start(QStringLiteral(ORBALUME_EXE), {});
    const quint32 first = WaitForHandle(data, 0);
    ASSERT_NE(first, 0u);
    WriteFile(data + "Music/1.dat", "songs as backed up");
    WriteFile(data + "Advert/a.dat", "advert as backed up");
    const QString key = Setting(data + "Config.db", 70);
    ASSERT_FALSE(key.isEmpty());

    QProcess backup;
    backup.setProcessEnvironment(Environment(dir.path()));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("bk")));
    backup.start(QStringLiteral(ORBALUME_EXE), {"--backup", dir.filePath("bk")});
    ASSERT_TRUE(backup.waitForFinished(30000));
    const QString bak = QString::fromLocal8Bit(backup.readAllStandardOutput()).trimmed();
    ASSERT_EQ(backup.exitCode(), 0) << bak.toStdString();

    WriteFile(data + "Music/1.dat", "songs changed later");
    WriteFile(data + "Music/3.dat", "a category added later");
    AddJob(data, bak);

    AssistProcess assist(dir.path(), data, {{"ORBALUME_ASSIST_WAIT_MS", "20000"}});
    // While the program runs, Assist waits and changes nothing.
    ASSERT_TRUE(assist.p.waitForStarted(10000));
    EXPECT_FALSE(assist.p.waitForFinished(1500));
    EXPECT_EQ(ReadFile(data + "Music/1.dat"), QByteArray("songs changed later"));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));

    const QString out = assist.Finish();
    EXPECT_EQ(assist.p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("The data has been restored from")) << out.toStdString();
    EXPECT_EQ(ReadFile(data + "Music/1.dat"), QByteArray("songs as backed up"));
    EXPECT_EQ(ReadFile(data + "Advert/a.dat"), QByteArray("advert as backed up"));
    EXPECT_FALSE(QFileInfo::exists(data + "Music/3.dat"));
    EXPECT_EQ(JobOutcome(data), QStringList{"OK|1"});

    // Started again: a new instance publishes its port and reads the
    // restored settings with their data-file key.
    const QRegularExpressionMatch started = QRegularExpression("started (\\d+)").match(out);
    ASSERT_TRUE(started.hasMatch()) << out.toStdString();
    const quint32 second = WaitForHandle(data, first);
    EXPECT_NE(second, 0u) << out.toStdString();
    ::kill(pid_t(started.captured(1).toLongLong()), SIGTERM);
    QThread::msleep(1000);
    EXPECT_EQ(Setting(data + "Config.db", 70), key);
}

class AssistDataTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        data = dir.filePath("Quintor/Orbalume/");
        MakeDataFolder(data, "A");
        ASSERT_TRUE(QDir().mkpath(dir.filePath("bk")));
        const TBackupWriteResult w =
            WriteBackup(dir.filePath("bk"), "Orbalume", QDate(2026, 12, 13), data,
                        BackupFileList(data, {0, 3, 4}), {}, "chlavsnS");
        ASSERT_TRUE(w.ok);
        bak = w.path;
        backedUp = DataFiles(data);
        QDir(data).removeRecursively();
        MakeDataFolder(data, "B");
        WriteFile(data + "Music/3.dat", "added later");
        current = DataFiles(data);
    }
    QTemporaryDir dir;
    QString data;
    QString bak;
    QMap<QString, QByteArray> backedUp;
    QMap<QString, QByteArray> current;
};

// Killed while it puts the restored files in place, the data folder holds
// a mix for a moment; the next start of either program makes it complete.
TEST_F(AssistDataTest, KilledInTheMiddleLeavesACompleteSetAtTheNextRun) {
    AddJob(data, bak);
    {
        AssistProcess assist(
            dir.path(), data,
            {{"ORBALUME_ASSIST_STEP_DELAY_MS", "300"}, {"ORBALUME_ASSIST_NO_RESTART", "1"}});
        bool placing = false;
        for (int i = 0; i < 300 && !placing; ++i) {
            for (const QString& run :
                 QDir(RestoreWorkFolder(data)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (ReadFile(RestoreWorkFolder(data) + run + "/state") == "placing-new")
                    placing = true;
            QThread::msleep(20);
        }
        ASSERT_TRUE(placing);
        QThread::msleep(700); // a few files are in place
        assist.p.kill();
        assist.p.waitForFinished(5000);
    }
    const QMap<QString, QByteArray> mixed = DataFiles(data);
    EXPECT_NE(mixed, current);
    EXPECT_NE(mixed, backedUp);

    // The program's start undoes it: the previous data, complete.
    const QString copy = dir.filePath("copy/");
    ASSERT_TRUE(CopyFolderTree(data, copy, false));
    EXPECT_EQ(RecoverInterruptedRestore(copy), TRecoverResult::Undone);
    EXPECT_EQ(DataFiles(copy), current);

    // Assist run again takes up the open job: the restored data, complete.
    AssistProcess again(dir.path(), data, {{"ORBALUME_ASSIST_NO_RESTART", "1"}});
    const QString out = again.Finish();
    EXPECT_EQ(again.p.exitCode(), 0) << out.toStdString();
    QMap<QString, QByteArray> expected = backedUp;
    for (const char* kept : {"notes.txt", ".hidden.dat", "Temp/t.dat"})
        expected[kept] = current.value(kept);
    EXPECT_EQ(DataFiles(data), expected);
    EXPECT_EQ(JobOutcome(data), QStringList{"OK|1"});
}

TEST_F(AssistDataTest, HostileBackupIsRefusedAndNothingIsWritten) {
    const std::vector<RawItem> items{Packed("", "Config.db", "x"),
                                     Packed("Music\\", "..\\..\\..\\escaped.dat", "y")};
    WriteFile(dir.filePath("bk/evil.bak"), AssembleBackup(items));
    AddJob(data, dir.filePath("bk/evil.bak"));
    const QMap<QString, QByteArray> before = Snapshot(dir.path());

    AssistProcess assist(dir.path(), data, {{"ORBALUME_ASSIST_NO_RESTART", "1"}});
    const QString out = assist.Finish();
    EXPECT_EQ(assist.p.exitCode(), 1);
    EXPECT_TRUE(out.contains("could not be restored") && out.contains("not allowed"))
        << out.toStdString();
    QMap<QString, QByteArray> after = Snapshot(dir.path());
    const QString jobs = QDir(dir.path()).relativeFilePath(data + "Assist.dat");
    after.remove(jobs);
    QMap<QString, QByteArray> expected = before;
    expected.remove(jobs);
    EXPECT_EQ(after, expected);
    const QStringList outcome = JobOutcome(data);
    ASSERT_EQ(outcome.size(), 1);
    EXPECT_TRUE(outcome[0].endsWith("|1") && outcome[0].contains("not allowed"))
        << outcome[0].toStdString();

    // A finished job is not taken again.
    AssistProcess next(dir.path(), data, {{"ORBALUME_ASSIST_NO_RESTART", "1"}});
    EXPECT_TRUE(next.Finish().contains("no restore job"));
}

TEST_F(AssistDataTest, ProtectedBackupNeedsTheDigestWhichIsThenForgotten) {
    const QString digest = HashText("chlavsnS" + QStringLiteral("pw"), hhSha1);
    const TBackupWriteResult w =
        WriteBackup(dir.filePath("bk"), "Orbalume", QDate(2026, 12, 14), data,
                    BackupFileList(data, {0, 3, 4}), digest, "chlavsnS");
    ASSERT_TRUE(w.ok);
    const QString wrong = HashText("chlavsnS" + QStringLiteral("guess"), hhSha1);
    AddJob(data, w.path, wrong);
    AssistProcess refused(dir.path(), data, {{"ORBALUME_ASSIST_NO_RESTART", "1"}});
    EXPECT_TRUE(refused.Finish().contains("password does not match"));
    AddJob(data, w.path, digest);
    AssistProcess assist(dir.path(), data, {{"ORBALUME_ASSIST_NO_RESTART", "1"}});
    const QString out = assist.Finish();
    EXPECT_EQ(assist.p.exitCode(), 0) << out.toStdString();
    const QStringList outcome = JobOutcome(data);
    ASSERT_EQ(outcome.size(), 2);
    EXPECT_TRUE(outcome[0].endsWith("|1") && !outcome[0].contains(wrong));
    EXPECT_EQ(outcome[1], "OK|1");
}

// An instance that does not end is waited for, then left alone.
TEST_F(AssistDataTest, GivesUpWhenTheProgramKeepsRunning) {
    TestApp();
    TCommandPort port;
    port.captionProvider = [] { return kTitle; };
    const quint32 handle = port.Listen();
    ASSERT_NE(handle, 0u);
    UpdateSharedCells(dir.filePath("Quintor/Share1.db"), "Orbalume", 1, QString::number(handle));
    AddJob(data, bak);

    const QString out = WhileServing<QString>([&] {
        AssistProcess assist(dir.path(), data, {{"ORBALUME_ASSIST_WAIT_MS", "1500"}});
        QString text = assist.Finish();
        return QString::number(assist.p.exitCode()) + u' ' + text;
    });
    EXPECT_TRUE(out.startsWith("1 ")) << out.toStdString();
    EXPECT_TRUE(out.contains("still running")) << out.toStdString();
    EXPECT_FALSE(out.contains("started")) << out.toStdString();
    EXPECT_EQ(DataFiles(data), current);
}
