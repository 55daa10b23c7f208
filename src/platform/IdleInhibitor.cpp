#include "IdleInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

TLogindIdleInhibitor::TLogindIdleInhibitor(QString who, QString why, TBus bus)
    : m_who(std::move(who)), m_why(std::move(why)), m_bus(std::move(bus)) {}

TLogindIdleInhibitor::~TLogindIdleInhibitor() {
    Release();
}

void TLogindIdleInhibitor::Hold() {
    // One attempt per hold: a bus without logind is not asked again at
    // every poll while the same song plays.
    if (m_fd >= 0 || m_tried) return;
    m_tried = true;
    QDBusConnection bus = m_bus ? m_bus() : QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << m_who << m_why << QStringLiteral("block");
    // logind answers at once; a missing logind gives an error reply quickly.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
    if (!fd.isValid()) return;
    // The descriptor object closes its copy when it goes; keep our own.
    m_fd = fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
}

void TLogindIdleInhibitor::Release() {
    m_tried = false;
    if (m_fd < 0) return;
    // Closing the last descriptor ends the inhibitor.
    ::close(m_fd);
    m_fd = -1;
}
