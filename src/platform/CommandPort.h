#pragma once
// The main window's command port: a per-user local socket that other
// processes of the same user reach by the number the main window publishes as
// its handle in the suite's shared table. It answers the window caption and
// delivers command messages (code, parameter).
//
// Protocol, one line each way (UTF-8, "\n"-terminated, at most 1024 bytes):
//   "CAPTION"               -> the caption
//   "COMMAND <code> <param> [token=<t>] [startup=<s>]" -> "OK"
// The optional words carry the activation token (XDG_ACTIVATION_TOKEN) and
// the startup id (DESKTOP_STARTUP_ID) of a second start, percent-encoded:
// on Wayland only a window activated with the starter's token may come to
// the front (or back from being minimised). Other words of the form
// "name=value" are ignored, for later additions.
// Anything else, an oversized line or a peer of another user ends the
// connection without effect.
//
// Local processes cannot wear the port out: each request must arrive whole
// within RequestTimeoutMs of the connection (or of the previous answer) --
// a peer that trickles bytes gains no time by it --, at most MaxConnections
// are open at once and a new connection beyond them closes the oldest one, so
// a short request such as "CAPTION" is answered even while the slots are
// full; a peer that does not read its answers is dropped once
// MaxPendingReply bytes wait for it, and a socket file that disappears is
// made again under the same handle (noticed through inotify, so an idle
// port never wakes the program; where inotify cannot be had, by a look
// every WatchIntervalMs).

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSocketNotifier;
class QTimer;
class TPortConnection;

// The socket path of a handle: $XDG_RUNTIME_DIR/orbalume-<handle>, or the
// temporary folder with the user id in the name when there is no runtime folder.
QString CommandPortPath(quint32 handle);

// One request line as the port reads it.
struct TCommandPortRequest {
    enum Kind { Invalid, Caption, Command };
    Kind kind = Invalid;
    int code = 0;
    qint64 param = 0;
    QByteArray activationToken; // empty: none came
    QByteArray startupId;
};
// Reads one request line (ending in "\n", at most 1024 bytes); anything
// else is Invalid.
TCommandPortRequest ParseCommandPortLine(const QByteArray& line);

class TCommandPort : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxConnections = 32;
    static constexpr int RequestTimeoutMs = 3000;
    static constexpr qint64 MaxPendingReply = 16 * 1024;
    static constexpr int WatchIntervalMs = 2000;

    explicit TCommandPort(QObject* parent = nullptr);
    ~TCommandPort() override;

    // Listens under a new random handle (1 .. 2^31-1); 0 when no socket could
    // be created.
    quint32 Listen();
    quint32 Handle() const { return m_handle; }
    void Close();
    // Connections open right now.
    int ConnectionCount() const { return int(m_open.size()); }
    // Makes the socket file again when it has gone; true when listening.
    bool EnsureListening();
    // The socket file is watched through inotify (not by a timer).
    bool WatchesByNotification() const { return m_watchFd >= 0; }

    // Supplies the caption that "CAPTION" answers.
    std::function<QString()> captionProvider;

signals:
    // A command that came with an activation token or a startup id tells
    // them first, right before commandReceived.
    void activationReceived(const QByteArray& activationToken, const QByteArray& startupId);
    void commandReceived(int code, qint64 param);

private:
    void OnNewConnection();
    void OnReadyRead(TPortConnection* connection);
    // Sends what waits for the peer; the rest when it can take it.
    void Flush(TPortConnection* connection);
    // Ends a connection (closed now, its object deleted later).
    void Drop(TPortConnection* connection);

    bool ListenAt(const QString& path);
    void StopListening();
    // Watches the socket file; a timer where inotify cannot be had.
    void WatchSocketFile();
    void ReadWatchEvents();
    void StopWatching();

    int m_listenFd = -1;
    QSocketNotifier* m_listenNotifier = nullptr;
    // The socket file made by this port, removed on Close only while it is
    // still that file.
    quint64 m_fileDevice = 0;
    quint64 m_fileInode = 0;
    QTimer* m_watch = nullptr; // the fallback look
    int m_watchFd = -1;        // inotify
    int m_watchId = -1;        // the watch on the current socket file
    QSocketNotifier* m_watchNotifier = nullptr;
    quint32 m_handle = 0;
    // Open connections, oldest first.
    QList<TPortConnection*> m_open;
};

// Client side: the caption behind a handle, or nothing when no port of this
// user answers within the timeout.
std::optional<QString> QueryCommandPortCaption(quint32 handle, int timeoutMs = 1000);

// What a start hands on so that the running instance may come to the front:
// the activation token and the startup id from its environment.
struct TActivation {
    QByteArray token;     // XDG_ACTIVATION_TOKEN
    QByteArray startupId; // DESKTOP_STARTUP_ID
    bool operator==(const TActivation&) const = default;
};
// The activation of this process's environment.
TActivation ActivationFromEnvironment();

// The request line of a command (without its "\n").
QByteArray CommandPortLine(int code, qint64 param, const TActivation& activation = {});

// Client side: delivers a command; true when the port acknowledged it.
bool SendCommandPortCommand(quint32 handle, int code, qint64 param, int timeoutMs = 1000,
                            const TActivation& activation = {});
