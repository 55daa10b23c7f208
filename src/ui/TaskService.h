#pragma once
// The scheduler on the session bus: the running program owns its
// application id there with an object that adds, lists, removes and
// switches tasks, for the "task" command line and for other programs of the
// user. Nothing it does runs a task at once; a change is written to the task
// file before the call returns, and TasksChanged tells listeners.

#include "FormatSettings.h"
#include "TaskRequest.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>

class IClock;
class TDataTable;

using TTaskMapList = QList<QVariantMap>;
Q_DECLARE_METATYPE(TTaskMapList)

// The bus names of the service.
QString TaskServiceName();      // the application id
QString TaskServicePath();      // the application id as an object path
QString TaskServiceInterface(); // the application id + ".Tasks"
// Error names: bad input (the command line's exit 2), and the task file.
QString TaskServiceBadInputError();
QString TaskServiceFileError();

class TTaskService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "example.quintor_soft.Orbalume.Tasks")

public:
    struct THost {
        TDataTable* table = nullptr;
        IClock* clock = nullptr;
        const TFormatSettings* formats = nullptr;
        QString dataFolder;
        int languageIndex = 2; // of the error texts
        // The table changed: the list shows it and the due timer re-arms.
        std::function<void()> changed;
        // The music library's songs; unset, only "CATEGORY/ROW" names one.
        TSongFinder findSong;
    };
    explicit TTaskService(THost host, QObject* parent = nullptr);
    ~TTaskService() override;

    // Registers the object and the name on `bus`; false when the name is
    // taken (another instance of another data folder) or there is no bus.
    bool Publish(const QDBusConnection& bus);
    bool PublishOnSessionBus();

public slots:
    // Adds a task from the fields of a listed task (action, text, start,
    // until, repeat, days, window, sound, wake, lastDay, lateMinutes, uid);
    // returns its number.
    Q_SCRIPTABLE uint Add(const QVariantMap& task);
    // Adds several tasks, all or none (a calendar file's entries); an entry
    // whose task or calendar UID is there already gets the number 0.
    Q_SCRIPTABLE QList<uint> AddAll(const TTaskMapList& tasks);
    Q_SCRIPTABLE TTaskMapList List();
    Q_SCRIPTABLE void Remove(uint number);
    Q_SCRIPTABLE void SetEnabled(uint number, bool enabled);
    // The data folder whose task file this program holds: a command line of
    // another folder must not hand its change over.
    Q_SCRIPTABLE QString DataFolder();

signals:
    Q_SCRIPTABLE void TasksChanged();

private:
    bool CallerAllowed();
    bool Writable();
    void Refuse(const struct TTaskError& error);
    bool Commit(const std::function<void()>& undo);

    THost m_host;
    QDBusConnection m_bus;
    bool m_published = false;
};
