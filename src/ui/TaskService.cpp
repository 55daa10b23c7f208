/*
 * Implements the bus object that lets the shell command and the user's other programs change the
 * running program's task table. Each slot first checks the caller; the changing slots also check
 * that the table has a file. The slot then validates the input, edits the table in memory through
 * the task-request helpers and hands Commit an undo closure. Commit saves the table, and if the
 * save fails it runs the undo so the table is back as it was. Failures reach bus callers as error
 * replies through Refuse. Publish must succeed before any call can arrive, and the destructor
 * unregisters only what Publish registered.
 */
#include "TaskService.h"

#include "Clock.h"
#include "HyDataTable.h"
#include "TableCells.h"
#include "TaskRecord.h"
#include "TaskRequest.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFileInfo>

#include <string_view>

#include <unistd.h>

namespace {

// Must equal the Q_CLASSINFO string; the static_assert compares it with the application id at
// compile time, so changing the id without the class info breaks the build.
constexpr const char* kInterface = "example.quintor_soft.Orbalume.Tasks";
static_assert(std::string_view(ORBALUME_APP_ID ".Tasks") ==
                  std::string_view("example.quintor_soft.Orbalume.Tasks"),
              "the interface name in Q_CLASSINFO follows the application id");

} // namespace

QString TaskServiceName() {
    return QStringLiteral(ORBALUME_APP_ID);
}

QString TaskServicePath() {
    // The dots become slashes, so "example.quintor_soft.Orbalume" gives
    // "/example/quintor_soft/Orbalume".
    return u'/' + TaskServiceName().replace(u'.', u'/');
}

QString TaskServiceInterface() {
    return QLatin1String(kInterface);
}

QString TaskServiceBadInputError() {
    return TaskServiceName() + QStringLiteral(".Error.BadInput");
}

QString TaskServiceFileError() {
    return TaskServiceName() + QStringLiteral(".Error.TaskFile");
}

TTaskService::TTaskService(THost host, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_bus(QStringLiteral("orbalume-tasks-none")) {
    // The list types must be registered before they can be marshalled as the arguments and results
    // of AddAll, List and the add results.
    qDBusRegisterMetaType<TTaskMapList>();
    qDBusRegisterMetaType<QList<uint>>();
}

TTaskService::~TTaskService() {
    if (!m_published) return;
    m_bus.unregisterService(TaskServiceName());
    m_bus.unregisterObject(TaskServicePath());
}

bool TTaskService::Publish(const QDBusConnection& bus) {
    // A second Publish, or one on a bus that is not connected, changes nothing.
    if (m_published || !bus.isConnected()) return false;
    m_bus = bus;
    if (!m_bus.registerObject(TaskServicePath(), this,
                              QDBusConnection::ExportScriptableSlots |
                                  QDBusConnection::ExportScriptableSignals))
        return false;
    if (!m_bus.registerService(TaskServiceName())) {
        // The name is taken, so the object registered just above is removed again and a failed
        // Publish leaves nothing on the bus.
        m_bus.unregisterObject(TaskServicePath());
        return false;
    }
    m_published = true;
    return true;
}

bool TTaskService::PublishOnSessionBus() {
    // Without an address libdbus would try to start a bus of its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // With neither an address nor a bus socket in the runtime folder, the service is not
        // published at all.
        if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))) return false;
    }
    return Publish(QDBusConnection::sessionBus());
}

bool TTaskService::CallerAllowed() {
    // Calls made directly in the program carry no bus message and are let through.
    if (!calledFromDBus()) return true;
    // Only this user's programs: a session bus reached over a network or
    // shared with another user must not hand its tasks in.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == uint(::getuid())) return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the user's own programs"));
    return false;
}

bool TTaskService::Writable() {
    // With an empty file name the table could not be saved, so the change is refused before
    // anything is edited.
    if (!m_host.table->FileName().isEmpty()) return true;
    Refuse({TaskError::ReadFailed, QString()});
    return false;
}

void TTaskService::Refuse(const TTaskError& error) {
    // Direct callers get no reply; they see the slot's 0, empty list or unchanged table instead.
    if (!calledFromDBus()) return;
    // Bad input gets its own error name, which the command line turns into exit status 2.
    sendErrorReply(error.BadInput() ? TaskServiceBadInputError() : TaskServiceFileError(),
                   TaskErrorText(error, m_host.languageIndex));
}

// Writes the change; when it cannot be written it is undone, so that a
// failed call changes nothing.
bool TTaskService::Commit(const std::function<void()>& undo) {
    QString reason;
    if (!SaveTaskTable(*m_host.table, &reason)) {
        undo();
        // changed runs after the undo as well, so the list and the due timer follow the restored
        // table.
        if (m_host.changed) m_host.changed();
        Refuse({TaskError::WriteFailed, reason});
        return false;
    }
    if (m_host.changed) m_host.changed();
    emit TasksChanged();
    return true;
}

uint TTaskService::Add(const QVariantMap& task) {
    if (!CallerAllowed() || !Writable()) return 0;
    // Read once, so the built row and the added task share the same moment.
    const TDateTime now = m_host.clock->Now();
    TTaskError error;
    const TTaskRequest request = RequestFromMap(task, &error);
    if (error) {
        Refuse(error);
        return 0;
    }
    const std::unique_ptr<TRow> row = BuildRequestRow(request, DateTimeToQDateTime(now),
                                                      *m_host.formats, &error, m_host.findSong);
    if (!row) {
        Refuse(error);
        return 0;
    }
    const int number = AddRequestedTask(*m_host.table, *row, now, *m_host.formats, &error);
    // 0 means the task was refused, and error tells why.
    if (number == 0) {
        Refuse(error);
        return 0;
    }
    TDataTable& table = *m_host.table;
    if (!Commit([&table, number] { RemoveTaskNumber(table, number); })) return 0;
    return uint(number);
}

QList<uint> TTaskService::AddAll(const TTaskMapList& tasks) {
    if (!CallerAllowed() || !Writable()) return {};
    const TDateTime now = m_host.clock->Now();
    // Every entry is checked before any is added.
    std::vector<std::unique_ptr<TRow>> rows;
    for (const QVariantMap& map : tasks) {
        TTaskError error;
        const TTaskRequest request = RequestFromMap(map, &error);
        std::unique_ptr<TRow> row;
        if (!error)
            row = BuildRequestRow(request, DateTimeToQDateTime(now), *m_host.formats, &error,
                                  m_host.findSong);
        if (!row) {
            Refuse(error);
            return {};
        }
        rows.push_back(std::move(row));
    }
    TDataTable& table = *m_host.table;
    std::vector<int> added;
    // added is captured by reference, so the undo removes whatever has been added by the time it
    // runs, whether in the loop or in Commit.
    const auto undo = [&table, &added] {
        for (const int number : added) RemoveTaskNumber(table, number);
    };
    QList<uint> numbers;
    for (const std::unique_ptr<TRow>& row : rows) {
        TTaskError error;
        const int number = AddRequestedTask(table, *row, now, *m_host.formats, &error);
        // A duplicate is skipped and reported as 0, for example [5, 0, 6]; any other refusal
        // removes the tasks already added.
        if (number == 0 && error.code != TaskError::Duplicate) {
            undo();
            Refuse(error);
            return {};
        }
        if (number != 0) added.push_back(number);
        numbers << uint(number);
    }
    // When every entry was a duplicate nothing changed, so nothing is saved and TasksChanged is
    // not emitted.
    if (!added.empty() && !Commit(undo)) return {};
    return numbers;
}

TTaskMapList TTaskService::List() {
    TTaskMapList list;
    // Listing needs no task file, so Writable is not checked.
    if (!CallerAllowed()) return list;
    for (const TTaskInfo& info : DescribeTasks(*m_host.table, m_host.clock->Now(), *m_host.formats))
        list.append(TaskInfoMap(info));
    return list;
}

void TTaskService::Remove(uint number) {
    if (!CallerAllowed() || !Writable()) return;
    TDataTable& table = *m_host.table;
    const int index = TaskIndexOfNumber(table, int(number));
    if (index < 0) {
        Refuse({TaskError::NoSuchTask, QString::number(number)});
        return;
    }
    // A copy of the row is kept before it is deleted, so the undo can add it back; the shared
    // pointer lets the closure own that copy.
    auto kept = std::make_shared<TRow>(nullptr);
    kept->CopyFrom(*table.Rows(index));
    table.Delete(index);
    Commit([&table, kept] {
        auto row = std::make_unique<TRow>(nullptr);
        row->CopyFrom(*kept);
        table.AddRow(std::move(row));
    });
}

void TTaskService::SetEnabled(uint number, bool enabled) {
    if (!CallerAllowed() || !Writable()) return;
    TDataTable& table = *m_host.table;
    const int index = TaskIndexOfNumber(table, int(number));
    TRow* row = index >= 0 ? table.Rows(index) : nullptr;
    const auto cell = [row](int column) { return CellText(row, column); };
    // The two cells that a switch can change are saved first, so the undo can write them back.
    const QString oldState = cell(TaskCol::State);
    const QString oldNext = cell(TaskCol::NextCheck);
    TTaskError error;
    if (!SetTaskNumberEnabled(table, int(number), enabled, m_host.clock->Now(), *m_host.formats,
                              &error)) {
        Refuse(error);
        return;
    }
    // When nothing marked the table modified, the task was already in that state: nothing is saved
    // and no signal is sent.
    if (!table.Modified()) return;
    Commit([row, oldState, oldNext] {
        row->Cells(TaskCol::State).SetText(oldState);
        row->Cells(TaskCol::NextCheck).SetText(oldNext);
    });
}

QString TTaskService::DataFolder() {
    // The shell command compares this folder with its own before it hands a change over.
    if (!CallerAllowed()) return QString();
    return m_host.dataFolder;
}
