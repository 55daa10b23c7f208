/*
 * Runs the password prompt. AskPassword takes the one live TfrmPassword, tracked in g_current, or
 * builds one. It compares a salted, optionally cut digest of whatever the edit holds with the
 * expected value, and shows the dialog modally until they match or the user backs out. The dialog
 * itself only accepts: the check, the wrong-password line and the wiping of the edit all happen in
 * AskPassword between modal runs. While it exists the dialog is also published as
 * Global().modalDialog, set in FormCreate and cleared by done or the destructor, whichever comes
 * first.
 */
#include "PasswordForm.h"

#include "Global.h"
#include "HyAccessibility.h"
#include "HyCrypUtils.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HySysUtils.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

// The last dialog built; the destructor clears it only while it still points at that dialog, so
// Current() returns null once that dialog is freed.
TfrmPassword* g_current = nullptr;

// Salt first, then password, hashed by HashText with hhSha1; AskPassword uses it both for the
// comparison and for the returned digest.
QString SaltedDigest(const QString& salt, const QString& password) {
    return HashText(salt + password, hhSha1);
}

} // namespace

TfrmPassword::TfrmPassword(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPassword"));
    // A title bar without system buttons, so the dialog has no close box; Return and OK accept,
    // and Escape still rejects through QDialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont design(QStringLiteral("Tahoma"));
    design.setPixelSize(12);
    setFont(design);
    setFixedSize(DesignClientWidth, DesignClientHeight);

    lblPass = new QLabel(this);
    lblPass->setObjectName(QStringLiteral("lblPass"));
    lblPass->setGeometry(16, 22, 60, 22);
    lblPass->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPass->setText(QStringLiteral("密码："));

    editPassword = new QLineEdit(this);
    editPassword->setObjectName(QStringLiteral("editPassword"));
    editPassword->setGeometry(82, 22, 200, 22);
    editPassword->setEchoMode(QLineEdit::Password);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setGeometry(16, 50, 266, 18);
    lblMsg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblMsg->setStyleSheet(QStringLiteral("color: #c00000;"));
    lblMsg->setText(QStringLiteral("密码错误，请重新输入！"));
    lblMsg->hide();

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(202, 80, 80, 24);
    btnOk->setText(QStringLiteral("确 定"));
    btnOk->setDefault(true);

    connect(editPassword, &QLineEdit::textChanged, this, &TfrmPassword::editPasswordChange);
    // Return in the edit accepts just as the button does; the password is checked in AskPassword
    // only after the modal run has ended.
    connect(editPassword, &QLineEdit::returnPressed, this, &TfrmPassword::btnOkClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmPassword::btnOkClick);

    g_current = this;
    FormCreate();
}

TfrmPassword::~TfrmPassword() {
    if (g_current == this) g_current = nullptr;
    if (Global().modalDialog == this) Global().modalDialog = nullptr;
}

TfrmPassword* TfrmPassword::Current() {
    return g_current;
}

void TfrmPassword::FormCreate() {
    ApplySkin(this);
    Global().modalDialog = this;
    // The Tahoma design font is replaced only when the language index is Chinese and
    // WindowsMajorVersion is 6 or more; the button is given the font directly as well.
    if (Global().languageIndex == HyLanguageChinese && WindowsMajorVersion() >= 6) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(9);
        setFont(font);
        btnOk->setFont(font);
    }
    // The design texts set in the constructor are overwritten here from MsgText.
    lblPass->setText(MsgText(0, 51, true));
    lblMsg->setText(MsgText(0, 55));
    btnOk->setText(MsgText(0, 6));
    NameByLabel(lblPass, editPassword);
}

void TfrmPassword::FormShow() {
    editPassword->setFocus();
    editPassword->setCursorPosition(int(editPassword->text().size()));
}

// Typing after a failed attempt hides the wrong-password line until the next check fails.
void TfrmPassword::editPasswordChange() {
    lblMsg->hide();
}

void TfrmPassword::btnOkClick() {
    accept();
}

void TfrmPassword::FormClose() {
    if (Global().modalDialog == this) Global().modalDialog = nullptr;
}

void TfrmPassword::done(int result) {
    // accept and reject both arrive here, so the modal handle is cleared before QDialog closes the
    // dialog.
    FormClose();
    QDialog::done(result);
}

void TfrmPassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

QString CutDigest(const QString& digest, int cutLength) {
    // Example: "abcdef" with cutLength 2 gives "ab" + "ef" = "abef". A cutLength above half the
    // length repeats middle characters, and 0 or less keeps the whole digest.
    if (cutLength <= 0) return digest;
    return digest.left(cutLength) + digest.right(cutLength);
}

TPasswordAnswer AskPassword(const QString& caption, const QString& expected, int cutLength,
                            const QString& salt, const TPasswordDialogRunner& run) {
    TPasswordAnswer answer;

    // At most one password dialog: a prompt opened while another is up
    // reuses its dialog and leaves it to its creator to free.
    std::unique_ptr<TfrmPassword> created;
    // A nested prompt reuses the open dialog and leaves created empty, so only the prompt that
    // built the dialog frees it.
    TfrmPassword* dialog = TfrmPassword::Current();
    if (!dialog) {
        created = std::make_unique<TfrmPassword>();
        dialog = created.get();
    }
    dialog->raise();
    dialog->activateWindow();
    dialog->setWindowTitle(caption);
    dialog->btnOk->show();
    // Cleared before the first check, so the loop below tests the empty password first and returns
    // without showing anything when that already matches.
    dialog->editPassword->clear();
    dialog->lblMsg->hide();

    const auto showModal = [&run](TfrmPassword& d) { return run ? run(d) : d.exec(); };

    QString digest = CutDigest(SaltedDigest(salt, dialog->editPassword->text()), cutLength);
    while (digest != expected) {
        // Anything other than Accepted, such as Escape or a runner returning Rejected, ends the
        // prompt as cancelled with an empty digest.
        if (showModal(*dialog) != QDialog::Accepted) {
            answer.cancelled = true;
            break;
        }
        // Shown before the next check, so the line is visible when the dialog opens again after a
        // wrong password; the edit keeps its text and FormShow puts the caret at its end.
        dialog->lblMsg->show();
        digest = CutDigest(SaltedDigest(salt, dialog->editPassword->text()), cutLength);
    }
    // The answer carries the full digest, not the cut one used for comparing.
    if (!answer.cancelled) answer.digest = SaltedDigest(salt, dialog->editPassword->text());

    // The typed password does not stay in the edit's memory.
    dialog->editPassword->setText(RandomText(16));
    return answer;
}
