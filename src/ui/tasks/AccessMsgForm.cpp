#include "AccessMsgForm.h"

#include "HyAccessibility.h"
#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "MsgForm.h"

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {

// The window's accessible interface: a widget with the alert role.
QAccessibleInterface* ReminderFactory(const QString& key, QObject* object) {
    // The window has no meta-object of its own: it is asked for as "QWidget".
    if (key != QLatin1String("QWidget")) return nullptr;
    if (auto* form = dynamic_cast<TfrmMsg*>(object))
        return new QAccessibleWidget(form, QAccessible::AlertMessage);
    return nullptr;
}

class TReminderAccess : public QObject {
public:
    explicit TReminderAccess(TfrmMsg& form) : QObject(&form), m_form(form) {
        form.installEventFilter(this);
    }

    // One alert once the window shows and its texts are in, however the
    // showing and the filling follow each other within one event.
    void AnnounceLater() {
        if (m_pending) return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            if (!m_form.isVisible() || !AccessReporting()) return;
            QAccessibleEvent alert(&m_form, QAccessible::Alert);
            ReportAccessEvent(&alert);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_form) return false;
        if (event->type() == QEvent::Show) {
            AnnounceLater();
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        switch (key->key()) {
        case Qt::Key_Escape:
            // Escape is the Cancel button where there is one; otherwise the
            // window decides (a plain reminder closes, a countdown stays).
            if (m_form.sbCancel->isHidden()) return false;
            m_form.sbCancelClick();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_form.sbConfirm->isHidden()) return false;
            m_form.sbConfirmClick();
            return true;
        default:
            return false;
        }
    }

private:
    TfrmMsg& m_form;
    bool m_pending = false;
};

// Every reminder window gets this support from its creation on.
[[maybe_unused]] const bool registered = [] {
    TfrmMsg::AddExtension({&SetupMsgAccess, &DescribeReminder});
    return true;
}();

} // namespace

void SetupMsgAccess(TfrmMsg& form) {
    static const bool installed = [] {
        QAccessible::installFactory(ReminderFactory);
        return true;
    }();
    Q_UNUSED(installed);
    auto* access = new TReminderAccess(form);
    access->setObjectName(QStringLiteral("reminderAccess"));
    // Showing never takes the focus (the window is not activated); once the
    // user turns to the window the buttons are in the tab chain.
    form.sbConfirm->setFocusPolicy(Qt::TabFocus);
    form.sbCancel->setFocusPolicy(Qt::TabFocus);
    form.lblTimelapse->setAccessibleDescription(MsgText(16, 6));
}

void DescribeReminder(TfrmMsg& form) {
    const TMsgInfo& info = form.MsgInfo();
    QString description = info.title;
    if (!description.isEmpty() && !info.content.isEmpty()) description += u'\n';
    description += info.content;
    form.setAccessibleDescription(description);
    // The snooze button and its choices are named even while hidden; so is
    // the scrolling box of a long text.
    form.sbSnooze->setAccessibleName(MsgText(12, 5));
    form.sbxContent->setAccessibleName(MsgText(16, 8));
    for (QAction* item : form.pmSnooze->actions())
        item->setText(MsgText(12, 6).arg(item->data().toInt()));
    if (QObject* access =
            form.findChild<QObject*>(QStringLiteral("reminderAccess"), Qt::FindDirectChildrenOnly))
        static_cast<TReminderAccess*>(access)->AnnounceLater();
}
