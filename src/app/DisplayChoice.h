#pragma once
// The window system the program starts on, decided before the application
// object exists. Where a Wayland session also offers XWayland (DISPLAY set)
// and the user named no platform, the program runs through X11; a start
// where no platform plugin can open a display ends with one line naming what
// to install, instead of Qt's abort.

#include <QString>

#include <functional>

// What the environment and the command line say about the display.
struct TDisplayEnvironment {
    QString platformArgument; // "-platform <name>" on the command line; empty: none
    QString displayArgument;  // "-display <name>" on the command line (X11)
    QString qpaPlatform;      // QT_QPA_PLATFORM
    QString waylandDisplay;   // WAYLAND_DISPLAY
    bool waylandSocket = false; // WAYLAND_SOCKET: an inherited connection
    QString x11Display;       // DISPLAY
};

// The look at the system the choice needs: whether a platform plugin is
// installed ("xcb", "wayland") and whether a display answers.
struct TDisplayProbes {
    std::function<bool(const QString& plugin)> pluginInstalled;
    std::function<bool(const QString& display)> waylandAnswers;
    std::function<bool(const QString& display)> x11Answers;
};

struct TDisplayChoice {
    enum class TPlatform {
        AsChosen, // the user's own choice (or Qt's default) goes through untouched
        Xcb,      // X11, also through XWayland
        Wayland,  // native Wayland
        None,     // nothing can start: print the failure and exit 1
    };
    enum class TFailure {
        None,
        NoDisplay,             // neither WAYLAND_DISPLAY nor DISPLAY is set
        WaylandPluginMissing,  // a Wayland display but no Wayland platform plugin
        X11PluginMissing,      // an X11 display but no X11 platform plugin
        NotAnswering,          // `detail` names the displays that do not answer
    };
    TPlatform platform = TPlatform::AsChosen;
    TFailure failure = TFailure::None;
    QString detail;
    bool operator==(const TDisplayChoice&) const = default;
};

// The choice for an environment; free of the system, so that any
// combination can be tried.
TDisplayChoice ChooseDisplay(const TDisplayEnvironment& env, const TDisplayProbes& probes);

// The environment of this process and the Qt options on its command line.
TDisplayEnvironment ReadDisplayEnvironment(int argc, char* argv[]);

// Probes of this system: the plugins in Qt's plugin folders (and
// QT_PLUGIN_PATH), a connection to the Wayland socket or to the X server.
TDisplayProbes SystemDisplayProbes();

// True when a Wayland display answers at `display` (a name under
// XDG_RUNTIME_DIR or an absolute path).
bool WaylandDisplayAnswers(const QString& display);
// True when an X server accepts a connection at `display` (":N", "host:N",
// "unix:N", with or without ".screen").
bool X11DisplayAnswers(const QString& display);

// The one line told for a failed choice (without a trailing newline), in
// Chinese or English.
QString DisplayFailureText(const TDisplayChoice& choice, bool chinese);

// The platform argument the program adds for the application object:
// "xcb", "wayland", or empty to leave Qt's own choice.
QString PlatformArgumentFor(const TDisplayChoice& choice);
