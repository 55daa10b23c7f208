/*
 * A non-modal dialog listing missed task occurrences. AddTasks appends the entries not already
 * listed and keeps m_tasks and the tree rows in the same order, so a row index finds its entry;
 * then it shows and raises the window. Running a row removes it from both and hands a copy to
 * OnRunNow. Closing by button, Escape or the title bar clears both and hides the window. Run Now
 * is enabled only while the current row is also selected, and btnRunNowClick checks the same
 * condition, so a row the user has not picked is never run.
 */
#include "MissedTasksForm.h"

#include "Global.h"
#include "HyAccessibility.h"
#include "HyDateTime.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "TaskTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A code outside the table gives an empty name instead of calling at() out of range.
QString ActionName(const QStringList& actionsByCode, int action) {
    return action >= 0 && action < actionsByCode.size() ? actionsByCode.at(action) : QString();
}

// The due moment with its time even at midnight, and the earlier misses.
QString DueText(const TMissedTask& task) {
    // Formats with the user's short date format and long time format joined by a space.
    const TFormatSettings& fs = Global().formats;
    const QString due =
        FormatDateTime(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, task.due, fs);
    // With earlier misses, the first placeholder of the message pattern takes the formatted moment
    // and the second the count; with none, the moment alone is shown.
    return task.earlier > 0 ? MsgText(18, 7).arg(due).arg(task.earlier) : due;
}

// Compared to the millisecond through DateTimeToMilliseconds, so two entries match only when task
// number and due moment agree exactly.
bool SameOccurrence(const TMissedTask& a, const TMissedTask& b) {
    return a.taskNumber == b.taskNumber &&
           DateTimeToMilliseconds(a.due) == DateTimeToMilliseconds(b.due);
}

} // namespace

TfrmMissedTasks::TfrmMissedTasks(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMissedTasks"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setWindowTitle(QStringLiteral("错过的任务"));
    QFont design(QStringLiteral("Tahoma"));
    design.setPixelSize(12);
    setFont(design);
    resize(700, 300);
    setMinimumSize(420, 200);

    lblMissed = new QLabel(this);
    lblMissed->setObjectName(QStringLiteral("lblMissed"));
    lblMissed->setWordWrap(true);

    lstMissed = new QTreeWidget(this);
    lstMissed->setObjectName(QStringLiteral("lstMissed"));
    lstMissed->setColumnCount(3);
    lstMissed->setRootIsDecorated(false);
    lstMissed->setItemsExpandable(false);
    lstMissed->setUniformRowHeights(true);
    lstMissed->setAllColumnsShowFocus(true);
    // At most one row is selected, since Run Now acts on a single entry.
    lstMissed->setSelectionMode(QAbstractItemView::SingleSelection);
    lstMissed->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstMissed->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstMissed->header()->setStretchLastSection(true);
    // Columns cannot be moved, so the indices AddTasks writes keep meaning task, due and action.
    lstMissed->header()->setSectionsMovable(false);

    btnRunNow = new QPushButton(this);
    btnRunNow->setObjectName(QStringLiteral("btnRunNow"));
    // Enter anywhere but on Close runs the selected row.
    btnRunNow->setDefault(true);
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With the focus on Close, Enter closes instead of running a task.
    btnClose->setAutoDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnRunNow);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(lblMissed);
    layout->addWidget(lstMissed, 1);
    layout->addLayout(buttons);
    setTabOrder(lstMissed, btnRunNow);
    setTabOrder(btnRunNow, btnClose);

    // The selection decides whether Run Now is enabled.
    connect(lstMissed, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    // A double click runs the row it has just selected.
    connect(lstMissed, &QTreeWidget::itemDoubleClicked, this, [this] { btnRunNowClick(); });
    connect(btnRunNow, &QPushButton::clicked, this, [this] { btnRunNowClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

    // FormCreate needs the widgets above; UpdateButtons then disables Run Now because the list
    // starts empty.
    FormCreate();
    UpdateButtons();
}

TfrmMissedTasks::~TfrmMissedTasks() = default;

void TfrmMissedTasks::FormCreate() {
    ApplySkin(this);
    if (Global().languageIndex == HyLanguageChinese && WindowsMajorVersion() >= 6) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(9);
        setFont(font);
        for (QWidget* w :
             std::initializer_list<QWidget*>{lblMissed, lstMissed, btnRunNow, btnClose})
            w->setFont(font);
    }
    setWindowTitle(MsgText(18, 1));
    lblMissed->setText(MsgText(18, 8));
    lstMissed->setHeaderLabels({MsgText(18, 2), MsgText(18, 3), MsgText(18, 4)});
    btnRunNow->setText(MsgText(18, 5));
    btnClose->setText(MsgText(18, 6));
    // The label's mnemonic focuses the list, and names it.
    NameByLabel(lblMissed, lstMissed);
    btnRunNow->setAccessibleName(PlainCaption(btnRunNow->text()));
    btnClose->setAccessibleName(PlainCaption(btnClose->text()));
    setAccessibleName(windowTitle());
}

void TfrmMissedTasks::AddTasks(const std::vector<TMissedTask>& tasks) {
    // Fetched once per call instead of once per task.
    const QStringList actions = TTaskNames::FromMessageTable().actionsByCode;
    const QString taskFormat = MsgText(18, 9);
    for (const TMissedTask& task : tasks) {
        // m_tasks grows inside this loop, so a duplicate within the same batch is skipped too.
        const bool listed = std::any_of(m_tasks.begin(), m_tasks.end(), [&](const TMissedTask& t) {
            return SameOccurrence(t, task);
        });
        if (listed) continue;
        m_tasks.push_back(task);
        const QString action = ActionName(actions, task.action);
        const QString content = task.content.trimmed();
        auto* item = new QTreeWidgetItem(lstMissed);
        // Example: action A and content " C " give the pattern filled with A and C; blank content
        // shows only A.
        item->setText(0, content.isEmpty() ? action : taskFormat.arg(action, content));
        item->setText(1, DueText(task));
        item->setText(2, action);
        item->setToolTip(0, item->text(0));
        item->setToolTip(1, item->text(1));
    }
    // The task and due columns fit their texts up to a bound, so that the
    // action column stays in sight; longer texts are elided (and on hover).
    for (int column = 0; column < 2; ++column) {
        lstMissed->resizeColumnToContents(column);
        // Example: a due text needing 350 px is cut to 280, while one needing 200 keeps 200.
        lstMissed->setColumnWidth(column, std::min(lstMissed->columnWidth(column), 280));
    }
    UpdateButtons();
    // An empty list is not shown.
    if (m_tasks.empty()) return;
    // Restored first: show() keeps the window state, so a minimized window would stay minimized.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    // An open window only comes to the front: activating it would take the
    // keyboard from whatever the user is typing into.
    show();
    raise();
}

int TfrmMissedTasks::Count() const {
    return int(m_tasks.size());
}

void TfrmMissedTasks::btnRunNowClick() {
    QTreeWidgetItem* item = lstMissed->currentItem();
    // The current row must also be selected, as in UpdateButtons; the current row left after a run
    // is unselected, so it stops here.
    if (!item || !item->isSelected()) return;
    const int row = lstMissed->indexOfTopLevelItem(item);
    // Guards against a row that has no matching entry.
    if (row < 0 || row >= Count()) return;
    // Copied before the erase, because the entry is handed to OnRunNow after it has left the list.
    const TMissedTask task = m_tasks[size_t(row)];
    m_tasks.erase(m_tasks.begin() + row);
    delete lstMissed->takeTopLevelItem(row);
    // The neighbour becomes the current row but is not selected: a second
    // Enter must not run a task the user has not chosen (it may shut the
    // computer down).
    if (const int rows = lstMissed->topLevelItemCount(); rows > 0) {
        // Example: removing row 2 of 3 leaves 2 rows, so min(2, 1) makes the new last row current.
        const QModelIndex next = lstMissed->model()->index(std::min(row, rows - 1), 0);
        lstMissed->selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
        lstMissed->clearSelection();
    } else {
        hide();
    }
    UpdateButtons();
    // Called last, when the list and button already show the removal, so the handler may add tasks
    // again.
    if (OnRunNow) OnRunNow(task);
}

void TfrmMissedTasks::btnCloseClick() {
    // m_tasks is cleared as well, so a later AddTasks lists closed entries again.
    m_tasks.clear();
    lstMissed->clear();
    UpdateButtons();
    hide();
}

void TfrmMissedTasks::reject() {
    btnCloseClick();
    // The base reject() sets the Rejected result and hides the dialog.
    QDialog::reject();
}

void TfrmMissedTasks::UpdateButtons() {
    const QTreeWidgetItem* item = lstMissed->currentItem();
    // A current row that is not selected, as after a run, leaves Run Now disabled.
    btnRunNow->setEnabled(item && item->isSelected());
}
