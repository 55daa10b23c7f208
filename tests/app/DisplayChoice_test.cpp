// The window system chosen before the application object exists: X11 through
// XWayland where it answers and the user chose nothing, native Wayland
// otherwise, the user's own choice kept, and one line naming the remedy where
// nothing can start. The probes are tried on real sockets.

#include "DisplayChoice.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using TPlatform = TDisplayChoice::TPlatform;
using TFailure = TDisplayChoice::TFailure;

// The system as a case sees it.
struct FakeSystem {
    // Both plugins are present unless a case turns one off, as noWaylandPlugin and noXcbPlugin do.
    bool xcbPlugin = true;
    bool waylandPlugin = true;
    // Only wayland-0 answers, so the name "nonexistent" in the cases is a Wayland display that
    // does not answer.
    QSet<QString> waylandAnswering{"wayland-0"};
    // Displays :0 and :1 answer; :7, used in the cases, does not.
    QSet<QString> x11Answering{":0", ":1"};

    // Hands ChooseDisplay three probes: whether a platform plugin is present, whether a Wayland
    // display answers, and whether an X11 display answers. Each lambda captures this, so the
    // FakeSystem must outlive the probes; in the case loop it lives in the cases array.
    TDisplayProbes Probes() const {
        return {[this](const QString& plugin) {
                    // Only the names "xcb" and "wayland" map to a flag; any other plugin name
                    // counts as missing.
                    return plugin == "xcb" ? xcbPlugin : plugin == "wayland" && waylandPlugin;
                },
                [this](const QString& d) { return waylandAnswering.contains(d); },
                [this](const QString& d) { return x11Answering.contains(d); }};
    }
};

// The arguments follow the fields in order: WAYLAND_DISPLAY, DISPLAY, QT_QPA_PLATFORM, then the
// -platform and -display values from the command line, with an empty string for each one not
// given.
TDisplayEnvironment Env(QString wayland, QString display, QString qpa = {},
                        QString platformArgument = {}, QString displayArgument = {}) {
    TDisplayEnvironment env;
    env.waylandDisplay = std::move(wayland);
    env.x11Display = std::move(display);
    env.qpaPlatform = std::move(qpa);
    env.platformArgument = std::move(platformArgument);
    env.displayArgument = std::move(displayArgument);
    return env;
}

// An expected start of a platform has no failure and an empty detail, and the loop compares the
// detail too.
TDisplayChoice Runs(TPlatform platform) {
    return {platform, TFailure::None, {}};
}

// An expected failure has no platform, and its detail names the displays that did not answer.
TDisplayChoice Fails(TFailure failure, QString detail = {}) {
    return {TPlatform::None, failure, std::move(detail)};
}

// A listening local socket at `path` (abstract when the first byte is 0).
struct Listener {
    // Stays -1 when socket, bind or listen fails, so callers check it before relying on the
    // listener.
    int fd = -1;
    explicit Listener(const QByteArray& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The name is copied without a terminating zero, and the length below counts exactly its
        // bytes. That way an abstract name, which starts with a zero byte, is bound exactly as
        // given.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size());
        // On failure the descriptor is closed at once, leaving fd at -1 and the destructor with
        // nothing to close.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd, 4) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    // Closing the socket makes the display stop answering, which both probe tests check after the
    // listener is gone. A socket bound to a path leaves its file behind.
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

// Each case runs ChooseDisplay on its own environment and fake system, and {} as the system means
// the defaults above.
TEST(DisplayChoice, PlatformForEachEnvironment) {
    struct Case {
        const char* what;
        TDisplayEnvironment env;
        FakeSystem system;
        TDisplayChoice expected;
    };
    FakeSystem noWaylandPlugin;
    noWaylandPlugin.waylandPlugin = false;
    FakeSystem noXcbPlugin;
    noXcbPlugin.xcbPlugin = false;
    // No display name is set, yet a Wayland connection is already held, and that alone must lead
    // to native Wayland.
    TDisplayEnvironment inherited = Env({}, {});
    inherited.waylandSocket = true;
    // When both displays fail to answer, the detail lists WAYLAND_DISPLAY before DISPLAY, joined
    // by a comma and a space. A -platform or -display value outranks its environment variable even
    // where the variable would have worked.
    const Case cases[] = {
        // The user chose nothing.
        {"Wayland session with XWayland: X11", Env("wayland-0", ":0"), {}, Runs(TPlatform::Xcb)},
        {"X11 session", Env({}, ":1"), {}, Runs(TPlatform::Xcb)},
        {"Wayland without XWayland: native", Env("wayland-0", {}), {}, Runs(TPlatform::Wayland)},
        {"XWayland set but not answering: native Wayland", Env("wayland-0", ":7"), {},
         Runs(TPlatform::Wayland)},
        {"an inherited Wayland connection", inherited, {}, Runs(TPlatform::Wayland)},
        {"no Wayland plugin, XWayland answers: X11", Env("wayland-0", ":0"), noWaylandPlugin,
         Runs(TPlatform::Xcb)},
        {"no Wayland plugin and no X11: install qt6-wayland", Env("wayland-0", {}),
         noWaylandPlugin, Fails(TFailure::WaylandPluginMissing)},
        {"no Wayland plugin, X11 not answering: install qt6-wayland", Env("wayland-0", ":7"),
         noWaylandPlugin, Fails(TFailure::WaylandPluginMissing)},
        {"X11 only, without its plugin", Env({}, ":0"), noXcbPlugin,
         Fails(TFailure::X11PluginMissing)},
        {"no X11 plugin in a Wayland session: native", Env("wayland-0", ":0"), noXcbPlugin,
         Runs(TPlatform::Wayland)},
        {"a Wayland display that does not answer", Env("nonexistent", {}), {},
         Fails(TFailure::NotAnswering, "WAYLAND_DISPLAY=nonexistent")},
        {"neither display answers", Env("nonexistent", ":7"), {},
         Fails(TFailure::NotAnswering, "WAYLAND_DISPLAY=nonexistent, DISPLAY=:7")},
        {"nothing set at all", Env({}, {}), {}, Fails(TFailure::NoDisplay)},
        {"-display goes before DISPLAY", Env({}, ":7", {}, {}, ":1"), {}, Runs(TPlatform::Xcb)},
        // The user's choice is kept.
        {"QT_QPA_PLATFORM=offscreen without any display", Env({}, {}, "offscreen"), {},
         Runs(TPlatform::AsChosen)},
        {"QT_QPA_PLATFORM=wayland with XWayland stays native", Env("wayland-0", ":0", "wayland"),
         {}, Runs(TPlatform::AsChosen)},
        {"wayland-egl with options", Env("wayland-0", {}, "wayland-egl:x=1"), {},
         Runs(TPlatform::AsChosen)},
        {"-platform goes before QT_QPA_PLATFORM", Env("wayland-0", ":0", "wayland", "xcb"),
         noWaylandPlugin, Runs(TPlatform::AsChosen)},
        {"a list of fall-backs is Qt's", Env({}, {}, "wayland;xcb"), noWaylandPlugin,
         Runs(TPlatform::AsChosen)},
        // ... but a chosen platform that cannot start is told.
        {"QT_QPA_PLATFORM=wayland without its plugin", Env("wayland-0", ":0", "wayland"),
         noWaylandPlugin, Fails(TFailure::WaylandPluginMissing)},
        {"-platform wayland without a Wayland display", Env({}, ":0", {}, "wayland"), {},
         Fails(TFailure::NoDisplay)},
        {"-platform wayland, display not answering", Env("nonexistent", ":0", {}, "wayland"), {},
         Fails(TFailure::NotAnswering, "WAYLAND_DISPLAY=nonexistent")},
        {"QT_QPA_PLATFORM=xcb, X11 not answering", Env("wayland-0", ":7", "xcb"), {},
         Fails(TFailure::NotAnswering, "DISPLAY=:7")},
        {"QT_QPA_PLATFORM=xcb without DISPLAY", Env("wayland-0", {}, "xcb"), {},
         Fails(TFailure::NoDisplay)},
    };
    // All cases run in one test, so a failing check names its case through c.what.
    for (const Case& c : cases) {
        const TDisplayChoice choice = ChooseDisplay(c.env, c.system.Probes());
        EXPECT_EQ(choice.platform, c.expected.platform) << c.what;
        EXPECT_EQ(choice.failure, c.expected.failure) << c.what;
        EXPECT_EQ(choice.detail, c.expected.detail) << c.what;
    }
}

// AsChosen yields an empty argument, so the application object gets no platform option and the
// user's own setting stays in force.
TEST(DisplayChoice, ArgumentForTheApplicationObject) {
    EXPECT_EQ(PlatformArgumentFor(Runs(TPlatform::Xcb)), "xcb");
    EXPECT_EQ(PlatformArgumentFor(Runs(TPlatform::Wayland)), "wayland");
    EXPECT_EQ(PlatformArgumentFor(Runs(TPlatform::AsChosen)), "");
}

// The double-dash form "--platform" is read like "-platform", and the stray "ss" is passed over.
TEST(DisplayChoice, QtOptionsOnTheCommandLine) {
    const char* raw[] = {"orbalume", "ss", "--platform", "xcb", "-display", ":3", "-platform"};
    // ReadDisplayEnvironment takes argv the way main receives it, so the literals go into an array
    // of non-const pointers.
    char* argv[std::size(raw)];
    for (size_t i = 0; i < std::size(raw); ++i) argv[i] = const_cast<char*>(raw[i]);
    // The last "-platform" has no value and is not taken.
    const TDisplayEnvironment env = ReadDisplayEnvironment(int(std::size(raw)), argv);
    EXPECT_EQ(env.platformArgument, "xcb");
    EXPECT_EQ(env.displayArgument, ":3");
}

// One line each, in both languages, naming the remedy.
TEST(DisplayChoice, FailureLines) {
    // englishNames is text that the English line must contain.
    struct Case {
        TDisplayChoice choice;
        const char* englishNames;
    };
    const Case cases[] = {
        {Fails(TFailure::WaylandPluginMissing), "install qt6-wayland"},
        {Fails(TFailure::X11PluginMissing), "install libqt6gui6"},
        {Fails(TFailure::NotAnswering, "WAYLAND_DISPLAY=nonexistent"),
         "WAYLAND_DISPLAY=nonexistent does not answer"},
        {Fails(TFailure::NoDisplay), "neither WAYLAND_DISPLAY nor DISPLAY is set"},
    };
    // Collects every line seen so far; a repeat would mean that two failures or two languages
    // share one text.
    QSet<QString> seen;
    for (const Case& c : cases) {
        for (const bool chinese : {false, true}) {
            const QString line = DisplayFailureText(c.choice, chinese);
            SCOPED_TRACE(line.toStdString());
            // Each line starts with the program's name and has no newline and no unfilled %1
            // placeholder.
            EXPECT_TRUE(line.startsWith("Orbalume"));
            EXPECT_FALSE(line.contains(u'\n'));
            EXPECT_FALSE(line.contains("%1"));
            EXPECT_FALSE(seen.contains(line)) << "each failure and language has its own line";
            seen.insert(line);
            if (!chinese) {
                EXPECT_TRUE(line.contains(c.englishNames));
            } else {
                // The Chinese lines are checked only for one phrase that all of them share.
                EXPECT_TRUE(line.contains(QString::fromUtf8("无法打开显示")));
            }
        }
    }
    // The Chinese line for the missing plugin names the package to install as well.
    EXPECT_TRUE(DisplayFailureText(Fails(TFailure::WaylandPluginMissing), true)
                    .contains("qt6-wayland"));
}

TEST(DisplayChoice, WaylandProbeConnectsToTheSocket) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The probe looks up a bare display name inside XDG_RUNTIME_DIR, so the test points the
    // variable at a temporary folder and restores it at the end.
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    {
        // The listener lives only inside this block, so the checks after it see a socket file with
        // no listener behind it.
        Listener compositor(runtime.filePath("wayland-probe").toLocal8Bit());
        ASSERT_GE(compositor.fd, 0);
        EXPECT_TRUE(WaylandDisplayAnswers("wayland-probe"));
        // An absolute path is taken as it is, without the runtime folder.
        EXPECT_TRUE(WaylandDisplayAnswers(runtime.filePath("wayland-probe")));
        EXPECT_FALSE(WaylandDisplayAnswers("wayland-other"));
        // An empty name does not answer, even though the runtime folder exists.
        EXPECT_FALSE(WaylandDisplayAnswers(""));
    }
    // A socket file left behind by a compositor that ended answers nothing.
    EXPECT_FALSE(WaylandDisplayAnswers("wayland-probe"));
    // With the variable unset, a bare name has no folder to be looked up in.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(WaylandDisplayAnswers("wayland-probe")) << "no runtime folder to look in";
    qputenv("XDG_RUNTIME_DIR", previous);
}

TEST(DisplayChoice, X11ProbeConnectsToTheServer) {
    // An X server stand-in on the abstract socket of a display number no
    // one else uses.
    int number = 0;
    // Holds the listening socket; when a bind fails, a new Listener on the next number replaces
    // it.
    std::unique_ptr<Listener> server;
    // Starts at 4000 plus the process id modulo 2000, so parallel runs tend to try different
    // numbers, and stops once a bind succeeds. The ++number still runs after that bind: binding
    // 4123 leaves number at 4124, hence the decrement below.
    for (number = 4000 + getpid() % 2000; !server || server->fd < 0; ++number) {
        const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(number);
        // Skips a number that a running server already answers on, so the test never takes over a
        // live display.
        if (X11DisplayAnswers(":" + QString::number(number))) continue;
        // The leading zero byte makes this an abstract socket, so no file appears in the X11
        // socket folder.
        server = std::make_unique<Listener>(QByteArray(1, '\0') + name);
    }
    --number;
    const QString display = ":" + QString::number(number);
    EXPECT_TRUE(X11DisplayAnswers(display));
    // A screen suffix and the "unix" host prefix lead to the same display number.
    EXPECT_TRUE(X11DisplayAnswers(display + ".0"));
    EXPECT_TRUE(X11DisplayAnswers("unix" + display));
    server.reset();
    EXPECT_FALSE(X11DisplayAnswers(display));
    // Empty text, a number without a colon, a bare colon, a number that is not a number and a host
    // with no display all fail.
    for (const char* malformed : {"", "0", ":", ":x", "host"})
        EXPECT_FALSE(X11DisplayAnswers(malformed)) << malformed;
}
