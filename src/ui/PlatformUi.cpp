#include "PlatformUi.h"

#include "SysServices.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

bool TQtKeyboardState::CtrlDown() const {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool TQtKeyboardState::ShiftDown() const {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void TQtUserDialogs::InformationBox(const QString& text, const QString& caption) {
    const QString product = qApp->property("productTitle").toString();
    const QString title = !caption.isEmpty()  ? caption
                          : product.isEmpty() ? QGuiApplication::applicationDisplayName()
                                              : product;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

QString TQtUserDialogs::ChooseFolder(const QString& title) {
    // Starts at the file-system root, the nearest thing to "the computer".
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, QDir::rootPath(),
                                             QFileDialog::ShowDirsOnly);
}

void InstallPlatformUi() {
    static TQtKeyboardState keyboard;
    static TQtUserDialogs dialogs;
    TSysServices services = SysServices();
    services.keyboard = &keyboard;
    services.dialogs = &dialogs;
    SetSysServices(services);
}
