#include "TimerForm.h"

#include "DesktopNotifier.h"

#include "AccessTimerForm.h"
#include "AlarmPlayerForm.h"
#include "AlarmSound.h"
#include "ClockWatch.h"
#include "WakeAlarm.h"
#include "DataSafety.h"
#include "Global.h"
#include "HyAccessibility.h"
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
#include "Schedule.h"
#include "Settings.h"
#include "TableCells.h"
#include "TaskCheck.h"
#include "TaskListSort.h"
#include "TaskRecord.h"

#include <cstdio>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTimer>
#include <QWidgetAction>

namespace {

// Task settings written by the page.
constexpr int kSetSortColumn = 2;
constexpr int kSetSortFlags = 3;
constexpr int kSetMusicNoticeOff = 6;
constexpr int kSetColumnWidths = 8;

// Skin colour cells of the list.
constexpr int kSkinListBack = 4;
constexpr int kSkinListText = 5;
constexpr int kSkinCurrentBack = 6;
constexpr int kSkinCurrentText = 7;
constexpr int kSkinListLines = 8;
constexpr int kSkinSortArrow = 9;

constexpr int kMaxContentLength = 200;
// The play-time controls sit this far below the effects in the design and
// are moved up onto them, since a music task never shows effects.
constexpr int kPlayTimeLift = 180;

int CellInt(TRow& row, int column) {
    if (column >= row.CellCount()) return 0;
    bool ok = false;
    const int value = row.Cells(column).Text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The widget is not explicitly hidden (it shows whenever the page does).
bool Shown(const QWidget* widget) {
    return !widget->isHidden();
}

// The caption without a trailing colon, ASCII or full-width.
QString WithoutColon(QString caption) {
    caption = StripMnemonic(caption);
    while (caption.endsWith(u':') || caption.endsWith(u'\uFF1A')) caption.chop(1);
    return caption;
}

QString DateText(const QDate& date, const TFormatSettings& fs) {
    return DateToStr(EncodeDateTime(date.year(), date.month(), date.day()), fs);
}

// The date an edit holds; null for an empty edit, nullopt when the text is
// not a date in the program's format.
std::optional<QDate> ReadDate(const QLineEdit* edit, const TFormatSettings& fs) {
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) return QDate();
    const std::optional<TDateTime> value = TryStrToDateTime(text, fs);
    if (!value) return std::nullopt;
    return DateOfDateTime(*value);
}

// A small grey down-pointing triangle, the look of a drop-down button.
QIcon DropDownIcon() {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(96, 96, 96));
    const QPointF points[] = {{2.5, 4.0}, {9.5, 4.0}, {6.0, 8.0}};
    painter.drawPolygon(points, 3);
    return QIcon(pixmap);
}

// A drop-down calendar behind the edit's trailing button: a chosen day is
// written into the edit in the program's date format.
void AttachCalendar(QLineEdit* edit, const TFormatSettings& fs) {
    QAction* open = edit->addAction(DropDownIcon(), QLineEdit::TrailingPosition);
    QObject::connect(open, &QAction::triggered, edit, [edit, fs]() {
        if (!edit->isEnabled()) return;
        auto* menu = new QMenu(edit);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        auto* calendar = new QCalendarWidget(menu);
        calendar->setGridVisible(true);
        const std::optional<QDate> current = ReadDate(edit, fs);
        calendar->setSelectedDate(current && current->isValid() ? *current : QDate::currentDate());
        // The size hint leaves out the skin's cell paddings: with some room
        // added the last week and the day names show whole.
        calendar->ensurePolished();
        calendar->setMinimumSize(calendar->sizeHint() + QSize(40, 28));
        auto* holder = new QWidgetAction(menu);
        holder->setDefaultWidget(calendar);
        menu->addAction(holder);
        QObject::connect(calendar, &QCalendarWidget::clicked, menu, [edit, menu, fs](QDate date) {
            edit->setText(DateText(date, fs));
            menu->close();
        });
        menu->popup(edit->mapToGlobal(QPoint(0, edit->height())));
    });
}

// The program chooser's view: folders and the files the user may run.
class TProgramFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || (info.isFile() && info.isExecutable());
    }
};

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
    if (!m_clock) {
        m_ownClock = std::make_unique<TSystemClock>();
        m_clock = m_ownClock.get();
    }
    ShowInformation = [](const QString& text) { InformationBox(text); };
    AskYesNo = [this](const QString& text, const QString& caption) {
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    ChooseFile = [this](const QString& filter, bool programs) {
        QFileDialog dialog(this);
        ConfigureFileDialog(dialog, filter, programs);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return QDir::toNativeSeparators(dialog.selectedFiles().first());
    };
    ShowMusicNotice = [this](const QString& text) -> std::optional<bool> {
        TfrmRemindConfirm notice(this);
        notice.FormCreate();
        notice.Configure(120, false, false, Qt::AlignLeft, true);
        notice.lblMsg->setText(text);
        if (notice.exec() != QDialog::Accepted) return std::nullopt;
        return notice.chkNotRemind->isChecked();
    };
    OpenFolder = [](const QString& path) { return OpenContainingFolder(path); };

    CreateControls();
    FormCreate();
    SetupTimerPageAccess(*this);
}

TfrmTimer::~TfrmTimer() {
    FormDestroy();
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

    pnlBoard = new QWidget(this);
    pnlBoard->setObjectName(QStringLiteral("pnlBoard"));
    pnlBoard->setAttribute(Qt::WA_StyledBackground);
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
    timeStartTime->setInputMask(QStringLiteral("09:99:99; "));
    timeStartTime->setText(QStringLiteral("00:00:00"));
    timeStartTime->setGeometry(L + 110, 78, W - 110, H);

    lblEndTime = label("lblEndTime", QStringLiteral("结束时间:"), L, 110, 120);
    lblClearEndTime = label("lblClearEndTime", QStringLiteral("清"), L + W - 40, 110, 40);
    lblClearEndTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblClearEndTime->setCursor(Qt::PointingHandCursor);
    lblClearEndTime->hide();
    dateOverTime = new QLineEdit(b);
    dateOverTime->setObjectName(QStringLiteral("dateOverTime"));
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
    sbScheduleOptions->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    sbScheduleOptions->setGeometry(L + W - 90, 157, 90, 20);
    pmSchedule = new QMenu(this);
    pmSchedule->setObjectName(QStringLiteral("pmSchedule"));
    muLateLimit = pmSchedule->addMenu(QStringLiteral("迟到超过以下时间则跳过"));
    muLateLimit->setObjectName(QStringLiteral("muLateLimit"));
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

    pnlTimer = new QWidget(this);
    pnlTimer->setObjectName(QStringLiteral("pnlTimer"));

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

    // Handlers. Combo boxes report only the user's choices; the page calls
    // the change handlers itself when it sets them.
    connect(cbName, &QComboBox::activated, this, [this]() { cbNameChange(); });
    connect(cbRange, &QComboBox::activated, this, [this]() { cbRangeChange(true); });
    connect(dateOverTime, &QLineEdit::textChanged, this, [this]() { dateOverTimeChange(); });
    for (int d = 0; d < 7; ++d)
        connect(sbDays[size_t(d)], &QToolButton::toggled, this, [this, d](bool on) {
            // A weekly task runs on at least one day.
            if (!on && !m_filling && SelectedWeekdays() == 0) sbDays[size_t(d)]->setChecked(true);
            if (!m_filling) m_daysFollowStart = false;
        });
    // Until the user picks days, a weekly task runs on its start's weekday.
    connect(dateStartTime, &QLineEdit::textChanged, this, [this]() {
        if (!m_daysFollowStart || cbRange->currentIndex() != TaskKind::Weekly) return;
        const std::optional<QDate> start = ReadDate(dateStartTime, Global().formats);
        if (start && start->isValid()) SetWeekdays(1 << (start->dayOfWeek() - 1));
    });
    connect(pmSchedule, &QMenu::aboutToShow, this, [this]() { pmSchedulePopup(); });
    for (QAction* choice : muLateLimit->actions())
        connect(choice, &QAction::triggered, this,
                [this, choice]() { SetLateMinutes(choice->data().toInt()); });
    connect(chkEffectWindow, &QCheckBox::toggled, this, [this]() { chkEffectWindowClick(); });
    connect(chkEffectMusic, &QCheckBox::toggled, this, [this]() { chkEffectMusicClick(); });
    connect(chkPlayOnlyOne, &QCheckBox::toggled, this, [this]() { chkPlayOnlyOneClick(); });
    connect(txtText, &QPlainTextEdit::textChanged, this, [this]() {
        const QString text = txtText->toPlainText();
        if (text.size() > kMaxContentLength) {
            txtText->setPlainText(text.left(kMaxContentLength));
            txtText->moveCursor(QTextCursor::End);
        }
    });
    connect(sbSelect, &QToolButton::clicked, this, [this]() { sbSelectClick(); });
    connect(sbReset, &QToolButton::clicked, this, [this]() { sbResetClick(); });
    connect(btnNew, &QPushButton::clicked, this, [this]() { btnNewClick(false); });
    connect(btnModify, &QPushButton::clicked, this, [this]() { btnNewClick(true); });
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
    lblClearEndTime->installEventFilter(this);

    m_dueTimer = new QTimer(this);
    m_dueTimer->setObjectName(QStringLiteral("TimerDue"));
    m_dueTimer->setSingleShot(true);
    m_dueTimer->setTimerType(Qt::PreciseTimer);
    connect(m_dueTimer, &QTimer::timeout, this, [this]() { DueTimerTimeout(); });

    resize(720, 460);
}

// --- Creation and destruction ---

void TfrmTimer::FormCreate() {
    TGlobal& g = Global();

    // 1. Skin, empty combo boxes.
    ApplySkin(this);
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
        if (!m_wake) m_wake = std::make_unique<TWakeAlarm>(wakeHelper);
        return m_wake->Error();
    };

    // 3. The alarm folder, seeded from the program folder's sounds.
    m_alarmFolder = g.dataFolder + QStringLiteral("Media/Timer/");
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
    m_editorPlaced = true;
    {
        // The day toggles in the week order of the user's locale.
        const int first = int(QLocale::system().firstDayOfWeek()) - 1; // 0 Monday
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
    dateStartTime->setText(DateText(DateOfDateTime(m_clock->Now()), g.formats));
    AttachCalendar(dateStartTime, g.formats);
    AttachCalendar(dateOverTime, g.formats);

    // 8. The table, bound to the list.
    m_currentAction = 0;
    cbNameChange();
    cbRangeChange(false);
    m_table = CreateTaskTable(g.dataFileKey);
    m_table->OnRowIndexChanged = [this](TDataTable*, int index) {
        if (index >= 0) FillEditor(index);
    };
    // Whatever changes a row, the due timer follows: a pass once the event
    // loop is free (the pass's own changes need none).
    m_table->OnDataChanged = [this](TDataTable*, TDataTableChangeMode, TRow*, TCell, int, int) {
        if (!m_inPass) QueuePass();
    };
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
    m_check = std::make_unique<TTaskCheck>(*m_table, *m_clock, *this, config, TaskSettingsRow());

    ApplyFontsAndColours();
    UpdateModifyEnabled();
    // 9.
    m_ready = true;
}

void TfrmTimer::FormDestroy() {
    m_taskTimerOn = false;
    m_dueTimer->stop();
    m_clockWatch.reset();
    m_missed.reset();
    m_wake.reset();
    if (m_alarm) m_alarm->Stop();
    for (auto& slot : m_slots) slot.reset();
    if (m_table) {
        QString error;
        if (!m_table->FileName().isEmpty()) SaveTaskTable(*m_table, &error);
    }
    if (m_list) {
        SetTaskSetting(kSetColumnWidths, m_list->GetWidths());
        m_list->SetTable(nullptr);
    }
    if (m_table) {
        m_table->OnRowIndexChanged = nullptr;
        m_table->OnDataChanged = nullptr;
    }
    m_check.reset();
}

void TfrmTimer::ApplyFontsAndColours() {
    const TGlobal& g = Global();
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
    m_list->SetLineColor(SkinColour(kSkinListLines, m_list->LineColor()));
    m_list->SetArrowColor(SkinColour(kSkinSortArrow, m_list->ArrowColor()));
    m_list->RepaintRow(-1);
}

// --- Settings and skin ---

TRow* TfrmTimer::TaskSettingsRow() const {
    TDataTable* settings = Global().settings.get();
    if (!settings || settings->RowCount() <= kTaskSettingsRow) return nullptr;
    return settings->Rows(kTaskSettingsRow);
}

int TfrmTimer::TaskSetting(int cell) const {
    TRow* row = TaskSettingsRow();
    return row ? CellInt(*row, cell) : 0;
}

void TfrmTimer::SetTaskSetting(int cell, const QString& value) {
    TRow* row = TaskSettingsRow();
    if (!row) return;
    if (row->CellCount() > cell && row->Cells(cell).Text() == value) return;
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
    pnlHeader->setGeometry(0, 0, width(), HeaderHeight);
    sbMenu->setGeometry(width() - 84, 3, 80, HeaderHeight - 6);
    pnlBoard->setGeometry(0, HeaderHeight, BoardWidth, height() - HeaderHeight);
    pnlTimer->setGeometry(BoardWidth, HeaderHeight, width() - BoardWidth, height() - HeaderHeight);
    if (m_list) m_list->setGeometry(pnlTimer->rect());
}

bool TfrmTimer::eventFilter(QObject* watched, QEvent* event) {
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
    bar->setValue(bar->value() + (down ? bar->singleStep() : -bar->singleStep()));
}

void TfrmTimer::IdleUpdate() {
    UpdateModifyEnabled();
    m_list->IdleUpdate();
}

void TfrmTimer::SaveState() {
    if (m_table && !m_table->FileName().isEmpty()) SaveTaskTable(*m_table);
    // The column widths go into the settings the main window writes next.
    if (m_list) SetTaskSetting(kSetColumnWidths, m_list->GetWidths());
}

// --- Task timer ---

void TfrmTimer::StartTaskTimer() {
    m_taskTimerOn = true;
    if (!m_clockWatch && m_ready) {
        // A monotonic timer neither follows a clock that is set nor runs
        // while the computer sleeps: a pass at once re-arms it.
        m_clockWatch = std::make_unique<TClockWatch>();
        connect(m_clockWatch.get(), &TClockWatch::clockChanged, this, [this]() { QueuePass(); });
        connect(m_clockWatch.get(), &TClockWatch::resumed, this, [this]() { QueuePass(); });
    }
    // Tasks missed while the program was closed are told at once, and the
    // due timer is armed without waiting for the first tick.
    QueuePass();
}
bool TfrmTimer::TaskTimerActive() const {
    return m_taskTimerOn;
}
void TfrmTimer::StopTaskTimer() {
    m_taskTimerOn = false;
    m_dueTimer->stop();
    m_dueTarget = 0;
}

void TfrmTimer::QueuePass() {
    if (m_passQueued) return;
    m_passQueued = true;
    QTimer::singleShot(0, this, [this]() {
        m_passQueued = false;
        if (m_taskTimerOn) TimerTaskTimerTimer();
    });
}

void TfrmTimer::TasksChangedOutside() {
    SortAuto();
    m_list->Rebuild();
    UpdateModifyEnabled();
    QueuePass();
}

void TfrmTimer::ArmDueTimer(TDateTime nextDue) {
    m_dueTarget = nextDue;
    if (nextDue == 0 || !m_taskTimerOn) {
        m_dueTimer->stop();
        return;
    }
    ArmDueTimerFor(nextDue);
}

void TfrmTimer::ArmDueTimerFor(TDateTime target) {
    // The real time until the wall-clock moment (across a change of daylight
    // saving time the two differ by an hour). A clock set meanwhile, and a
    // wake from sleep, are told by the clock watch and re-arm the timer.
    const QDateTime to = DateTimeToQDateTime(target);
    const QDateTime from = DateTimeToQDateTime(m_clock->Now());
    const qint64 wait = to.isValid() && from.isValid()
                            ? to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()
                            : DateTimeToMilliseconds(target) - DateTimeToMilliseconds(m_clock->Now());
    m_dueTimer->start(int(std::clamp<qint64>(wait, 0, DueTimerMaxWaitMs)));
}

void TfrmTimer::DueTimerTimeout() {
    if (!m_taskTimerOn) return;
    if (m_dueTarget != 0 && m_clock->Now() < m_dueTarget) {
        ArmDueTimerFor(m_dueTarget);
        return;
    }
    TimerTaskTimerTimer();
}

void TfrmTimer::ArmWakeAlarm(TDateTime nextWake) {
    if (!m_wake) {
        if (nextWake == 0) return;
        m_wake = std::make_unique<TWakeAlarm>(wakeHelper);
    }
    const qint64 utcMs = nextWake == 0 ? 0 : DateTimeToQDateTime(nextWake).toMSecsSinceEpoch();
    const bool ok = m_wake->Set(utcMs);
    // Told once for each new reason, not at every pass.
    const QString error = ok ? QString() : m_wake->Error();
    if (!error.isEmpty() && error != m_wakeTold && OnStatusText)
        OnStatusText(MsgText(18, 39).arg(error));
    m_wakeTold = error;
}

void TfrmTimer::ShowMissed(const std::vector<TMissedTask>& missed) {
    if (missed.empty()) return;
    // Also in the session's log, for a missed task behind a locked screen.
    for (const TMissedTask& task : missed) {
        const qsizetype code = task.action;
        QString name = code >= 0 && code < m_names.actionsByCode.size()
                           ? m_names.actionsByCode[code]
                           : QString();
        if (!task.content.isEmpty()) name += QStringLiteral(" \"") + task.content + u'"';
        std::fprintf(stderr, "Orbalume: %s\n",
                     qPrintable(MsgText(18, 23).arg(name, DateTimeToStr(task.due, Global().formats))));
    }
    if (!m_missed) {
        m_missed = std::make_unique<TfrmMissedTasks>(window());
        m_missed->OnRunNow = [this](const TMissedTask& task) {
            if (m_check) m_check->RunTaskNow(task.taskNumber);
        };
    }
    m_missed->AddTasks(missed);
}

bool TfrmTimer::AskRunPastOnceTask(const TRow& row) {
    if (const_cast<TRow&>(row).Cells(TaskCol::Kind).AsInteger() != TaskKind::Once) return true;
    const std::optional<TDateTime> start =
        TryStrToDateTime(const_cast<TRow&>(row).Cells(TaskCol::Start).Text(), Global().formats);
    // A start typed to the minute that has just begun is not "passed".
    if (!start || SecondsBetween(m_clock->Now(), *start) < 60 || *start > m_clock->Now())
        return true;
    return AskYesNo && AskYesNo(MsgText(18, 22), MsgText(0, 0));
}

void TfrmTimer::TimerTaskTimerTimer() {
    // An action that runs the event loop (a reminder window, a dialog) may
    // ask for a pass meanwhile: it follows this one.
    if (m_inPass) {
        m_passAgain = true;
        return;
    }
    m_inPass = true;
    ++m_passCount;
    const TDateTime now = m_clock->Now();
    // A row that cannot be read skips only itself: the timer runs on, the
    // row shows as damaged and the user is told once. A failed write is told
    // by the save observer and retried shortly.
    const TTaskPassResult result = m_check->RunPass();
    m_inPass = false;
    for (const TTaskDamagedRow& damaged : result.damagedRows)
        TDataNotices::Instance().Post(
            MsgText(11, 5).arg(QString::number(damaged.index + 1), damaged.error));
    TDateTime next = result.nextDue;
    if (result.refused > 0 || !result.writeError.isEmpty()) {
        const TDateTime retry = IncMilliseconds(now, RetryIntervalMs);
        if (next == 0 || retry < next) next = retry;
    }
    ArmDueTimer(next);
    if (m_passAgain) {
        m_passAgain = false;
        QueuePass();
    }
    ArmWakeAlarm(result.nextWake);
    ShowMissed(result.missed);
    // An action held back until writing works again is told once.
    std::set<int> refused;
    for (const auto& [number, code] : result.refusedTasks) {
        refused.insert(number);
        if (m_refusedTold.count(number)) continue;
        const QString name = code >= 0 && code < m_names.actionsByCode.size()
                                 ? m_names.actionsByCode[code]
                                 : QString::number(code);
        TDataNotices::Instance().Post(
            MsgText(11, 7).arg(name, TDataNotices::Instance().FailingWritesText()));
    }
    m_refusedTold = std::move(refused);
}

bool TfrmTimer::MusicSelection(int category, int songRow, const QString& title) {
    if (!AssignTaskSong(*m_table, category, songRow, title)) return false;
    m_list->RepaintRow(m_table->CurrentIndex());
    QueuePass(); // a once song task that waited for its song runs now
    return true;
}

// --- Editor handlers ---

void TfrmTimer::cbNameChange() {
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
    if (p < 4) lblContent->setText(MsgText(4, contentCaptions[size_t(p)], true));
    NameTimerContent(*this);
    txtText->clear();
    chkEffectWindow->setVisible(p == 0 || p > 4);
    chkEffectWindow->setChecked(true);
    chkEffectMusic->setVisible(p == 0);
    lblEffect->setVisible(Shown(chkEffectWindow) || Shown(chkEffectMusic));
    if (m_table) UpdateModifyEnabled();
}

void TfrmTimer::cbRangeChange(bool picked) {
    const int kind = cbRange->currentIndex();
    for (QToolButton* day : sbDays) day->setVisible(kind == TaskKind::Weekly);
    chkLastDay->setVisible(kind == TaskKind::Monthly);
    if (kind == TaskKind::Weekly && (SelectedWeekdays() == 0 || m_daysFollowStart)) {
        // A new weekly task starts on the start's weekday.
        const std::optional<QDate> start = ReadDate(dateStartTime, Global().formats);
        SetWeekdays(start && start->isValid() ? 1 << (start->dayOfWeek() - 1) : 1);
    }
    LayoutScheduleRow();
    txtCycleCount->setVisible(kind == TaskKind::Cycle);
    cbCycleUnit->setVisible(kind == TaskKind::Cycle);
    cbRange->resize(kind == TaskKind::Cycle ? 60 : 176, cbRange->height());
    dateOverTime->setEnabled(kind != TaskKind::Once);
    timeOverTime->setEnabled(kind != TaskKind::Once);
    if (kind == TaskKind::Once && picked && !m_filling) lblClearEndTimeClick();
}

int TfrmTimer::SelectedWeekdays() const {
    int mask = 0;
    for (int d = 0; d < 7; ++d)
        if (sbDays[size_t(d)]->isChecked()) mask |= 1 << d;
    return mask;
}

void TfrmTimer::SetWeekdays(int mask) {
    const bool filling = m_filling;
    m_filling = true;
    for (int d = 0; d < 7; ++d) sbDays[size_t(d)]->setChecked(mask & (1 << d));
    m_filling = filling;
}

void TfrmTimer::SetLateMinutes(int minutes) {
    m_lateMinutes = std::max(0, minutes);
}

void TfrmTimer::pmSchedulePopup() {
    bool listed = false;
    for (QAction* choice : muLateLimit->actions()) {
        choice->setChecked(choice->data().toInt() == m_lateMinutes);
        listed = listed || choice->isChecked();
    }
    if (!listed && m_lateMinutes > 0) {
        // A limit set elsewhere (a calendar file, the command line) is kept.
        QAction* own = muLateLimit->addAction(MsgText(18, 34).arg(m_lateMinutes));
        own->setCheckable(true);
        own->setChecked(true);
        own->setData(m_lateMinutes);
        connect(own, &QAction::triggered, this, [this, own]() { SetLateMinutes(own->data().toInt()); });
    }
    const QString reason = WakeUnavailableReason ? WakeUnavailableReason() : QString();
    muWake->setText(MsgText(18, 35) + (reason.isEmpty() ? QString() : MsgText(18, 36).arg(reason)));
    // Taken off when it cannot act; an option already on can still be turned off.
    muWake->setEnabled(reason.isEmpty() || muWake->isChecked());
}

void TfrmTimer::LayoutScheduleRow() {
    if (!m_editorPlaced) return;
    const int kind = cbRange->currentIndex();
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
    lblClearEndTime->setVisible(!dateOverTime->text().trimmed().isEmpty());
}

void TfrmTimer::ClearEnd() {
    dateOverTime->clear();
    timeOverTime->setText(QStringLiteral("00:00:00"));
    lblClearEndTime->hide();
}

void TfrmTimer::lblClearEndTimeClick() {
    ClearEnd();
}

void TfrmTimer::chkEffectWindowClick() {
    if (m_filling) return;
    if (!chkEffectWindow->isChecked() && Shown(chkEffectMusic)) chkEffectMusic->setChecked(true);
}

void TfrmTimer::chkEffectMusicClick() {
    if (m_filling) return;
    if (!chkEffectMusic->isChecked()) chkEffectWindow->setChecked(true);
}

void TfrmTimer::chkPlayOnlyOneClick() {
    txtPlayTime->setEnabled(!chkPlayOnlyOne->isChecked());
}

void TfrmTimer::sbSelectClick() {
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
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (programs) {
        // Folders and executable files; the filter runs on the dialog's own view.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setProxyModel(new TProgramFilter(&dialog));
    }
}

void TfrmTimer::sbResetClick() {
    ResetEditor(m_table->CurrentIndex() < 0);
}

void TfrmTimer::ResetEditor(bool withAction) {
    if (withAction) {
        cbName->setCurrentIndex(0);
        cbNameChange();
    }
    cbRange->setCurrentIndex(TaskKind::Once);
    cbRangeChange(true);
    dateStartTime->setText(DateText(DateOfDateTime(m_clock->Now()), Global().formats));
    timeStartTime->setText(QStringLiteral("00:00:00"));
    ClearEnd();
    chkEffectMusic->setChecked(false);
    txtText->clear();
    txtPlayTime->setValue(0);
    SetWeekdays(0);
    m_daysFollowStart = true;
    chkLastDay->setChecked(false);
    m_lateMinutes = 0;
    muWake->setChecked(false);
    m_shortMonths = false;
}

void TfrmTimer::FillEditor(int index) {
    if (index < 0 || index >= m_table->RowCount()) return;
    TRow& row = *m_table->Rows(index);
    m_filling = true;
    const int code = CellInt(row, TaskCol::Action);
    cbName->setCurrentIndex(std::max(0, TaskActionPosition(code)));
    cbNameChange();
    cbRange->setCurrentIndex(std::clamp(CellInt(row, TaskCol::Kind), 0, cbRange->count() - 1));
    cbRangeChange(false);

    QString content = CellText(row, TaskCol::Content);
    if (code == TaskAction::RunProgram && !CellText(row, TaskCol::Parameters).isEmpty()) {
        // A program with a blank is quoted, so that building the row again
        // gives the same program and parameters.
        if (content.contains(u' ') && !content.startsWith(u'"')) content = u'"' + content + u'"';
        content += u' ' + CellText(row, TaskCol::Parameters);
    }
    txtText->setPlainText(content);

    const QString start = CellText(row, TaskCol::Start);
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

    cbCycleUnit->setCurrentIndex(
        std::clamp(CellInt(row, TaskCol::CycleUnit), 0, std::max(0, cbCycleUnit->count() - 1)));
    txtCycleCount->setValue(CellInt(row, TaskCol::CycleCount));
    if (code == TaskAction::PlayMusic) {
        txtPlayTime->setValue(CellInt(row, TaskCol::PlayMinutes));
        chkPlayOnlyOne->setChecked(StoredBoolean(&row, TaskCol::PlayOnlyOne));
    }
    const int options = CellInt(row, TaskCol::Options);
    int weekdays = CellInt(row, TaskCol::Weekdays) & AllWeekdays;
    if (weekdays == 0) {
        const std::optional<QDate> day = ReadDate(dateStartTime, Global().formats);
        weekdays = day && day->isValid() ? 1 << (day->dayOfWeek() - 1) : 0;
    }
    SetWeekdays(CellInt(row, TaskCol::Kind) == TaskKind::Weekly ? weekdays : 0);
    m_daysFollowStart = (CellInt(row, TaskCol::Weekdays) & AllWeekdays) == 0;
    chkLastDay->setChecked(options & TaskOption::LastDay);
    m_shortMonths = options & TaskOption::ShortMonths;
    m_lateMinutes = std::max(0, CellInt(row, TaskCol::LateLimit));
    muWake->setChecked(options & TaskOption::Wake);
    m_filling = false;
    UpdateModifyEnabled();
}

bool TfrmTimer::EditorDraft(TTaskDraft& draft, QString* error) const {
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
    draft.effects = (Shown(chkEffectWindow) && chkEffectWindow->isChecked() ? EffectWindow : 0) +
                    (Shown(chkEffectMusic) && chkEffectMusic->isChecked() ? EffectSound : 0);
    draft.content = Shown(txtText) ? txtText->toPlainText() : QString();
    draft.cycleCount = txtCycleCount->value();
    draft.cycleUnit = std::max(0, cbCycleUnit->currentIndex());
    draft.playMinutes = QString::number(txtPlayTime->value());
    draft.playOnlyOne = chkPlayOnlyOne->isChecked();
    TRow* settings = TaskSettingsRow();
    draft.positionSetting = settings ? ReadTaskSettings(settings).windowPosition : 0;
    if (draft.kind == TaskKind::Weekly) {
        // Only the start's own weekday is the plain weekly task.
        const int mask = SelectedWeekdays();
        draft.weekdays = mask == 1 << (start->dayOfWeek() - 1) ? 0 : mask;
    }
    if (draft.kind == TaskKind::Monthly && chkLastDay->isChecked())
        draft.options |= TaskOption::LastDay;
    else if (draft.kind == TaskKind::Monthly && m_shortMonths && start->day() >= 29)
        draft.options |= TaskOption::ShortMonths;
    if (muWake->isChecked()) draft.options |= TaskOption::Wake;
    draft.lateMinutes = m_lateMinutes;
    return true;
}

std::unique_ptr<TRow> TfrmTimer::BuildRow(bool modify, QString* error) const {
    TTaskDraft draft;
    if (!EditorDraft(draft, error)) return nullptr;
    const int current = m_table->CurrentIndex();
    const TRow* selected = modify && current >= 0 ? m_table->Rows(current) : nullptr;
    QString reason;
    std::unique_ptr<TRow> row = BuildTaskRow(draft, Global().formats, selected, &reason);
    if (!row && error) *error = reason;
    return row;
}

void TfrmTimer::btnNewClick(bool modify) {
    // 1. An action with a content field needs a content.
    if (Shown(txtText) && txtText->toPlainText().trimmed().isEmpty()) {
        ShowInfo(MsgText(0, 56) + QStringLiteral(" \"") + WithoutColon(lblContent->text()) +
                 QStringLiteral("\"."));
        txtText->setFocus();
        return;
    }
    const TFormatSettings& fs = Global().formats;
    // A monthly task on the 29th to 31st: what to do in shorter months.
    if (cbRange->currentIndex() == TaskKind::Monthly && !chkLastDay->isChecked()) {
        const std::optional<QDate> start = ReadDate(dateStartTime, fs);
        if (start && start->isValid() && start->day() >= 29 && !(modify && m_shortMonths))
            m_shortMonths = AskYesNo && AskYesNo(MsgText(18, 30).arg(start->day()), MsgText(0, 0));
    }
    int index = -1;
    if (modify) {
        // 2. Modify keeps the task number (ModifyTask does) and activates the task again.
        index = m_table->CurrentIndex();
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
    m_list->ScrollToRow(m_table->CurrentIndex());
    QueuePass();

    // 5. A new music task needs a song from the music page: say so once.
    if (!modify && m_currentAction == TaskActionPosition(TaskAction::PlayMusic)) {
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
    const int index = m_table->CurrentIndex();
    bool enabled = false;
    if (index >= 0 && index < m_table->RowCount()) {
        const int code = CellInt(*m_table->Rows(index), TaskCol::Action);
        enabled = TaskActionPosition(code) == cbName->currentIndex();
    }
    btnModify->setEnabled(enabled);
}

// --- List ---

void TfrmTimer::ListCellPaint(THyCell* cell) {
    const int row = cell->RowIndex();
    const bool inTable = m_table && row >= 0 && row < m_table->RowCount();
    cell->SetText(inTable ? TaskListText(*m_table->Rows(row), cell->ColIndex(), m_names)
                          : QString());
    const bool selected = inTable && m_list->Model()->IsSelected(row);
    cell->SetColor(SkinColour(selected ? kSkinCurrentBack : kSkinListBack,
                              selected ? QColor(204, 232, 255) : QColor(Qt::white)));
    cell->SetFontColor(SkinColour(selected ? kSkinCurrentText : kSkinListText, QColor(Qt::black)));
    if (inTable && m_check && m_check->IsDamaged(*m_table->Rows(row))) {
        // A row the task check cannot read: its own state text, in red.
        if (cell->ColIndex() == TaskListCol::State) cell->SetText(MsgText(11, 6));
        cell->SetFontColor(QColor(192, 0, 0));
    }
}

void TfrmTimer::ListHeaderClick(THyHeaderButton* button) {
    SetTaskSetting(kSetSortColumn, QString::number(button->Tag()));
    SetTaskSetting(kSetSortFlags, QString::number(SortFlagsAfterHeaderClick(button->ArrowMode())));
    SortTaskTable(*m_table, button->Tag(), button->ArrowMode() == 1, Global().formats);
    m_list->RepaintRow(-1);
}

void TfrmTimer::SortAuto() {
    const int flags = TaskSetting(kSetSortFlags);
    if (!(flags & SortFlagAuto)) return;
    SortTaskTable(*m_table, TaskSetting(kSetSortColumn), flags & SortFlagAscending,
                  Global().formats);
    m_list->RepaintRow(-1);
}

void TfrmTimer::pmTimerPopup() {
    const int index = m_table->CurrentIndex();
    const bool has = index >= 0 && index < m_table->RowCount();
    const int state = has ? CellInt(*m_table->Rows(index), TaskCol::State) : -1;
    const int code = has ? CellInt(*m_table->Rows(index), TaskCol::Action) : -1;
    muDelete->setEnabled(has);
    muCopy->setEnabled(has);
    muPaste->setEnabled(m_copiedTask != nullptr);
    muEnable->setEnabled(has && state == TaskState::Finished);
    muDisable->setEnabled(has && state == TaskState::Active);
    muOpenFolder->setVisible(code == TaskAction::OpenDocument || code == TaskAction::RunProgram);
}

void TfrmTimer::pmMenuPopup() {
    muSortAuto->setChecked(TaskSetting(kSetSortFlags) & SortFlagAuto);
}

void TfrmTimer::muEnableClick() {
    const int index = m_table->CurrentIndex();
    if (!SetCurrentTaskState(*m_table, TaskState::Active)) return;
    // Occurrences from the time it was off are not missed ones.
    try {
        SetFirstCheck(*m_table->Rows(index), m_clock->Now(), Global().formats);
    } catch (const std::exception&) {
        // An unreadable row shows as damaged at the next pass.
    }
    m_list->RepaintRow(index);
    QueuePass();
}

void TfrmTimer::muDisableClick() {
    if (SetCurrentTaskState(*m_table, TaskState::Finished))
        m_list->RepaintRow(m_table->CurrentIndex());
}

void TfrmTimer::muOpenFolderClick() {
    const int index = m_table->CurrentIndex();
    if (index < 0) return;
    const QString path = CellText(*m_table->Rows(index), TaskCol::Content).trimmed();
    if (path.isEmpty() || !QFileInfo(path).absoluteDir().exists()) return;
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
    if (!AskYesNo || !AskYesNo(MsgText(12, 2), MsgText(0, 0))) return;
    muDeleteClick();
}

void TfrmTimer::CopyCurrentTask() {
    const int index = m_table->CurrentIndex();
    if (index < 0 || index >= m_table->RowCount()) return;
    m_copiedTask = std::make_unique<TRow>(nullptr);
    m_copiedTask->CopyFrom(*m_table->Rows(index));
}

void TfrmTimer::PasteTask() {
    if (m_copiedTask) AddCopyOf(*m_copiedTask);
}

void TfrmTimer::muCopyClick() {
    const int index = m_table->CurrentIndex();
    if (index < 0 || index >= m_table->RowCount()) return;
    TRow source(nullptr);
    source.CopyFrom(*m_table->Rows(index));
    // Paste then adds further copies of the same task, as after Ctrl+C.
    CopyCurrentTask();
    AddCopyOf(source);
}

void TfrmTimer::AddCopyOf(const TRow& source) {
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
    flags = muSortAuto->isChecked() ? (flags | SortFlagAuto) : (flags & ~SortFlagAuto);
    SetTaskSetting(kSetSortFlags, QString::number(flags));
    m_list->SetSortIndicator(flags, TaskSetting(kSetSortColumn));
    SortAuto();
}

// --- ITaskActions ---

THyMsgForm* TfrmTimer::ReminderSlot(int slot) const {
    return slot >= 0 && slot < int(m_slots.size()) ? m_slots[size_t(slot)].get() : nullptr;
}

bool TfrmTimer::ReminderShowing(int slot) {
    THyMsgForm* form = ReminderSlot(slot);
    return form && form->Showing();
}

QSize TfrmTimer::ReminderSize(int slot) {
    if (slot < 0 || slot >= int(m_slots.size())) return {};
    auto& form = m_slots[size_t(slot)];
    if (!form) {
        form = std::make_unique<THyMsgForm>();
        form->SetLanguage(Global().languageIndex);
        form->ApplySkin(CurrentSkinSheet());
        form->OnPostCommand = [this](qint64 window, int code, qint64 argument) {
            if (OnPostCommand) OnPostCommand(window, code, argument);
        };
        form->OnSnooze = [this](const QString& content, int minutes) {
            SnoozeReminder(content, minutes);
        };
    }
    return {form->Width(), form->Height()};
}

void TfrmTimer::ShowReminder(int slot, const QPoint& topLeft, const TMsgInfo& info) {
    ReminderSize(slot);
    THyMsgForm* form = ReminderSlot(slot);
    if (!form) return;
    form->Place(topLeft.x(), topLeft.y());
    TRow* settings = TaskSettingsRow();
    const bool notify = !(settings && ReadTaskSettings(settings).notificationsOff);
    form->SetNotifier(!notify ? nullptr
                      : desktopNotifier ? desktopNotifier
                                        : &TDesktopNotifier::Instance());
    form->SetShowing(true);
    form->SendMsgInfo(info);
}

void TfrmTimer::SnoozeReminder(const QString& content, int minutes) {
    const TDateTime at = IncMilliseconds(m_clock->Now(), qint64(minutes) * 60000);
    TRow* settings = TaskSettingsRow();
    const int position = settings ? ReadTaskSettings(settings).windowPosition : 0;
    if (!AddSnoozeTask(*m_table, content, at, Global().formats, position)) return;
    MarkTaskTableCreated(*m_table, m_clock->Now(), Global().formats);
    SortAuto();
    QueuePass();
}

TScreenInfo TfrmTimer::Screen() {
    TScreenInfo info;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        info.width = screen->geometry().width();
        info.height = screen->geometry().height();
        info.workAreaHeight = screen->availableGeometry().bottom() + 1;
        info.available = screen->availableGeometry();
    }
    return info;
}

void TfrmTimer::StartAlarm(int repeats, int intervalMs) {
    if (OnStartAlarm) {
        OnStartAlarm(repeats, intervalMs);
        return;
    }
    if (!m_alarm) {
        m_soundPlayer = std::make_unique<TAlarmSoundPlayer>();
        m_alarmTimer = std::make_unique<TQtAlarmTimer>();
        m_alarm = std::make_unique<TAlarmSound>(*m_soundPlayer, *m_alarmTimer, m_alarmFolder,
                                                TaskSettingsRow());
    }
    m_alarm->Start(repeats, intervalMs);
}

void TfrmTimer::PostCommand(int code, qint64 argument) {
    // Handled after the pass, from the event loop.
    QTimer::singleShot(0, this, [this, code, argument]() {
        if (OnPostCommand) OnPostCommand(Global().mainWindowHandle, code, argument);
    });
}

void TfrmTimer::PlayTaskSong(int category, int songRow, bool onlyOne, int minutes) {
    if (OnPlayTaskSong) OnPlayTaskSong(category, songRow, onlyOne, minutes);
}

bool TfrmTimer::TaskSongMissing(int category, int songRow) {
    return IsTaskSongMissing && IsTaskSongMissing(category, songRow);
}

void TfrmTimer::ReportMissingFile(int, const QString& fileName) {
    if (OnStatusText) OnStatusText(MsgText(12, 0) + fileName);
}

void TfrmTimer::RedrawRow(int row) {
    m_list->RepaintRow(row);
}
