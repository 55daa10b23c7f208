#pragma once
// The widget layer's side of the system services: the real information box,
// folder chooser and keyboard state, installed into SysServices at start-up.

#include "CommandPort.h"
#include "KeyboardState.h"
#include "UserDialogs.h"

class QWidget;

// Modifier keys as the window system reports them at the moment of the call.
class TQtKeyboardState : public IKeyboardState {
public:
    bool CtrlDown() const override;
    bool ShiftDown() const override;
};

// QMessageBox and QFileDialog, parented to the active window so they stay on
// top of the dialog that asked.
class TQtUserDialogs : public IUserDialogs {
public:
    void InformationBox(const QString& text, const QString& caption) override;
    QString ChooseFolder(const QString& title, const QString& startFolder) override;
};

// Installs the two services above (keeping the default program runner and
// process source). Call once after the application object exists.
void InstallPlatformUi();

// False where the window system places the windows and tells the program
// no position (native Wayland): a position read back there is not where the
// window is.
bool WindowPositionsKnown();

// Runs `act`, which brings a window to the front, with a starter's
// activation in effect. On Wayland (`platformName` "wayland") the token --
// the startup id where no token came, as GTK starters hand it -- is put in
// XDG_ACTIVATION_TOKEN, where the platform plugin takes it when the window
// asks to be activated; whatever is left of it afterwards is removed, so
// that programs started later do not inherit it.
void WithActivation(const TActivation& activation, const QString& platformName,
                    const std::function<void()>& act);
