#pragma once
// The widget layer's side of the system services: the real information box,
// folder chooser and keyboard state, installed into SysServices at start-up.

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
