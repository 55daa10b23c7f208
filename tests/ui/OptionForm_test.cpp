// The options dialog and the skin colour editor, driven through their
// controls against a temporary data folder and a temporary XDG_CONFIG_HOME.

#include "OptionForm.h"

#include "CommonForm.h"
#include "Global.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "Settings.h"
#include "Skins.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

#include <vector>

// Lets gtest print QString values as quoted text when an EXPECT_EQ on them fails.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Records every alpha-blend call in order and counts repaints, so tests can check what the dialogs
// applied live; SkinRow returns whatever row the test sets.
class TFakeHost : public IOptionHost {
public:
    std::vector<std::pair<bool, int>> alphas;
    int repaints = 0;
    int skinRow = 0;
    void ApplyAlphaBlend(bool on, int alpha) override { alphas.emplace_back(on, alpha); }
    void ApplyFontsAndColours() override { ++repaints; }
    int SkinRow() const override { return skinRow; }
};

// The ASSERT only ends this helper, but a failed open still fails the test.
void WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Fresh shared values over a temporary data folder, as a first start leaves
// them, with the English interface and the autostart folder in the
// temporary folder too.
class OptionsTest : public ::testing::Test {
protected:
    // XDG_CONFIG_HOME is pointed into the temporary folder before the dialog is built, so the
    // autostart entry is created there and not in the user's own config.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        facts.appDataFolder = dir.path() + u'/';
        facts.programFolder = dir.filePath("program") + u'/';
        facts.localeName = QStringLiteral("en_US");
        facts.localeCodeset = QStringLiteral("UTF-8");
        facts.localeShortDateFormat = QStringLiteral("M/d/yy");
        facts.osVersionText = QStringLiteral("6.1.0-test");
        facts.cpuArchitecture = QStringLiteral("x86_64");
        TGlobal& g = Global();
        ASSERT_TRUE(InitFolders(g, facts));
        InitFormatSettings(g, facts);
        LoadSettings(g, facts);
        ApplyFirstRunDefaults(g);
        // A fresh skins table per test, so colour edits from one test do not reach the next.
        g.skins = CreateSkinsTable();
        g.languageIndex = HyLanguageEnglish;
        SetMsgLanguage(HyLanguageEnglish);
    }

    // The settings table is dropped so the next SetUp loads it again, and modalDialog is cleared
    // in case a dialog left itself registered.
    void TearDown() override {
        Global().settings.reset();
        Global().modalDialog = nullptr;
    }

    static TDataTable& Settings() { return *Global().settings; }
    // The task settings row stores its options as text cells; the tests show cell 0 as the
    // reminder sound, 5 as the position bits, 10 as the auto-close minutes and 11 as the message
    // font size.
    static TRow& TaskRow() { return *Settings().Rows(kTaskSettingsRow); }
    static QString Task(int k) { return TaskRow().Cells(k).Text(); }
    static void SetTask(int k, const QString& text) { TaskRow().Cells(k).SetText(text); }
    static QString Setting(int n) { return Settings().Header(n).Text(); }

    // Named after the application id.
    QString EntryFile() const {
        // The file name follows the application id.
        return dir.filePath("config/autostart/example.quintor_soft.Orbalume.desktop");
    }

    QTemporaryDir dir;
    TSystemFacts facts;
    TFakeHost host;
};

} // namespace

// --- TfrmOption ---

TEST_F(OptionsTest, ShowingLoadsEverythingAndTouchesNothing) {
    struct Case {
        bool entry;
        const char* transparent;
        const char* autoClose;
        const char* position;
        int radio;
    };
    // Position "0" selects the centre radio, "5" (bits 0 and 2) the bottom left, and "6" (bits 1
    // and 2) the bottom right.
    const Case cases[] = {
        {false, "0", "0", "0", 1},
        {true, "-1", "20", "5", 0}, // bit value 1 wins over the other bits
        {false, "-1", "7", "6", 2}, // 7 is no item: the design selection stays
    };
    // The entry file is removed first so each case sees only the entry it writes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        QFile::remove(EntryFile());
        if (c.entry) {
            QDir().mkpath(QFileInfo(EntryFile()).path());
            WriteFile(EntryFile(), "[Desktop Entry]\nExec=old ss\n");
        }
        Settings().Header(stTransparent).SetText(c.transparent);
        Settings().Header(stAlpha).SetText("180");
        Settings().Header(stHideAtAutostart).SetText("-1");
        SetTask(10, c.autoClose);
        SetTask(5, c.position);
        SetTask(11, "12");
        // A text snapshot of the settings taken before the dialog exists, to prove showing it
        // writes nothing.
        const QString before = Settings().AsText(true);
        host.alphas.clear();

        TfrmOption dialog(host);
        dialog.show();
        EXPECT_FALSE(dialog.Loading());
        EXPECT_EQ(dialog.chkAutoRun->isChecked(), c.entry);
        EXPECT_EQ(dialog.chkAutoRunMinimize->isEnabled(), c.entry);
        // Stays checked from stHideAtAutostart even while disabled without an entry.
        EXPECT_TRUE(dialog.chkAutoRunMinimize->isChecked());
        // The slider is shown only when stTransparent is "-1", and the combo box only for a
        // nonzero auto-close value.
        EXPECT_EQ(!dialog.trbTransForm->isHidden(), QString(c.transparent) == "-1");
        EXPECT_EQ(dialog.trbTransForm->value(), 180);
        EXPECT_EQ(!dialog.cbAfter->isHidden(), QString(c.autoClose) != "0");
        EXPECT_EQ(dialog.cbFontSizeMessage->currentText(), "12");
        EXPECT_EQ(dialog.editRemindVoice->text(), "alarm.wav");
        EXPECT_TRUE(dialog.rbPosition[c.radio]->isChecked());
        EXPECT_EQ(dialog.pgOptions->currentWidget(), dialog.tabGeneral);

        // Nothing was created, removed, applied or written.
        EXPECT_EQ(QFileInfo::exists(EntryFile()), c.entry);
        if (c.entry) {
            EXPECT_EQ(ReadFile(EntryFile()), "[Desktop Entry]\nExec=old ss\n");
        }
        EXPECT_TRUE(host.alphas.empty());
        EXPECT_EQ(Settings().AsText(true), before);
        dialog.hide();
    }
}

TEST_F(OptionsTest, AutostartEntryCreatedAndRemoved) {
    TfrmOption dialog(host);
    dialog.show();
    EXPECT_EQ(dialog.ShortcutFile(), EntryFile());
    ASSERT_FALSE(dialog.chkAutoRun->isChecked());

    // Checking creates the entry at once, not on close.
    dialog.chkAutoRun->click();
    ASSERT_TRUE(QFileInfo::exists(EntryFile()));
    const QString entry = QString::fromUtf8(ReadFile(EntryFile()));
    EXPECT_TRUE(entry.contains("Name=Quintor Orbalume\n")) << entry.toStdString();
    const QString program = QCoreApplication::applicationFilePath();
    // The program path may be written bare or in quotes, depending on the path.
    EXPECT_TRUE(entry.contains("Exec=" + program + " ss\n") ||
                entry.contains("Exec=\"" + program + "\" ss\n"))
        << entry.toStdString();
    EXPECT_TRUE(dialog.chkAutoRunMinimize->isEnabled());

    // Unchecking deletes the entry and disables the minimize option again.
    dialog.chkAutoRun->click();
    EXPECT_FALSE(QFileInfo::exists(EntryFile()));
    EXPECT_FALSE(dialog.chkAutoRunMinimize->isEnabled());
}

// Each toggle and each slider move while on is passed to the host at once, but stAlpha is written
// only when the dialog closes.
TEST_F(OptionsTest, TransparencyAppliedLiveAndSavedOnClose) {
    Settings().Header(stAlpha).SetText("200");
    TfrmOption dialog(host);
    dialog.show();

    dialog.chkUseTransForm->click();
    EXPECT_EQ(Setting(stTransparent), "-1");
    EXPECT_TRUE(dialog.trbTransForm->isVisible());
    dialog.trbTransForm->setValue(150);
    dialog.chkUseTransForm->click();
    EXPECT_EQ(Setting(stTransparent), "0");
    // Moving the hidden slider while off changes nothing on screen.
    dialog.trbTransForm->setValue(140);
    // On with the stored 200, the slider at 150, then off keeping 150; the move to 140 while off
    // adds no call.
    EXPECT_EQ(host.alphas,
              (std::vector<std::pair<bool, int>>{{true, 200}, {true, 150}, {false, 150}}));
    EXPECT_EQ(Setting(stAlpha), "200"); // the slider is stored on close only

    // The default of this box is not fixed here, so its state is read after the click and compared
    // after close.
    dialog.chkSaveLayout->click();
    const bool layout = dialog.chkSaveLayout->isChecked();
    dialog.close();
    EXPECT_EQ(Setting(stAlpha), "140");
    EXPECT_EQ(Setting(stRestorePlacement), layout ? "-1" : "0");
    EXPECT_EQ(Setting(stHideAtAutostart), "0");
    EXPECT_EQ(Global().modalDialog, nullptr);
    // The file holds what the table holds.
    EXPECT_FALSE(Settings().Modified());
    // A new TGlobal loading from the same folder proves the values reached the file, not just the
    // table.
    TGlobal next;
    ASSERT_TRUE(InitFolders(next, facts));
    LoadSettings(next, facts);
    EXPECT_EQ(next.settings->Header(stAlpha).Text(), "140");
    EXPECT_EQ(next.settings->Header(stTransparent).Text(), "0");
}

// Turning auto-close on with a stored 0 writes 5, the combo box then writes its chosen minutes,
// and turning it off writes 0 again.
TEST_F(OptionsTest, AutoCloseZeroFiveZero) {
    SetTask(10, "0");
    TfrmOption dialog(host);
    dialog.show();
    dialog.pgOptions->setCurrentWidget(dialog.tabTimers);
    EXPECT_FALSE(dialog.cbAfter->isVisible());

    dialog.chkAutoCloseMessage->click();
    EXPECT_EQ(Task(10), "5");
    EXPECT_TRUE(dialog.cbAfter->isVisible());
    EXPECT_EQ(dialog.cbAfter->currentText(), "5");

    dialog.cbAfter->setCurrentIndex(dialog.cbAfter->findText("30"));
    EXPECT_EQ(Task(10), "30");

    dialog.chkAutoCloseMessage->click();
    EXPECT_EQ(Task(10), "0");
    EXPECT_FALSE(dialog.cbAfter->isVisible());

    // Checked again, the stored 0 becomes 5 once more.
    dialog.chkAutoCloseMessage->click();
    EXPECT_EQ(Task(10), "5");
}

// The radios set only bits 0 and 1 and keep every other bit: 5 (101) with the centre radio clears
// bit 0 to give 4, 255 gives 252, and an empty value counts as 0, so the bottom left gives 1.
TEST_F(OptionsTest, PositionKeepsTheOtherBits) {
    const struct {
        const char* before;
        int radio;
        const char* after;
    } cases[] = {
        {"5", 1, "4"}, // centre clears bits 0 and 1 only
        {"4", 2, "6"}, // bottom right
        {"6", 0, "5"}, // bottom left replaces bottom right
        {"255", 1, "252"}, {"", 0, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        SetTask(5, c.before);
        TfrmOption dialog(host);
        dialog.show();
        dialog.rbPosition[c.radio]->click();
        EXPECT_EQ(Task(5), c.after);
        dialog.hide();
    }
}

// The sound dialog is replaced by a callback that writes cell 0 itself, so the test checks that
// the edit box is refilled from the settings after the button returns.
TEST_F(OptionsTest, FontSizeAndSoundButton) {
    TfrmOption dialog(host);
    int opened = 0;
    dialog.ShowSoundDialog = [&opened](QWidget*) {
        ++opened;
        SetTask(0, "bell.wav");
    };
    dialog.show();
    dialog.cbFontSizeMessage->setCurrentIndex(dialog.cbFontSizeMessage->findText("14"));
    EXPECT_EQ(Task(11), "14");
    dialog.btnRemindVoice->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(dialog.editRemindVoice->text(), "bell.wav");
}

// The colour editor is used only when the first argument is true and a LangEditor file exists in
// the program folder; either alone is not enough.
TEST_F(OptionsTest, ColourEditorNeedsShiftAndLangEditor) {
    const QString program = Global().programFolder;
    QDir().mkpath(program);
    EXPECT_FALSE(UseColourEditor(true, program));
    WriteFile(program + "LangEditor", "x");
    EXPECT_FALSE(UseColourEditor(false, program));
    EXPECT_TRUE(UseColourEditor(true, program));
}

// --- TfrmCommon ---

TEST_F(OptionsTest, ColourEditorWritesTheSkinRowAndRepaints) {
    // The host reports the row of the skin named "Dawn", which the editor then edits in place.
    host.skinRow = SkinRowIndex(*Global().skins, QStringLiteral("Dawn"));
    ASSERT_GE(host.skinRow, 0);
    TRow& row = *Global().skins->Rows(host.skinRow);
    TfrmCommon editor(host);
    QStringList informed;
    editor.Inform = [&informed](const QString& text) { informed << text; };
    // Callbacks replace the message box and colour picker, so every message is collected and every
    // pick returns the same colour.
    editor.ChooseColour = [](QWidget*, const QColor&) { return QColor(0x12, 0x34, 0x56); };
    editor.show();
    // The editor offers eleven colour buttons for the skin row.
    ASSERT_EQ(editor.ColourButtons().size(), 11u);
    EXPECT_EQ(editor.editSkinCaption->text(), row.Cells(1).Text());

    editor.cbtnSearchBG->click();
    // QColor(0x12, 0x34, 0x56) is stored with red in the low byte as 0x563412, written in decimal
    // as 5649426; the host is asked to repaint once.
    EXPECT_EQ(row.Cells(11).Text(), QString::number(0x563412)); // 0x00BBGGRR
    EXPECT_EQ(host.repaints, 1);
    editor.editSkinCaption->setText("Mine");
    EXPECT_EQ(row.Cells(1).Text(), "Mine");

    // Save reports "ok", and Show reports the skin row as comma-separated cells, where cell 1
    // holds the caption and cell 11 the chosen colour.
    editor.btnSave->click();
    editor.btnShow->click();
    ASSERT_EQ(informed.size(), 2);
    EXPECT_EQ(informed[0], "ok");
    EXPECT_EQ(informed[1].split(u',').value(11), QString::number(0x563412));
    EXPECT_EQ(informed[1].split(u',').value(1), "Mine");
}
