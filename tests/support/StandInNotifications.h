/*
 * Serves org.freedesktop.Notifications on the bus at `address` through a named connection of its
 * own. `registered` is true only when both the service name and the virtual object at the
 * notifications path were taken. Calls on that path reach handleMessage, which appends to `notes`
 * or `closed` and replies. Tests read those vectors and call Invoke to play the user; signals go
 * out through Signal on the same connection.
 */
#pragma once
// A stand-in desktop notification server (org.freedesktop.Notifications)
// on a test's own bus: it records Notify and CloseNotification and sends
// ActionInvoked when the test plays the user.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

class StandInNotifications : public QDBusVirtualObject {
public:
    struct Note {
        uint id = 0;
        QString summary;
        QString body;
        QStringList actions; // key, label, key, label ...
        // -1 when the hints carry no "urgency" entry.
        int urgency = -1;
    };

    explicit StandInNotifications(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("stand-in-notifications"))) {
        // && short-circuits, so the object is not registered when the service name is already
        // taken.
        registered = m_bus.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
                     m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                 this);
    }
    ~StandInNotifications() override {
        // Unregisters with the same path and connection name used at construction.
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-notifications"));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> args = message.arguments();
        // Notify has eight arguments; only summary, body, actions and hints (indexes 3 to 6) are
        // kept.
        if (message.member() == QLatin1String("Notify") && args.size() == 8) {
            Note note;
            // Ids count from 1 on each instance. The replaces_id argument is ignored, so every
            // Notify gets a new id: the first gets 1, the next 2.
            note.id = ++m_lastId;
            note.summary = args[3].toString();
            note.body = args[4].toString();
            note.actions = args[5].toStringList();
            // Hints arrive as a D-Bus dictionary wrapped in a QDBusArgument and must be unpacked
            // before lookup.
            const QVariantMap hints = qdbus_cast<QVariantMap>(args[6].value<QDBusArgument>());
            note.urgency = hints.value(QStringLiteral("urgency"), -1).toInt();
            notes.push_back(note);
            connection.send(message.createReply(QVariant::fromValue(note.id)));
            return true;
        }
        if (message.member() == QLatin1String("CloseNotification") && args.size() == 1) {
            closed.push_back(args[0].toUInt());
            connection.send(message.createReply());
            // Reason 3 is the notification spec's "closed by a call to CloseNotification".
            Signal(QStringLiteral("NotificationClosed"), {args[0].toUInt(), 3u});
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return {}; }

    // The user chose `action` on notification `id`.
    void Invoke(uint id, const QString& action) {
        // The id is not checked against the ids issued.
        Signal(QStringLiteral("ActionInvoked"), {id, action});
    }

    bool registered = false;
    std::vector<Note> notes;
    std::vector<uint> closed;

private:
    // The signal has no destination, so it goes to every listener on this bus.
    void Signal(const QString& name, const QList<QVariant>& args) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(args);
        m_bus.send(signal);
    }
    QDBusConnection m_bus;
    // The last id issued; 0 before the first Notify.
    uint m_lastId = 0;
};
