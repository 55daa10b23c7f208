/*
 * Gives the system services real keyboard and dialog implementations on Qt. It also holds the
 * Wayland helpers: one tells whether window positions can be read back, the other hands an
 * activation token through the environment.
 */
#include "PlatformUi.h"

#include "SysServices.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

bool TQtKeyboardState::CtrlDown() const {
    // Asks the window system at the moment of the call, not the modifiers of the last event.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool TQtKeyboardState::ShiftDown() const {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void TQtUserDialogs::InformationBox(const QString& text, const QString& caption) {
    const QString product = qApp->property("productTitle").toString();
    // The title comes from the caption if there is one, else the application's "productTitle"
    // property, else the display name.
    const QString title = !caption.isEmpty()  ? caption
                          : product.isEmpty() ? QGuiApplication::applicationDisplayName()
                                              : product;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

QString TQtUserDialogs::ChooseFolder(const QString& title, const QString& startFolder) {
    const QString start = startFolder.isEmpty() ? QDir::homePath() : startFolder;
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, start,
                                             QFileDialog::ShowDirsOnly);
}

void InstallPlatformUi() {
    // The objects are static, so the pointers given to SysServices stay valid until the process
    // ends.
    static TQtKeyboardState keyboard;
    static TQtUserDialogs dialogs;
    // Copies the current services and replaces only these two pointers.
    TSysServices services = SysServices();
    services.keyboard = &keyboard;
    services.dialogs = &dialogs;
    SetSysServices(services);
}

bool WindowPositionsKnown() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void WithActivation(const TActivation& activation, const QString& platformName,
                    const std::function<void()>& act) {
    // A token is preferred, with the startup id used in its place. Nothing is set when both are
    // empty.
    const QByteArray token = !activation.token.isEmpty() ? activation.token : activation.startupId;
    const bool wayland = platformName.startsWith(QLatin1String("wayland")) && !token.isEmpty();
    // The variable is removed after act returns, even if act consumed it.
    if (wayland) qputenv("XDG_ACTIVATION_TOKEN", token);
    act();
    if (wayland) qunsetenv("XDG_ACTIVATION_TOKEN");
}
