// The task list of the task page: its menus, the painting and sorting of
// its rows, and the commands on the current task (enable, disable, copy,
// paste, delete, open its folder, take a song from the music page).

#include "TimerForm.h"

#include "Global.h"
#include "HyDataGrid.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "Schedule.h"
#include "TableCells.h"
#include "TaskCheck.h"
#include "TaskListSort.h"
#include "TaskRecord.h"
#include "TimerPageShared.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

using namespace TimerPage;

// --- Menus ---

void TfrmTimer::CreateListMenus() {
    // Builds two menus. pmTimer acts on the current task; pmMenu hangs on sbMenu and acts on the
    // whole list. Both aboutToShow handlers set their items from the current row and settings each
    // time a menu opens, so the actions need no state kept between popups.
    pmTimer = new QMenu(this);
    pmTimer->setObjectName(QStringLiteral("pmTimer"));
    muEnable = pmTimer->addAction(QStringLiteral("启用"));
    muDisable = pmTimer->addAction(QStringLiteral("停用"));
    muOpenFolder = pmTimer->addAction(QStringLiteral("打开文件夹"));
    muCopy = pmTimer->addAction(QStringLiteral("复制"));
    muPaste = pmTimer->addAction(QStringLiteral("粘贴"));
    pmTimer->addSeparator();
    muDelete = pmTimer->addAction(QStringLiteral("删除"));
    pmMenu = new QMenu(this);
    pmMenu->setObjectName(QStringLiteral("pmMenu"));
    muDeleteFinished = pmMenu->addAction(QStringLiteral("删除已完成任务"));
    muClear = pmMenu->addAction(QStringLiteral("删除全部"));
    pmMenu->addSeparator();
    muSortAuto = pmMenu->addAction(QStringLiteral("自动排序"));
    muSortAuto->setCheckable(true);
    sbMenu->setMenu(pmMenu);

    connect(pmTimer, &QMenu::aboutToShow, this, [this]() { pmTimerPopup(); });
    connect(pmMenu, &QMenu::aboutToShow, this, [this]() { pmMenuPopup(); });
    connect(muEnable, &QAction::triggered, this, [this]() { muEnableClick(); });
    connect(muDisable, &QAction::triggered, this, [this]() { muDisableClick(); });
    connect(muOpenFolder, &QAction::triggered, this, [this]() { muOpenFolderClick(); });
    connect(muDelete, &QAction::triggered, this, [this]() { muDeleteClick(); });
    connect(muCopy, &QAction::triggered, this, [this]() { muCopyClick(); });
    connect(muPaste, &QAction::triggered, this, [this]() { PasteTask(); });
    connect(muDeleteFinished, &QAction::triggered, this, [this]() { muDeleteFinishedClick(); });
    connect(muClear, &QAction::triggered, this, [this]() { muClearClick(); });
    connect(muSortAuto, &QAction::triggered, this, [this]() { muSortAutoClick(); });
}

// --- The list ---

void TfrmTimer::ListCellPaint(THyCell* cell) {
    // A row outside the table is painted with empty text and unselected colours. This covers a
    // null table too.
    const int row = cell->RowIndex();
    const bool inTable = m_table && row >= 0 && row < m_table->RowCount();
    cell->SetText(inTable ? TaskListText(*m_table->Rows(row), cell->ColIndex(), m_names)
                          : QString());
    const bool selected = inTable && m_list->Model()->IsSelected(row);
    cell->SetColor(SkinColour(selected ? kSkinCurrentBack : kSkinListBack,
                              selected ? QColor(204, 232, 255) : QColor(Qt::white)));
    cell->SetFontColor(SkinColour(selected ? kSkinCurrentText : kSkinListText, QColor(Qt::black)));
    // A damaged row keeps its skin background but gets red text in every column, and its State
    // column is replaced by the message text.
    if (inTable && m_check && m_check->IsDamaged(*m_table->Rows(row))) {
        // A row the task check cannot read: its own state text, in red.
        if (cell->ColIndex() == TaskListCol::State) cell->SetText(MsgText(11, 6));
        cell->SetFontColor(QColor(192, 0, 0));
    }
}

void TfrmTimer::ListHeaderClick(THyHeaderButton* button) {
    // Stores the column and the new flags first, so that SortAuto and the next popup of pmMenu
    // read the header's choice. Arrow mode 1 sorts ascending.
    SetTaskSetting(kSetSortColumn, QString::number(button->Tag()));
    SetTaskSetting(kSetSortFlags, QString::number(SortFlagsAfterHeaderClick(button->ArrowMode())));
    SortTaskTable(*m_table, button->Tag(), button->ArrowMode() == 1, Global().formats);
    m_list->RepaintRow(-1);
}

void TfrmTimer::SortAuto() {
    // Only sorts while the auto flag is set. The column and direction come from the stored
    // settings, the same ones the header click writes.
    const int flags = TaskSetting(kSetSortFlags);
    if (!(flags & SortFlagAuto)) return;
    SortTaskTable(*m_table, TaskSetting(kSetSortColumn), flags & SortFlagAscending,
                  Global().formats);
    m_list->RepaintRow(-1);
}

// --- Commands ---

void TfrmTimer::pmTimerPopup() {
    // With no valid current row, state and code are -1. Delete and copy are then off and neither
    // enable nor disable applies.
    const int index = m_table->CurrentIndex();
    const bool has = index >= 0 && index < m_table->RowCount();
    const int state = has ? CellInt(*m_table->Rows(index), TaskCol::State) : -1;
    const int code = has ? CellInt(*m_table->Rows(index), TaskCol::Action) : -1;
    muDelete->setEnabled(has);
    muCopy->setEnabled(has);
    muPaste->setEnabled(m_copiedTask != nullptr);
    // Enable is offered only for a finished task and disable only for an active one, so each
    // command always changes the state.
    muEnable->setEnabled(has && state == TaskState::Finished);
    muDisable->setEnabled(has && state == TaskState::Active);
    muOpenFolder->setVisible(code == TaskAction::OpenDocument || code == TaskAction::RunProgram);
}

// Syncs the checkmark with the stored flags each time the menu opens, rather than keeping its own
// copy.
void TfrmTimer::pmMenuPopup() {
    muSortAuto->setChecked(TaskSetting(kSetSortFlags) & SortFlagAuto);
}

void TfrmTimer::muEnableClick() {
    // The index is read before the state change, because SetFirstCheck and the repaint need the
    // row that was current.
    const int index = m_table->CurrentIndex();
    if (!SetCurrentTaskState(*m_table, TaskState::Active)) return;
    // Occurrences from the time it was off are not missed ones.
    try {
        SetFirstCheck(*m_table->Rows(index), m_clock->Now(), Global().formats);
    } catch (const std::exception&) {
        // An unreadable row shows as damaged at the next pass.
    }
    m_list->RepaintRow(index);
    // The pass re-arms the due timer for the task that is active again.
    QueuePass();
}

void TfrmTimer::muDisableClick() {
    // Nothing repaints if SetCurrentTaskState reports no change.
    if (SetCurrentTaskState(*m_table, TaskState::Finished))
        m_list->RepaintRow(m_table->CurrentIndex());
}

void TfrmTimer::muOpenFolderClick() {
    const int index = m_table->CurrentIndex();
    if (index < 0) return;
    const QString path = CellText(*m_table->Rows(index), TaskCol::Content).trimmed();
    // Opens nothing when the content is blank or its folder does not exist. The file itself may be
    // missing.
    if (path.isEmpty() || !QFileInfo(path).absoluteDir().exists()) return;
    // OpenFolder is an optional callback; without one the command does nothing.
    if (OpenFolder) OpenFolder(path);
}

void TfrmTimer::muDeleteClick() {
    const int index = m_table->CurrentIndex();
    if (index < 0) return;
    m_table->Delete(index);
    m_list->RepaintRow(-1);
}

void TfrmTimer::DeleteKeyPressed() {
    const int index = m_table->CurrentIndex();
    if (index < 0 || index >= m_table->RowCount()) return;
    // Unlike the menu item, the Delete key asks first. Without an AskYesNo callback nothing is
    // deleted.
    if (!AskYesNo || !AskYesNo(MsgText(12, 2), MsgText(0, 0))) return;
    muDeleteClick();
}

void TfrmTimer::CopyCurrentTask() {
    const int index = m_table->CurrentIndex();
    if (index < 0 || index >= m_table->RowCount()) return;
    // Each copy replaces the held task, so Paste always adds the last one copied.
    m_copiedTask = std::make_unique<TRow>(nullptr);
    m_copiedTask->CopyFrom(*m_table->Rows(index));
}

void TfrmTimer::PasteTask() {
    if (m_copiedTask) AddCopyOf(*m_copiedTask);
}

void TfrmTimer::muCopyClick() {
    const int index = m_table->CurrentIndex();
    if (index < 0 || index >= m_table->RowCount()) return;
    // The source is a standalone copy, so DuplicateTask reads from a row outside the table it adds
    // to.
    TRow source(nullptr);
    source.CopyFrom(*m_table->Rows(index));
    // Paste then adds further copies of the same task, as after Ctrl+C.
    CopyCurrentTask();
    AddCopyOf(source);
}

void TfrmTimer::AddCopyOf(const TRow& source) {
    // The duplicate is selected and made current before sorting. ScrollToRow then reads
    // CurrentIndex again, because SortAuto may have moved the row.
    TRow* added = DuplicateTask(*m_table, source, MsgText(12, 3));
    const int index = added->Index();
    m_list->SelectRows(3, index);
    m_table->SetCurrentIndex(index);
    SortAuto();
    m_list->ScrollToRow(m_table->CurrentIndex());
    QueuePass();
}

void TfrmTimer::muDeleteFinishedClick() {
    if (!AskYesNo || !AskYesNo(MsgText(4, 55), MsgText(0, 0))) return;
    // Rebuild rather than a repaint, since the row count changes.
    DeleteFinishedTasks(*m_table);
    m_list->Rebuild();
}

void TfrmTimer::muClearClick() {
    if (!AskYesNo || !AskYesNo(MsgText(4, 54), MsgText(0, 0))) return;
    m_table->Clear();
    m_list->Rebuild();
}

void TfrmTimer::muSortAutoClick() {
    int flags = TaskSetting(kSetSortFlags);
    // A checkable QAction has already toggled when triggered fires, so isChecked gives the new
    // state.
    flags = muSortAuto->isChecked() ? (flags | SortFlagAuto) : (flags & ~SortFlagAuto);
    SetTaskSetting(kSetSortFlags, QString::number(flags));
    m_list->SetSortIndicator(flags, TaskSetting(kSetSortColumn));
    // Turning auto on sorts at once; turning it off leaves the current order.
    SortAuto();
}

bool TfrmTimer::MusicSelection(int category, int songRow, const QString& title) {
    // Returns false without repainting when AssignTaskSong refuses the song, so the caller knows
    // nothing changed.
    if (!AssignTaskSong(*m_table, category, songRow, title)) return false;
    m_list->RepaintRow(m_table->CurrentIndex());
    QueuePass(); // a once song task that waited for its song runs now
    return true;
}
