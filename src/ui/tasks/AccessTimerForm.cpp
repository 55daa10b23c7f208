/*
 * Makes the task page usable by keyboard and screen reader: SetupTimerPageAccess names fields by
 * their labels or by message-table texts, adds mnemonics, sets the tab order and installs
 * TDateKeys on the two date edits. A static initializer hands SetupTimerPageAccess and
 * NameTimerContent to TfrmTimer::AddExtension before any page exists, so each page calls them
 * itself. NameTimerContent also runs inside the setup, and is registered as a separate hook
 * because the content caption changes with the action. TDateKeys is a child of the page, so it
 * lives as long as the page does.
 */
#include "AccessTimerForm.h"

#include "HyAccessibility.h"
#include "HyDataGrid.h"
#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "TimerForm.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <array>

namespace {

// Keys of the date fields.
class TDateKeys : public QObject {
public:
    // Parented to the page, so the page deletes it; installed on both date edits, whose key
    // presses reach eventFilter before the edits see them.
    explicit TDateKeys(TfrmTimer& page) : QObject(&page), m_page(page) {
        page.dateStartTime->installEventFilter(this);
        page.dateOverTime->installEventFilter(this);
    }

protected:
    // Returning true swallows the key so the edit never gets it; false lets it through. The cast
    // to QLineEdit holds because only the two date edits carry this filter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* edit = static_cast<QLineEdit*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Alt must be the only modifier: Alt+Shift+Down does not match and reaches the edit.
        if (key->key() == Qt::Key_F4 ||
            (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
            OpenCalendar(edit);
            return true;
        }
        // The end date is picked, never typed: these keys clear it.
        if (edit == m_page.dateOverTime &&
            (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            // Uses the page's own clear handler, so typing and the clear label end in the same
            // state; on the start date these keys fall through to the edit.
            m_page.lblClearEndTimeClick();
            return true;
        }
        return false;
    }

private:
    // Works only through what the edit already has: its first action is triggered as the
    // drop-down, and an edit with no actions or a disabled one is left alone.
    static void OpenCalendar(QLineEdit* edit) {
        const QList<QAction*> actions = edit->actions();
        if (actions.isEmpty() || !edit->isEnabled()) return;
        actions.first()->trigger();
        // The triggered action is expected to create a QCalendarWidget as the edit's child; if
        // none is found there is nothing to focus.
        const QList<QCalendarWidget*> calendars = edit->findChildren<QCalendarWidget*>();
        if (calendars.isEmpty()) return;
        // The newest drop-down: the keyboard moves through its days, and
        // Enter takes the day as a click does.
        QCalendarWidget* calendar = calendars.last();
        calendar->setFocus(Qt::PopupFocusReason);
        // The calendar is the connection's context, so the connection ends when the calendar is
        // destroyed; re-emitting clicked makes a keyboard pick reach whatever listens for a mouse
        // pick.
        QObject::connect(calendar, &QCalendarWidget::activated, calendar,
                         [calendar](QDate date) { emit calendar->clicked(date); });
    }

    // Stays valid because this filter is the page's child and cannot outlive it.
    TfrmTimer& m_page;
};

// Every task page gets this support from its creation on.
[[maybe_unused]] const bool registered = [] {
    // Runs during static initialization of this file, before any page is created; the variable
    // exists only to force that run.
    TfrmTimer::AddExtension({&SetupTimerPageAccess, &NameTimerContent});
    return true;
}();

} // namespace

void NameTimerContent(TfrmTimer& page) {
    // The caption gets a mnemonic from the given candidate keys, and then names the text field, so
    // the field's accessible name follows the caption's current wording.
    page.lblContent->setText(WithMnemonic(page.lblContent->text(), QStringLiteral("XDWP")));
    NameByLabel(page.lblContent, page.txtText);
}

void SetupTimerPageAccess(TfrmTimer& p) {
    // Labels with mnemonics name the fields they stand before.
    const struct {
        QLabel* label;
        QWidget* field;
        const char* keys;
    } labelled[] = {
        {p.lblName, p.cbName, "T"},          {p.lblStartTime, p.dateStartTime, "S"},
        {p.lblEndTime, p.dateOverTime, "E"}, {p.lblRange, p.cbRange, "R"},
        {p.lblPlayTime, p.txtPlayTime, "Y"}, {p.lblTask, p.List(), "L"},
    };
    for (const auto& l : labelled) {
        l.label->setText(WithMnemonic(l.label->text(), QString::fromLatin1(l.keys)));
        NameByLabel(l.label, l.field);
    }
    NameTimerContent(p);
    // Fields that share a label, and the ones without any.
    p.dateStartTime->setAccessibleName(MsgText(16, 0));
    p.timeStartTime->setAccessibleName(MsgText(16, 1));
    p.dateOverTime->setAccessibleName(MsgText(16, 2));
    p.timeOverTime->setAccessibleName(MsgText(16, 3));
    p.txtCycleCount->setAccessibleName(MsgText(16, 4));
    p.cbCycleUnit->setAccessibleName(MsgText(16, 5));
    // The drop-down action and any tool button of each date edit get the same text, so the
    // calendar opener reads and tooltips alike.
    for (QLineEdit* edit : {p.dateStartTime, p.dateOverTime}) {
        for (QAction* action : edit->actions()) {
            action->setText(MsgText(16, 7));
            action->setToolTip(MsgText(16, 7));
        }
        for (QToolButton* button : edit->findChildren<QToolButton*>())
            button->setAccessibleName(MsgText(16, 7));
    }
    p.lblClearEndTime->setAccessibleName(MsgText(4, 9));
    p.sbSelect->setAccessibleName(PlainCaption(MsgText(4, 20)));
    p.sbReset->setAccessibleName(PlainCaption(MsgText(4, 23)));
    p.sbMenu->setAccessibleName(PlainCaption(MsgText(4, 3)));
    p.sbScheduleOptions->setAccessibleName(MsgText(18, 31));
    p.pmSchedule->setTitle(MsgText(18, 31));
    p.chkLastDay->setText(WithMnemonic(p.chkLastDay->text(), QStringLiteral("D")));
    p.List()->setAccessibleName(MsgText(4, 2));
    p.pmTimer->setTitle(MsgText(4, 2));
    p.pmMenu->setTitle(PlainCaption(MsgText(4, 3)));

    // Mnemonics of the check boxes and buttons.
    const struct {
        QAbstractButton* button;
        const char* keys;
    } buttons[] = {{p.chkEffectWindow, "W"},
                   {p.chkEffectMusic, "O"},
                   {p.chkPlayOnlyOne, "A"},
                   {p.btnNew, "N"},
                   {p.btnModify, "M"}};
    for (const auto& b : buttons)
        b.button->setText(WithMnemonic(b.button->text(), QString::fromLatin1(b.keys)));
    NameComboLists(&p);

    // The day toggles in the order they are laid out (the locale's week).
    std::array<QWidget*, 7> days{};
    // Only the copy is sorted, so sbDays keeps its order. stable_sort keeps buttons at equal x in
    // array order, and a week laid out from another day still tabs in screen order.
    std::copy(p.sbDays.begin(), p.sbDays.end(), days.begin());
    std::stable_sort(days.begin(), days.end(),
                     [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    for (QToolButton* day : p.sbDays) day->setAccessibleDescription(MsgText(18, 38));

    // Top to bottom through the editor, then the list and the menu button.
    QWidget* const order[] = {
        p.cbName,      p.dateStartTime,  p.timeStartTime, p.dateOverTime,    p.timeOverTime,
        p.sbScheduleOptions, p.cbRange, p.txtCycleCount, p.cbCycleUnit,
        days[0], days[1], days[2], days[3], days[4], days[5], days[6],
        p.chkLastDay,  p.chkEffectWindow, p.chkEffectMusic,
        p.txtPlayTime, p.chkPlayOnlyOne, p.txtText,       p.sbSelect,        p.btnNew,
        p.btnModify,   p.sbReset,        p.List(),        p.sbMenu};
    // setTabOrder places the second widget after the first, so chaining from front to back builds
    // the whole sequence: 28 widgets give 27 calls.
    for (size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
    // Owned by the page through its QObject parent, so the pointer is not kept.
    new TDateKeys(p);
}
