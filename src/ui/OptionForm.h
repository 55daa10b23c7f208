#pragma once
// The options dialog ("软件设置"): start with the session (an XDG autostart
// entry that passes "ss"), start minimised, keep the window's layout,
// translucency of the main window (applied at once), and on the second tab
// the reminders: the alarm sound (through the sound dialog), the font size,
// the window position and closing reminders automatically. Changes are
// written to the settings table as they are made; closing writes the rest
// and saves the file.
//
// Opening the dialog never touches the autostart entry or the main window:
// while the controls are filled, the handlers only update the controls that
// depend on them.

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

// What the options dialog and the colour editor need of the main window.
class IOptionHost {
public:
    virtual ~IOptionHost() = default;
    // Switches the main window's translucency now: `alpha` (0..255) when
    // `on`, opaque otherwise.
    virtual void ApplyAlphaBlend(bool on, int alpha) = 0;
    // Repaints the main window and both pages in the language's fonts and
    // the current skin's colours.
    virtual void ApplyFontsAndColours() = 0;
    // Row of the current skin in the skins table, -1 when none.
    virtual int SkinRow() const = 0;
};

// IOptionHost over three functions, for the main window to fill with lambdas.
struct TOptionHostFunctions : IOptionHost {
    std::function<void(bool on, int alpha)> alphaBlend;
    std::function<void()> fontsAndColours;
    std::function<int()> skinRow;

    void ApplyAlphaBlend(bool on, int alpha) override {
        if (alphaBlend) alphaBlend(on, alpha);
    }
    void ApplyFontsAndColours() override {
        if (fontsAndColours) fontsAndColours();
    }
    int SkinRow() const override { return skinRow ? skinRow() : -1; }
};

class TfrmOption : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignClientWidth = 587;
    static constexpr int DesignClientHeight = 391;

    explicit TfrmOption(IOptionHost& host, QWidget* parent = nullptr);
    ~TfrmOption() override;

    QTabWidget* pgOptions = nullptr;
    QWidget* tabGeneral = nullptr;
    QWidget* tabTimers = nullptr;
    // General tab.
    QCheckBox* chkAutoRun = nullptr;
    QCheckBox* chkAutoRunMinimize = nullptr;
    QCheckBox* chkSaveLayout = nullptr;
    QCheckBox* chkUseTransForm = nullptr;
    QSlider* trbTransForm = nullptr;
    // Timer tab.
    QLabel* lblRemindVoice = nullptr;
    QLineEdit* editRemindVoice = nullptr;
    QPushButton* btnRemindVoice = nullptr;
    QLabel* lblFontSizeMessage = nullptr;
    QComboBox* cbFontSizeMessage = nullptr;
    QGroupBox* rgWindowPosition = nullptr;
    QRadioButton* rbPosition[3] = {}; // bottom left, centre, bottom right
    QButtonGroup* rgWindowPositionButtons = nullptr;
    QCheckBox* chkAutoCloseMessage = nullptr;
    // Reminders also as desktop notifications (on by default).
    QCheckBox* chkDesktopNotify = nullptr;
    QLabel* lblAfter = nullptr;
    QComboBox* cbAfter = nullptr;
    QLabel* lblSeconds = nullptr;
    QPushButton* btnClose = nullptr;

    // The autostart entry this dialog creates and removes.
    QString ShortcutFile() const;
    // True while FormShow fills the controls.
    bool Loading() const { return m_loading; }

    // Opens the alarm-sound dialog modally, owned by this dialog.
    // Replaceable (tests).
    std::function<void(QWidget* owner)> ShowSoundDialog;

    // Skin, modal dialog handle, autostart folder, texts and fonts.
    void FormCreate();
    // Fills every control from the settings, with the loading flag set.
    void FormShow();
    // Writes settings 5, 7 and 63 and saves the settings file.
    void FormClose();

    void chkAutoRunClick();
    void chkUseTransFormClick();
    void trbTransFormChange();
    void btnRemindVoiceClick();
    void cbFontSizeMessageChange();
    void rgWindowPositionClick();
    void chkAutoCloseMessageClick();
    void chkDesktopNotifyClick();
    void cbAfterChange();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();

    IOptionHost& m_host;
    bool m_loading = false;
    bool m_closed = false;
    QString m_productTitle;
};

// True when the colour editor opens in place of the options dialog: Shift
// held and "LangEditor" present in the program folder.
bool UseColourEditor(bool shiftDown, const QString& programFolder);

// The main menu's 软件设置: the options dialog, or with Shift held (and the
// editor unlocked) the skin colour editor, shown modally and freed.
void ShowOptionsDialog(IOptionHost& host, QWidget* owner);
