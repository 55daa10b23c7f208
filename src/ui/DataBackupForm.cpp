/*
 * Keeps one backup folder in m_folder, taken from the settings, shown in the edit field and listed
 * by FillList each time it changes. Row 0 of the list is a placeholder: while it (or nothing) is
 * selected only Backup is enabled, and a backup row enables Restore and Delete instead. A backup
 * runs on the GUI thread and repaints through processEvents. A restore reads the trailer, asks for
 * a password when needed, checks the whole file on a worker thread, hands a restore job to the
 * companion program and closes the dialog. Outside calls go through the std::function members set
 * in the constructor, and Global().modalDialog points at the dialog while it is open.
 */
#include "DataBackupForm.h"

#include "BackupTexts.h"
#include "DataBackup.h"
#include "Global.h"
#include "HyDateTime.h"
#include "HyFileUtils.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "PasswordForm.h"
#include "Settings.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// The role under which each item keeps its full file name, apart from the shortened text it
// displays.
constexpr int kFileRole = Qt::UserRole + 1;

} // namespace

TfrmDataBackup::TfrmDataBackup(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmDataBackup"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("数据备份和恢复"));

    lblBackupPath = new QLabel(QStringLiteral("备份文件路径:"), this);
    lblBackupPath->setObjectName(QStringLiteral("lblBackupPath"));
    editBackupFolder = new QLineEdit(this);
    editBackupFolder->setObjectName(QStringLiteral("editBackupFolder"));
    // A typed folder is taken when the typing ends (Enter or leaving the
    // field), and only when it exists: the edit and the folder in use never
    // differ for long.
    lblBackupPath->setBuddy(editBackupFolder);
    btnSelectFolder = new QPushButton(QStringLiteral("..."), this);
    btnSelectFolder->setObjectName(QStringLiteral("btnSelectFolder"));
    // None of the buttons is an auto-default, so Enter in the folder field ends the editing
    // instead of clicking a button.
    btnSelectFolder->setAutoDefault(false);
    btnSelectFolder->setFixedWidth(32);

    lblDataFiles = new QLabel(QStringLiteral("备份文件:"), this);
    lblDataFiles->setObjectName(QStringLiteral("lblDataFiles"));
    sbDeleteFile = new QToolButton(this);
    sbDeleteFile->setObjectName(QStringLiteral("sbDeleteFile"));
    sbDeleteFile->setAutoRaise(true);
    sbDeleteFile->setText(QStringLiteral("删除"));
    sbDeleteFile->setEnabled(false);
    lstDataFile = new QListWidget(this);
    lstDataFile->setObjectName(QStringLiteral("lstDataFile"));
    lstDataFile->setSelectionMode(QAbstractItemView::SingleSelection);
    lblDataFiles->setBuddy(lstDataFile);
    // A fixed-pitch face keeps the sizes after the 35-character names in line.
    QFont mono = lstDataFile->font();
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFamily(QStringLiteral("monospace"));
    lstDataFile->setFont(mono);

    lblMsg = new QLabel(QStringLiteral("正在备份，请稍候..."), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    btnRecover = new QPushButton(QStringLiteral("从备份文件恢复"), this);
    btnRecover->setObjectName(QStringLiteral("btnRecover"));
    btnRecover->setAutoDefault(false);
    btnBackup = new QPushButton(QStringLiteral("开始备份"), this);
    btnBackup->setObjectName(QStringLiteral("btnBackup"));
    btnBackup->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(editBackupFolder, 1);
    folderRow->addWidget(btnSelectFolder);
    grid->addWidget(lblBackupPath, 0, 0, 1, 2);
    grid->addLayout(folderRow, 1, 0, 1, 2);
    grid->addWidget(lblDataFiles, 2, 0);
    grid->addWidget(sbDeleteFile, 2, 1, Qt::AlignRight);
    grid->addWidget(lstDataFile, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblMsg, 1);
    buttons->addWidget(btnRecover);
    buttons->addWidget(btnBackup);
    grid->addLayout(buttons, 4, 0, 1, 2);
    resize(460, 320);

    connect(btnSelectFolder, &QPushButton::clicked, this, [this] { btnSelectFolderClick(); });
    connect(editBackupFolder, &QLineEdit::editingFinished, this,
            [this] { editBackupFolderExit(); });
    connect(btnBackup, &QPushButton::clicked, this, [this] { btnBackupClick(); });
    connect(btnRecover, &QPushButton::clicked, this, [this] { btnRecoverClick(); });
    connect(sbDeleteFile, &QToolButton::clicked, this, [this] { sbDeleteFileClick(); });
    connect(lstDataFile, &QListWidget::currentRowChanged, this,
            [this] { lstDataFileListBoxClick(); });
    // Double-click or Enter on an item starts a backup only while Backup is enabled, that is, on
    // the placeholder row; activating a backup file does nothing.
    connect(lstDataFile, &QListWidget::itemActivated, this, [this] {
        if (btnBackup->isEnabled()) btnBackupClick();
    });

    AskYesNo = [this](const QString& text, const QString& caption) {
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    AskBackupPassword = [](const QString& caption, const QString& expected, const QString& salt) {
        // A cancelled prompt becomes an empty string, which btnRecoverClick treats as "stop".
        const TPasswordAnswer answer = AskPassword(caption, expected, 10, salt);
        return answer.cancelled ? QString() : answer.digest;
    };
    HandOver = [](const TAssistJob& job, QString* error) { return StartAssist(job, error); };
    Today = [] { return QDate::currentDate(); };
    CheckBackup = [](const QString& file, const QString& digest, const TBackupProgress& progress) {
        return CheckBackupFile(file, digest, progress);
    };

    // FormCreate runs last so that the widgets and the default hooks exist before the folder is
    // set and the list is filled.
    FormCreate();
}

// Clears the modal-dialog registration also when the dialog is destroyed without done().
TfrmDataBackup::~TfrmDataBackup() {
    FormClose();
}

void TfrmDataBackup::FormCreate() {
    ApplySkin(this);
    Global().modalDialog = this;
    SetFolder(SettingText(Global(), stBackupFolder));
    lblMsg->clear();
    // The font change applies only to the Chinese language on Windows major version 6 or later;
    // other setups keep the default font.
    if (Global().languageIndex == HyLanguageChinese && WindowsMajorVersion() >= 6) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(9);
        setFont(font);
        btnRecover->setFont(font);
        btnBackup->setFont(font);
    }
    // The message-table texts replace the captions set in the constructor, so the dialog follows
    // the chosen language.
    setWindowTitle(MsgText(1, 45));
    lblBackupPath->setText(MsgText(1, 46, true));
    lblDataFiles->setText(MsgText(1, 47, true));
    sbDeleteFile->setText(MsgText(0, 9));
    btnRecover->setText(MsgText(1, 49));
    btnBackup->setText(MsgText(1, 48));
    // Names for screen readers: the labels' texts without the colon.
    editBackupFolder->setAccessibleName(MsgText(1, 46));
    lstDataFile->setAccessibleName(MsgText(1, 47));
    btnSelectFolder->setAccessibleName(MsgText(0, 31));
    btnSelectFolder->setToolTip(MsgText(0, 31));
    sbDeleteFile->setAccessibleName(MsgText(0, 9));
    lblMsg->setAccessibleName(MsgText(1, 50));
    FillList();
}

void TfrmDataBackup::FormClose() {
    // The pointer is cleared only while it still refers to this dialog, so a second call from
    // done() and then the destructor does nothing.
    if (Global().modalDialog == this) Global().modalDialog = nullptr;
}

void TfrmDataBackup::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TfrmDataBackup::SetFolder(const QString& folder) {
    m_folder = folder;
    // Older settings may hold a Windows path with a trailing "\".
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/')) m_folder += u'/';
    editBackupFolder->setText(m_folder);
}

QString TfrmDataBackup::ItemFile(int index) const {
    // Index 0 (the placeholder) and out-of-range indexes give an empty string, which every caller
    // treats as nothing to do.
    if (index < 1 || index >= lstDataFile->count()) return {};
    // The file name rides with the item: the shown name is cut at 35
    // characters, which a longer name would not survive.
    return m_folder + lstDataFile->item(index)->data(kFileRole).toString();
}

void TfrmDataBackup::FillList() {
    // The row is remembered before clear() so a refill keeps the selection, clamped to the new
    // last row. For example, deleting the backup at row 3 of 4 rows leaves 3 rows, and row 2 is
    // selected. On the first fill the row is -1, so row 0 is chosen.
    const int remembered = lstDataFile->currentRow();
    lstDataFile->clear();
    lstDataFile->addItem(MsgText(1, 51));
    QStringList names;
    if (!m_folder.isEmpty()) {
        // Only ".bak" files whose names contain the program key followed by "_Data" are listed; if
        // ListFiles fails, the list is empty.
        const QString key = Global().programKey + QStringLiteral("_Data");
        for (const QString& name :
             ListFiles(m_folder, QStringLiteral("bak")).value_or(QStringList()))
            if (name.contains(key)) names << name;
    }
    // The names are sorted case-insensitively ascending and then inserted in reverse, so the list
    // shows them in descending order below the placeholder.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        // The displayed text is the name fitted to NameWidth, then the file size in "( )"; the
        // real name is stored under kFileRole for ItemFile.
        auto* item = new QListWidgetItem(FitText(*it, NameWidth) + QStringLiteral("( ") +
                                         SizeText(FileSize(m_folder + *it)) + QStringLiteral(" )"));
        item->setData(kFileRole, *it);
        lstDataFile->addItem(item);
    }
    if (remembered < 0)
        lstDataFile->setCurrentRow(0);
    else
        lstDataFile->setCurrentRow(std::min(remembered, lstDataFile->count() - 1));
    UpdateButtons();
}

void TfrmDataBackup::UpdateButtons() {
    // Row 0 and no selection (-1) both count as "no backup chosen", which enables Backup and
    // disables Restore and Delete.
    const bool backupSelected = lstDataFile->currentRow() >= 1;
    btnRecover->setEnabled(backupSelected);
    sbDeleteFile->setEnabled(backupSelected);
    btnBackup->setEnabled(!backupSelected);
}

void TfrmDataBackup::lstDataFileListBoxClick() {
    UpdateButtons();
}

void TfrmDataBackup::editBackupFolderExit() {
    // Example: " ~/bak/ " is trimmed and cleaned to "~/bak", then becomes the home path plus
    // "/bak". An empty or "." entry simply shows the folder in use again.
    QString typed = QDir::cleanPath(editBackupFolder->text().trimmed());
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    if (typed.isEmpty() || typed == QLatin1String(".")) {
        editBackupFolder->setText(m_folder);
        return;
    }
    // After cleanPath only the root keeps a trailing "/", so one is added to compare with
    // m_folder: "/home/u/bak" matches "/home/u/bak/".
    const QString folder = typed.endsWith(u'/') ? typed : typed + u'/';
    if (folder == m_folder) {
        editBackupFolder->setText(m_folder);
        return;
    }
    // Relative paths are refused just like missing folders, so m_folder is always absolute when it
    // comes from typing.
    if (!QDir::isAbsolutePath(typed) || !QFileInfo(typed).isDir()) {
        // The field shows the folder in use again before the box takes the
        // focus, which would end the editing a second time.
        editBackupFolder->setText(m_folder);
        InformationBox(BackupText(btFolderMissing).arg(QDir::toNativeSeparators(typed)));
        return;
    }
    SetFolder(typed);
    // An accepted folder is saved to the settings at once and the list is reloaded from it.
    SetSetting(Global(), stBackupFolder, m_folder);
    FillList();
}

void TfrmDataBackup::btnSelectFolderClick() {
    // An empty result means the chooser was cancelled, so the folder, the setting and the list
    // stay as they were.
    const QString folder = ChooseFolder(MsgText(0, 31, true), m_folder);
    if (folder.isEmpty()) return;
    SetFolder(folder);
    SetSetting(Global(), stBackupFolder, m_folder);
    FillList();
}

void TfrmDataBackup::btnBackupClick() {
    if (m_folder.isEmpty()) {
        InformationBox(MsgText(1, 52));
        return;
    }
    if (!QFileInfo(m_folder).isDir()) {
        InformationBox(MsgText(1, 54));
        return;
    }
    // The cursor, message and disabled button are shown through processEvents before the long
    // work. SaveMainState then writes the current tables so that the files being packed are up to
    // date.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lblMsg->setText(MsgText(1, 50));
    btnBackup->setEnabled(false);
    QCoreApplication::processEvents();
    if (SaveMainState) SaveMainState();

    const TGlobal& g = Global();
    const QString waiting = MsgText(1, 50);
    // Long backups: the label counts up and the window keeps painting; input
    // waits until the file is written.
    const TBackupProgress progress = [this, waiting](qint64 done, qint64 total) {
        // Example: 30 of 120 bytes shows the waiting text plus " 25%". A total of 0 shows the text
        // alone, which avoids a division by zero.
        lblMsg->setText(total > 0 ? waiting + QStringLiteral(" %1%").arg(done * 100 / total)
                                  : waiting);
        // User input is left queued, so clicks during the write cannot start a second backup or
        // close the dialog. Returning true never asks the backup to stop.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    };
    const TBackupWriteResult r = BackupDataFolder(
        m_folder, g.dataFolder, g.programKey, g.backupFolders, g.dataFileKey, Today(), progress);

    // The controls are restored and the list refilled whatever the result, so a newly written file
    // appears before the message box.
    lblMsg->clear();
    btnBackup->setEnabled(true);
    QApplication::restoreOverrideCursor();
    FillList();
    if (!r.ok) {
        InformationBox(BackupText(btBackupFailed).arg(r.error));
        return;
    }
    // The last-backup date is stored only after a successful backup, as today's date at midnight
    // formatted with the program's formats.
    SetSetting(
        Global(), stLastBackup,
        DateToStr(EncodeDateTime(Today().year(), Today().month(), Today().day()), g.formats));
    InformationBox(MsgText(1, 53) + QStringLiteral("\n\n") + MsgText(0, 29, true) + u' ' +
                   QDir::toNativeSeparators(r.path));
}

void TfrmDataBackup::btnRecoverClick() {
    const QString file = ItemFile(lstDataFile->currentRow());
    if (file.isEmpty()) return;
    // A missing AskYesNo counts as "No", so nothing is restored without a confirmation.
    if (!AskYesNo || !AskYesNo(MsgText(1, 80) + QStringLiteral(" \"") + file +
                                   QStringLiteral("\" ") + MsgText(1, 81),
                               MsgText(0, 0)))
        return;

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        InformationBox(MsgText(1, 82));
        return;
    }
    // Only the trailer is read here; the file is closed before the background check opens it
    // again.
    const TBackupReadResult trailer = ReadBackupTrailer(in);
    in.close();
    if (!trailer.ok) {
        InformationBox(MsgText(1, 82) + QStringLiteral("\n\n") + trailer.error);
        return;
    }
    QString digest;
    // Only password-protected backups ask for a password, and a cancelled prompt stops the
    // restore; other backups pass an empty digest on.
    if (trailer.info.kind == kBackupKindPassword) {
        digest = AskBackupPassword ? AskBackupPassword(MsgText(1, 83), trailer.info.passwordCheck,
                                                       trailer.info.salt)
                                   : QString();
        if (digest.isEmpty()) return;
    }
    // The whole file is checked before the program ends for it: a damaged
    // backup is refused here, with the data untouched and the program open.
    const TBackupReadResult check = CheckInBackground(file, digest);
    if (!check.ok) {
        // A check cancelled by the user ends silently; any other failure is reported with its
        // reason.
        if (check.error != BackupText(btCancelled))
            InformationBox(MsgText(1, 82) + QStringLiteral("\n\n") + check.error);
        return;
    }
    // A backup without the tasks and without the settings (one written from
    // an empty data folder) would leave the program with neither.
    const bool holdsData = std::any_of(
        check.info.items.begin(), check.info.items.end(), [](const TBackupItem& item) {
            // Only files at the backup's top level count, and their names are compared without
            // regard to case.
            return item.folder.isEmpty() &&
                   (item.name.compare(QLatin1String("Config.db"), Qt::CaseInsensitive) == 0 ||
                    item.name.compare(QLatin1String("Timers.dat"), Qt::CaseInsensitive) == 0);
        });
    if (!holdsData &&
        (!AskYesNo ||
         !AskYesNo(BackupText(btNoTasksNorSettings).arg(QDir::toNativeSeparators(file)),
                   MsgText(0, 0))))
        return;

    TAssistJob job;
    job.code = kAssistJobRestore;
    job.text1 = MsgText(1, 84);
    job.text2 = MsgText(0, 52);
    job.flag = true;
    job.number = 6;
    // text3 to text5 carry the backup file, the data folder it restores into and the password
    // digest, which is empty for unprotected backups.
    job.text3 = file;
    job.text4 = Global().dataFolder;
    job.text5 = digest;
    // The program ends only once the companion program has the job.
    QString reason;
    if (!HandOver || !HandOver(job, &reason)) {
        InformationBox(BackupText(btRestoreFailed).arg(reason));
        return;
    }
    // The dialog closes only after the handover succeeds; on failure it stays open and shows the
    // reason.
    accept();
}

TBackupReadResult TfrmDataBackup::CheckInBackground(const QString& file, const QString& digest) {
    // The worker and the dialog share these through shared_ptr, so they stay alive on both sides.
    // The cancel flag is also stored in m_cancelCheck so that reject() can set it.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<qint64>>(0);
    auto total = std::make_shared<std::atomic<qint64>>(0);
    auto result = std::make_shared<TBackupReadResult>();
    // CheckBackup is copied into the thread's lambda, so replacing the member does not affect a
    // running check. The progress callback publishes the counts and returns false once cancel is
    // set, which is how the check learns to stop.
    QThread* worker = QThread::create([=, check = CheckBackup] {
        *result = check(file, digest, [=](qint64 d, qint64 t) {
            done->store(d);
            total->store(t);
            return !cancel->load();
        });
    });

    m_checking = true;
    m_cancelCheck = cancel;
    const std::initializer_list<QWidget*> controls{editBackupFolder, btnSelectFolder, lstDataFile,
                                                   sbDeleteFile,     btnRecover,      btnBackup};
    // All six controls are disabled for the check. Afterwards only the first three are re-enabled
    // directly, and the rest follow the selection through UpdateButtons.
    for (QWidget* w : controls) w->setEnabled(false);
    // The GUI thread reads the atomics on every 100 ms tick. For example, 512 of 2048 shows 25%,
    // and a total of 0 shows 0%.
    const auto showProgress = [this, done, total] {
        const qint64 t = total->load();
        lblMsg->setText(
            BackupText(btCheckingPercent).arg(t > 0 ? int(done->load() * 100 / t) : 0));
    };
    showProgress();
    QTimer ticker;
    ticker.setInterval(100);
    connect(&ticker, &QTimer::timeout, this, showProgress);
    ticker.start();
    QApplication::setOverrideCursor(Qt::BusyCursor);

    // The local event loop keeps painting and still accepts Esc and the close button (which reach
    // reject()) until the worker's finished signal quits it.
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // The loop also ends when the application quits: the check stops then.
    if (!worker->isFinished()) cancel->store(true);
    // The thread must have ended before it is deleted; after wait() the worker's write to *result
    // is complete and can be read.
    worker->wait();
    delete worker;

    QApplication::restoreOverrideCursor();
    ticker.stop();
    m_checking = false;
    m_cancelCheck.reset();
    lblMsg->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{editBackupFolder, btnSelectFolder, lstDataFile})
        w->setEnabled(true);
    UpdateButtons();
    return *result;
}

void TfrmDataBackup::reject() {
    if (m_checking) {
        // During a check, closing only sets the cancel flag and the dialog stays open; the check
        // then ends with the cancelled error, which btnRecoverClick does not report.
        if (m_cancelCheck) m_cancelCheck->store(true);
        return;
    }
    QDialog::reject();
}

void TfrmDataBackup::sbDeleteFileClick() {
    const QString file = ItemFile(lstDataFile->currentRow());
    if (file.isEmpty()) return;
    // A backup may be the only copy of old data: it goes only when confirmed.
    if (!AskYesNo ||
        !AskYesNo(BackupText(btDeleteQuestion).arg(QDir::toNativeSeparators(file)), MsgText(0, 0)))
        return;
    // The list is refilled whether or not the removal succeeded, so it matches what is on disk.
    if (!QFile::remove(file)) InformationBox(BackupText(btDeleteFailed).arg(file));
    FillList();
}
