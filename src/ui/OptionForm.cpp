/*
 * Builds the options dialog's two tabs by hand at fixed pixel positions. FormCreate then applies
 * the skin, translated captions and accessible names, and each non-spontaneous show runs FormShow
 * to load the controls from the settings table. While m_loading is set, the handlers only show,
 * hide or enable dependent controls; afterwards each change is written to the settings at once or
 * passed to the host. Closing through done runs FormClose a single time, which writes the
 * remaining values and saves the file. Global().modalDialog points at the dialog from FormCreate
 * until it closes or is destroyed.
 */
#include "OptionForm.h"

#include "CommonForm.h"
#include "Global.h"
#include "HyAccessibility.h"
#include "HyDataTable.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "ProgramCommand.h"
#include "Settings.h"
#include "TimerWaveForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>

namespace {

// Slider range for the window alpha. FormShow clamps stored values that fall outside it.
constexpr int kAlphaMin = 101;
constexpr int kAlphaMax = 255;

// Task settings this dialog edits.
constexpr int kTaskAlarmFile = 0;
constexpr int kTaskWindowPosition = 5;
constexpr int kTaskAutoClose = 10;
constexpr int kTaskFontSize = 11;
constexpr int kTaskNotificationsOff = 13;

// Bits of task setting 5.
constexpr int kPositionBottomLeft = 1;
constexpr int kPositionBottomRight = 2;

// These helpers give each small control a fixed height (22 for check boxes and labels, 24 for
// combos) so that rows line up at the design coordinates.
QCheckBox* CheckBox(const char* name, QWidget* parent, int x, int y, int width) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(x, y, width, 22);
    return box;
}

QLabel* Label(const char* name, QWidget* parent, int x, int y, int width) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, width, 22);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QComboBox* ComboBox(const char* name, QWidget* parent, int x, int y, int width,
                    const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setGeometry(x, y, width, 24);
    combo->addItems(items);
    combo->setCurrentIndex(0);
    return combo;
}

// Default for ShowSoundDialog. It runs the sound dialog modally on the stack, so the dialog is
// gone when this returns.
void OpenSoundDialog(QWidget* owner) {
    TfrmTimerWave dialog(owner);
    dialog.exec();
}

} // namespace

TfrmOption::TfrmOption(IOptionHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
    // Assigned first, and callers may replace it later. btnRemindVoiceClick calls nothing when it
    // is empty.
    ShowSoundDialog = OpenSoundDialog;
    CreateControls();
    FormCreate();
}

TfrmOption::~TfrmOption() {
    // Clears the global pointer only if it still names this dialog, so a dialog that has since
    // taken the slot stays registered.
    if (Global().modalDialog == this) Global().modalDialog = nullptr;
}

void TfrmOption::CreateControls() {
    setObjectName(QStringLiteral("frmOption"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QFont design(QStringLiteral("Tahoma"));
    design.setPixelSize(12);
    setFont(design);
    setFixedSize(DesignClientWidth, DesignClientHeight);
    // Design-time title. FormCreate replaces it, and the tab captions, with translated text.
    setWindowTitle(QStringLiteral("软件设置"));

    pgOptions = new QTabWidget(this);
    pgOptions->setObjectName(QStringLiteral("pgOptions"));
    // The tab sheet fills the client area minus an 8-pixel margin, leaving a 44-pixel strip at the
    // bottom for the close button.
    pgOptions->setGeometry(8, 8, DesignClientWidth - 16, DesignClientHeight - 52);
    tabGeneral = new QWidget;
    tabGeneral->setObjectName(QStringLiteral("tabGeneral"));
    tabTimers = new QWidget;
    tabTimers->setObjectName(QStringLiteral("tabTimers"));
    pgOptions->addTab(tabGeneral, QStringLiteral("   基本   "));
    pgOptions->addTab(tabTimers, QStringLiteral("   定时   "));

    // General tab.
    chkAutoRun = CheckBox("chkAutoRun", tabGeneral, 24, 20, 500);
    chkAutoRunMinimize = CheckBox("chkAutoRunMinimize", tabGeneral, 48, 46, 476);
    chkSaveLayout = CheckBox("chkSaveLayout", tabGeneral, 24, 86, 500);
    chkUseTransForm = CheckBox("chkUseTransForm", tabGeneral, 24, 126, 500);
    trbTransForm = new QSlider(Qt::Horizontal, tabGeneral);
    trbTransForm->setObjectName(QStringLiteral("trbTransForm"));
    trbTransForm->setGeometry(48, 154, 155, 20);
    trbTransForm->setRange(kAlphaMin, kAlphaMax);
    trbTransForm->setValue(kAlphaMax);
    // Hidden until chkUseTransFormClick shows it for a checked box.
    trbTransForm->hide();

    // Timer tab.
    lblRemindVoice = Label("lblRemindVoice", tabTimers, 24, 16, 400);
    editRemindVoice = new QLineEdit(tabTimers);
    editRemindVoice->setObjectName(QStringLiteral("editRemindVoice"));
    editRemindVoice->setGeometry(24, 40, 240, 24);
    editRemindVoice->setReadOnly(true);
    btnRemindVoice = new QPushButton(QStringLiteral("..."), tabTimers);
    btnRemindVoice->setObjectName(QStringLiteral("btnRemindVoice"));
    btnRemindVoice->setGeometry(268, 40, 32, 24);
    // Only "..." in a small button: without the skin's wide padding.
    btnRemindVoice->setStyleSheet(QStringLiteral("padding: 2px 2px;"));

    lblFontSizeMessage = Label("lblFontSizeMessage", tabTimers, 24, 78, 200);
    QStringList sizes;
    // Sizes 8 to 15 are stored as text, and FormShow selects the stored size by matching that
    // text.
    for (int size = 8; size <= 15; ++size) sizes << QString::number(size);
    cbFontSizeMessage = ComboBox("cbFontSizeMessage", tabTimers, 24, 102, 80, sizes);

    rgWindowPosition = new QGroupBox(QStringLiteral("消息窗口位置"), tabTimers);
    rgWindowPosition->setObjectName(QStringLiteral("rgWindowPosition"));
    rgWindowPosition->setGeometry(24, 142, 420, 56);
    rgWindowPositionButtons = new QButtonGroup(this);
    auto* positions = new QHBoxLayout(rgWindowPosition);
    const char* const positionNames[] = {"rbBottomLeft", "rbCentre", "rbBottomRight"};
    const char* const positionTexts[] = {"左下角", "正中央", "右下角"};
    for (int i = 0; i < 3; ++i) {
        rbPosition[i] = new QRadioButton(QString::fromUtf8(positionTexts[i]), rgWindowPosition);
        rbPosition[i]->setObjectName(QString::fromLatin1(positionNames[i]));
        // The button id is the radio's index, which is the same index FormShow uses into
        // rbPosition.
        rgWindowPositionButtons->addButton(rbPosition[i], i);
        positions->addWidget(rbPosition[i]);
    }

    chkAutoCloseMessage = CheckBox("chkAutoCloseMessage", tabTimers, 24, 214, 500);
    lblAfter = Label("lblAfter", tabTimers, 48, 242, 60);
    cbAfter =
        ComboBox("cbAfter", tabTimers, 112, 241, 64, {"3", "5", "6", "8", "10", "20", "30", "60"});
    lblSeconds = Label("lblSeconds", tabTimers, 182, 242, 120);
    // These three are shown only while automatic closing is checked (see
    // chkAutoCloseMessageClick).
    lblAfter->hide();
    cbAfter->hide();
    lblSeconds->hide();
    chkDesktopNotify = CheckBox("chkDesktopNotify", tabTimers, 24, 276, 500);

    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(DesignClientWidth - 96, DesignClientHeight - 36, 88, 26);

    connect(chkAutoRun, &QCheckBox::clicked, this, &TfrmOption::chkAutoRunClick);
    connect(chkUseTransForm, &QCheckBox::clicked, this, &TfrmOption::chkUseTransFormClick);
    connect(trbTransForm, &QSlider::valueChanged, this, &TfrmOption::trbTransFormChange);
    connect(btnRemindVoice, &QPushButton::clicked, this, &TfrmOption::btnRemindVoiceClick);
    // currentIndexChanged also fires when FormShow selects a value. The handler's loading check
    // stops that from being written back.
    connect(cbFontSizeMessage, &QComboBox::currentIndexChanged, this,
            &TfrmOption::cbFontSizeMessageChange);
    connect(rgWindowPositionButtons, &QButtonGroup::idClicked, this,
            &TfrmOption::rgWindowPositionClick);
    connect(chkAutoCloseMessage, &QCheckBox::clicked, this, &TfrmOption::chkAutoCloseMessageClick);
    connect(chkDesktopNotify, &QCheckBox::clicked, this, &TfrmOption::chkDesktopNotifyClick);
    connect(cbAfter, &QComboBox::currentIndexChanged, this, &TfrmOption::cbAfterChange);
    // Closing goes through accept and therefore through done, which runs FormClose.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmOption::FormCreate() {
    ApplySkin(this);
    TGlobal& g = Global();
    // Registered as the modal dialog until FormClose or the destructor clears the slot.
    g.modalDialog = this;
    // The product title names the autostart entry; it is fixed for the run.
    m_productTitle = MsgText(1, 125);

    setWindowTitle(MsgText(6, 0));
    pgOptions->setTabText(0, MsgText(6, 1));
    pgOptions->setTabText(1, MsgText(6, 4));
    chkAutoRun->setText(MsgText(6, 10));
    chkAutoRunMinimize->setText(MsgText(6, 20));
    chkSaveLayout->setText(MsgText(6, 12));
    chkUseTransForm->setText(MsgText(6, 13));
    lblRemindVoice->setText(MsgText(6, 55, true));
    lblFontSizeMessage->setText(MsgText(6, 64, true));
    rgWindowPosition->setTitle(MsgText(6, 56));
    rbPosition[0]->setText(MsgText(6, 57));
    rbPosition[1]->setText(MsgText(6, 58));
    rbPosition[2]->setText(MsgText(6, 59));
    chkAutoCloseMessage->setText(MsgText(6, 65));
    chkDesktopNotify->setText(MsgText(6, 68));
    lblAfter->setText(MsgText(6, 66));
    lblSeconds->setText(MsgText(6, 67));
    btnClose->setText(MsgText(0, 5));
    NameByLabel(lblRemindVoice, editRemindVoice);
    NameByLabel(lblFontSizeMessage, cbFontSizeMessage);
    trbTransForm->setAccessibleName(PlainCaption(chkUseTransForm->text()));
    // The combo's accessible name joins the labels on both sides of it, because the combo sits
    // between them in one phrase.
    cbAfter->setAccessibleName(PlainCaption(lblAfter->text()) + u' ' + lblSeconds->text());
    NameComboLists(this);

    // Only for Chinese on Windows major version 6 or later: the dialog, the tab sheet and each
    // listed captioned control get this font at 9 points.
    if (g.languageIndex == HyLanguageChinese && WindowsMajorVersion() >= 6) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(9);
        setFont(font);
        pgOptions->setFont(font);
        for (QWidget* w :
             std::initializer_list<QWidget*>{chkAutoRun, chkAutoRunMinimize, chkSaveLayout,
                                             chkUseTransForm, chkAutoCloseMessage, chkDesktopNotify, rgWindowPosition,
                                             rbPosition[0], rbPosition[1], rbPosition[2]})
            w->setFont(font);
    }
    // Every construction opens on the general tab.
    pgOptions->setCurrentWidget(tabGeneral);
}

QString TfrmOption::ShortcutFile() const {
    return ShortcutPath();
}

void TfrmOption::FormShow() {
    m_loading = true;
    // The box reflects whether the autostart file exists, not a stored setting, so deleting the
    // file outside the program unchecks it here.
    chkAutoRun->setChecked(QFileInfo::exists(ShortcutFile()));
    chkAutoRunMinimize->setChecked(SettingBoolean(Global(), stHideAtAutostart));
    chkUseTransForm->setChecked(SettingBoolean(Global(), stTransparent));
    chkSaveLayout->setChecked(SettingBoolean(Global(), stRestorePlacement));
    chkAutoCloseMessage->setChecked(TaskSettingInteger(Global(), kTaskAutoClose) > 0);
    // Task setting 13 stores "notifications off", so a stored 0 means the box is checked.
    chkDesktopNotify->setChecked(TaskSettingInteger(Global(), kTaskNotificationsOff) == 0);
    trbTransForm->setValue(
        std::clamp(SettingInteger(Global(), stAlpha, kAlphaMax), kAlphaMin, kAlphaMax));
    SelectByText(cbFontSizeMessage, TaskSettingText(Global(), kTaskFontSize));
    editRemindVoice->setText(TaskSettingText(Global(), kTaskAlarmFile));
    const int position = TaskSettingInteger(Global(), kTaskWindowPosition);
    // Bottom left wins when both bits are set. Position 3 selects radio 0, 2 selects radio 2, and
    // 0 selects the centre.
    const int radio = (position & kPositionBottomLeft)    ? 0
                      : (position & kPositionBottomRight) ? 2
                                                          : 1;
    // setChecked does not emit the group's idClicked, so nothing is written here.
    rbPosition[radio]->setChecked(true);
    // The dependent controls follow the boxes as if they had been clicked;
    // the loading flag keeps the handlers from acting.
    chkAutoRunClick();
    chkUseTransFormClick();
    chkAutoCloseMessageClick();
    m_loading = false;
}

void TfrmOption::chkAutoRunClick() {
    chkAutoRunMinimize->setEnabled(chkAutoRun->isChecked());
    // The dependent box is enabled or disabled even while loading; only the shortcut work is
    // skipped.
    if (m_loading) return;
    if (chkAutoRun->isChecked())
        CreateShortcut(ProgramCommand(QCoreApplication::applicationFilePath()),
                       QStringLiteral("ss"), m_productTitle);
    else
        RemoveShortcut(m_productTitle);
}

void TfrmOption::chkUseTransFormClick() {
    trbTransForm->setVisible(chkUseTransForm->isChecked());
    if (m_loading) return;
    SetSettingBoolean(Global(), stTransparent, chkUseTransForm->isChecked());
    // Unchecking passes the slider value too, and the host then makes the window opaque.
    m_host.ApplyAlphaBlend(chkUseTransForm->isChecked(), trbTransForm->value());
}

void TfrmOption::trbTransFormChange() {
    // Moving the slider while translucency is off changes nothing on screen, but the value is
    // still saved at close.
    if (m_loading || !chkUseTransForm->isChecked()) return;
    m_host.ApplyAlphaBlend(true, trbTransForm->value());
}

void TfrmOption::btnRemindVoiceClick() {
    if (ShowSoundDialog) ShowSoundDialog(this);
    // The field is re-read from task setting 0 after the dialog returns, so it shows whatever is
    // stored at that point.
    editRemindVoice->setText(TaskSettingText(Global(), kTaskAlarmFile));
}

void TfrmOption::cbFontSizeMessageChange() {
    // Index -1 (an empty combo or a cleared selection) is ignored.
    if (m_loading || cbFontSizeMessage->currentIndex() < 0) return;
    SetTaskSetting(Global(), kTaskFontSize, cbFontSizeMessage->currentText());
}

void TfrmOption::rgWindowPositionClick() {
    if (m_loading) return;
    int position = TaskSettingInteger(Global(), kTaskWindowPosition);
    // Only the two position bits are replaced and the other bits of task setting 5 are kept. For
    // example, a stored 6 with the centre chosen becomes 4.
    position &= ~(kPositionBottomLeft | kPositionBottomRight);
    if (rbPosition[0]->isChecked()) position |= kPositionBottomLeft;
    if (rbPosition[2]->isChecked()) position |= kPositionBottomRight;
    SetTaskSetting(Global(), kTaskWindowPosition, QString::number(position));
}

void TfrmOption::chkAutoCloseMessageClick() {
    const bool on = chkAutoCloseMessage->isChecked();
    lblAfter->setVisible(on);
    cbAfter->setVisible(on);
    lblSeconds->setVisible(on);
    // This one acts while loading too: a box shown checked already has its
    // seconds, and one shown unchecked has none.
    if (on) {
        // Turning the box on with 0 stored starts at 5 seconds. A stored value such as 10 is kept
        // and selected in the combo. Turning it off stores 0, which FormShow reads as unchecked.
        if (TaskSettingInteger(Global(), kTaskAutoClose) == 0)
            SetTaskSetting(Global(), kTaskAutoClose, QStringLiteral("5"));
        SelectByText(cbAfter, TaskSettingText(Global(), kTaskAutoClose));
    } else {
        SetTaskSetting(Global(), kTaskAutoClose, QStringLiteral("0"));
    }
}

void TfrmOption::chkDesktopNotifyClick() {
    if (m_loading) return;
    // Stored inverted: a checked box writes 0 and an unchecked box writes 1.
    SetTaskSetting(Global(), kTaskNotificationsOff,
                   chkDesktopNotify->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
}

void TfrmOption::cbAfterChange() {
    // Ignored while the box is off, so the hidden combo cannot overwrite the 0 that marks
    // automatic closing as off.
    if (m_loading || cbAfter->currentIndex() < 0 || !chkAutoCloseMessage->isChecked()) return;
    SetTaskSetting(Global(), kTaskAutoClose, cbAfter->currentText());
}

void TfrmOption::FormClose() {
    // Runs once per dialog, even if done is called again.
    if (m_closed) return;
    m_closed = true;
    TGlobal& g = Global();
    if (g.modalDialog == this) g.modalDialog = nullptr;
    // Alpha is saved whether translucency is on or off, so the slider position survives unchecking
    // the box.
    SetSetting(Global(), stAlpha, QString::number(trbTransForm->value()));
    SetSettingBoolean(Global(), stRestorePlacement, chkSaveLayout->isChecked());
    SetSettingBoolean(Global(), stHideAtAutostart, chkAutoRunMinimize->isChecked());
    try {
        SaveSettings(g);
    } catch (const EFileError&) {
        // The values stay in the table; the main window saves it again at exit.
    }
}

void TfrmOption::done(int result) {
    // FormClose runs before QDialog::done hides the dialog, for accept, reject and Escape alike.
    FormClose();
    QDialog::done(result);
}

void TfrmOption::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring the window after it
    // was minimised. Only shows started by the program reload the controls.
    if (!event->spontaneous()) FormShow();
}

bool UseColourEditor(bool shiftDown, const QString& programFolder) {
    // programFolder is joined without a separator, so it must already end with one.
    return shiftDown && QFileInfo(programFolder + QStringLiteral("LangEditor")).isFile();
}

void ShowOptionsDialog(IOptionHost& host, QWidget* owner) {
    // Each call builds a fresh dialog on the stack and frees it when exec returns.
    if (UseColourEditor(ShiftDown(), Global().programFolder)) {
        TfrmCommon editor(host, owner);
        editor.exec();
        return;
    }
    TfrmOption dialog(host, owner);
    dialog.exec();
}
