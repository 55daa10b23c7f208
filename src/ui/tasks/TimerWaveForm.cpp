/*
 * Implements the alarm-sound dialog. The constructor lays out fixed-geometry widgets and wires
 * them, then FormCreate applies the skin, registers the dialog as the modal one, sets the alarm
 * folder and loads the texts. Each non-spontaneous show runs FormShow, which refills the list from
 * the folder, selects the file named in task setting 0, loads the count from setting 1 and
 * previews the selection. m_filling suppresses previews while the code itself changes the list,
 * and the viewport event filter records the row at each press so that clicking the already
 * selected item still plays it. done stops the preview and releases the modal handle however the
 * dialog closes.
 */
#include "TimerWaveForm.h"

#include "AlarmPlayerForm.h"
#include "AlarmSound.h"
#include "Global.h"
#include "HyAccessibility.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "Settings.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QStringList ChooseWavFiles(QWidget* owner, const QString& folder) {
    // The dialog starts in the alarm folder, among the sounds there are.
    return QFileDialog::getOpenFileNames(owner, QString(), folder, QStringLiteral("*.wav"));
}

bool AskYesNoBox(QWidget* owner, const QString& caption, const QString& text) {
    return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

TfrmTimerWave::TfrmTimerWave(QWidget* parent, ISoundPlayer* preview)
    : QDialog(parent), m_preview(preview) {
    // Without an injected player the dialog owns one in m_ownPlayer. m_preview is never null
    // afterwards.
    if (!m_preview) {
        m_ownPlayer = std::make_unique<TAlarmSoundPlayer>();
        m_preview = m_ownPlayer.get();
    }
    // Defaults for the replaceable file dialog and question box.
    ChooseFiles = ChooseWavFiles;
    AskYesNo = AskYesNoBox;

    setObjectName(QStringLiteral("frmTimerWave"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont design(QStringLiteral("Tahoma"));
    design.setPixelSize(12);
    setFont(design);
    setFixedSize(DesignClientWidth, DesignClientHeight);
    setWindowTitle(QStringLiteral("选择声音"));

    gbSoundFile = new QGroupBox(QStringLiteral("声音文件"), this);
    gbSoundFile->setObjectName(QStringLiteral("gbSoundFile"));
    gbSoundFile->setGeometry(8, 6, 250, 170);
    lstTimerWave = new QListWidget(gbSoundFile);
    lstTimerWave->setObjectName(QStringLiteral("lstTimerWave"));
    lstTimerWave->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* box = new QVBoxLayout(gbSoundFile);
    box->setContentsMargins(6, 4, 6, 6);
    box->addWidget(lstTimerWave);

    lblTimes = new QLabel(QStringLiteral("重复次数"), this);
    lblTimes->setObjectName(QStringLiteral("lblTimes"));
    lblTimes->setGeometry(8, 184, 92, 22);
    lblTimes->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    seCycleCount = new QSpinBox(this);
    seCycleCount->setObjectName(QStringLiteral("seCycleCount"));
    seCycleCount->setGeometry(100, 184, 44, 22);
    seCycleCount->setRange(1, 9);
    seCycleCount->setSingleStep(1);
    // The range 1 to 9 bounds the stored play count. The value 2 is replaced by task setting 1 at
    // each show.
    seCycleCount->setValue(2);

    btnAddSoundFiles = new QPushButton(QStringLiteral("添加"), this);
    btnAddSoundFiles->setObjectName(QStringLiteral("btnAddSoundFiles"));
    btnAddSoundFiles->setGeometry(148, 183, 54, 24);
    btnDeleteSoundFile = new QPushButton(QStringLiteral("删除"), this);
    btnDeleteSoundFile->setObjectName(QStringLiteral("btnDeleteSoundFile"));
    btnDeleteSoundFile->setGeometry(206, 183, 52, 24);
    btnOk = new QPushButton(QStringLiteral("确 定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(116, 212, 70, 24);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取 消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(188, 212, 70, 24);
    // The design's buttons are narrow: keep the skin's look but not its
    // wide padding, so that "Delete" and "Cancel" fit.
    for (QPushButton* b : {btnAddSoundFiles, btnDeleteSoundFile, btnOk, btnCancel})
        b->setStyleSheet(QStringLiteral("padding: 2px 4px;"));

    // A press on the selected item changes nothing but still previews it; a
    // press elsewhere previews through the row change.
    lstTimerWave->viewport()->installEventFilter(this);
    // Previews whenever the user moves the selection. Programmatic moves set m_filling and play
    // nothing.
    connect(lstTimerWave, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling) lstTimerWaveListBoxClick();
    });
    connect(lstTimerWave, &QListWidget::itemClicked, this, [this] {
        // For example, if row 2 is current and row 2 is pressed, the row does not change and this
        // plays it. If row 4 is pressed, the row change has already played it, and 4 ≠ 2 avoids a
        // second play.
        if (lstTimerWave->currentRow() == m_rowAtPress) lstTimerWaveListBoxClick();
    });
    connect(btnAddSoundFiles, &QPushButton::clicked, this, [this] { btnAddSoundFilesClick(); });
    connect(btnDeleteSoundFile, &QPushButton::clicked, this, [this] { btnDeleteSoundFileClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    FormCreate();
}

TfrmTimerWave::~TfrmTimerWave() {
    FormClose();
}

void TfrmTimerWave::FormCreate() {
    ApplySkin(this);
    TGlobal& g = Global();
    // Registered here and cleared by FormClose, from done or the destructor.
    g.modalDialog = this;
    m_folder = g.dataFolder + QStringLiteral("Media/Timer/");
    // Normally the task page has seeded the folder already.
    EnsureAlarmFolder(g.programFolder, m_folder);
    // The Chinese font is applied to each widget as well as the dialog, so that widgets with their
    // own font also change.
    if (g.languageIndex == HyLanguageChinese && WindowsMajorVersion() >= 6) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(9);
        setFont(font);
        for (QWidget* w : std::initializer_list<QWidget*>{
                 gbSoundFile, lstTimerWave, btnOk, btnCancel, btnAddSoundFiles, btnDeleteSoundFile})
            w->setFont(font);
    }
    // These texts replace the constructor's fixed captions in the current language.
    setWindowTitle(MsgText(6, 60));
    gbSoundFile->setTitle(MsgText(6, 61));
    lblTimes->setText(MsgText(6, 62, true));
    btnOk->setText(MsgText(0, 6));
    btnCancel->setText(MsgText(0, 7));
    btnAddSoundFiles->setText(MsgText(0, 26));
    btnDeleteSoundFile->setText(MsgText(0, 9));
    NameByLabel(lblTimes, seCycleCount);
    // The list has no label of its own, so it takes the group box title as its name.
    lstTimerWave->setAccessibleName(gbSoundFile->title());
}

void TfrmTimerWave::FillList() {
    m_filling = true;
    lstTimerWave->clear();
    lstTimerWave->addItems(AlarmSoundNames(m_folder));
    // Exact, case-sensitive: "Alarm.wav" is not the alarm "alarm.wav".
    const QString alarm = TaskSettingText(Global(), 0);
    const QList<QListWidgetItem*> found =
        lstTimerWave->findItems(alarm, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // If the alarm is not in the folder, the current row is -1 and the selection is cleared. OK
    // and the preview then do nothing until the user picks an item.
    lstTimerWave->setCurrentRow(found.isEmpty() ? -1 : lstTimerWave->row(found.first()));
    if (found.isEmpty()) lstTimerWave->clearSelection();
    m_filling = false;
}

void TfrmTimerWave::FormShow() {
    FillList();
    seCycleCount->setValue(TaskSettingInteger(Global(), 1));
    // Plays the current alarm at show, when one was found.
    lstTimerWaveListBoxClick();
}

void TfrmTimerWave::FormClose() {
    // Clears the handle only while it still points here, so another registered dialog is kept.
    if (Global().modalDialog == this) Global().modalDialog = nullptr;
}

void TfrmTimerWave::lstTimerWaveListBoxClick() {
    QListWidgetItem* item = lstTimerWave->currentItem();
    // A current item is not necessarily selected; only a selected one plays.
    if (!item || !item->isSelected()) return;
    m_preview->Play(m_folder + item->text());
}

void TfrmTimerWave::btnAddSoundFilesClick() {
    const QStringList files = ChooseFiles ? ChooseFiles(this, m_folder) : QStringList();
    if (files.isEmpty()) return;
    // Let the closed file dialog repaint what it covered before the copy.
    QCoreApplication::processEvents();
    // mkpath recreates the folder if it disappeared, so the copy has a destination.
    QDir().mkpath(m_folder);
    AddAlarmSounds(m_folder, files);
    // The refill selects the alarm from setting 0 again, not the added files.
    FillList();
}

void TfrmTimerWave::btnDeleteSoundFileClick() {
    // The folder always keeps at least one sound: with one item or none, the button does nothing.
    if (lstTimerWave->count() <= 1) return;
    const int row = lstTimerWave->currentRow();
    QListWidgetItem* item = lstTimerWave->currentItem();
    if (row < 0 || !item || !item->isSelected()) return;
    const QString name = item->text();
    const QString question = MsgText(6, 63) + name + QStringLiteral("\"?");
    if (!AskYesNo || !AskYesNo(this, MsgText(0, 0), question)) return;

    // Checked before the file goes, while the name can still be compared with the setting.
    const bool wasAlarm = name == TaskSettingText(Global(), 0);
    const QString file = m_folder + name;
    QFile::remove(file);
    // A file that could not be deleted stays listed: the list shows the folder.
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) return;
    // Removal and reselection run under m_filling, so they play nothing.
    m_filling = true;
    delete lstTimerWave->takeItem(row);
    const int next = SelectionAfterRemoval(row, lstTimerWave->count());
    lstTimerWave->setCurrentRow(next);
    m_filling = false;
    // A deleted alarm is replaced at once in setting 0 by the newly selected file. With no item
    // selected, the setting is left unchanged.
    if (wasAlarm && next >= 0) SetTaskSetting(Global(), 0, lstTimerWave->item(next)->text());
}

void TfrmTimerWave::btnOkClick() {
    QListWidgetItem* item = lstTimerWave->currentItem();
    // Without a selection the dialog stays open and nothing is stored.
    if (!item || !item->isSelected()) return;
    SetTaskSetting(Global(), 0, item->text());
    SetTaskSetting(Global(), 1, QString::number(seCycleCount->value()));
    accept();
}

void TfrmTimerWave::btnCancelClick() {
    reject();
}

void TfrmTimerWave::done(int result) {
    // done runs for OK, Cancel and Escape alike, so the handle is released and the preview stopped
    // on every close.
    FormClose();
    m_preview->Stop();
    QDialog::done(result);
}

void TfrmTimerWave::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window.
    // Only a show by the program refills the list and resets the count.
    if (!event->spontaneous()) FormShow();
}

bool TfrmTimerWave::eventFilter(QObject* watched, QEvent* event) {
    // Only records the row; the event still goes on to the list.
    if (watched == lstTimerWave->viewport() && event->type() == QEvent::MouseButtonPress)
        m_rowAtPress = lstTimerWave->currentRow();
    return QDialog::eventFilter(watched, event);
}
