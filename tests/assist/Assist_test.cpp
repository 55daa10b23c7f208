// The companion program run as a separate process against a real data
// folder: the job from "Assist.dat", the wait for the program's folder lock,
// the restore, the outcome and the restart.

#include "AssistJobs.h"
#include "BackupFixtures.h"
#include "CommandPort.h"
#include "DataFolderLock.h"
#include "DataRestore.h"
#include "Global.h"
#include "HyDataTable.h"
#include "HyFileUtils.h"
#include "HyFormUtils.h"
#include "QtTestApp.h"
#include "WaitFor.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <optional>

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

// True while the process runs (a zombie has ended).
bool ProcessRuns(qint64 pid) {
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
    const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

// A program Assist started again: ended with the test, whatever its outcome.
struct StartedProgram {
    qint64 pid = 0;
    ~StartedProgram() { End(); }
    // Ends it as the session does; true once it is gone.
    bool End() {
        if (pid <= 0) return true;
        ::kill(pid_t(pid), SIGTERM);
        const bool gone = WaitFor([this] { return !ProcessRuns(pid); }, 15000);
        if (!gone) ::kill(pid_t(pid), SIGKILL);
        pid = 0;
        return gone;
    }
};

// Starts the program once more and returns what it says on its error
// output by the time it has said `text` (or ended); the start is ended then.
QString StartOnce(const QString& appData, const QString& text) {
    QProcess p;
    p.setProcessEnvironment(Environment(appData));
    p.start(QStringLiteral(ORBALUME_EXE), {});
    QString errors;
    WaitFor(
        [&] {
            p.waitForReadyRead(100);
            errors += QString::fromLocal8Bit(p.readAllStandardError());
            return errors.contains(text) || p.state() == QProcess::NotRunning;
        },
        30000, 1);
    // The message closes itself after a while; the start ends with it.
    if (p.state() != QProcess::NotRunning) p.kill();
    p.waitForFinished(5000);
    return errors;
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
// runs: Assist takes up the job and waits for the program's folder lock,
// a start meanwhile says a restore is running, and once the program has
// ended Assist restores and starts it again.
TEST(AssistProcessTest, RestoresAfterTheProgramEndsAndStartsItAgain) {
    QTemporaryDir dir;
    const QString data = dir.filePath("Quintor/Orbalume/");
    QProcess program;
    program.setProcessEnvironment(Environment(dir.path()));
    program.start(QStringLiteral(ORBALUME_EXE), {});
    const quint32 first = WaitForHandle(data, 0);
    ASSERT_NE(first, 0u);
    // Stand-in bytes in the song tables of categories the program does not
    // show: the running program never reads (and so never sets aside) them.
    WriteFile(data + "Music/41.dat", "songs as backed up");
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

    WriteFile(data + "Music/41.dat", "songs changed later");
    WriteFile(data + "Music/43.dat", "a category added later");
    AddJob(data, bak);

    AssistProcess assist(dir.path(), data, {{"ORBALUME_ASSIST_WAIT_MS", "30000"}});
    // Assist has the job and waits; while the program runs it changes nothing.
    ASSERT_TRUE(assist.p.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return RestoreMarked(data); }, 20000));
    EXPECT_TRUE(ProcessRuns(assist.p.processId()));
    EXPECT_EQ(ReadFile(data + "Music/41.dat"), QByteArray("songs changed later"));
    // A start meanwhile neither becomes an instance nor hands over.
    const QString said = StartOnce(dir.path(), "restored");
    EXPECT_TRUE(said.contains("The data is being restored")) << said.toStdString();
    EXPECT_TRUE(ProcessRuns(assist.p.processId()));
    EXPECT_EQ(ReadFile(data + "Music/41.dat"), QByteArray("songs changed later"));

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    const QString out = assist.Finish();
    EXPECT_EQ(assist.p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("The data has been restored from")) << out.toStdString();
    EXPECT_EQ(ReadFile(data + "Music/41.dat"), QByteArray("songs as backed up"));
    EXPECT_EQ(ReadFile(data + "Advert/a.dat"), QByteArray("advert as backed up"));
    EXPECT_FALSE(QFileInfo::exists(data + "Music/43.dat"));
    EXPECT_EQ(JobOutcome(data), QStringList{"OK|1"});
    EXPECT_FALSE(RestoreMarked(data));

    // Started again: a new instance publishes its port and reads the
    // restored settings with their data-file key; it ends with the test.
    const QRegularExpressionMatch started = QRegularExpression("started (\\d+)").match(out);
    ASSERT_TRUE(started.hasMatch()) << out.toStdString();
    StartedProgram again{started.captured(1).toLongLong()};
    const quint32 second = WaitForHandle(data, first);
    EXPECT_NE(second, 0u) << out.toStdString();
    ASSERT_TRUE(again.End());
    EXPECT_EQ(Setting(data + "Config.db", 70), key);
}

// A program that does not answer (stopped) still holds its folder: Assist
// waits its time and gives up, and every file, also one written after the
// backup, stays as it was.
TEST(AssistProcessTest, StoppedProgramKeepsItsDataFolder) {
    QTemporaryDir dir;
    const QString data = dir.filePath("Quintor/Orbalume/");
    QProcess program;
    program.setProcessEnvironment(Environment(dir.path()));
    program.start(QStringLiteral(ORBALUME_EXE), {});
    ASSERT_NE(WaitForHandle(data, 0), 0u);
    QProcess backup;
    backup.setProcessEnvironment(Environment(dir.path()));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("bk")));
    backup.start(QStringLiteral(ORBALUME_EXE), {"--backup", dir.filePath("bk")});
    ASSERT_TRUE(backup.waitForFinished(30000));
    const QString bak = QString::fromLocal8Bit(backup.readAllStandardOutput()).trimmed();
    ASSERT_EQ(backup.exitCode(), 0) << bak.toStdString();
    WriteFile(data + "Music/3.dat", "written after the backup");
    AddJob(data, bak);
    const QMap<QString, QByteArray> before = DataFiles(data);

    ::kill(pid_t(program.processId()), SIGSTOP);
    QString out;
    {
        AssistProcess assist(dir.path(), data,
                             {{"ORBALUME_ASSIST_WAIT_MS", "1500"}, {"ORBALUME_ASSIST_NO_RESTART", "1"}});
        out = assist.Finish();
        EXPECT_EQ(assist.p.exitCode(), 1) << out.toStdString();
    }
    ::kill(pid_t(program.processId()), SIGCONT);
    EXPECT_TRUE(out.contains("still running")) << out.toStdString();
    EXPECT_EQ(DataFiles(data), before);
    EXPECT_FALSE(QFileInfo::exists(RestoreWorkFolder(data)));
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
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
    // The files the restore changes: in place once they hold the backed-up bytes.
    QStringList changed;
    for (auto it = backedUp.begin(); it != backedUp.end(); ++it)
        if (current.value(it.key()) != it.value()) changed << it.key();
    ASSERT_GE(changed.size(), 3);
    const auto placed = [&] {
        int n = 0;
        for (const QString& file : changed)
            if (ReadFile(data + file) == backedUp.value(file)) ++n;
        return n;
    };
    {
        AssistProcess assist(
            dir.path(), data,
            {{"ORBALUME_ASSIST_STEP_DELAY_MS", "400"}, {"ORBALUME_ASSIST_NO_RESTART", "1"}});
        // Killed as soon as the first restored file is in place.
        ASSERT_TRUE(WaitFor([&] { return placed() >= 1; }, 30000, 5));
        // The folder is Assist's meanwhile: the program could not take it.
        TDataFolderLock lock(data);
        EXPECT_EQ(lock.TryLock(), TDataFolderLock::TState::Held);
        assist.p.kill();
        assist.p.waitForFinished(5000);
    }
    ASSERT_LT(placed(), changed.size());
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

// Assist takes up the job before the ending program has let the folder go;
// a start in that moment says a restore is running and touches nothing, and
// the restore goes on once the folder is free.
TEST_F(AssistDataTest, StartWhileAssistWaitsForTheFolderSaysARestoreRuns) {
    AddJob(data, bak);
    auto ending = std::make_optional<TDataFolderLock>(data); // the program that handed over
    ASSERT_EQ(ending->TryLock(), TDataFolderLock::TState::Locked);
    AssistProcess assist(dir.path(), data,
                         {{"ORBALUME_ASSIST_WAIT_MS", "60000"}, {"ORBALUME_ASSIST_NO_RESTART", "1"}});
    ASSERT_TRUE(WaitFor([&] { return RestoreMarked(data); }, 20000));

    const QString said = StartOnce(dir.path(), "restored");
    EXPECT_TRUE(said.contains("The data is being restored")) << said.toStdString();
    EXPECT_EQ(DataFiles(data), current);

    ending.reset();
    const QString out = assist.Finish();
    EXPECT_EQ(assist.p.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(JobOutcome(data), QStringList{"OK|1"});
    EXPECT_EQ(ReadFile(data + "Config.db"), backedUp.value("Config.db"));
    EXPECT_FALSE(RestoreMarked(data));
}

// In-process: the restore mark and the folder lock are held through every
// step the user sees, the first check included, and both are free again
// when the run returns.
TEST_F(AssistDataTest, HoldsMarkAndFolderThroughEveryStep) {
    AddJob(data, bak);
    TAssistOptions options;
    options.dataFolder = data;
    options.programKey = "Orbalume";
    options.productTitle = kTitle;
    options.waitMs = 1000;
    QStringList steps;
    QString held; // per step: M for the mark, F for the folder
    int lastPercent = -1;
    TAssistUi ui;
    ui.progress = [&](const QString& text, int percent) {
        steps << QString("%1 %2").arg(text).arg(percent);
        EXPECT_GE(percent, lastPercent) << text.toStdString();
        lastPercent = percent;
        TDataFolderLock probe(data);
        held += QString(RestoreMarked(data) ? "M" : "-") +
                (probe.TryLock() == TDataFolderLock::TState::Held ? "F " : "- ");
    };
    const TAssistResult r = RunAssist(options, ui);
    EXPECT_EQ(r.outcome, TAssistOutcome::Restored) << r.message.toStdString();
    EXPECT_FALSE(r.failed);
    // Marked from the wait on; the folder is held from the first check to the end.
    EXPECT_EQ(held, "M- " + QString("MF ").repeated(steps.size() - 1))
        << steps.join(" | ").toStdString();
    EXPECT_EQ(steps.value(0), "Waiting for the program to end... 0");
    // The first check counts up on its own (0-40 %) before the unpacking.
    EXPECT_TRUE(steps.contains("Checking the backup file... 40")) << steps.join(" | ").toStdString();
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const QString& s) {
        const int percent = s.section(u' ', -1).toInt();
        return s.startsWith("Checking") && percent > 0 && percent < 40;
    })) << steps.join(" | ").toStdString();
    EXPECT_EQ(lastPercent, 100);
    EXPECT_FALSE(RestoreMarked(data));
    TDataFolderLock after(data);
    EXPECT_EQ(after.TryLock(), TDataFolderLock::TState::Locked);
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

// The program's hand-over with the real companion program: it returns once
// Assist holds the job, and the restore runs once the program lets the
// folder go.
TEST_F(AssistDataTest, HandOverReturnsOnceAssistHasTheJob) {
    TGlobal& g = Global();
    g.dataFolder = data;
    g.programFolder = QFileInfo(QStringLiteral(ASSIST_EXE)).absolutePath() + u'/';
    g.programKey = "Orbalume";
    for (const char* name : {"ORBALUME_ASSIST_QUIET", "ORBALUME_ASSIST_NO_RESTART"})
        qputenv(name, "1");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto program = std::make_optional<TDataFolderLock>(data);
    ASSERT_EQ(program->TryLock(), TDataFolderLock::TState::Locked);
    TAssistJob job;
    job.code = kAssistJobRestore;
    job.text3 = bak;
    job.text4 = data;
    QString error;
    ASSERT_TRUE(StartAssist(job, &error, 30000)) << error.toStdString();
    EXPECT_TRUE(RestoreMarked(data));
    EXPECT_EQ(DataFiles(data), current);
    program.reset();
    EXPECT_TRUE(WaitFor([&] { return JobOutcome(data) == QStringList{"OK|1"}; }, 60000))
        << JobOutcome(data).join(u' ').toStdString();
    EXPECT_TRUE(WaitFor([&] { return !RestoreMarked(data); }, 10000));
    EXPECT_EQ(ReadFile(data + "Config.db"), backedUp.value("Config.db"));
    for (const char* name : {"ORBALUME_ASSIST_QUIET", "ORBALUME_ASSIST_NO_RESTART"})
        qunsetenv(name);
}
