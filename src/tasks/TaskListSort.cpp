/*
 * Derives the task list's column texts and its sort order from the raw cells of task rows, with no
 * widget involved. Cells are read through IntCell and NameAt, which turn short rows, unreadable
 * numbers and codes outside a name list into 0 or empty text instead of failing. CompareTaskColumn
 * and CompareTaskRows compare two rows directly; SortTaskTable reads each row's key once and then
 * orders the whole table the same way. The remaining functions set the current row's state or
 * delete finished rows.
 */
#include "TaskListSort.h"

#include "HyDataTable.h"
#include "HyDateTime.h"
#include "TableCells.h"
#include "TaskRecord.h"
#include "TaskTexts.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A cell as an integer; empty or unreadable text counts as 0, so one damaged
// cell cannot stop the list from sorting.
qint64 IntCell(TRow& row, int column) {
    // A row too short to have the column also reads as 0.
    if (column >= row.CellCount()) return 0;
    bool ok = false;
    const qint64 value = row.Cells(column).Text().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString NameAt(const QStringList& names, qint64 index) {
    return index >= 0 && index < names.size() ? names.at(qsizetype(index)) : QString();
}

template <class T> int Sign(T a, T b) {
    // Needs only operator< and gives -1, 0 or 1, the three-way form every comparison here returns.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

QString TaskListText(TRow& row, int column, const TTaskNames& names) {
    switch (column) {
    case TaskListCol::Action:
        return NameAt(names.actionsByCode, IntCell(row, TaskCol::Action));
    case TaskListCol::Start: {
        const QString start = CellText(row, TaskCol::Start);
        // Cuts at the last colon, so "08:30:00" shows as "08:30"; a start without a colon is shown
        // whole.
        const qsizetype colon = start.lastIndexOf(u':');
        return colon >= 0 ? start.left(colon) : start;
    }
    case TaskListCol::Kind: {
        const qint64 kind = IntCell(row, TaskCol::Kind);
        // A weekly task with at least one weekday bit set shows its weekdays; with none set it
        // falls back to the schedule name.
        if (kind == TaskKind::Weekly && (IntCell(row, TaskCol::Weekdays) & AllWeekdays))
            return WeekdaysText(int(IntCell(row, TaskCol::Weekdays)), names);
        if (kind == TaskKind::Monthly && (IntCell(row, TaskCol::Options) & TaskOption::LastDay) &&
            !names.lastDay.isEmpty())
            return names.lastDay;
        return NameAt(names.kinds, kind);
    }
    case TaskListCol::Content:
        return CellText(row, TaskCol::Content);
    case TaskListCol::State:
        return NameAt(names.states, IntCell(row, TaskCol::State));
    default:
        return QString();
    }
}

int CompareTaskColumn(TRow& a, TRow& b, int sortColumn, const TFormatSettings& fs) {
    switch (sortColumn) {
    case TaskListCol::Action:
        return Sign(IntCell(a, TaskCol::Action), IntCell(b, TaskCol::Action));
    case TaskListCol::Start: {
        const std::optional<TDateTime> x = TryStrToDateTime(CellText(a, TaskCol::Start), fs);
        const std::optional<TDateTime> y = TryStrToDateTime(CellText(b, TaskCol::Start), fs);
        // Sign on the two flags gives -1 when only a is unreadable, 1 when only b is, and 0 when
        // both are, which leaves the tie to the task number.
        if (!x || !y) return Sign(x.has_value(), y.has_value());
        // Equal within one millisecond.
        return Sign(DateTimeToMilliseconds(*x), DateTimeToMilliseconds(*y));
    }
    case TaskListCol::Kind:
        return Sign(IntCell(a, TaskCol::Kind), IntCell(b, TaskCol::Kind));
    case TaskListCol::Content: {
        const int c = QString::compare(CellText(a, TaskCol::Content), CellText(b, TaskCol::Content),
                                       Qt::CaseSensitive);
        // Reduces the compare result, which may be any integer, to -1, 0 or 1.
        return Sign(c, 0);
    }
    case TaskListCol::State:
        return Sign(IntCell(a, TaskCol::State), IntCell(b, TaskCol::State));
    default:
        return 0;
    }
}

int CompareTaskRows(TRow& a, TRow& b, int sortColumn, bool ascending, const TFormatSettings& fs) {
    const int c = CompareTaskColumn(a, b, sortColumn, fs);
    // Only the column result is reversed; the number tie-break stays ascending, so equal rows keep
    // the same relative order in both directions.
    if (c != 0) return ascending ? c : -c;
    return Sign(IntCell(a, TaskCol::Number), IntCell(b, TaskCol::Number));
}

void SortTaskTable(TDataTable& table, int sortColumn, bool ascending, const TFormatSettings& fs) {
    // Each row's key is read once (a start is a date-time parse), then the
    // comparison works on the keys only; it orders as CompareTaskRows does.
    struct Key {
        qint64 value = 0;
        bool valid = true; // a start that reads as a date-time
        QString text;
        qint64 number = 0;
    };
    const int count = table.RowCount();
    // A negative row count gives an empty key list.
    std::vector<Key> keys(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        TRow& row = *table.Rows(i);
        Key& key = keys[size_t(i)];
        key.number = IntCell(row, TaskCol::Number);
        switch (sortColumn) {
        case TaskListCol::Action:
            key.value = IntCell(row, TaskCol::Action);
            break;
        case TaskListCol::Start: {
            const std::optional<TDateTime> start =
                TryStrToDateTime(CellText(row, TaskCol::Start), fs);
            key.valid = start.has_value();
            key.value = start ? DateTimeToMilliseconds(*start) : 0;
            break;
        }
        case TaskListCol::Kind:
            key.value = IntCell(row, TaskCol::Kind);
            break;
        case TaskListCol::Content:
            key.text = CellText(row, TaskCol::Content);
            break;
        case TaskListCol::State:
            key.value = IntCell(row, TaskCol::State);
            break;
        default:
            break;
        }
    }
    const bool byText = sortColumn == TaskListCol::Content;
    // Keys are looked up by the indices the comparison receives, so these must be the rows'
    // positions before the sort, the positions the keys were filled by.
    table.SortByIndex([&](int a, int b) {
        const Key& x = keys[size_t(a)];
        const Key& y = keys[size_t(b)];
        int c = 0;
        // valid stays true for every column but the start, so only unreadable starts take the
        // middle branch; an unknown sort column leaves every value at 0 and orders by task number
        // alone.
        if (byText)
            c = Sign(QString::compare(x.text, y.text, Qt::CaseSensitive), 0);
        else if (!x.valid || !y.valid)
            c = Sign(x.valid, y.valid);
        else
            c = Sign(x.value, y.value);
        if (c != 0) return ascending ? c : -c;
        return Sign(x.number, y.number);
    });
}

int SortFlagsAfterHeaderClick(int arrowMode) {
    // Arrow mode 1 gives 3 (automatic and ascending); any other mode gives 1.
    return SortFlagAuto | (arrowMode == 1 ? SortFlagAscending : 0);
}

bool SetCurrentTaskState(TDataTable& table, int state) {
    const int index = table.CurrentIndex();
    if (index < 0 || index >= table.RowCount()) return false;
    TRow* row = table.Rows(index);
    // A row too short to have a state cell is left unchanged and reported as no row.
    if (row->CellCount() <= TaskCol::State) return false;
    row->Cells(TaskCol::State).SetAsInteger(state);
    return true;
}

int DeleteFinishedTasks(TDataTable& table) {
    // A state cell that cannot be read counts as 0, so such a row is kept.
    return table.DeleteRows(
        [](TRow* row) { return IntCell(*row, TaskCol::State) == TaskState::Finished; });
}
