#pragma once
// The backup dialog: packs the data files into a backup file in a folder the
// user chooses, lists the backups found there, deletes them and hands a
// restore to the companion program.

#include "DataBackup.h"

#include <QDate>
#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
struct TAssistJob;

class TfrmDataBackup : public QDialog {
public:
    // Width of a backup's name in the list, before its size.
    static constexpr int NameWidth = 35;

    explicit TfrmDataBackup(QWidget* parent = nullptr);
    ~TfrmDataBackup() override;

    QLabel* lblBackupPath = nullptr;
    QLineEdit* editBackupFolder = nullptr;
    QPushButton* btnSelectFolder = nullptr;
    QLabel* lblDataFiles = nullptr;
    QToolButton* sbDeleteFile = nullptr;
    QListWidget* lstDataFile = nullptr;
    QLabel* lblMsg = nullptr;
    QPushButton* btnRecover = nullptr;
    QPushButton* btnBackup = nullptr;

    // --- What the dialog asks of its surroundings (tests replace them) ---

    // The main window writes its changed tables and the settings.
    std::function<void()> SaveMainState;
    // Yes/No question with "No" as default.
    std::function<bool(const QString& text, const QString& caption)> AskYesNo;
    // The password prompt: the digest, or empty when cancelled.
    std::function<QString(const QString& caption, const QString& expected, const QString& salt)>
        AskBackupPassword;
    // Hands the job to the companion program; false, with the reason in
    // `error`, when it did not take the job up.
    std::function<bool(const TAssistJob& job, QString* error)> HandOver;
    // Today's date (backup name, setting 16).
    std::function<QDate()> Today;
    // The whole-file check of a restore; runs on a worker thread.
    std::function<TBackupReadResult(const QString& file, const QString& digest,
                                    const TBackupProgress& progress)>
        CheckBackup;

    QString BackupFolder() const { return m_folder; }
    // The backup file of list item `index`; empty for the placeholder.
    QString ItemFile(int index) const;

    void FormCreate();
    void FormClose();
    // A folder typed into the field: taken when it exists, else refused with
    // a message and the field shows the folder in use again.
    void editBackupFolderExit();
    void btnSelectFolderClick();
    void btnBackupClick();
    void btnRecoverClick();
    void sbDeleteFileClick();
    void lstDataFileListBoxClick();
    void FillList();
    void UpdateButtons();

    void done(int result) override;
    // While a backup is being checked, closing the dialog (Esc, the close
    // button) cancels the check instead.
    void reject() override;

    // True while the whole-file check of a restore runs.
    bool Checking() const { return m_checking; }

private:
    void SetFolder(const QString& folder);
    // Checks the whole backup on a worker thread; the dialog keeps painting
    // and shows the progress, its controls wait. Cancelled by reject().
    TBackupReadResult CheckInBackground(const QString& file, const QString& digest);

    QString m_folder; // with a trailing "/"
    bool m_checking = false;
    std::shared_ptr<std::atomic<bool>> m_cancelCheck;
};
