#pragma once
// The notice dialog: a message with a do-not-show-again box, a Continue
// button and an optional Cancel button. The caller configures it, sets the
// message text and shows it modally.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

// No Q_OBJECT: see MsgForm.h.
class TfrmRemindConfirm : public QDialog {
public:
    static constexpr int DesignClientWidth = 393;
    static constexpr int DesignClientHeight = 221;

    explicit TfrmRemindConfirm(QWidget* parent = nullptr);
    ~TfrmRemindConfirm() override;

    QWidget* pnlMsg = nullptr;
    QLabel* lblMsg = nullptr;
    QWidget* pnlButton = nullptr;
    QCheckBox* chkNotRemind = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnContinue = nullptr;

    // Message panel height, do-not-show-again state, Cancel shown, the
    // message's horizontal alignment and whether the box is offered. The
    // dialog's height follows the two panels.
    void Configure(int msgHeight, bool notRemindChecked, bool cancelShown,
                   Qt::Alignment msgAlignment, bool notRemindShown);

    // Skin, modal dialog handle, fonts and texts.
    void FormCreate();
    void FormShow();
    void btnContinueClick();
    void btnCancelClick();
    // Clears the modal dialog handle.
    void FormClose();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};
