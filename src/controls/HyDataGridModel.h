#pragma once
// The rows of a bound TDataTable as a flat Qt item model: the data behind
// THyDataGrid. Row r of the model is row r of the table, column c shows cell c
// of the row, and SelectedRole reads the row's flag in the selection column.
//
// The table reports a change once it has happened, through its single
// OnDataChanged callback. The model turns each report into the signals of
// Qt's model protocol: row count and the index of a row under change are
// kept by the model itself, so that between the "about to" and the "done"
// signal every view still sees the rows it knew.
//
// Listening: binding chains the model in front of the OnDataChanged handler
// the table already has; that handler keeps being called after the model's
// own, for every change. A page that wants a handler of its own sets it
// before binding, or adds it later with ChainDataChanged() below; assigning
// OnDataChanged directly after binding cuts the model off.

#include "HyDataTable.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <unordered_map>

class QMimeData;

// Mime type of a row drag started in a data grid; its data is the indexes of
// the dragged (selected) rows, in ascending order, joined by ",".
inline constexpr char kHyGridRowsMimeType[] = "application/x-orbalume-grid-rows";

// Puts `handler` in front of the table's present OnDataChanged handler: both
// run on every change, `handler` first.
void ChainDataChanged(TDataTable& table, TDataTableDataChangeEvent handler);

class THyDataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles {
        // bool: the row's flag in the selection column.
        SelectedRole = Qt::UserRole + 1,
    };

    explicit THyDataGridModel(QObject* parent = nullptr);
    ~THyDataGridModel() override;

    TDataTable* Table() const { return m_table; }
    // Binds `table` (may be null) and resets the model; the previous table
    // gets its own OnDataChanged handler back.
    void SetTable(TDataTable* table);

    // Cell index of every row that holds the row's selected flag.
    int SelectionColumn() const { return m_selectionColumn; }
    void SetSelectionColumn(int column);
    void SetColumnCount(int count);
    void SetCaptions(const QStringList& captions);

    // The table row's selected flag; a row without that cell, or whose cell
    // does not read as a boolean, counts as not selected.
    bool IsSelected(int row) const;
    // Writes the flag; false when the row has no such cell.
    bool SetSelected(int row, bool selected);
    // Changes of rows between the two calls are reported as one change of
    // all rows at the end, instead of one report per row.
    void BeginBulkEdit();
    void EndBulkEdit();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct Link;
    enum class Pending { None, Remove, Move };

    void Attach();
    void Detach();
    void TableChanged(TDataTableChangeMode mode, TRow* row, int data1, int data2);
    void RowChanged(TRow* row);
    void Reset();
    void Resync();
    // Table row that model row `row` refers to while a change is being reported.
    int TableRow(int row) const;
    int IndexOfRow(const TRow* row) const;

    TDataTable* m_table = nullptr;
    std::shared_ptr<THyDataGridModel*> m_link;
    int m_rowCount = 0;
    int m_columnCount = 0;
    int m_selectionColumn = 0;
    QStringList m_captions;
    int m_bulkDepth = 0;
    bool m_bulkChanged = false;
    Pending m_pending = Pending::None;
    int m_pendingFrom = -1;
    int m_pendingTo = -1;
    // Row positions, built on demand for cell changes of rows far from the
    // last one found, dropped when rows are removed or moved.
    mutable std::unordered_map<const TRow*, int> m_rowIndex;
    mutable bool m_rowIndexValid = false;
    mutable int m_lastFound = -1;
};
