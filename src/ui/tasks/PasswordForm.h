#pragma once
// The password dialog and the password prompt built on it. The prompt
// compares digests, never passwords: the expected value is the SHA-1 digest
// of a salt followed by the password, or a cut of it.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// No Q_OBJECT: see MsgForm.h.
class TfrmPassword : public QDialog {
public:
    static constexpr int DesignClientWidth = 302;
    static constexpr int DesignClientHeight = 117;

    explicit TfrmPassword(QWidget* parent = nullptr);
    ~TfrmPassword() override;

    QLabel* lblPass = nullptr;
    QLineEdit* editPassword = nullptr;
    QLabel* lblMsg = nullptr; // wrong password
    QPushButton* btnOk = nullptr;

    // Skin, modal dialog handle, fonts and texts.
    void FormCreate();
    // Focuses the edit with the caret after its last character.
    void FormShow();
    void editPasswordChange();
    void btnOkClick();
    // Clears the modal dialog handle.
    void FormClose();

    // The dialog open right now, if any.
    static TfrmPassword* Current();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};

struct TPasswordAnswer {
    QString digest; // SHA-1 of salt + password, uncut; empty when cancelled
    bool cancelled = false;
};

// Shows the dialog modally and returns QDialog::Accepted or Rejected; tests
// put a scripted user here.
using TPasswordDialogRunner = std::function<int(TfrmPassword& dialog)>;

// The first `cutLength` and the last `cutLength` characters of a digest when
// cutLength > 0, else the digest.
QString CutDigest(const QString& digest, int cutLength);

// Asks for a password until cut(SHA-1(salt + password)) equals `expected`
// or the user cancels. The empty password is tried first, so a salt-only
// digest passes without a dialog. The edit is overwritten with random text
// before the dialog is freed.
TPasswordAnswer AskPassword(const QString& caption, const QString& expected, int cutLength,
                            const QString& salt, const TPasswordDialogRunner& run = {});
