#pragma once
// Desktop notifications through org.freedesktop.Notifications on the
// session bus: a reminder is seen on another workspace or behind the lock
// screen too. Calls never block: Notify's id arrives later, and a Close
// asked for before it has arrived is sent once it does. Without a
// notification server every call quietly does nothing.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    enum TUrgency { Low = 0, Normal = 1, Critical = 2 };

    explicit TDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                              QObject* owner = nullptr);
    ~TDesktopNotifier() override;

    // The program-wide notifier on the session bus.
    static TDesktopNotifier& Instance();

    using TOnAction = std::function<void(const QString& action)>;
    // Shows a notification; `actions` are pairs of key and label, and
    // `onAction` hears the key the user chose. Returns a handle of this
    // notifier (not the server's id), 0 when nothing was sent.
    quint32 Notify(const QString& summary, const QString& body, const QStringList& actions,
                   TUrgency urgency, TOnAction onAction = {});
    // Withdraws a notification shown by Notify.
    void Close(quint32 handle);

private slots:
    // The server's signals.
    void ServerAction(uint id, const QString& action);
    void ServerClosed(uint id, uint reason);

private:
    struct TNote {
        quint32 serverId = 0;
        bool closeWanted = false;
        TOnAction onAction;
    };
    QDBusConnection m_bus;
    quint32 m_nextHandle = 0;
    std::map<quint32, TNote> m_notes; // handle -> its server state
};
