// The task page itself: its construction, the header strip and the panels,
// the creation steps, fonts and colours, the task settings and skin colours
// it reads, and the layout, focus and keys it answers as a page of the main
// window. The editor, the list and the task timer are in TimerEditor.cpp,
// TimerList.cpp, TimerPass.cpp and TimerTaskActions.cpp.

#include "TimerForm.h"

#include "AlarmSound.h"
#include "ClockWatch.h"
#include "Global.h"
#include "HyDataGrid.h"
#include "HyDataTable.h"
#include "HyDateTime.h"
#include "HyFileUtils.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "HySysUtils.h"
#include "MissedTasksForm.h"
#include "RemindConfirmForm.h"
#include "Settings.h"
#include "TableCells.h"
#include "TaskCheck.h"
#include "TaskDateEdits.h"
#include "TaskListSort.h"
#include "TaskRecord.h"
#include "TimerPageShared.h"
#include "WakeAlarm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

using namespace TimerPage;

namespace {

// Reads a decimal colour number with red in the low byte, green next and blue in the third: e.g.
// 255 gives red and 16711680 (0xFF0000) blue. Text that is no number, or lies outside 0 to
// 0xFFFFFF, gives the fallback.
QColor WindowsColour(const QString& text, const QColor& fallback) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value > 0xFFFFFF) return fallback;
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace

TfrmTimer::TfrmTimer(QWidget* parent, IClock* clock) : QWidget(parent), m_clock(clock) {
    setObjectName(QStringLiteral("frmTimer"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Without a clock passed in, the page makes and owns a system clock; a clock passed in is only
    // used.
    if (!m_clock) {
        m_ownClock = std::make_unique<TSystemClock>();
        m_clock = m_ownClock.get();
    }
    // The dialogs are reached through these members, and the editor's callers test them for null
    // before calling, so they can be replaced.
    ShowInformation = [](const QString& text) { InformationBox(text); };
    AskYesNo = [this](const QString& text, const QString& caption) {
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    ChooseFile = [this](const QString& filter, bool programs) {
        QFileDialog dialog(this);
        ConfigureFileDialog(dialog, filter, programs);
        // A cancelled dialog or an empty selection gives an empty path, which sbSelectClick
        // ignores.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return QDir::toNativeSeparators(dialog.selectedFiles().first());
    };
    ShowMusicNotice = [this](const QString& text) -> std::optional<bool> {
        TfrmRemindConfirm notice(this);
        notice.FormCreate();
        notice.Configure(120, false, false, Qt::AlignLeft, true);
        notice.lblMsg->setText(text);
        // nullopt when the notice is not accepted, otherwise whether its do-not-remind box is
        // checked.
        if (notice.exec() != QDialog::Accepted) return std::nullopt;
        return notice.chkNotRemind->isChecked();
    };
    OpenFolder = [](const QString& path) { return OpenContainingFolder(path); };

    // CreateControls builds the widgets with placeholder texts, FormCreate then fills them and
    // loads the table, and the extensions' created hooks run last, on a finished page.
    CreateControls();
    FormCreate();
    for (const TExtension& extension : Extensions())
        if (extension.created) extension.created(*this);
}

TfrmTimer::~TfrmTimer() {
    FormDestroy();
}

std::vector<TfrmTimer::TExtension>& TfrmTimer::Extensions() {
    // A function-local static, made on first use and shared by every page.
    static std::vector<TExtension> extensions;
    return extensions;
}

void TfrmTimer::AddExtension(const TExtension& extension) {
    Extensions().push_back(extension);
}

// --- Controls ---

void TfrmTimer::CreateControls() {
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setAttribute(Qt::WA_StyledBackground);
    lblEdit = new QLabel(QStringLiteral("编辑"), pnlHeader);
    lblEdit->setObjectName(QStringLiteral("lblEdit"));
    lblEdit->setGeometry(12, 6, 150, 17);
    lblTask = new QLabel(QStringLiteral("任务列表"), pnlHeader);
    lblTask->setObjectName(QStringLiteral("lblTask"));
    lblTask->setGeometry(BoardWidth + 10, 6, 200, 17);
    sbMenu = new THySpeedButton(pnlHeader);
    sbMenu->setObjectName(QStringLiteral("sbMenu"));
    sbMenu->setText(QStringLiteral("更多"));
    sbMenu->SetFlat(true);
    sbMenu->setPopupMode(QToolButton::InstantPopup);
    sbMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The caption carries its own arrow.
    sbMenu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));

    CreateEditor();

    pnlTimer = new QWidget(this);
    pnlTimer->setObjectName(QStringLiteral("pnlTimer"));

    CreateListMenus();

    m_dueTimer = new QTimer(this);
    m_dueTimer->setObjectName(QStringLiteral("TimerDue"));
    // Single-shot with precise timing; DueTimerTimeout handles each expiry.
    m_dueTimer->setSingleShot(true);
    m_dueTimer->setTimerType(Qt::PreciseTimer);
    connect(m_dueTimer, &QTimer::timeout, this, [this]() { DueTimerTimeout(); });

    // The starting size; resizeEvent places the panels from it.
    resize(720, 460);
}

// --- Creation and destruction ---

void TfrmTimer::FormCreate() {
    // The steps run in order: texts before name lists, the play-time lift undone before
    // m_editorPlaced lets LayoutScheduleRow act, and the handlers' first calls before the table
    // exists.
    TGlobal& g = Global();

    // 1. Skin, empty combo boxes.
    ApplySkin(this);
    // Emptied so step 4's name lists are the only entries.
    cbName->clear();
    cbRange->clear();
    cbCycleUnit->clear();

    // 2. Texts.
    lblEdit->setText(MsgText(4, 1));
    lblTask->setText(MsgText(4, 2));
    sbMenu->setText(MsgText(4, 3) + QStringLiteral(" \u25BE"));
    lblName->setText(MsgText(4, 5, true));
    lblStartTime->setText(MsgText(4, 6, true));
    lblEndTime->setText(MsgText(4, 7, true));
    lblClearEndTime->setText(MsgText(4, 8));
    lblClearEndTime->setToolTip(MsgText(4, 9));
    lblRange->setText(MsgText(4, 10, true));
    lblEffect->setText(MsgText(4, 11, true));
    chkEffectWindow->setText(MsgText(4, 12));
    chkEffectMusic->setText(MsgText(4, 13));
    lblContent->setText(MsgText(4, 16, true));
    sbSelect->setToolTip(MsgText(4, 20));
    btnNew->setText(MsgText(4, 21));
    btnModify->setText(MsgText(4, 22));
    sbReset->setToolTip(MsgText(4, 23));
    lblPlayTime->setText(MsgText(4, 60, true));
    lblMinute->setText(MsgText(4, 61));
    txtPlayTime->setToolTip(MsgText(4, 62));
    chkPlayOnlyOne->setText(MsgText(4, 63));
    chkLastDay->setText(MsgText(18, 37));
    sbScheduleOptions->setText(MsgText(18, 31) + QStringLiteral(" \u25BE"));
    muLateLimit->setTitle(MsgText(18, 32));
    for (QAction* choice : muLateLimit->actions()) {
        const int minutes = choice->data().toInt();
        // Choice 0 takes its own text; the others a text with their minutes.
        choice->setText(minutes == 0 ? MsgText(18, 33) : MsgText(18, 34).arg(minutes));
    }
    muWake->setText(MsgText(18, 35));
    {
        const QStringList shortNames = MsgList(18, 28);
        const QStringList fullNames = MsgList(18, 29);
        for (int d = 0; d < 7; ++d) {
            sbDays[size_t(d)]->setText(shortNames.value(d));
            sbDays[size_t(d)]->setAccessibleName(fullNames.value(d));
            sbDays[size_t(d)]->setToolTip(fullNames.value(d));
        }
    }
    muEnable->setText(MsgText(4, 26));
    muDisable->setText(MsgText(4, 27));
    muOpenFolder->setText(MsgText(0, 44));
    muDelete->setText(MsgText(4, 29));
    muCopy->setText(MsgText(12, 4));
    muPaste->setText(MsgText(12, 7));
    muDeleteFinished->setText(MsgText(4, 32));
    muClear->setText(MsgText(0, 10));
    muSortAuto->setText(MsgText(0, 42));

    wakeHelper = g.programFolder + QStringLiteral("orbalume-wake");
    WakeUnavailableReason = [this]() {
        // The wake helper is made on the first call, when the schedule menu first opens; its
        // Error() text, empty when wake-up can work, is the reason shown.
        if (!m_wake) m_wake = std::make_unique<TWakeAlarm>(wakeHelper);
        return m_wake->Error();
    };

    // 3. The alarm folder, seeded from the program folder's sounds.
    m_alarmFolder = g.dataFolder + QStringLiteral("Media/Timer/");
    // Seeded only when a data folder is known and the alarm folder does not yet exist, so files in
    // an existing folder are kept.
    if (!g.dataFolder.isEmpty() && !QDir(m_alarmFolder).exists()) {
        QDir().mkpath(m_alarmFolder);
        CopyFolderTree(g.programFolder + QStringLiteral("Media/Timer/"), m_alarmFolder, true);
    }

    // 4. Name lists.
    m_names = TTaskNames::FromMessageTable();
    cbName->addItems(m_names.actionBox);
    cbRange->addItems(m_names.kinds);
    cbCycleUnit->addItems(m_names.units);
    cbName->setCurrentIndex(0);
    cbRange->setCurrentIndex(0);
    cbCycleUnit->setCurrentIndex(0);

    // 5. The play-time controls take the place of the effects.
    for (QWidget* w : {static_cast<QWidget*>(lblPlayTime), static_cast<QWidget*>(lblMinute),
                       static_cast<QWidget*>(txtPlayTime), static_cast<QWidget*>(chkPlayOnlyOne)})
        w->move(w->x(), w->y() - kPlayTimeLift);
    // From here on LayoutScheduleRow moves controls.
    m_editorPlaced = true;
    {
        // The day toggles in the week order of the user's locale.
        const int first = int(QLocale::system().firstDayOfWeek()) - 1; // 0 Monday
        // QLocale days run from 1 Monday to 7 Sunday; toggle (first + i) % 7 takes place i. For
        // example, a Sunday-first locale gives first = 6, so Sunday's toggle is leftmost and
        // Monday's second.
        for (int i = 0; i < 7; ++i)
            sbDays[size_t((first + i) % 7)]->setGeometry(12 + i * 25, 203, 24, 22);
    }

    // 6. The task list.
    m_list = new THyDataGrid(pnlTimer);
    m_list->setObjectName(QStringLiteral("lstTimer"));
    m_list->setFont(QFont(QStringLiteral("Tahoma"), 9));
    m_list->SetCellBorders(true);
    m_list->SetRoundUpRows(false);
    m_list->SetMultiSelect(false);
    m_list->SetSelectionColumn(TaskCol::Selected);
    m_list->SetRowHeight(29);
    m_list->SetColumnCount(TaskListColumnCount);
    m_list->SetCaptions(MsgText(4, 45));
    // Saved column widths when there are any, else the defaults.
    const QString widths =
        TaskSettingsRow() ? CellText(*TaskSettingsRow(), kSetColumnWidths) : QString();
    m_list->SetWidths(widths.isEmpty() ? QStringLiteral("22.22.12.32.0") : widths);
    m_list->SetLeftMargins(QStringLiteral("0,0,0,12,0"));
    m_list->SetAlignments(QStringLiteral("2,2,2,0,2"));
    m_list->SetSortIndicator(TaskSetting(kSetSortFlags), TaskSetting(kSetSortColumn));
    m_list->OnCellPaint = [this](THyCell* cell) { ListCellPaint(cell); };
    m_list->OnHeaderClick = [this](THyHeaderButton* button) { ListHeaderClick(button); };
    m_list->OnCellMouseDown = [this](THyCell*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                     int y) {
        if (button == Qt::RightButton) pmTimer->popup(QPoint(x, y));
    };
    m_list->ApplySkin(SkinSheetFor(m_list));
    m_list->ShowHeader(true);
    // Delete, Ctrl+C and Ctrl+V while the list has the focus.
    m_list->installEventFilter(this);
    m_list->setGeometry(pnlTimer->rect());

    // 7. The end shows empty.
    ClearEnd();
    // The start shows today; the end stays empty.
    dateStartTime->setText(DateText(DateOfDateTime(m_clock->Now()), g.formats));
    AttachCalendar(dateStartTime, g.formats);
    AttachCalendar(dateOverTime, g.formats);

    // 8. The table, bound to the list.
    m_currentAction = 0;
    // Both handlers run before m_table exists; cbNameChange skips UpdateModifyEnabled while it is
    // null, and false keeps cbRangeChange from clearing the end.
    cbNameChange();
    cbRangeChange(false);
    m_table = CreateTaskTable(g.dataFileKey);
    // A current index of -1 leaves the editor as it is.
    m_table->OnRowIndexChanged = [this](TDataTable*, int index) {
        if (index >= 0) FillEditor(index);
    };
    // Whatever changes a row, the due timer follows: a pass once the event
    // loop is free (the pass's own changes need none).
    m_table->OnDataChanged = [this](TDataTable*, TDataTableChangeMode, TRow*, TCell, int, int) {
        // m_inPass keeps the pass's own changes from queueing another pass.
        if (!m_inPass) QueuePass();
    };
    // Without a data folder nothing is loaded.
    if (!g.dataFolder.isEmpty())
        LoadTaskTable(*m_table, g.dataFolder + QStringLiteral("Timers.dat"));
    m_list->SetTable(m_table.get());

    TTaskCheckConfig config;
    config.programKey = g.programKey;
    config.languageIndex = g.languageIndex;
    config.mainWindowHandle = g.mainWindowHandle;
    config.alarmFolder = m_alarmFolder;
    config.format = g.formats;
    config.texts = TTaskTexts::FromMessageTable();
    // A task file that could not be read is kept from being written over:
    // then nothing that acts outside the program may run, or it would run
    // again at every start.
    config.mustSave = !g.dataFolder.isEmpty();
    // The check gets the settings row, which is null when the settings table has too few rows.
    m_check = std::make_unique<TTaskCheck>(*m_table, *m_clock, *this, config, TaskSettingsRow());

    ApplyFontsAndColours();
    UpdateModifyEnabled();
    // 9.
    m_ready = true;
}

void TfrmTimer::FormDestroy() {
    // The timers and helpers stop first, so nothing fires while the table is saved and unbound.
    m_taskTimerOn = false;
    m_dueTimer->stop();
    m_clockWatch.reset();
    m_missed.reset();
    m_wake.reset();
    if (m_alarm) m_alarm->Stop();
    for (auto& slot : m_slots) slot.reset();
    if (m_table) {
        QString error;
        // Saved only when the table has a file name.
        if (!m_table->FileName().isEmpty()) SaveTaskTable(*m_table, &error);
    }
    if (m_list) {
        // The widths go into the settings row before the list lets go of the table.
        SetTaskSetting(kSetColumnWidths, m_list->GetWidths());
        m_list->SetTable(nullptr);
    }
    if (m_table) {
        // The callbacks capture this page, so they are cleared before it goes.
        m_table->OnRowIndexChanged = nullptr;
        m_table->OnDataChanged = nullptr;
    }
    m_check.reset();
}

void TfrmTimer::ApplyFontsAndColours() {
    const TGlobal& g = Global();
    // Only the Chinese language changes the fonts; the label positions and list colours below
    // apply in every language.
    const bool chinese = g.languageIndex == HyLanguageChinese;
    if (chinese) {
        const QFont yahei(QStringLiteral("微软雅黑"), 9);
        setFont(yahei);
        for (QWidget* w : std::initializer_list<QWidget*>{
                 pnlHeader, pnlBoard, txtText, sbMenu, cbName, cbRange, cbCycleUnit,
                 chkEffectWindow, chkEffectMusic, chkPlayOnlyOne, btnNew, btnModify})
            w->setFont(yahei);
        pmTimer->setFont(yahei);
        pmMenu->setFont(yahei);
        pnlTimer->setFont(yahei);
        m_list->setFont(yahei);
    }
    const int top = g.labelOffset + 6;
    lblEdit->move(lblEdit->x(), top);
    lblTask->move(lblTask->x(), top);
    // The list's current colours are the fallback when the skin has none.
    m_list->SetLineColor(SkinColour(kSkinListLines, m_list->LineColor()));
    m_list->SetArrowColor(SkinColour(kSkinSortArrow, m_list->ArrowColor()));
    m_list->RepaintRow(-1);
}

// --- Settings and skin ---

TRow* TfrmTimer::TaskSettingsRow() const {
    TDataTable* settings = Global().settings.get();
    // Null without a settings table or when it has no row kTaskSettingsRow.
    if (!settings || settings->RowCount() <= kTaskSettingsRow) return nullptr;
    return settings->Rows(kTaskSettingsRow);
}

int TfrmTimer::TaskSetting(int cell) const {
    TRow* row = TaskSettingsRow();
    // A missing settings row reads as 0.
    return row ? CellInt(*row, cell) : 0;
}

void TfrmTimer::SetTaskSetting(int cell, const QString& value) {
    TRow* row = TaskSettingsRow();
    if (!row) return;
    // An unchanged value is not written again.
    if (row->CellCount() > cell && row->Cells(cell).Text() == value) return;
    // A short row is padded with empty cells in one update reported as cmCellAdd, e.g. a row of 5
    // cells written at cell 7 gains three.
    if (row->CellCount() <= cell) {
        row->BeginUpdate();
        while (row->CellCount() <= cell) row->Add(QString());
        row->EndUpdate(cmCellAdd);
    }
    row->Cells(cell).SetText(value);
}

QColor TfrmTimer::SkinColour(int cell, const QColor& fallback) const {
    const TGlobal& g = Global();
    if (!g.skins || !g.settings) return fallback;
    // The current skin's name, from the settings header, is looked up in column 0 of the skins
    // table; missing tables, an unknown skin or a bad cell give the fallback.
    const int index = g.skins->IndexOf(0, g.settings->Header(stSkin).Text());
    if (index < 0) return fallback;
    return WindowsColour(CellText(*g.skins->Rows(index), cell), fallback);
}

void TfrmTimer::ShowInfo(const QString& text) {
    if (ShowInformation) ShowInformation(text);
}

// --- Layout and focus ---

void TfrmTimer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The header spans the width, the board takes BoardWidth on the left below it, and the list
    // panel the rest.
    pnlHeader->setGeometry(0, 0, width(), HeaderHeight);
    sbMenu->setGeometry(width() - 84, 3, 80, HeaderHeight - 6);
    pnlBoard->setGeometry(0, HeaderHeight, BoardWidth, height() - HeaderHeight);
    pnlTimer->setGeometry(BoardWidth, HeaderHeight, width() - BoardWidth, height() - HeaderHeight);
    if (m_list) m_list->setGeometry(pnlTimer->rect());
}

bool TfrmTimer::eventFilter(QObject* watched, QEvent* event) {
    // Delete, Copy and Paste on the list are taken here, returning true so the list does not
    // handle them too.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Delete) {
            DeleteKeyPressed();
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            CopyCurrentTask();
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            PasteTask();
            return true;
        }
    }
    // A left-button release on the clear label acts as its click.
    if (watched == lblClearEndTime && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblClearEndTimeClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmTimer::mousePressEvent(QMouseEvent* event) {
    // A click on the strip or the editor's background gives the editor the focus.
    pnlBoardClick();
    // Presses that reach the page itself, not a child control, move the focus to the board.
    QWidget::mousePressEvent(event);
}

void TfrmTimer::pnlBoardClick() {
    pnlBoard->setFocus();
}

void TfrmTimer::FocusList() {
    if (m_list) m_list->setFocus();
}

bool TfrmTimer::KeyUpDown(bool up) {
    QWidget* focus = QApplication::focusWidget();
    // Inside the editor, other than the board itself, the arrows belong to the focused control and
    // false is returned; otherwise they move the list's current row.
    if (focus && focus != pnlBoard && pnlBoard->isAncestorOf(focus)) return false;
    bool handled = false;
    m_list->MoveCurrentRow(up, handled, false);
    return handled;
}

bool TfrmTimer::KeyDown(int key) {
    if (key == Qt::Key_Up || key == Qt::Key_Down) return KeyUpDown(key == Qt::Key_Up);
    return false;
}

QScrollBar* TfrmTimer::WheelScrollBar() const {
    return m_list->ScrollBar();
}

void TfrmTimer::Wheel(const QPoint&, bool down) {
    QScrollBar* bar = WheelScrollBar();
    if (!bar) return;
    // One single step of the list's scroll bar per call, up or down.
    bar->setValue(bar->value() + (down ? bar->singleStep() : -bar->singleStep()));
}

void TfrmTimer::IdleUpdate() {
    UpdateModifyEnabled();
    m_list->IdleUpdate();
}

void TfrmTimer::SaveState() {
    // The table is saved only when it has a file name.
    if (m_table && !m_table->FileName().isEmpty()) SaveTaskTable(*m_table);
    // The column widths go into the settings the main window writes next.
    if (m_list) SetTaskSetting(kSetColumnWidths, m_list->GetWidths());
}
