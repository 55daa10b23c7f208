/*
 * Tests AskPassword, CutDigest and the TfrmPassword dialog. AskPassword receives a prompt, an
 * expected digest that may be cut, a cut length, the salt and a callback that stands in for
 * showing the dialog. ScriptedUser is that callback: it types prepared answers and then cancels,
 * recording what each showing looked like. The tests check retries with the wrong-password
 * message, the full salted SHA-1 digest returned, the cancel path, the empty-password shortcut,
 * overwriting of the typed text and registration in Global().modalDialog.
 */
#include "PasswordForm.h"

#include "Global.h"
#include "HyCrypUtils.h"
#include "HyMsgText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kSalt = QStringLiteral("k8Qz2LmP");

// Builds the digest the tests expect: the salt followed by the password, hashed with SHA-1, which
// is 40 characters long as RightPasswordAfterAWrongOneGivesTheFullDigest checks.
QString Digest(const QString& password) {
    return HashText(kSalt + password, hhSha1);
}

// A user who types the given answers one after the other and then cancels;
// it records what the dialog looked like each time it came up.
struct ScriptedUser {
    explicit ScriptedUser(std::vector<QString> typed = {}) : answers(std::move(typed)) {}
    std::vector<QString> answers;
    // Counts every showing, including the last one that cancels.
    int shown = 0;
    std::vector<bool> messageShown;
    std::vector<QString> editOnShow;
    QString caption;
    void* modalDialog = nullptr;
    QString lastEditText; // every text the edit had, the last one kept

    // Plays one showing of the dialog. It answers Accepted with the next prepared text, or
    // Rejected once the answers run out. The text watcher is connected only on the first call.
    int operator()(TfrmPassword& dialog) {
        if (shown == 0)
            QObject::connect(dialog.editPassword, &QLineEdit::textChanged,
                             [this](const QString& text) { lastEditText = text; });
        caption = dialog.windowTitle();
        modalDialog = Global().modalDialog;
        messageShown.push_back(!dialog.lblMsg->isHidden());
        editOnShow.push_back(dialog.editPassword->text());
        if (shown >= int(answers.size())) {
            ++shown;
            return QDialog::Rejected;
        }
        dialog.editPassword->setText(answers[size_t(shown++)]);
        return QDialog::Accepted;
    }
};

class PasswordFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // English is selected so captions and messages compare against the English message texts.
        Global().languageIndex = HyLanguageEnglish;
        SetMsgLanguage(HyLanguageEnglish);
    }
    // Clears the modal registration so one failing test cannot leave it set for the next.
    void TearDown() override { Global().modalDialog = nullptr; }

    TPasswordAnswer Ask(ScriptedUser& user, const QString& expected, int cut) {
        return AskPassword(QStringLiteral("Enter the backup password"), expected, cut, kSalt,
                           [&user](TfrmPassword& d) { return user(d); });
    }
};

TEST(CutDigest, FirstAndLastCharacters) {
    const QString d = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
    // CutDigest keeps the first n and the last n characters, so 40 characters cut at 10 give 20. A
    // cut of 0 or less returns the digest unchanged.
    EXPECT_EQ(CutDigest(d, 10), QStringLiteral("0123456789UVWXYZabcd"));
    EXPECT_EQ(CutDigest(d, 0), d);
    EXPECT_EQ(CutDigest(d, -1), d);
}

TEST_F(PasswordFormTest, RightPasswordAfterAWrongOneGivesTheFullDigest) {
    ScriptedUser user{{QStringLiteral("wrong"), QStringLiteral("secret")}};
    const TPasswordAnswer answer = Ask(user, CutDigest(Digest(QStringLiteral("secret")), 10), 10);
    EXPECT_FALSE(answer.cancelled);
    EXPECT_EQ(answer.digest, Digest(QStringLiteral("secret")));
    EXPECT_EQ(answer.digest.size(), 40);
    EXPECT_EQ(user.shown, 2);
    // The dialog came back with its wrong-password message.
    EXPECT_EQ(user.messageShown, (std::vector<bool>{false, true}));
    EXPECT_EQ(user.editOnShow[0], QString());
    EXPECT_EQ(user.caption, QStringLiteral("Enter the backup password"));
    // The dialog was registered as modal while shown, and the registration is cleared again once
    // AskPassword returns.
    EXPECT_NE(user.modalDialog, nullptr);
    EXPECT_EQ(Global().modalDialog, nullptr);
    EXPECT_EQ(TfrmPassword::Current(), nullptr);
}

TEST_F(PasswordFormTest, CutComparisonUsesOnlyTheEnds) {
    // An expected text whose middle is not the digest's still matches: only
    // the first ten and the last ten digits are compared.
    const QString full = Digest(QStringLiteral("secret"));
    ScriptedUser user{{QStringLiteral("secret")}};
    const TPasswordAnswer answer = Ask(user, full.left(10) + full.right(10), 10);
    EXPECT_FALSE(answer.cancelled);
    EXPECT_EQ(answer.digest, full);

    // Without a cut length the whole digest must match.
    ScriptedUser second{{QStringLiteral("secret")}};
    EXPECT_EQ(Ask(second, full, 0).digest, full);
    ScriptedUser third{{QStringLiteral("secret")}};
    EXPECT_TRUE(Ask(third, full.left(10) + full.right(10), 0).cancelled);
}

TEST_F(PasswordFormTest, SaltOnlyDigestPassesWithoutADialog) {
    ScriptedUser user;
    // The expected digest is the one for an empty password, so AskPassword accepts without showing
    // any dialog.
    const TPasswordAnswer answer = Ask(user, CutDigest(Digest(QString()), 10), 10);
    EXPECT_EQ(user.shown, 0);
    EXPECT_FALSE(answer.cancelled);
    EXPECT_EQ(answer.digest, HashText(kSalt, hhSha1));
}

TEST_F(PasswordFormTest, CancelGivesNoDigest) {
    ScriptedUser user{{QStringLiteral("wrong")}};
    const TPasswordAnswer answer = Ask(user, Digest(QStringLiteral("secret")), 0);
    EXPECT_TRUE(answer.cancelled);
    EXPECT_TRUE(answer.digest.isEmpty());
    // Two showings: the wrong answer, then the rejecting one.
    EXPECT_EQ(user.shown, 2);
}

TEST_F(PasswordFormTest, TypedPasswordIsOverwrittenBeforeTheDialogGoes) {
    ScriptedUser user{{QStringLiteral("secret")}};
    Ask(user, Digest(QStringLiteral("secret")), 0);
    // Before the dialog closes, the edit is filled with 16 characters that differ from what was
    // typed.
    EXPECT_EQ(user.lastEditText.size(), 16);
    EXPECT_NE(user.lastEditText, QStringLiteral("secret"));
}

TEST_F(PasswordFormTest, DialogHandlers) {
    TfrmPassword dialog;
    // Constructing the dialog registers it as the modal dialog.
    EXPECT_EQ(Global().modalDialog, &dialog);
    EXPECT_EQ(dialog.lblPass->text(), MsgText(0, 51, true));
    EXPECT_EQ(dialog.lblMsg->text(), MsgText(0, 55));
    EXPECT_EQ(dialog.btnOk->text(), MsgText(0, 6));
    EXPECT_EQ(dialog.editPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.lblMsg->isHidden());

    // Typing hides the wrong-password message; Enter closes with OK.
    dialog.lblMsg->show();
    dialog.editPassword->setText(QStringLiteral("abc"));
    EXPECT_TRUE(dialog.lblMsg->isHidden());
    int caret = -1;
    // Runs inside exec's event loop. The caret sits after the 3 typed characters, and Enter
    // accepts the dialog.
    QTimer::singleShot(0, &dialog, [&] {
        caret = dialog.editPassword->cursorPosition();
        emit dialog.editPassword->returnPressed();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(caret, 3);
    EXPECT_EQ(Global().modalDialog, nullptr);
}

} // namespace
