#pragma once
// A QApplication for widget tests: created before the first test runs, on the
// offscreen platform unless the environment names another, and kept until the
// process ends.

#include <QApplication>

#include <gtest/gtest.h>

class QtWidgetTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "orbalume_widget_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};

inline const ::testing::Environment* const kQtWidgetTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtWidgetTestEnvironment);
