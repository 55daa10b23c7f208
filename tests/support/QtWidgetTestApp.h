#pragma once
// A QApplication for widget tests: created before the first test runs, on the
// offscreen platform unless the environment names another, and kept until the
// process ends.

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

// The application, created on first use; it lives until the process ends,
// since destroying it among the static objects at exit would outlive parts of
// Qt it still uses.
inline QApplication& TestWidgetApp() {
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "orbalume_widget_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// Serves the event loop for about `ms` milliseconds.
inline void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class QtWidgetTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TestWidgetApp(); }
};

inline const ::testing::Environment* const kQtWidgetTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtWidgetTestEnvironment);
