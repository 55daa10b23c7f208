/*
 * Carries out the task command line without a GUI. RunTaskCommand parses the arguments and prints
 * help or parse errors before any application object exists; for other verbs it creates a
 * QCoreApplication and calls Run. Run reads an import file and dry-checks an added task first. It
 * then loops: if this data folder's program is on the session bus, ViaBus sends the change as
 * D-Bus calls; if the folder lock is free, InFile edits the task table directly. Both paths return
 * a TOutcome, which decides stdout, stderr and the exit code.
 */
#include "TaskCommand.h"

#include "CommandLine.h"
#include "DataFolderLock.h"
#include "DataRestore.h"
#include "Global.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "MusicLibrary.h"
#include "Settings.h"
#include "TaskCalendar.h"
#include "TaskCommandArgs.h"
#include "TaskRecord.h"
#include "TaskRequest.h"
#include "TaskService.h"
#include "TaskSongs.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>

#include <cstdio>

namespace {

// Message group and entries for this command's texts, read through LookupMsgText.
constexpr int kGroup = 19;
constexpr int kHelpEntry = 1;
constexpr int kHintEntry = 24;
constexpr int kPrefixEntry = 25;
constexpr int kAddedEntry = 40;
constexpr int kSkippedEntry = 41;
constexpr int kImportedBeforeEntry = 42;
constexpr int kWrittenEntry = 43;
// A running program answers a call within this time, or is taken as hung.
constexpr int kCallTimeoutMs = 15000;
// Asking which data folder it holds needs no work of the program: a short wait.
constexpr int kProbeTimeoutMs = 2000;
// A program that holds the folder but is not on the bus yet (starting) is
// given this long to appear there.
constexpr int kAppearMs = 5000;

// Exit code 0 means success, 2 bad input, and 1 any other failure.
struct TOutcome {
    int exitCode = 0;
    QString output; // stdout
    QString error;  // the reason, for stderr
    bool hint = false;
};

// Flushes at once, so output shows up even when both streams go to the same place.
void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// BadInput errors exit with 2, every other error with 1.
TOutcome Failure(const TTaskError& error, int language) {
    TOutcome o;
    o.exitCode = error.BadInput() ? 2 : 1;
    o.error = TaskErrorText(error, language);
    return o;
}

// JSON output is indented; otherwise the text is laid out in columns.
QString ListOutput(const std::vector<TTaskInfo>& tasks, bool json, int language) {
    if (json)
        return QString::fromUtf8(
            QJsonDocument(TaskListJson(tasks)).toJson(QJsonDocument::Indented));
    return TaskColumnsText(tasks, language);
}

// The request's moments as fixed moments of the caller's clock, and a
// document's path from the caller's folder.
TTaskRequest Resolved(TTaskRequest request, const QDateTime& now) {
    // Empty moments are left alone. A moment ParseWhen cannot read is also left as typed, for the
    // later row build to judge. A readable one is turned into the yyyy-MM-dd HH:mm:ss form of the
    // caller's clock.
    const auto fix = [&now](QString& when) {
        if (when.trimmed().isEmpty()) return;
        if (const std::optional<QDateTime> at = ParseWhen(when, now))
            when = at->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    fix(request.at);
    fix(request.until);
    // A document path becomes absolute from the caller's working folder. Text containing "://" is
    // left as it is.
    if (ActionCodeOfWord(request.action) == TaskAction::OpenDocument &&
        !request.text.trimmed().isEmpty() && !request.text.contains(QLatin1String("://")))
        request.text = QFileInfo(request.text.trimmed()).absoluteFilePath();
    return request;
}

// "start", "window", "sound", "wake", "lastDay" and "lateMinutes" are always present. "until",
// "repeat", "days" and "uid" appear only when they are not empty.
QVariantMap RequestMap(const TTaskRequest& r) {
    QVariantMap map;
    map.insert(QStringLiteral("action"), r.action);
    map.insert(QStringLiteral("text"), r.text);
    map.insert(QStringLiteral("start"), r.at);
    if (!r.until.isEmpty()) map.insert(QStringLiteral("until"), r.until);
    if (!r.repeat.isEmpty()) map.insert(QStringLiteral("repeat"), r.repeat);
    map.insert(QStringLiteral("window"), r.window);
    map.insert(QStringLiteral("sound"), r.sound);
    map.insert(QStringLiteral("wake"), r.wake);
    map.insert(QStringLiteral("lastDay"), r.lastDay);
    map.insert(QStringLiteral("lateMinutes"), r.lateMinutes);
    if (!r.days.isEmpty()) map.insert(QStringLiteral("days"), r.days);
    if (!r.uid.isEmpty()) map.insert(QStringLiteral("uid"), r.uid);
    return map;
}

// Uses the same group number as kGroup.
QString Line(int language, int entry) {
    return LookupMsgText(MsgTable(), language, 19, entry);
}

// A calendar file read before anything else is looked at.
struct TJob {
    TTaskCommand command;
    std::vector<TCalendarEntry> entries; // Import
};

// One line per entry of the file, in its order: the task number given,
// imported before (0), or why it was skipped.
QString ImportReport(const std::vector<TCalendarEntry>& entries, const std::vector<int>& numbers,
                     int language) {
    QString out;
    size_t next = 0;
    for (const TCalendarEntry& e : entries) {
        if (!e.skipped.isEmpty()) {
            out += Line(language, kSkippedEntry).arg(e.summary, e.skip.Text(language)) + u'\n';
            continue;
        }
        const int number = next < numbers.size() ? numbers[next] : 0;
        ++next;
        out += (number > 0 ? Line(language, kAddedEntry).arg(number).arg(e.summary)
                           : Line(language, kImportedBeforeEntry).arg(e.summary)) +
               u'\n';
    }
    return out;
}

TOutcome WriteExport(const TJob& job, const std::vector<TTaskInfo>& tasks, int language) {
    // The calendar is written against the current time.
    const QByteArray text = WriteCalendar(tasks, QDateTime::currentDateTime());
    // A calendar always has its frame: nothing written means the calendar
    // writer could not be had, and the file there stays as it is.
    if (text.isEmpty())
        return Failure({TaskError::ExportFailed,
                        job.command.file + QStringLiteral(" (no calendar writer)")},
                       language);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile file(job.command.file);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return Failure({TaskError::ExportFailed,
                        job.command.file + QStringLiteral(" (") + file.errorString() + u')'},
                       language);
    // The count reported covers the tasks that have a start and are not damaged.
    const auto exported = std::count_if(tasks.begin(), tasks.end(), [](const TTaskInfo& t) {
        return !t.start.isEmpty() && t.state != QLatin1String("damaged");
    });
    TOutcome o;
    o.output = Line(language, kWrittenEntry).arg(exported).arg(job.command.file) + u'\n';
    return o;
}

// Keys that are absent give 0 or empty values.
TTaskInfo InfoFromMap(const QVariantMap& map) {
    TTaskInfo t;
    t.number = map.value(QStringLiteral("number")).toInt();
    t.action = map.value(QStringLiteral("action")).toString();
    t.text = map.value(QStringLiteral("text")).toString();
    t.start = map.value(QStringLiteral("start")).toString();
    t.until = map.value(QStringLiteral("until")).toString();
    t.repeat = map.value(QStringLiteral("repeat")).toString();
    t.days = map.value(QStringLiteral("days")).toStringList();
    t.state = map.value(QStringLiteral("state")).toString();
    t.next = map.value(QStringLiteral("next")).toString();
    t.uid = map.value(QStringLiteral("uid")).toString();
    return t;
}

// --- The running program ---

enum class TReach { Absent, Reached };

// Without a bus address in the environment, the bus socket must exist under XDG_RUNTIME_DIR.
// Otherwise the answer is false and no connection is tried.
bool SessionBusAvailable() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))) return false;
    }
    return QDBusConnection::sessionBus().isConnected();
}

// Blocks for up to timeoutMs. A failed or timed-out call comes back as an error message.
QDBusMessage Call(const QString& method, const QVariantList& arguments,
                  int timeoutMs = kCallTimeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(TaskServiceName(), TaskServicePath(),
                                                       TaskServiceInterface(), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
}

// Whether the program of this data folder is on the bus.
bool ProgramOnBus(const QString& dataFolder) {
    if (!SessionBusAvailable()) return false;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // A registered name is not enough: the program must also name this data folder.
    if (!bus || !bus->isServiceRegistered(TaskServiceName()).value()) return false;
    const QDBusMessage reply = Call(QStringLiteral("DataFolder"), {}, kProbeTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // Paths are compared after cleanPath, so "/a/b/" and "/a/b" count as the same folder.
    return QDir::cleanPath(reply.arguments().first().toString()) == QDir::cleanPath(dataFolder);
}

// Maps each verb to a method of the task service, then turns the reply into an outcome. Help sends
// nothing.
TOutcome ViaBus(const TJob& job, int language) {
    using V = TTaskCommand::TVerb;
    const TTaskCommand& command = job.command;
    QDBusMessage reply;
    switch (command.verb) {
    case V::Import: {
        TTaskMapList maps;
        // Skipped entries are not sent, so the returned numbers line up with the entries
        // ImportReport counts.
        for (const TCalendarEntry& e : job.entries)
            if (e.skipped.isEmpty()) maps << RequestMap(e.request);
        reply = Call(QStringLiteral("AddAll"), {QVariant::fromValue(maps)});
        break;
    }
    case V::Export:
        reply = Call(QStringLiteral("List"), {});
        break;
    case V::Add:
        // The moments are resolved on the caller's clock before being sent.
        reply = Call(QStringLiteral("Add"),
                     {RequestMap(Resolved(command.request, QDateTime::currentDateTime()))});
        break;
    case V::List:
        reply = Call(QStringLiteral("List"), {});
        break;
    case V::Remove:
        reply = Call(QStringLiteral("Remove"), {uint(command.number)});
        break;
    case V::Enable:
    case V::Disable:
        reply =
            Call(QStringLiteral("SetEnabled"), {uint(command.number), command.verb == V::Enable});
        break;
    case V::Help:
        break;
    }
    TOutcome o;
    // The service's bad-input error gives 2 and its file error gives 1, each with the program's
    // own message. Any other error name, a timeout among them, is reported as not answering.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (reply.errorName() == TaskServiceBadInputError()) {
            o.exitCode = 2;
            o.error = reply.errorMessage();
        } else if (reply.errorName() == TaskServiceFileError()) {
            o.exitCode = 1;
            o.error = reply.errorMessage();
        } else {
            o = Failure({TaskError::NotAnswering, QString()}, language);
        }
        return o;
    }
    if (reply.type() != QDBusMessage::ReplyMessage)
        return Failure({TaskError::NotAnswering, {}}, language);
    if (command.verb == V::Add && !reply.arguments().isEmpty())
        o.output = QString::number(reply.arguments().first().toUInt()) + u'\n';
    // Export fetches the list over the bus, then writes the file in this process.
    if ((command.verb == V::List || command.verb == V::Export) && !reply.arguments().isEmpty()) {
        const TTaskMapList maps =
            qdbus_cast<TTaskMapList>(reply.arguments().first().value<QDBusArgument>());
        std::vector<TTaskInfo> tasks;
        for (const QVariantMap& map : maps) tasks.push_back(InfoFromMap(map));
        if (command.verb == V::Export) return WriteExport(job, tasks, language);
        o.output = ListOutput(tasks, command.json, language);
    }
    if (command.verb == V::Import && !reply.arguments().isEmpty()) {
        const QList<uint> numbers =
            qdbus_cast<QList<uint>>(reply.arguments().first().value<QDBusArgument>());
        // The service's uint numbers are copied into the int vector that ImportReport takes.
        o.output = ImportReport(job.entries, {numbers.begin(), numbers.end()}, language);
    }
    return o;
}

// --- The task file, while the program does not run ---

TOutcome InFile(const TJob& job, TGlobal& g, const TSystemFacts& facts, int language) {
    using V = TTaskCommand::TVerb;
    const TTaskCommand& command = job.command;
    // An interrupted restore is undone before any file is read. If a restore is busy or has
    // failed, the command ends as a read failure.
    const TRecoverResult recovery = RecoverInterruptedRestore(g.dataFolder);
    if (recovery == TRecoverResult::Busy || recovery == TRecoverResult::Failed)
        return Failure({TaskError::ReadFailed, QString()}, language);
    InitFormatSettings(g, facts);
    try {
        // Loading the settings may throw; that also counts as a read failure.
        LoadSettings(g, facts);
        ApplyFirstRunDefaults(g);
    } catch (const std::exception&) {
        return Failure({TaskError::ReadFailed, QString()}, language);
    }
    const std::unique_ptr<TDataTable> table = CreateTaskTable(g.dataFileKey);
    if (!LoadTaskTable(*table, g.dataFolder + QStringLiteral("Timers.dat")))
        return Failure({TaskError::ReadFailed, QString()}, language);
    const TFormatSettings& fs = g.formats;
    const TDateTime now = CurrentDateTime();
    TTaskError error;
    TOutcome o;
    switch (command.verb) {
    case V::Add: {
        // A song is looked up in the library only for a music task.
        std::unique_ptr<TMusicLibrary> library;
        TSongFinder findSong;
        // Only a music task reads the song library.
        if (ActionCodeOfWord(command.request.action) == TaskAction::PlayMusic) {
            TMusicLibraryConfig config;
            config.dataFolder = g.dataFolder;
            config.dataFileKey = g.dataFileKey;
            // The library gets empty message texts.
            config.msgText = [](int, int) { return QString(); };
            library = std::make_unique<TMusicLibrary>(config);
            library->LoadLibrary();
            // Captures the library by reference. The library lives until the end of this case
            // block, which covers the BuildRequestRow call below.
            findSong = [&library](const QString& text) { return FindLibrarySong(*library, text); };
        }
        const std::unique_ptr<TRow> row =
            BuildRequestRow(Resolved(command.request, DateTimeToQDateTime(now)),
                            DateTimeToQDateTime(now), fs, &error, findSong);
        if (!row) return Failure(error, language);
        const int number = AddRequestedTask(*table, *row, now, fs, &error);
        // A task number of 0 means the add failed, with the reason left in error.
        if (number == 0) return Failure(error, language);
        o.output = QString::number(number) + u'\n';
        break;
    }
    // Listing and exporting return before the save, so the task file is not written.
    case V::List:
        o.output = ListOutput(DescribeTasks(*table, now, fs), command.json, language);
        return o;
    case V::Export:
        return WriteExport(job, DescribeTasks(*table, now, fs), language);
    case V::Import: {
        std::vector<int> numbers;
        for (const TCalendarEntry& e : job.entries) {
            if (!e.skipped.isEmpty()) continue;
            const std::unique_ptr<TRow> row =
                BuildRequestRow(e.request, DateTimeToQDateTime(now), fs, &error);
            if (!row) return Failure(error, language);
            const int number = AddRequestedTask(*table, *row, now, fs, &error);
            // A duplicate is not fatal: its 0 is kept and reported as imported before. Any other
            // failure returns before the save, so no entry of the file is kept.
            if (number == 0 && error.code != TaskError::Duplicate) return Failure(error, language);
            numbers.push_back(number);
        }
        o.output = ImportReport(job.entries, numbers, language);
        break;
    }
    case V::Remove:
        if (!RemoveTaskNumber(*table, command.number, &error)) return Failure(error, language);
        break;
    case V::Enable:
    case V::Disable:
        if (!SetTaskNumberEnabled(*table, command.number, command.verb == V::Enable, now, fs,
                                  &error))
            return Failure(error, language);
        break;
    case V::Help:
        return o;
    }
    QString reason;
    // The table is written only once every change for the verb has succeeded.
    if (!SaveTaskTable(*table, &reason)) return Failure({TaskError::WriteFailed, reason}, language);
    return o;
}

// Does the work that needs no data folder first: reading the import file and the dry build for an
// add. Only then does it look for the running program or take the lock.
TOutcome Run(const TTaskCommand& command, int language) {
    TGlobal& g = Global();
    const TSystemFacts facts = ReadSystemFacts();
    TJob job{command, {}};
    if (command.verb == TTaskCommand::TVerb::Import) {
        QFile file(command.file);
        if (!file.open(QIODevice::ReadOnly))
            return Failure({TaskError::CannotRead,
                            command.file + QStringLiteral(" (") + file.errorString() + u')'},
                           language);
        // Files larger than MaxCalendarBytes are refused before they are read.
        if (file.size() > MaxCalendarBytes)
            return Failure({TaskError::NotCalendar, command.file}, language);
        const TCalendarRead read = ReadCalendar(file.readAll(), QDateTime::currentDateTime());
        if (!read.ok) return Failure({TaskError::NotCalendar, command.file}, language);
        job.entries = read.entries;
    }
    // Bad input is told before anything is looked at: a dry build of the
    // task with the default formats.
    if (command.verb == TTaskCommand::TVerb::Add) {
        TTaskError error;
        const QDateTime now = QDateTime::currentDateTime();
        // Any song text passes here; the library is read under the lock.
        const TSongFinder anySong = [](const QString& text) -> std::optional<TSongRef> {
            if (text.trimmed().isEmpty()) return std::nullopt;
            return TSongRef{0, 0, text};
        };
        if (!BuildRequestRow(Resolved(command.request, now), now, TFormatSettings(), &error,
                             anySong))
            return Failure(error, language);
    }
    // A folder that cannot be set up is reported as a lock failure naming the folder.
    if (!InitFolders(g, facts)) return Failure({TaskError::LockFailed, g.dataFolder}, language);
    TDataFolderLock lock(g.dataFolder);
    // While the lock is held, retries go on for up to kAppearMs, polling every 100 ms: about 50
    // rounds.
    const QDeadlineTimer deadline(kAppearMs);
    while (true) {
        // The bus is checked again each round, so a program that registers while this command
        // waits gets the change.
        if (ProgramOnBus(g.dataFolder)) return ViaBus(job, language);
        switch (lock.TryLock()) {
        case TDataFolderLock::TState::Locked:
            // A program that starts meanwhile waits for the lock; one that
            // was already on the bus took the change above.
            return InFile(job, g, facts, language);
        case TDataFolderLock::TState::Failed:
            return Failure({TaskError::LockFailed, lock.ErrorText()}, language);
        case TDataFolderLock::TState::Held:
            break;
        }
        // The folder is held: by a program still starting, or by one that
        // cannot be reached on the bus. Never a second writer.
        if (deadline.hasExpired()) return Failure({TaskError::NotAnswering, QString()}, language);
        QThread::msleep(100);
    }
}

} // namespace

int RunTaskCommand(int argc, char* argv[], const QStringList& arguments) {
    // The language comes from the command line environment, not from the settings.
    const int language = CommandLineChinese() ? HyLanguageChinese : HyLanguageEnglish;
    const auto text = [language](int entry) {
        return LookupMsgText(MsgTable(), language, kGroup, entry);
    };
    TTaskError error;
    const std::optional<TTaskCommand> command = ParseTaskCommand(arguments, &error);
    // A parse failure prints the reason and the hint line, then exits with 2, before any
    // application object exists.
    if (!command) {
        Print(stderr, text(kPrefixEntry).arg(TaskErrorText(error, language)) + u'\n' +
                          text(kHintEntry) + u'\n');
        return 2;
    }
    if (command->verb == TTaskCommand::TVerb::Help) {
        Print(stdout, text(kHelpEntry));
        return 0;
    }
    // Only a core application is created, enough for the D-Bus calls and needing no display.
    QCoreApplication app(argc, argv);
    // Registers the map list and number list types, so they can be sent and qdbus_cast can read
    // them from replies.
    qDBusRegisterMetaType<TTaskMapList>();
    qDBusRegisterMetaType<QList<uint>>();
    const TOutcome outcome = Run(*command, language);
    if (!outcome.output.isEmpty()) Print(stdout, outcome.output);
    // An outcome can carry both output and an error, and each is printed to its own stream.
    if (!outcome.error.isEmpty()) Print(stderr, text(kPrefixEntry).arg(outcome.error) + u'\n');
    return outcome.exitCode;
}
