/*
 * Carries out power actions through systemd-logind on the system bus, or only appends the action's
 * name to the dry-run file when that variable is set. Manager actions send a call without waiting
 * for its reply, with interactive authorisation off. Session actions first ask logind for the
 * caller's session path by PID with a blocking call, falling back to the auto session, then send
 * Terminate or Lock to that path. The bus function can be injected and defaults to SystemBusCall.
 */
#include "PowerActions.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QFile>

#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
// logind's name for the caller's own session (or the user's display
// session when the caller runs outside of one).
const QString kAutoSession = QStringLiteral("/org/freedesktop/login1/session/auto");

// Without a connection it returns a Disconnected error reply built from the call, so a waiting
// caller sees a non-reply type; a send without waiting returns an empty message.
QDBusMessage SystemBusCall(const QDBusMessage& call, bool waitForReply) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return call.createErrorReply(QDBusError::Disconnected, QStringLiteral("no system bus"));
    if (!waitForReply) {
        bus.send(call);
        return QDBusMessage();
    }
    return bus.call(call, QDBus::Block, 3000);
}

} // namespace

TLogindPowerActions::TLogindPowerActions(TBusCall bus)
    : m_bus(bus ? std::move(bus) : TBusCall(SystemBusCall)) {}

// Checked before any bus use: when set, no bus traffic happens, and the action is skipped even if
// the file cannot be opened.
bool TLogindPowerActions::DryRun(const char* action) {
    const QString fileName = qEnvironmentVariable(PowerDryRunVariable);
    if (fileName.isEmpty()) return false;
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write(QByteArray(action) + '\n');
    return true;
}

void TLogindPowerActions::CallManager(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, method);
    call << false; // interactive: never wait for a password prompt
    m_bus(call, false);
}

QString TLogindPowerActions::SessionPath() {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager,
                                                       QStringLiteral("GetSessionByPID"));
    call << quint32(::getpid());
    // A failed call or an empty object path falls back to kAutoSession, so the session call is
    // still sent.
    const QDBusMessage reply = m_bus(call, true);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const QString path = reply.arguments().at(0).value<QDBusObjectPath>().path();
        if (!path.isEmpty()) return path;
    }
    return kAutoSession;
}

void TLogindPowerActions::CallSession(const QString& method) {
    // The path is looked up on every call, so LogOff and Lock each make one blocking call and then
    // one send.
    m_bus(QDBusMessage::createMethodCall(kService, SessionPath(), kSession, method), false);
}

void TLogindPowerActions::Suspend() {
    if (!DryRun("Suspend")) CallManager(QStringLiteral("Suspend"));
}

void TLogindPowerActions::PowerOff() {
    if (!DryRun("PowerOff")) CallManager(QStringLiteral("PowerOff"));
}

void TLogindPowerActions::Reboot() {
    if (!DryRun("Reboot")) CallManager(QStringLiteral("Reboot"));
}

void TLogindPowerActions::LogOff() {
    if (!DryRun("LogOff")) CallSession(QStringLiteral("Terminate"));
}

void TLogindPowerActions::Lock() {
    if (!DryRun("Lock")) CallSession(QStringLiteral("Lock"));
}
