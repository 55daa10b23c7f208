/*
 * Sends Notify and CloseNotification calls asynchronously to the freedesktop notification service
 * and maps its own handles to the server's ids. Notify stores an entry in m_notes under a new
 * handle before the call goes out; the reply fills in serverId, or removes the entry when the call
 * fails. Close sends right away once serverId is known, and otherwise sets closeWanted so that the
 * reply handler sends it. The ActionInvoked and NotificationClosed signals, subscribed in the
 * constructor, are matched to entries by server id.
 */
#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

TDesktopNotifier::TDesktopNotifier(QDBusConnection bus, QObject* owner)
    : QObject(owner), m_bus(std::move(bus)) {
    // Without a connected bus no signals are subscribed, and Notify then returns 0.
    if (!m_bus.isConnected()) return;
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(ServerAction(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(ServerClosed(uint, uint)));
}

TDesktopNotifier::~TDesktopNotifier() = default;

TDesktopNotifier& TDesktopNotifier::Instance() {
    static TDesktopNotifier* notifier = new TDesktopNotifier(); // lives to the end of the run
    return *notifier;
}

quint32 TDesktopNotifier::Notify(const QString& summary, const QString& body,
                                 const QStringList& actions, TUrgency urgency,
                                 TOnAction onAction) {
    if (!m_bus.isConnected()) return 0;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    // The urgency hint is sent as a byte; Low, Normal and Critical are 0, 1 and 2, as the
    // notification spec numbers them.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(ORBALUME_APP_ID));
    // A critical notification stays until the user or the program ends it.
    const int timeout = urgency == Critical ? 0 : -1;
    // The arguments are the app name, replaces-id 0 (a new notification), the icon name, the
    // summary, the body, the actions, the hints and the expiry; an expiry of -1 leaves the timeout
    // to the server.
    call << QStringLiteral("Orbalume") << uint(0) << QStringLiteral("orbalume") << summary
         << body << actions << hints << timeout;
    // Handles start at 1, so 0 can mean that nothing was sent.
    const quint32 handle = ++m_nextHandle;
    // The entry exists before the reply, so a Close made while the call is pending is recorded.
    m_notes[handle] = {0, false, std::move(onAction)};
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, handle](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                const auto note = m_notes.find(handle);
                if (note == m_notes.end()) return;
                if (reply.isError()) {
                    m_notes.erase(note);
                    return;
                }
                note->second.serverId = reply.value();
                // serverId is set by now, so this Close sends the call and removes the entry.
                if (note->second.closeWanted) Close(handle);
            });
    return handle;
}

void TDesktopNotifier::Close(quint32 handle) {
    const auto note = m_notes.find(handle);
    if (note == m_notes.end()) return;
    if (note->second.serverId == 0) {
        note->second.closeWanted = true; // sent when the id arrives
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("CloseNotification"));
    call << uint(note->second.serverId);
    m_bus.asyncCall(call);
    // The entry is dropped at once, so later server signals for this id find nothing.
    m_notes.erase(note);
}

void TDesktopNotifier::ServerAction(uint id, const QString& action) {
    // m_notes is keyed by handle, so server ids are found by a linear search.
    for (const auto& [handle, note] : m_notes) {
        if (note.serverId != id) continue;
        // The handler may close this notification: it acts on a copy.
        const TOnAction onAction = note.onAction;
        if (onAction) onAction(action);
        return;
    }
}

void TDesktopNotifier::ServerClosed(uint id, uint) {
    for (auto it = m_notes.begin(); it != m_notes.end(); ++it) {
        if (it->second.serverId != id) continue;
        // Returns right after erasing, so the invalidated iterator is never advanced.
        m_notes.erase(it);
        return;
    }
}
