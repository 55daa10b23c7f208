#include "CommandPort.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>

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

quint32 TCommandPort::Listen() {
    Close();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const quint32 handle = 1 + QRandomGenerator::system()->bounded(0x7FFFFFFEu);
        const QString path = CommandPortPath(handle);
        if (QFileInfo::exists(path)) continue; // another live port, or a leftover of one
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(path)) {
            delete server;
            continue;
        }
        connect(server, &QLocalServer::newConnection, this, &TCommandPort::OnNewConnection);
        m_server = server;
        m_handle = handle;
        return handle;
    }
    return 0;
}

void TCommandPort::Close() {
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_handle = 0;
}

void TCommandPort::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsSameUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0) OnReadyRead(socket);
    }
}

void TCommandPort::OnReadyRead(QLocalSocket* socket) {
    while (socket->state() == QLocalSocket::ConnectedState) {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxLine) socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(kMaxLine + 1);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 1 && words[0] == "CAPTION") {
            QString caption = captionProvider ? captionProvider() : QString();
            caption.replace(u'\n', u' ');
            socket->write(caption.toUtf8().left(kMaxLine - 1) + '\n');
            continue;
        }
        bool codeOk = false, paramOk = false;
        const int code = words.size() == 3 && words[0] == "COMMAND" ? words[1].toInt(&codeOk) : 0;
        const qint64 param = codeOk ? words[2].toLongLong(&paramOk) : 0;
        if (!codeOk || !paramOk) {
            socket->abort();
            return;
        }
        socket->write("OK\n");
        socket->flush();
        emit commandReceived(code, param);
    }
}

std::optional<QString> QueryCommandPortCaption(quint32 handle, int timeoutMs) {
    const auto answer = Exchange(handle, "CAPTION", timeoutMs);
    if (!answer) return std::nullopt;
    return QString::fromUtf8(*answer);
}

bool SendCommandPortCommand(quint32 handle, int code, qint64 param, int timeoutMs) {
    const auto answer = Exchange(
        handle, "COMMAND " + QByteArray::number(code) + ' ' + QByteArray::number(param), timeoutMs);
    return answer && *answer == "OK";
}
