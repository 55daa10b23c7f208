/*
 * Checks two parts of the UI setup against the shared test application. Installing Qt's
 * translations changes the texts of standard buttons and of Qt's own strings, and installing them
 * again with another argument brings back the English texts. The hint-pause filter copies the
 * application's hintHidePause property into the tool-tip duration of a widget that has none of its
 * own when a tool-tip event reaches it.
 */
#include "UiSetup.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

namespace {

// Builds a fresh box on each call, so the text reflects whatever translators are installed at that
// moment.
QString CancelText() {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    return box.button(QMessageBox::Cancel)->text();
}

TEST(UiSetup, StandardButtonsSpeakTheInterfaceLanguage) {
    TestWidgetApp();
    ASSERT_TRUE(InstallQtTranslations(0)) << "Qt's translations are not installed";
    EXPECT_EQ(CancelText(), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
    // English takes them away again.
    EXPECT_TRUE(InstallQtTranslations(2));
    EXPECT_EQ(CancelText(), QStringLiteral("Cancel"));
}

TEST(UiSetup, HintsStayUpForTheApplicationsHintPause) {
    QApplication& app = TestWidgetApp();
    app.setProperty("hintHidePause", 20000);
    InstallHintPause(&app);
    QWidget plain;
    plain.setToolTip(QStringLiteral("plain"));
    QWidget own;
    own.setToolTip(QStringLiteral("own"));
    own.setToolTipDuration(3000);
    // The events are sent directly to each widget, so the installed filter sees them without any
    // widget being shown.
    for (QWidget* w : {&plain, &own}) {
        QHelpEvent hint(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
        QCoreApplication::sendEvent(w, &hint);
    }
    EXPECT_EQ(plain.toolTipDuration(), 20000);
    EXPECT_EQ(own.toolTipDuration(), 3000) << "a widget's own duration wins";
    // Clears the property again so later tests in the same process see an application without it.
    app.setProperty("hintHidePause", QVariant());
}

} // namespace
