#pragma once
// The main window's command port: a per-user local socket that other
// processes of the same user reach by the number the main window publishes as
// its handle in the suite's shared table. It answers the window caption and
// delivers command messages (code, parameter).
//
// Protocol, one line each way (UTF-8, "\n"-terminated, at most 1024 bytes):
//   "CAPTION"               -> the caption
//   "COMMAND <code> <param>" -> "OK"
// Anything else, an oversized line or a peer of another user ends the
// connection without effect.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// The socket path of a handle: $XDG_RUNTIME_DIR/orbalume-<handle>, or the
// temporary folder with the user id in the name when there is no runtime folder.
QString CommandPortPath(quint32 handle);

class TCommandPort : public QObject {
    Q_OBJECT
public:
    explicit TCommandPort(QObject* parent = nullptr);
    ~TCommandPort() override;

    // Listens under a new random handle (1 .. 2^31-1); 0 when no socket could
    // be created.
    quint32 Listen();
    quint32 Handle() const { return m_handle; }
    void Close();

    // Supplies the caption that "CAPTION" answers.
    std::function<QString()> captionProvider;

signals:
    void commandReceived(int code, qint64 param);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    quint32 m_handle = 0;
};

// Client side: the caption behind a handle, or nothing when no port of this
// user answers within the timeout.
std::optional<QString> QueryCommandPortCaption(quint32 handle, int timeoutMs = 1000);

// Client side: delivers a command; true when the port acknowledged it.
bool SendCommandPortCommand(quint32 handle, int code, qint64 param, int timeoutMs = 1000);
