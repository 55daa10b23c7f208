/*
 * Tests TLogindPowerActions with an injected bus-call function that records each message instead
 * of reaching a bus. With the dry-run variable set, each action only appends its name to the named
 * file and makes no call at all. Suspend, PowerOff and Reboot go straight to the logind manager
 * without waiting for a reply. LogOff and Lock first look up the caller's session with a waiting
 * call, then address that session's path.
 */
#include "PowerActions.h"

#include <QDBusObjectPath>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// Every test starts and ends without the dry-run variable, so that nothing
// here can ever reach the real system bus.
class PowerActionsTest : public ::testing::Test {
protected:
    void SetUp() override { unsetenv(PowerDryRunVariable); }
    void TearDown() override { unsetenv(PowerDryRunVariable); }

    // A bus that records the calls and answers GetSessionByPID with `session`
    // (an error reply when it is empty).
    TLogindPowerActions::TBusCall RecordingBus(QString session = QString()) {
        // The lambda captures the fixture by pointer, so the fixture must outlive every
        // TLogindPowerActions built from it; `session` is copied in.
        return [this, session](const QDBusMessage& call, bool waitForReply) {
            calls.push_back(call);
            waits.push_back(waitForReply);
            if (call.member() == QLatin1String("GetSessionByPID")) {
                if (session.isEmpty())
                    return call.createErrorReply(
                        QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                        QStringLiteral("none"));
                return call.createReply(QVariant::fromValue(QDBusObjectPath(session)));
            }
            // Every other call gets an empty message as its reply; `waits` keeps whether the
            // caller asked to wait.
            return QDBusMessage();
        };
    }

    std::vector<QDBusMessage> calls;
    std::vector<bool> waits;
};

TEST_F(PowerActionsTest, DryRunAppendsTheActionNamesInsteadOfActing) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("power.log"));
    setenv(PowerDryRunVariable, log.toLocal8Bit().constData(), 1);
    // A session is offered, yet `calls` stays empty: in dry run not even the session lookup is
    // sent.
    TLogindPowerActions power(RecordingBus(QStringLiteral("/org/freedesktop/login1/session/_32")));
    power.Suspend();
    power.PowerOff();
    power.Reboot();
    power.LogOff();
    power.Lock();
    EXPECT_TRUE(calls.empty());
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Suspend\nPowerOff\nReboot\nLogOff\nLock\n"));

    // A dry-run file that cannot be written is silently ignored; still no action.
    setenv(PowerDryRunVariable, dir.path().toLocal8Bit().constData(), 1);
    // The variable now names a directory, so the log cannot be opened; the action is still not
    // sent.
    power.PowerOff();
    EXPECT_TRUE(calls.empty());
}

TEST_F(PowerActionsTest, ManagerActionsAskLogindWithoutInteraction) {
    TLogindPowerActions power(RecordingBus());
    power.Suspend();
    power.PowerOff();
    power.Reboot();
    ASSERT_EQ(calls.size(), 3u);
    const char* members[] = {"Suspend", "PowerOff", "Reboot"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].service(), "org.freedesktop.login1");
        EXPECT_EQ(calls[i].path(), "/org/freedesktop/login1");
        EXPECT_EQ(calls[i].interface(), "org.freedesktop.login1.Manager");
        EXPECT_EQ(calls[i].member(), members[i]);
        // The one argument is logind's interactive flag, passed as false.
        EXPECT_EQ(calls[i].arguments(), QList<QVariant>({false}));
        EXPECT_FALSE(waits[i]);
    }
}

TEST_F(PowerActionsTest, SessionActionsGoToTheCallersSession) {
    TLogindPowerActions power(RecordingBus(QStringLiteral("/org/freedesktop/login1/session/_32")));
    power.LogOff();
    power.Lock();
    // Each session action takes two calls, a lookup then the action, so calls[2] is Lock's lookup.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].member(), "GetSessionByPID");
    // The lookup carries this process's own pid as an unsigned 32-bit value.
    EXPECT_EQ(calls[0].arguments(), QList<QVariant>({quint32(::getpid())}));
    EXPECT_TRUE(waits[0]);
    EXPECT_EQ(calls[1].path(), "/org/freedesktop/login1/session/_32");
    EXPECT_EQ(calls[1].interface(), "org.freedesktop.login1.Session");
    EXPECT_EQ(calls[1].member(), "Terminate");
    EXPECT_EQ(calls[3].member(), "Lock");

    // Outside of a session logind picks the user's own.
    calls.clear();
    TLogindPowerActions outside(RecordingBus());
    outside.Lock();
    ASSERT_EQ(calls.size(), 2u);
    // The lookup got an error reply, so the action goes to the session path ending in "auto".
    EXPECT_EQ(calls[1].path(), "/org/freedesktop/login1/session/auto");
    EXPECT_EQ(calls[1].member(), "Lock");
}

} // namespace
