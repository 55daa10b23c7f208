#include "TaskListSort.h"

#include "HyDataTable.h"
#include "HyDateTime.h"
#include "TaskRecord.h"
#include "TaskTexts.h"

#include <optional>
#include <vector>

namespace {

// A cell as an integer; empty or unreadable text counts as 0, so one damaged
// cell cannot stop the list from sorting.
qint64 IntCell(TRow& row, int column) {
    if (column >= row.CellCount()) return 0;
    bool ok = false;
    const qint64 value = row.Cells(column).Text().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString TextCell(TRow& row, int column) {
    return column < row.CellCount() ? row.Cells(column).Text() : QString();
}

QString NameAt(const QStringList& names, qint64 index) {
    return index >= 0 && index < names.size() ? names.at(qsizetype(index)) : QString();
}

template <class T> int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

QString TaskListText(TRow& row, int column, const TTaskNames& names) {
    switch (column) {
    case TaskListCol::Action:
        return NameAt(names.actionsByCode, IntCell(row, TaskCol::Action));
    case TaskListCol::Start: {
        const QString start = TextCell(row, TaskCol::Start);
        const qsizetype colon = start.lastIndexOf(u':');
        return colon >= 0 ? start.left(colon) : start;
    }
    case TaskListCol::Kind:
        return NameAt(names.kinds, IntCell(row, TaskCol::Kind));
    case TaskListCol::Content:
        return TextCell(row, TaskCol::Content);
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
        const std::optional<TDateTime> x = TryStrToDateTime(TextCell(a, TaskCol::Start), fs);
        const std::optional<TDateTime> y = TryStrToDateTime(TextCell(b, TaskCol::Start), fs);
        if (!x || !y) return Sign(x.has_value(), y.has_value());
        // Equal within one millisecond.
        return Sign(DateTimeToMilliseconds(*x), DateTimeToMilliseconds(*y));
    }
    case TaskListCol::Kind:
        return Sign(IntCell(a, TaskCol::Kind), IntCell(b, TaskCol::Kind));
    case TaskListCol::Content: {
        const int c = QString::compare(TextCell(a, TaskCol::Content), TextCell(b, TaskCol::Content),
                                       Qt::CaseSensitive);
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
    if (c != 0) return ascending ? c : -c;
    return Sign(IntCell(a, TaskCol::Number), IntCell(b, TaskCol::Number));
}

void SortTaskTable(TDataTable& table, int sortColumn, bool ascending, const TFormatSettings& fs) {
    table.Sort(
        3, [&](TRow* a, TRow* b) { return CompareTaskRows(*a, *b, sortColumn, ascending, fs); });
}

int SortFlagsAfterHeaderClick(int arrowMode) {
    return SortFlagAuto | (arrowMode == 1 ? SortFlagAscending : 0);
}

bool SetCurrentTaskState(TDataTable& table, int state) {
    const int index = table.CurrentIndex();
    if (index < 0 || index >= table.RowCount()) return false;
    TRow* row = table.Rows(index);
    if (row->CellCount() <= TaskCol::State) return false;
    row->Cells(TaskCol::State).SetAsInteger(state);
    return true;
}

int DeleteFinishedTasks(TDataTable& table) {
    std::vector<int> finished;
    for (int i = table.RowCount() - 1; i >= 0; --i)
        if (IntCell(*table.Rows(i), TaskCol::State) == TaskState::Finished) finished.push_back(i);
    for (int index : finished) table.Delete(index);
    return int(finished.size());
}
