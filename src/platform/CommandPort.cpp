#include "CommandPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

// The port speaks through plain local sockets and the event loop's socket
// notifiers: the program then needs no network library at start.

namespace {

constexpr qint64 kMaxLine = 1024;

// True when the peer of a connected local socket runs as this user.
bool PeerIsSameUser(int fd) {
    struct ucred cred {};
    socklen_t length = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    return cred.uid == getuid();
}

// The address of a socket file; false when the path does not fit.
bool SocketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// A file descriptor that is closed when it goes out of scope.
struct TFd {
    int fd = -1;
    explicit TFd(int value) : fd(value) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() {
        if (fd >= 0) ::close(fd);
    }
};

// Waits until the descriptor is ready for the events, at most timeoutMs.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// Sends one request line and reads the one-line answer; each step may take
// up to timeoutMs.
std::optional<QByteArray> Exchange(quint32 handle, const QByteArray& request, int timeoutMs) {
    if (handle == 0) return std::nullopt;
    const QString path = CommandPortPath(handle);
    const QFileInfo info(path);
    // Only a socket file owned by this user is ever spoken to.
    if (!info.exists() || info.ownerId() != getuid()) return std::nullopt;
    sockaddr_un address;
    if (!SocketAddress(path, address)) return std::nullopt;
    TFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd < 0) return std::nullopt;
    // A full backlog refuses the connection for the moment: asked again
    // until the time is up.
    const auto connectBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            break;
        if (errno == EINTR) continue;
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t length = sizeof(error);
            if (!WaitFor(socket.fd, POLLOUT, timeoutMs) ||
                getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                return std::nullopt;
            break;
        }
        if (errno != EAGAIN || std::chrono::steady_clock::now() >= connectBy) return std::nullopt;
        ::poll(nullptr, 0, 10);
    }
    const QByteArray line = request + '\n';
    for (qsizetype sent = 0; sent < line.size();) {
        const ssize_t n = ::send(socket.fd, line.constData() + sent, size_t(line.size() - sent),
                                 MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(socket.fd, POLLOUT, timeoutMs)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        char buffer[kMaxLine + 1];
        const ssize_t n = ::read(socket.fd, buffer, size_t(kMaxLine + 1 - answer.size()));
        if (n > 0) {
            answer.append(buffer, n);
            if (answer.size() > kMaxLine) return std::nullopt;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(socket.fd, POLLIN, timeoutMs)) return std::nullopt;
        } else {
            return std::nullopt; // closed without an answer, or failed
        }
    }
    return answer.left(answer.indexOf('\n'));
}

} // namespace

// One accepted connection: its socket, what it sent that is not yet read as
// a request, the answers that wait for it, and its request deadline.
class TPortConnection : public QObject {
public:
    TPortConnection(int socket, QObject* parent)
        : QObject(parent), fd(socket),
          reader(new QSocketNotifier(socket, QSocketNotifier::Read, this)),
          writer(new QSocketNotifier(socket, QSocketNotifier::Write, this)),
          deadline(new QTimer(this)) {
        writer->setEnabled(false);
        deadline->setObjectName(QStringLiteral("requestDeadline"));
        deadline->setSingleShot(true);
        deadline->setInterval(TCommandPort::RequestTimeoutMs);
    }
    ~TPortConnection() override { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    int fd;
    QSocketNotifier* const reader;
    QSocketNotifier* const writer;
    QTimer* const deadline;
    QByteArray received;
    QByteArray pending;
    bool dropped = false;
};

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
    sockaddr_un address;
    if (!SocketAddress(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Only this user may connect: the file is made private at once, and
    // every peer's user is checked when it connects.
    struct stat made {};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return false;
    }
    if (::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::stat(address.sun_path, &made) != 0 ||
        ::listen(fd, 64) != 0) {
        ::unlink(address.sun_path);
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_fileDevice = quint64(made.st_dev);
    m_fileInode = quint64(made.st_ino);
    m_listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &TCommandPort::OnNewConnection);
    return true;
}

// Stops taking connections; the socket file stays where it is.
void TCommandPort::StopListening() {
    delete m_listenNotifier;
    m_listenNotifier = nullptr;
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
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
    if (m_listenFd >= 0 && info.exists() && !info.isFile() && !info.isDir()) return true;
    StopListening();
    // Only our own leftover is removed; a file of another kind stays.
    if (info.exists() && !info.isFile() && !info.isDir() && info.ownerId() == getuid())
        QFile::remove(path);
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
    while (!m_open.isEmpty()) Drop(m_open.first());
    if (m_listenFd >= 0) {
        StopListening();
        // The file goes with the port, unless it is no longer the one this
        // port made (renamed away, or replaced by someone else's).
        struct stat now {};
        const QByteArray name = QFile::encodeName(CommandPortPath(m_handle));
        if (m_handle != 0 && ::lstat(name.constData(), &now) == 0 &&
            quint64(now.st_dev) == m_fileDevice && quint64(now.st_ino) == m_fileInode)
            ::unlink(name.constData());
    }
    m_handle = 0;
}

void TCommandPort::OnNewConnection() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return; // none waiting (or no descriptor left: tried again on the next call)
        }
        if (!PeerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        // The slots are full: the oldest connection makes room. Honest peers
        // send their line at once and are done long before 32 newer
        // connections arrive; a peer that holds slots open loses them.
        while (m_open.size() >= MaxConnections) Drop(m_open.first());
        auto* connection = new TPortConnection(fd, this);
        m_open.append(connection);
        // Each request must arrive whole before the deadline; bytes that
        // trickle in do not move it. An answered request starts a new one.
        connect(connection->deadline, &QTimer::timeout, this,
                [this, connection] { Drop(connection); });
        connect(connection->reader, &QSocketNotifier::activated, this,
                [this, connection] { OnReadyRead(connection); });
        connect(connection->writer, &QSocketNotifier::activated, this,
                [this, connection] { Flush(connection); });
        connection->deadline->start();
    }
}

void TCommandPort::OnReadyRead(TPortConnection* connection) {
    const QPointer<TCommandPort> self(this);
    const QPointer<TPortConnection> alive(connection);
    bool ended = false;
    while (!ended) {
        char buffer[4096];
        const ssize_t n = ::read(connection->fd, buffer, sizeof(buffer));
        if (n > 0) {
            connection->received.append(buffer, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Closed by the peer (or failed): what it sent before is still
            // answered; nothing waits for more.
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            if (!ended) {
                // All that came is answered: the answers go out together.
                Flush(connection);
                return;
            }
        }
        // Every whole request line that has come in.
        for (;;) {
            if (connection->pending.size() > MaxPendingReply) {
                // The peer asks but does not read: its answers are not kept.
                Drop(connection);
                return;
            }
            const qsizetype end = connection->received.indexOf('\n');
            if (end < 0 || end >= kMaxLine) {
                if (end >= kMaxLine || connection->received.size() > kMaxLine) {
                    Drop(connection);
                    return;
                }
                break;
            }
            const TCommandPortRequest request =
                ParseCommandPortLine(connection->received.left(end + 1));
            connection->received.remove(0, end + 1);
            connection->deadline->start();
            if (request.kind == TCommandPortRequest::Caption) {
                QString caption = captionProvider ? captionProvider() : QString();
                caption.replace(u'\n', u' ');
                connection->pending += caption.toUtf8().left(kMaxLine - 1) + '\n';
                continue;
            }
            if (request.kind != TCommandPortRequest::Command) {
                Drop(connection);
                return;
            }
            // A command is acknowledged before it is carried out, which may
            // take a while (a dialog).
            connection->pending += "OK\n";
            Flush(connection);
            if (!alive || connection->dropped) return;
            if (!request.activationToken.isEmpty() || !request.startupId.isEmpty())
                emit activationReceived(request.activationToken, request.startupId);
            if (!self) return;
            emit commandReceived(request.code, request.param);
            // What the command did may have closed the port or this connection.
            if (!self || !alive || connection->dropped) return;
        }
    }
    // The peer has closed its side; it may still read what was answered.
    Flush(connection);
    if (alive) Drop(connection);
}

void TCommandPort::Flush(TPortConnection* connection) {
    if (connection->dropped) return;
    while (!connection->pending.isEmpty()) {
        const ssize_t n = ::send(connection->fd, connection->pending.constData(),
                                 size_t(connection->pending.size()), MSG_NOSIGNAL);
        if (n > 0) {
            connection->pending.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            Drop(connection);
            return;
        }
    }
    connection->writer->setEnabled(!connection->pending.isEmpty());
}

void TCommandPort::Drop(TPortConnection* connection) {
    if (connection->dropped) return;
    connection->dropped = true;
    connection->reader->setEnabled(false);
    connection->writer->setEnabled(false);
    connection->deadline->stop();
    // The peer sees the end at once, and the descriptor is free again even
    // before the object is deleted.
    connection->Close();
    m_open.removeOne(connection);
    connection->deleteLater();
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
