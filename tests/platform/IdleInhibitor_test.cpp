// The logind idle inhibitor against a stand-in logind on a private bus: the
// call it makes, the lock it keeps while held and gives back on release, and
// silence when no logind answers.

#include "IdleInhibitor.h"
#include "QtTestApp.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// Answers Inhibit with the write end of a pipe; the read end sees the end of
// file once every copy of the lock is closed.
class TFakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    TFakeLogind() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            readEnd = fds[0];
            writeEnd = fds[1];
        }
    }
    ~TFakeLogind() override {
        if (readEnd >= 0) ::close(readEnd);
        if (writeEnd >= 0) ::close(writeEnd);
    }
    // True when no copy of the lock is open any more.
    bool LockReleased() const {
        pollfd p{readEnd, POLLIN, 0};
        return ::poll(&p, 1, 200) == 1 && (p.revents & (POLLHUP | POLLIN));
    }

    QStringList calls;
    int readEnd = -1;
    int writeEnd = -1;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        calls << QStringList{what, who, why, mode}.join('|');
        QDBusUnixFileDescriptor lock(writeEnd);
        // The reply carries its own copy: the lock lives only in the caller.
        ::close(writeEnd);
        writeEnd = -1;
        return lock;
    }
};

namespace {

TEST(IdleInhibitor, HoldsALogindIdleLockUntilReleased) {
    TestApp();
    PrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection server = QDBusConnection::connectToBus(bus.address, "fake-logind");
    TFakeLogind logind;
    ASSERT_TRUE(
        server.registerObject("/org/freedesktop/login1", &logind, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService("org.freedesktop.login1"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, "inhibitor-client");

    {
        TLogindIdleInhibitor inhibitor("Orbalume", "Playing music", [client] { return client; });
        // The call blocks its thread; this one serves the stand-in meanwhile.
        EXPECT_TRUE(WhileServing<bool>([&] {
            inhibitor.Hold();
            inhibitor.Hold(); // held already: no second lock
            return inhibitor.Held();
        }));
        EXPECT_EQ(logind.calls, QStringList({"idle|Orbalume|Playing music|block"}));
        EXPECT_FALSE(logind.LockReleased());
        inhibitor.Release();
        EXPECT_FALSE(inhibitor.Held());
        EXPECT_TRUE(logind.LockReleased());
    }

    // Nobody answers on the bus: nothing held, nothing raised.
    server.unregisterService("org.freedesktop.login1");
    TLogindIdleInhibitor none("Orbalume", "Playing music", [client] { return client; });
    EXPECT_FALSE(WhileServing<bool>([&] {
        none.Hold();
        return none.Held();
    }));
    QDBusConnection::disconnectFromBus("fake-logind");
    QDBusConnection::disconnectFromBus("inhibitor-client");
}

} // namespace

#include "IdleInhibitor_test.moc"
