// A bare Qt window: the yardstick of the start-up measurement. Shows one
// empty top-level window titled "BareQtWindow" and runs until it is closed.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("BareQtWindow"));
    window.resize(720, 550);
    window.show();
    return app.exec();
}
