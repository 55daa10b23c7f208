#pragma once
// The alarm-sound dialog ("选择声音"): the WAV files of the alarm-sound
// folder with the current alarm selected, a preview of the clicked sound,
// adding and deleting sound files, and the number of plays. OK stores the
// chosen file and the count in task settings 0 and 1; Cancel stores nothing.
// The options dialog creates it for one modal showing.

#include <QDialog>

#include <functional>
#include <memory>

class ISoundPlayer;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

class TfrmTimerWave : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignClientWidth = 266;
    static constexpr int DesignClientHeight = 242;

    // `preview` plays the clicked sounds (not owned); null plays them
    // through the GStreamer player.
    explicit TfrmTimerWave(QWidget* parent = nullptr, ISoundPlayer* preview = nullptr);
    ~TfrmTimerWave() override;

    QGroupBox* gbSoundFile = nullptr;
    QListWidget* lstTimerWave = nullptr;
    QLabel* lblTimes = nullptr;
    QSpinBox* seCycleCount = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAddSoundFiles = nullptr;
    QPushButton* btnDeleteSoundFile = nullptr;

    // The alarm-sound folder (data folder + "Media/Timer/"), with a trailing "/".
    const QString& Folder() const { return m_folder; }
    void SetFolder(const QString& folder) { m_folder = folder; }

    // The open dialog of the add button: the chosen WAV files, none when
    // cancelled. Replaceable (tests).
    std::function<QStringList(QWidget* owner, const QString& folder)> ChooseFiles;
    // The yes/no question of the delete button ("No" as default); true for
    // yes. Replaceable (tests).
    std::function<bool(QWidget* owner, const QString& caption, const QString& text)> AskYesNo;

    // Skin, modal dialog handle, folder, fonts and texts.
    void FormCreate();
    // Fills the list, selects the alarm, sets the count, previews the alarm.
    void FormShow();
    // Clears the modal dialog handle.
    void FormClose();
    // Plays the selected sound; a new click cuts the previous one short.
    void lstTimerWaveListBoxClick();
    void btnAddSoundFilesClick();
    // Deletes the selected file after asking, never the last one; a deleted
    // alarm moves to the item selected afterwards.
    void btnDeleteSoundFileClick();
    // Stores the selection and the count and closes; nothing without a selection.
    void btnOkClick();
    void btnCancelClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Step 1 of showing: the folder's WAV files, the alarm selected.
    void FillList();

    QString m_folder;
    std::unique_ptr<ISoundPlayer> m_ownPlayer;
    ISoundPlayer* m_preview;
    bool m_filling = false; // the list changes by program, not by the user
    int m_rowAtPress = -1;
};
