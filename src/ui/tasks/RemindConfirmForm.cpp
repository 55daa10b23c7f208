/*
 * Builds the notice dialog at its design size of 393 x 221: a message panel on top and a 53-pixel
 * button panel below, which holds the do-not-show-again box, Cancel and Continue. After
 * construction, Configure places the panels, chooses which controls show and shrinks the dialog to
 * fit the two panels. Continue accepts and Cancel rejects; the state of the box stays on
 * chkNotRemind after the dialog closes. From FormCreate until done or the destructor, the dialog
 * is published as Global().modalDialog.
 */
#include "RemindConfirmForm.h"

#include "Global.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HySysUtils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

TfrmRemindConfirm::TfrmRemindConfirm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmRemindConfirm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("提示"));
    QFont design(QStringLiteral("Tahoma"));
    design.setPixelSize(11);
    setFont(design);
    setFixedSize(DesignClientWidth, DesignClientHeight);

    pnlMsg = new QWidget(this);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    // Styled background so that a skin's stylesheet can paint this plain panel.
    pnlMsg->setAttribute(Qt::WA_StyledBackground, true);
    pnlMsg->setGeometry(0, 0, DesignClientWidth, 138);
    auto* msgLayout = new QHBoxLayout(pnlMsg);
    // The layout keeps 15 pixels on each side and gives the word-wrapped label the panel's full
    // height.
    msgLayout->setContentsMargins(15, 0, 15, 0);
    lblMsg = new QLabel(pnlMsg);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setWordWrap(true);
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont msgFont(QStringLiteral("Tahoma"));
    msgFont.setPixelSize(12);
    lblMsg->setFont(msgFont);
    // Maroon whatever colour the skin gives labels.
    lblMsg->setStyleSheet(QStringLiteral("color: #800000;"));
    lblMsg->setText(QStringLiteral("提示"));
    msgLayout->addWidget(lblMsg);

    pnlButton = new QWidget(this);
    pnlButton->setObjectName(QStringLiteral("pnlButton"));
    pnlButton->setAttribute(Qt::WA_StyledBackground, true);
    pnlButton->setGeometry(0, 138, DesignClientWidth, 53);

    chkNotRemind = new QCheckBox(pnlButton);
    chkNotRemind->setObjectName(QStringLiteral("chkNotRemind"));
    chkNotRemind->setGeometry(9, 17, 200, 20);
    chkNotRemind->setText(QStringLiteral("我知道了，不再提示"));

    btnCancel = new QPushButton(pnlButton);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(216, 15, 60, 24);
    btnCancel->setText(QStringLiteral("取 消"));
    // Not auto-default, so Return still triggers Continue even while Cancel has focus.
    btnCancel->setAutoDefault(false);

    btnContinue = new QPushButton(pnlButton);
    btnContinue->setObjectName(QStringLiteral("btnContinue"));
    // Configure resets this x: 288 beside Cancel, or 268 when Cancel is hidden.
    btnContinue->setGeometry(290, 15, 80, 24);
    btnContinue->setText(QStringLiteral("继 续 >>"));
    btnContinue->setDefault(true);

    connect(btnContinue, &QPushButton::clicked, this, &TfrmRemindConfirm::btnContinueClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmRemindConfirm::btnCancelClick);

    FormCreate();
}

TfrmRemindConfirm::~TfrmRemindConfirm() {
    if (Global().modalDialog == this) Global().modalDialog = nullptr;
}

void TfrmRemindConfirm::FormCreate() {
    ApplySkin(this);
    Global().modalDialog = this;
    // Same font rule as the password dialog, applied here to each of the four controls as well.
    if (Global().languageIndex == HyLanguageChinese && WindowsMajorVersion() >= 6) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(9);
        setFont(font);
        btnCancel->setFont(font);
        btnContinue->setFont(font);
        chkNotRemind->setFont(font);
        lblMsg->setFont(font);
    }
    setWindowTitle(MsgText(0, 1));
    chkNotRemind->setText(MsgText(0, 57));
    btnCancel->setText(MsgText(0, 7));
    btnContinue->setText(MsgText(0, 58));
}

void TfrmRemindConfirm::Configure(int msgHeight, bool notRemindChecked, bool cancelShown,
                                  Qt::Alignment msgAlignment, bool notRemindShown) {
    btnCancel->setVisible(cancelShown);
    btnContinue->move(cancelShown ? 288 : 268, btnContinue->y());
    // Only the horizontal bits of the caller's alignment are kept; the message is always centred
    // vertically.
    lblMsg->setAlignment((msgAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    pnlMsg->setGeometry(0, 0, width(), msgHeight);
    // The button panel keeps its 53-pixel height and sits directly under the message panel.
    pnlButton->move(0, msgHeight);
    chkNotRemind->setVisible(notRemindShown);
    chkNotRemind->setChecked(notRemindChecked);
    // A caption longer than the design's ("Continue >>") or a skin with
    // more padding: the buttons grow to their text, from their left edge.
    for (QPushButton* button : {btnCancel, btnContinue}) {
        button->ensurePolished();
        const QSize need = button->sizeHint();
        // room keeps each button 4 pixels inside the right edge: Continue at 288 may grow to 101
        // (393 - 4 - 288), at 268 to 121, and Cancel at 216 to 173. The width is the larger of the
        // current width and the size hint, capped at room; the height never shrinks.
        const int room = DesignClientWidth - 4 - button->x();
        button->resize(std::min(room, std::max(button->width(), need.width())),
                       std::max(button->height(), need.height()));
    }
    // Example: msgHeight 138 gives 138 + 53 = 191, which is 30 less than the design height of 221.
    setFixedSize(DesignClientWidth, pnlMsg->height() + pnlButton->height());
}

void TfrmRemindConfirm::FormShow() {
    // Continue takes the focus each time the dialog is shown.
    btnContinue->setFocus();
}

void TfrmRemindConfirm::btnContinueClick() {
    accept();
}

void TfrmRemindConfirm::btnCancelClick() {
    reject();
}

void TfrmRemindConfirm::FormClose() {
    if (Global().modalDialog == this) Global().modalDialog = nullptr;
}

void TfrmRemindConfirm::done(int result) {
    // accept and reject both arrive here, so the modal handle is cleared before QDialog closes the
    // dialog.
    FormClose();
    QDialog::done(result);
}

void TfrmRemindConfirm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}
