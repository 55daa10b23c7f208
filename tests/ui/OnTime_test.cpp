// The scheduler run as a user runs it, on the real clock: tasks act on their
// second, and an occurrence that passes while the computer sleeps is listed
// as missed, not carried out late. logind is a stand-in on a private bus
// that the program takes for the system bus.

#include "ProgramFiles.h"
#include "HyDataTable.h"
#include "HyDateTime.h"
#include "PrivateSessionBus.h"
#include "QtTestApp.h"
#include "WaitFor.h"
#include "TaskRecord.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

const TFormatSettings kFormat; // "yyyy/MM/dd hh:nn:ss"

struct DataFolder {
    QTemporaryDir dir;
    QString data = dir.path() + "/Quintor/Orbalume/";
    QString shared = dir.path() + "/Quintor/Share1.db";
    QString config = data + "Config.db";
    QString timers = data + "Timers.dat";
    QString power = dir.path() + "/power.log";

    std::unique_ptr<TDataTable> Settings() const {
        return LoadSettingsFile(config);
    }
    QString Handle() const {
        return InstanceHandle(shared);
    }
    // Tasks as the editor builds them.
    void WriteTasks(const std::vector<TTaskDraft>& drafts) const {
        auto table = CreateTaskTable(Settings()->Header(70).Text());
        for (const TTaskDraft& d : drafts) {
            const auto row = BuildTaskRow(d, kFormat);
            ASSERT_TRUE(row);
            AddTask(*table, *row);
        }
        table->SaveToFile(timers);
    }
};

struct Program {
    QProcess process;
    QByteArray output;
    Program(const DataFolder& folder, const QString& systemBus = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", folder.dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LANG", "en_US.UTF-8");
        env.insert("ORBALUME_POWER_DRYRUN", folder.power);
        if (!systemBus.isEmpty()) env.insert("DBUS_SYSTEM_BUS_ADDRESS", systemBus);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ORBALUME_EXE), {});
        process.waitForStarted(10000);
    }
    QString Output() {
        if (process.state() == QProcess::Running) process.waitForReadyRead(20);
        output += process.readAll();
        return QString::fromUtf8(output);
    }
    bool Terminate() {
        ::kill(pid_t(process.processId()), SIGCONT);
        process.terminate();
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit;
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// A first start makes the data folder; the settings then use the date
// format the tests write.
void Prepare(DataFolder& folder) {
    {
        Program first(folder);
        ASSERT_TRUE(WaitFor([&] { return !folder.Handle().isEmpty(); }, 20000));
        ASSERT_TRUE(first.Terminate());
    }
    auto s = folder.Settings();
    s->Header(30).SetText("yyyy/MM/dd");
    s->Header(31).SetText("/");
    s->Save(true);
    QFile::remove(folder.config + ".last-good");
    ASSERT_TRUE(QFile::copy(folder.config, folder.config + ".last-good"));
}

TTaskDraft Draft(int action, const QDateTime& start, const QString& content, int kind = 0) {
    TTaskDraft d;
    d.actionPosition = TaskActionPosition(action);
    d.startDate = start.date();
    d.startTime = start.time().toString("hh:mm:ss");
    d.kind = kind;
    d.effects = 0;
    d.content = content;
    d.cycleCount = 1;
    d.cycleUnit = CycleUnit::Minute;
    return d;
}

} // namespace

// Six programs due a second or two apart each write the moment they ran:
// every one within half a second after its time, none before it.
TEST(OnTime, TasksActWithinHalfASecondOfTheirTime) {
    DataFolder folder;
    Prepare(folder);
    const QDateTime first =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 8);
    std::vector<TTaskDraft> drafts;
    std::vector<QDateTime> due;
    for (int i = 0; i < 6; ++i) {
        due.push_back(first.addSecs(i + i / 2)); // 0, 1, 3, 4, 6, 7 s after the first
        const QString mark = folder.dir.filePath(QString("mark-%1").arg(i));
        drafts.push_back(Draft(TaskAction::RunProgram, due.back(),
                               QString("/bin/sh -c \"date +%s%N > %1\"").arg(mark)));
    }
    folder.WriteTasks(drafts);

    Program program(folder);
    QStringList lateness;
    for (int i = 0; i < 6; ++i) {
        const QString mark = folder.dir.filePath(QString("mark-%1").arg(i));
        ASSERT_TRUE(WaitFor(
            [&] {
                QFile f(mark);
                return f.open(QIODevice::ReadOnly) && f.readAll().trimmed().size() > 10;
            },
            40000))
            << "task " << i << " did not run; " << program.Output().toStdString();
        QFile f(mark);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const qint64 ranNs = f.readAll().trimmed().toLongLong();
        const qint64 lateMs = ranNs / 1000000 - due[size_t(i)].toMSecsSinceEpoch();
        lateness << QString::number(lateMs);
        EXPECT_GE(lateMs, 0) << "task " << i << " ran before its time";
        EXPECT_LE(lateMs, 500) << "task " << i;
    }
    std::cout << "lateness in ms: " << lateness.join(", ").toStdString() << std::endl;
    EXPECT_TRUE(program.Terminate());
}

// Asleep over a lock task's moment: on waking it is listed as missed and
// the lock is not carried out late (a cycle of one minute may be ten
// seconds late). The sleep is a stopped process between logind's two
// PrepareForSleep signals.
TEST(OnTime, TaskMissedWhileAsleepIsListedNotCarriedOut) {
    TestApp();
    PrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection logind = QDBusConnection::connectToBus(bus.address, "stand-in-logind");
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    const auto prepareForSleep = [&](bool start) {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << start;
        return logind.send(signal);
    };

    DataFolder folder;
    Prepare(folder);
    const QDateTime due = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 12);
    folder.WriteTasks({Draft(TaskAction::Lock, due, QString(), TaskKind::Cycle)});

    Program program(folder, bus.address);
    ASSERT_TRUE(WaitFor([&] { return !folder.Handle().isEmpty(); }, 10000));
    if (QDateTime::currentDateTime() > due.addSecs(-1))
        GTEST_SKIP() << "the program took too long to start on this machine";
    ASSERT_TRUE(prepareForSleep(true));
    ::kill(pid_t(program.process.processId()), SIGSTOP);
    // Asleep until the occurrence's ten seconds have passed.
    ASSERT_TRUE(WaitFor([&] { return QDateTime::currentDateTime() > due.addSecs(12); }, 30000));
    ::kill(pid_t(program.process.processId()), SIGCONT);
    ASSERT_TRUE(prepareForSleep(false));
    ASSERT_TRUE(WaitFor([&] { return program.Output().contains("Missed"); }, 15000))
        << program.Output().toStdString();
    const QString out = program.Output();
    EXPECT_TRUE(out.contains("Lock")) << out.toStdString();
    EXPECT_TRUE(out.contains(due.toString("yyyy/MM/dd hh:mm:ss"))) << out.toStdString();
    QFile power(folder.power);
    EXPECT_FALSE(power.open(QIODevice::ReadOnly) && power.readAll().contains("Lock"))
        << "a lock ten seconds past its window is not carried out";
    EXPECT_TRUE(program.Terminate());
}
