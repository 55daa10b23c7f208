/*
 * Binds a grid to a TDataTable by wrapping the table's single OnDataChanged callback in a Link
 * that calls TableChanged first and then the handler it replaced. TableChanged turns each change
 * report into Qt model signals: a cell change becomes dataChanged for one row, and a single
 * append, removal or move becomes the matching insert, remove or move pair when the model's own
 * row count agrees with the table. Anything else becomes a full Resync or reset. While a remove or
 * move is being announced, m_pending lets data() map model rows onto the table's already changed
 * rows through TableRow. IndexOfRow finds a row pointer's position by trying next to the last hit
 * and otherwise a lazily built map, which removals and moves throw away.
 */
#include "HyDataGridModel.h"

#include "TableCells.h"

#include <QMimeData>

#include <algorithm>
#include <set>

// The handler the model puts on its table. It keeps the handler it replaced
// and calls it after the model, so that whoever listened before still hears
// every change. Once the model is gone or bound elsewhere, a link still
// sitting inside somebody else's chain only forwards.
struct THyDataGridModel::Link {
    // Shared with the model's m_link: Detach nulls the pointed-to model, which silences every copy
    // of this link at once.
    std::shared_ptr<THyDataGridModel*> target;
    // Held through a shared pointer so that all copies of the std::function share the one replaced
    // handler.
    std::shared_ptr<const TDataTableDataChangeEvent> previous;

    void operator()(TDataTable* sender, TDataTableChangeMode mode, TRow* row, TCell cell, int data1,
                    int data2) const {
        // A handler may replace the table's callback, and with it this link:
        // keep what is needed alive until the call ends.
        const auto keepTarget = target;
        const auto keepPrevious = previous;
        if (THyDataGridModel* model = *keepTarget) model->TableChanged(mode, row, data1, data2);
        // An empty replaced handler is skipped.
        if (*keepPrevious) (*keepPrevious)(sender, mode, row, cell, data1, data2);
    }
};

void ChainDataChanged(TDataTable& table, TDataTableDataChangeEvent handler) {
    // Unlike a Link, this wrapper has no way back out of the chain; either slot may be empty and
    // is then skipped.
    auto first = std::make_shared<const TDataTableDataChangeEvent>(std::move(handler));
    auto then = std::make_shared<const TDataTableDataChangeEvent>(std::move(table.OnDataChanged));
    table.OnDataChanged = [first, then](TDataTable* sender, TDataTableChangeMode mode, TRow* row,
                                        TCell cell, int data1, int data2) {
        const auto keepFirst = first;
        const auto keepThen = then;
        if (*keepFirst) (*keepFirst)(sender, mode, row, cell, data1, data2);
        if (*keepThen) (*keepThen)(sender, mode, row, cell, data1, data2);
    };
}

THyDataGridModel::THyDataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

THyDataGridModel::~THyDataGridModel() {
    Detach();
}

void THyDataGridModel::SetTable(TDataTable* table) {
    // Binding the same table again is a no-op. Otherwise the reset brackets the detach and attach,
    // so views never see a row count of one table with the rows of another.
    if (table == m_table) return;
    beginResetModel();
    Detach();
    m_table = table;
    if (m_table) Attach();
    // From here on the model keeps its own count and only adopts the table's count on a reset.
    m_rowCount = m_table ? m_table->RowCount() : 0;
    m_rowIndex.clear();
    m_rowIndexValid = false;
    m_lastFound = -1;
    endResetModel();
}

void THyDataGridModel::Attach() {
    // A fresh target for each binding, so a link left from an earlier binding can never reach the
    // model again.
    m_link = std::make_shared<THyDataGridModel*>(this);
    Link link{m_link,
              std::make_shared<const TDataTableDataChangeEvent>(std::move(m_table->OnDataChanged))};
    m_table->OnDataChanged = std::move(link);
}

void THyDataGridModel::Detach() {
    if (!m_table || !m_link) return;
    // Non-null only when OnDataChanged holds a Link directly, not when something has been chained
    // in front of it.
    const Link* link = m_table->OnDataChanged.target<Link>();
    if (link && link->target == m_link) {
        // Still the outermost handler: give the table its old one back.
        const auto previous = link->previous;
        m_table->OnDataChanged = *previous;
    }
    // Somebody chained after the model: its link stays, forwarding only.
    *m_link = nullptr;
    m_link.reset();
    m_table = nullptr;
}

void THyDataGridModel::SetSelectionColumn(int column) {
    // Negative columns are ignored. A change re-announces SelectedRole for every cell.
    if (column < 0 || column == m_selectionColumn) return;
    m_selectionColumn = column;
    if (m_rowCount > 0 && m_columnCount > 0)
        emit dataChanged(index(0, 0), index(m_rowCount - 1, m_columnCount - 1), {SelectedRole});
}

void THyDataGridModel::SetColumnCount(int count) {
    if (count < 0 || count == m_columnCount) return;
    beginResetModel();
    m_columnCount = count;
    endResetModel();
}

void THyDataGridModel::SetCaptions(const QStringList& captions) {
    m_captions = captions;
    if (m_columnCount > 0) emit headerDataChanged(Qt::Horizontal, 0, m_columnCount - 1);
}

bool THyDataGridModel::IsSelected(int row) const {
    if (!m_table || row < 0 || row >= m_table->RowCount()) return false;
    TRow* r = m_table->Rows(row);
    // A row with too few cells reads as unselected, and so does a cell that fails to convert.
    if (m_selectionColumn >= r->CellCount()) return false;
    try {
        return r->Cells(m_selectionColumn).AsBoolean();
    } catch (const EConvertError&) {
        return false;
    }
}

bool THyDataGridModel::SetSelected(int row, bool selected) {
    if (!m_table || row < 0 || row >= m_table->RowCount()) return false;
    TRow* r = m_table->Rows(row);
    if (m_selectionColumn >= r->CellCount()) return false;
    // The cell is written only when the value differs, so an unchanged flag causes no write.
    if (IsSelected(row) != selected) r->Cells(m_selectionColumn).SetAsBoolean(selected);
    return true;
}

void THyDataGridModel::BeginBulkEdit() {
    ++m_bulkDepth;
}

void THyDataGridModel::EndBulkEdit() {
    // Only the outermost End emits, an unmatched End is ignored, and no signal goes out when
    // nothing changed in between.
    if (m_bulkDepth == 0 || --m_bulkDepth > 0) return;
    if (!m_bulkChanged) return;
    m_bulkChanged = false;
    if (m_rowCount > 0 && m_columnCount > 0)
        emit dataChanged(index(0, 0), index(m_rowCount - 1, m_columnCount - 1));
}

// --------------------------------------------------------------- table events

void THyDataGridModel::TableChanged(TDataTableChangeMode mode, TRow* row, int data1, int data2) {
    if (!m_table) return;
    switch (mode) {
    case cmCellAdd:
    case cmCellEdit:
    case cmCellDeleted:
    case cmCellMove:
    case cmRowInit:
    case cmRowClear:
        RowChanged(row);
        return;
    case cmPropChange: // the table's header row is not shown
        return;
    case cmSort:
        // A sort reported for one row refreshes that row; one reported without a row resets
        // everything.
        if (row)
            RowChanged(row);
        else
            Reset();
        return;
    case cmRowAdd:
        // Taken as an append only when the table grew by exactly one and the new row is last. For
        // example, with 5 known rows, table count 6 and Rows(5)==row, row 5 is inserted. The map
        // stays valid with the new entry.
        if (row && m_table->RowCount() == m_rowCount + 1 && m_table->Rows(m_rowCount) == row) {
            beginInsertRows(QModelIndex(), m_rowCount, m_rowCount);
            if (m_rowIndexValid) m_rowIndex[row] = m_rowCount;
            ++m_rowCount;
            endInsertRows();
        } else {
            Resync();
        }
        return;
    case cmRowDeleted:
        // data1 is the removed index and the table already has one row fewer. While
        // beginRemoveRows runs, m_pending makes data() read the old numbering through TableRow.
        if (data1 >= 0 && data1 < m_rowCount && m_table->RowCount() == m_rowCount - 1) {
            m_pending = Pending::Remove;
            m_pendingFrom = data1;
            beginRemoveRows(QModelIndex(), data1, data1);
            m_pending = Pending::None;
            --m_rowCount;
            m_rowIndexValid = false;
            m_rowIndex.clear();
            endRemoveRows();
        } else {
            Resync();
        }
        return;
    case cmRowMove:
        if (data1 >= 0 && data1 < m_rowCount && data2 >= 0 && data2 < m_rowCount &&
            data1 != data2 && m_table->RowCount() == m_rowCount) {
            m_pending = Pending::Move;
            m_pendingFrom = data1;
            m_pendingTo = data2;
            // Qt's destination is the old row before which the row lands, so a downward move needs
            // data2+1: moving 2 to 5 passes 6. When Qt refuses the move, everything is taken
            // again.
            const bool moving = beginMoveRows(QModelIndex(), data1, data1, QModelIndex(),
                                              data2 > data1 ? data2 + 1 : data2);
            m_pending = Pending::None;
            m_rowIndexValid = false;
            m_rowIndex.clear();
            if (moving)
                endMoveRows();
            else
                Resync();
        } else {
            Resync();
        }
        return;
    case cmLoad:
    case cmTableInit:
    case cmTableClear:
        Reset();
        return;
    default:
        // A change reported once for a batch (BeginUpdate/EndUpdate of the
        // table) or without details: take everything again.
        Resync();
        return;
    }
}

void THyDataGridModel::RowChanged(TRow* row) {
    if (!row || row->IsHeader()) return;
    if (m_bulkDepth > 0) {
        m_bulkChanged = true;
        return;
    }
    if (m_columnCount == 0) return;
    // Cell changes of rows the model cannot place, or beyond its known count, are dropped.
    const int r = IndexOfRow(row);
    if (r < 0 || r >= m_rowCount) return;
    emit dataChanged(index(r, 0), index(r, m_columnCount - 1));
}

void THyDataGridModel::Reset() {
    beginResetModel();
    m_rowCount = m_table ? m_table->RowCount() : 0;
    m_rowIndexValid = false;
    m_rowIndex.clear();
    m_lastFound = -1;
    endResetModel();
}

void THyDataGridModel::Resync() {
    // Counts that differ need a reset; equal counts only need one change of all cells.
    if (!m_table || m_table->RowCount() != m_rowCount) {
        Reset();
        return;
    }
    m_rowIndexValid = false;
    m_rowIndex.clear();
    if (m_rowCount > 0 && m_columnCount > 0)
        emit dataChanged(index(0, 0), index(m_rowCount - 1, m_columnCount - 1));
}

int THyDataGridModel::TableRow(int row) const {
    // Example Remove at 2: model row 2 gives -1 and model row 3 gives table row 2. Example Move 1
    // to 4: model row 1 gives 4 and rows 2 to 4 give 1 to 3.
    switch (m_pending) {
    case Pending::None:
        return row;
    case Pending::Remove:
        if (row == m_pendingFrom) return -1;
        return row < m_pendingFrom ? row : row - 1;
    case Pending::Move:
        if (row == m_pendingFrom) return m_pendingTo;
        if (m_pendingFrom < m_pendingTo && row > m_pendingFrom && row <= m_pendingTo)
            return row - 1;
        if (m_pendingTo < m_pendingFrom && row >= m_pendingTo && row < m_pendingFrom)
            return row + 1;
        return row;
    }
    return row;
}

int THyDataGridModel::IndexOfRow(const TRow* row) const {
    const int count = m_table->RowCount();
    // Loops over the rows change them one after the other: look next to the
    // last hit before building the index of all rows.
    for (int guess : {m_lastFound, m_lastFound + 1, m_lastFound - 1}) {
        if (guess >= 0 && guess < count && m_table->Rows(guess) == row) {
            m_lastFound = guess;
            return guess;
        }
    }
    if (!m_rowIndexValid) {
        // Built in one pass over all rows; later lookups find any row directly until a removal or
        // move clears it.
        m_rowIndex.clear();
        m_rowIndex.reserve(size_t(count));
        for (int i = 0; i < count; ++i) m_rowIndex.emplace(m_table->Rows(i), i);
        m_rowIndexValid = true;
    }
    const auto it = m_rowIndex.find(row);
    if (it == m_rowIndex.end()) return -1;
    m_lastFound = it->second;
    return it->second;
}

// ---------------------------------------------------------------- item model

int THyDataGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int THyDataGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columnCount;
}

QVariant THyDataGridModel::data(const QModelIndex& index, int role) const {
    if (!m_table || !index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    const int r = TableRow(index.row());
    // A removed row maps to -1 and returns no data.
    if (r < 0 || r >= m_table->RowCount()) return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        return CellText(m_table->Rows(r), index.column());
    }
    case SelectedRole:
        return IsSelected(r);
    default:
        return QVariant();
    }
}

bool THyDataGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != SelectedRole || !index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    return SetSelected(index.row(), value.toBool());
}

QVariant THyDataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    if (section < 0 || section >= m_columnCount) return QVariant();
    // Columns beyond the captions list get an empty caption.
    return section < m_captions.size() ? m_captions[section] : QString();
}

Qt::ItemFlags THyDataGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

QStringList THyDataGridModel::mimeTypes() const {
    return {QString::fromLatin1(kHyGridRowsMimeType)};
}

QMimeData* THyDataGridModel::mimeData(const QModelIndexList& indexes) const {
    // The set sorts the rows and removes duplicates, so indexes of rows 3, 1 and 3 give "1,3". An
    // empty list gives empty data.
    std::set<int> rows;
    for (const QModelIndex& i : indexes)
        if (i.isValid() && i.model() == this) rows.insert(i.row());
    QByteArray text;
    for (int r : rows) {
        if (!text.isEmpty()) text.append(',');
        text.append(QByteArray::number(r));
    }
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kHyGridRowsMimeType), text);
    return mime;
}

Qt::DropActions THyDataGridModel::supportedDragActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}
