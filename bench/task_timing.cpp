// What a user of the scheduler perceives, measured on the real program:
//  - lateness: 50 programs due one second apart each write the moment they
//    ran; median and largest delay after their due moments;
//  - idle cost: with 1,000 tasks that are not due, the program's wake-ups
//    (context switches of all its threads) and CPU time per second.
// Usage: task_timing ORBALUME_EXE [idle-seconds]

#include "HyDataTable.h"
#include "HyDateTime.h"
#include "TaskRecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <functional>
#include <map>
#include <vector>

namespace {

// Default format settings, handed to BuildTaskRow for every task draft that WriteTasks stores.
const TFormatSettings kFormat;

// Polls the condition every 20 ms until `ms` have passed, then checks once more after the
// deadline, so a condition that became true during the last sleep still counts; returns whether it
// held.
bool WaitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (condition()) return true;
        QThread::msleep(20);
    }
    return condition();
}

// The temporary directory and everything in it is removed when the Folder goes out of scope;
// `data` lies under it because Start points APPDATA at `dir`.
struct Folder {
    QTemporaryDir dir;
    QString data = dir.path() + "/Quintor/Orbalume/";
    QString config() const { return data + "Config.db"; }
    // Reads Config.db with check bytes on and returns header cell 70, which WriteTasks passes to
    // CreateTaskTable; Config.db must already exist, so this is only useful after Prepare.
    QString Key() const {
        TDataTable s;
        s.CheckBytes = true;
        s.LoadFromFile(config());
        return s.Header(70).Text();
    }
};

// Starts the program with its data under the temporary folder, the offscreen platform, a fixed
// UTF-8 locale and ORBALUME_POWER_DRYRUN set to power.log in that folder; its stderr is forwarded.
// The process is heap-allocated and must be handed to Stop.
QProcess* Start(const QString& exe, const Folder& folder) {
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", folder.dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LANG", "en_US.UTF-8");
    env.insert("ORBALUME_POWER_DRYRUN", folder.dir.filePath("power.log"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(exe, {});
    p->waitForStarted(10000);
    return p;
}

// Asks the process to end, waits up to 10 s, then kills it, and deletes the object, so the pointer
// must not be used afterwards.
void Stop(QProcess* p) {
    p->terminate();
    if (!p->waitForFinished(10000)) p->kill();
    delete p;
}

// A first start makes the data folder; then the date format of the tasks.
bool Prepare(const QString& exe, Folder& folder) {
    QProcess* first = Start(exe, folder);
    // Up once it has published its command port in the shared table.
    const bool made = WaitFor(
        [&] {
            // Ready means Share1.db has a row whose column 0 is "Orbalume" and whose column 1 is
            // not empty.
            TDataTable t;
            t.LoadFromFile(folder.dir.path() + "/Quintor/Share1.db");
            const int row = t.IndexOf(0, "Orbalume");
            return row >= 0 && !t.Rows(row)->Cells(1).Text().isEmpty();
        },
        20000);
    // The first instance is stopped before Config.db is changed, so the next Start reads the
    // changed file.
    Stop(first);
    if (!made) return false;
    TDataTable s;
    s.CheckBytes = true;
    s.LoadFromFile(folder.config());
    s.Header(30).SetText("yyyy/MM/dd");
    s.Header(31).SetText("/");
    s.Save(true);
    // QFile::copy does not overwrite an existing file, so the old ".last-good" copy is removed
    // first; the result is whether the copy of the changed settings succeeded.
    QFile::remove(folder.config() + ".last-good");
    return QFile::copy(folder.config(), folder.config() + ".last-good");
}

// Runs between Prepare and Start: every draft becomes a row of a table built with the settings'
// key, saved as Timers.dat in the data folder.
void WriteTasks(const Folder& folder, const std::vector<TTaskDraft>& drafts) {
    auto table = CreateTaskTable(folder.Key());
    for (const TTaskDraft& d : drafts) AddTask(*table, *BuildTaskRow(d, kFormat));
    table->SaveToFile(folder.data + "Timers.dat");
}

// Seconds are kept and milliseconds dropped by the "hh:mm:ss" format; the due moments built in
// main are whole seconds, so nothing is lost.
TTaskDraft Draft(int action, const QDateTime& start, const QString& content) {
    TTaskDraft d;
    d.actionPosition = TaskActionPosition(action);
    d.startDate = start.date();
    d.startTime = start.time().toString("hh:mm:ss");
    d.effects = 0;
    d.content = content;
    return d;
}

// CPU nanoseconds and context switches of each thread of a process, by
// thread id (threads come and go; each is counted from its own start).
struct TThreadUsage {
    // First field of the thread's schedstat, time on the CPU in nanoseconds.
    qint64 cpuNs = 0;
    // Sum of both context-switch counts read from the thread's status file.
    qint64 switches = 0;
};
// Keyed by thread directory name; a thread whose files cannot be opened still gets an entry with
// zeros.
std::map<QString, TThreadUsage> Usage(qint64 pid) {
    std::map<QString, TThreadUsage> usage;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        TThreadUsage& u = usage[tid];
        QFile sched(tasks.filePath(tid + "/schedstat"));
        if (sched.open(QIODevice::ReadOnly)) u.cpuNs = sched.readAll().split(' ').value(0).toLongLong();
        QFile status(tasks.filePath(tid + "/status"));
        if (!status.open(QIODevice::ReadOnly)) continue;
        // Both the voluntary_ctxt_switches and nonvoluntary_ctxt_switches lines contain this text,
        // so both are added.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches:")) u.switches += line.split(':').value(1).trimmed().toLongLong();
    }
    return usage;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: task_timing ORBALUME_EXE [idle-seconds]\n");
        return 2;
    }
    const QString exe = QString::fromLocal8Bit(argv[1]);
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;

    // Lateness over 50 tasks.
    {
        Folder folder;
        if (!Prepare(exe, folder)) return 1;
        // The first task is due 6 s from now on a whole second, leaving time to write the tasks
        // and start the program; task i is due i seconds later, the last at about 55 s.
        const QDateTime first = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 6);
        std::vector<TTaskDraft> drafts;
        std::vector<qint64> dueMs;
        for (int i = 0; i < 50; ++i) {
            const QDateTime due = first.addSecs(i);
            dueMs.push_back(due.toMSecsSinceEpoch());
            // Each task writes the shell's current time in nanoseconds since the epoch into its
            // own mark file.
            drafts.push_back(Draft(TaskAction::RunProgram, due,
                                   QString("/bin/sh -c \"date +%s%N > %1\"")
                                       .arg(folder.dir.filePath(QString("mark-%1").arg(i)))));
        }
        WriteTasks(folder, drafts);
        QProcess* p = Start(exe, folder);
        std::vector<double> late;
        for (int i = 0; i < 50; ++i) {
            const QString mark = folder.dir.filePath(QString("mark-%1").arg(i));
            // More than 10 characters means the timestamp has been written, not just the file
            // created; each mark gets up to 70 s.
            WaitFor([&] {
                QFile f(mark);
                return f.open(QIODevice::ReadOnly) && f.readAll().trimmed().size() > 10;
            }, 70000);
            QFile f(mark);
            if (!f.open(QIODevice::ReadOnly)) continue;
            // Lateness in ms is the mark's nanoseconds divided by 1e6 minus the due milliseconds:
            // a mark of 5,250,000,000 ns against a due moment of 5,000 ms gives 250 ms.
            late.push_back(double(f.readAll().trimmed().toLongLong()) / 1e6 - double(dueMs[size_t(i)]));
        }
        Stop(p);
        std::sort(late.begin(), late.end());
        // The median is late[size / 2]: with 50 values, the 26th smallest.
        if (late.size() != 50) std::printf("only %zu of 50 tasks ran\n", late.size());
        if (!late.empty())
            std::printf("lateness over %zu tasks: min %.1f ms, median %.1f ms, max %.1f ms\n",
                        late.size(), late.front(), late[late.size() / 2], late.back());
    }

    // Idle cost with 1,000 tasks that are not due.
    {
        Folder folder;
        if (!Prepare(exe, folder)) return 1;
        std::vector<TTaskDraft> drafts;
        // Starts a year ahead, spaced 60 s apart and cycling daily, weekly and monthly by i % 3,
        // so none is due during the measurement.
        const QDateTime base = QDateTime::currentDateTime().addYears(1);
        for (int i = 0; i < 1000; ++i) {
            TTaskDraft d = Draft(TaskAction::Remind, base.addSecs(i * 60), QString("task %1").arg(i));
            d.kind = i % 3 == 0 ? TaskKind::Daily : (i % 3 == 1 ? TaskKind::Weekly : TaskKind::Monthly);
            drafts.push_back(d);
        }
        WriteTasks(folder, drafts);
        QProcess* p = Start(exe, folder);
        // Five seconds let start-up work finish before the first snapshot.
        QThread::sleep(5); // settled after the start
        const auto before = Usage(p->processId());
        QThread::sleep(unsigned(idleSeconds));
        const auto after = Usage(p->processId());
        Stop(p);
        qint64 cpu = 0, switches = 0;
        // Threads present only in the second snapshot count from zero; threads that ended between
        // the snapshots are not counted.
        for (const auto& [tid, u] : after) {
            const auto was = before.find(tid);
            cpu += u.cpuNs - (was == before.end() ? 0 : was->second.cpuNs);
            switches += u.switches - (was == before.end() ? 0 : was->second.switches);
        }
        // For example, 120 switches and 30,000,000 ns of CPU over 60 s print 2.00 wake-ups/s and
        // 0.500 ms CPU per second.
        std::printf("idle with 1,000 tasks over %d s: %.2f wake-ups/s, %.3f ms CPU per second\n",
                    idleSeconds, double(switches) / idleSeconds, double(cpu) / 1e6 / idleSeconds);
    }
    return 0;
}
