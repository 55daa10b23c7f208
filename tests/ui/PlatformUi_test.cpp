// The activation a second start hands over reaches the Wayland platform
// plugin: XDG_ACTIVATION_TOKEN holds it while the window is brought to the
// front, and nothing of it stays for the programs started later.

#include "PlatformUi.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformUi, ActivationIsInEffectOnlyWhileTheWindowComesToTheFront) {
    struct Case {
        const char* what;
        TActivation activation;
        QString platform;
        QByteArray duringAct; // XDG_ACTIVATION_TOKEN seen by the activation
    };
    const Case cases[] = {
        {"Wayland with a token", {"token-1", "startup-1"}, "wayland", "token-1"},
        {"Wayland, only a startup id (as GTK starters give it)", {"", "startup-2"}, "wayland",
         "startup-2"},
        {"wayland-egl is Wayland too", {"token-3", ""}, "wayland-egl", "token-3"},
        {"Wayland without any", {}, "wayland", ""},
        {"X11 reads no such variable", {"token-4", ""}, "xcb", ""},
    };
    qunsetenv("XDG_ACTIVATION_TOKEN");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray seen = "<not run>";
        WithActivation(c.activation, c.platform, [&] { seen = qgetenv("XDG_ACTIVATION_TOKEN"); });
        EXPECT_EQ(seen, c.duringAct);
        EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")) << "left behind";
    }
}

} // namespace
