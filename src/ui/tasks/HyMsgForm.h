#pragma once
// The reminder-window component the task page keeps in its ten slots: it
// owns one TfrmMsg, tracks whether the window is showing (slot taken) and,
// when the window finishes, hides it and posts the record's command to the
// window named in it (the main window) unless the user cancelled.
//
// The task page's reminder actions map onto it: ReminderSize creates the
// slot (SetLanguage, ApplySkin) and answers Width/Height; ShowReminder calls
// Place, SetShowing(true) and SendMsgInfo; ReminderShowing is Showing.

#include "MsgInfo.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TDesktopNotifier;
class TfrmMsg;

// No Q_OBJECT: see MsgForm.h.
class THyMsgForm : public QObject {
public:
    // Receives a posted command: the record's notify window, its code and
    // the argument (always 0). Called from the event loop after the window
    // finished, never from inside the finishing handler.
    using TPostCommand = std::function<void(qint64 notifyWindow, int code, qint64 argument)>;

    explicit THyMsgForm(QObject* owner = nullptr);
    ~THyMsgForm() override;

    TfrmMsg* Form() const { return m_form.get(); }

    // Chinese (0): the window, its caption and both buttons use "微软雅黑"
    // 9 pt; any other language keeps the design fonts.
    void SetLanguage(int languageIndex);
    // The skin's style sheet for the window; empty leaves it to the
    // application-wide sheet.
    void ApplySkin(const QString& styleSheet);

    int Width() const;
    int Height() const;
    // Puts the window at x, y, topmost, without activating it.
    void Place(int x, int y);

    bool Showing() const { return m_showing; }
    // Shows (without taking the focus) or hides the window when the value
    // differs from the flag.
    void SetShowing(bool value);

    // Hands the window its record (the window copies it). A task's record
    // also goes to the desktop notifications when a notifier is set.
    void SendMsgInfo(const TMsgInfo& info);
    // The notifier the next records go to; null: none. Closing the window
    // withdraws its notification, and the notification's actions act on the
    // window (Snooze 5 min and Dismiss; Cancel stops a power countdown).
    void SetNotifier(TDesktopNotifier* notifier) { m_notifier = notifier; }
    // The local time the notification gives as the reminder's when it was
    // not late ("hh:mm"); tests set it.
    QString notifyTime;

    TPostCommand OnPostCommand;
    // The user asked to see the reminder `content` again in `minutes`.
    std::function<void(const QString& content, int minutes)> OnSnooze;

private:
    void FormFinished(const TMsgInfo& info);
    void Notify();
    void NotificationAction(const QString& action);
    void WithdrawNotification();

    std::unique_ptr<TfrmMsg> m_form;
    bool m_showing = false;
    TDesktopNotifier* m_notifier = nullptr;
    TDesktopNotifier* m_notifiedBy = nullptr; // where m_notification lives
    quint32 m_notification = 0;
};
