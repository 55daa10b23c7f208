/*
 * Exercises the timer task page (TfrmTimer) the way a user would: widgets in its editor are
 * filled, its handler methods are called directly, and the results are read back from its task
 * table, its list model and its widgets. Each test gets a fixture that points Global() at a
 * temporary data folder, switches to English and builds fresh settings and skins. The page is only
 * constructed after that, because a new page reads its saved table and column widths at
 * construction. The page's dialog hooks are replaced by recorders, so nothing modal blocks a test
 * and the answers can be scripted. A fake clock fixes "now", and the timer tests wait on real
 * events through PollUntil.
 */
#include "TimerForm.h"

#include "FakeClock.h"
#include "Global.h"
#include "HyDataGrid.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "ClockWatch.h"
#include "WakeAlarm.h"
#include "MissedTasksForm.h"
#include "Settings.h"
#include "TaskListSort.h"
#include "TaskRecord.h"
#include "TaskRequest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QToolButton>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTreeWidget>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Action box positions.
constexpr int kRemind = 0;
constexpr int kOpenDocument = 1;
constexpr int kRunProgram = 3;
constexpr int kPlayMusic = 4;
constexpr int kShutDown = 6;

// Shared fixture for every test in the file. The members at the bottom are the recorders and
// scripted answers that the replaced hooks read and write, so a test sets `answer` or
// `noticeAnswer` before the call that would ask the user.
class TimerFormTest : public ::testing::Test {
protected:
    // Global() is process-wide, so every field the page reads is reset here. The settings table
    // gets its headers and an empty grid before the page is built, because the page reads and
    // writes cells of kTaskSettingsRow in it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetMsgLanguage(HyLanguageEnglish);
        TGlobal& g = Global();
        g.languageIndex = HyLanguageEnglish;
        g.dataFolder = dir.path() + QStringLiteral("/");
        g.programFolder = dir.path() + QStringLiteral("/program/");
        g.formats = TFormatSettings();
        g.dataFileKey = QStringLiteral("TestKey");
        g.settings = std::make_unique<TDataTable>();
        g.settings->SetHeaderCount(80);
        g.settings->Header(stSkin).SetText(QStringLiteral("Dawn"));
        g.settings->InitEmpty(6, 14);
        g.skins = CreateSkinsTable();
        // The page takes the fake clock, so due checks, the past-task question and the due timer's
        // target are all measured against its fixed 2026/12/13 10:00:00 and not against the wall
        // clock.
        page = std::make_unique<TfrmTimer>(nullptr, &clock);
        // Messages are recorded instead of shown. Tests count `infos` to tell a refused save
        // (exactly one message) from an accepted one (none).
        page->ShowInformation = [this](const QString& text) { infos.push_back(text); };
        // Every yes/no question is logged and then answered with `answer`, which defaults to yes.
        // Tests that need "No" set it to false before the call.
        page->AskYesNo = [this](const QString& text, const QString&) {
            questions.push_back(text);
            return answer;
        };
        // Counts how often the music notice appears. Returning `noticeAnswer` lets a test model a
        // confirmed notice (true) or a cancelled one (nullopt), which changes what the page stores
        // in the task settings row.
        page->ShowMusicNotice = [this](const QString&) -> std::optional<bool> {
            ++notices;
            return noticeAnswer;
        };
    }

    // The page is destroyed first because its destructor saves the table and writes the column
    // widths into Global().settings. Resetting the settings before the page would leave that save
    // without a table to write into.
    void TearDown() override {
        page.reset();
        Global().settings.reset();
        Global().skins.reset();
    }

    // The settings row holding this page's options. Tests read cell 6 (the music notice flag),
    // cells 2 and 3 (sort column and flags) and cell 8 (column widths) through it.
    TRow* TaskSettings() { return Global().settings->Rows(kTaskSettingsRow); }
    // Reads a raw stored cell of the task table, not the painted list text. Dates come back in the
    // stored "yyyy/MM/dd hh:mm:ss" form and flags as plain integers.
    QString Cell(int row, int column) { return page->Table().Rows(row)->Cells(column).Text(); }

    // Composes a task in the editor as a user would.
    void Compose(int action, const QString& date, const QString& time, const QString& content,
                 int kind = TaskKind::Once) {
        // The action is chosen first, and the change handler runs before any text is typed. The
        // handler empties the content box (see ActionChangeShowsTheFieldsOfTheAction), so content
        // typed earlier would be lost.
        page->cbName->setCurrentIndex(action);
        page->cbNameChange();
        page->cbRange->setCurrentIndex(kind);
        // cbRangeChange(true) applies the kind the way a user pick does. Choosing Once clears and
        // disables the end date, so tests that need an end date compose a repeating kind.
        page->cbRangeChange(true);
        page->dateStartTime->setText(date);
        page->timeStartTime->setText(time);
        // Content is typed only when the action shows a content box. For music and shutdown tasks
        // the box is hidden, and the stored content stays empty whatever `content` holds.
        if (!page->txtText->isHidden()) page->txtText->setPlainText(content);
    }

    // As the reset button does: the editor empty for the next task.
    void ResetForNextTask() {
        // With no current row, the reset starts a blank editor. Tests call this between tasks so
        // the previous task's weekdays, options and late limit don't carry over into the next one.
        page->Table().SetCurrentIndex(-1);
        page->sbResetClick();
    }

    // All reminders fall on the fake clock's own day. A time before 10:00:00 therefore makes a
    // past once task, which triggers the run-now question unless it is within the minute just
    // begun.
    void AddReminder(const QString& time, const QString& content, int kind = TaskKind::Once) {
        Compose(kRemind, QStringLiteral("2026/12/13"), time, content, kind);
        page->btnNewClick(false);
    }

    QTemporaryDir dir;
    // The fixed "now" for every test: 2026/12/13 10:00:00, a Sunday, so 2026/12/14 is a Monday.
    TFakeClock clock{EncodeDateTime(2026, 12, 13, 10, 0, 0)};
    std::unique_ptr<TfrmTimer> page;
    std::vector<QString> infos;
    std::vector<QString> questions;
    bool answer = true;
    int notices = 0;
    // Defaults to a confirmed notice. reset() makes the hook return nullopt, which the page treats
    // as a cancelled notice.
    std::optional<bool> noticeAnswer = true;
};

// --- Building rows ---

TEST_F(TimerFormTest, BuildsTheRowFromTheEditor) {
    // The time 24:00:00 is accepted and stored as 23:59:00 of the same day, as the expected Start
    // and NextCheck cells below show. The kind is Daily so that the end date is enabled.
    Compose(kRemind, QStringLiteral("2026/12/20"), QStringLiteral("24:00:00"), QStringLiteral("Hi"),
            TaskKind::Daily);
    page->dateOverTime->setText(QStringLiteral("2026/12/31"));
    page->timeOverTime->setText(QStringLiteral("18:30:00"));
    page->chkEffectMusic->setChecked(true);
    // btnNewClick(false) saves a new row, and btnNewClick(true) saves over the current row, which
    // is Modify. The expected Effects value 3 combines the window effect (checked by default,
    // stored alone as 1 in the shutdown case of EmptyContentAsksForTheContentField) with music.
    page->btnNewClick(false);

    ASSERT_TRUE(infos.empty()) << infos.front().toStdString();
    ASSERT_EQ(page->Table().RowCount(), 1);
    EXPECT_EQ(Cell(0, TaskCol::Action), "0");
    EXPECT_EQ(Cell(0, TaskCol::Start), "2026/12/20 23:59:00");
    EXPECT_EQ(Cell(0, TaskCol::NextCheck), "2026/12/20 23:59:00");
    EXPECT_EQ(Cell(0, TaskCol::End), "2026/12/31 18:30:00");
    EXPECT_EQ(Cell(0, TaskCol::Kind), "1");
    EXPECT_EQ(Cell(0, TaskCol::Effects), "3");
    EXPECT_EQ(Cell(0, TaskCol::Content), "Hi");
    EXPECT_EQ(Cell(0, TaskCol::Number), "1");
    // A created stamp is written into the table header when the first row is saved. Only its
    // presence is checked, since its value depends on when the test runs.
    EXPECT_FALSE(page->Table().Header(TaskHeader::Created).Text().isEmpty());
    // Only the new row is selected, and it is the current row.
    EXPECT_EQ(page->Table().CurrentIndex(), 0);
    EXPECT_TRUE(page->List()->Model()->IsSelected(0));
}

// Each case must be refused with exactly one message and no row. The kind is Daily so that the end
// date is read at all; with Once it would be cleared and ignored.
TEST_F(TimerFormTest, InvalidDatesAndTimesShowAMessageAndSaveNothing) {
    struct Case {
        QString date, time, endDate;
    };
    const Case cases[] = {
        {"2026/02/30", "10:00:00", ""}, // no such day
        {"2026/12/13", "25:00:00", ""}, // no such hour
        {"2026/12/13", "10:61:00", ""}, // no such minute
        {"", "10:00:00", ""},           // no start date
        {"2026/12/13", "10:00:00", "2026/13/01"},
    };
    // The table stays empty through every case, so a case cannot pass by being refused as a
    // duplicate of an earlier row.
    for (const Case& c : cases) {
        infos.clear();
        Compose(kRemind, c.date, c.time, QStringLiteral("x"), TaskKind::Daily);
        page->dateOverTime->setText(c.endDate);
        page->btnNewClick(false);
        EXPECT_EQ(infos.size(), 1u) << c.date.toStdString() << " " << c.time.toStdString();
        EXPECT_EQ(page->Table().RowCount(), 0);
    }
}

// Content of blanks only counts as empty, so the message names the content field, built from the
// same two message texts the page uses.
TEST_F(TimerFormTest, EmptyContentAsksForTheContentField) {
    Compose(kRemind, QStringLiteral("2026/12/13"), QStringLiteral("10:00:00"),
            QStringLiteral("  "));
    page->btnNewClick(false);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], MsgText(0, 56) + " \"" + MsgText(4, 16) + "\".");
    EXPECT_EQ(page->Table().RowCount(), 0);

    // An action without content needs none.
    infos.clear();
    // A shutdown task hides the content box, so no content is demanded. Only the default window
    // effect is stored, as 1.
    Compose(kShutDown, QStringLiteral("2026/12/13"), QStringLiteral("22:00:00"), QString());
    page->btnNewClick(false);
    EXPECT_TRUE(infos.empty());
    EXPECT_EQ(page->Table().RowCount(), 1);
    EXPECT_EQ(Cell(0, TaskCol::Content), "");
    EXPECT_EQ(Cell(0, TaskCol::Effects), "1");
}

// Each case gives the editor text and the program and parameters it is expected to be stored as.
// The third case shows that not every blank splits off parameters.
TEST_F(TimerFormTest, RunProgramContentSplitsIntoProgramAndParameters) {
    struct Case {
        QString content, program, parameters;
    };
    const Case cases[] = {
        {"/opt/tools/app.sh -x 1", "/opt/tools/app.sh", "-x 1"},
        {"/usr/bin/backup", "/usr/bin/backup", ""},
        {"/opt/a.sh -f data.txt", "/opt/a.sh -f data.txt", ""},
        // A quoted program is taken as quoted.
        {"\"/opt/my tools/app.sh\" -x", "/opt/my tools/app.sh", "-x"},
    };
    for (const Case& c : cases) {
        // Clearing the table before each case keeps the expected row at index 0 and stops the
        // duplicate check from refusing a later case.
        page->Table().Clear();
        Compose(kRunProgram, QStringLiteral("2026/12/13"), QStringLiteral("10:00:00"), c.content);
        page->btnNewClick(false);
        ASSERT_EQ(page->Table().RowCount(), 1) << c.content.toStdString();
        EXPECT_EQ(Cell(0, TaskCol::Content), c.program);
        EXPECT_EQ(Cell(0, TaskCol::Parameters), c.parameters);
    }
    // Filling the editor joins them again, quoting a program with a blank
    // so that the same split comes back.
    page->Table().SetCurrentIndex(0);
    EXPECT_EQ(page->txtText->toPlainText(), "\"/opt/my tools/app.sh\" -x");
    EXPECT_EQ(page->cbName->currentIndex(), kRunProgram);
}

// Builds a folder holding a subfolder, an executable script and a plain text file. The chooser in
// program mode must hide the text file but keep folders, so the user can still move between
// directories.
TEST_F(TimerFormTest, ProgramChooserListsFoldersAndExecutables) {
    const QString folder = dir.filePath(QStringLiteral("tools"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    // Permissions are set after the file is closed. The executable bit is what tells run.sh apart
    // from notes.txt, since both files hold the same text.
    const auto write = [&](const char* name, QFileDevice::Permissions permissions) {
        QFile file(folder + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(permissions);
    };
    const QFileDevice::Permissions readWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    write("run.sh", readWrite | QFileDevice::ExeOwner);
    write("notes.txt", readWrite);

    // The non-native dialog is required: only Qt's own dialog has the "listView" child that the
    // names are read from. Its file model fills in the background, so the names are polled until
    // two appear, then read once more after a last pause.
    const auto listed = [&](bool programs) {
        QFileDialog chooser;
        TfrmTimer::ConfigureFileDialog(chooser, QStringLiteral("Programs (*)"), programs);
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        chooser.setDirectory(folder);
        chooser.show();
        auto* view = chooser.findChild<QListView*>(QStringLiteral("listView"));
        QStringList names;
        // The loop stops once two names are listed or after 100 rounds, so a missing view or a
        // slow model cannot hang the test.
        for (int wait = 0; view && wait < 100 && names.size() < 2; ++wait) {
            Pump(20);
            names.clear();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row)
                names << view->model()->index(row, 0, root).data().toString();
        }
        Pump(100); // late arrivals
        names.clear();
        const QModelIndex root = view ? view->rootIndex() : QModelIndex();
        for (int row = 0; view && row < view->model()->rowCount(root); ++row)
            names << view->model()->index(row, 0, root).data().toString();
        // The model gives no fixed order, so the names are sorted before comparing. Program mode
        // expects run.sh and sub; the other mode adds notes.txt.
        names.sort();
        return names;
    };
    EXPECT_EQ(listed(true), (QStringList{"run.sh", "sub"}));
    EXPECT_EQ(listed(false), (QStringList{"notes.txt", "run.sh", "sub"}));
}

// --- New and Modify ---

TEST_F(TimerFormTest, NewNumbersTasksAndRefusesDuplicates) {
    AddReminder(QStringLiteral("10:00:00"), QStringLiteral("one"));
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("two"));
    ASSERT_EQ(page->Table().RowCount(), 2);
    EXPECT_EQ(Cell(1, TaskCol::Number), "2");
    EXPECT_FALSE(page->List()->Model()->IsSelected(0));
    EXPECT_TRUE(page->List()->Model()->IsSelected(1));

    // The same task again, with other letter case.
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("TWO"));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], MsgText(4, 53));
    EXPECT_EQ(page->Table().RowCount(), 2);

    AddReminder(QStringLiteral("12:00:00"), QStringLiteral("three"));
    EXPECT_EQ(Cell(2, TaskCol::Number), "3");
}

// Modify saves over the current row in place. The row keeps its number, a Finished task becomes
// Active again, and the selection stays on that row.
TEST_F(TimerFormTest, ModifyKeepsTheNumberAndActivatesAFinishedTask) {
    AddReminder(QStringLiteral("10:00:00"), QStringLiteral("one"));
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("two"));
    page->Table().Rows(0)->Cells(TaskCol::State).SetAsInteger(TaskState::Finished);
    // Making row 0 current fills the editor from it, which the two checks below confirm before
    // anything is changed.
    page->Table().SetCurrentIndex(0);
    EXPECT_EQ(page->txtText->toPlainText(), "one");
    EXPECT_EQ(page->timeStartTime->text(), "10:00:00");

    // UpdateModifyEnabled is called by hand here; the test does not count on any signal to refresh
    // the button.
    page->UpdateModifyEnabled();
    EXPECT_TRUE(page->btnModify->isEnabled());
    page->txtText->setPlainText(QStringLiteral("changed"));
    page->timeStartTime->setText(QStringLiteral("09:15:00"));
    page->btnNewClick(true);

    ASSERT_EQ(page->Table().RowCount(), 2);
    EXPECT_EQ(Cell(0, TaskCol::Content), "changed");
    EXPECT_EQ(Cell(0, TaskCol::Start), "2026/12/13 09:15:00");
    EXPECT_EQ(Cell(0, TaskCol::Number), "1");
    EXPECT_EQ(page->Table().Rows(0)->Cells(TaskCol::State).AsInteger(), TaskState::Active);
    EXPECT_TRUE(page->List()->Model()->IsSelected(0));
    EXPECT_FALSE(page->List()->Model()->IsSelected(1));

    // Modify is only offered while the action box shows the row's action.
    page->cbName->setCurrentIndex(kOpenDocument);
    page->cbNameChange();
    page->UpdateModifyEnabled();
    EXPECT_FALSE(page->btnModify->isEnabled());
}

// The first music task shows the notice. Confirming stores "-1" in settings cell 6, and later
// music tasks skip the notice while that cell holds it.
TEST_F(TimerFormTest, NewMusicTaskShowsTheNoticeUntilTurnedOff) {
    Compose(kPlayMusic, QStringLiteral("2026/12/13"), QStringLiteral("10:00:00"), QString());
    page->txtPlayTime->setValue(30);
    page->btnNewClick(false);
    ASSERT_EQ(page->Table().RowCount(), 1);
    EXPECT_EQ(Cell(0, TaskCol::Content), "");
    EXPECT_EQ(Cell(0, TaskCol::PlayMinutes), "30");
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(TaskSettings()->Cells(6).Text(), "-1") << "booleans are stored as -1 and 0";

    Compose(kPlayMusic, QStringLiteral("2026/12/13"), QStringLiteral("11:00:00"), QString());
    page->btnNewClick(false);
    EXPECT_EQ(page->Table().RowCount(), 2);
    EXPECT_EQ(notices, 1);

    // A cancelled notice stores nothing.
    TaskSettings()->Cells(6).SetText(QStringLiteral("0"));
    noticeAnswer.reset();
    Compose(kPlayMusic, QStringLiteral("2026/12/13"), QStringLiteral("12:00:00"), QString());
    page->btnNewClick(false);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(TaskSettings()->Cells(6).Text(), "0");
}

// Each run stores one of the accepted spellings of true in the PlayOnlyOne cell. It then refills
// the editor and saves, and the value must come back as "-1" without the checkbox losing its tick.
TEST_F(TimerFormTest, EditingAMusicTaskKeepsStopAfterOneSong) {
    // Stored booleans: "-1" as written, "1" and "true" from other writers.
    for (const char* stored : {"-1", "1", "TRUE"}) {
        page->Table().Clear();
        Compose(kPlayMusic, QStringLiteral("2026/12/13"), QStringLiteral("10:00:00"), QString());
        page->btnNewClick(false);
        ASSERT_EQ(page->Table().RowCount(), 1);
        page->Table().Rows(0)->Cells(TaskCol::PlayOnlyOne).SetText(QString::fromLatin1(stored));
        // Row 0 is already current after the save, so the current index first goes to -1 to force
        // a real change and a refill from the edited cell.
        page->Table().SetCurrentIndex(-1);
        page->Table().SetCurrentIndex(0);
        EXPECT_TRUE(page->chkPlayOnlyOne->isChecked()) << stored;
        page->btnNewClick(true);
        EXPECT_EQ(Cell(0, TaskCol::PlayOnlyOne), "-1") << stored;
    }
}

// --- Editor handlers ---

TEST_F(TimerFormTest, ActionChangeShowsTheFieldsOfTheAction) {
    // Expected visibility per action: content box and label, the select button, whether the box is
    // read-only, the window and sound effects, and the music play-time fields. Action 2 is tested
    // only by its position.
    struct Case {
        int action;
        bool content, select, readOnly, window, sound, playTime;
    };
    const Case cases[] = {
        {kRemind, true, false, false, true, true, false},
        {kOpenDocument, true, true, true, false, false, false},
        {2, true, false, false, false, false, false},
        {kRunProgram, true, true, false, false, false, false},
        {kPlayMusic, false, false, false, false, false, true},
        {kShutDown, false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        // Text is left in the box before each switch, to check that every action change empties it
        // and turns the window effect back on.
        page->txtText->setPlainText(QStringLiteral("left over"));
        page->cbName->setCurrentIndex(c.action);
        page->cbNameChange();
        SCOPED_TRACE(c.action);
        EXPECT_EQ(!page->txtText->isHidden(), c.content);
        EXPECT_EQ(!page->lblContent->isHidden(), c.content);
        EXPECT_EQ(!page->sbSelect->isHidden(), c.select);
        // The content box is 153 pixels wide when the select button sits beside it and 156 pixels
        // otherwise.
        EXPECT_EQ(page->txtText->width(), c.select ? 153 : 156);
        EXPECT_EQ(page->txtText->isReadOnly(), c.readOnly);
        EXPECT_EQ(!page->chkEffectWindow->isHidden(), c.window);
        EXPECT_EQ(!page->chkEffectMusic->isHidden(), c.sound);
        EXPECT_EQ(!page->lblEffect->isHidden(), c.window || c.sound);
        EXPECT_EQ(!page->txtPlayTime->isHidden(), c.playTime);
        EXPECT_EQ(!page->chkPlayOnlyOne->isHidden(), c.playTime);
        EXPECT_TRUE(page->txtText->toPlainText().isEmpty());
        EXPECT_TRUE(page->chkEffectWindow->isChecked());
    }
}

// At least one of the two effect checkboxes stays checked. Unchecking the last one is undone, and
// the other one stays or turns on.
TEST_F(TimerFormTest, EffectsAlwaysKeepOneChecked) {
    page->cbName->setCurrentIndex(kRemind);
    page->cbNameChange();
    page->chkEffectMusic->setChecked(true);
    page->chkEffectWindow->setChecked(false);
    EXPECT_TRUE(page->chkEffectMusic->isChecked());
    page->chkEffectMusic->setChecked(false);
    EXPECT_TRUE(page->chkEffectWindow->isChecked());
    page->chkEffectWindow->setChecked(false);
    EXPECT_TRUE(page->chkEffectMusic->isChecked());

    // "Stop after one song" makes the play-time spinbox irrelevant, so it is disabled while that
    // box is ticked.
    page->chkPlayOnlyOne->setChecked(true);
    EXPECT_FALSE(page->txtPlayTime->isEnabled());
    page->chkPlayOnlyOne->setChecked(false);
    EXPECT_TRUE(page->txtPlayTime->isEnabled());
}

// A Cycle task shows the cycle count and enables the end date. The clear label appears only once
// an end has been typed.
TEST_F(TimerFormTest, ScheduleAndEndDate) {
    page->cbRange->setCurrentIndex(TaskKind::Cycle);
    page->cbRangeChange(true);
    EXPECT_FALSE(page->txtCycleCount->isHidden());
    EXPECT_TRUE(page->dateOverTime->isEnabled());
    page->dateOverTime->setText(QStringLiteral("2026/12/31"));
    page->timeOverTime->setText(QStringLiteral("12:00:00"));
    EXPECT_FALSE(page->lblClearEndTime->isHidden());

    // Picking "once" clears the end.
    page->cbRange->setCurrentIndex(TaskKind::Once);
    page->cbRangeChange(true);
    EXPECT_TRUE(page->txtCycleCount->isHidden());
    EXPECT_FALSE(page->dateOverTime->isEnabled());
    EXPECT_TRUE(page->dateOverTime->text().isEmpty());
    EXPECT_EQ(page->timeOverTime->text(), "00:00:00");
    EXPECT_TRUE(page->lblClearEndTime->isHidden());

    // A cycle task fills count and unit back; its end is shown with the clear label.
    Compose(kRemind, QStringLiteral("2026/12/13"), QStringLiteral("08:00:00"), QStringLiteral("c"),
            TaskKind::Cycle);
    page->txtCycleCount->setValue(45);
    page->cbCycleUnit->setCurrentIndex(CycleUnit::Hour);
    page->dateOverTime->setText(QStringLiteral("2027/01/31"));
    page->btnNewClick(false);
    // The reset returns the editor to Once at 00:00:00. The current index is then set to -1 and
    // back to 0 so that the saved row is loaded again, with its count, unit and end date.
    page->sbResetClick();
    EXPECT_EQ(page->cbRange->currentIndex(), TaskKind::Once);
    EXPECT_EQ(page->timeStartTime->text(), "00:00:00");
    page->Table().SetCurrentIndex(-1);
    page->Table().SetCurrentIndex(0);
    EXPECT_EQ(page->cbRange->currentIndex(), TaskKind::Cycle);
    EXPECT_EQ(page->txtCycleCount->value(), 45);
    EXPECT_EQ(page->cbCycleUnit->currentIndex(), CycleUnit::Hour);
    EXPECT_EQ(page->dateOverTime->text(), "2027/01/31");
    EXPECT_FALSE(page->lblClearEndTime->isHidden());
}

// --- List ---

TEST_F(TimerFormTest, ListCommandsFollowTheCurrentRow) {
    AddReminder(QStringLiteral("10:00:00"), QStringLiteral("one"));
    Compose(kOpenDocument, QStringLiteral("2026/12/13"), QStringLiteral("11:00:00"), QString());
    page->txtText->setPlainText(dir.path() + QStringLiteral("/doc.txt"));
    page->btnNewClick(false);
    ASSERT_EQ(page->Table().RowCount(), 2);

    page->Table().SetCurrentIndex(0);
    // pmTimerPopup sets which items are enabled and visible from the current row. Each check calls
    // it again after the row or its state has changed.
    page->pmTimerPopup();
    EXPECT_TRUE(page->muDelete->isEnabled());
    EXPECT_TRUE(page->muDisable->isEnabled());
    EXPECT_FALSE(page->muEnable->isEnabled());
    EXPECT_FALSE(page->muOpenFolder->isVisible());

    // Disabling stores state 2 and enabling stores 0, and the popup then offers only the command
    // that applies.
    page->muDisableClick();
    EXPECT_EQ(Cell(0, TaskCol::State), "2");
    page->pmTimerPopup();
    EXPECT_TRUE(page->muEnable->isEnabled());
    EXPECT_FALSE(page->muDisable->isEnabled());
    page->muEnableClick();
    EXPECT_EQ(Cell(0, TaskCol::State), "0");

    QString opened;
    // The folder opener is replaced, so the test sees the path it receives and no file manager
    // starts. It gets the document path as stored in the row.
    page->OpenFolder = [&](const QString& path) {
        opened = path;
        return true;
    };
    page->Table().SetCurrentIndex(1);
    page->pmTimerPopup();
    EXPECT_TRUE(page->muOpenFolder->isVisible());
    page->muOpenFolderClick();
    EXPECT_EQ(opened, dir.path() + QStringLiteral("/doc.txt"));

    // Deleting from the menu asks nothing here and removes the current row, the document task.
    // With no current row, delete and enable are disabled.
    page->muDeleteClick();
    ASSERT_EQ(page->Table().RowCount(), 1);
    EXPECT_EQ(Cell(0, TaskCol::Content), "one");
    page->Table().SetCurrentIndex(-1);
    page->pmTimerPopup();
    EXPECT_FALSE(page->muDelete->isEnabled());
    EXPECT_FALSE(page->muEnable->isEnabled());
}

// Rows 0 and 2 get state 2, so "delete finished" must leave only "two". Each command is first
// declined to show that a "No" changes nothing.
TEST_F(TimerFormTest, DeleteFinishedAndClearAskFirst) {
    AddReminder(QStringLiteral("10:00:00"), QStringLiteral("one"));
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("two"));
    AddReminder(QStringLiteral("12:00:00"), QStringLiteral("three"));
    page->Table().Rows(0)->Cells(TaskCol::State).SetAsInteger(2);
    page->Table().Rows(2)->Cells(TaskCol::State).SetAsInteger(2);

    answer = false;
    page->muDeleteFinishedClick();
    EXPECT_EQ(page->Table().RowCount(), 3);
    answer = true;
    page->muDeleteFinishedClick();
    ASSERT_EQ(page->Table().RowCount(), 1);
    EXPECT_EQ(Cell(0, TaskCol::Content), "two");
    EXPECT_EQ(questions.back(), MsgText(4, 55));

    answer = false;
    page->muClearClick();
    EXPECT_EQ(page->Table().RowCount(), 1);
    answer = true;
    page->muClearClick();
    EXPECT_EQ(page->Table().RowCount(), 0);
    EXPECT_EQ(questions.back(), MsgText(4, 54));
}

// Paste sits directly after Copy in the popup and is disabled until a task has been copied.
TEST_F(TimerFormTest, PopupPasteAddsACopyOfTheTaskCopiedLast) {
    AddReminder(QStringLiteral("10:00:00"), QStringLiteral("call"));
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("walk"));
    ASSERT_EQ(page->Table().RowCount(), 2);
    page->Table().SetCurrentIndex(0);
    page->pmTimerPopup();
    EXPECT_EQ(page->muPaste->text(), MsgText(12, 7));
    EXPECT_FALSE(page->muPaste->isEnabled()) << "nothing copied yet";
    const QList<QAction*> items = page->pmTimer->actions();
    EXPECT_EQ(items.indexOf(page->muPaste), items.indexOf(page->muCopy) + 1) << "beside Copy";

    // Ctrl+C, then Paste from the popup.
    QTest::keyClick(page->List(), Qt::Key_C, Qt::ControlModifier);
    page->pmTimerPopup();
    ASSERT_TRUE(page->muPaste->isEnabled());
    page->muPaste->trigger();
    ASSERT_EQ(page->Table().RowCount(), 3);
    EXPECT_EQ(Cell(2, TaskCol::Content), "call" + MsgText(12, 3));

    // The popup's Copy also makes its task the one Paste copies.
    page->Table().SetCurrentIndex(1);
    page->muCopy->trigger();
    page->muPaste->trigger();
    ASSERT_EQ(page->Table().RowCount(), 5);
    EXPECT_TRUE(Cell(4, TaskCol::Content).startsWith("walk"));
}

TEST_F(TimerFormTest, DeleteKeyAsksAndCopyKeysDuplicateTheTask) {
    AddReminder(QStringLiteral("10:00:00"), QStringLiteral("call"));
    Compose(kRunProgram, QStringLiteral("2026/12/13"), QStringLiteral("11:00:00"),
            QStringLiteral("/usr/bin/true -x"));
    page->btnNewClick(false);
    ASSERT_EQ(page->Table().RowCount(), 2);
    // Key presses go to the list widget, which is where the page handles copy, paste and delete
    // keys.
    const auto key = [this](int k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(page->List(), Qt::Key(k), modifiers);
    };

    // Ctrl+C, Ctrl+V twice: two copies, each told apart by its text.
    page->Table().SetCurrentIndex(0);
    key(Qt::Key_C, Qt::ControlModifier);
    // The second paste gets the marker twice, so each copy's content differs from every other row.
    // It also gets the next number, 4, the original's start time, and becomes the current row.
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(page->Table().RowCount(), 4);
    const QString copy = MsgText(12, 3);
    EXPECT_EQ(Cell(2, TaskCol::Content), "call" + copy);
    EXPECT_EQ(Cell(3, TaskCol::Content), "call" + copy + copy);
    EXPECT_EQ(Cell(3, TaskCol::Number), "4");
    EXPECT_EQ(Cell(3, TaskCol::Start), Cell(0, TaskCol::Start));
    EXPECT_EQ(page->Table().CurrentIndex(), 3);
    EXPECT_TRUE(infos.empty()) << "no copy is refused as a duplicate";

    // The menu item copies a program task: its path stays usable, and the
    // copy waits stopped until it is changed.
    page->Table().SetCurrentIndex(1);
    page->pmTimerPopup();
    EXPECT_TRUE(page->muCopy->isEnabled());
    page->muCopyClick();
    ASSERT_EQ(page->Table().RowCount(), 5);
    EXPECT_EQ(Cell(4, TaskCol::Content), Cell(1, TaskCol::Content));
    EXPECT_EQ(Cell(4, TaskCol::Parameters), "-x");
    EXPECT_EQ(Cell(4, TaskCol::State), "2");

    // Delete asks first, "No" keeps the task.
    page->Table().SetCurrentIndex(2);
    answer = false;
    key(Qt::Key_Delete);
    EXPECT_EQ(page->Table().RowCount(), 5);
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back(), MsgText(12, 2));
    answer = true;
    key(Qt::Key_Delete);
    ASSERT_EQ(page->Table().RowCount(), 4);
    EXPECT_EQ(Cell(2, TaskCol::Content), "call" + copy + copy);
    // Nothing current: nothing asked.
    questions.clear();
    // With no current row the Delete key does nothing and asks no question.
    page->Table().SetCurrentIndex(-1);
    key(Qt::Key_Delete);
    EXPECT_TRUE(questions.empty());
}

// The settings row holds the sort column in cell 2 and the sort flags in cell 3. With automatic
// sorting off, rows stay in the order they were added, so "b" (12:00) stays ahead of "a" (10:00).
TEST_F(TimerFormTest, SortingFollowsTheSettingsAndHeaderClicks) {
    // Automatic sorting off: new tasks stay in the order they were made.
    AddReminder(QStringLiteral("12:00:00"), QStringLiteral("b"));
    AddReminder(QStringLiteral("10:00:00"), QStringLiteral("a"));
    EXPECT_EQ(Cell(0, TaskCol::Content), "b");

    // The menu switches it on; the list then sorts by the stored column.
    TaskSettings()->Cells(2).SetText(QString::number(TaskListCol::Start));
    TaskSettings()->Cells(3).SetText(QString::number(SortFlagAscending));
    // Opening the menu syncs the Sort-auto check from the stored flags, which do not include it
    // yet.
    page->pmMenuPopup();
    EXPECT_FALSE(page->muSortAuto->isChecked());
    page->muSortAuto->setChecked(true);
    // Turning it on changes the stored flags to 3 and sorts by start right away. A task added
    // later lands in start order, between 10:00 and 12:00, and remains the current row.
    page->muSortAutoClick();
    EXPECT_EQ(TaskSettings()->Cells(3).Text(), "3");
    EXPECT_EQ(Cell(0, TaskCol::Content), "a");
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("c"));
    EXPECT_EQ(Cell(1, TaskCol::Content), "c");
    // The new task stays the current row after the sort.
    EXPECT_EQ(page->Table().CurrentIndex(), 1);

    // A header click on the content column: the arrow decides the direction.
    THyHeaderButton* content = page->List()->HeaderButton(TaskListCol::Content);
    // With the arrow preset to mode 2, clicking the content header stores that column (3) with
    // flags 1. The rows are then expected in reverse letter order: c, b, a.
    content->SetArrowMode(2);
    page->ListHeaderClick(content);
    EXPECT_EQ(TaskSettings()->Cells(2).Text(), "3");
    EXPECT_EQ(TaskSettings()->Cells(3).Text(), "1");
    EXPECT_EQ(Cell(0, TaskCol::Content), "c");
    EXPECT_EQ(Cell(2, TaskCol::Content), "a");
}

TEST_F(TimerFormTest, ListCellsShowTheTaskWithSkinColours) {
    AddReminder(QStringLiteral("10:20:30"), QStringLiteral("one"));
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("two"));
    // A free-standing cell is handed to the paint handler, which fills in text and colours for the
    // row and column it names, much as the grid would when drawing.
    THyCell cell;
    cell.SetRowIndex(0);
    cell.SetColIndex(TaskListCol::Start);
    page->ListCellPaint(&cell);
    // The list shows start times to the minute, so 10:20:30 is painted as 10:20.
    EXPECT_EQ(cell.Text(), "2026/12/13 10:20");
    const QColor plainBack = cell.Color();
    // Row 1 is the last task added and so the selected one. It must get a background different
    // from the unselected row's.
    cell.SetRowIndex(1); // the selected row
    page->ListCellPaint(&cell);
    EXPECT_NE(cell.Color(), plainBack);
    // Row 5 lies past the table's two rows. It must paint blank, with the plain background and no
    // leftover text.
    cell.SetRowIndex(5); // blank rows below the table
    page->ListCellPaint(&cell);
    EXPECT_EQ(cell.Text(), "");
    EXPECT_EQ(cell.Color(), plainBack);
}

// A row the task check cannot read shows as damaged (its own state text and
// colour) while the timer keeps running for the other rows.
TEST_F(TimerFormTest, UnreadableRowShowsAsDamagedAndTheTimerRunsOn) {
    AddReminder(QStringLiteral("10:20:30"), QStringLiteral("bad"));
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("good"));
    // A start cell that can't be read as a date makes row 0 unreadable to the check. One pass must
    // leave the timer running, and the row's state is painted with its own text and font colour.
    page->Table().Rows(0)->Cells(TaskCol::Start).SetText(QStringLiteral("garbage"));
    page->StartTaskTimer();
    page->TimerTaskTimerTimer();
    EXPECT_TRUE(page->TaskTimerActive());
    THyCell cell;
    cell.SetColIndex(TaskListCol::State);
    cell.SetRowIndex(1);
    page->ListCellPaint(&cell);
    const QString normalState = cell.Text();
    const QColor normalText = cell.FontColor();
    cell.SetRowIndex(0);
    page->ListCellPaint(&cell);
    EXPECT_EQ(cell.Text(), MsgText(11, 6));
    EXPECT_NE(cell.Text(), normalState);
    EXPECT_NE(cell.FontColor(), normalText);
}

// Destroying the page saves the table to Timers.dat in the data folder and the list widths to
// settings cell 8. A second page built over the same Global() reads both back.
TEST_F(TimerFormTest, DestructionSavesTheTableAndTheColumnWidths) {
    AddReminder(QStringLiteral("10:00:00"), QStringLiteral("kept"));
    page->List()->SetWidths(QStringLiteral("20.20.10.30.0"));
    page.reset();
    EXPECT_EQ(TaskSettings()->Cells(8).Text(), "20.20.10.30.0");
    ASSERT_TRUE(QFile::exists(dir.path() + QStringLiteral("/Timers.dat")));

    // Built on the stack with the same fake clock. It is destroyed when the test ends, while
    // Global() is still set up; the fixture's page is already null by then.
    TfrmTimer again(nullptr, &clock);
    ASSERT_EQ(again.Table().RowCount(), 1);
    EXPECT_EQ(again.Table().Rows(0)->Cells(TaskCol::Content).Text(), "kept");
    EXPECT_EQ(again.List()->GetWidths(), "20.20.10.30.0");
}

// The task timer is off until StartTaskTimer. Once it runs, the page reports code 3.
TEST_F(TimerFormTest, TaskTimerRunsTheCheckAndKeysMoveTheCurrentRow) {
    EXPECT_FALSE(page->TaskTimerActive());
    page->StartTaskTimer();
    EXPECT_TRUE(page->TaskTimerActive());
    EXPECT_EQ(page->PageCode(), 3);

    // A due shutdown task without window runs its command through the hook.
    std::vector<int> commands;
    // Commands are recorded instead of executed. The shutdown task is due one minute before the
    // fake "now", has no window, and so is handed to this hook on the next pass.
    page->OnPostCommand = [&](qint64, int code, qint64) { commands.push_back(code); };
    Compose(kShutDown, QStringLiteral("2026/12/13"), QStringLiteral("09:59:00"), QString());
    page->chkEffectWindow->setChecked(false);
    page->btnNewClick(false);
    ASSERT_EQ(page->Table().RowCount(), 1);
    page->TimerTaskTimerTimer();
    // The command reaches the hook only after events are processed, which is why processEvents
    // runs before the count is checked. The run task then has state 2.
    QApplication::processEvents();
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(Cell(0, TaskCol::State), "2");

    AddReminder(QStringLiteral("12:00:00"), QStringLiteral("x"));
    page->Table().SetCurrentIndex(1);
    // KeyUpDown(true) moves the current row up one, from 1 to 0, and reports that it handled the
    // key.
    EXPECT_TRUE(page->KeyUpDown(true));
    EXPECT_EQ(page->Table().CurrentIndex(), 0);
}

// Events are handled until `condition` holds or `ms` pass.
bool PollUntil(const std::function<bool()>& condition, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

// The due timer is armed from the event loop, so its target is polled. It aims at the earliest
// pending task; 0 means nothing is armed.
TEST_F(TimerFormTest, DueTimerWaitsForTheEarliestTask) {
    AddReminder(QStringLiteral("10:00:30"), QStringLiteral("soon"));
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("later"), TaskKind::Daily);
    page->StartTaskTimer();
    ASSERT_TRUE(PollUntil([&] { return page->DueTimerTarget() != 0; }));
    EXPECT_EQ(page->DueTimerTarget(), EncodeDateTime(2026, 12, 13, 10, 0, 30));
    // At 10:00:30 a pass runs "soon" (state 2), and the target moves on to the daily task at
    // 11:00.
    clock.Set(EncodeDateTime(2026, 12, 13, 10, 0, 30));
    page->TimerTaskTimerTimer();
    EXPECT_EQ(Cell(0, TaskCol::State), "2");
    EXPECT_EQ(page->DueTimerTarget(), EncodeDateTime(2026, 12, 13, 11, 0, 0));
    // The new task comes first: the timer follows at once.
    AddReminder(QStringLiteral("10:40:00"), QStringLiteral("new"));
    ASSERT_TRUE(PollUntil(
        [&] { return page->DueTimerTarget() == EncodeDateTime(2026, 12, 13, 10, 40, 0); }));
    page->StopTaskTimer();
    EXPECT_EQ(page->DueTimerTarget(), 0);
}

// Nothing is polled: while nothing is due, no timer of the page goes off
// before the due moment (the due timer only looks at the clock again after
// its longest wait), and a due timer that goes off early only waits again.
// At the moment the pass runs the task.
TEST_F(TimerFormTest, NoPassRunsWhileNothingIsDue) {
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("later"));
    page->StartTaskTimer();
    ASSERT_TRUE(PollUntil([&] { return page->DueTimerTarget() != 0; }));
    // The due timer is found by its object name. Every active timer of the page must have at least
    // the longest due wait minus one minute left, so no short poll is running alongside it.
    auto* due = page->findChild<QTimer*>(QStringLiteral("TimerDue"));
    ASSERT_TRUE(due && due->isActive()) << "the due timer waits for 11:00";
    for (QTimer* timer : page->findChildren<QTimer*>()) {
        if (!timer->isActive()) continue;
        EXPECT_GE(timer->remainingTime(), TfrmTimer::DueTimerMaxWaitMs - 60000)
            << timer->objectName().toStdString();
    }
    const int passes = page->PassCount();
    clock.Set(EncodeDateTime(2026, 12, 13, 10, 59, 59));
    // Firing the due timer by hand one second early must not run a pass. The timer only re-arms
    // itself, which shows as a remaining time above 500 ms.
    due->start(0);
    ASSERT_TRUE(PollUntil([&] { return due->isActive() && due->remainingTime() > 500; }));
    EXPECT_EQ(page->PassCount(), passes);
    EXPECT_EQ(Cell(0, TaskCol::State), "");

    // Firing at exactly 11:00 runs one pass, finishes the once task, and leaves nothing to arm:
    // the target is 0 and the timer is inactive.
    clock.Set(EncodeDateTime(2026, 12, 13, 11, 0, 0));
    due->start(0);
    ASSERT_TRUE(PollUntil([&] { return Cell(0, TaskCol::State) == "2"; }));
    EXPECT_EQ(page->PassCount(), passes + 1);
    EXPECT_EQ(page->DueTimerTarget(), 0);
    EXPECT_FALSE(due->isActive());
}

// A row changed by any path, not only through the page's own commands,
// re-arms the due timer.
TEST_F(TimerFormTest, ACellChangedAnywhereReArmsTheDueTimer) {
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("later"));
    page->StartTaskTimer();
    ASSERT_TRUE(PollUntil(
        [&] { return page->DueTimerTarget() == EncodeDateTime(2026, 12, 13, 11, 0, 0); }));
    // The start cell is written straight into the table, bypassing the page's own commands. The
    // due timer must still move to 10:30.
    page->Table().Rows(0)->Cells(TaskCol::Start).SetText(QStringLiteral("2026/12/13 10:30:00"));
    ASSERT_TRUE(PollUntil(
        [&] { return page->DueTimerTarget() == EncodeDateTime(2026, 12, 13, 10, 30, 0); }));
    page->StopTaskTimer();
}

// A power task held back because its new state could not be written is
// tried again shortly, without any poll, and runs once writing works.
TEST_F(TimerFormTest, HeldBackTaskIsTriedAgainOnceTheTableCanBeWritten) {
    std::vector<int> commands;
    page->OnPostCommand = [&](qint64, int code, qint64) { commands.push_back(code); };
    Compose(kShutDown, QStringLiteral("2026/12/13"), QStringLiteral("10:00:00"), QString());
    page->chkEffectWindow->setChecked(false);
    page->btnNewClick(false);
    ASSERT_EQ(page->Table().RowCount(), 1);
    // Removing the data folder makes writing the task's new state fail. The page must then hold
    // the shutdown back, since a power command without a stored state could run again after
    // restart.
    const QString folder = dir.path();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    page->StartTaskTimer();
    ASSERT_TRUE(PollUntil([&] { return page->PassCount() > 0; }));
    EXPECT_TRUE(commands.empty());
    // A held-back task arms the due timer for now plus the retry interval and not for the task's
    // own moment.
    EXPECT_EQ(page->DueTimerTarget(), IncMilliseconds(clock.Now(), TfrmTimer::RetryIntervalMs));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is recreated and the fake clock moved past the retry. The wait is 20 s instead of
    // the default 10 s to allow time for the retry timer to go off.
    clock.Advance(TfrmTimer::RetryIntervalMs);
    ASSERT_TRUE(PollUntil([&] { return !commands.empty(); }, 20000));
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(Cell(0, TaskCol::State), "2");
}

// Tasks added or removed from outside the page (the session bus) show in
// the list at once and the due timer follows them.
TEST_F(TimerFormTest, TasksChangedOutsideShowAndReArm) {
    AddReminder(QStringLiteral("11:00:00"), QStringLiteral("later"));
    page->StartTaskTimer();
    ASSERT_TRUE(PollUntil([&] { return page->DueTimerTarget() != 0; }));
    // The request goes through the same helpers the outside path uses: BuildRequestRow makes the
    // row, and AddRequestedTask stores it and returns its number. TasksChangedOutside then
    // refreshes the list and the due timer.
    TTaskRequest request;
    request.action = QStringLiteral("remind");
    request.text = QStringLiteral("from outside");
    request.at = QStringLiteral("2026-12-13 10:20:00");
    const auto row = BuildRequestRow(request, DateTimeToQDateTime(clock.Now()), Global().formats);
    ASSERT_TRUE(row);
    const int number = AddRequestedTask(page->Table(), *row, clock.Now(), Global().formats);
    page->TasksChangedOutside();
    EXPECT_EQ(page->List()->Model()->rowCount(), 2);
    ASSERT_TRUE(PollUntil(
        [&] { return page->DueTimerTarget() == EncodeDateTime(2026, 12, 13, 10, 20, 0); }));
    // Removing by the returned number and refreshing again brings the target back to the 11:00
    // task.
    ASSERT_TRUE(RemoveTaskNumber(page->Table(), number));
    page->TasksChangedOutside();
    EXPECT_EQ(page->List()->Model()->rowCount(), 1);
    ASSERT_TRUE(PollUntil(
        [&] { return page->DueTimerTarget() == EncodeDateTime(2026, 12, 13, 11, 0, 0); }));
    page->StopTaskTimer();
}

// A once task whose start has passed is not carried out behind the user's
// back: asked, it runs now or is added stopped.
TEST_F(TimerFormTest, PastOnceTaskAsksWhetherToRunNow) {
    // A once task at 09:00 lies before the fake 10:00 "now", so the page asks whether to run it
    // now. "No" stores it stopped (state 2).
    answer = false;
    AddReminder(QStringLiteral("09:00:00"), QStringLiteral("stopped"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], MsgText(18, 22));
    EXPECT_EQ(Cell(0, TaskCol::State), "2");

    answer = true;
    AddReminder(QStringLiteral("09:30:00"), QStringLiteral("run it"));
    EXPECT_EQ(questions.size(), 2u);
    // The row is looked up by content rather than by position, so the check does not depend on
    // where the new task lands.
    const int runIt = page->Table().IndexOf(TaskCol::Content, QStringLiteral("run it"));
    ASSERT_GE(runIt, 0);
    EXPECT_EQ(Cell(runIt, TaskCol::State), "");

    // Typed to the minute that has just begun: not asked. Repeating tasks
    // are not asked either.
    AddReminder(QStringLiteral("09:59:30"), QStringLiteral("now"));
    AddReminder(QStringLiteral("06:00:00"), QStringLiteral("daily"), TaskKind::Daily);
    EXPECT_EQ(questions.size(), 2u);
}

// Asleep over a daily task's window: on waking, a pass at once lists it in
// the one "Missed tasks" window; a second wake adds to the same list.
TEST_F(TimerFormTest, WakingUpListsWhatWasMissed) {
    AddReminder(QStringLiteral("10:30:00"), QStringLiteral("stretch"), TaskKind::Daily);
    page->StartTaskTimer();
    ASSERT_TRUE(PollUntil([&] { return page->DueTimerTarget() != 0; }));
    // Waking is noticed through the clock-watch object. Its signals are emitted by hand here to
    // model a resume and a clock change.
    ASSERT_TRUE(page->ClockWatchObject());
    EXPECT_EQ(page->MissedTasksWindow(), nullptr);

    clock.Set(EncodeDateTime(2026, 12, 13, 15, 0, 0)); // past the four-hour window
    // At once: the pass is posted, not left to the next three-second tick.
    emit page->ClockWatchObject()->resumed();
    // One processEvents is enough because the pass is posted straight away. The missed reminder is
    // listed but not shown, and the daily task re-arms for the next day at 10:30.
    QApplication::processEvents();
    ASSERT_NE(page->MissedTasksWindow(), nullptr);
    TfrmMissedTasks* missed = page->MissedTasksWindow();
    EXPECT_EQ(missed->Count(), 1);
    EXPECT_EQ(missed->Tasks()[0].content, "stretch");
    EXPECT_EQ(missed->Tasks()[0].due, EncodeDateTime(2026, 12, 13, 10, 30, 0));
    EXPECT_FALSE(page->ReminderShowing(0)) << "a missed reminder is not shown late";
    EXPECT_EQ(page->DueTimerTarget(), EncodeDateTime(2026, 12, 14, 10, 30, 0));

    // A jump to the next evening passes the 12/14 10:30 window as well. The entry is added to the
    // same window, which now holds 2.
    clock.Set(EncodeDateTime(2026, 12, 14, 23, 0, 0));
    emit page->ClockWatchObject()->clockChanged();
    QApplication::processEvents();
    EXPECT_EQ(missed->Count(), 2);
    EXPECT_EQ(page->MissedTasksWindow(), missed);

    // Run now carries the task out as it would have been.
    missed->lstMissed->setCurrentItem(missed->lstMissed->topLevelItem(0));
    missed->btnRunNowClick();
    EXPECT_TRUE(page->ReminderShowing(0));
    EXPECT_EQ(missed->Count(), 1);
}

// The schedules people ask for, composed in the editor: days of the week,
// the last day of the month, shorter months, a late limit, waking.
TEST_F(TimerFormTest, EditorBuildsWeekdaySetsLastDaysAndLateLimits) {
    // Reads the kind text as the list paints it, not the stored cells, to check how weekday sets
    // and last-day options are shown.
    const auto kindCell = [&](int row) {
        THyCell cell;
        cell.SetColIndex(TaskListCol::Kind);
        cell.SetRowIndex(row);
        page->ListCellPaint(&cell);
        return cell.Text();
    };
    // 2026/12/14 is a Monday: the toggles start with it alone.
    Compose(kRemind, QStringLiteral("2026/12/14"), QStringLiteral("07:00:00"),
            QStringLiteral("gym"), TaskKind::Weekly);
    // The weekday toggles appear for a weekly task and push the fields below them down. sbDays[i]
    // stands for bit 1 << i, and the start's Monday alone gives 1.
    EXPECT_FALSE(page->sbDays[0]->isHidden());
    EXPECT_EQ(page->SelectedWeekdays(), 1);
    EXPECT_GT(page->txtText->y(), page->sbDays[0]->y() + page->sbDays[0]->height())
        << "the day row pushes the fields below it down";
    page->sbDays[2]->setChecked(true); // Wednesday
    page->sbDays[4]->setChecked(true); // Friday
    page->btnNewClick(false);
    ASSERT_EQ(page->Table().RowCount(), 1);
    // Monday, Wednesday and Friday are bits 1, 4 and 16, which sum to 21.
    EXPECT_EQ(Cell(0, TaskCol::Weekdays), "21");
    EXPECT_EQ(kindCell(0), "Mon, Wed, Fri");
    // The last day cannot be turned off.
    page->sbDays[0]->setChecked(false);
    page->sbDays[2]->setChecked(false);
    page->sbDays[4]->setChecked(false);
    EXPECT_EQ(page->SelectedWeekdays(), 16);

    // The start's weekday alone is the plain weekly task of earlier files.
    ResetForNextTask();
    Compose(kRemind, QStringLiteral("2026/12/15"), QStringLiteral("07:00:00"),
            QStringLiteral("plain"), TaskKind::Weekly);
    page->btnNewClick(false);
    const int plain = page->Table().IndexOf(TaskCol::Content, QStringLiteral("plain"));
    EXPECT_EQ(Cell(plain, TaskCol::Weekdays), "");

    // Monthly on the 31st: asked about shorter months.
    ResetForNextTask();
    questions.clear();
    // A monthly task on the 31st asks what to do in shorter months. The question text carries the
    // day, 31, and the "Yes" answer stores the ShortMonths option.
    Compose(kRemind, QStringLiteral("2027/01/31"), QStringLiteral("09:00:00"),
            QStringLiteral("rent"), TaskKind::Monthly);
    EXPECT_FALSE(page->chkLastDay->isHidden());
    page->btnNewClick(false);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], MsgText(18, 30).arg(31));
    const int rent = page->Table().IndexOf(TaskCol::Content, QStringLiteral("rent"));
    EXPECT_EQ(Cell(rent, TaskCol::Options), QString::number(TaskOption::ShortMonths));

    // On the last day, late by at most ten minutes, waking the computer.
    ResetForNextTask();
    questions.clear();
    Compose(kRemind, QStringLiteral("2027/01/15"), QStringLiteral("09:00:00"),
            QStringLiteral("report"), TaskKind::Monthly);
    page->chkLastDay->setChecked(true);
    // The late limit is chosen from the menu by the action whose data is 10. The last-day option
    // and waking are combined into the Options cell, and the limit is stored as "10".
    for (QAction* choice : page->muLateLimit->actions())
        if (choice->data().toInt() == 10) choice->trigger();
    page->muWake->setChecked(true);
    page->btnNewClick(false);
    EXPECT_TRUE(questions.empty());
    const int report = page->Table().IndexOf(TaskCol::Content, QStringLiteral("report"));
    EXPECT_EQ(Cell(report, TaskCol::Options),
              QString::number(TaskOption::LastDay | TaskOption::Wake));
    EXPECT_EQ(Cell(report, TaskCol::LateLimit), "10");
    EXPECT_EQ(kindCell(report), "Last day of month");

    // Choosing a row fills the editor with all of it.
    page->Table().SetCurrentIndex(page->Table().IndexOf(TaskCol::Content, QStringLiteral("gym")));
    EXPECT_EQ(page->SelectedWeekdays(), 1 | 4 | 16);
    EXPECT_EQ(page->LateMinutes(), 0);
    EXPECT_FALSE(page->muWake->isChecked());
    page->Table().SetCurrentIndex(report);
    EXPECT_TRUE(page->chkLastDay->isChecked());
    EXPECT_EQ(page->LateMinutes(), 10);
    EXPECT_TRUE(page->muWake->isChecked());
}

// Wake cannot be chosen where the computer cannot be woken; the reason shows.
TEST_F(TimerFormTest, WakeOptionTellsWhyItIsUnavailable) {
    // The reason hook is read each time the schedule menu is about to show. A non-empty reason
    // disables Wake and appears in its text; an empty one restores the plain label.
    page->WakeUnavailableReason = [] { return QStringLiteral("no permission"); };
    emit page->pmSchedule->aboutToShow();
    EXPECT_FALSE(page->muWake->isEnabled());
    EXPECT_TRUE(page->muWake->text().contains("no permission"));
    page->WakeUnavailableReason = [] { return QString(); };
    emit page->pmSchedule->aboutToShow();
    EXPECT_TRUE(page->muWake->isEnabled());
    EXPECT_EQ(page->muWake->text(), MsgText(18, 35));
}

// The clock and the armed moment of the wake helper's alarm, read from the
// kernel's description of its timerfd.
struct TAlarmInfo {
    bool found = false;
    int clockId = -1;
    QString value; // "it_value: (s, ns)"
};
// Scans every descriptor of the process in /proc and keeps the last timerfd using clock 8. The
// offset 8 skips the eight characters of "clockid:". Unreadable entries and descriptors without
// that field are skipped.
TAlarmInfo HelperAlarm(qint64 pid) {
    TAlarmInfo info;
    const QDir fds(QStringLiteral("/proc/%1/fdinfo").arg(pid));
    for (const QString& fd : fds.entryList(QDir::Files)) {
        QFile file(fds.filePath(fd));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromLatin1(file.readAll());
        const qsizetype at = text.indexOf(QLatin1String("clockid:"));
        if (at < 0) continue;
        const int clockId = text.mid(at + 8).section(u'\n', 0, 0).trimmed().toInt();
        if (clockId != 8) continue; // the program's own clock-set watch uses clock 0
        info.found = true;
        info.clockId = clockId;
        info.value = text.mid(text.indexOf(QLatin1String("it_value:"))).section(u'\n', 0, 0);
    }
    return info;
}

// A task that wakes the computer arms the helper's alarm on the clock that
// wakes from suspend (CLOCK_REALTIME_ALARM, 8) for its moment; without such
// a task it is disarmed. The program itself holds no alarm.
TEST_F(TimerFormTest, WakeTaskArmsTheHelpersAlarmUntilItIsRemoved) {
    // The helper path comes from the build. The test is skipped wherever the page reports a reason
    // waking can't be used.
    page->wakeHelper = QStringLiteral(ORBALUME_WAKE_EXE);
    if (!page->WakeUnavailableReason().isEmpty())
        GTEST_SKIP() << page->WakeUnavailableReason().toStdString();
    // Tomorrow: a moment that is always ahead of the test's clock.
    const QDate day = QDate::currentDate().addDays(1);
    Compose(kRemind, day.toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("07:00:00"),
            QStringLiteral("wake me"), TaskKind::Daily);
    page->muWake->setChecked(true);
    page->btnNewClick(false);
    page->StartTaskTimer();
    page->TimerTaskTimerTimer();
    ASSERT_TRUE(page->WakeAlarm());
    const qint64 pid = page->WakeAlarm()->HelperPid();
    ASSERT_GT(pid, 0);
    const QDateTime due(day, QTime(7, 0));
    // The alarm is armed for local 07:00 tomorrow in milliseconds since the epoch. The helper
    // process holds it, and the test process has no clock-8 timerfd.
    EXPECT_EQ(page->WakeAlarm()->Armed(), due.toMSecsSinceEpoch());
    TAlarmInfo alarm = HelperAlarm(pid);
    ASSERT_TRUE(alarm.found);
    EXPECT_EQ(alarm.clockId, 8);
    EXPECT_NE(alarm.value, QStringLiteral("it_value: (0, 0)")) << alarm.value.toStdString();
    EXPECT_FALSE(HelperAlarm(QCoreApplication::applicationPid()).found);

    page->Table().SetCurrentIndex(0);
    // After the task is deleted and a pass has run, the helper is still alive but its timer reads
    // (0, 0), which is how the kernel shows a disarmed timerfd.
    page->muDeleteClick();
    page->TimerTaskTimerTimer();
    EXPECT_EQ(page->WakeAlarm()->Armed(), 0);
    alarm = HelperAlarm(pid);
    ASSERT_TRUE(alarm.found);
    EXPECT_EQ(alarm.value, QStringLiteral("it_value: (0, 0)"));
}

// A helper that is missing is said so, and the task page runs on.
TEST_F(TimerFormTest, MissingWakeHelperIsToldOnce) {
    // A helper path that does not exist gives a reason naming the file. Two passes then produce
    // one status message only, and the task timer keeps running.
    page->wakeHelper = dir.filePath(QStringLiteral("no-such-helper"));
    EXPECT_TRUE(page->WakeUnavailableReason().contains("no-such-helper"));
    std::vector<QString> status;
    page->OnStatusText = [&](const QString& text) { status.push_back(text); };
    // Tomorrow: a moment that is always ahead of the test's clock.
    const QDate day = QDate::currentDate().addDays(1);
    Compose(kRemind, day.toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("07:00:00"),
            QStringLiteral("wake me"), TaskKind::Daily);
    page->muWake->setChecked(true);
    page->btnNewClick(false);
    page->StartTaskTimer();
    page->TimerTaskTimerTimer();
    page->TimerTaskTimerTimer();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_TRUE(status[0].contains("no-such-helper"));
    EXPECT_TRUE(page->TaskTimerActive());
}

} // namespace

// Typing into the date and time edits as a user would.
TEST_F(TimerFormTest, TypedDateAndTimeReachTheEdits) {
    // The page is shown and sized so that mouse clicks and key presses reach the date and time
    // edits the way they reach them for a user.
    page->resize(720, 480);
    page->show();
    // Clicking near the left edge and pressing Home puts the cursor in the hour section. Six
    // digits then fill hours, minutes and seconds, giving 10:24:52.
    QTest::mouseClick(page->timeStartTime, Qt::LeftButton, {}, QPoint(4, 5));
    QTest::keyClick(page->timeStartTime, Qt::Key_Home);
    QTest::keyClicks(page->timeStartTime, QStringLiteral("102452"));
    EXPECT_EQ(page->timeStartTime->text(), QStringLiteral("10:24:52"));
    page->dateStartTime->setFocus();
    // The whole date is selected first, so the typed text, slashes included, replaces it as one.
    page->dateStartTime->selectAll();
    QTest::keyClicks(page->dateStartTime, QStringLiteral("2026/12/24"));
    EXPECT_EQ(page->dateStartTime->text(), QStringLiteral("2026/12/24"));
}
