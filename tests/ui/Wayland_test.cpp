// The program in a Wayland session, run as a user runs it: under a headless
// weston with XWayland it runs through X11, and three due reminders stack at
// the bottom-right corner of the screen; natively (no XWayland) it runs, a
// second start hands over, and the position the compositor reports is not
// saved; with no display that can start it says what to install and ends.

#include "ProgramFiles.h"
#include "DisplayChoice.h"
#include "HyDataTable.h"
#include "PrivateSessionBus.h"
#include "QtTestApp.h"
#include "Settings.h"
#include "WaitFor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// A headless weston with XWayland on a socket of its own, ended with the
// test. `display` is the X display its XWayland listens on.
struct Weston {
    QTemporaryDir runtime;
    QProcess process;
    QString socket = QStringLiteral("orbalume-test-%1").arg(::getpid());
    QString display;
    QString failure; // why weston did not start

    QString Log() const {
        QFile f(runtime.filePath("weston.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    bool Start() {
        if (QStandardPaths::findExecutable("weston").isEmpty()) {
            failure = "weston is not installed";
            return false;
        }
        ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.remove("WAYLAND_DISPLAY");
        env.remove("DISPLAY");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // --debug opens the scene graph to weston-debug; no idle lock hides
        // the windows.
        process.start("weston", {"--backend=headless-backend.so", "--xwayland", "--debug",
                                 "--idle-time=0", "--socket=" + socket, "--no-config",
                                 "--use-pixman",
                                 QStringLiteral("--width=%1").arg(kScreenWidth),
                                 QStringLiteral("--height=%1").arg(kScreenHeight),
                                 "--log=" + runtime.filePath("weston.log")});
        if (!process.waitForStarted(10000)) {
            failure = "weston did not start: " + process.errorString();
            return false;
        }
        const QRegularExpression listening("xserver listening on display (:\\d+)");
        const bool up = WaitFor(
            [&] {
                if (process.state() != QProcess::Running) return true;
                const auto match = listening.match(Log());
                if (match.hasMatch()) display = match.captured(1);
                return match.hasMatch() && QFile::exists(runtime.filePath(socket));
            },
            30000, 50);
        if (!up || display.isEmpty()) {
            failure = "weston with XWayland did not come up: " + Log().right(800) +
                      QString::fromUtf8(process.readAll());
            return false;
        }
        return true;
    }

    ~Weston() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

struct DataFolder {
    QTemporaryDir dir;
    QString data = dir.path() + "/Quintor/Orbalume/";
    QString shared = dir.path() + "/Quintor/Share1.db";
    QString config = data + "Config.db";

    std::unique_ptr<TDataTable> Settings() const {
        return LoadSettingsFile(config);
    }
    QString Handle() const {
        return InstanceHandle(shared);
    }
};

// The environment of a start in the weston session: `x11` gives it the
// XWayland display; QT_QPA_PLATFORM is never set, as in a user's session.
QProcessEnvironment SessionEnvironment(const DataFolder& folder, const Weston& weston,
                                       bool x11, const QString& bus) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("XAUTHORITY");
    // A Wayland session as a desktop other than GNOME announces it (Qt
    // takes GNOME's for X11 of its own accord).
    env.insert("XDG_SESSION_TYPE", "wayland");
    env.insert("XDG_CURRENT_DESKTOP", "weston");
    env.remove("XDG_SESSION_DESKTOP");
    env.insert("XDG_RUNTIME_DIR", weston.runtime.path());
    env.insert("WAYLAND_DISPLAY", weston.socket);
    if (x11) env.insert("DISPLAY", weston.display);
    env.insert("APPDATA", folder.dir.path());
    env.insert("LANG", "en_US.UTF-8");
    env.insert("LC_ALL", "en_US.UTF-8");
    env.insert("ORBALUME_POWER_DRYRUN", folder.dir.filePath("power.log"));
    if (bus.isEmpty())
        env.remove("DBUS_SESSION_BUS_ADDRESS");
    else
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    return env;
}

struct Program {
    QProcess process;
    explicit Program(const QProcessEnvironment& env, const QStringList& arguments = {}) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ORBALUME_EXE), arguments);
        process.waitForStarted(10000);
    }
    QString Output() {
        if (process.state() == QProcess::Running) process.waitForReadyRead(20);
        return QString::fromUtf8(process.readAll());
    }
    bool Terminate() {
        process.terminate();
        return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// Runs a short program to its end; its standard output.
QString RunToEnd(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& env, int* exitCode = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};

// Where the compositor shows the windows titled `title`: the views of its
// scene graph, shadow margins included. The X11 positions of XWayland
// windows are not to be trusted for this: weston does not always tell an X
// window where it put it.
std::vector<Geometry> CompositorViews(const Weston& weston, const QString& title) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", weston.runtime.path());
    env.insert("WAYLAND_DISPLAY", weston.socket);
    QProcess debug;
    debug.setProcessEnvironment(env);
    debug.start("weston-debug", {"scene-graph"});
    if (!debug.waitForFinished(10000)) {
        debug.kill();
        debug.waitForFinished(3000);
    }
    const QString graph = QString::fromUtf8(debug.readAllStandardOutput());
    const QRegularExpression view(
        "top-level window '([^'\\n]*)'[^\\n]*\\n\\s*position: \\((-?\\d+), (-?\\d+)\\) -> "
        "\\((-?\\d+), (-?\\d+)\\)");
    std::vector<Geometry> views;
    for (auto it = view.globalMatch(graph); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) != title) continue;
        const int left = m.captured(2).toInt(), top = m.captured(3).toInt();
        views.push_back({left, top, m.captured(4).toInt() - left, m.captured(5).toInt() - top});
    }
    return views;
}

// The geometry of an X window as xdotool reads it.
Geometry WindowGeometry(const QString& id, const QProcessEnvironment& env) {
    Geometry g;
    const QString shell = RunToEnd("xdotool", {"getwindowgeometry", "--shell", id}, env);
    for (const QString& line : shell.split('\n')) {
        const QString name = line.section('=', 0, 0);
        const int value = line.section('=', 1).toInt();
        if (name == "X") g.x = value;
        if (name == "Y") g.y = value;
        if (name == "WIDTH") g.width = value;
        if (name == "HEIGHT") g.height = value;
    }
    return g;
}

} // namespace

// No platform can start (a Wayland display that does not answer and no
// X11, or no display at all): one line naming the remedy, exit 1, in the
// user's language, and nothing written to the data folder.
TEST(Wayland, NoDisplayTellsWhatToInstallAndEnds) {
    struct Case {
        const char* what;
        QString waylandDisplay;
        QString language;
        TDisplayChoice expected;
        bool chinese;
    };
    const TDisplayChoice notAnswering{TDisplayChoice::TPlatform::None,
                                      TDisplayChoice::TFailure::NotAnswering,
                                      "WAYLAND_DISPLAY=nonexistent"};
    const TDisplayChoice nothing{TDisplayChoice::TPlatform::None,
                                 TDisplayChoice::TFailure::NoDisplay, {}};
    const Case cases[] = {
        {"Wayland display that does not answer", "nonexistent", "en_US.UTF-8", notAnswering,
         false},
        {"the same in Chinese", "nonexistent", "zh_CN.UTF-8", notAnswering, true},
        {"no display at all", {}, "en_US.UTF-8", nothing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_SOCKET");
        env.remove("WAYLAND_DISPLAY");
        if (!c.waylandDisplay.isEmpty()) env.insert("WAYLAND_DISPLAY", c.waylandDisplay);
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("APPDATA", home.path());
        env.insert("LANG", c.language);
        env.insert("LC_ALL", c.language);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBALUME_EXE), {});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "no abort";
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
                  DisplayFailureText(c.expected, c.chinese) + "\n");
        EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot))
            << "nothing is written before the display is known";
    }
}

// With XWayland present and no platform chosen, the program runs through
// X11, where reminder windows are placed where they are told: three due
// reminders stack at the bottom-right corner, one step up and left each.
TEST(Wayland, ThreeDueRemindersStackAtTheBottomRightUnderXWayland) {
    TestApp();
    Weston weston;
    if (!weston.Start()) GTEST_SKIP() << weston.failure.toStdString();
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon is needed to hand tasks over";
    DataFolder folder;
    const QProcessEnvironment env = SessionEnvironment(folder, weston, true, bus.address);
    QProcessEnvironment x11 = env;
    x11.remove("WAYLAND_DISPLAY");

    // A first start makes the data folder; reminders then go to the
    // bottom-right corner.
    {
        Program first(env);
        ASSERT_TRUE(WaitFor([&] { return !folder.Handle().isEmpty(); }, 60000))
            << first.Output().toStdString();
        ASSERT_TRUE(first.Terminate()) << first.Output().toStdString();
    }
    {
        auto settings = folder.Settings();
        ASSERT_GT(settings->RowCount(), kTaskSettingsRow);
        settings->Rows(kTaskSettingsRow)->Cells(5).SetAsInteger(2);
        settings->Save(true);
    }

    Program program(env);
    QDBusConnection watcher = QDBusConnection::connectToBus(bus.address, "wayland-test-watcher");
    ASSERT_TRUE(WaitFor(
        [&] {
            return watcher.interface()->isServiceRegistered("example.quintor_soft.Orbalume").value();
        },
        60000))
        << program.Output().toStdString();
    // The main window is an X11 window: the program chose X11 by itself.
    EXPECT_TRUE(WaitFor(
        [&] {
            return !RunToEnd("xdotool", {"search", "--onlyvisible", "--name", "Quintor Orbalume"},
                             x11)
                        .isEmpty();
        },
        30000, 200))
        << "the main window is not on the XWayland display";

    for (const char* text : {"First", "Second", "Third"}) {
        int code = -1;
        RunToEnd(QStringLiteral(ORBALUME_EXE), {"task", "add", "remind", text, "--at", "+2s"},
                 env, &code);
        ASSERT_EQ(code, 0) << text;
    }
    const QString title = "Quintor Orbalume - Reminder";
    // Three windows on the screen, read twice alike: a window just mapped
    // may not have its frame and place yet.
    std::vector<Geometry> views;
    std::vector<Geometry> previous;
    ASSERT_TRUE(WaitFor(
        [&] {
            previous = std::exchange(views, CompositorViews(weston, title));
            return views.size() == 3 && views == previous;
        },
        60000, 300))
        << views.size() << " reminder windows on the screen; " << program.Output().toStdString();
    // They are X11 windows, through XWayland.
    QStringList reminders;
    EXPECT_TRUE(WaitFor(
        [&] {
            reminders = RunToEnd("xdotool", {"search", "--onlyvisible", "--name", title}, x11)
                            .split('\n', Qt::SkipEmptyParts);
            return reminders.size() == 3;
        },
        30000, 200))
        << reminders.size() << " reminder windows on the XWayland display";

    // The window's own size (from X11); the view adds the same shadow
    // margin on every side.
    const Geometry window =
        reminders.isEmpty() ? views[0] : WindowGeometry(reminders[0], x11);
    ASSERT_GT(window.width, 0);
    std::vector<QRect> onScreen;
    for (const Geometry& v : views) {
        const int marginX = (v.width - window.width) / 2;
        const int marginY = (v.height - window.height) / 2;
        onScreen.emplace_back(v.x + marginX, v.y + marginY, window.width, window.height);
    }
    // The first window at the corner, 10 pixels from the screen's right and
    // bottom edges; the next ones a step up and to the left each.
    std::sort(onScreen.begin(), onScreen.end(),
              [](const QRect& a, const QRect& b) { return a.x() > b.x(); });
    const QRect& corner = onScreen[0];
    EXPECT_EQ(corner.right() + 1, kScreenWidth - 10);
    EXPECT_EQ(corner.bottom() + 1, kScreenHeight - 10);
    for (size_t i = 1; i < onScreen.size(); ++i) {
        EXPECT_EQ(onScreen[i].topLeft(), corner.topLeft() - QPoint(50, 50) * int(i))
            << "window " << i;
    }
    EXPECT_TRUE(program.Terminate());
    QDBusConnection::disconnectFromBus("wayland-test-watcher");
}

// Without XWayland the program runs natively: it starts, a second start
// hands over to it (with its activation token) and ends, and the 0,0 the
// compositor reports for the main window is not saved over the stored place.
TEST(Wayland, RunsNativelyWithoutXWayland) {
    Weston weston;
    if (!weston.Start()) GTEST_SKIP() << weston.failure.toStdString();
    DataFolder folder;
    const QProcessEnvironment env = SessionEnvironment(folder, weston, false, QString());
    {
        Program first(env);
        ASSERT_TRUE(WaitFor([&] { return !folder.Handle().isEmpty(); }, 60000))
            << first.Output().toStdString();
        ASSERT_TRUE(first.Terminate()) << first.Output().toStdString();
    }
    {
        auto settings = folder.Settings();
        settings->Header(stLeft).SetAsInteger(123);
        settings->Header(stTop).SetAsInteger(45);
        settings->Save(true);
    }
    const QString before = folder.Handle();
    Program program(env);
    ASSERT_TRUE(WaitFor([&] { return folder.Handle() != before && !folder.Handle().isEmpty(); },
                        60000))
        << program.Output().toStdString();

    QProcessEnvironment second = env;
    second.insert("XDG_ACTIVATION_TOKEN", "orbalume-test-token");
    Program handOver(second);
    ASSERT_TRUE(handOver.process.waitForFinished(30000));
    EXPECT_EQ(handOver.process.exitCode(), 0) << handOver.Output().toStdString();
    EXPECT_EQ(program.process.state(), QProcess::Running);

    ASSERT_TRUE(program.Terminate()) << program.Output().toStdString();
    auto settings = folder.Settings();
    EXPECT_EQ(settings->Header(stLeft).AsInteger(), 123);
    EXPECT_EQ(settings->Header(stTop).AsInteger(), 45);
}
