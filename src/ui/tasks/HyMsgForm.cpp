/*
 * Wraps one TfrmMsg for the task page. The constructor forwards the window's finish and snooze
 * callbacks, and SendMsgInfo fills the window. For task records, when a notifier is set, it also
 * shows a desktop notification whose actions drive the window. m_notifiedBy and m_notification
 * pair a notification with the notifier that issued it, so it can be withdrawn even after
 * SetNotifier changes. When the window finishes, FormFinished hides it, withdraws the notification
 * and posts the record's command through the event loop.
 */
#include "HyMsgForm.h"

#include "DesktopNotifier.h"
#include "TaskRecord.h"

#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "HySysUtils.h"
#include "MsgForm.h"

#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QToolButton>

// The form is owned by the unique_ptr, not by a Qt parent; both callbacks capture this, which is
// why the destructor clears them.
THyMsgForm::THyMsgForm(QObject* owner) : QObject(owner), m_form(std::make_unique<TfrmMsg>()) {
    m_form->OnFinished = [this](const TMsgInfo& info) { FormFinished(info); };
    m_form->OnSnooze = [this](const TMsgInfo& info, int minutes) {
        if (OnSnooze) OnSnooze(info.content, minutes);
    };
}

// Clearing the callbacks and stopping Timer1 first keeps a last tick or finish from reaching this
// object while it is destroyed; Finish then only hides the form.
THyMsgForm::~THyMsgForm() {
    WithdrawNotification();
    m_form->OnFinished = nullptr;
    m_form->OnSnooze = nullptr;
    m_form->Timer1->stop();
    m_form->hide();
}

void THyMsgForm::SetLanguage(int languageIndex) {
    // Fonts change only for the Chinese language when WindowsMajorVersion() is at least 6;
    // otherwise the design fonts stay.
    if (languageIndex != HyLanguageChinese || WindowsMajorVersion() < 6) return;
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(9);
    m_form->setFont(font);
    m_form->sbConfirm->setFont(font);
    m_form->sbCancel->setFont(font);
    // The caption keeps this font whatever the skin gives captions.
    m_form->lblCaption->setFont(font);
    // A style sheet rule on the label itself outranks the skin's caption rule, which setFont alone
    // would not.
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

// Only the position changes; the size stays as the window set it.
void THyMsgForm::Place(int x, int y) {
    // The window is created topmost and shows without activation.
    m_form->setGeometry(x, y, m_form->width(), m_form->height());
}

void THyMsgForm::SetShowing(bool value) {
    // A repeated value does nothing, so alert() fires once each time the window appears.
    if (value == m_showing) return;
    m_showing = value;
    m_form->setVisible(value);
    // Asks for the user's attention (taskbar, dock) where the window
    // system allows it.
    if (value) QApplication::alert(m_form.get());
}

void THyMsgForm::SendMsgInfo(const TMsgInfo& info) {
    m_form->CMMsgTextChanged(info);
    // Withdrawn once the window holds the new record, so a reused slot does not leave the previous
    // reminder's notification on screen.
    WithdrawNotification(); // the window's earlier record
    // Only task messages are sent to the desktop; other records just fill the window.
    if (m_notifier && info.msgNumber == TMsgInfo::TaskMessage) Notify();
}

void THyMsgForm::Notify() {
    const TMsgInfo& info = m_form->MsgInfo();
    // A power countdown is a task whose only button is Cancel and whose code IsPowerAction
    // accepts: it is sent as Critical and offers only cancel.
    const bool countdown =
        info.buttons == TMsgInfo::ButtonsCancel && IsPowerAction(info.notifyCode);
    // The summary is the window's caption; the body the text and when.
    const QString when = !info.title.isEmpty()  ? info.title
                         : !notifyTime.isEmpty() ? notifyTime
                                                 : QTime::currentTime().toString(QStringLiteral("HH:mm"));
    // Identifiers and labels alternate in pairs, such as "snooze5" followed by its text.
    QStringList actions;
    if (countdown)
        actions << QStringLiteral("cancel") << info.cancelCaption;
    else if (m_form->CanSnooze())
        actions << QStringLiteral("snooze5") << MsgText(12, 8) << QStringLiteral("dismiss")
                << MsgText(12, 9);
    // Remembered separately, so that withdrawing goes to this notifier even if m_notifier changes
    // later.
    m_notifiedBy = m_notifier;
    m_notification = m_notifier->Notify(
        m_form->windowTitle(), info.content + QStringLiteral("\n") + when, actions,
        countdown ? TDesktopNotifier::Critical : TDesktopNotifier::Normal,
        [this](const QString& action) { NotificationAction(action); });
}

// Ignored once the window is hidden, so a click on an old notification does nothing. Dismiss acts
// only while CanSnooze holds, that is, for a task without buttons.
void THyMsgForm::NotificationAction(const QString& action) {
    if (!m_showing) return;
    if (action == QLatin1String("cancel"))
        m_form->sbCancelClick();
    else if (action == QLatin1String("snooze5"))
        m_form->Snooze(5);
    else if (action == QLatin1String("dismiss") && m_form->CanSnooze())
        m_form->sbCancelClick();
}

void THyMsgForm::WithdrawNotification() {
    // An id of zero means there is nothing to close.
    if (m_notifiedBy && m_notification) m_notifiedBy->Close(m_notification);
    m_notification = 0;
    m_notifiedBy = nullptr;
}

void THyMsgForm::FormFinished(const TMsgInfo& info) {
    SetShowing(false);
    WithdrawNotification();
    // Only task records that were not cancelled and that name a window post anything.
    if (info.msgNumber != TMsgInfo::TaskMessage || info.notifyWindow == 0 || info.cancelled) return;
    // Posted, not called: the receiver acts after the current handler.
    const qint64 window = info.notifyWindow;
    const int code = info.notifyCode;
    // With this as context, the queued call is dropped if this object is destroyed first.
    QTimer::singleShot(0, this, [this, window, code] {
        if (OnPostCommand) OnPostCommand(window, code, 0);
    });
}
