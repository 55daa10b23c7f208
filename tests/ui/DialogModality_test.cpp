// A reminder window (a shut-down countdown above all) takes clicks while a
// dialog of the main window waits for an answer.

#include "DialogModality.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

namespace {

struct TClickResult {
    bool dialogWasOpen = false;
    int reminderClicks = 0;
    int mainClicks = 0;
};

// A click delivered as the window system delivers it, so that a window
// blocked by a modal dialog drops it.
void ClickThroughTheWindowSystem(QWidget* button) {
    QWidget* window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(window, button->rect().center()));
}

// Opens a question owned by `main` with exec() and, while it waits, clicks the
// reminder window's Cancel and a button of the main window.
TClickResult ClickWhileAQuestionIsOpen() {
    QWidget main;
    auto* mainButton = new QPushButton(QStringLiteral("New"), &main);
    main.resize(300, 200);
    main.show();
    QWidget reminder; // reminder windows have no parent
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &reminder);
    reminder.move(400, 0);
    reminder.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&reminder));

    TClickResult result;
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++result.reminderClicks; });
    QObject::connect(mainButton, &QPushButton::clicked, [&] { ++result.mainClicks; });
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete"), QStringLiteral("Delete?"),
                    QMessageBox::Yes | QMessageBox::No, &main);
    QTimer::singleShot(300, [&] {
        result.dialogWasOpen = box.isVisible();
        ClickThroughTheWindowSystem(cancel);
        ClickThroughTheWindowSystem(mainButton);
        box.done(QMessageBox::No);
    });
    box.exec();
    return result;
}

} // namespace

TEST(DialogModality, ReminderTakesClicksWhileAQuestionOfTheMainWindowIsOpen) {
    KeepReminderWindowsUsable(TestWidgetApp());
    // Twice: exec() makes a dialog application-modal again at every run.
    for (int run = 0; run < 2; ++run) {
        const TClickResult r = ClickWhileAQuestionIsOpen();
        EXPECT_TRUE(r.dialogWasOpen) << run;
        EXPECT_EQ(r.reminderClicks, 1) << run;
        // The window the question belongs to still waits for the answer.
        EXPECT_EQ(r.mainClicks, 0) << run;
    }
}
