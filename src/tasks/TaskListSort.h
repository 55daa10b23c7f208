#pragma once
// The task list's view of the task table without any widget: the texts of
// its five columns, the order of its sort columns and the commands that
// change task states or remove tasks.

#include "FormatSettings.h"

#include <QString>

class TDataTable;
class TRow;
struct TTaskNames;

// Columns of the task list.
namespace TaskListCol {
enum : int { Action = 0, Start = 1, Kind = 2, Content = 3, State = 4 };
}
constexpr int TaskListColumnCount = 5;

// Sort flags (task setting 3).
constexpr int SortFlagAuto = 1;
constexpr int SortFlagAscending = 2;

// The text list column `column` shows for a task row: the action name, the
// start without its seconds, the schedule name, the content, the state name.
// Codes outside a name list give an empty text.
QString TaskListText(TRow& row, int column, const TTaskNames& names);

// Compares two rows by the list's sort column (action, start, schedule,
// content, state) in ascending order; 0 when they are equal in that column.
// Numbers that cannot be read count as 0, a start that cannot be read comes
// before every readable one.
int CompareTaskColumn(TRow& a, TRow& b, int sortColumn, const TFormatSettings& fs);

// The full order of the list: the column's order, reversed when not
// ascending, and equal rows by task number, ascending in both directions.
int CompareTaskRows(TRow& a, TRow& b, int sortColumn, bool ascending, const TFormatSettings& fs);

// Reorders the table's rows by CompareTaskRows.
void SortTaskTable(TDataTable& table, int sortColumn, bool ascending, const TFormatSettings& fs);

// The sort flags after a click on a header button whose arrow now shows
// `arrowMode` (1 ascending): automatic on, ascending by the arrow.
int SortFlagsAfterHeaderClick(int arrowMode);

// Sets the state of the current row (0 enable, 2 stop); false without one.
bool SetCurrentTaskState(TDataTable& table, int state);

// Deletes every row whose state is 2 (finished or stopped), from the last
// row to the first; returns how many went.
int DeleteFinishedTasks(TDataTable& table);
