#pragma once
// The in-memory table every data set of the program lives in: an ordered list
// of rows of text cells, a header row, change events, a current row and a
// modified flag. Tables read and write themselves through the table text and
// the enciphered file container (HyTableFile.cpp).
//
// Storage layout: a row keeps the stored texts of all its cells as one UTF-8
// buffer, the cells joined by ",", plus the end offset of every cell. That
// keeps a 50,000-row table within a few bytes per cell of its text size, makes
// the row's stored join a plain copy and lets loading split the file text
// without decoding it cell by cell. A `TCell` is therefore a small handle
// (row, position), not an object of its own.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <bitset>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QIODevice;
class TDataTable;
class TRow;

enum TDataTableChangeMode : int {
    cmNoTrigger,
    cmLoad,
    cmSort,
    cmDirect,
    cmPropChange,
    cmCellAdd,
    cmCellEdit,
    cmCellDeleted,
    cmCellMove,
    cmRowInit,
    cmRowClear,
    cmRowAdd,
    cmRowBatchAdd,
    cmRowDeleted,
    cmRowBatchDeleted,
    cmRowMove,
    cmTableInit,
    cmTableClear,
    cmTableAdd,
    cmTableDeleted,
    cmTableMove,
    cmTablesInit,
    cmTablesClear,
};

// A cell text that is not a number or a boolean where one was asked for.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A row, cell or header index outside its list.
class EListError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// A table file that could not be opened, created or written.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What reading a table file found.
enum class TLoadState {
    Missing,  // no file, or an empty one: the table starts empty
    Intact,   // the whole file was read
    Salvaged, // damaged or cut short: the complete rows before the damage were kept
    Damaged,  // nothing could be read (check bytes, cipher, text)
};

struct TLoadResult {
    TLoadState state = TLoadState::Missing;
    int keptRows = 0; // rows read (salvaged rows for Salvaged)
    QString reason;   // what was wrong, for Salvaged and Damaged
    // Damaged or Salvaged: the file must not be written over before it is set aside.
    bool Unreadable() const {
        return state == TLoadState::Salvaged || state == TLoadState::Damaged;
    }
};

// Told about every attempt to write a table file: the file, whether it
// worked, and the reason when it did not. One observer per process (the
// program reports failed writes to the user through it); none by default.
using TTableSaveObserver =
    std::function<void(const QString& fileName, bool ok, const QString& reason)>;
void SetTableSaveObserver(TTableSaveObserver observer);

// Column numbers 0..103 may be text or multi-line columns; higher ones never are.
constexpr int HyMaxTextColumn = 103;
using TColumnSet = std::bitset<HyMaxTextColumn + 1>;

// Builds a column set from a list of column numbers; numbers above 103 are ignored.
TColumnSet HyColumns(std::initializer_list<int> columns);

// A reference to one cell of a row. It stays valid while the row keeps at
// least Index() + 1 cells. A default-constructed cell is "none".
class TCell;

// A stored boolean as every reader takes it: "-1" (what SetAsBoolean
// writes), any other non-zero integer and "true" (any case) read true;
// empty, "0", "false" and anything unreadable read false. Never throws.
bool StoredBoolean(const QString& text);
// The same for a cell; a missing cell (index beyond the row) reads false.
bool StoredBoolean(TRow* row, int index);

class TCell {
public:
    TCell() = default;
    TCell(TRow* row, int index) : m_row(row), m_index(index) {}

    TRow* Row() const { return m_row; }
    // Position of the cell in its row, -1 for none.
    int Index() const { return m_row ? m_index : -1; }
    bool IsNull() const { return m_row == nullptr; }

    // Plain form: in text columns code 26 reads as "," and code 27 as "|".
    QString Text() const;
    // Stores the text, converted to the stored form in text columns.
    void SetText(const QString& text) const;
    QString StoredText() const;

    // Empty reads as 0; other non-integer text raises EConvertError.
    int AsInteger() const;
    void SetAsInteger(int value) const;
    qint64 AsInt64() const;
    void SetAsInt64(qint64 value) const;
    // Empty, "0" and "False" (any case) read false; other integers and "True" true.
    bool AsBoolean() const;
    void SetAsBoolean(bool value) const;

    bool operator==(const TCell& other) const = default;

private:
    TRow* m_row = nullptr;
    int m_index = -1;
};

// Values a reader worked out from a row's cells and keeps with the row, so
// that it need not read and parse the cells again while they stay as they
// are. Any change of the row's text clears it. `owner` says whose values
// these are (0: none); a reader takes only values it wrote itself.
struct TRowMemo {
    quint64 owner = 0;
    quint32 flags = 0;
    qint64 from = 0;
    qint64 until = 0;
};

class TRow {
public:
    // An empty row owned by nothing; `table` is only a reference (may be null).
    explicit TRow(TDataTable* table = nullptr);
    ~TRow();
    TRow(const TRow&) = delete;
    TRow& operator=(const TRow&) = delete;

    TDataTable* Table() const { return m_table; }
    int ID() const { return m_id; }
    bool IsHeader() const { return m_isHeader; }
    bool Modified() const { return m_modified; }
    bool IsCurrent() const { return m_current; }

    int CellCount() const { return static_cast<int>(m_ends.size()); }
    // Raises EListError outside 0..CellCount()-1.
    TCell Cells(int index);
    TCell operator[](int index) { return Cells(index); }
    // Position in its table's rows, -1 when it is in none.
    int Index() const;

    // Replaces all cells by the pieces of the stored-form text split at `separator`.
    void SetText(const QString& text, QChar separator);
    // Cells first..last-1 (last -1: all) joined by `separator`, stored or plain.
    QString GetText(bool plain, QChar separator, int first = 0, int last = -1) const;
    // Same cell count as the source (at least one), stored texts copied unchanged.
    void CopyFrom(const TRow& source);
    TCell Add(const QString& text);
    TCell AddInteger(qint64 value);
    void Clear();
    // 0: plain text ignoring ASCII case; 1: AsInteger ascending; 2: descending.
    void Sort(int kind);

    void BeginUpdate();
    void EndUpdate(TDataTableChangeMode mode, TCell cell = {});

    // The stored join of all cells with ",": the row's part of the table text.
    const QByteArray& StoredUtf8() const { return m_data; }

    // What a reader keeps with the row; empty again after any change of its text.
    TRowMemo& Memo() const { return m_memo; }

private:
    friend class TCell;
    friend class TDataTable;

    int CellBegin(int index) const { return index == 0 ? 0 : int(m_ends[index - 1]) + 1; }
    int CellEnd(int index) const { return int(m_ends[index]); }
    QByteArray StoredBytes(int index) const;
    QString PlainText(int index) const;
    void SetCellText(int index, const QString& text);
    void ReplaceStored(int index, const QByteArray& bytes);
    void AppendStored(const QByteArray& bytes);
    void AssignStoredJoin(QByteArray data); // cells already joined by ","
    bool IsTextColumn(int index) const;
    void CheckIndex(int index) const;
    void Changed(TDataTableChangeMode mode, TCell cell);
    void ConvertForTable(); // raw "," and "|" of text columns into their stored codes

    TDataTable* m_table = nullptr;
    QByteArray m_data;           // stored texts joined by ","
    std::vector<quint32> m_ends; // end offset of each cell in m_data
    mutable TRowMemo m_memo;
    int m_id = -1;
    int m_updateDepth = 0;
    bool m_isHeader = false;
    bool m_current = false;
    bool m_modified = false;
};

using TDataTableDataChangeEvent =
    std::function<void(TDataTable* sender, TDataTableChangeMode changeMode, TRow* row, TCell cell,
                       int data1, int data2)>;
using TRowDeletingEvent =
    std::function<void(bool& isDelete, TDataTable* sender, TRow* row, int index)>;
using TRowIndexChangeEvent = std::function<void(TDataTable* sender, int newIndex)>;
// Compare function of table sort kind 3: negative, zero or positive.
using TRowCompare = std::function<int(TRow* a, TRow* b)>;

class TDataTable {
public:
    explicit TDataTable(const QString& name = QString(), const TColumnSet& textColumns = {});
    ~TDataTable();
    TDataTable(const TDataTable&) = delete;
    TDataTable& operator=(const TDataTable&) = delete;

    const QString& Name() const { return m_name; }
    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }
    const TColumnSet& TextColumns() const { return m_textColumns; }
    const TColumnSet& MultiLineColumns() const { return m_multiLineColumns; }
    void SetMultiLineColumns(const TColumnSet& columns) { m_multiLineColumns = columns; }
    bool Encrypted = true;
    bool CheckBytes = false;

    bool Modified() const { return m_modified; }
    // true: sets Modified and raises cmDirect; false: clears every modified flag.
    void SetModified(bool flag);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // Raises EListError outside 0..RowCount()-1.
    TRow* Rows(int index) const;
    TRow* HeaderRow() const { return m_header.get(); }
    // Cell `index` of the header row.
    TCell Header(int index) const;
    // The header row becomes `count` empty cells.
    void SetHeaderCount(int count);

    // Appends a copy of `row`; the argument stays the caller's.
    TRow* AddRow(const TRow& row);
    // Appends `row` itself, which passes into the table's ownership.
    TRow* AddRow(std::unique_ptr<TRow> row);
    TRow* AddRowText(const QString& text);
    // Ignores an index outside the rows.
    void Delete(int index);
    // Former index of the deleted row, or -1 when nothing was deleted.
    int DeleteRow(TRow* row);
    // Deletes every row `doomed` picks, in one pass over the rows, and
    // reports them as one batch; returns how many went. With OnRowDeleting
    // set, the rows are asked for and deleted one by one, last first.
    int DeleteRows(const std::function<bool(TRow* row)>& doomed);
    void Clear();

    // First row whose cell `column` equals `text` ignoring ASCII case, or -1.
    int IndexOf(int column, const QString& text) const;
    // Some row has the cell count of `row` and equal texts (ignoring ASCII
    // case) in every column of `keyColumns` ("0,1,2,3,7").
    bool RowExists(const TRow& row, const QString& keyColumns) const;
    void MoveRow(int from, int to);
    // 1: cell 0 ascending, 2: descending, 3: by `compare`; others keep the order.
    void Sort(int kind, const TRowCompare& compare = {});
    // Sort kind 3 with a comparison of the rows' indexes before the sort, so
    // that the caller can read each row's key once into an array.
    void SortByIndex(const std::function<int(int a, int b)>& compare);

    int CurrentIndex() const;
    void SetCurrentIndex(int index);

    void BeginUpdate();
    void EndUpdate(TDataTableChangeMode mode, TRow* row = nullptr, TCell cell = {}, int data1 = -1,
                   int data2 = -1);

    // With both non-zero: replaces all rows by rows x columns empty cells.
    void InitEmpty(int rows, int columns);
    // Fills the row at the fill cursor from cell 0, then advances the cursor.
    void AppendValues(const QStringList& values);
    // Indexes of the rows whose cell `column` reads `value`, as a row of no table.
    std::unique_ptr<TRow> SelectIndexes(int column, int value) const;
    // Copies of the rows matching both columns, each with its source index as
    // an extra last cell whose position goes to `indexColumn` (-1: no match).
    std::unique_ptr<TDataTable> Filter(int columnA, int valueA, int columnB, int valueB,
                                       int& indexColumn) const;

    // --- Table text and file container ---
    // "#" header "#" then rows joined by "|"; stored forms unless `plain`.
    QString AsText(bool plain) const;
    QByteArray AsUtf8(bool plain) const;
    void SetAsText(const QString& text);
    void SetAsUtf8(const QByteArray& utf8);
    // Reads a table file; a table left without rows gets InitEmpty(rows, columns).
    // Raises EFileError when an existing file cannot be opened. A file that
    // exists but does not read as a table gives no rows, or the complete rows
    // before its damage; LastLoad() tells which.
    void LoadFromFile(const QString& fileName, int rows = 0, int columns = 0);
    void LoadFromStream(QIODevice& stream);
    // What the last LoadFromFile or LoadFromStream found.
    const TLoadResult& LastLoad() const { return m_lastLoad; }
    // Writes FileName when it is set and the table is modified or `force`.
    // The file is replaced atomically; raises EFileError and keeps the old
    // file when it cannot be written.
    void Save(bool force = false);
    void SaveToFile(const QString& fileName);
    void WriteToStream(const QString& text, QIODevice& stream) const;
    void WriteToStream(const QByteArray& utf8, QIODevice& stream) const;
    // The enciphered container bytes of a UTF-8 table text.
    QByteArray ContainerBytes(const QByteArray& utf8) const;
    // The table text held in container bytes. False when the check bytes are
    // wrong or the body does not decipher to a table text; `utf8` then holds
    // the complete rows before the damage (with the header), or nothing.
    bool ReadContainer(const QByteArray& bytes, QByteArray& utf8) const;
    TLoadResult ReadContainer(const QByteArray& bytes, QByteArray& utf8, int) const;
    // The pass text of the file body, derived from Name.
    QString FileKey() const;

    TRowIndexChangeEvent OnRowIndexChanged;
    TDataTableDataChangeEvent OnDataChanged;
    TRowDeletingEvent OnRowDeleting;

private:
    friend class TRow;

    void Changed(TDataTableChangeMode mode, TRow* row, TCell cell, int data1, int data2);
    TRow* Adopt(std::unique_ptr<TRow> row);
    int DeleteAt(int index);
    void FireIndexChanged();
    void ParseRowsUtf8(const char* begin, const char* end);

    QString m_name;
    QString m_fileName;
    TColumnSet m_textColumns;
    TColumnSet m_multiLineColumns;
    std::vector<std::unique_ptr<TRow>> m_rows;
    std::unique_ptr<TRow> m_header;
    int m_nextRowId = 1;
    int m_updateDepth = 0;
    bool m_modified = false;
    mutable int m_currentIndex = -1;
    mutable bool m_currentStale = false;
    int m_fillCursor = 0;
    TLoadResult m_lastLoad;
    mutable QString m_fileKey;
    mutable bool m_fileKeyReady = false;
};

// The music page keeps one song table per category.
using TDTArray = std::vector<std::unique_ptr<TDataTable>>;
