// "orbalume task ..." run as a user runs it from a shell: on a data folder
// whose program is not running (the command edits the task file under the
// folder's lock), with the program running on the session bus (the change
// is handed to it), and with a program running that cannot be reached.

#include "ProgramFiles.h"
#include "HyDataTable.h"
#include "MusicLibrary.h"
#include "PrivateSessionBus.h"
#include "QtTestApp.h"
#include "WaitFor.h"
#include "TaskRecord.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>

namespace {

// Drives the built orbalume executable as a child process with the task subcommand, then checks
// its exit code, its output and the task file it leaves. DataFolder gives each test its own
// temporary APPDATA and runtime folder and builds the environment every child starts with. A
// command and a Program started from the same DataFolder therefore share one data folder, and one
// private session bus when busAddress is set. Tests that need the running program start Program,
// wait until its bus name appears on a watcher connection, and only then run commands. Helpers
// near the end read /proc to find the wake helper child and the alarm it holds.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Exit code, standard output and standard error of one command; exitCode stays -1 when the command
// timed out or did not exit normally.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// One temporary APPDATA tree per test. The path strings are built from dir.path() in their
// initialisers, so dir must stay declared before them.
struct DataFolder {
    QTemporaryDir dir;
    QTemporaryDir runtime; // an XDG_RUNTIME_DIR without a bus
    QString data = dir.path() + "/Quintor/Orbalume/";
    QString shared = dir.path() + "/Quintor/Share1.db";
    QString timers = data + "Timers.dat";
    QString busAddress; // empty: no session bus
    QString language = "en_US.UTF-8";

    // Starts from the caller's environment and overrides every variable the tests rely on: data
    // folder, display platform, locale, runtime folder and a power log inside the temporary
    // folder.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LC_ALL", language);
        env.insert("LANG", language);
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("ORBALUME_POWER_DRYRUN", dir.path() + "/power.log");
        // Removing the variable, rather than setting it empty, keeps the child from inheriting the
        // tester's own session bus address.
        if (busAddress.isEmpty())
            env.remove("DBUS_SESSION_BUS_ADDRESS");
        else
            env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        return env;
    }
    // Runs "orbalume task" with the given arguments and waits up to 60 s. A command that hangs is
    // killed and reported as the default Result: exit -1 and empty output.
    Result Task(const QStringList& arguments) const {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(QStringLiteral(ORBALUME_EXE), QStringList{"task"} + arguments);
        Result r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        // A crash or kill counts as -1, so it never matches an expected 0, 1 or 2.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // The check here is EXPECT, not ASSERT. On a failing command the test goes on with the empty
    // array that QJsonDocument gives for output it cannot parse.
    QJsonArray List() const {
        const Result r = Task({"list", "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }
    // Whatever InstanceHandle reads from the shared file; the tests take a non-empty value as a
    // running program having claimed the folder.
    QString Handle() const {
        return InstanceHandle(shared);
    }
};

// The program itself, started with no arguments in the folder's environment; merged channels keep
// its output in one stream.
struct Program {
    QProcess process;
    explicit Program(const DataFolder& folder) {
        process.setProcessEnvironment(folder.Environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ORBALUME_EXE), {});
        process.waitForStarted(10000);
    }
    // Sends SIGTERM and reports whether the program ended by itself within 20 s; false means it
    // hung or crashed on the way out.
    bool Terminate() {
        process.terminate();
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit;
    }
    // Kills a program that a failed assertion left running, so no child outlives its test and its
    // temporary folder.
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// A calendar of one entry a task holds and one it cannot.
void WriteCalendar(const QString& path) {
    // The text is written in CRLF lines, as iCalendar has it. The second event's BYSETPOS rule is
    // the entry the tests expect to be skipped, so each import adds at most one task and reports
    // one skip.
    QFile f(path);
    // ASSERT_TRUE in a void helper only returns from the helper; the calling test carries on and
    // fails later, at the import.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
            "BEGIN:VEVENT\r\nUID:dentist@example\r\nDTSTAMP:20270101T000000Z\r\n"
            "DTSTART:20350301T100000\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:odd@example\r\nDTSTAMP:20270101T000000Z\r\n"
            "DTSTART:20350301T100000\r\nSUMMARY:Odd rule\r\n"
            "RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=1\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
}

// Everything about a run in one line, streamed after checks so a failure shows what the command
// said.
std::string Show(const Result& r) {
    return QString("exit %1, out '%2', err '%3'").arg(r.exitCode).arg(r.out, r.err).toStdString();
}

} // namespace

// Uses one folder and never runs the program, so each command locks and edits Timers.dat itself.
TEST(TaskCommand, AddListSwitchRemoveWhileTheProgramIsNotRunning) {
    DataFolder folder;
    // A first command on a folder no program ever used makes it.
    Result r = folder.Task({"add", "remind", "Tea is ready", "--at", "+20m"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    // Only the new task's number is printed, so a script can use it.
    EXPECT_EQ(r.out, "1\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.timers).constData(), &info), 0);
    // The task file is created readable and writable by its owner alone: mode bits 0600, no group
    // or other access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    r = folder.Task({"add", "shutdown", "--at", "2030-01-02 23:00", "--repeat", "mon,wed,fri",
                     "--until", "2031-01-01 00:00", "--no-window"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_EQ(r.out, "2\n");

    QJsonArray list = folder.List();
    ASSERT_EQ(list.size(), 2);
    QJsonObject tea = list[0].toObject();
    EXPECT_EQ(tea["number"].toInt(), 1);
    EXPECT_EQ(tea["action"].toString(), "remind");
    EXPECT_EQ(tea["text"].toString(), "Tea is ready");
    EXPECT_EQ(tea["repeat"].toString(), "once");
    EXPECT_EQ(tea["state"].toString(), "active");
    const QDateTime start = QDateTime::fromString(tea["start"].toString(), "yyyy-MM-dd HH:mm:ss");
    // +20m gives a start about 1200 seconds from now; the 60 s slack covers the time between the
    // command and this check.
    EXPECT_NEAR(QDateTime::currentDateTime().secsTo(start), 1200, 60);
    // A once task that has not fired yet runs next at its start.
    EXPECT_EQ(tea["next"].toString(), tea["start"].toString());
    const QJsonObject power = list[1].toObject();
    EXPECT_EQ(power["days"].toArray(), QJsonArray({"mon", "wed", "fri"}));
    EXPECT_EQ(power["until"].toString(), "2031-01-01 00:00:00");
    EXPECT_EQ(power["next"].toString(), "2030-01-02 23:00:00"); // a Wednesday

    // Bad input: exit 2, one line naming what is wrong, the file untouched.
    const QByteArray before = ReadAll(folder.timers);
    // Each refused command must exit 2, print its reason as the first line of stderr and write
    // nothing to stdout. The equal-task case reuses tea's start, so it matches task 1 in action,
    // text and start.
    const struct {
        QStringList arguments;
        const char* line;
    } bad[] = {
        {{"add", "remind", "x", "--at", "2027-02-30 08:00"},
         "orbalume task: '2027-02-30' is no date"},
        {{"add", "remind", "x", "--at", "+1h", "--repeat", "every 0 minutes"},
         "orbalume task: 'every 0 minutes': the count must be at least 1"},
        {{"add", "remind", "x", "--at", "+1h", "--repeat", "bimonthly"},
         "orbalume task: unknown repeat rule 'bimonthly'"},
        {{"add", "teleport", "--at", "+1h"}, "orbalume task: unknown action 'teleport'"},
        {{"add", "remind", "Tea is ready", "--at", tea["start"].toString()},
         "orbalume task: an equal task exists"},
        {{"remove", "9"}, "orbalume task: there is no task number 9"},
    };
    for (const auto& b : bad) {
        r = folder.Task(b.arguments);
        EXPECT_EQ(r.exitCode, 2) << Show(r);
        // startsWith lets further lines follow the reason on stderr.
        EXPECT_TRUE(r.err.startsWith(QString(b.line) + "\n")) << Show(r);
        EXPECT_TRUE(r.out.isEmpty());
    }
    // ReadAll gives an empty array for a missing file, so this also catches a refusal that removed
    // the file.
    EXPECT_EQ(ReadAll(folder.timers), before);

    // disable and enable only switch the state shown in the listing; the task keeps number 1.
    r = folder.Task({"disable", "1"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_EQ(folder.List()[0].toObject()["state"].toString(), "stopped");
    r = folder.Task({"enable", "1"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_EQ(folder.List()[0].toObject()["state"].toString(), "active");
    r = folder.Task({"remove", "1"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    list = folder.List();
    // After task 1 is removed, the remaining task keeps number 2; numbers are not shifted down.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject()["number"].toInt(), 2);

    // Calendar files: imported once, exported, and refused when not one.
    const QString ics = folder.dir.filePath("in.ics");
    WriteCalendar(ics);
    r = folder.Task({"import", ics});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    // Task 1 was removed and task 2 remains, yet the import is numbered 3. startsWith is used
    // because a line for the skipped BYSETPOS entry follows.
    EXPECT_TRUE(r.out.startsWith("added 3: Dentist\n")) << Show(r);
    r = folder.Task({"import", ics});
    // The second import finds Dentist already imported and adds nothing.
    EXPECT_TRUE(r.out.startsWith("imported before: Dentist\n")) << Show(r);
    r = folder.Task({"export", folder.dir.filePath("out.ics")});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    // Tasks 2 and 3 are exported, and the imported entry keeps its UID in the written file.
    EXPECT_EQ(r.out, QString("2 tasks written to %1\n").arg(folder.dir.filePath("out.ics")));
    EXPECT_TRUE(ReadAll(folder.dir.filePath("out.ics")).contains("UID:dentist@example"));
    // The task file is not iCalendar text, so importing it is refused with exit 2, like other bad
    // input.
    r = folder.Task({"import", folder.timers});
    EXPECT_EQ(r.exitCode, 2) << Show(r);
    EXPECT_EQ(r.err, QString("orbalume task: '%1' is no iCalendar file\n").arg(folder.timers));
    r = folder.Task({"import", folder.dir.filePath("missing.ics")});
    EXPECT_EQ(r.exitCode, 2) << Show(r);
    // A path that cannot be written fails with exit 1, kept apart from the 2 of bad input.
    r = folder.Task({"export", folder.dir.filePath("no/such/folder/out.ics")});
    EXPECT_EQ(r.exitCode, 1) << Show(r);
    // Removing the imported task leaves only task 2 for the column listing.
    ASSERT_EQ(folder.Task({"remove", "3"}).exitCode, 0);

    // The plain listing, in columns.
    r = folder.Task({"list"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    // SkipEmptyParts drops the empty piece after the last newline, so two lines mean a header and
    // one row.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("No.")) << r.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("2 ")) << r.out.toStdString();
    EXPECT_TRUE(lines[1].contains("shutdown")) << r.out.toStdString();
}

TEST(TaskCommand, BothLanguagesAndTheFilesErrors) {
    // Messages follow LC_ALL and LANG from the environment: the same bad date gives the Chinese
    // text under zh_CN, and the help text switches with the locale.
    DataFolder folder;
    folder.language = "zh_CN.UTF-8";
    Result r = folder.Task({"add", "remind", "x", "--at", "2027-02-30 08:00"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith("orbalume task：“2027-02-30”不是有效的日期\n")) << Show(r);
    r = folder.Task({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("用法：orbalume task")) << Show(r);
    folder.language = "en_US.UTF-8";
    r = folder.Task({"--help"});
    EXPECT_TRUE(r.out.startsWith("Usage: orbalume task")) << Show(r);

    // A task file that cannot be read is never written over: as the program
    // does, the command sets it aside whole, says so and goes on.
    ASSERT_EQ(folder.Task({"add", "remind", "x", "--at", "+1h"}).exitCode, 0);
    ASSERT_TRUE(QFile::remove(folder.timers));
    // A folder with an entry in it takes the file's place, so it can neither be read as a task
    // file nor simply replaced.
    ASSERT_TRUE(QDir().mkpath(folder.timers + "/inside"));
    // The command still adds the task with exit 0 and names Timers.dat on stderr as its warning.
    r = folder.Task({"add", "remind", "y", "--at", "+1h"});
    EXPECT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_TRUE(r.err.contains("Timers.dat")) << Show(r);
    const QStringList aside =
        QDir(folder.data).entryList({"Timers.dat.damaged-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    // Exactly one Timers.dat.damaged-* folder appears, and the entry inside is moved along with
    // it, not deleted.
    ASSERT_EQ(aside.size(), 1) << Show(r);
    EXPECT_TRUE(QFileInfo(folder.data + aside[0] + "/inside").isDir());
}

// With the program running on the session bus the command hands the change
// over: the program writes its own file and lists the task at once.
TEST(TaskCommand, HandsTheChangeToTheRunningProgram) {
    TestApp();
    PrivateBus bus;
    // Skipped when PrivateBus could not start a daemon and has no address.
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    DataFolder folder;
    folder.busAddress = bus.address;
    Program program(folder);
    // A connection of the test's own, named so it can be closed at the end.
    QDBusConnection watcher = QDBusConnection::connectToBus(bus.address, "task-command-watcher");
    // The program's name appearing on the private bus, polled for up to 30 s, marks it ready to
    // take commands.
    ASSERT_TRUE(WaitFor(
        [&] {
            return watcher.interface()
                ->isServiceRegistered("example.quintor_soft.Orbalume")
                .value();
        },
        30000));

    Result r = folder.Task({"add", "remind", "From the shell", "--at", "+2h", "--repeat", "daily"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_EQ(r.out, "1\n");
    // The running program wrote it.
    ASSERT_TRUE(WaitFor([&] { return ReadAll(folder.timers).size() > 0; }, 10000));
    QJsonArray list = folder.List();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject()["text"].toString(), "From the shell");
    EXPECT_EQ(list[0].toObject()["repeat"].toString(), "daily");

    // Refusals come back as they do without the program: exit 2 with the same message.
    r = folder.Task({"add", "remind", "x", "--at", "+1h", "--repeat", "every 0 minutes"});
    EXPECT_EQ(r.exitCode, 2) << Show(r);
    r = folder.Task({"enable", "5"});
    EXPECT_EQ(r.exitCode, 2) << Show(r);
    EXPECT_EQ(r.err, "orbalume task: there is no task number 5\n");
    // A calendar file handed over: imported once, whatever the repeats.
    const QString ics = folder.dir.filePath("in.ics");
    WriteCalendar(ics);
    r = folder.Task({"import", ics});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    // Through the program the output is exact: the new task is number 2, and the BYSETPOS entry is
    // reported as skipped on stdout while the exit is still 0.
    EXPECT_EQ(r.out, "added 2: Dentist\nskipped 'Odd rule': BYSETPOS cannot be held by a task\n");
    r = folder.Task({"import", ics});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    // The skip is reported again on each import, while Dentist is found as imported before.
    EXPECT_EQ(r.out, "imported before: Dentist\nskipped 'Odd rule': BYSETPOS cannot be held by a "
                     "task\n");
    // After both imports only task 1 and the Dentist task exist.
    EXPECT_EQ(folder.List().size(), 2);

    r = folder.Task({"remove", "1"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    r = folder.Task({"remove", "2"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_TRUE(folder.List().isEmpty());

    // The program's own task file holds what the commands did.
    EXPECT_TRUE(program.Terminate());
    // With the program gone, the command reads the file itself; an empty array shows the removals
    // reached the file the program wrote.
    r = folder.Task({"list", "--json"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 0);
    // A named connection stays open until it is closed by name; dropping the QDBusConnection
    // object does not end it.
    QDBusConnection::disconnectFromBus("task-command-watcher");
}

// The process whose parent is `parent` and whose name is `name`; 0 for none.
qint64 ChildNamed(qint64 parent, const QString& name) {
    // Scans every numeric entry of /proc and reads its stat line, which has the form pid (comm)
    // state ppid. Processes that end during the scan fail to open and are skipped.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // comm may itself hold ')' or spaces, so the last ')' is taken as its end.
        const qsizetype close = text.lastIndexOf(u')');
        const QString comm = text.mid(text.indexOf(u'(') + 1, close - text.indexOf(u'(') - 1);
        // For the line "4321 (orbalume-wake) S 1000 ...", mid(close + 2) starts at S, and section
        // 1 of that space-split rest is 1000, the parent.
        const qint64 ppid = text.mid(close + 2).section(u' ', 1, 1).toLongLong();
        if (ppid == parent && comm == name) return pid;
    }
    return 0;
}

// The moment left on a process's alarm that wakes from suspend (clock 8),
// as the kernel shows it; empty when it holds none.
QString WakeAlarmValue(qint64 pid) {
    // Reads each open descriptor's fdinfo. A timer descriptor lists its clockid and an it_value
    // line, so the first one with clockid 8 is taken and its it_value line returned whole.
    const QDir fds(QString("/proc/%1/fdinfo").arg(pid));
    for (const QString& fd : fds.entryList(QDir::Files)) {
        QFile file(fds.filePath(fd));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromLatin1(file.readAll());
        // \b keeps clock ids such as 80 from matching.
        if (!text.contains(QRegularExpression("clockid:\\s*8\\b"))) continue;
        // The text from it_value: to the end of that line, such as "it_value: (0, 0)" for a timer
        // that is not armed.
        return text.mid(text.indexOf("it_value:")).section(u'\n', 0, 0);
    }
    return QString();
}

// "--wake" from the shell: the running program has its wake helper hold an
// alarm on CLOCK_REALTIME_ALARM for the task, and disarm it when the task is
// removed. The program itself holds no such alarm.
TEST(TaskCommand, WakeTaskArmsTheHelpersAlarmAndRemovalDisarmsIt) {
    {
        // Runs the helper on its own first. A first line other than READY skips the test and is
        // shown as the reason.
        QProcess probe;
        probe.start(QFileInfo(QStringLiteral(ORBALUME_EXE)).absolutePath() + "/orbalume-wake");
        ASSERT_TRUE(probe.waitForStarted(5000));
        probe.waitForReadyRead(5000);
        const QByteArray first = probe.readLine().trimmed();
        probe.closeWriteChannel();
        probe.waitForFinished(5000);
        if (first != "READY") GTEST_SKIP() << "no right to wake the computer here: " << first.data();
    }
    TestApp();
    PrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    DataFolder folder;
    folder.busAddress = bus.address;
    Program program(folder);
    QDBusConnection watcher = QDBusConnection::connectToBus(bus.address, "task-command-wake");
    ASSERT_TRUE(WaitFor(
        [&] {
            return watcher.interface()
                ->isServiceRegistered("example.quintor_soft.Orbalume")
                .value();
        },
        30000));
    // The program's pid is the parent under which the helper is looked for.
    const qint64 pid = program.process.processId();
    Result r = folder.Task({"add", "remind", "Wake up", "--at", "+3h", "--wake"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    qint64 helper = 0;
    // The helper's pid is polled for, since it may appear after the command returns; the lambda
    // stores it for the checks below.
    ASSERT_TRUE(WaitFor([&] { return (helper = ChildNamed(pid, "orbalume-wake")) > 0; }, 15000));
    // Armed means a clock 8 timer whose it_value is not (0, 0).
    ASSERT_TRUE(WaitFor([&] { return !WakeAlarmValue(helper).isEmpty() &&
                                     WakeAlarmValue(helper) != "it_value: (0, 0)"; },
                        15000))
        << WakeAlarmValue(helper).toStdString();
    // Checked in the program's own descriptors: only the helper holds the alarm.
    EXPECT_TRUE(WakeAlarmValue(pid).isEmpty()) << "the program holds no wake alarm itself";

    r = folder.Task({"remove", "1"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    // After removal, the helper's timer reads it_value (0, 0), which means it is disarmed.
    EXPECT_TRUE(WaitFor([&] { return WakeAlarmValue(helper) == "it_value: (0, 0)"; }, 15000))
        << WakeAlarmValue(helper).toStdString();
    EXPECT_TRUE(program.Terminate());
    QDBusConnection::disconnectFromBus("task-command-wake");
}

// A program on the bus that has stopped answering: the command gives up
// with the reason rather than write the file beside it.
TEST(TaskCommand, RefusesWhenTheProgramOnTheBusHangs) {
    TestApp();
    PrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    DataFolder folder;
    folder.busAddress = bus.address;
    // Added before the program starts, so the command writes the file itself.
    ASSERT_EQ(folder.Task({"add", "remind", "Kept", "--at", "+1h"}).exitCode, 0);
    Program program(folder);
    QDBusConnection watcher = QDBusConnection::connectToBus(bus.address, "task-command-hang");
    ASSERT_TRUE(WaitFor(
        [&] {
            return watcher.interface()
                ->isServiceRegistered("example.quintor_soft.Orbalume")
                .value();
        },
        30000));
    ::kill(pid_t(program.process.processId()), SIGSTOP);
    // Runs while SIGSTOP holds the program: it still owns its bus name but cannot reply. SIGCONT
    // right after lets Terminate end it normally.
    const Result r = folder.Task({"add", "remind", "Lost", "--at", "+1h"});
    ::kill(pid_t(program.process.processId()), SIGCONT);
    // Exit 1, not 2: the input was fine, but the program did not answer.
    EXPECT_EQ(r.exitCode, 1) << Show(r);
    EXPECT_EQ(r.err, "orbalume task: the program is running but does not answer, nothing was "
                     "changed\n");
    EXPECT_TRUE(program.Terminate());
    // With no bus address, the listing command has no bus to look on. A list holding only Kept
    // shows that Lost reached neither the program nor the file.
    folder.busAddress.clear();
    const QJsonArray list = folder.List();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject()["text"].toString(), "Kept");
    QDBusConnection::disconnectFromBus("task-command-hang");
}

// A program that holds the folder but is not on a bus the command reaches:
// never a second writer.
TEST(TaskCommand, RefusesWhenTheRunningProgramCannotBeReached) {
    DataFolder folder;
    ASSERT_EQ(folder.Task({"add", "remind", "Kept", "--at", "+1h"}).exitCode, 0);
    // No bus address is set: the program runs, but the command has no bus to reach it on.
    Program program(folder);
    // Handle turns non-empty once the program has recorded itself in the shared file, taken as the
    // sign that the folder is held.
    ASSERT_TRUE(WaitFor([&] { return !folder.Handle().isEmpty(); }, 30000));
    // Refused with the same message as a hung program, exit 1.
    const Result r = folder.Task({"add", "remind", "Lost", "--at", "+1h"});
    EXPECT_EQ(r.exitCode, 1) << Show(r);
    EXPECT_EQ(r.err, "orbalume task: the program is running but does not answer, nothing was "
                     "changed\n");
    // The program may write its file on its way out (the file is encrypted
    // afresh each time): what it holds is its own task alone.
    EXPECT_TRUE(program.Terminate());
    // Only Kept remains after the program ends, which shows the command wrote nothing beside it.
    const QJsonArray list = folder.List();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject()["text"].toString(), "Kept");
}

// A music task names a song of the library by its title (any letter case)
// or by category and row; the row holds the song as the music page sets it.
TEST(TaskCommand, MusicTasksNameSongsOfTheLibrary) {
    DataFolder folder;
    ASSERT_EQ(folder.Task({"list"}).exitCode, 0); // makes the folder and its key
    // The key for the music library and the task table is the text of header 70 in Config.db,
    // which the earlier list command created.
    TDataTable settings;
    settings.CheckBytes = true;
    settings.LoadFromFile(folder.data + "Config.db");
    TMusicLibraryConfig config;
    config.dataFolder = folder.data;
    config.dataFileKey = settings.Header(70).Text();
    // Every message text is empty, so the library produces no messages here.
    config.msgText = [](int, int) { return QString(); };
    {
        // The library is destroyed at the end of this block, after SaveAll and before any command
        // reads the songs.
        TMusicLibrary library(config);
        library.LoadLibrary();
        // Both songs go into category 2, which the command names as the 2 in 2/0.
        TDataTable* songs = library.EnsureSongs(2);
        ASSERT_TRUE(songs);
        // Rain becomes row 0 and Morning Song row 1 of category 2.
        for (const char* title : {"Rain", "Morning Song"}) {
            auto row = std::make_unique<TRow>();
            // Every row gets kSongCellCount cells; only the zero, title and path cells are filled.
            QStringList cells(kSongCellCount);
            cells[scZero] = "0";
            cells[scTitle] = title;
            cells[scPath] = QString("/music/%1.mp3").arg(title);
            for (const QString& cell : cells) row->Add(cell);
            songs->AddRow(std::move(row));
        }
        ASSERT_TRUE(library.SaveAll()) << library.LastError().toStdString();
    }
    // The title match ignores letter case: "morning song" finds Morning Song.
    Result r = folder.Task({"add", "music", "morning song", "--at", "+1h"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    // 2/0 means category 2, row 0, which is Rain.
    r = folder.Task({"add", "music", "2/0", "--at", "+2h", "--repeat", "daily"});
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    const QJsonArray list = folder.List();
    ASSERT_EQ(list.size(), 2);
    // Each task's text is the song's title, whichever way the song was named.
    EXPECT_EQ(list[0].toObject()["text"].toString(), "Morning Song");
    EXPECT_EQ(list[1].toObject()["text"].toString(), "Rain");
    r = folder.Task({"add", "music", "Silence", "--at", "+1h"});
    EXPECT_EQ(r.exitCode, 2) << Show(r);
    EXPECT_EQ(r.err, "orbalume task: 'Silence' is no song of the music library (a title or "
                     "CATEGORY/ROW)\n");
    // Category 2 has no row 9, so the command exits 2.
    EXPECT_EQ(folder.Task({"add", "music", "2/9", "--at", "+1h"}).exitCode, 2);

    // Reads the file back with the same key. The first task, Morning Song, holds category 2 in
    // Parameters and row 1 in SongRow.
    auto table = CreateTaskTable(config.dataFileKey);
    ASSERT_TRUE(LoadTaskTable(*table, folder.timers));
    ASSERT_EQ(table->RowCount(), 2);
    EXPECT_EQ(table->Rows(0)->Cells(TaskCol::Parameters).Text(), "2");
    EXPECT_EQ(table->Rows(0)->Cells(TaskCol::SongRow).Text(), "1");
}
