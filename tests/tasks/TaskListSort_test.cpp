/*
 * Checks the task list's sort order, its cell texts and its list commands against small tables
 * built by hand. Task builds a stored row holding only the cells the list reads, and Numbers reads
 * back the task-number column in row order. The fixture's four rows repeat actions, starts, kinds,
 * contents and states, so ties must fall back to the task number. Sorts run one after another on
 * the same table, so each expected order has to hold whatever order the previous sort left. The
 * language test switches the global message language and sets it back to English when it ends.
 */
#include "TaskListSort.h"

#include "HyMsgText.h"
#include "TaskTexts.h"

#include "HyDataTable.h"
#include "TaskRecord.h"
#include "TaskTexts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A task row with the cells the list reads; everything else empty.
std::unique_ptr<TRow> Task(int number, int action, const QString& start, int kind,
                           const QString& content, int state) {
    // The row has no owning table. All TaskColumnCount cells are added empty first, so that the
    // Cells calls below find their positions present.
    auto row = std::make_unique<TRow>(nullptr);
    for (int i = 0; i < TaskColumnCount; ++i) row->Add(QString());
    row->Cells(TaskCol::Action).SetAsInteger(action);
    row->Cells(TaskCol::Start).SetText(start);
    row->Cells(TaskCol::Kind).SetAsInteger(kind);
    row->Cells(TaskCol::Content).SetText(content);
    row->Cells(TaskCol::State).SetAsInteger(state);
    row->Cells(TaskCol::Number).SetAsInteger(number);
    return row;
}

// Collects the Number cell of each row from top to bottom, so that a sort result can be compared
// as one list of task numbers.
std::vector<int> Numbers(TDataTable& table) {
    std::vector<int> numbers;
    for (int i = 0; i < table.RowCount(); ++i)
        numbers.push_back(table.Rows(i)->Cells(TaskCol::Number).AsInteger());
    return numbers;
}

class TaskListSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Numbers are out of row order so that the tie rule shows.
        table.AddRow(Task(5, 6, "2026/01/10 09:00:00", 1, "a", 0));
        // Month and day have no leading zeros. As text this start would sort after the zero-padded
        // ones, because '1' follows '0'; as a date it is the earliest of the four.
        table.AddRow(Task(2, 0, "2026/1/2 10:00:00", 0, "B", 2));
        table.AddRow(Task(9, 0, "2026/03/01 08:00:00", 1, "B", 0));
        // Task 1 shares its start with task 5 and its state with task 2. Tasks 2 and 9 share
        // action 0 and content 'B'.
        table.AddRow(Task(1, 3, "2026/01/10 09:00:00", 5, "Ab", 2));
    }
    TDataTable table;
    TFormatSettings fs;
};

TEST_F(TaskListSortTest, EachColumnSortsBothWaysWithTiesByTaskNumber) {
    // One expected result: a list column, a direction, and the task numbers from top to bottom.
    struct Case {
        int column;
        bool ascending;
        std::vector<int> numbers;
    };
    // Worked case for Action: code 0 holds tasks 2 and 9, code 3 holds task 1 and code 6 holds
    // task 5, so ascending gives 2, 9, 1, 5. Descending reverses the codes to 5, 1, 2, 9 but still
    // puts 2 before 9, so ties go by ascending task number in both directions.
    const Case cases[] = {
        {TaskListCol::Action, true, {2, 9, 1, 5}},
        {TaskListCol::Action, false, {5, 1, 2, 9}},
        // Dates compare as dates, not as texts ("2026/1/2" is the earliest).
        {TaskListCol::Start, true, {2, 1, 5, 9}},
        {TaskListCol::Start, false, {9, 1, 5, 2}},
        {TaskListCol::Kind, true, {2, 5, 9, 1}},
        {TaskListCol::Kind, false, {1, 5, 9, 2}},
        // Ordinal and case-sensitive: upper case before lower case.
        {TaskListCol::Content, true, {1, 2, 9, 5}},
        {TaskListCol::Content, false, {5, 2, 9, 1}},
        {TaskListCol::State, true, {5, 9, 1, 2}},
        {TaskListCol::State, false, {1, 2, 5, 9}},
    };
    // Ordinal content order is 'Ab' (1), then 'B' (2, 9), then 'a' (5), because capital letters
    // have lower code points. State ascending puts state 0 (tasks 5, 9) before state 2 (tasks 1,
    // 2).
    for (const Case& c : cases) {
        SortTaskTable(table, c.column, c.ascending, fs);
        EXPECT_EQ(Numbers(table), c.numbers) << "column " << c.column << " asc " << c.ascending;
    }
}

TEST(TaskListSortOrderTest, SortedRowsFollowTheRowComparison) {
    // Many rows with repeated keys, unreadable starts and numbers out of
    // order: every neighbouring pair must compare in order.
    TDataTable table;
    // 'bad' is no readable date, so every fifth row tests where an unreadable start falls among
    // real ones. Two of the starts are equal, to force ties.
    const QString starts[] = {"2026/01/10 09:00:00", "2026/1/2 10:00:00", "bad",
                              "2025/12/31 23:59:59", "2026/01/10 09:00:00"};
    // The number steps by 7919 mod 1000, which is 919. Since 919 shares no factor with 1000, the
    // 300 numbers are distinct but out of order. Actions repeat every 7 rows, kinds every 6,
    // contents cycle through 11 texts, and every fourth row has state 2.
    for (int i = 0; i < 300; ++i)
        table.AddRow(Task((i * 7919) % 1000, (i * 3) % 7, starts[i % 5], i % 6,
                          QStringLiteral("c%1").arg((i * 13) % 11), (i % 4) ? 0 : 2));
    TFormatSettings fs;
    for (int column = 0; column < 5; ++column) {
        for (bool ascending : {true, false}) {
            SortTaskTable(table, column, ascending, fs);
            // Each neighbouring pair must compare as not-after under the same column, direction
            // and format, so the sort and CompareTaskRows agree, tie rule included. ASSERT ends
            // the test at the first pair that breaks this.
            for (int i = 1; i < table.RowCount(); ++i)
                ASSERT_LE(
                    CompareTaskRows(*table.Rows(i - 1), *table.Rows(i), column, ascending, fs), 0)
                    << "column " << column << " ascending " << ascending << " at " << i;
        }
    }
}

TEST_F(TaskListSortTest, DamagedCellsSortWithoutThrowing) {
    // Row 0 is task 5 and gets an unreadable start. Row 1 is task 2 and gets a non-numeric action.
    table.Rows(0)->Cells(TaskCol::Start).SetText("not a date");
    table.Rows(1)->Cells(TaskCol::Action).SetText("x");
    SortTaskTable(table, TaskListCol::Start, true, fs);
    // Ascending by start, the unreadable start comes before every readable one.
    EXPECT_EQ(Numbers(table).front(), 5);
    SortTaskTable(table, TaskListCol::Action, true, fs);
    // Tasks 2 and 9 would tie if 'x' read as 0, and the tie goes to the lower number. So this
    // check holds whether 'x' counts as 0 or sorts below 0.
    EXPECT_EQ(Numbers(table).front(), 2);
}

TEST(TaskListTextTest, ShowsNamesStartWithoutSecondsAndContent) {
    TTaskNames names;
    // Names are looked up with the stored code as the list index: action 3 picks the fourth entry,
    // and kind 1 and state 2 work the same way.
    names.actionsByCode = QStringList{"Reminder", "", "", "Open Document"};
    names.kinds = QStringList{"Once", "Daily"};
    names.states = QStringList{"Active", "", "Finished"};
    auto row = Task(1, 3, "2026/12/13 08:30:45", 1, "C:\\a.txt", 2);
    EXPECT_EQ(TaskListText(*row, TaskListCol::Action, names), "Open Document");
    // The seconds of the start are cut, so ':45' does not appear.
    EXPECT_EQ(TaskListText(*row, TaskListCol::Start, names), "2026/12/13 08:30");
    EXPECT_EQ(TaskListText(*row, TaskListCol::Kind, names), "Daily");
    EXPECT_EQ(TaskListText(*row, TaskListCol::Content, names), "C:\\a.txt");
    EXPECT_EQ(TaskListText(*row, TaskListCol::State, names), "Finished");
    row->Cells(TaskCol::Action).SetAsInteger(99);
    EXPECT_EQ(TaskListText(*row, TaskListCol::Action, names), "");
}

// The Repeat column of weekly tasks on a set of days, in both languages.
TEST(TaskListTextTest, WeekdaySetsReadAsTheirDays) {
    // Names are read after each switch, so they come from the language just set.
    for (const int language : {HyLanguageEnglish, HyLanguageChinese}) {
        SetMsgLanguage(language);
        const TTaskNames names = TTaskNames::FromMessageTable();
        const bool english = language == HyLanguageEnglish;
        // Bit 0 is Monday and bit 6 is Sunday: 1|4|16 reads Mon, Wed, Fri, and 32|64 reads Sat,
        // Sun.
        const struct {
            int mask;
            const char* english;
            const char* chinese;
        } cases[] = {
            {1 | 4 | 16, "Mon, Wed, Fri", "周一、周三、周五"},
            {WorkingDays, "Weekdays", "工作日"},
            {32 | 64, "Sat, Sun", "周六、周日"},
            {0, "Weekly", "每周"}, // no set: the plain weekly task
        };
        for (const auto& c : cases) {
            auto row = Task(1, 0, "2026/12/14 07:00:00", TaskKind::Weekly, "x", 0);
            // The Weekdays cell is written only for a non-zero mask, so the last case leaves it
            // empty, like a row with no day set.
            if (c.mask) row->Cells(TaskCol::Weekdays).SetAsInteger(c.mask);
            EXPECT_EQ(TaskListText(*row, TaskListCol::Kind, names),
                      QString::fromUtf8(english ? c.english : c.chinese));
        }
        auto monthly = Task(1, 0, "2026/12/31 07:00:00", TaskKind::Monthly, "x", 0);
        // The LastDay option on a monthly task replaces the plain monthly name in the Repeat text.
        monthly->Cells(TaskCol::Options).SetAsInteger(TaskOption::LastDay);
        EXPECT_EQ(TaskListText(*monthly, TaskListCol::Kind, names),
                  QString::fromUtf8(english ? "Last day of month" : "每月最后一天"));
    }
    // The language is process-wide. Restoring English keeps tests that run later from seeing the
    // other language.
    SetMsgLanguage(HyLanguageEnglish);
}

TEST(TaskListCommandsTest, StatesAndDeletingFinishedTasks) {
    TDataTable table;
    table.AddRow(Task(1, 0, "2026/01/01 00:00:00", 0, "a", 2));
    table.AddRow(Task(2, 0, "2026/01/01 00:00:00", 0, "b", 0));
    table.AddRow(Task(3, 0, "2026/01/01 00:00:00", 0, "c", 2));
    table.AddRow(Task(4, 0, "2026/01/01 00:00:00", 0, "d", 2));
    table.Rows(2)->Cells(TaskCol::State).SetText(""); // empty counts as active

    // No row is current yet, so the state change is refused.
    EXPECT_FALSE(SetCurrentTaskState(table, TaskState::Finished));
    table.SetCurrentIndex(1);
    EXPECT_TRUE(SetCurrentTaskState(table, TaskState::Finished));
    EXPECT_EQ(table.Rows(1)->Cells(TaskCol::State).AsInteger(), 2);
    // Setting task 2 back to active leaves only tasks 1 and 4 finished when deleting.
    EXPECT_TRUE(SetCurrentTaskState(table, TaskState::Active));

    // The current row survives and stays current.
    table.SetCurrentIndex(2);
    // Tasks 1 and 4 are removed. Task 3 moves from index 2 to index 1, and the current index
    // follows it.
    EXPECT_EQ(DeleteFinishedTasks(table), 2);
    EXPECT_EQ(Numbers(table), (std::vector<int>{2, 3}));
    EXPECT_EQ(table.CurrentIndex(), 1);
    // A second run finds nothing finished and removes nothing.
    EXPECT_EQ(DeleteFinishedTasks(table), 0);
}

TEST(TaskListSortFlagsTest, HeaderClickTurnsAutomaticOnWithTheArrow) {
    // A click given 1 turns on automatic sorting upward. A click given 2 turns on automatic
    // sorting without the ascending flag.
    EXPECT_EQ(SortFlagsAfterHeaderClick(1), SortFlagAuto | SortFlagAscending);
    EXPECT_EQ(SortFlagsAfterHeaderClick(2), SortFlagAuto);
}

} // namespace
