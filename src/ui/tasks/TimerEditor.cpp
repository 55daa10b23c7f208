// The editor of the task page: its controls, the handlers that keep them
// consistent with the chosen action and schedule, filling it from a task,
// and New and Modify, which build a task row from it.

#include "TimerForm.h"

#include "Global.h"
#include "HyDataGrid.h"
#include "HyDataTable.h"
#include "HyDateTime.h"
#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "Schedule.h"
#include "Settings.h"
#include "TableCells.h"
#include "TaskDateEdits.h"
#include "TaskListSort.h"
#include "TaskRecord.h"
#include "TimerPageShared.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

using namespace TimerPage;

namespace {

// The program chooser's view: folders and the files the user may run.
class TProgramFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Without a QFileSystemModel as source every row is kept; otherwise a row passes when it is a
    // folder, so the user can still move through folders, or a file with the executable flag.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || (info.isFile() && info.isExecutable());
    }
};

} // namespace

// --- Controls ---

void TfrmTimer::CreateEditor() {
    // The controls sit at fixed pixel positions on pnlBoard in rows about 50 pixels apart, a
    // 17-pixel label above each edit; controls that belong to one action or schedule kind start
    // hidden, and cbNameChange and cbRangeChange show them.
    pnlBoard = new QWidget(this);
    pnlBoard->setObjectName(QStringLiteral("pnlBoard"));
    pnlBoard->setAttribute(Qt::WA_StyledBackground);
    // Click focus lets the board itself hold the focus, which pnlBoardClick gives it and KeyUpDown
    // tests for.
    pnlBoard->setFocusPolicy(Qt::ClickFocus);
    QWidget* b = pnlBoard;
    const auto label = [b](const char* name, const QString& text, int x, int y, int w = 176) {
        auto* l = new QLabel(text, b);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, y, w, 17);
        return l;
    };
    constexpr int L = 12;  // left edge of the editor's controls
    constexpr int W = 176; // full width
    constexpr int H = 23;  // edit height

    lblName = label("lblName", QStringLiteral("任务名称:"), L, 10);
    cbName = new QComboBox(b);
    cbName->setObjectName(QStringLiteral("cbName"));
    cbName->setMaxVisibleItems(12);
    cbName->setGeometry(L, 28, W, H);

    lblStartTime = label("lblStartTime", QStringLiteral("开始时间:"), L, 60);
    dateStartTime = new QLineEdit(b);
    dateStartTime->setObjectName(QStringLiteral("dateStartTime"));
    dateStartTime->setGeometry(L, 78, 106, H);
    timeStartTime = new QLineEdit(b);
    timeStartTime->setObjectName(QStringLiteral("timeStartTime"));
    // The mask wants hh:mm:ss with the first hour digit required and a blank for missing digits.
    timeStartTime->setInputMask(QStringLiteral("09:99:99; "));
    timeStartTime->setText(QStringLiteral("00:00:00"));
    // The time edit takes the rest of the row after the 106-pixel date edit and a 4-pixel gap: 176
    // - 110 = 66 pixels.
    timeStartTime->setGeometry(L + 110, 78, W - 110, H);

    lblEndTime = label("lblEndTime", QStringLiteral("结束时间:"), L, 110, 120);
    // Right-aligned at the row's end; dateOverTimeChange shows it only while an end date is
    // written.
    lblClearEndTime = label("lblClearEndTime", QStringLiteral("清"), L + W - 40, 110, 40);
    lblClearEndTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblClearEndTime->setCursor(Qt::PointingHandCursor);
    lblClearEndTime->hide();
    dateOverTime = new QLineEdit(b);
    dateOverTime->setObjectName(QStringLiteral("dateOverTime"));
    // Read-only, so an end date comes from the calendar AttachCalendar adds; disabled until
    // cbRangeChange picks a kind other than Once, and the calendar opens only for an enabled edit.
    dateOverTime->setReadOnly(true);
    dateOverTime->setEnabled(false);
    dateOverTime->setGeometry(L, 128, 106, H);
    timeOverTime = new QLineEdit(b);
    timeOverTime->setObjectName(QStringLiteral("timeOverTime"));
    timeOverTime->setInputMask(QStringLiteral("09:99:99; "));
    timeOverTime->setText(QStringLiteral("00:00:00"));
    timeOverTime->setEnabled(false);
    timeOverTime->setGeometry(L + 110, 128, W - 110, H);

    lblRange = label("lblRange", QStringLiteral("周期:"), L, 160);
    cbRange = new QComboBox(b);
    cbRange->setObjectName(QStringLiteral("cbRange"));
    // 60 pixels leave room for the cycle count and unit; cbRangeChange widens it to 176 for every
    // other kind.
    cbRange->setGeometry(L, 178, 60, H);
    txtCycleCount = new QSpinBox(b);
    txtCycleCount->setObjectName(QStringLiteral("txtCycleCount"));
    txtCycleCount->setRange(1, 9999);
    txtCycleCount->setValue(10);
    txtCycleCount->setButtonSymbols(QAbstractSpinBox::NoButtons);
    txtCycleCount->setGeometry(L + 63, 178, 34, H);
    txtCycleCount->hide();
    cbCycleUnit = new QComboBox(b);
    cbCycleUnit->setObjectName(QStringLiteral("cbCycleUnit"));
    cbCycleUnit->setGeometry(L + 100, 178, W - 100, H);
    cbCycleUnit->hide();

    // sbDays[0] is Monday through sbDays[6] Sunday, so bit d of a weekday mask is toggle d;
    // FormCreate gives them their places in the locale's week order.
    for (int d = 0; d < 7; ++d) {
        auto* day = new QToolButton(b);
        day->setObjectName(QStringLiteral("sbDay%1").arg(d + 1));
        day->setCheckable(true);
        day->setAutoRaise(false);
        day->setFocusPolicy(Qt::StrongFocus);
        // A chosen day reads as chosen in every skin, not by a shade alone.
        day->setStyleSheet(QStringLiteral("QToolButton:checked { font-weight: bold; "
                                          "text-decoration: underline; }"));
        day->hide();
        sbDays[size_t(d)] = day;
    }
    chkLastDay = new QCheckBox(QStringLiteral("每月最后一天"), b);
    chkLastDay->setObjectName(QStringLiteral("chkLastDay"));
    chkLastDay->setGeometry(L, 205, W, 20);
    chkLastDay->hide();
    sbScheduleOptions = new THySpeedButton(b);
    sbScheduleOptions->setObjectName(QStringLiteral("sbScheduleOptions"));
    sbScheduleOptions->setText(QStringLiteral("选项 \u25BE"));
    sbScheduleOptions->SetFlat(true);
    sbScheduleOptions->setPopupMode(QToolButton::InstantPopup);
    sbScheduleOptions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The caption carries its own arrow, so the style's menu indicator is hidden.
    sbScheduleOptions->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    sbScheduleOptions->setGeometry(L + W - 90, 157, 90, 20);
    pmSchedule = new QMenu(this);
    pmSchedule->setObjectName(QStringLiteral("pmSchedule"));
    muLateLimit = pmSchedule->addMenu(QStringLiteral("迟到超过以下时间则跳过"));
    muLateLimit->setObjectName(QStringLiteral("muLateLimit"));
    // Each choice keeps its minutes in data(); FormCreate titles them and pmSchedulePopup checks
    // the one equal to m_lateMinutes.
    for (const int minutes : {0, 5, 10, 15, 30, 60, 120}) {
        QAction* choice = muLateLimit->addAction(QString::number(minutes));
        choice->setCheckable(true);
        choice->setData(minutes);
    }
    muWake = pmSchedule->addAction(QStringLiteral("唤醒计算机执行此任务"));
    muWake->setObjectName(QStringLiteral("muWake"));
    muWake->setCheckable(true);
    sbScheduleOptions->setMenu(pmSchedule);

    lblEffect = label("lblEffect", QStringLiteral("效果:"), L, 210);
    chkEffectWindow = new QCheckBox(QStringLiteral("显示窗口"), b);
    chkEffectWindow->setObjectName(QStringLiteral("chkEffectWindow"));
    chkEffectWindow->setChecked(true);
    chkEffectWindow->setGeometry(L, 228, 88, 20);
    chkEffectMusic = new QCheckBox(QStringLiteral("播放声音"), b);
    chkEffectMusic->setObjectName(QStringLiteral("chkEffectMusic"));
    chkEffectMusic->setGeometry(L + 90, 228, W - 90, 20);

    lblContent = label("lblContent", QStringLiteral("内容:"), L, 258);
    txtText = new QPlainTextEdit(b);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtText->setTabChangesFocus(true);
    // 156 pixels wide; cbNameChange narrows it to 153 while sbSelect, at L + 155, is shown.
    txtText->setGeometry(L, 276, 156, 110);
    sbSelect = new THySpeedButton(b);
    sbSelect->setObjectName(QStringLiteral("sbSelect"));
    sbSelect->setText(QStringLiteral("..."));
    sbSelect->setToolTip(QStringLiteral("选取..."));
    sbSelect->setGeometry(L + 155, 276, 21, 21);
    sbSelect->hide();

    btnNew = new QPushButton(QStringLiteral("新建"), b);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnNew->setGeometry(L, 398, 70, 26);
    btnModify = new QPushButton(QStringLiteral("修改"), b);
    btnModify->setObjectName(QStringLiteral("btnModify"));
    btnModify->setProperty("tag", 1);
    btnModify->setGeometry(L + 76, 398, 70, 26);
    sbReset = new THySpeedButton(b);
    sbReset->setObjectName(QStringLiteral("sbReset"));
    sbReset->setText(QStringLiteral("\u21BA"));
    sbReset->setToolTip(QStringLiteral("重置"));
    sbReset->SetFlat(true);
    sbReset->setGeometry(L + W - 26, 400, 24, 24);

    // Design places below the buttons; moved up at creation.
    lblPlayTime = label("lblPlayTime", QStringLiteral("播放时长:"), L, 210 + kPlayTimeLift);
    lblPlayTime->hide();
    // FormCreate step 5 subtracts kPlayTimeLift again, which puts these controls on the effect
    // rows, y 210 to 258, the same values LayoutScheduleRow uses.
    txtPlayTime = new QSpinBox(b);
    txtPlayTime->setObjectName(QStringLiteral("txtPlayTime"));
    txtPlayTime->setRange(0, 9999);
    txtPlayTime->setGeometry(L, 228 + kPlayTimeLift, 64, H);
    txtPlayTime->hide();
    lblMinute = label("lblMinute", QStringLiteral("分钟"), L + 70, 231 + kPlayTimeLift, 100);
    lblMinute->hide();
    chkPlayOnlyOne = new QCheckBox(QStringLiteral("播放一首后结束"), b);
    chkPlayOnlyOne->setObjectName(QStringLiteral("chkPlayOnlyOne"));
    chkPlayOnlyOne->setGeometry(L, 258 + kPlayTimeLift, W, 20);
    chkPlayOnlyOne->hide();

    // Handlers. Combo boxes report only the user's choices; the page calls
    // the change handlers itself when it sets them.
    connect(cbName, &QComboBox::activated, this, [this]() { cbNameChange(); });
    // true marks a user pick, which for Once also clears the end.
    connect(cbRange, &QComboBox::activated, this, [this]() { cbRangeChange(true); });
    // textChanged also fires for ClearEnd and FillEditor, so the clear label follows every change
    // of the end date.
    connect(dateOverTime, &QLineEdit::textChanged, this, [this]() { dateOverTimeChange(); });
    for (int d = 0; d < 7; ++d)
        connect(sbDays[size_t(d)], &QToolButton::toggled, this, [this, d](bool on) {
            // A weekly task runs on at least one day.
            if (!on && !m_filling && SelectedWeekdays() == 0) sbDays[size_t(d)]->setChecked(true);
            // Any user toggle stops the days following the start date.
            if (!m_filling) m_daysFollowStart = false;
        });
    // Until the user picks days, a weekly task runs on its start's weekday.
    connect(dateStartTime, &QLineEdit::textChanged, this, [this]() {
        // For example, a start on a Wednesday, dayOfWeek 3, sets mask 1 << 2 = 4, the third
        // toggle.
        if (!m_daysFollowStart || cbRange->currentIndex() != TaskKind::Weekly) return;
        const std::optional<QDate> start = ReadDate(dateStartTime, Global().formats);
        if (start && start->isValid()) SetWeekdays(1 << (start->dayOfWeek() - 1));
    });
    // The menu's checks are rebuilt each time it opens, from m_lateMinutes and the wake state.
    connect(pmSchedule, &QMenu::aboutToShow, this, [this]() { pmSchedulePopup(); });
    for (QAction* choice : muLateLimit->actions())
        connect(choice, &QAction::triggered, this,
                [this, choice]() { SetLateMinutes(choice->data().toInt()); });
    connect(chkEffectWindow, &QCheckBox::toggled, this, [this]() { chkEffectWindowClick(); });
    connect(chkEffectMusic, &QCheckBox::toggled, this, [this]() { chkEffectMusicClick(); });
    connect(chkPlayOnlyOne, &QCheckBox::toggled, this, [this]() { chkPlayOnlyOneClick(); });
    connect(txtText, &QPlainTextEdit::textChanged, this, [this]() {
        const QString text = txtText->toPlainText();
        // setPlainText emits textChanged again, but the cut text is within the limit, so the
        // handler stops there; the cursor is put at the end for further typing.
        if (text.size() > kMaxContentLength) {
            txtText->setPlainText(text.left(kMaxContentLength));
            txtText->moveCursor(QTextCursor::End);
        }
    });
    connect(sbSelect, &QToolButton::clicked, this, [this]() { sbSelectClick(); });
    connect(sbReset, &QToolButton::clicked, this, [this]() { sbResetClick(); });
    connect(btnNew, &QPushButton::clicked, this, [this]() { btnNewClick(false); });
    connect(btnModify, &QPushButton::clicked, this, [this]() { btnNewClick(true); });
    // eventFilter turns a left-button release on the label into lblClearEndTimeClick.
    lblClearEndTime->installEventFilter(this);
}

// --- Handlers ---

void TfrmTimer::cbNameChange() {
    // The combo position p chooses the layout: positions 0 to 3 have a content field, read-only at
    // 1, with the file chooser at 1 and 3; position 4 shows the play-time controls instead; 0
    // shows both effects and positions above 4 only the window effect. An empty combo (index -1)
    // counts as 0.
    const int p = std::max(0, cbName->currentIndex());
    m_currentAction = p;
    txtText->setVisible(p < 4);
    txtText->setReadOnly(p == 1);
    lblContent->setVisible(p < 4);
    sbSelect->setVisible(p == 1 || p == 3);
    txtText->resize(Shown(sbSelect) ? 153 : 156, txtText->height());
    for (QWidget* w : {static_cast<QWidget*>(lblPlayTime), static_cast<QWidget*>(lblMinute),
                       static_cast<QWidget*>(txtPlayTime), static_cast<QWidget*>(chkPlayOnlyOne)})
        w->setVisible(p == 4);
    static constexpr std::array<int, 4> contentCaptions = {16, 17, 15, 18};
    // contentCaptions maps positions 0 to 3 to message numbers, e.g. p = 2 gives MsgText(4, 15).
    if (p < 4) lblContent->setText(MsgText(4, contentCaptions[size_t(p)], true));
    // Extensions run after the default caption is set, so their caption is the one shown.
    for (const TExtension& extension : Extensions())
        if (extension.contentCaptionChanged) extension.contentCaptionChanged(*this);
    // The content is cleared and the window effect checked on every change of action, which is why
    // FillEditor sets these after calling here.
    txtText->clear();
    chkEffectWindow->setVisible(p == 0 || p > 4);
    chkEffectWindow->setChecked(true);
    chkEffectMusic->setVisible(p == 0);
    lblEffect->setVisible(Shown(chkEffectWindow) || Shown(chkEffectMusic));
    // m_table is still null when FormCreate first calls this.
    if (m_table) UpdateModifyEnabled();
}

void TfrmTimer::cbRangeChange(bool picked) {
    // picked tells a user's choice from one made in code.
    const int kind = cbRange->currentIndex();
    for (QToolButton* day : sbDays) day->setVisible(kind == TaskKind::Weekly);
    chkLastDay->setVisible(kind == TaskKind::Monthly);
    // The start's weekday is taken when no day is set or the days still follow the start; an
    // unreadable start gives mask 1, Monday.
    if (kind == TaskKind::Weekly && (SelectedWeekdays() == 0 || m_daysFollowStart)) {
        // A new weekly task starts on the start's weekday.
        const std::optional<QDate> start = ReadDate(dateStartTime, Global().formats);
        SetWeekdays(start && start->isValid() ? 1 << (start->dayOfWeek() - 1) : 1);
    }
    // Weekly and monthly add a row of controls, so everything below is moved.
    LayoutScheduleRow();
    txtCycleCount->setVisible(kind == TaskKind::Cycle);
    cbCycleUnit->setVisible(kind == TaskKind::Cycle);
    cbRange->resize(kind == TaskKind::Cycle ? 60 : 176, cbRange->height());
    dateOverTime->setEnabled(kind != TaskKind::Once);
    timeOverTime->setEnabled(kind != TaskKind::Once);
    // FillEditor passes false with m_filling set, so a loaded end date stays.
    if (kind == TaskKind::Once && picked && !m_filling) lblClearEndTimeClick();
}

int TfrmTimer::SelectedWeekdays() const {
    // Bit d is set when toggle d is checked, e.g. Monday and Wednesday give 1 | 4 = 5; 0 means no
    // day.
    int mask = 0;
    for (int d = 0; d < 7; ++d)
        if (sbDays[size_t(d)]->isChecked()) mask |= 1 << d;
    return mask;
}

void TfrmTimer::SetWeekdays(int mask) {
    // m_filling is saved and restored rather than cleared, so a call from inside FillEditor leaves
    // it set; while set, the toggle handlers neither force a day back on nor clear
    // m_daysFollowStart.
    const bool filling = m_filling;
    m_filling = true;
    for (int d = 0; d < 7; ++d) sbDays[size_t(d)]->setChecked(mask & (1 << d));
    m_filling = filling;
}

void TfrmTimer::SetLateMinutes(int minutes) {
    // Negative minutes are stored as 0, no limit.
    m_lateMinutes = std::max(0, minutes);
}

void TfrmTimer::pmSchedulePopup() {
    // Only the choice whose minutes equal m_lateMinutes ends up checked.
    bool listed = false;
    for (QAction* choice : muLateLimit->actions()) {
        choice->setChecked(choice->data().toInt() == m_lateMinutes);
        listed = listed || choice->isChecked();
    }
    // Once added, this choice matches on later openings, so a value is added only once; it stays
    // in the menu after the limit changes.
    if (!listed && m_lateMinutes > 0) {
        // A limit set elsewhere (a calendar file, the command line) is kept.
        QAction* own = muLateLimit->addAction(MsgText(18, 34).arg(m_lateMinutes));
        own->setCheckable(true);
        own->setChecked(true);
        own->setData(m_lateMinutes);
        connect(own, &QAction::triggered, this, [this, own]() { SetLateMinutes(own->data().toInt()); });
    }
    // An empty reason means wake-up can be used; the text then carries no reason.
    const QString reason = WakeUnavailableReason ? WakeUnavailableReason() : QString();
    muWake->setText(MsgText(18, 35) + (reason.isEmpty() ? QString() : MsgText(18, 36).arg(reason)));
    // Taken off when it cannot act; an option already on can still be turned off.
    muWake->setEnabled(reason.isEmpty() || muWake->isChecked());
}

void TfrmTimer::LayoutScheduleRow() {
    // Does nothing until FormCreate step 5 has moved the play-time controls, whose y values until
    // then still contain kPlayTimeLift.
    if (!m_editorPlaced) return;
    const int kind = cbRange->currentIndex();
    // The day toggles or the last-day box take a 24-pixel row, so the controls below move down 24
    // and the content box shrinks by 24, e.g. to 86 pixels at y 300, keeping its bottom at 386.
    const int shift = kind == TaskKind::Weekly || kind == TaskKind::Monthly ? 24 : 0;
    constexpr int L = 12;
    lblEffect->move(L, 210 + shift);
    chkEffectWindow->move(chkEffectWindow->x(), 228 + shift);
    chkEffectMusic->move(chkEffectMusic->x(), 228 + shift);
    lblPlayTime->move(L, 210 + shift);
    txtPlayTime->move(L, 228 + shift);
    lblMinute->move(lblMinute->x(), 231 + shift);
    chkPlayOnlyOne->move(L, 258 + shift);
    lblContent->move(L, 258 + shift);
    txtText->setGeometry(L, 276 + shift, txtText->width(), 110 - shift);
    sbSelect->move(sbSelect->x(), 276 + shift);
}

void TfrmTimer::dateOverTimeChange() {
    // Blank-only text counts as no end.
    lblClearEndTime->setVisible(!dateOverTime->text().trimmed().isEmpty());
}

void TfrmTimer::ClearEnd() {
    dateOverTime->clear();
    // The end time goes back to midnight along with the cleared date.
    timeOverTime->setText(QStringLiteral("00:00:00"));
    lblClearEndTime->hide();
}

void TfrmTimer::lblClearEndTimeClick() {
    ClearEnd();
}

void TfrmTimer::chkEffectWindowClick() {
    // Neither effect handler acts while FillEditor sets the boxes.
    if (m_filling) return;
    // Unchecking the window turns sound on when the sound box is shown, so while both boxes are
    // shown one of them stays on.
    if (!chkEffectWindow->isChecked() && Shown(chkEffectMusic)) chkEffectMusic->setChecked(true);
}

void TfrmTimer::chkEffectMusicClick() {
    if (m_filling) return;
    // Unchecking sound checks the window; the window handler, called by that change, then finds it
    // checked and does nothing, so the two handlers cannot loop.
    if (!chkEffectMusic->isChecked()) chkEffectWindow->setChecked(true);
}

void TfrmTimer::chkPlayOnlyOneClick() {
    // EditorDraft still reads the minutes, whichever state this box is in.
    txtPlayTime->setEnabled(!chkPlayOnlyOne->isChecked());
}

void TfrmTimer::sbSelectClick() {
    // Only positions 1 and 3 have a chooser; 3 gets the program filter. A cancelled dialog returns
    // an empty path and the content stays.
    const bool programs = m_currentAction == 3;
    QString filter;
    if (m_currentAction == 1)
        filter = MsgText(0, 80) + QStringLiteral(" (*)");
    else if (programs)
        filter = MsgText(0, 81) + QStringLiteral(" (*)");
    else
        return;
    const QString file = ChooseFile ? ChooseFile(filter, programs) : QString();
    if (!file.isEmpty()) txtText->setPlainText(file);
}

void TfrmTimer::ConfigureFileDialog(QFileDialog& dialog, const QString& filter, bool programs) {
    // ExistingFile accepts only a file that exists.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (programs) {
        // Folders and executable files; the filter runs on the dialog's own view.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The dialog is the proxy's parent, so the proxy goes with the dialog.
        dialog.setProxyModel(new TProgramFilter(&dialog));
    }
}

void TfrmTimer::sbResetClick() {
    // With no current row the action is reset too; with a row selected the action stays, so Modify
    // still matches it.
    ResetEditor(m_table->CurrentIndex() < 0);
}

void TfrmTimer::ResetEditor(bool withAction) {
    // The steps run through the change handlers, so dependent controls follow: cbRangeChange(true)
    // clears the end as a user pick of Once would.
    if (withAction) {
        cbName->setCurrentIndex(0);
        cbNameChange();
    }
    cbRange->setCurrentIndex(TaskKind::Once);
    cbRangeChange(true);
    // The start becomes today at midnight.
    dateStartTime->setText(DateText(DateOfDateTime(m_clock->Now()), Global().formats));
    timeStartTime->setText(QStringLiteral("00:00:00"));
    ClearEnd();
    chkEffectMusic->setChecked(false);
    txtText->clear();
    txtPlayTime->setValue(0);
    // No days, and the days follow the start again, so choosing weekly next picks the start's
    // weekday.
    SetWeekdays(0);
    m_daysFollowStart = true;
    chkLastDay->setChecked(false);
    m_lateMinutes = 0;
    muWake->setChecked(false);
    // The late limit, wake and short-month answer go back to off.
    m_shortMonths = false;
}

void TfrmTimer::FillEditor(int index) {
    // Indexes outside the table are ignored.
    if (index < 0 || index >= m_table->RowCount()) return;
    TRow& row = *m_table->Rows(index);
    // m_filling stays set through the whole fill, so the day and effect handlers do not correct
    // values half set.
    m_filling = true;
    const int code = CellInt(row, TaskCol::Action);
    // An action code without a combo position falls back to 0.
    cbName->setCurrentIndex(std::max(0, TaskActionPosition(code)));
    cbNameChange();
    // A stored kind outside the combo is clamped to its first or last entry.
    cbRange->setCurrentIndex(std::clamp(CellInt(row, TaskCol::Kind), 0, cbRange->count() - 1));
    cbRangeChange(false);

    QString content = CellText(row, TaskCol::Content);
    if (code == TaskAction::RunProgram && !CellText(row, TaskCol::Parameters).isEmpty()) {
        // A program with a blank is quoted, so that building the row again
        // gives the same program and parameters.
        if (content.contains(u' ') && !content.startsWith(u'"')) content = u'"' + content + u'"';
        // For example, content my tool with parameters -q becomes "my tool" -q.
        content += u' ' + CellText(row, TaskCol::Parameters);
    }
    txtText->setPlainText(content);

    const QString start = CellText(row, TaskCol::Start);
    // The start is split at its last blank into date and time; with no blank all of it is the date
    // and the time is midnight.
    const qsizetype startBlank = start.lastIndexOf(u' ');
    dateStartTime->setText(startBlank >= 0 ? start.left(startBlank) : start);
    timeStartTime->setText(startBlank >= 0 ? start.mid(startBlank + 1)
                                           : QStringLiteral("00:00:00"));

    const int effects = CellInt(row, TaskCol::Effects);
    chkEffectWindow->setChecked(effects & EffectWindow);
    chkEffectMusic->setChecked(effects & EffectSound);

    const QString end = CellText(row, TaskCol::End);
    if (!end.isEmpty()) {
        const qsizetype endBlank = end.lastIndexOf(u' ');
        dateOverTime->setText(endBlank >= 0 ? end.left(endBlank) : end);
        timeOverTime->setText(endBlank >= 0 ? end.mid(endBlank + 1) : QStringLiteral("00:00:00"));
        lblClearEndTime->show();
    } else {
        ClearEnd();
    }

    // max(0, ...) keeps the upper bound from falling below 0 when the unit combo is empty.
    cbCycleUnit->setCurrentIndex(
        std::clamp(CellInt(row, TaskCol::CycleUnit), 0, std::max(0, cbCycleUnit->count() - 1)));
    txtCycleCount->setValue(CellInt(row, TaskCol::CycleCount));
    // The play values are read only for music tasks; other tasks leave the controls as they were.
    if (code == TaskAction::PlayMusic) {
        txtPlayTime->setValue(CellInt(row, TaskCol::PlayMinutes));
        chkPlayOnlyOne->setChecked(StoredBoolean(&row, TaskCol::PlayOnlyOne));
    }
    const int options = CellInt(row, TaskCol::Options);
    // Only the seven low bits count; a stored 0 is the plain weekly task and shows the start's
    // weekday.
    int weekdays = CellInt(row, TaskCol::Weekdays) & AllWeekdays;
    if (weekdays == 0) {
        const std::optional<QDate> day = ReadDate(dateStartTime, Global().formats);
        weekdays = day && day->isValid() ? 1 << (day->dayOfWeek() - 1) : 0;
    }
    // Rows of other kinds show no day checked.
    SetWeekdays(CellInt(row, TaskCol::Kind) == TaskKind::Weekly ? weekdays : 0);
    // The days keep following the start only when the row stores none.
    m_daysFollowStart = (CellInt(row, TaskCol::Weekdays) & AllWeekdays) == 0;
    chkLastDay->setChecked(options & TaskOption::LastDay);
    m_shortMonths = options & TaskOption::ShortMonths;
    m_lateMinutes = std::max(0, CellInt(row, TaskCol::LateLimit));
    muWake->setChecked(options & TaskOption::Wake);
    m_filling = false;
    // Runs after m_filling is cleared, against the now-filled action.
    UpdateModifyEnabled();
}

// --- The row the editor describes ---

bool TfrmTimer::EditorDraft(TTaskDraft& draft, QString* error) const {
    // Fails with a message naming the field when the start is empty or not a date; an empty end is
    // allowed as a null QDate, and only end text that is not a date fails.
    const TFormatSettings& fs = Global().formats;
    draft.actionPosition = m_currentAction;
    const std::optional<QDate> start = ReadDate(dateStartTime, fs);
    if (!start || !start->isValid()) {
        if (error)
            *error = WithoutColon(lblStartTime->text()) + QStringLiteral(": '") +
                     dateStartTime->text().trimmed() + QStringLiteral("' is not a valid date");
        return false;
    }
    draft.startDate = *start;
    draft.startTime = timeStartTime->text();
    const std::optional<QDate> end = ReadDate(dateOverTime, fs);
    if (!end) {
        if (error)
            *error = WithoutColon(lblEndTime->text()) + QStringLiteral(": '") +
                     dateOverTime->text().trimmed() + QStringLiteral("' is not a valid date");
        return false;
    }
    draft.endDate = *end;
    draft.endTime = timeOverTime->text();
    draft.kind = std::max(0, cbRange->currentIndex());
    // Only shown, checked boxes add their bit, so hidden effects never reach the row.
    draft.effects = (Shown(chkEffectWindow) && chkEffectWindow->isChecked() ? EffectWindow : 0) +
                    (Shown(chkEffectMusic) && chkEffectMusic->isChecked() ? EffectSound : 0);
    // Actions without a content field store empty content.
    draft.content = Shown(txtText) ? txtText->toPlainText() : QString();
    draft.cycleCount = txtCycleCount->value();
    draft.cycleUnit = std::max(0, cbCycleUnit->currentIndex());
    draft.playMinutes = QString::number(txtPlayTime->value());
    draft.playOnlyOne = chkPlayOnlyOne->isChecked();
    TRow* settings = TaskSettingsRow();
    // Without a task settings row the position is 0.
    draft.positionSetting = settings ? ReadTaskSettings(settings).windowPosition : 0;
    if (draft.kind == TaskKind::Weekly) {
        // Only the start's own weekday is the plain weekly task.
        const int mask = SelectedWeekdays();
        // For example, a Wednesday start with only Wednesday checked gives 4 == 1 << 2 and stores
        // 0; Wednesday and Friday give 4 | 16 = 20, stored as it is.
        draft.weekdays = mask == 1 << (start->dayOfWeek() - 1) ? 0 : mask;
    }
    // The last-day option wins over the short-month answer, which counts only for a start on the
    // 29th to 31st.
    if (draft.kind == TaskKind::Monthly && chkLastDay->isChecked())
        draft.options |= TaskOption::LastDay;
    else if (draft.kind == TaskKind::Monthly && m_shortMonths && start->day() >= 29)
        draft.options |= TaskOption::ShortMonths;
    if (muWake->isChecked()) draft.options |= TaskOption::Wake;
    draft.lateMinutes = m_lateMinutes;
    return true;
}

std::unique_ptr<TRow> TfrmTimer::BuildRow(bool modify, QString* error) const {
    // A failed draft leaves EditorDraft's message in error; a failed BuildTaskRow copies its
    // reason there.
    TTaskDraft draft;
    if (!EditorDraft(draft, error)) return nullptr;
    const int current = m_table->CurrentIndex();
    // Modify gives BuildTaskRow the selected row; a new task, or Modify with no row selected,
    // gives null.
    const TRow* selected = modify && current >= 0 ? m_table->Rows(current) : nullptr;
    QString reason;
    std::unique_ptr<TRow> row = BuildTaskRow(draft, Global().formats, selected, &reason);
    if (!row && error) *error = reason;
    return row;
}

bool TfrmTimer::AskRunPastOnceTask(const TRow& row) {
    // Only Once tasks can ask; every other kind runs.
    if (const_cast<TRow&>(row).Cells(TaskCol::Kind).AsInteger() != TaskKind::Once) return true;
    const std::optional<TDateTime> start =
        TryStrToDateTime(const_cast<TRow&>(row).Cells(TaskCol::Start).Text(), Global().formats);
    // A start typed to the minute that has just begun is not "passed".
    if (!start || SecondsBetween(m_clock->Now(), *start) < 60 || *start > m_clock->Now())
        return true;
    // An unreadable start, a future start or one less than 60 seconds from now by SecondsBetween
    // runs without asking; otherwise the user decides, and without AskYesNo the answer is no.
    return AskYesNo && AskYesNo(MsgText(18, 22), MsgText(0, 0));
}

void TfrmTimer::btnNewClick(bool modify) {
    // 1. An action with a content field needs a content.
    if (Shown(txtText) && txtText->toPlainText().trimmed().isEmpty()) {
        // The content check comes first, before any question is asked or row built.
        ShowInfo(MsgText(0, 56) + QStringLiteral(" \"") + WithoutColon(lblContent->text()) +
                 QStringLiteral("\"."));
        txtText->setFocus();
        return;
    }
    const TFormatSettings& fs = Global().formats;
    // A monthly task on the 29th to 31st: what to do in shorter months.
    if (cbRange->currentIndex() == TaskKind::Monthly && !chkLastDay->isChecked()) {
        const std::optional<QDate> start = ReadDate(dateStartTime, fs);
        // Asked only for a start on the 29th to 31st; Modify skips it when the task's answer is
        // already yes. Without AskYesNo the answer is no; EditorDraft then reads m_shortMonths.
        if (start && start->isValid() && start->day() >= 29 && !(modify && m_shortMonths))
            m_shortMonths = AskYesNo && AskYesNo(MsgText(18, 30).arg(start->day()), MsgText(0, 0));
    }
    // Both branches build the row, ask about a passed one-time start before storing it, then set
    // its first check; a no marks the stored task Finished.
    int index = -1;
    if (modify) {
        // 2. Modify keeps the task number (ModifyTask does) and activates the task again.
        index = m_table->CurrentIndex();
        // Modify with no row selected does nothing.
        if (index < 0) return;
        QString error;
        std::unique_ptr<TRow> row = BuildRow(true, &error);
        if (!row) {
            ShowInfo(error);
            return;
        }
        const bool runNow = AskRunPastOnceTask(*row);
        ModifyTask(*m_table, *row);
        TRow* modified = m_table->Rows(index);
        SetFirstCheck(*modified, m_clock->Now(), fs);
        if (!runNow) modified->Cells(TaskCol::State).SetAsInteger(TaskState::Finished);
        m_list->SelectRows(3, index);
    } else {
        // 3. New: refused when an equal task exists.
        QString error;
        std::unique_ptr<TRow> row = BuildRow(false, &error);
        if (!row) {
            ShowInfo(error);
            return;
        }
        // An equal task is refused before the user is asked about a passed start.
        if (IsDuplicateTask(*m_table, *row)) {
            ShowInfo(MsgText(4, 53));
            return;
        }
        const bool runNow = AskRunPastOnceTask(*row);
        TRow* added = AddTask(*m_table, *row);
        SetFirstCheck(*added, m_clock->Now(), fs);
        if (!runNow) added->Cells(TaskCol::State).SetAsInteger(TaskState::Finished);
        index = added->Index();
        m_list->SelectRows(3, index);
        m_table->SetCurrentIndex(index);
    }
    MarkTaskTableCreated(*m_table, m_clock->Now(), fs);

    // 4.
    SortAuto();
    // SortAuto may move rows, so the list scrolls to the current index read after sorting.
    m_list->ScrollToRow(m_table->CurrentIndex());
    // A new pass replans the due timer for the changed table.
    QueuePass();

    // 5. A new music task needs a song from the music page: say so once.
    if (!modify && m_currentAction == TaskActionPosition(TaskAction::PlayMusic)) {
        // Only for new music tasks. The notice's answer is saved as -1 for not again and 0
        // otherwise; a dismissed notice (nullopt) saves nothing.
        TRow* settings = TaskSettingsRow();
        if (!(settings && ReadTaskSettings(settings).musicNoticeOff) && ShowMusicNotice) {
            const std::optional<bool> notAgain = ShowMusicNotice(MsgText(4, 57));
            if (notAgain)
                SetTaskSetting(kSetMusicNoticeOff,
                               *notAgain ? QStringLiteral("-1") : QStringLiteral("0"));
        }
    }
}

void TfrmTimer::UpdateModifyEnabled() {
    // Modify is enabled only for a valid current row whose action sits at the chosen combo
    // position, so Modify never changes a task's action.
    const int index = m_table->CurrentIndex();
    bool enabled = false;
    if (index >= 0 && index < m_table->RowCount()) {
        const int code = CellInt(*m_table->Rows(index), TaskCol::Action);
        enabled = TaskActionPosition(code) == cbName->currentIndex();
    }
    btnModify->setEnabled(enabled);
}
