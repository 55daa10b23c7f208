#pragma once
// The backup dialog: packs the data files into a backup file in a folder the
// user chooses, lists the backups found there, deletes them and hands a
// restore to the companion program.

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>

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
    // Hands the job to the companion program; false when it could not.
    std::function<bool(const TAssistJob& job)> HandOver;
    // Today's date (backup name, setting 16).
    std::function<QDate()> Today;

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

private:
    void SetFolder(const QString& folder);
    QString m_folder; // with a trailing "/"
};
