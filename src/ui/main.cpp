#include "MainForm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orbalume"));
    QApplication::setOrganizationName(QStringLiteral("Quintor"));
    TfrmMain frmMain;
    frmMain.show();
    return QApplication::exec();
}
