// The clock watch: sleep and wake told by a stand-in logind on a private bus
// (and by nobody else), the clock-set watch armed, a time zone file of the
// test's own followed through the ways it gets replaced, and quiet without a
// bus. The system clock is never set here.

#include "ClockWatch.h"
#include "QtTestApp.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

void SendPrepareForSleep(QDBusConnection& connection, bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    signal << start;
    ASSERT_TRUE(connection.send(signal));
}

// Serves the event loop until `done` holds or a generous deadline passes.
bool ServeUntil(const std::function<bool()>& done, int ms = 10000) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

TEST(ClockWatch, SleepAndWakeComeFromLogindOnly) {
    TestApp();
    PrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection logind = QDBusConnection::connectToBus(bus.address, "clockwatch-logind");
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    QDBusConnection impostor = QDBusConnection::connectToBus(bus.address, "clockwatch-impostor");
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, "clockwatch-client");
    ASSERT_TRUE(client.isConnected());
    {
        TClockWatch watch(nullptr, [client] { return client; });
        EXPECT_TRUE(watch.SleepWatchActive());
        EXPECT_TRUE(watch.ClockWatchActive());
        QStringList told;
        QObject::connect(&watch, &TClockWatch::aboutToSleep, [&] { told << "sleep"; });
        QObject::connect(&watch, &TClockWatch::resumed, [&] { told << "resumed"; });

        // Another program sending the same signal is not logind. The round
        // trip makes the daemon route it before logind's signals below.
        SendPrepareForSleep(impostor, false);
        ASSERT_TRUE(impostor.interface()->isServiceRegistered("org.freedesktop.login1").value());
        SendPrepareForSleep(logind, true);
        SendPrepareForSleep(logind, false);
        EXPECT_TRUE(ServeUntil([&] { return told.size() >= 2; }));
        EXPECT_EQ(told, QStringList({"sleep", "resumed"}));
    }
    QDBusConnection::disconnectFromBus("clockwatch-logind");
    QDBusConnection::disconnectFromBus("clockwatch-impostor");
    QDBusConnection::disconnectFromBus("clockwatch-client");
}

TEST(ClockWatch, WithoutABusTheClockIsStillWatched) {
    TestApp();
    QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), "clockwatch-none");
    ASSERT_FALSE(none.isConnected());
    TClockWatch watch(nullptr, [none] { return none; });
    EXPECT_FALSE(watch.SleepWatchActive());
    EXPECT_TRUE(watch.ClockWatchActive());
    QDBusConnection::disconnectFromBus("clockwatch-none");

    // The default: the system bus, here one that does not exist (this test
    // program has not asked for the system bus before).
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    TClockWatch system;
    EXPECT_FALSE(system.SleepWatchActive());
    EXPECT_TRUE(system.ClockWatchActive());
}

// A folder standing in for /etc with its "localtime" and an unrelated file.
class ClockWatchZone : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir.isValid());
        for (const char* zone : {"Asia/Shanghai", "Europe/Berlin", "America/New_York"}) {
            const QString path = dir.filePath(QStringLiteral("zoneinfo/") + zone);
            QDir().mkpath(QFileInfo(path).absolutePath());
            Write(path, QByteArray("TZif ") + zone);
        }
        Write(dir.filePath("hostname"), "host\n");
        ASSERT_TRUE(QFile::link(Zone("Asia/Shanghai"), LocalTime()));
    }
    QString LocalTime() const { return dir.filePath("localtime"); }
    QString Zone(const char* name) const {
        return dir.filePath(QStringLiteral("zoneinfo/") + name);
    }
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // As timedatectl does: a new link renamed over the old one.
    void Relink(const char* zone) {
        const QString temporary = dir.filePath(".localtime.new");
        ASSERT_TRUE(QFile::link(Zone(zone), temporary));
        ASSERT_EQ(::rename(QFile::encodeName(temporary), QFile::encodeName(LocalTime())), 0);
    }
    // As `ln -sf` does: the old link removed, a new one made.
    void RemoveAndLink(const char* zone) {
        ASSERT_TRUE(QFile::remove(LocalTime()));
        ASSERT_TRUE(QFile::link(Zone(zone), LocalTime()));
    }
    // What the file says at the moment the watch tells.
    QString Said() const {
        const QFileInfo info(LocalTime());
        if (info.isSymLink()) return QFileInfo(info.symLinkTarget()).fileName();
        QFile file(LocalTime());
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    QTemporaryDir dir;
};

TEST_F(ClockWatchZone, EachChangeOfTheZoneIsToldOnce) {
    TClockWatch watch(nullptr, {}, LocalTime());
    ASSERT_TRUE(watch.ZoneWatchActive());
    QStringList told;
    QObject::connect(&watch, &TClockWatch::clockChanged, [&] { told << Said(); });

    // A burst: an unrelated file, a link to Berlin, then to New York, all
    // before the watch reads its events.
    Write(dir.filePath("hostname"), "other\n");
    Relink("Europe/Berlin");
    Relink("America/New_York");
    ASSERT_TRUE(ServeUntil([&] { return !told.isEmpty(); }));
    // Set again to the zone it has: nothing to tell. The watch gets the
    // chance to read that on its own before the next change.
    Relink("America/New_York");
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    RemoveAndLink("Asia/Shanghai");
    ASSERT_TRUE(ServeUntil([&] { return told.size() >= 2; }));
    EXPECT_EQ(told, QStringList({"New_York", "Shanghai"}));

    // A plain copy in place of the link, then that copy rewritten in place.
    ASSERT_TRUE(QFile::remove(LocalTime()));
    Write(LocalTime(), "TZif copy of Berlin");
    ASSERT_TRUE(ServeUntil([&] { return told.size() >= 3; }));
    Write(LocalTime(), "TZif copy of Tokyo");
    ASSERT_TRUE(ServeUntil([&] { return told.size() >= 4; }));
    EXPECT_EQ(told.mid(2), QStringList({"TZif copy of Berlin", "TZif copy of Tokyo"}));
}

TEST_F(ClockWatchZone, AFolderThatIsMissingIsNotWatched) {
    TClockWatch watch(nullptr, {}, dir.filePath("missing/localtime"));
    EXPECT_FALSE(watch.ZoneWatchActive());
    EXPECT_TRUE(watch.ClockWatchActive());
}

} // namespace
