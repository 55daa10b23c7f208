#include "DisplayChoice.h"

#include "HyMsgText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Message group of the command-line texts, and the entries of the display
// failures.
constexpr int kGroup = 17;
constexpr int kWaylandPluginEntry = 5;
constexpr int kX11PluginEntry = 6;
constexpr int kNotAnsweringEntry = 7;
constexpr int kNoDisplayEntry = 8;

// How long a display may take to accept the connection.
constexpr int kConnectTimeoutMs = 2000;

// The plugin named by a platform value: "wayland-egl:option=x" -> "wayland".
QString PluginOf(const QString& platform) {
    const QString name = platform.section(u':', 0, 0).trimmed();
    if (name.startsWith(QLatin1String("wayland"))) return QStringLiteral("wayland");
    return name;
}

bool WaylandSet(const TDisplayEnvironment& env) {
    return !env.waylandDisplay.isEmpty() || env.waylandSocket;
}

bool WaylandUsable(const TDisplayEnvironment& env, const TDisplayProbes& probes) {
    // An inherited connection is taken as it is.
    return env.waylandSocket || probes.waylandAnswers(env.waylandDisplay);
}

TDisplayChoice Fail(TDisplayChoice::TFailure failure, const QString& detail = QString()) {
    TDisplayChoice choice;
    choice.platform = TDisplayChoice::TPlatform::None;
    choice.failure = failure;
    choice.detail = detail;
    return choice;
}

// The displays that were tried and did not answer, as the line names them.
QString Unanswered(const TDisplayEnvironment& env, const QString& x11) {
    QStringList names;
    if (!env.waylandDisplay.isEmpty())
        names << QStringLiteral("WAYLAND_DISPLAY=") + env.waylandDisplay;
    if (!x11.isEmpty()) names << QStringLiteral("DISPLAY=") + x11;
    return names.join(QStringLiteral(", "));
}

// The user named a platform. Only the two that reach a desktop are looked
// at; any other (offscreen, vnc, a list with fall-backs) is Qt's to try.
TDisplayChoice CheckChosen(const QString& platform, const TDisplayEnvironment& env,
                           const QString& x11, const TDisplayProbes& probes) {
    if (platform.contains(u';')) return {};
    const QString plugin = PluginOf(platform);
    if (plugin == QLatin1String("xcb")) {
        if (!probes.pluginInstalled(plugin))
            return Fail(TDisplayChoice::TFailure::X11PluginMissing);
        if (x11.isEmpty()) return Fail(TDisplayChoice::TFailure::NoDisplay);
        if (!probes.x11Answers(x11))
            return Fail(TDisplayChoice::TFailure::NotAnswering, QStringLiteral("DISPLAY=") + x11);
        return {};
    }
    if (plugin == QLatin1String("wayland")) {
        if (!probes.pluginInstalled(plugin))
            return Fail(TDisplayChoice::TFailure::WaylandPluginMissing);
        if (!WaylandSet(env)) return Fail(TDisplayChoice::TFailure::NoDisplay);
        if (!WaylandUsable(env, probes))
            return Fail(TDisplayChoice::TFailure::NotAnswering,
                        QStringLiteral("WAYLAND_DISPLAY=") + env.waylandDisplay);
        return {};
    }
    return {};
}

// Connects a stream socket to `address`, giving up after the timeout.
bool Connects(int family, const sockaddr* address, socklen_t length) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval timeout{};
    timeout.tv_sec = kConnectTimeoutMs / 1000;
    timeout.tv_usec = (kConnectTimeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    const bool connected = ::connect(fd, address, length) == 0;
    ::close(fd);
    return connected;
}

// A local socket by path; `abstractName` uses the abstract namespace.
bool ConnectsLocal(const QByteArray& path, bool abstractName) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int offset = abstractName ? 1 : 0;
    if (path.isEmpty() || path.size() + offset >= int(sizeof(address.sun_path))) return false;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstractName ? 0 : 1));
    return Connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

bool PluginInFolders(const QString& plugin) {
    QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    for (const QString& extra :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
        folders << extra;
    // The X11 plugin is libqxcb.so; the Wayland one libqwayland-generic.so
    // or libqwayland-egl.so. The usual name is looked for first; a listed
    // folder is matched by hand, since a wildcard filter would compile the
    // process's first regular expression (a millisecond of every start).
    const QString prefix = QStringLiteral("libq") + plugin;
    for (const QString& folder : folders)
        if (QFileInfo::exists(folder + QStringLiteral("/platforms/") + prefix +
                              QStringLiteral(".so")))
            return true;
    for (const QString& folder : folders) {
        const QDir platforms(folder + QStringLiteral("/platforms"));
        for (const QString& file : platforms.entryList(QDir::Files, QDir::NoSort)) {
            if (!file.startsWith(prefix)) continue;
            const QString rest = file.mid(prefix.size());
            if (rest.contains(u".so") && (rest.startsWith(u'.') || rest.startsWith(u'-')))
                return true;
        }
    }
    return false;
}

} // namespace

TDisplayChoice ChooseDisplay(const TDisplayEnvironment& env, const TDisplayProbes& probes) {
    const QString x11 = env.displayArgument.isEmpty() ? env.x11Display : env.displayArgument;
    // The command line goes before the environment, as in Qt.
    if (!env.platformArgument.isEmpty()) return CheckChosen(env.platformArgument, env, x11, probes);
    if (!env.qpaPlatform.isEmpty()) return CheckChosen(env.qpaPlatform, env, x11, probes);

    // No choice of the user's: X11 wherever it answers, also through
    // XWayland in a Wayland session. Reminder windows stack at the corner
    // they are told and stay above the other windows only there: a Wayland
    // client can neither place its own windows nor keep them on top, so
    // natively reminders would land where the compositor puts them and be
    // buried by a maximised window.
    const bool xcbPlugin = probes.pluginInstalled(QStringLiteral("xcb"));
    if (!x11.isEmpty() && xcbPlugin && probes.x11Answers(x11))
        return {TDisplayChoice::TPlatform::Xcb, TDisplayChoice::TFailure::None, {}};
    const bool waylandPlugin = probes.pluginInstalled(QStringLiteral("wayland"));
    if (WaylandSet(env) && waylandPlugin && WaylandUsable(env, probes))
        return {TDisplayChoice::TPlatform::Wayland, TDisplayChoice::TFailure::None, {}};

    // Nothing starts: the remedy that applies first.
    if (WaylandSet(env) && !waylandPlugin)
        return Fail(TDisplayChoice::TFailure::WaylandPluginMissing);
    if (!x11.isEmpty() && !xcbPlugin) return Fail(TDisplayChoice::TFailure::X11PluginMissing);
    if (!WaylandSet(env) && x11.isEmpty()) return Fail(TDisplayChoice::TFailure::NoDisplay);
    return Fail(TDisplayChoice::TFailure::NotAnswering, Unanswered(env, x11));
}

TDisplayEnvironment ReadDisplayEnvironment(int argc, char* argv[]) {
    TDisplayEnvironment env;
    for (int i = 1; i < argc; ++i) {
        QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1String("--"))) argument.remove(0, 1);
        if (argument == QLatin1String("-platform") && i + 1 < argc)
            env.platformArgument = QString::fromLocal8Bit(argv[++i]);
        else if (argument == QLatin1String("-display") && i + 1 < argc)
            env.displayArgument = QString::fromLocal8Bit(argv[++i]);
    }
    env.qpaPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    env.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    env.waylandSocket = !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET");
    env.x11Display = qEnvironmentVariable("DISPLAY");
    return env;
}

bool WaylandDisplayAnswers(const QString& display) {
    if (display.isEmpty()) return false;
    QString path = display;
    if (!QDir::isAbsolutePath(path)) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) return false;
        path = runtime + u'/' + display;
    }
    return ConnectsLocal(QFile::encodeName(path), false);
}

bool X11DisplayAnswers(const QString& display) {
    const int colon = display.lastIndexOf(u':');
    if (colon < 0) return false;
    const QString host = display.left(colon);
    bool numberOk = false;
    const int number = display.mid(colon + 1).section(u'.', 0, 0).toInt(&numberOk);
    if (!numberOk || number < 0) return false;
    if (host.startsWith(u'/')) {
        // A socket path given whole (as some launchers set it).
        return ConnectsLocal(QFile::encodeName(host), false);
    }
    if (host.isEmpty() || host == QLatin1String("unix")) {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
        return ConnectsLocal(path, true) || ConnectsLocal(path, false);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toLocal8Bit().constData(), QByteArray::number(6000 + number).constData(),
                      &hints, &found) != 0)
        return false;
    bool connected = false;
    for (addrinfo* a = found; a && !connected; a = a->ai_next)
        connected = Connects(a->ai_family, a->ai_addr, a->ai_addrlen);
    ::freeaddrinfo(found);
    return connected;
}

TDisplayProbes SystemDisplayProbes() {
    return {PluginInFolders, WaylandDisplayAnswers, X11DisplayAnswers};
}

QString DisplayFailureText(const TDisplayChoice& choice, bool chinese) {
    const int language = chinese ? HyLanguageChinese : HyLanguageEnglish;
    const auto text = [&](int entry) { return LookupMsgText(MsgTable(), language, kGroup, entry); };
    switch (choice.failure) {
    case TDisplayChoice::TFailure::WaylandPluginMissing:
        return text(kWaylandPluginEntry);
    case TDisplayChoice::TFailure::X11PluginMissing:
        return text(kX11PluginEntry);
    case TDisplayChoice::TFailure::NotAnswering:
        return text(kNotAnsweringEntry).arg(choice.detail);
    case TDisplayChoice::TFailure::NoDisplay:
    case TDisplayChoice::TFailure::None:
        break;
    }
    return text(kNoDisplayEntry);
}

QString PlatformArgumentFor(const TDisplayChoice& choice) {
    switch (choice.platform) {
    case TDisplayChoice::TPlatform::Xcb:
        return QStringLiteral("xcb");
    case TDisplayChoice::TPlatform::Wayland:
        return QStringLiteral("wayland");
    case TDisplayChoice::TPlatform::AsChosen:
    case TDisplayChoice::TPlatform::None:
        break;
    }
    return QString();
}
