/*
 * Checks the message window TfrmMsg by handing it TMsgInfo records through CMMsgTextChanged and
 * then reading back its widgets, timer and window state. Tests drive it by calling Timer1Timer,
 * clicking buttons, sending keys and mouse events, or calling handlers directly. The fixture
 * stores a copy of every finished record in `finished`, so a test tells whether the window
 * finished, and whether it was cancelled, by checking that optional. Several tests pass more than
 * one record to the same form, to show which state a new record resets and which it keeps.
 */
#include "MsgForm.h"

#include "HyMsgText.h"
#include "HyStdCtrls.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// gtest calls this overload when it prints a QString in a failed expectation, so the value shows
// as quoted UTF-8 text.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// A record as the task check sends it for a reminder.
TMsgInfo Reminder(const QString& content) {
    // Leaves buttons and countdown at their defaults; later tests rely on a plain Reminder hiding
    // both buttons and emptying the countdown label.
    TMsgInfo info;
    // The task message number matters: OnlyTaskRecordsStoreTheCancelledFlag shows that a record
    // with another number reports cancelled as false even after Cancel.
    info.msgNumber = TMsgInfo::TaskMessage;
    info.SetCaption(QStringLiteral("Quintor Orbalume - Reminder"));
    info.SetContent(content);
    info.contentLayout = TMsgInfo::LayoutCentre;
    // The tick is the timer interval in milliseconds, as CountdownStepsAndFinishesNotCancelled
    // reads back from Timer1->interval().
    info.countdownTick = 1000;
    return info;
}

// A power action's record: cancel only, 30 steps.
TMsgInfo PowerAction() {
    // Built on Reminder so caption, layout and tick stay the same, with only the content and the
    // fields below changed.
    TMsgInfo info = Reminder(QStringLiteral("Shut Down will be carried out in 30 seconds."));
    info.buttons = TMsgInfo::ButtonsCancel;
    info.SetCancelCaption(QStringLiteral("Cancel"));
    info.countdown = 30;
    info.notifyWindow = 4242;
    info.notifyCode = 14;
    return info;
}

class MsgFormTest : public ::testing::Test {
protected:
    MsgFormTest() {
        // Copies the finished record, so a test can inspect it after the form has moved on; tests
        // call finished.reset() between steps so a later check sees only a new finish.
        form.OnFinished = [this](const TMsgInfo& info) { finished = info; };
    }
    // Built fresh for each test and given no parent.
    TfrmMsg form;
    std::optional<TMsgInfo> finished;
};

// Before any record arrives, the countdown label still shows its design text "( 30 )" and the
// client panel has its design size of 282 by 168.
TEST_F(MsgFormTest, DesignStateAfterCreation) {
    EXPECT_EQ(form.pnlClient->size(), QSize(282, 168));
    EXPECT_TRUE(form.lblTitle->text().isEmpty());
    EXPECT_TRUE(form.lblContent->text().isEmpty());
    EXPECT_FALSE(form.lblTitle->DrawBorder());
    EXPECT_FALSE(form.lblContent->DrawBorder());
    EXPECT_EQ(form.lblTimelapse->text(), QStringLiteral("( 30 )"));
    EXPECT_TRUE(form.sbConfirm->isHidden());
    EXPECT_TRUE(form.sbCancel->isHidden());
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(MsgFormTest, OwnTopmostTaskbarWindowThatShowsWithoutFocus) {
    // A parentless normal window gets a taskbar entry; tool windows, popups
    // and splash screens would not.
    EXPECT_EQ(form.parentWidget(), nullptr);
    EXPECT_EQ(form.windowType(), Qt::Window);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // The window must not steal focus when it appears;
    // PowerCountdownTakesTheKeyboardWithCancelFocused shows the one case where this attribute is
    // cleared.
    EXPECT_TRUE(form.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(MsgFormTest, FillsTextsAndKeepsItsOwnCopy) {
    TMsgInfo info = Reminder(QStringLiteral("Meeting"));
    info.SetTitle(QStringLiteral("Today"));
    info.SetLink(QStringLiteral("https://example.org/"));
    // The record is changed after this call to prove that the form keeps its own copy rather than
    // reading the sender's object.
    form.CMMsgTextChanged(info);
    info.SetContent(QStringLiteral("changed by the sender afterwards"));

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quintor Orbalume - Reminder"));
    EXPECT_EQ(form.lblCaption->accessibleName(), QStringLiteral("Quintor Orbalume - Reminder"));
    EXPECT_EQ(form.lblTitle->text(), QStringLiteral("Today"));
    EXPECT_EQ(form.lblContent->text(), QStringLiteral("Meeting"));
    EXPECT_EQ(form.lblTitle->Url(), QStringLiteral("https://example.org/"));
    EXPECT_EQ(form.lblContent->Url(), QStringLiteral("https://example.org/"));
    EXPECT_EQ(form.MsgInfo().content, QStringLiteral("Meeting"));
    EXPECT_EQ(form.lblContent->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(form.lblTitle->cursor().shape(), Qt::PointingHandCursor);

    // A record without a link must reset both cursors to the arrow, so the hand cursor does not
    // carry over from the record before.
    form.CMMsgTextChanged(Reminder(QStringLiteral("No link")));
    EXPECT_EQ(form.lblContent->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(form.lblTitle->cursor().shape(), Qt::ArrowCursor);
}

// One expected placement of the content label: its top and height for a given title and button
// set.
struct PlacementCase {
    const char* title;
    quint8 buttons;
    int top;
    int height;
};

TEST_F(MsgFormTest, ContentLabelPlacementFollowsTitleAndCancelButton) {
    // A title pushes the text down from y 7 to y 30, and a button row takes 33 px off the height
    // (110 to 77, 135 to 102). Confirm-and-cancel places the text the same as cancel alone.
    const PlacementCase cases[] = {
        {"Title", TMsgInfo::ButtonsCancel, 30, 77},
        {"Title", TMsgInfo::ButtonsConfirmCancel, 30, 77},
        {"Title", TMsgInfo::ButtonsNone, 30, 110},
        {"", TMsgInfo::ButtonsCancel, 7, 102},
        {"", TMsgInfo::ButtonsNone, 7, 135},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "title '" << c.title << "' buttons " << int(c.buttons));
        TMsgInfo info = Reminder(QStringLiteral("Text"));
        info.SetTitle(QString::fromUtf8(c.title));
        info.buttons = c.buttons;
        form.CMMsgTextChanged(info);
        EXPECT_EQ(form.lblContent->geometry(), QRect(9, c.top, 266, c.height));
        // The title label is hidden exactly when the record's title is empty.
        EXPECT_EQ(form.lblTitle->isHidden(), QString::fromUtf8(c.title).isEmpty());
    }
}

TEST_F(MsgFormTest, ButtonsAndTheirPlaces) {
    TMsgInfo info = Reminder(QStringLiteral("Text"));
    info.buttons = TMsgInfo::ButtonsConfirmCancel;
    info.SetConfirmCaption(QStringLiteral("Yes"));
    info.SetCancelCaption(QStringLiteral("No"));
    form.CMMsgTextChanged(info);
    EXPECT_FALSE(form.sbConfirm->isHidden());
    EXPECT_FALSE(form.sbCancel->isHidden());
    EXPECT_EQ(form.sbConfirm->text(), QStringLiteral("Yes"));
    // As a pair, both buttons are 70 wide at y 120, confirm at x 64 and cancel at x 154.
    EXPECT_EQ(form.sbConfirm->geometry(), QRect(64, 120, 70, 23));
    EXPECT_EQ(form.sbCancel->text(), QStringLiteral("No"));
    EXPECT_EQ(form.sbCancel->geometry(), QRect(154, 120, 70, 23));

    // Alone, the cancel button is wider and centred: (282 - 95) / 2 = 93.
    form.CMMsgTextChanged(PowerAction());
    EXPECT_TRUE(form.sbConfirm->isHidden());
    EXPECT_FALSE(form.sbCancel->isHidden());
    EXPECT_EQ(form.sbCancel->geometry(), QRect(93, 120, 95, 23));
    EXPECT_EQ(form.sbCancel->text(), QStringLiteral("Cancel"));
    // Back to a pair: the cancel button returns beside the confirm button.
    form.CMMsgTextChanged(info);
    EXPECT_EQ(form.sbCancel->geometry(), QRect(154, 120, 70, 23));

    // A plain Reminder has no buttons, so both are hidden again.
    form.CMMsgTextChanged(Reminder(QStringLiteral("Text")));
    EXPECT_TRUE(form.sbConfirm->isHidden());
    EXPECT_TRUE(form.sbCancel->isHidden());
}

// Horizontal alignment depends on whether the text fits on one line. Word wrap stays on either
// way.
TEST_F(MsgFormTest, ShortContentIsCentredLongContentLeftJustified) {
    form.CMMsgTextChanged(Reminder(QStringLiteral("Short")));
    EXPECT_TRUE(form.lblContent->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(form.lblContent->wordWrap());

    form.CMMsgTextChanged(Reminder(QStringLiteral(
        "A reminder text long enough that it cannot fit on one line of the window")));
    EXPECT_TRUE(form.lblContent->alignment() & Qt::AlignLeft);
    EXPECT_FALSE(form.lblContent->alignment() & Qt::AlignHCenter);

    // A three-character CJK text must also count as short and be centred.
    form.CMMsgTextChanged(Reminder(QStringLiteral("短消息")));
    EXPECT_TRUE(form.lblContent->alignment() & Qt::AlignHCenter);
}

TEST_F(MsgFormTest, ContentLayoutPlacesTheTextVertically) {
    const std::pair<quint8, Qt::Alignment> cases[] = {
        {TMsgInfo::LayoutTop, Qt::AlignTop},
        {TMsgInfo::LayoutCentre, Qt::AlignVCenter},
        {TMsgInfo::LayoutBottom, Qt::AlignBottom},
    };
    for (const auto& [layout, expected] : cases) {
        TMsgInfo info = Reminder(QStringLiteral("Text"));
        info.contentLayout = layout;
        form.CMMsgTextChanged(info);
        // The vertical mask drops the horizontal bits that the short-text centring adds, so only
        // the layout's effect is compared.
        EXPECT_EQ(form.lblContent->alignment() & Qt::AlignVertical_Mask, expected)
            << "layout " << int(layout);
    }
}

TEST_F(MsgFormTest, FontSizeAndColourApplyAndZeroKeepsThem) {
    const QColor before = form.lblContent->palette().color(QPalette::WindowText);
    TMsgInfo info = Reminder(QStringLiteral("Text"));
    info.contentFontSize = 14;
    info.contentColour = 0x0000FF; // red in the Windows colour layout 0x00BBGGRR
    form.CMMsgTextChanged(info);
    // Polishing first applies any pending style, so the font and palette read back are the ones
    // the label will draw with.
    form.lblContent->ensurePolished();
    EXPECT_EQ(form.lblContent->font().pointSize(), 14);
    EXPECT_EQ(form.lblContent->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // A record without size or colour keeps what the window has now.
    form.CMMsgTextChanged(Reminder(QStringLiteral("Next")));
    form.lblContent->ensurePolished();
    EXPECT_EQ(form.lblContent->font().pointSize(), 14);
    EXPECT_EQ(form.lblContent->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // Only the colour changes: the size stays.
    info.contentFontSize = 0;
    info.contentColour = 0xFF0000; // blue
    form.CMMsgTextChanged(info);
    form.lblContent->ensurePolished();
    EXPECT_EQ(form.lblContent->font().pointSize(), 14);
    EXPECT_EQ(form.lblContent->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // Guards against the blue check passing only because the label was already blue.
    EXPECT_NE(before, QColor(0, 0, 255));
}

TEST_F(MsgFormTest, CountdownStepsAndFinishesNotCancelled) {
    TMsgInfo info = Reminder(QStringLiteral("Text"));
    info.countdown = 3;
    info.countdownTick = 1000;
    info.notifyWindow = 4242;
    info.notifyCode = -1;
    form.CMMsgTextChanged(info);
    // The timer starts as soon as a record with a countdown arrives.
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 1000);
    EXPECT_EQ(form.lblTimelapse->text(), QStringLiteral("( 3 )"));

    // Timer1Timer is called directly so the test does not wait real seconds. Each call takes one
    // step: 3 gives 2, then 1, then finishes.
    form.Timer1Timer();
    EXPECT_EQ(form.lblTimelapse->text(), QStringLiteral("( 2 )"));
    form.Timer1Timer();
    EXPECT_EQ(form.lblTimelapse->text(), QStringLiteral("( 1 )"));
    EXPECT_FALSE(finished);
    form.Timer1Timer();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->cancelled);
    // notifyCode comes back as it was sent, here -1.
    EXPECT_EQ(finished->notifyCode, -1);
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.StepsLeft(), 0);
}

TEST_F(MsgFormTest, LongCountdownShowsItsNumberFromTheLastMinuteOn) {
    // Stale text is planted so the test can tell whether the form writes the label at all.
    form.lblTimelapse->setText(QStringLiteral("( 7 )")); // left from an earlier record
    TMsgInfo info = Reminder(QStringLiteral("Text"));
    info.countdown = 62;
    form.CMMsgTextChanged(info);
    // With 62 steps the form leaves the label untouched until 60 remain, so 62 and 61 still show
    // the planted "( 7 )".
    EXPECT_EQ(form.lblTimelapse->text(), QStringLiteral("( 7 )"));
    form.Timer1Timer(); // 61 left
    EXPECT_EQ(form.lblTimelapse->text(), QStringLiteral("( 7 )"));
    form.Timer1Timer(); // 60 left
    EXPECT_EQ(form.lblTimelapse->text(), QStringLiteral("( 60 )"));
}

TEST_F(MsgFormTest, NoCountdownEmptiesTheLabelAndStopsTheTimer) {
    TMsgInfo counting = Reminder(QStringLiteral("Text"));
    counting.countdown = 10;
    form.CMMsgTextChanged(counting);
    // A record without a countdown must clear the label and stop the timer that the previous
    // record started.
    form.CMMsgTextChanged(Reminder(QStringLiteral("Text")));
    EXPECT_TRUE(form.lblTimelapse->text().isEmpty());
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(MsgFormTest, ButtonsFinishWithAndWithoutCancel) {
    TMsgInfo info = Reminder(QStringLiteral("Text"));
    info.buttons = TMsgInfo::ButtonsConfirmCancel;
    info.countdown = 30;
    form.CMMsgTextChanged(info);
    // Confirm finishes not cancelled, Cancel finishes cancelled, and both stop the running
    // countdown.
    form.sbConfirm->click();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->cancelled);
    EXPECT_FALSE(form.Timer1->isActive());

    finished.reset();
    // The same record is passed again to restart the countdown before Cancel is tried.
    form.CMMsgTextChanged(info);
    form.sbCancel->click();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->cancelled);
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(MsgFormTest, OnlyTaskRecordsStoreTheCancelledFlag) {
    TMsgInfo info = PowerAction();
    info.msgNumber = 7;
    form.CMMsgTextChanged(info);
    // Cancel still finishes the window, but for a record that is not a task message the cancelled
    // flag stays false.
    form.sbCancelClick();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->cancelled);
}

TEST_F(MsgFormTest, CloseRefusedWhileOnlyTheCancelButtonShows) {
    form.CMMsgTextChanged(PowerAction());
    form.show();
    // With only the Cancel button showing, closing is refused: close() leaves the window visible,
    // the countdown running and OnFinished uncalled.
    EXPECT_FALSE(form.FormCloseQuery());
    form.close();
    EXPECT_FALSE(finished);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Timer1->isActive());

    for (quint8 buttons : {TMsgInfo::ButtonsNone, TMsgInfo::ButtonsConfirmCancel}) {
        finished.reset();
        TMsgInfo info = PowerAction();
        info.buttons = buttons;
        // With no buttons or with both, closing is allowed and finishes as cancelled, stopping the
        // timer.
        form.CMMsgTextChanged(info);
        EXPECT_TRUE(form.FormCloseQuery());
        form.close();
        ASSERT_TRUE(finished) << "buttons " << int(buttons);
        EXPECT_TRUE(finished->cancelled);
        EXPECT_FALSE(form.Timer1->isActive());
    }
}

TEST_F(MsgFormTest, WithoutOwnerFinishingHidesTheWindow) {
    // This form has no OnFinished handler, and finishing it still hides the window.
    TfrmMsg alone;
    alone.CMMsgTextChanged(Reminder(QStringLiteral("Text")));
    alone.show();
    alone.close();
    EXPECT_FALSE(alone.isVisible());
}

TEST_F(MsgFormTest, ClickOnLinkedTextFinishesOnlyWithoutButtons) {
    // No link, counting down: nothing happens.
    TMsgInfo counting = Reminder(QStringLiteral("Text"));
    counting.countdown = 10;
    form.CMMsgTextChanged(counting);
    // Without a link, a click on the text does nothing even while a countdown runs.
    form.lblContentClick();
    EXPECT_FALSE(finished);

    // Link but a button shows: nothing either.
    TMsgInfo info = PowerAction();
    info.SetLink(QStringLiteral("https://example.org/"));
    form.CMMsgTextChanged(info);
    // With a link, a click on the text is still ignored while a button shows.
    form.lblContentClick();
    EXPECT_FALSE(finished);

    // Link and no button: finished, cancelled.
    info.buttons = TMsgInfo::ButtonsNone;
    form.CMMsgTextChanged(info);
    form.lblContentClick();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->cancelled);
}

TEST_F(MsgFormTest, LongTextGrowsTheWindowThenScrollsWithTheCountdownInSight) {
    const QString longText =
        QStringLiteral("Bring the signed lease, two photographs, the old key and the meter "
                       "readings to the office on the second floor before noon; ask for Anna, "
                       "who keeps the copies, and do not forget the parking card.");
    // heightLimit is the tallest the window may grow. scrolls tells whether the text should move
    // into the scroll box sbxContent instead of growing the label.
    struct Case {
        const char* what;
        quint8 buttons;
        quint16 countdown;
        int heightLimit;
        bool scrolls;
    };
    // A limit of 1000 leaves room to grow and show the whole text; a limit of 200 forces
    // scrolling.
    const Case cases[] = {{"countdown", TMsgInfo::ButtonsNone, 6, 1000, false},
                          {"cancel button", TMsgInfo::ButtonsCancel, 30, 1000, false},
                          {"plain", TMsgInfo::ButtonsNone, 0, 1000, false},
                          {"countdown, low limit", TMsgInfo::ButtonsNone, 6, 200, true},
                          {"cancel button, low limit", TMsgInfo::ButtonsCancel, 30, 200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit is set before the record arrives because layout happens inside
        // CMMsgTextChanged.
        form.heightLimit = c.heightLimit;
        TMsgInfo info = Reminder(longText);
        info.buttons = c.buttons;
        info.countdown = c.countdown;
        info.SetCancelCaption(QStringLiteral("Cancel"));
        info.contentFontSize = 14; // task setting 11: a larger reminder font
        form.CMMsgTextChanged(info);

        EXPECT_GT(form.height(), form.DesignHeight()) << "the window grows";
        EXPECT_LE(form.height(), c.heightLimit);
        EXPECT_EQ(form.lblContent->text(), longText) << "the text is never cut";
        EXPECT_EQ(form.sbxContent->isHidden(), !c.scrolls);
        // When scrolling, the label is reparented into sbxContent, so geometry is checked on the
        // scroll box, which sits in the client panel, instead of on the label.
        QWidget* textBox = c.scrolls ? static_cast<QWidget*>(form.sbxContent)
                                     : static_cast<QWidget*>(form.lblContent);
        EXPECT_EQ(form.lblContent->parentWidget() == form.pnlClient, !c.scrolls);
        const QRect text = textBox->geometry();
        const QRect client(QPoint(), form.pnlClient->size());
        if (c.countdown > 0) {
            // The text area must end above the countdown label and the cancel button, and both
            // must stay within the client panel.
            EXPECT_LT(text.bottom(), form.lblTimelapse->geometry().top());
            EXPECT_TRUE(client.contains(form.lblTimelapse->geometry())) << "countdown in sight";
        }
        if (c.buttons != TMsgInfo::ButtonsNone) {
            EXPECT_LT(text.bottom(), form.sbCancel->geometry().top());
            EXPECT_TRUE(client.contains(form.sbCancel->geometry()));
        }
        const QFontMetrics metrics(form.lblContent->font());
        // The whole text is measured independently at the label's width; 10000 is only a tall
        // enough bound that the wrapped height is not clipped.
        const int needed = metrics
                               .boundingRect(QRect(0, 0, form.lblContent->width(), 10000),
                                             Qt::TextWordWrap, longText)
                               .height();
        EXPECT_LE(needed, form.lblContent->height()) << "the label holds the whole text";
        if (c.scrolls) {
            EXPECT_EQ(form.height(), c.heightLimit);
            // When scrolling, the window stops exactly at the limit and the label is taller than
            // the viewport, so the rest of the text is reached by scrolling.
            EXPECT_GT(form.lblContent->height(), form.sbxContent->viewport()->height());
            EXPECT_FALSE(form.sbxContent->accessibleName().isEmpty());
        }
    }
    // A short text brings the design size back, the label in its place.
    form.CMMsgTextChanged(Reminder(QStringLiteral("Tea")));
    // After long text, a short record restores the design window size of 284 by 194, moves the
    // label back into pnlClient, hides the scroll box and returns the countdown label to y 124.
    EXPECT_EQ(form.size(), QSize(284, 194));
    EXPECT_EQ(form.lblContent->text(), "Tea");
    EXPECT_EQ(form.lblContent->parentWidget(), form.pnlClient);
    EXPECT_TRUE(form.sbxContent->isHidden());
    EXPECT_EQ(form.lblTimelapse->y(), 124);
}

TEST_F(MsgFormTest, PowerCountdownTakesTheKeyboardWithCancelFocused) {
    QWidget other;
    other.setWindowTitle(QStringLiteral("the user's work"));
    other.show();
    other.activateWindow();
    // QTRY_VERIFY polls the event loop because window activation through the window system is
    // asynchronous.
    QTRY_VERIFY(other.isActiveWindow());

    TMsgInfo countdown = Reminder(QStringLiteral("Tea"));
    countdown.countdown = 10;
    // A plain reminder and a reminder with an auto-close countdown both stay quiet: they show
    // without activating and do not take focus.
    for (const TMsgInfo& quiet : {Reminder(QStringLiteral("Tea")), countdown}) {
        form.CMMsgTextChanged(quiet);
        EXPECT_TRUE(form.testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_FALSE(form.TakesFocus());
    }

    form.CMMsgTextChanged(PowerAction());
    // A power action clears the attribute, so show() activates the window and focus lands on
    // Cancel.
    EXPECT_FALSE(form.testAttribute(Qt::WA_ShowWithoutActivating));
    form.show();
    QTRY_VERIFY(form.isActiveWindow());
    QTRY_VERIFY(form.sbCancel->hasFocus());
    // Escape goes to whatever widget has focus, proving that Cancel already holds it without a
    // click.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(finished) << "Escape reaches Cancel without a click first";
    EXPECT_TRUE(finished->cancelled);

    // A window already showing takes the keyboard when a countdown arrives.
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    // A new power record on a window that is already visible takes activation back from the other
    // window.
    form.CMMsgTextChanged(PowerAction());
    QTRY_VERIFY(form.isActiveWindow());
    QTRY_VERIFY(form.sbCancel->hasFocus());
    form.hide();
}

TEST_F(MsgFormTest, CaptionKeepsItsKindAndACountdownIsTitledByItsAction) {
    // English texts are selected so the action name in the power title reads " - Shut Down".
    SetMsgLanguage(HyLanguageEnglish);
    struct Case {
        QString caption;
        bool power;
        QString title; // the window's title
        QString kind;  // what the caption line ends with
    };
    const QString longName = QString::fromUtf8("青禾").repeated(9) + " - Reminder";
    // The second caption is 18 CJK characters plus " - Reminder", too wide for the caption line,
    // so the line must be elided with U+2026 while keeping its " - Reminder" ending. The third
    // shows a power record titled by its action even though its caption says Reminder.
    const Case cases[] = {
        {"Quintor Orbalume - Reminder", false, "Quintor Orbalume - Reminder", " - Reminder"},
        {longName, false, longName, " - Reminder"},
        {"Quintor Orbalume - Reminder", true, "Quintor Orbalume - Shut Down", " - Shut Down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        TMsgInfo info = c.power ? PowerAction() : Reminder(QStringLiteral("Tea"));
        info.SetCaption(c.caption);
        form.CMMsgTextChanged(info);
        EXPECT_EQ(form.sbSnooze->isHidden(), c.power);
        EXPECT_EQ(form.windowTitle(), c.title);
        EXPECT_EQ(form.lblCaption->accessibleName(), c.title);
        const QString line = form.lblCaption->text();
        EXPECT_TRUE(line.endsWith(c.kind)) << line.toStdString();
        EXPECT_LE(QFontMetrics(form.lblCaption->font()).horizontalAdvance(line),
                  form.lblCaption->width())
            << "the caption line fits beside the snooze button";
        if (line != c.title) {
            EXPECT_TRUE(line.contains(QChar(0x2026)));
            // When the shown line differs from the title, the full title is available in the
            // tooltip.
            EXPECT_EQ(form.lblCaption->toolTip(), c.title);
        }
    }
}

TEST_F(MsgFormTest, RemindersOfferSnooze) {
    std::vector<std::pair<QString, int>> snoozed;
    // Records the content and minutes of each snooze request.
    form.OnSnooze = [&](const TMsgInfo& info, int minutes) {
        snoozed.emplace_back(info.content, minutes);
    };
    form.CMMsgTextChanged(PowerAction());
    EXPECT_TRUE(form.sbSnooze->isHidden()) << "a power action cannot be snoozed";
    // Calling Snooze directly on a power action must neither call OnSnooze nor finish the window.
    form.Snooze(5);
    EXPECT_TRUE(snoozed.empty());
    EXPECT_FALSE(finished);

    TMsgInfo info = Reminder(QStringLiteral("Tea"));
    info.countdown = 20;
    form.CMMsgTextChanged(info);
    EXPECT_FALSE(form.sbSnooze->isHidden());
    const QList<QAction*> items = form.pmSnooze->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_LE(form.lblCaption->geometry().right(), form.sbSnooze->geometry().left())
        << "the caption makes room for the button";
    // The second of the three menu entries snoozes for 10 minutes. Snoozing also finishes the
    // window as cancelled and stops its countdown.
    items[1]->trigger();
    ASSERT_EQ(snoozed.size(), 1u);
    EXPECT_EQ(snoozed[0], std::make_pair(QStringLiteral("Tea"), 10));
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->cancelled);
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(MsgFormTest, PlainReminderClosesOnEscapeOrAClick) {
    struct Case {
        const char* what;
        quint8 buttons;
        quint16 countdown;
        bool closes;        // on a click, and told in the tooltip
        bool escapeCancels; // Escape finishes the window as cancelled
    };
    // closes means a click anywhere finishes the window and the tooltip says so. escapeCancels
    // means Escape finishes it as cancelled. An auto-close countdown ignores both.
    const Case cases[] = {
        {"plain", TMsgInfo::ButtonsNone, 0, true, true},
        {"auto-close countdown", TMsgInfo::ButtonsNone, 10, false, false},
        // Escape is the Cancel button for keyboard users.
        {"power action", TMsgInfo::ButtonsCancel, 30, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMsgInfo info = Reminder(QStringLiteral("Water the plants"));
        info.buttons = c.buttons;
        info.countdown = c.countdown;
        form.CMMsgTextChanged(info);
        EXPECT_EQ(form.toolTip().isEmpty(), !c.closes) << "the tooltip tells how to close it";

        finished.reset();
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_EQ(finished.has_value(), c.escapeCancels);
        if (finished) {
            EXPECT_TRUE(finished->cancelled);
        }

        // Passed again because Escape may already have finished the window.
        form.CMMsgTextChanged(info);
        finished.reset();
        // At y 150 the click lands below the button row (y 120 to 143), so it hits the panel and
        // not the Cancel button.
        QTest::mouseClick(form.pnlClient, Qt::LeftButton, {}, QPoint(140, 150));
        EXPECT_EQ(finished.has_value(), c.closes) << "a click on the window";
        finished.reset();
        QTest::mouseClick(form.lblContent, Qt::LeftButton);
        EXPECT_EQ(finished.has_value(), c.closes) << "a click on the text";
    }
}

TEST_F(MsgFormTest, DraggingAPlainReminderByItsCaptionMovesItWithoutClosingIt) {
    form.CMMsgTextChanged(Reminder(QStringLiteral("Water the plants")));
    ASSERT_TRUE(form.Plain());
    form.move(100, 100);
    form.show();
    const QPoint start = form.pos();
    // Both the caption label and the title strip must work as drag handles.
    for (QWidget* strip : {static_cast<QWidget*>(form.lblCaption), form.pnlTitle}) {
        SCOPED_TRACE(strip->objectName().toStdString());
        finished.reset();
        const QPoint grab(4, 10);
        QTest::mousePress(strip, Qt::LeftButton, {}, grab);
        // The move event carries Qt::LeftButton as held, so the strip sees a drag in progress
        // between press and release.
        QMouseEvent moved(QEvent::MouseMove, QPointF(grab + QPoint(30, 20)),
                          QPointF(strip->mapToGlobal(grab) + QPoint(30, 20)), Qt::NoButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(strip, &moved);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, grab + QPoint(30, 20));
        // A press followed by a move is a drag, so the release must not count as the closing
        // click.
        EXPECT_FALSE(finished.has_value()) << "the release of a drag closes nothing";
    }
    EXPECT_NE(form.pos(), start) << "the caption moves the window";
    // The same window still closes on a click in its body.
    QTest::mouseClick(form.pnlClient, Qt::LeftButton, {}, QPoint(140, 150));
    EXPECT_TRUE(finished.has_value());
    form.hide();
}

} // namespace
