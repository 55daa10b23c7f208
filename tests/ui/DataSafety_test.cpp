// The program run as a user runs it, on prepared data folders: damaged
// files, an unreadable task row before a due task, a disk that refuses
// writes, a stopped first instance and a loose umask.

#include "ProgramFiles.h"
#include "CommandPort.h"
#include "HyDataTable.h"
#include "HyDateTime.h"
#include "TaskRecord.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const TFormatSettings kFormat; // "yyyy/MM/dd hh:nn:ss"

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (condition()) return true;
        QThread::msleep(100);
    }
    return condition();
}

// A data folder under a temporary APPDATA, and the program run on it.
struct DataFolder {
    QTemporaryDir dir;
    QString data = dir.path() + "/Quintor/Orbalume/";
    QString shared = dir.path() + "/Quintor/Share1.db";
    QString config = data + "Config.db";
    QString timers = data + "Timers.dat";
    QString power = dir.path() + "/power.log";

    // Settings as read by the program; the date format is set to the one the
    // tests write.
    std::unique_ptr<TDataTable> Settings() const {
        return LoadSettingsFile(config);
    }
    QString Key() const { return Settings()->Header(70).Text(); }
    QString Handle() const {
        return InstanceHandle(shared);
    }
    // The task file: one row per (action, start, content, effects).
    struct Task {
        int action;
        QString start;
        QString content;
        int effects;
    };
    void WriteTasks(const std::vector<Task>& tasks) const {
        auto table = CreateTaskTable(Key());
        for (const Task& t : tasks) {
            TTaskDraft d;
            d.actionPosition = TaskActionPosition(t.action);
            const TDateTime start = StrToDateTime(t.start, kFormat);
            d.startDate = DateOfDateTime(start);
            d.startTime = FormatDateTime(QStringLiteral("hh:nn:ss"), start, kFormat);
            d.effects = t.effects;
            d.content = t.content;
            const auto row = BuildTaskRow(d, kFormat);
            ASSERT_TRUE(row);
            AddTask(*table, *row);
        }
        table->SaveToFile(timers);
    }
    std::unique_ptr<TDataTable> Tasks(const QString& file) const {
        auto table = CreateTaskTable(Key());
        table->LoadFromFile(file);
        return table;
    }
    QStringList Entries(const QString& pattern) const {
        return QDir(data).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
    }
};

struct Program {
    QProcess process;
    QByteArray errors;
    explicit Program(const DataFolder& folder, std::function<void()> childSetup = nullptr) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", folder.dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LANG", "en_US.UTF-8");
        env.insert("ORBALUME_POWER_DRYRUN", folder.power);
        process.setProcessEnvironment(env);
        if (childSetup) process.setChildProcessModifier(childSetup);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ORBALUME_EXE), {});
        process.waitForStarted(10000);
    }
    // What the program wrote to its error output so far.
    QString Errors() {
        if (process.state() == QProcess::Running) process.waitForReadyRead(50);
        errors += process.readAll();
        return QString::fromUtf8(errors);
    }
    bool Terminate() {
        process.terminate();
        const bool ended =
            process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit;
        Errors();
        return ended;
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// A first start made the data folder; the settings then use the date format
// the tests write.
void Prepare(DataFolder& folder) {
    {
        Program first(folder);
        ASSERT_TRUE(WaitFor([&] { return !folder.Handle().isEmpty(); }, 15000));
        ASSERT_TRUE(first.Terminate());
    }
    auto s = folder.Settings();
    s->Header(30).SetText("yyyy/MM/dd");
    s->Header(31).SetText("/");
    s->Save(true);
    QFile::remove(folder.config + ".last-good");
    ASSERT_TRUE(QFile::copy(folder.config, folder.config + ".last-good"));
}

QString Ago(int seconds) {
    return QDateTime::currentDateTime().addSecs(-seconds).toString("yyyy/MM/dd hh:mm:ss");
}

QString InAYear(int n) {
    return QDateTime::currentDateTime().addYears(1).addSecs(n * 60).toString("yyyy/MM/dd hh:mm:ss");
}

} // namespace

// One flipped bit in the settings file: the last good copy keeps the
// data-file key, so every task is still there; the damaged file is kept.
TEST(DataSafety, FlippedBitInTheSettingsKeepsTheTasks) {
    DataFolder folder;
    Prepare(folder);
    folder.WriteTasks({{TaskAction::Remind, InAYear(1), "keep me", EffectWindow},
                       {TaskAction::Remind, InAYear(2), "and me", EffectWindow}});
    QByteArray bytes = ReadAll(folder.config);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x04);
    WriteAll(folder.config, bytes);

    Program program(folder);
    ASSERT_TRUE(WaitFor([&] { return program.Errors().contains("last good copy"); }, 15000))
        << program.Errors().toStdString();
    QThread::msleep(3500); // a task pass
    ASSERT_TRUE(program.Terminate());
    EXPECT_EQ(folder.Entries("Config.db.damaged-*").size(), 1);
    EXPECT_TRUE(folder.Entries("Timers.dat.damaged-*").isEmpty());
    const auto tasks = folder.Tasks(folder.timers);
    ASSERT_EQ(tasks->RowCount(), 2);
    EXPECT_EQ(tasks->Rows(0)->Cells(TaskCol::Content).Text(), "keep me");
}

// The task file cut in half: the whole rows before the cut stay, the cut
// file is kept aside under its own name, the user is told once.
TEST(DataSafety, TaskFileCutInHalfKeepsItsFirstRows) {
    DataFolder folder;
    Prepare(folder);
    std::vector<DataFolder::Task> tasks;
    for (int i = 0; i < 10; ++i)
        tasks.push_back({TaskAction::Remind, InAYear(i), QString("task %1").arg(i), EffectWindow});
    folder.WriteTasks(tasks);
    const QByteArray whole = ReadAll(folder.timers);
    WriteAll(folder.timers, whole.left(whole.size() / 2));

    Program program(folder);
    ASSERT_TRUE(WaitFor([&] { return program.Errors().contains("Timers.dat"); }, 15000));
    QThread::msleep(3500);
    ASSERT_TRUE(program.Terminate());
    EXPECT_EQ(program.Errors().count("is damaged"), 1) << program.Errors().toStdString();
    const QStringList aside = folder.Entries("Timers.dat.damaged-*");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadAll(folder.data + aside[0]), whole.left(whole.size() / 2));
    const auto kept = folder.Tasks(folder.timers);
    EXPECT_GE(kept->RowCount(), 3);
    EXPECT_LT(kept->RowCount(), 10);
    for (int i = 0; i < kept->RowCount(); ++i)
        EXPECT_EQ(kept->Rows(i)->Cells(TaskCol::Content).Text(), QString("task %1").arg(i));
}

// A row with "garbage" as its start stands before a due shutdown: the
// shutdown still runs (once), the bad row is told once and stays.
TEST(DataSafety, GarbageRowDoesNotStopTheTasksAfterIt) {
    DataFolder folder;
    Prepare(folder);
    folder.WriteTasks({{TaskAction::Remind, InAYear(1), "bad", EffectWindow},
                       {TaskAction::ShutDown, Ago(60), "", 0}});
    {
        auto tasks = folder.Tasks(folder.timers);
        tasks->Rows(0)->Cells(TaskCol::Start).SetText("garbage");
        tasks->Save(true);
    }
    Program program(folder);
    ASSERT_TRUE(WaitFor([&] { return ReadAll(folder.power).contains("PowerOff"); }, 15000))
        << program.Errors().toStdString();
    QThread::msleep(6500); // two more passes
    ASSERT_TRUE(program.Terminate());
    EXPECT_EQ(ReadAll(folder.power).count("PowerOff"), 1);
    EXPECT_EQ(program.Errors().count("Row 1 of the task list"), 1)
        << program.Errors().toStdString();
    const auto tasks = folder.Tasks(folder.timers);
    ASSERT_EQ(tasks->RowCount(), 2);
    EXPECT_EQ(tasks->Rows(0)->Cells(TaskCol::Start).Text(), "garbage");
    EXPECT_EQ(tasks->Rows(1)->Cells(TaskCol::State).Text(), "2");
}

// A disk that refuses every write (a file-size limit: the writes fail as on
// a full disk): the shutdown task's new state cannot be stored, so the
// shutdown is not carried out and the user is told why. With the disk back,
// the task runs exactly once.
TEST(DataSafety, NoShutdownWhileTheTaskStateCannotBeSaved) {
    DataFolder folder;
    Prepare(folder);
    // (A long text makes the task file larger than the limit below, which
    // still lets the small lock file be written.)
    folder.WriteTasks({{TaskAction::ShutDown, Ago(60), QString(400, u'x'), 0}});
    {
        Program full(folder, [] {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {
                200, 200
            };
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        ASSERT_TRUE(WaitFor([&] { return full.Errors().contains("was not carried out"); }, 15000))
            << full.Errors().toStdString();
        QThread::msleep(3500);
        ASSERT_TRUE(full.Terminate());
        EXPECT_EQ(full.Errors().count("Timers.dat\" could not be saved"), 1)
            << full.Errors().toStdString();
        EXPECT_FALSE(ReadAll(folder.power).contains("PowerOff"));
    }
    for (int run = 0; run < 2; ++run) {
        Program again(folder);
        ASSERT_TRUE(WaitFor([&] { return !folder.Handle().isEmpty(); }, 15000));
        QThread::msleep(4000);
        ASSERT_TRUE(again.Terminate());
        EXPECT_EQ(ReadAll(folder.power).count("PowerOff"), 1) << "run " << run;
    }
}

// A stopped first instance: a second start never runs as an instance and
// never takes the handle; it gives up within about ten seconds, says so and
// ends. A first instance that died leaves a lock the next start takes over.
TEST(DataSafety, StoppedFirstInstanceIsNeverDoubled) {
    DataFolder folder;
    Program first(folder);
    ASSERT_TRUE(WaitFor([&] { return !folder.Handle().isEmpty(); }, 15000));
    const QString handle = folder.Handle();
    ASSERT_EQ(::kill(pid_t(first.process.processId()), SIGSTOP), 0);

    QElapsedTimer timer;
    timer.start();
    Program second(folder);
    ASSERT_TRUE(WaitFor([&] { return second.Errors().contains("not responding"); }, 20000));
    const qint64 gaveUp = timer.elapsed();
    EXPECT_GE(gaveUp, 9000);
    EXPECT_LT(gaveUp, 15000);
    EXPECT_EQ(folder.Handle(), handle);
    ASSERT_TRUE(second.process.waitForFinished(30000));
    EXPECT_EQ(second.process.exitCode(), 2);
    EXPECT_EQ(folder.Handle(), handle);

    // Running again, the first takes a new start over at once.
    ASSERT_EQ(::kill(pid_t(first.process.processId()), SIGCONT), 0);
    Program third(folder);
    ASSERT_TRUE(third.process.waitForFinished(10000));
    EXPECT_EQ(third.process.exitCode(), 0);

    // Killed without a chance to clean up: its lock is taken over.
    first.process.kill();
    first.process.waitForFinished(5000);
    Program fourth(folder);
    ASSERT_TRUE(WaitFor([&] { return folder.Handle() != handle; }, 15000));
    EXPECT_EQ(fourth.process.state(), QProcess::Running);
}

// Started with umask 022: the folders are 0700 and the data files 0600, also
// those an earlier version left readable; leftovers of cut-off saves go.
TEST(DataSafety, DataFilesArePrivateWhateverTheUmask) {
    DataFolder folder;
    Prepare(folder);
    folder.WriteTasks({{TaskAction::Remind, InAYear(1), "private", EffectWindow}});
    for (const QString& path : {folder.config, folder.timers, folder.shared})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.data).constData(), 0755), 0);
    WriteAll(folder.data + "Timers.dat.saving-Ab12Cd", "half a save");
    const QString keep = folder.data + "notes.saving-old.txt";
    WriteAll(keep, "not ours");

    Program program(folder, [] { ::umask(022); });
    ASSERT_TRUE(WaitFor([&] { return !folder.Handle().isEmpty(); }, 15000));
    QThread::msleep(1000);
    ASSERT_TRUE(program.Terminate());
    const auto mode = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return int(st.st_mode & 0777);
    };
    for (const QString& folderPath :
         {folder.dir.path() + "/Quintor", folder.data, folder.data + "Temp", folder.data + "Media",
          folder.data + "Media/Timer"})
        EXPECT_EQ(mode(folderPath), 0700) << folderPath.toStdString();
    // The alarm sounds seeded from the program folder.
    const QStringList sounds = QDir(folder.data + "Media/Timer").entryList(QDir::Files);
    EXPECT_FALSE(sounds.isEmpty());
    for (const QString& sound : sounds)
        EXPECT_EQ(mode(folder.data + "Media/Timer/" + sound), 0600) << sound.toStdString();
    for (const QString& file :
         {folder.config, folder.config + ".last-good", folder.timers, folder.shared})
        EXPECT_EQ(mode(file), 0600) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.data + "Timers.dat.saving-Ab12Cd"));
    EXPECT_TRUE(QFileInfo::exists(keep));
}
