/*
 * Checks how task tables are created, loaded, repaired, checked and saved, and how editor drafts
 * become stored rows. A table text is '#', the header cells, '#', then row texts joined by '|',
 * each row being comma-separated cells. RowText and WriteTaskFile build such files with the test
 * key, while Draft and Build turn editor values into rows through BuildTaskRow. Every fixture test
 * gets its own temporary folder, and the golden file is copied there first, so a load that sets a
 * file aside or a save that writes one stays inside that folder. Most tests end by checking rows,
 * header cells and Modified.
 */
#include "TaskRecord.h"

#include "HyDataTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Lets googletest print QString values as quoted text in failure messages. It is defined at global
// scope.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Default format settings, used for every date these tests write or read.
const TFormatSettings kFormat;
// The key for tables written and read within one test. The golden file uses the key stored beside
// it instead.
const QString kKey = QStringLiteral("Ab3dE6gH");

// A stored row text of 25 cells with the given cells set.
QString RowText(std::initializer_list<std::pair<int, const char*>> cells) {
    // Cells are joined with plain commas, so a text that contains a comma would become extra
    // cells. Indices are stored column positions; the tests below read cell 0 as the action code
    // and cell 18 as the task number.
    QStringList list;
    for (int i = 0; i < TaskColumnCount; ++i) list << QString();
    for (const auto& [column, text] : cells) list[column] = QString::fromUtf8(text);
    return list.join(u',');
}

// Writes a task file from a header text and stored row texts.
void WriteTaskFile(const QString& path, const QString& header, const QStringList& rows) {
    // The table takes the whole text at once and is written with SaveToFile, not SaveTaskTable, so
    // the file holds exactly the given header and version.
    auto table = CreateTaskTable(kKey);
    table->SetAsText(u'#' + header + u'#' + rows.join(u'|'));
    table->SaveToFile(path);
}

TTaskDraft Draft(int action, const char* startDate, const char* startTime, int kind,
                 const char* content) {
    // The action code is turned into its position in the editor's action list. The date is read as
    // ISO yyyy-MM-dd, and a malformed date gives an invalid QDate.
    TTaskDraft d;
    d.actionPosition = TaskActionPosition(action);
    d.startDate = QDate::fromString(QString::fromLatin1(startDate), Qt::ISODate);
    d.startTime = QString::fromLatin1(startTime);
    d.kind = kind;
    d.content = QString::fromUtf8(content);
    return d;
}

std::unique_ptr<TRow> Build(const TTaskDraft& draft, const TRow* selected = nullptr) {
    QString error;
    // If the build fails, a non-fatal failure is recorded with BuildTaskRow's error text and the
    // null row is returned. selected is the row being replaced, which the music case needs.
    auto row = BuildTaskRow(draft, kFormat, selected, &error);
    EXPECT_TRUE(row) << error.toStdString();
    return row;
}

class TaskRecordTest : public ::testing::Test {
protected:
    // Removed with its contents when the fixture ends, so every test starts with an empty folder.
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(TaskRecordTest, GoldenFileLoadsAsWrittenAndNeedsNoWrite) {
    // The golden file's key is kept in a text file next to it; trimmed drops a trailing line
    // break.
    QFile keyFile(QStringLiteral(ORBALUME_TESTDATA "/Timers.dat.key"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QString key = QString::fromUtf8(keyFile.readAll()).trimmed();
    const QString copy = Path("Timers.dat");
    // The load works on a copy, because a load may rename a damaged file and a save may rewrite
    // it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBALUME_TESTDATA "/Timers.dat"), copy));

    auto table = CreateTaskTable(key);
    ASSERT_TRUE(LoadTaskTable(*table, copy));
    ASSERT_EQ(table->RowCount(), 3);
    EXPECT_EQ(table->Header(TaskHeader::LastNumber).Text(), "3");
    EXPECT_EQ(table->Header(TaskHeader::Version).Text(), "10");
    // The first content holds a comma, a pipe and a line break, the same characters that separate
    // cells and rows in the text form, so they must come back unchanged through the file.
    EXPECT_EQ(table->Rows(0)->Cells(TaskCol::Content).Text(),
              QString::fromUtf8("开会, 带上|笔记本\n第二行"));
    EXPECT_EQ(table->Rows(1)->Cells(TaskCol::Parameters).Text(), "-x 1,2|3 z");
    EXPECT_EQ(table->Rows(2)->Cells(TaskCol::Content).Text(), "https://example.org/a?b=1,2");
    EXPECT_EQ(table->Rows(2)->Cells(TaskCol::State).Text(), "2");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table->Rows(i)->Cells(TaskCol::Number).AsInteger(), i + 1);
    EXPECT_FALSE(table->Modified()) << "a current file needs no repair and no write";
}

TEST_F(TaskRecordTest, OldFileLosesObsoleteRowsAndGetsNumbers) {
    const QString path = Path("Timers.dat");
    // Header cell 3 is the last number (0, so nothing is numbered yet) and cell 9 is the version
    // (9). Of the five rows, the three with action code 23 are dropped, and the -1 mark in cell 17
    // of the first row is cleared.
    WriteTaskFile(path, QStringLiteral(",,,0,,,,,,9"),
                  {RowText({{0, "0"}, {7, "first"}, {17, "-1"}}), RowText({{0, "23"}}),
                   RowText({{0, "23"}}), RowText({{0, "6"}, {7, "second"}}), RowText({{0, "23"}})});

    auto table = CreateTaskTable(kKey);
    ASSERT_TRUE(LoadTaskTable(*table, path));
    // Two rows remain. They are numbered 1 and 2 in file order, and the header's last number
    // follows them.
    ASSERT_EQ(table->RowCount(), 2);
    EXPECT_EQ(table->Rows(0)->Cells(TaskCol::Content).Text(), "first");
    EXPECT_EQ(table->Rows(1)->Cells(TaskCol::Content).Text(), "second");
    EXPECT_EQ(table->Rows(0)->Cells(TaskCol::Selected).Text(), "0") << "selection cleared";
    EXPECT_EQ(table->Rows(0)->Cells(TaskCol::Number).Text(), "1");
    EXPECT_EQ(table->Rows(1)->Cells(TaskCol::Number).Text(), "2");
    EXPECT_EQ(table->Header(TaskHeader::LastNumber).Text(), "2");
    // NewTaskNumber gives the last number plus one and stores it, so the header reads 3
    // afterwards.
    EXPECT_EQ(NewTaskNumber(*table), 3);
    EXPECT_EQ(table->Header(TaskHeader::LastNumber).Text(), "3");

    // The repairs left the table modified. Saving writes version 10, and a second load of that
    // file needs no repair.
    ASSERT_TRUE(table->Modified());
    ASSERT_TRUE(SaveTaskTable(*table));
    auto again = CreateTaskTable(kKey);
    ASSERT_TRUE(LoadTaskTable(*again, path));
    EXPECT_EQ(again->Header(TaskHeader::Version).Text(), "10");
    EXPECT_EQ(again->RowCount(), 2);
    EXPECT_FALSE(again->Modified());
}

TEST_F(TaskRecordTest, CurrentFileKeepsObsoleteCodesAndNumbers) {
    // From version 10 on nothing is removed and numbers are never given again.
    const QString path = Path("Timers.dat");
    // Version 10 with last number 9: the row with the obsolete code 23 stays, and the stored
    // numbers 7 and 9 are kept, so the next number is 9 + 1 = 10.
    WriteTaskFile(path, QStringLiteral(",,,9,,,,,,10"),
                  {RowText({{0, "23"}, {18, "7"}}), RowText({{0, "0"}, {18, "9"}})});
    auto table = CreateTaskTable(kKey);
    ASSERT_TRUE(LoadTaskTable(*table, path));
    ASSERT_EQ(table->RowCount(), 2);
    EXPECT_EQ(table->Rows(0)->Cells(TaskCol::Number).Text(), "7");
    EXPECT_EQ(table->Rows(1)->Cells(TaskCol::Number).Text(), "9");
    EXPECT_EQ(NewTaskNumber(*table), 10);
}

TEST_F(TaskRecordTest, MissingAndUnreadableFiles) {
    auto table = CreateTaskTable(kKey);
    // A missing file is no error. The table is empty, at the current version, and remembers the
    // path for a later save.
    ASSERT_TRUE(LoadTaskTable(*table, Path("none.dat")));
    EXPECT_EQ(table->RowCount(), 0);
    EXPECT_EQ(table->Header(TaskHeader::Version).Text(), "10");
    EXPECT_EQ(table->FileName(), Path("none.dat"));

    // A file that exists but cannot be read is set aside, so that what the
    // user adds is saved; it is never written over.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.dat")));
    auto unread = CreateTaskTable(kKey);
    LoadTaskTable(*unread, Path("folder.dat"));
    EXPECT_EQ(unread->RowCount(), 0);
    EXPECT_EQ(unread->FileName(), Path("folder.dat"));
    // The folder is renamed to a single 'folder.dat.damaged-' entry, while the table keeps the
    // original path.
    EXPECT_FALSE(QFileInfo(Path("folder.dat")).exists());
    EXPECT_EQ(QDir(dir.path()).entryList({"folder.dat.damaged-*"}, QDir::Dirs).size(), 1);

    // A failed write is reported and leaves the changes pending.
    auto lost = CreateTaskTable(kKey);
    // The load succeeds because the file is missing, but its folder does not exist either, so the
    // save below fails.
    ASSERT_TRUE(LoadTaskTable(*lost, Path("no-such-folder/Timers.dat")));
    QString error;
    EXPECT_FALSE(SaveTaskTable(*lost, &error));
    EXPECT_FALSE(error.isEmpty());
    // Modified stays set, so the changes are still pending for another attempt.
    EXPECT_TRUE(lost->Modified());
}

TEST_F(TaskRecordTest, BuiltRowsKeepTheirTextsThroughSaveAndLoad) {
    const QString path = Path("Timers.dat");
    auto table = CreateTaskTable(kKey);
    // Loading a missing file gives an empty table that will be saved to path.
    ASSERT_TRUE(LoadTaskTable(*table, path));
    // The reminder content keeps commas, a pipe, a line break and a tab.
    AddTask(*table, *Build(Draft(TaskAction::Remind, "2026-12-13", "08:00:00", TaskKind::Daily,
                                 "a,b|c\n\tsecond line")));
    // The run-program content is split. '/opt/tool.sh' names no existing file, so the program runs
    // through the word holding the last '.', and the rest, line break included, becomes the
    // parameters.
    AddTask(*table, *Build(Draft(TaskAction::RunProgram, "2026-12-13", "08:00:00", TaskKind::Once,
                                 "/opt/tool.sh --sep=,|x\nnext")));
    ASSERT_TRUE(SaveTaskTable(*table));

    auto again = CreateTaskTable(kKey);
    ASSERT_TRUE(LoadTaskTable(*again, path));
    ASSERT_EQ(again->RowCount(), 2);
    EXPECT_EQ(again->Rows(0)->Cells(TaskCol::Content).Text(), "a,b|c\n\tsecond line");
    EXPECT_EQ(again->Rows(1)->Cells(TaskCol::Content).Text(), "/opt/tool.sh");
    EXPECT_EQ(again->Rows(1)->Cells(TaskCol::Parameters).Text(), "--sep=,|x next")
        << "a line break becomes a blank outside the multi-line column";
    // AddTask numbers the tasks 1 and 2 in the order they were added.
    EXPECT_EQ(again->Rows(0)->Cells(TaskCol::Number).Text(), "1");
    EXPECT_EQ(again->Rows(1)->Cells(TaskCol::Number).Text(), "2");
}

TEST_F(TaskRecordTest, RowBuiltFromTheEditor) {
    TTaskDraft d = Draft(TaskAction::ShutDown, "2026-12-13", "22:30:00", TaskKind::Daily, "");
    // A daily shutdown with no content, window and sound effects, an end typed as 24:00:00, and
    // window position 2.
    d.effects = EffectWindow | EffectSound;
    d.endDate = QDate(2026, 12, 31);
    d.endTime = QStringLiteral("24:00:00");
    d.positionSetting = 2;
    const auto row = Build(d);
    // In the expected text, cell 0 holds the shutdown code 14, the start is in cell 1 and again in
    // cell 6, the 24:00:00 end is kept as 23:59:00 in cell 2, and position setting 2 lands in cell
    // 16.
    EXPECT_EQ(row->GetText(true, u','),
              "14,2026/12/13 22:30:00,2026/12/31 23:59:00,1,3,,2026/12/13 22:30:00,,10,0,86400,"
              "14400,,,,,2,,,,,,,,");

    // The end of the day typed as 24:00:00 is kept as the day's last minute.
    const auto late =
        Build(Draft(TaskAction::Remind, "2026-12-13", "24:00:00", TaskKind::Daily, "x"));
    // For a daily task, 24:00:00 becomes 23:59:00 in both the start and the next check.
    EXPECT_EQ(late->Cells(TaskCol::Start).Text(), "2026/12/13 23:59:00");
    EXPECT_EQ(late->Cells(TaskCol::NextCheck).Text(), "2026/12/13 23:59:00");

    // A period beyond one day measures its window from the start as typed:
    // 24:00:00 is no time there.
    QString error;
    // A weekly period is longer than a day, so 24:00:00 is refused and an error text is set.
    EXPECT_FALSE(
        BuildTaskRow(Draft(TaskAction::Remind, "2026-12-13", "24:00:00", TaskKind::Weekly, "x"),
                     kFormat, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    // A time that is not in h:m:s form is refused too; the call shows the error pointer may be
    // left out.
    EXPECT_FALSE(BuildTaskRow(
        Draft(TaskAction::Remind, "2026-12-13", "8 o'clock", TaskKind::Once, "x"), kFormat));

    // A music task keeps the song chosen for the row it replaces.
    auto table = CreateTaskTable(kKey);
    // The replaced row has action code 9 in cell 0, and 4 and 17 in cells 12 and 13, which the
    // built row reads back as Parameters and SongRow.
    TRow* old = table->AddRowText(RowText({{0, "9"}, {12, "4"}, {13, "17"}}));
    old->Cells(TaskCol::Content).SetText(QStringLiteral("Song, the"));
    TTaskDraft music = Draft(TaskAction::PlayMusic, "2026-12-13", "07:00:00", TaskKind::Once, "");
    music.playMinutes = QStringLiteral("15");
    music.playOnlyOne = true;
    // The draft's content is empty, so content, parameters and song row come from the selected
    // row. The play minutes and the only-one flag come from the draft, with true stored as -1.
    const auto song = Build(music, old);
    EXPECT_EQ(song->Cells(TaskCol::Content).Text(), "Song, the");
    EXPECT_EQ(song->Cells(TaskCol::Parameters).Text(), "4");
    EXPECT_EQ(song->Cells(TaskCol::SongRow).Text(), "17");
    EXPECT_EQ(song->Cells(TaskCol::PlayMinutes).Text(), "15");
    EXPECT_EQ(song->Cells(TaskCol::PlayOnlyOne).Text(), "-1");
}

TEST_F(TaskRecordTest, RunProgramContentSplitsAtTheProgramFileThatExists) {
    // Real files: "bin/touch", "my app/run.sh" and "tools/app.exe".
    for (const char* name : {"bin/touch", "my app/run.sh", "tools/app.exe"}) {
        // Each file is created empty inside its parent folder; only its existence matters to the
        // split.
        QDir(dir.path()).mkpath(QFileInfo(Path(name)).path());
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString d = dir.path() + u'/';
    const struct {
        QString content, program, parameters;
    } cases[] = {
        // A Linux path without a ".": the longest existing prefix is the program.
        {d + "bin/touch /tmp/x", d + "bin/touch", "/tmp/x"},
        {d + "bin/touch", d + "bin/touch", ""},
        {"  " + d + "bin/touch   -a  b ", d + "bin/touch", "-a  b"},
        // A path with a blank, unquoted and quoted.
        {d + "my app/run.sh -v", d + "my app/run.sh", "-v"},
        {"\"" + d + "my app/run.sh\" -v 2", d + "my app/run.sh", "-v 2"},
        {"\"/nowhere/a b.sh\"", "/nowhere/a b.sh", ""},
        // Parameters with a "." do not hide an existing program.
        {d + "tools/app.exe -f a.txt", d + "tools/app.exe", "-f a.txt"},
        // No prefix names a file: the parameters start after the last ".".
        {"C:\\Tools\\app.exe -x 1", "C:\\Tools\\app.exe", "-x 1"},
        {"/nowhere/app -f a.txt", "/nowhere/app -f a.txt", ""},
        {"/nowhere/app", "/nowhere/app", ""},
    };
    // Leading and trailing blanks are trimmed and quotes around the program are removed, but
    // blanks inside the parameters are kept, as '-a  b' shows. Each result is read from the built
    // row's Content and Parameters cells.
    for (const auto& c : cases) {
        const QString content = c.content;
        const auto row = Build(Draft(TaskAction::RunProgram, "2026-12-13", "08:00:00",
                                     TaskKind::Once, content.toUtf8().constData()));
        EXPECT_EQ(row->Cells(TaskCol::Content).Text(), c.program) << content.toStdString();
        EXPECT_EQ(row->Cells(TaskCol::Parameters).Text(), c.parameters) << content.toStdString();
    }
    // A folder is no program.
    EXPECT_EQ(SplitProgramContent(d + "bin x").program, d + "bin x");
}

TEST_F(TaskRecordTest, DuplicateTestComparesTheKeyColumnsIgnoringCase) {
    auto table = CreateTaskTable(kKey);
    AddTask(*table, *Build(Draft(TaskAction::Remind, "2026-12-13", "08:00:00", TaskKind::Daily,
                                 "Call Anna")));

    TTaskDraft same =
        Draft(TaskAction::Remind, "2026-12-13", "08:00:00", TaskKind::Daily, "CALL anna");
    // Effects and cycle count differ, yet the task is a duplicate: only the key columns count, and
    // content is compared without case.
    same.effects = EffectSound;
    same.cycleCount = 99;
    EXPECT_TRUE(IsDuplicateTask(*table, *Build(same)));

    // A different content, a start one second later, or another kind each makes a new task.
    EXPECT_FALSE(IsDuplicateTask(*table, *Build(Draft(TaskAction::Remind, "2026-12-13", "08:00:00",
                                                      TaskKind::Daily, "Call Bob"))));
    EXPECT_FALSE(IsDuplicateTask(*table, *Build(Draft(TaskAction::Remind, "2026-12-13", "08:00:01",
                                                      TaskKind::Daily, "Call Anna"))));
    EXPECT_FALSE(IsDuplicateTask(*table, *Build(Draft(TaskAction::Remind, "2026-12-13", "08:00:00",
                                                      TaskKind::Weekly, "Call Anna"))));
}

// Weekday sets, options and the late limit go into the columns earlier rows
// leave empty, and stay empty when unset; day sets tell tasks apart.
TEST_F(TaskRecordTest, ScheduleExtrasUseTheSpareColumns) {
    TTaskDraft plain = Draft(TaskAction::Remind, "2026-12-14", "07:00:00", TaskKind::Weekly, "gym");
    // With no extras set, these three cells stay empty, just as earlier rows leave them.
    auto row = Build(plain);
    for (int column : {TaskCol::Weekdays, TaskCol::Options, TaskCol::LateLimit})
        EXPECT_EQ(row->Cells(column).Text(), "") << column;

    TTaskDraft days = plain;
    // The Monday, Wednesday and Friday bits 1 | 4 | 16 are stored as 21. The Wake option is stored
    // as 4, and the late limit is stored in minutes.
    days.weekdays = 1 | 4 | 16;
    days.options = TaskOption::Wake;
    days.lateMinutes = 10;
    auto withDays = Build(days);
    EXPECT_EQ(withDays->Cells(TaskCol::Weekdays).Text(), "21");
    EXPECT_EQ(withDays->Cells(TaskCol::Options).Text(), "4");
    EXPECT_EQ(withDays->Cells(TaskCol::LateLimit).Text(), "10");

    auto table = CreateTaskTable(kKey);
    AddTask(*table, *row);
    // The day set is part of the duplicate key: the same start and content on other days is
    // another task, while the same days again is a duplicate.
    EXPECT_FALSE(IsDuplicateTask(*table, *withDays)) << "other days, another task";
    AddTask(*table, *withDays);
    EXPECT_TRUE(IsDuplicateTask(*table, *Build(days)));

    // A day set means nothing to other kinds.
    TTaskDraft daily = days;
    // Switching the kind to daily drops the day set from the built row.
    daily.kind = TaskKind::Daily;
    EXPECT_EQ(Build(daily)->Cells(TaskCol::Weekdays).Text(), "");
}

TEST_F(TaskRecordTest, ModifyKeepsTheNumberAndMakesTheTaskActiveAgain) {
    auto table = CreateTaskTable(kKey);
    AddTask(*table,
            *Build(Draft(TaskAction::Remind, "2026-12-13", "08:00:00", TaskKind::Daily, "one")));
    TRow* second = AddTask(*table, *Build(Draft(TaskAction::Remind, "2026-12-13", "09:00:00",
                                                TaskKind::Daily, "two")));
    // The second task is finished and its next check moved, so the modification must visibly reset
    // both.
    second->Cells(TaskCol::State).SetAsInteger(TaskState::Finished);
    second->Cells(TaskCol::NextCheck).SetText(QStringLiteral("2026/12/20 13:00:00"));

    const auto built =
        Build(Draft(TaskAction::Remind, "2026-12-14", "10:00:00", TaskKind::Daily, "two, changed"));
    // ModifyTask writes only the current row, so it fails before a row is chosen.
    EXPECT_FALSE(ModifyTask(*table, *built)) << "no current row";
    table->SetCurrentIndex(1);
    // The current row keeps number 2, gets an empty state (active), the new start as both start
    // and next check, and the new content, and it still has TaskColumnCount cells. No new number
    // is taken, so the last number stays 2.
    ASSERT_TRUE(ModifyTask(*table, *built));
    EXPECT_EQ(second->Cells(TaskCol::Number).Text(), "2");
    EXPECT_EQ(second->Cells(TaskCol::State).Text(), "");
    EXPECT_EQ(second->Cells(TaskCol::Start).Text(), "2026/12/14 10:00:00");
    EXPECT_EQ(second->Cells(TaskCol::NextCheck).Text(), "2026/12/14 10:00:00");
    EXPECT_EQ(second->Cells(TaskCol::Content).Text(), "two, changed");
    EXPECT_EQ(second->CellCount(), TaskColumnCount);
    EXPECT_EQ(table->Rows(0)->Cells(TaskCol::Content).Text(), "one");
    EXPECT_EQ(table->Header(TaskHeader::LastNumber).Text(), "2");
}

TEST_F(TaskRecordTest, SongAssignmentWritesTheCurrentRow) {
    auto table = CreateTaskTable(kKey);
    AddTask(*table,
            *Build(Draft(TaskAction::PlayMusic, "2026-12-13", "08:00:00", TaskKind::Once, "")));
    // No row is current, so nothing is written.
    EXPECT_FALSE(AssignTaskSong(*table, 2, 5, QStringLiteral("x")));
    table->SetCurrentIndex(0);
    // Category 2 goes to Parameters and row 5 to SongRow, and the title is stored as given, comma
    // and pipe included.
    ASSERT_TRUE(AssignTaskSong(*table, 2, 5, QStringLiteral("Ode, to | joy")));
    TRow* row = table->Rows(0);
    EXPECT_EQ(row->Cells(TaskCol::Parameters).Text(), "2");
    EXPECT_EQ(row->Cells(TaskCol::SongRow).Text(), "5");
    EXPECT_EQ(row->Cells(TaskCol::Content).Text(), "Ode, to | joy");
}

TEST_F(TaskRecordTest, TaskSettingsReadDamagedCellsAsZero) {
    TRow row;
    // The text splits at commas into 13 cells: cell 0 is the alarm file, 1 to 3 are the repeats,
    // sort column and flags, 5 is the window position, 6 is the music-notice flag (-1 is true), 8
    // is the widths, and 10 to 12 are the auto-close seconds, font size and colour.
    row.SetText(QStringLiteral("alarm.wav,2,1,3,,2,-1,,18.23.14.35.0,,x,12,255"), u',');
    const TTaskSettings s = ReadTaskSettings(&row);
    EXPECT_EQ(s.alarmFile, "alarm.wav");
    EXPECT_EQ(s.alarmRepeats, 2);
    EXPECT_EQ(s.sortColumn, 1);
    EXPECT_EQ(s.sortFlags, 3);
    EXPECT_EQ(s.windowPosition, 2);
    EXPECT_TRUE(s.musicNoticeOff);
    EXPECT_EQ(s.columnWidths, "18.23.14.35.0");
    EXPECT_EQ(s.autoCloseSeconds, 0) << "'x' is no number";
    EXPECT_EQ(s.fontSize, 12);
    EXPECT_EQ(s.textColour, 255);
    // A null row gives zeroed settings, as the repeat count shows, instead of failing.
    EXPECT_EQ(ReadTaskSettings(nullptr).alarmRepeats, 0);
}

TEST_F(TaskRecordTest, CreationMomentIsWrittenOnce) {
    auto table = CreateTaskTable(kKey);
    // Only the first mark is kept: the second call, with a later moment, leaves the Created header
    // cell unchanged.
    MarkTaskTableCreated(*table, EncodeDateTime(2026, 12, 1, 9), kFormat);
    MarkTaskTableCreated(*table, EncodeDateTime(2026, 12, 2, 9), kFormat);
    EXPECT_EQ(table->Header(TaskHeader::Created).Text(), "2026/12/01 09:00:00");
}

} // namespace

// The container has no checksum: a flipped bit in the starting vector
// changes the first characters of the text and still reads whole. Every such
// flip of the golden task file either breaks the table's own rules (the file
// is set aside, not rewritten) or touches only cells nothing depends on (the
// creation moment, a higher last number).
TEST_F(TaskRecordTest, FlipsInTheStartingVectorAreSetAsideOrHarmless) {
    // Reads the golden file and its key the same way as the golden load test.
    QFile keyFile(QStringLiteral(ORBALUME_TESTDATA "/Timers.dat.key"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QString key = QString::fromUtf8(keyFile.readAll()).trimmed();
    QFile goldenFile(QStringLiteral(ORBALUME_TESTDATA "/Timers.dat"));
    ASSERT_TRUE(goldenFile.open(QIODevice::ReadOnly));
    const QByteArray golden = goldenFile.readAll();
    // The reference is the golden text decoded straight from its container, skipping the load's
    // checks. It provides the stored rows to compare against.
    auto reference = CreateTaskTable(key);
    // Emptied first, so that only the decoded text fills it.
    reference->SetAsUtf8(QByteArray());
    {
        QByteArray text;
        ASSERT_TRUE(reference->ReadContainer(golden, text));
        reference->SetAsUtf8(text);
    }
    const QString path = Path("Timers.dat");
    int setAside = 0;
    // Eight bytes from offset 10, eight bits each, make 64 single-bit flips. Each flip is written
    // to a fresh file after the previous round's file and set-aside copies are removed.
    for (qsizetype at = 10; at < 18; ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(testing::Message() << "byte " << at << " bit " << bit);
            QByteArray flipped = golden;
            flipped[at] = char(flipped[at] ^ (1 << bit));
            QFile::remove(path);
            for (const QString& name : QDir(dir.path()).entryList({"Timers.dat.damaged-*"}))
                QFile::remove(dir.filePath(name));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(flipped);
            out.close();
            auto table = CreateTaskTable(key);
            LoadTaskTable(*table, path);
            // A vanished file means the load set it aside, and exactly one damaged copy must
            // exist.
            if (!QFileInfo::exists(path)) {
                ++setAside;
                EXPECT_EQ(QDir(dir.path()).entryList({"Timers.dat.damaged-*"}).size(), 1);
                continue;
            }
            // Otherwise the rows must match the golden rows byte for byte. The header may differ
            // only in harmless ways: the last number is at least 3 and the version is still 10.
            ASSERT_EQ(table->RowCount(), reference->RowCount());
            for (int r = 0; r < table->RowCount(); ++r)
                EXPECT_EQ(table->Rows(r)->StoredUtf8(), reference->Rows(r)->StoredUtf8());
            EXPECT_GE(table->Header(TaskHeader::LastNumber).AsInteger(), 3);
            EXPECT_EQ(table->Header(TaskHeader::Version).Text(), "10");
        }
    }
    // More than 40 of the 64 flips must be caught by the table's own rules.
    EXPECT_GT(setAside, 40);
}

TEST_F(TaskRecordTest, TableRulesTellDamageApart) {
    // Header cell 3 holds last number 3, cell 4 the creation moment and cell 9 version 10. Rows
    // 'one' and 'two' carry numbers 1 and 2 in cell 18.
    const QString header = ",,,3,2026/12/01 09:00:00,,,,,10";
    const QString one = RowText({{0, "0"}, {3, "1"}, {18, "1"}});
    const QString two = RowText({{0, "6"}, {3, "0"}, {18, "2"}});
    struct Case {
        const char* what;
        QString text;
        bool sound;
    };
    // 'two rows merged' joins the rows with ',' instead of '|', so one row has twice the cells.
    // The period '8640O' ends in the letter O, not a zero.
    const Case cases[] = {
        {"golden shape", u'#' + header + u'#' + one + u'|' + two, true},
        {"empty table", u'#' + header + u'#', true},
        {"header cell 0 set", "#x" + header + u'#' + one, false},
        {"last number no number", "#,,,3x,,,,,,10#" + one, false},
        {"number above the last", "#,,,1,,,,,,10#" + one + u'|' + two, false},
        {"number twice", u'#' + header + u'#' + one + u'|' + one, false},
        {"two rows merged", u'#' + header + u'#' + one + u',' + two, false},
        {"action no number", u'#' + header + u'#' + RowText({{0, "x"}, {18, "1"}}), false},
        {"period no number", u'#' + header + u'#' + RowText({{10, "8640O"}, {18, "1"}}), false},
        {"before numbering", "#,,,0,,,,,,10#" + one + u'|' + one, true},
    };
    // 'before numbering' is sound even with the same number twice, because with last number 0 a
    // repeated number is accepted.
    for (const Case& c : cases) {
        auto table = CreateTaskTable(kKey);
        table->SetAsText(c.text);
        EXPECT_EQ(TaskTableProblem(*table).isEmpty(), c.sound)
            << c.what << ": " << TaskTableProblem(*table).toStdString();
    }
}
