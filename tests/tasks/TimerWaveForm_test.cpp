// The alarm-sound dialog driven through its controls against a temporary
// data folder, with a fake player for the preview.

#include "TimerWaveForm.h"

#include "AlarmSound.h"
#include "Global.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

// Lets gtest print a QString in a failed expectation as quoted text instead of raw bytes.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Records the bare file name of each Play call, and "beep" for each Beep, so a test can compare
// what the dialog previewed and in what order; Play always reports success and Stop records
// nothing.
class TFakeSoundPlayer : public ISoundPlayer {
public:
    QStringList played;
    bool Play(const QString& fileName) override {
        played << QFileInfo(fileName).fileName();
        return true;
    }
    void Stop() override {}
    void Beep() override { played << QStringLiteral("beep"); }
};

void WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    // An assertion failing here ends only this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    // A file that cannot be opened reads as the marker text, so a missing file shows up plainly in
    // a failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Fresh shared values over a temporary data folder, as a first start leaves
// them, with the English interface, and a few sounds in the alarm folder.
class TimerWaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TSystemFacts facts;
        facts.appDataFolder = dir.path() + u'/';
        facts.programFolder = dir.filePath("program") + u'/';
        facts.localeName = QStringLiteral("en_US");
        facts.localeCodeset = QStringLiteral("UTF-8");
        facts.localeShortDateFormat = QStringLiteral("M/d/yy");
        TGlobal& g = Global();
        // If the folders cannot be made, the assertion stops SetUp and the test is not run.
        ASSERT_TRUE(InitFolders(g, facts));
        InitFormatSettings(g, facts);
        LoadSettings(g, facts);
        ApplyFirstRunDefaults(g);
        g.languageIndex = HyLanguageEnglish;
        // The interface language is set both in the shared values and for message texts, so the
        // dialog's questions come out in English, as the delete test expects.
        SetMsgLanguage(HyLanguageEnglish);
        alarms = g.dataFolder + "Media/Timer/";
        ASSERT_TRUE(QDir().mkpath(alarms));
        // Each sound's content is its own name; notes.txt is not a sound and must stay out of the
        // list, which every Items check below bears out.
        for (const char* name : {"alarm.wav", "bell.wav", "chimes.wav", "dong.wav"})
            WriteFile(alarms + name, name);
        WriteFile(alarms + "notes.txt", "x");
        // Cell 0 of the task row holds the alarm file name and cell 1 holds the cycle count as
        // text.
        SetTask(0, "alarm.wav");
        SetTask(1, "3");
    }

    void TearDown() override {
        Global().settings.reset();
        // Each test's dialog lives on its stack, so a pointer to it must not reach the next test.
        Global().modalDialog = nullptr;
    }

    // Dereferences the row without a check, so SetUp must have loaded the settings first.
    static TRow& TaskRow() { return *Global().settings->Rows(kTaskSettingsRow); }
    static QString Task(int k) { return TaskRow().Cells(k).Text(); }
    static void SetTask(int k, const QString& text) { TaskRow().Cells(k).SetText(text); }
    QStringList Items(const TfrmTimerWave& dialog) const {
        QStringList items;
        for (int i = 0; i < dialog.lstTimerWave->count(); ++i)
            items << dialog.lstTimerWave->item(i)->text();
        return items;
    }
    QString Selected(const TfrmTimerWave& dialog) const {
        auto* item = dialog.lstTimerWave->currentItem();
        // An item can be current without being selected; that case counts as no selection.
        return item && item->isSelected() ? item->text() : QString();
    }
    QTemporaryDir dir;
    QString alarms;
    TFakeSoundPlayer player;
};

} // namespace

TEST_F(TimerWaveTest, ShowsTheFolderWithTheAlarmSelected) {
    // A name that differs only in case is not the alarm.
    WriteFile(alarms + "ALARM.wav", "x");
    TfrmTimerWave dialog(nullptr, &player);
    // The folder keeps its trailing slash, like alarms.
    EXPECT_EQ(dialog.Folder(), alarms);
    dialog.show();
    QStringList items = Items(dialog);
    EXPECT_EQ(items.mid(2), (QStringList{"bell.wav", "chimes.wav", "dong.wav"}));
    // The two case-variant names are sorted first because the test does not fix their order in the
    // list.
    items.sort();
    EXPECT_EQ(items.mid(0, 2), (QStringList{"ALARM.wav", "alarm.wav"}));
    EXPECT_EQ(Selected(dialog), "alarm.wav");
    EXPECT_EQ(dialog.seCycleCount->value(), 3);
    // Opening the dialog previews the selected alarm once.
    EXPECT_EQ(player.played, QStringList{"alarm.wav"});

    // A click previews; another click cuts it with the next sound.
    dialog.lstTimerWave->setCurrentRow(2);
    dialog.lstTimerWave->setCurrentRow(3);
    // One preview for the opening, then one for each change of row.
    EXPECT_EQ(player.played, (QStringList{"alarm.wav", "bell.wav", "chimes.wav"}));
}

TEST_F(TimerWaveTest, UnknownAlarmShowsNoSelectionAndOkWaits) {
    // No file in the folder matches this name exactly, so the dialog has nothing to select.
    SetTask(0, "ALARM.WAV");
    TfrmTimerWave dialog(nullptr, &player);
    dialog.show();
    EXPECT_EQ(Selected(dialog), "");
    EXPECT_TRUE(player.played.isEmpty());
    dialog.seCycleCount->setValue(5);
    // With nothing selected, OK keeps the dialog open and stores neither value, not even the
    // changed count.
    dialog.btnOk->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Task(0), "ALARM.WAV");
    EXPECT_EQ(Task(1), "3");

    // Row 2 is chimes.wav.
    dialog.lstTimerWave->setCurrentRow(2);
    dialog.btnOk->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Task(0), "chimes.wav");
    // The count is stored as text.
    EXPECT_EQ(Task(1), "5");
}

TEST_F(TimerWaveTest, CancelStoresNothing) {
    TfrmTimerWave dialog(nullptr, &player);
    dialog.show();
    dialog.lstTimerWave->setCurrentRow(3);
    dialog.seCycleCount->setValue(9);
    dialog.btnCancel->click();
    // Cancel throws away both the new selection and the new count.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Task(0), "alarm.wav");
    EXPECT_EQ(Task(1), "3");
    EXPECT_EQ(Global().modalDialog, nullptr);
}

TEST_F(TimerWaveTest, DeleteMovesTheAlarmToTheNeighbour) {
    TfrmTimerWave dialog(nullptr, &player);
    QStringList asked;
    bool answer = false;
    // The lambda captures by reference, so setting answer later changes what the next click gets.
    dialog.AskYesNo = [&](QWidget*, const QString&, const QString& text) {
        asked << text;
        return answer;
    };
    dialog.show();

    // "No" keeps everything.
    dialog.btnDeleteSoundFile->click();
    EXPECT_EQ(asked, QStringList{"Delete the sound file \"alarm.wav\"?"});
    EXPECT_TRUE(QFileInfo::exists(alarms + "alarm.wav"));

    answer = true;
    dialog.btnDeleteSoundFile->click();
    EXPECT_FALSE(QFileInfo::exists(alarms + "alarm.wav"));
    EXPECT_EQ(Items(dialog), (QStringList{"bell.wav", "chimes.wav", "dong.wav"}));
    // The first row was deleted, so the item that moved into its place is selected; because the
    // deleted file was the alarm, the alarm setting follows it.
    EXPECT_EQ(Selected(dialog), "bell.wav");
    EXPECT_EQ(Task(0), "bell.wav");

    // The last item: the selection moves up; a file that is not the alarm
    // leaves the setting alone.
    dialog.lstTimerWave->setCurrentRow(2);
    dialog.btnDeleteSoundFile->click();
    EXPECT_EQ(Items(dialog), (QStringList{"bell.wav", "chimes.wav"}));
    EXPECT_EQ(Selected(dialog), "chimes.wav");
    EXPECT_EQ(Task(0), "bell.wav");

    // Row 0 is bell.wav, the current alarm, so deleting it moves the alarm setting to chimes.wav.
    dialog.lstTimerWave->setCurrentRow(0);
    dialog.btnDeleteSoundFile->click();
    EXPECT_EQ(Task(0), "chimes.wav");

    // The last remaining sound is never deleted, nor asked about.
    ASSERT_EQ(Items(dialog), QStringList{"chimes.wav"});
    asked.clear();
    dialog.btnDeleteSoundFile->click();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(alarms + "chimes.wav"));
    EXPECT_EQ(Task(0), "chimes.wav");
}

TEST_F(TimerWaveTest, AddOpensTheChooserInTheAlarmFolder) {
    TfrmTimerWave dialog(nullptr, &player);
    dialog.show();
    QString shownFolder;
    QTimer poll;
    // Clicking Add blocks inside the chooser's own event loop, so a 50 ms timer finds the visible
    // chooser, reads its folder and rejects it; stopping the timer ends the polling.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* chooser = qobject_cast<QFileDialog*>(w);
            if (!chooser || !chooser->isVisible()) continue;
            shownFolder = chooser->directory().absolutePath();
            chooser->reject();
            poll.stop();
        }
    });
    poll.start(50);
    dialog.btnAddSoundFiles->click();
    // Comparing QDir values ignores the trailing slash in alarms.
    EXPECT_EQ(QDir(shownFolder), QDir(alarms));
}

TEST_F(TimerWaveTest, AddReplacesAFileOfTheSameName) {
    QTemporaryDir source;
    WriteFile(source.filePath("bell.wav"), "new bell");
    WriteFile(source.filePath("gong.wav"), "gong");
    TfrmTimerWave dialog(nullptr, &player);
    // The chooser is replaced by a lambda that returns one name already in the folder and one new
    // name.
    dialog.ChooseFiles = [&source](QWidget*, const QString&) {
        return QStringList{source.filePath("bell.wav"), source.filePath("gong.wav")};
    };
    dialog.show();
    dialog.btnAddSoundFiles->click();
    // The file of the same name is overwritten with the new content.
    EXPECT_EQ(ReadFile(alarms + "bell.wav"), "new bell");
    EXPECT_EQ(Items(dialog),
              (QStringList{"alarm.wav", "bell.wav", "chimes.wav", "dong.wav", "gong.wav"}));
    // Adding files leaves the alarm selected.
    EXPECT_EQ(Selected(dialog), "alarm.wav");
}
