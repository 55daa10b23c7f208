// The task service on a private session bus (a dbus-daemon of the test's
// own), called from a second connection as the command line and other
// programs call it: the table, the task file and the TasksChanged signal
// follow each call, and refusals are D-Bus errors that change nothing.

#include "FakeClock.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "PrivateSessionBus.h"
#include "QtTestApp.h"
#include "Schedule.h"
#include "TaskRecord.h"
#include "TaskService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Runs TTaskService in process against a real task table, a file in a temporary folder and a fake
// clock, publishes it on a private bus, and calls it from a separate client connection with raw
// D-Bus messages. The fixture hands the service its host: the table, the clock, the formats, the
// data folder and a changed callback counted in changedCalls. Call runs each blocking client call
// through WhileServing so the same thread also serves it. Tests compare reply types, error names
// and messages, the table's rows and the file's bytes, and TChangeCounter counts TasksChanged
// signals on a third connection.
class TChangeCounter : public QObject {
    Q_OBJECT
public:
    int count = 0;
public slots:
    void Changed() { ++count; }
};

namespace {

const TFormatSettings kFormat;

class TaskServiceTest : public ::testing::Test {
protected:
    // Skips before anything is built when PrivateBus has no address. The metatype is registered so
    // List can demarshal replies.
    void SetUp() override {
        TestApp();
        if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        SetMsgLanguage(HyLanguageEnglish);
        qDBusRegisterMetaType<TTaskMapList>();
        // The table is created with a fixed key and given its file; the tests reload the file with
        // the same key.
        table = CreateTaskTable("Ab3dE6gH");
        table->SetFileName(dir.filePath("Timers.dat"));
        // Every relative start is measured from 2027-03-10 14:30:15, so +30m becomes 2027-03-10
        // 15:00:15.
        clock.Set(EncodeDateTime(2027, 3, 10, 14, 30, 15));
        TTaskService::THost host;
        host.table = table.get();
        host.clock = &clock;
        host.formats = &kFormat;
        host.dataFolder = dir.path() + "/";
        host.changed = [this] { ++changedCalls; };
        service = std::make_unique<TTaskService>(std::move(host));
        server = QDBusConnection::connectToBus(bus.address, "task-service");
        // Publish must succeed on the server connection before the client, on a second connection,
        // can reach the service.
        ASSERT_TRUE(service->Publish(server));
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, "task-client"));
        ASSERT_TRUE(client->isConnected());
    }
    // The service is destroyed before its connection is closed. Both named connections are dropped
    // so the next test can reuse the names.
    void TearDown() override {
        service.reset();
        QDBusConnection::disconnectFromBus("task-service");
        QDBusConnection::disconnectFromBus("task-client");
    }

    // A blocking call from the client while this thread serves the service.
    QDBusMessage Call(const char* method, const QVariantList& arguments) {
        // Each call is addressed by the service's name, path and interface, as an outside program
        // would address it.
        QDBusMessage call = QDBusMessage::createMethodCall(TaskServiceName(), TaskServicePath(),
                                                           TaskServiceInterface(), method);
        call.setArguments(arguments);
        QDBusConnection c = *client;
        // The connection and the message are copied into the lambda, so it holds no reference to
        // fixture members.
        return WhileServing<QDBusMessage>([c, call]() mutable { return c.call(call); });
    }
    // Empty when the file is missing or cannot be read.
    QByteArray FileBytes() const {
        QFile f(dir.filePath("Timers.dat"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The reply's first argument is a D-Bus array of maps. It is demarshalled into TTaskMapList
    // and copied into a vector for indexing.
    std::vector<QVariantMap> List() {
        const QDBusMessage reply = Call("List", {});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const TTaskMapList maps =
            qdbus_cast<TTaskMapList>(reply.arguments().value(0).value<QDBusArgument>());
        return {maps.begin(), maps.end()};
    }

    PrivateBus bus;
    QTemporaryDir dir;
    TFakeClock clock;
    std::unique_ptr<TDataTable> table;
    std::unique_ptr<TTaskService> service;
    QDBusConnection server{QString()};
    std::unique_ptr<QDBusConnection> client;
    int changedCalls = 0;
};

// One task as the map the service takes; tests set further keys such as days or uid on the map.
QVariantMap Task(const char* action, const char* text, const char* start, const char* repeat = "") {
    return {{"action", action}, {"text", text}, {"start", start}, {"repeat", repeat}};
}

} // namespace

TEST_F(TaskServiceTest, AddListSwitchRemoveReachTheTableAndTheFile) {
    // The service publishes under the application id.
    const QDBusMessage owner = Call("DataFolder", {});
    ASSERT_EQ(owner.type(), QDBusMessage::ReplyMessage) << owner.errorMessage().toStdString();
    // DataFolder answers with the host's dataFolder: the temporary path with a trailing slash.
    EXPECT_EQ(owner.arguments().value(0).toString(), dir.path() + "/");

    QVariantMap weekly = Task("remind", "Stand up", "2027-03-15 09:00", "weekly");
    weekly["days"] = QStringList{"mon", "thu"};
    // lateMinutes ends up in the LateLimit cell as 10.
    weekly["lateMinutes"] = 10;
    QDBusMessage reply = Call("Add", {weekly});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toUInt(), 1u);
    reply = Call("Add", {Task("lock", "", "+30m")});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toUInt(), 2u);
    EXPECT_EQ(table->RowCount(), 2);
    // Each successful Add calls the host's changed callback once.
    EXPECT_EQ(changedCalls, 2);
    // The two day names are stored together in one Weekdays integer.
    EXPECT_EQ(table->Rows(0)->Cells(TaskCol::Weekdays).AsInteger(), 0x09);
    EXPECT_EQ(table->Rows(0)->Cells(TaskCol::LateLimit).AsInteger(), 10);

    // On disk before the call returned.
    auto onDisk = CreateTaskTable("Ab3dE6gH");
    // A second table with the same key reads the file, which shows the file was saved within the
    // call.
    ASSERT_TRUE(LoadTaskTable(*onDisk, dir.filePath("Timers.dat")));
    EXPECT_EQ(onDisk->RowCount(), 2);

    std::vector<QVariantMap> list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["days"].toStringList(), (QStringList{"mon", "thu"}));
    // 2027-03-15 is a Monday, one of the task's days, so the next run is its start.
    EXPECT_EQ(list[0]["next"].toString(), "2027-03-15 09:00:00");
    // +30m from the fake clock's 14:30:15 is 15:00:15; the seconds are kept.
    EXPECT_EQ(list[1]["start"].toString(), "2027-03-10 15:00:15");
    EXPECT_EQ(list[1]["state"].toString(), "active");

    // SetEnabled takes the task number and the wanted state; false shows as stopped.
    reply = Call("SetEnabled", {2u, false});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(List()[1]["state"].toString(), "stopped");
    reply = Call("SetEnabled", {2u, true});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(List()[1]["state"].toString(), "active");

    reply = Call("Remove", {1u});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    list = List();
    ASSERT_EQ(list.size(), 1u);
    // Task 2 keeps its number after task 1 is removed.
    EXPECT_EQ(list[0]["number"].toUInt(), 2u);
    // Reloading the file shows the removal on disk too.
    ASSERT_TRUE(LoadTaskTable(*onDisk, dir.filePath("Timers.dat")));
    EXPECT_EQ(onDisk->RowCount(), 1);
}

TEST_F(TaskServiceTest, TasksChangedIsSignalled) {
    QDBusConnection watcher = QDBusConnection::connectToBus(bus.address, "task-watcher");
    TChangeCounter counter;
    // An empty service name matches the signal from any sender on that path and interface.
    ASSERT_TRUE(watcher.connect(QString(), TaskServicePath(), TaskServiceInterface(),
                                "TasksChanged", &counter, SLOT(Changed())));
    // The match rule reaches the daemon before the call that should be seen.
    WhileServing<bool>([watcher]() mutable {
        return watcher.interface()->isServiceRegistered(TaskServiceName()).value();
    });
    ASSERT_EQ(Call("Add", {Task("remind", "Tea", "+5m")}).type(), QDBusMessage::ReplyMessage);
    // One 10 s deadline bounds both waits below.
    const QDeadlineTimer deadline(10000);
    // Signals arrive through the event loop, so events are processed until the count moves or the
    // deadline passes.
    while (counter.count < 1 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(counter.count, 1);
    // A refused call signals nothing: the next change is the second signal.
    EXPECT_EQ(Call("Remove", {99u}).type(), QDBusMessage::ErrorMessage);
    ASSERT_EQ(Call("Remove", {1u}).type(), QDBusMessage::ReplyMessage);
    while (counter.count < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(counter.count, 2);
    QDBusConnection::disconnectFromBus("task-watcher");
}

// Refusals carry the command line's reasons and change nothing, neither the
// table nor the file.
TEST_F(TaskServiceTest, RefusalsAreErrorsAndChangeNothing) {
    ASSERT_EQ(Call("Add", {Task("remind", "Tea", "+5m", "daily")}).type(),
              QDBusMessage::ReplyMessage);
    const QByteArray before = FileBytes();
    // The row's cells joined with commas, to compare the whole task after the refusals.
    const QString rowsBefore = table->Rows(0)->GetText(false, u',');
    // Each case must give a BadInput error with the exact reason and no "orbalume task:" prefix.
    // The passed-moment case is in the past only against the fake clock's 14:30:15.
    const struct {
        const char* method;
        QVariantList arguments;
        const char* message;
    } cases[] = {
        {"Add", {Task("remind", "x", "2027-02-30 08:00")}, "'2027-02-30' is no date"},
        {"Add",
         {Task("remind", "x", "+1h", "every 0 minutes")},
         "'every 0 minutes': the count must be at least 1"},
        {"Add", {Task("remind", "x", "+1h", "sometimes")}, "unknown repeat rule 'sometimes'"},
        {"Add", {Task("juggle", "x", "+1h")}, "unknown action 'juggle'"},
        {"Add", {Task("remind", "Tea", "+5m", "daily")}, "an equal task exists"},
        {"Add",
         {Task("remind", "x", "2027-03-10 14:00")},
         "the moment 2027-03-10 14:00:00 has passed"},
        {"Add",
         {QVariantMap{{"action", "remind"}, {"text", "x"}, {"start", "+1h"}, {"colour", "red"}}},
         "unrecognised option 'colour'"},
        {"Remove", {42u}, "there is no task number 42"},
        {"SetEnabled", {42u, true}, "there is no task number 42"},
    };
    for (const auto& c : cases) {
        const QDBusMessage reply = Call(c.method, c.arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.message;
        EXPECT_EQ(reply.errorName(), TaskServiceBadInputError()) << c.message;
        EXPECT_EQ(reply.errorMessage(), c.message);
    }
    // After all nine refusals there is still one row, with the same cells and the same file bytes.
    EXPECT_EQ(table->RowCount(), 1);
    EXPECT_EQ(table->Rows(0)->GetText(false, u','), rowsBefore);
    EXPECT_EQ(FileBytes(), before);
}

// A task file that cannot be written: the call fails as the file's error and
// the table is as it was, so the change cannot reach the file later.
TEST_F(TaskServiceTest, UnwritableFileUndoesTheChange) {
    ASSERT_EQ(Call("Add", {Task("remind", "Tea", "+5m", "daily")}).type(),
              QDBusMessage::ReplyMessage);
    // The file's place is taken by a folder with something in it.
    ASSERT_TRUE(QFile::remove(dir.filePath("Timers.dat")));
    // mkpath makes Timers.dat a folder with an entry inside, so every save fails.
    ASSERT_TRUE(QDir(dir.path()).mkpath("Timers.dat/inside"));
    const QString rowBefore = table->Rows(0)->GetText(false, u',');
    // Counted from here, so the check below sees only the three failing calls.
    changedCalls = 0;

    QDBusMessage reply = Call("Add", {Task("remind", "Other", "+5m")});
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    // A file failure has its own error name, distinct from bad input.
    EXPECT_EQ(reply.errorName(), TaskServiceFileError());
    EXPECT_TRUE(reply.errorMessage().startsWith("the task file cannot be written"))
        << reply.errorMessage().toStdString();
    // The failed Add leaves no new row behind.
    EXPECT_EQ(table->RowCount(), 1);

    // Remove is undone as well: the row is still there, with the same cells.
    reply = Call("Remove", {1u});
    EXPECT_EQ(reply.errorName(), TaskServiceFileError());
    ASSERT_EQ(table->RowCount(), 1);
    EXPECT_EQ(table->Rows(0)->GetText(false, u','), rowBefore);

    reply = Call("SetEnabled", {1u, false});
    EXPECT_EQ(reply.errorName(), TaskServiceFileError());
    EXPECT_EQ(table->Rows(0)->GetText(false, u','), rowBefore);
    // The page redraws what was undone.
    EXPECT_EQ(changedCalls, 3);
}

// A calendar's entries arrive together: all are added or none, and entries
// that are there already (by UID) get the number 0.
TEST_F(TaskServiceTest, AddAllIsAllOrNothing) {
    QVariantMap first = Task("remind", "First", "2027-04-01 08:00");
    first["uid"] = "one@example";
    QVariantMap second = Task("remind", "Second", "2027-04-02 08:00", "weekly");
    second["uid"] = "two@example";
    // 30 February makes the whole batch fail.
    const QVariantMap bad = Task("remind", "Bad", "2027-02-30 08:00");

    // The list of maps is sent as one argument of the registered TTaskMapList type.
    QDBusMessage reply = Call("AddAll", {QVariant::fromValue(TTaskMapList{first, bad, second})});
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), TaskServiceBadInputError());
    // first came before bad in the list, yet nothing was added.
    EXPECT_EQ(table->RowCount(), 0);

    reply = Call("AddAll", {QVariant::fromValue(TTaskMapList{first, second})});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The reply holds one number per entry, in the order sent.
    EXPECT_EQ(qdbus_cast<QList<uint>>(reply.arguments().value(0).value<QDBusArgument>()),
              (QList<uint>{1, 2}));
    // Imported again, with a changed text: the UID finds it.
    second["text"] = "Second, renamed";
    // Entries are matched by uid: both are found and answered with 0, and no row is added.
    reply = Call("AddAll", {QVariant::fromValue(TTaskMapList{first, second})});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(qdbus_cast<QList<uint>>(reply.arguments().value(0).value<QDBusArgument>()),
              (QList<uint>{0, 0}));
    EXPECT_EQ(table->RowCount(), 2);
    // The stored task keeps its uid.
    EXPECT_EQ(List()[1]["uid"].toString(), "two@example");
}

#include "TaskService_test.moc"
