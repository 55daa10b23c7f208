/*
 * Wraps a TfrmMsg reminder window that it owns and forwards the window's finish and snooze
 * callbacks to its own OnSnooze and OnPostCommand handlers. Callers read its size with Width and
 * Height, position it with Place, show it with SetShowing and hand it a record with SendMsgInfo.
 * When the window finishes, it is hidden. For task messages that have a notify window and were not
 * cancelled, the command is then posted after the current handler. The destructor clears both
 * callbacks and stops the timer before the form goes away.
 */
#include "HyMsgForm.h"

#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "HySysUtils.h"
#include "MsgForm.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

THyMsgForm::THyMsgForm(QObject* owner) : QObject(owner), m_form(std::make_unique<TfrmMsg>()) {
    m_form->OnFinished = [this](const TMsgInfo& info) { FormFinished(info); };
    m_form->OnSnooze = [this](const TMsgInfo& info, int minutes) {
        if (OnSnooze) OnSnooze(info.content, minutes);
    };
}

THyMsgForm::~THyMsgForm() {
    m_form->OnFinished = nullptr;
    m_form->OnSnooze = nullptr;
    m_form->Timer1->stop();
    m_form->hide();
}

void THyMsgForm::SetLanguage(int languageIndex) {
    // Fonts change only for Chinese on Windows major version 6 or later; in every other case the
    // form keeps its fonts.
    if (languageIndex != HyLanguageChinese || WindowsMajorVersion() < 6) return;
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(9);
    m_form->setFont(font);
    m_form->sbConfirm->setFont(font);
    m_form->sbCancel->setFont(font);
    // The caption keeps this font whatever the skin gives captions.
    m_form->lblCaption->setFont(font);
    m_form->lblCaption->setStyleSheet(
        QStringLiteral("font-family: \"微软雅黑\"; font-size: 9pt; font-weight: normal;"));
}

void THyMsgForm::ApplySkin(const QString& styleSheet) {
    if (!styleSheet.isEmpty()) m_form->setStyleSheet(styleSheet);
}

int THyMsgForm::Width() const {
    return m_form->width();
}

int THyMsgForm::Height() const {
    return m_form->height();
}

void THyMsgForm::Place(int x, int y) {
    // The window is created topmost and shows without activation.
    m_form->setGeometry(x, y, m_form->width(), m_form->height());
}

void THyMsgForm::SetShowing(bool value) {
    // The early return stops repeated calls from showing or hiding the window again; m_showing
    // tracks only what this wrapper has set.
    if (value == m_showing) return;
    m_showing = value;
    m_form->setVisible(value);
}

void THyMsgForm::SendMsgInfo(const TMsgInfo& info) {
    m_form->CMMsgTextChanged(info);
}

void THyMsgForm::FormFinished(const TMsgInfo& info) {
    SetShowing(false);
    if (info.msgNumber != TMsgInfo::TaskMessage || info.notifyWindow == 0 || info.cancelled) return;
    // Posted, not called: the receiver acts after the current handler.
    const qint64 window = info.notifyWindow;
    const int code = info.notifyCode;
    QTimer::singleShot(0, this, [this, window, code] {
        if (OnPostCommand) OnPostCommand(window, code, 0);
    });
}
