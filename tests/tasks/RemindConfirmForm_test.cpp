/*
 * Tests the remind-and-confirm dialog. Its constructor fills the texts from the message table and
 * registers the dialog as Global().modalDialog. Configure lays out the message and button panels.
 * The Continue and Cancel buttons end exec() with Accepted or Rejected and clear that
 * registration. A Chinese interface switches the fonts. Each test builds its own dialog after
 * SetUp has chosen English.
 */
#include "RemindConfirmForm.h"

#include "Global.h"
#include "HyMsgText.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

// googletest picks this overload to print QString values when an expectation fails, instead of
// showing raw bytes.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

class RemindConfirmFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Global().languageIndex = HyLanguageEnglish;
        SetMsgLanguage(HyLanguageEnglish);
    }
    // Every dialog registers itself in Global().modalDialog, so resetting it keeps a pointer to an
    // already destroyed dialog from reaching the next test.
    void TearDown() override { Global().modalDialog = nullptr; }
};

TEST_F(RemindConfirmFormTest, CreationSetsTextsAndTheModalDialog) {
    TfrmRemindConfirm dialog;
    EXPECT_EQ(Global().modalDialog, &dialog);
    EXPECT_EQ(dialog.windowTitle(), MsgText(0, 1));
    EXPECT_EQ(dialog.chkNotRemind->text(), MsgText(0, 57));
    EXPECT_EQ(dialog.btnCancel->text(), MsgText(0, 7));
    EXPECT_EQ(dialog.btnContinue->text(), MsgText(0, 58));
    EXPECT_TRUE(dialog.btnContinue->isDefault());
    EXPECT_EQ(dialog.size(), QSize(393, 221));
    EXPECT_EQ(dialog.btnContinue->geometry(), QRect(290, 15, 80, 24));
}

TEST_F(RemindConfirmFormTest, ConfigurePlacesContinueAndSizesTheDialog) {
    struct Case {
        int msgHeight;
        bool checked;
        bool cancel;
        Qt::Alignment alignment;
        bool boxShown;
        int continueLeft;
    };
    // Without the cancel button Continue sits at x 268, and with it at 288. In both cases the
    // dialog is 53 px taller than the message panel, e.g. 120 + 53 = 173.
    const Case cases[] = {
        {120, false, false, Qt::AlignLeft, true, 268},
        {80, true, true, Qt::AlignHCenter, false, 288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cancel " << c.cancel);
        TfrmRemindConfirm dialog;
        dialog.Configure(c.msgHeight, c.checked, c.cancel, c.alignment, c.boxShown);
        EXPECT_EQ(dialog.btnCancel->isHidden(), !c.cancel);
        EXPECT_EQ(dialog.btnContinue->x(), c.continueLeft);
        EXPECT_EQ(dialog.lblMsg->alignment() & Qt::AlignHorizontal_Mask, c.alignment);
        EXPECT_EQ(dialog.pnlMsg->height(), c.msgHeight);
        EXPECT_EQ(dialog.pnlButton->y(), c.msgHeight);
        EXPECT_EQ(dialog.chkNotRemind->isHidden(), !c.boxShown);
        EXPECT_EQ(dialog.chkNotRemind->isChecked(), c.checked);
        EXPECT_EQ(dialog.height(), c.msgHeight + 53);
    }
}

TEST_F(RemindConfirmFormTest, ButtonsCloseWithTheirResultAndClearTheModalDialog) {
    for (bool cont : {true, false}) {
        TfrmRemindConfirm dialog;
        dialog.Configure(120, false, true, Qt::AlignLeft, true);
        QPushButton* button = cont ? dialog.btnContinue : dialog.btnCancel;
        QPushButton* focused = nullptr;
        // A zero-delay timer fires only once exec() runs its event loop, so the focus is read on
        // the shown dialog before the click ends it.
        QTimer::singleShot(0, &dialog, [&] {
            focused = qobject_cast<QPushButton*>(dialog.focusWidget());
            button->click();
        });
        const int result = dialog.exec();
        EXPECT_EQ(result, cont ? QDialog::Accepted : QDialog::Rejected);
        // Continue holds the focus on showing, even with Cancel visible.
        EXPECT_EQ(focused, dialog.btnContinue);
        EXPECT_EQ(Global().modalDialog, nullptr);
    }
}

// Both the language index and the message language are switched, as in SetUp, before the dialog is
// built, since no later call sets its fonts or texts.
TEST_F(RemindConfirmFormTest, ChineseInterfaceUsesTheChineseFont) {
    Global().languageIndex = HyLanguageChinese;
    SetMsgLanguage(HyLanguageChinese);
    TfrmRemindConfirm dialog;
    for (QWidget* w :
         {static_cast<QWidget*>(dialog.btnContinue), static_cast<QWidget*>(dialog.btnCancel),
          static_cast<QWidget*>(dialog.chkNotRemind), static_cast<QWidget*>(dialog.lblMsg)})
        EXPECT_EQ(w->font().family(), QStringLiteral("微软雅黑")) << w->objectName().toStdString();
    EXPECT_EQ(dialog.btnContinue->text(), QStringLiteral("继 续 >>"));
}

} // namespace
