#include "CommandPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxLine = 1024;

// True when the peer of a connected local socket runs as this user.
bool PeerIsSameUser(QLocalSocket* socket) {
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0) return false;
    struct ucred cred {};
    socklen_t length = sizeof(cred);
    if (getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    return cred.uid == getuid();
}

// Sends one request line and reads the one-line answer.
std::optional<QByteArray> Exchange(quint32 handle, const QByteArray& request, int timeoutMs) {
    if (handle == 0) return std::nullopt;
    const QString path = CommandPortPath(handle);
    const QFileInfo info(path);
    // Only a socket file owned by this user is ever spoken to.
    if (!info.exists() || info.ownerId() != getuid()) return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return std::nullopt;
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return std::nullopt;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) return std::nullopt;
        answer += socket.read(kMaxLine + 1 - answer.size());
        if (answer.size() > kMaxLine) return std::nullopt;
    }
    socket.disconnectFromServer();
    return answer.left(answer.indexOf('\n'));
}

} // namespace

TCommandPortRequest ParseCommandPortLine(const QByteArray& line) {
    TCommandPortRequest request;
    if (line.size() > kMaxLine || !line.endsWith('\n')) return request;
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() == 1 && words[0] == "CAPTION") {
        request.kind = TCommandPortRequest::Caption;
        return request;
    }
    if (words.size() < 3 || words[0] != "COMMAND") return request;
    bool codeOk = false, paramOk = false;
    const int code = words[1].toInt(&codeOk);
    const qint64 param = words[2].toLongLong(&paramOk);
    if (!codeOk || !paramOk) return request;
    for (qsizetype i = 3; i < words.size(); ++i) {
        const qsizetype equals = words[i].indexOf('=');
        if (equals <= 0) return request;
        const QByteArray name = words[i].left(equals);
        const QByteArray value = QByteArray::fromPercentEncoding(words[i].mid(equals + 1));
        if (name == "token")
            request.activationToken = value;
        else if (name == "startup")
            request.startupId = value;
    }
    request.code = code;
    request.param = param;
    request.kind = TCommandPortRequest::Command;
    return request;
}

QString CommandPortPath(quint32 handle) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/orbalume-%1").arg(handle);
    return QDir::tempPath() + QStringLiteral("/orbalume-%1-%2").arg(getuid()).arg(handle);
}

TCommandPort::TCommandPort(QObject* parent) : QObject(parent) {}

TCommandPort::~TCommandPort() {
    Close();
}

bool TCommandPort::ListenAt(const QString& path) {
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &TCommandPort::OnNewConnection);
    m_server = server;
    return true;
}

quint32 TCommandPort::Listen() {
    Close();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const quint32 handle = 1 + QRandomGenerator::system()->bounded(0x7FFFFFFEu);
        const QString path = CommandPortPath(handle);
        if (QFileInfo::exists(path)) continue; // another live port, or a leftover of one
        if (!ListenAt(path)) continue;
        m_handle = handle;
        // The handle is published: should the socket file disappear (removed
        // by a clean-up, or by a listener that failed), it is made again
        // under the same name.
        WatchSocketFile();
        return handle;
    }
    return 0;
}

bool TCommandPort::EnsureListening() {
    if (m_handle == 0) return false;
    const QString path = CommandPortPath(m_handle);
    const QFileInfo info(path);
    if (m_server && m_server->isListening() && info.exists() && !info.isFile() && !info.isDir())
        return true;
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    // Only our own leftover is removed; a file of another kind stays.
    if (info.exists() && !info.isFile() && !info.isDir() && info.ownerId() == getuid())
        QLocalServer::removeServer(path);
    const bool listening = ListenAt(path);
    // A new file: the watch follows it.
    if (listening && m_watchFd >= 0) WatchSocketFile();
    return listening;
}

void TCommandPort::WatchSocketFile() {
    if (m_watchFd < 0 && !m_watch) {
        m_watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_watchFd >= 0) {
            m_watchNotifier = new QSocketNotifier(m_watchFd, QSocketNotifier::Read, this);
            connect(m_watchNotifier, &QSocketNotifier::activated, this,
                    &TCommandPort::ReadWatchEvents);
        }
    }
    if (m_watchFd >= 0) {
        if (m_watchId >= 0) inotify_rm_watch(m_watchFd, m_watchId);
        // Removing or renaming the file lowers its link count (IN_ATTRIB)
        // even while the listening socket keeps the file's inode alive.
        m_watchId = inotify_add_watch(m_watchFd, QFile::encodeName(CommandPortPath(m_handle)),
                                      IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW);
        if (m_watchId >= 0) return;
        // No watch to be had (the limit of watches reached): look by timer.
        delete m_watchNotifier;
        m_watchNotifier = nullptr;
        ::close(m_watchFd);
        m_watchFd = -1;
    }
    if (!m_watch) {
        m_watch = new QTimer(this);
        m_watch->setInterval(WatchIntervalMs);
        connect(m_watch, &QTimer::timeout, this, [this] { EnsureListening(); });
        m_watch->start();
    }
}

void TCommandPort::ReadWatchEvents() {
    alignas(inotify_event) char buffer[4096];
    while (::read(m_watchFd, buffer, sizeof(buffer)) > 0) {
    }
    EnsureListening();
}

void TCommandPort::StopWatching() {
    if (m_watch) {
        m_watch->stop();
        delete m_watch;
        m_watch = nullptr;
    }
    if (m_watchFd >= 0) {
        delete m_watchNotifier;
        m_watchNotifier = nullptr;
        ::close(m_watchFd);
        m_watchFd = -1;
        m_watchId = -1;
    }
}

void TCommandPort::Close() {
    StopWatching();
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_handle = 0;
}

void TCommandPort::OnNewConnection() {
    auto* server = qobject_cast<QLocalServer*>(sender());
    if (!server) server = m_server;
    if (!server) return;
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The slots are full: the oldest connection makes room. Honest peers
        // send their line at once and are done long before 32 newer
        // connections arrive; a peer that holds slots open loses them.
        while (m_connections >= MaxConnections && !m_open.isEmpty()) {
            QLocalSocket* oldest = m_open.takeFirst();
            oldest->abort();
            delete oldest;
        }
        ++m_connections;
        m_open.append(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] {
            --m_connections;
            m_open.removeOne(socket);
        });
        // Each request must arrive whole before the deadline; bytes that
        // trickle in do not move it. An answered request starts a new one.
        auto* deadline = new QTimer(socket);
        deadline->setObjectName(QStringLiteral("requestDeadline"));
        deadline->setSingleShot(true);
        deadline->setInterval(RequestTimeoutMs);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0) OnReadyRead(socket);
    }
}

void TCommandPort::OnReadyRead(QLocalSocket* socket) {
    while (socket->state() == QLocalSocket::ConnectedState) {
        if (socket->bytesToWrite() > MaxPendingReply) {
            // The peer asks but does not read: its answers are not kept.
            socket->abort();
            return;
        }
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxLine) socket->abort();
            return;
        }
        const TCommandPortRequest request = ParseCommandPortLine(socket->readLine(kMaxLine + 1));
        if (auto* deadline = socket->findChild<QTimer*>(QStringLiteral("requestDeadline"),
                                                        Qt::FindDirectChildrenOnly))
            deadline->start();
        if (request.kind == TCommandPortRequest::Caption) {
            QString caption = captionProvider ? captionProvider() : QString();
            caption.replace(u'\n', u' ');
            socket->write(caption.toUtf8().left(kMaxLine - 1) + '\n');
            continue;
        }
        if (request.kind != TCommandPortRequest::Command) {
            socket->abort();
            return;
        }
        const int code = request.code;
        const qint64 param = request.param;
        socket->write("OK\n");
        socket->flush();
        if (!request.activationToken.isEmpty() || !request.startupId.isEmpty())
            emit activationReceived(request.activationToken, request.startupId);
        emit commandReceived(code, param);
    }
}

std::optional<QString> QueryCommandPortCaption(quint32 handle, int timeoutMs) {
    const auto answer = Exchange(handle, "CAPTION", timeoutMs);
    if (!answer) return std::nullopt;
    return QString::fromUtf8(*answer);
}

TActivation ActivationFromEnvironment() {
    return {qgetenv("XDG_ACTIVATION_TOKEN"), qgetenv("DESKTOP_STARTUP_ID")};
}

QByteArray CommandPortLine(int code, qint64 param, const TActivation& activation) {
    QByteArray line = "COMMAND " + QByteArray::number(code) + ' ' + QByteArray::number(param);
    // Percent-encoded, a token cannot end the line or split the words. A
    // word that would make the line too long for the port is left out: the
    // command itself still goes through.
    const auto add = [&line](const char* name, const QByteArray& value) {
        if (value.isEmpty()) return;
        const QByteArray word = ' ' + QByteArray(name) + '=' + value.toPercentEncoding();
        if (line.size() + word.size() < kMaxLine) line += word;
    };
    add("token", activation.token);
    add("startup", activation.startupId);
    return line;
}

bool SendCommandPortCommand(quint32 handle, int code, qint64 param, int timeoutMs,
                            const TActivation& activation) {
    const auto answer = Exchange(handle, CommandPortLine(code, param, activation), timeoutMs);
    return answer && *answer == "OK";
}
