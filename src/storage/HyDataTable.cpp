/*
 * Keeps a table of rows in which each row is one UTF-8 byte array with its cells joined by commas,
 * plus a vector of cell end offsets, so a cell can be sliced or replaced without reparsing. In
 * text columns a ',' or '|' inside a cell is stored as code 26 or 27, so rows can be joined with
 * ',' between cells and '|' between rows; PlainText turns the codes back. A TCell is a row pointer
 * and an index that reads and writes through its row. Edits reach TRow::Changed, which marks the
 * row and forwards to TDataTable::Changed and OnDataChanged, while Begin/EndUpdate pairs hold
 * these back until the outermost EndUpdate. The current row is a flag on the row, whose index the
 * table caches and recomputes after it goes stale.
 */
#include "HyDataTable.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Stand in for ',' and '|' inside text cells; both are control codes that SetCellText otherwise
// turns into spaces, so user input cannot produce them.
constexpr char16_t kStoredComma = 26;
constexpr char16_t kStoredBar = 27;

// Compares two texts by UTF-16 code units with the ASCII letters folded to
// upper case, the way the program sorts and matches names.
int CompareTextAscii(const QString& a, const QString& b) {
    // Only 'a' to 'z' are folded, by subtracting 32. Example: "abc" against "ABD" compares 'C'
    // (67) with 'D' (68) and gives -1. When one text is a prefix of the other, the shorter sorts
    // first.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = a[i].unicode();
        char16_t cb = b[i].unicode();
        if (ca >= u'a' && ca <= u'z') ca -= 32;
        if (cb >= u'a' && cb <= u'z') cb -= 32;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareInt(qint64 a, qint64 b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// In-place quicksort: middle element as pivot, two indexes moving towards
// each other, recursion on the left part and iteration on the right part. The
// scans are bounded so that an inconsistent compare function can neither run
// past the list nor loop forever.
template <class T, class Compare>
void QuickSort(std::vector<T>& list, int left, int right, const Compare& compare) {
    int i = 0;
    do {
        i = left;
        int j = right;
        // The pivot is copied, because swaps move the element it was taken from.
        const T pivot = list[(left + right) >> 1];
        do {
            while (i <= right && compare(list[i], pivot) < 0) ++i;
            while (j >= left && compare(list[j], pivot) > 0) --j;
            if (i <= j) {
                if (i != j) std::swap(list[i], list[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        // A consistent compare function always leaves j below right and i
        // above left; these bounds only keep an inconsistent one from looping.
        if (j >= right) j = right - 1;
        if (i <= left) i = left + 1;
        // Recurses into the left part and loops on the right part from i, so the recursion only
        // follows the left parts.
        if (left < j) QuickSort(list, left, j, compare);
        left = i;
    } while (i < right);
}

template <class T, class Compare> void QuickSort(std::vector<T>& list, const Compare& compare) {
    if (list.size() > 1) QuickSort(list, 0, static_cast<int>(list.size()) - 1, compare);
}

// Accepts an optional sign followed by decimal digits only. Spaces, an empty text and a lone sign
// fail.
bool ParseInt64(const QString& text, qint64& value) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == n) return false;
    quint64 magnitude = 0;
    // A negative value may reach one more than qint64 max, so "-9223372036854775808" parses and
    // "9223372036854775808" fails.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return false;
        const unsigned digit = c - u'0';
        // Rejects the digit when magnitude * 10 + digit would pass limit, tested without
        // overflowing.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic lets a magnitude of 2^63 become the smallest qint64.
    value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

[[noreturn]] void ThrowNotInteger(const QString& text) {
    throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
}

[[noreturn]] void ThrowListIndex(int index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

// Columns outside 0 to HyMaxTextColumn are skipped.
TColumnSet HyColumns(std::initializer_list<int> columns) {
    TColumnSet set;
    for (int c : columns)
        if (c >= 0 && c <= HyMaxTextColumn) set.set(static_cast<size_t>(c));
    return set;
}

// ---------------------------------------------------------------- TCell

QString TCell::Text() const {
    // A default TCell has no row and reads as empty; SetText on it does nothing.
    if (!m_row) return QString();
    return m_row->PlainText(m_index);
}

void TCell::SetText(const QString& text) const {
    if (m_row) m_row->SetCellText(m_index, text);
}

// Stored text keeps codes 26 and 27 for ',' and '|', which the numeric conversions below never
// contain.
QString TCell::StoredText() const {
    if (!m_row) return QString();
    return QString::fromUtf8(m_row->StoredBytes(m_index));
}

qint64 TCell::AsInt64() const {
    const QString text = StoredText();
    // An empty cell counts as 0 rather than as an error.
    if (text.isEmpty()) return 0;
    qint64 value = 0;
    if (!ParseInt64(text, value)) ThrowNotInteger(text);
    return value;
}

int TCell::AsInteger() const {
    const qint64 value = AsInt64();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        ThrowNotInteger(StoredText());
    return static_cast<int>(value);
}

void TCell::SetAsInt64(qint64 value) const {
    SetText(QString::number(value));
}

void TCell::SetAsInteger(int value) const {
    SetAsInt64(value);
}

bool TCell::AsBoolean() const {
    const QString text = StoredText();
    if (text.isEmpty()) return false;
    qint64 value = 0;
    // Any nonzero number is true. Otherwise only "true" or "false" in any case are accepted, and
    // anything else throws.
    if (ParseInt64(text, value)) return value != 0;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    throw EConvertError("'" + text.toStdString() + "' is not a valid boolean value");
}

bool StoredBoolean(const QString& text) {
    const QString trimmed = text.trimmed();
    qint64 value = 0;
    if (ParseInt64(trimmed, value)) return value != 0;
    // Never throws. After trimming, numbers and "true" are read as above, and everything else is
    // false.
    return trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool StoredBoolean(TRow* row, int index) {
    if (!row || index < 0 || index >= row->CellCount()) return false;
    return StoredBoolean(row->Cells(index).StoredText());
}

void TCell::SetAsBoolean(bool value) const {
    // True is written as -1, which every reader above treats as true since it is nonzero.
    SetText(value ? QStringLiteral("-1") : QStringLiteral("0"));
}

// ---------------------------------------------------------------- TRow

TRow::TRow(TDataTable* table) : m_table(table) {}

TRow::~TRow() = default;

void TRow::CheckIndex(int index) const {
    if (index < 0 || index >= CellCount()) ThrowListIndex(index);
}

TCell TRow::Cells(int index) {
    CheckIndex(index);
    return TCell(this, index);
}

int TRow::Index() const {
    if (!m_table) return -1;
    // Linear search through the table's rows, so this costs time proportional to the row count.
    const auto& rows = m_table->m_rows;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == this) return static_cast<int>(i);
    return -1;
}

bool TRow::IsTextColumn(int index) const {
    return m_table && index >= 0 && index <= HyMaxTextColumn &&
           m_table->m_textColumns.test(static_cast<size_t>(index));
}

QByteArray TRow::StoredBytes(int index) const {
    CheckIndex(index);
    const int begin = CellBegin(index);
    return m_data.mid(begin, CellEnd(index) - begin);
}

QString TRow::PlainText(int index) const {
    CheckIndex(index);
    const int begin = CellBegin(index);
    // The cell is decoded from its slice of m_data. Codes 26 and 27 are single bytes in UTF-8, so
    // they become the single characters mapped below.
    QString text = QString::fromUtf8(m_data.constData() + begin, CellEnd(index) - begin);
    if (!text.isEmpty() && IsTextColumn(index)) {
        for (QChar& c : text) {
            if (c.unicode() == kStoredComma)
                c = u',';
            else if (c.unicode() == kStoredBar)
                c = u'|';
        }
    }
    return text;
}

void TRow::SetCellText(int index, const QString& text) {
    CheckIndex(index);
    const int begin = CellBegin(index);
    const QByteArray current =
        QByteArray::fromRawData(m_data.constData() + begin, CellEnd(index) - begin);
    QByteArray stored = text.toUtf8();
    // Unchanged text returns without a change notice.
    if (stored == current) return;
    if (!text.isEmpty() && IsTextColumn(index)) {
        const bool multiLine = m_table->m_multiLineColumns.test(static_cast<size_t>(index));
        // Every byte below 0x80 is a whole character in UTF-8, so the stored
        // form can be made on the encoded bytes.
        for (char& ch : stored) {
            // Runs in order: ',' and '|' become codes 26 and 27, while a raw 26 or 27 in the input
            // falls into the control range and becomes a space, so stored codes always mean a
            // comma or bar.
            const auto c = static_cast<unsigned char>(ch);
            if (c == ',')
                ch = char(kStoredComma);
            else if (c == '|')
                ch = char(kStoredBar);
            else if (c == 9 || c == 10 || c == 13) {
                // Tab, LF and CR stay only in multi-line columns.
                if (!multiLine) ch = ' ';
            } else if (c >= 1 && c <= 31)
                ch = ' ';
        }
        // Compared again after conversion, so text whose stored form is already present sends no
        // notice.
        if (stored == current) return;
    }
    ReplaceStored(index, stored);
    Changed(cmCellEdit, TCell(this, index));
}

void TRow::ReplaceStored(int index, const QByteArray& bytes) {
    // Reset before each change of the stored bytes, as in every method below that edits m_data.
    m_memo.owner = 0;
    const int begin = CellBegin(index);
    const int oldLength = CellEnd(index) - begin;
    m_data.replace(begin, oldLength, bytes);
    const qint64 delta = qint64(bytes.size()) - oldLength;
    // Every later end offset shifts by the change in length. Example: cells "ab","c" have ends
    // [2,4]; replacing cell 0 with "xyz" gives delta 1 and ends [3,5].
    if (delta != 0)
        for (size_t i = static_cast<size_t>(index); i < m_ends.size(); ++i)
            m_ends[i] = quint32(qint64(m_ends[i]) + delta);
}

void TRow::AppendStored(const QByteArray& bytes) {
    m_memo.owner = 0;
    // The first cell gets no separator, so after Clear, appending "" then "a" gives ",a" with ends
    // [0,2].
    if (!m_ends.empty()) m_data.append(',');
    m_data.append(bytes);
    m_ends.push_back(quint32(m_data.size()));
}

void TRow::AssignStoredJoin(QByteArray data) {
    m_memo.owner = 0;
    m_data = std::move(data);
    m_ends.clear();
    const char* const begin = m_data.constData();
    const char* const end = begin + m_data.size();
    const char* p = begin;
    while (true) {
        // Each comma closes a cell, so n commas make n + 1 cells and empty data still makes one
        // empty cell.
        const auto* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
        if (!comma) break;
        m_ends.push_back(quint32(comma - begin));
        p = comma + 1;
    }
    m_ends.push_back(quint32(end - begin));
}

void TRow::ConvertForTable() {
    // Converts only text columns below HyMaxTextColumn + 1, and only their raw ',' and '|' bytes.
    // These can be present when the cells were appended whole rather than split on commas.
    if (!m_table || m_table->m_textColumns.none()) return;
    const int count = std::min(CellCount(), HyMaxTextColumn + 1);
    for (int i = 0; i < count; ++i) {
        if (!m_table->m_textColumns.test(static_cast<size_t>(i))) continue;
        m_memo.owner = 0;
        char* data = m_data.data();
        for (int k = CellBegin(i); k < CellEnd(i); ++k) {
            if (data[k] == ',')
                data[k] = char(kStoredComma);
            else if (data[k] == '|')
                data[k] = char(kStoredBar);
        }
    }
}

void TRow::SetText(const QString& text, QChar separator) {
    BeginUpdate();
    Clear();
    // Empty text still makes one empty cell.
    if (text.isEmpty()) {
        AppendStored(QByteArray());
    } else if (separator == u',') {
        // With a comma separator the text is taken as stored bytes and split on every comma, so it
        // must already be in stored form.
        AssignStoredJoin(text.toUtf8());
    } else {
        // With any other separator each piece becomes one cell verbatim, and commas inside a piece
        // stay in that cell.
        for (const QString& piece : text.split(separator)) AppendStored(piece.toUtf8());
    }
    EndUpdate(cmRowInit);
}

QString TRow::GetText(bool plain, QChar separator, int first, int last) const {
    const int count = CellCount();
    if (last < 0 || last > count) last = count;
    if (first < 0) first = 0;
    // Fast path: the stored bytes already are the comma-joined stored text.
    if (!plain && separator == u',' && first == 0 && last == count)
        return QString::fromUtf8(m_data);
    QString result;
    for (int i = first; i < last; ++i) {
        if (i > first) result += separator;
        result += plain ? PlainText(i) : QString::fromUtf8(StoredBytes(i));
    }
    return result;
}

void TRow::CopyFrom(const TRow& source) {
    BeginUpdate();
    m_memo.owner = 0;
    m_data = source.m_data;
    m_ends = source.m_ends;
    // The copy always gets at least one cell.
    if (m_ends.empty()) AppendStored(QByteArray());
    EndUpdate(cmRowInit);
}

TCell TRow::Add(const QString& text) {
    BeginUpdate();
    AppendStored(QByteArray());
    const TCell cell(this, CellCount() - 1);
    try {
        cell.SetText(text);
    } catch (...) {
        // Undoes BeginUpdate without notifying, so later edits to this row are not held back. The
        // appended cell stays.
        --m_updateDepth;
        throw;
    }
    EndUpdate(cmCellAdd, cell);
    return cell;
}

TCell TRow::AddInteger(qint64 value) {
    BeginUpdate();
    // Digits need no conversion to stored form, so the cell is appended directly.
    AppendStored(QByteArray::number(value));
    const TCell cell(this, CellCount() - 1);
    EndUpdate(cmCellAdd, cell);
    return cell;
}

void TRow::Clear() {
    m_memo.owner = 0;
    m_data.clear();
    m_ends.clear();
}

// Kind 0 sorts by plain text with ASCII folding, kind 1 by integer value ascending and kind 2
// descending. Any other kind keeps the order but still rebuilds the row and sends cmSort.
void TRow::Sort(int kind) {
    const int count = CellCount();
    if (count == 0) return;
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[size_t(i)] = i;
    if (kind == 0) {
        std::vector<QString> keys;
        keys.reserve(order.size());
        for (int i = 0; i < count; ++i) keys.push_back(PlainText(i));
        QuickSort(order, [&](int a, int b) { return CompareTextAscii(keys[a], keys[b]); });
    } else if (kind == 1 || kind == 2) {
        std::vector<qint64> keys;
        keys.reserve(order.size());
        // Keys are read before anything moves, so a cell that is not an integer throws and leaves
        // the row unchanged.
        for (int i = 0; i < count; ++i) keys.push_back(TCell(this, i).AsInteger());
        const int sign = kind == 1 ? 1 : -1;
        QuickSort(order, [&](int a, int b) { return sign * CompareInt(keys[a], keys[b]); });
    }
    std::vector<QByteArray> cells;
    cells.reserve(order.size());
    for (int i : order) cells.push_back(StoredBytes(i));
    Clear();
    // Rebuilding from copies of the stored bytes keeps each cell's stored form.
    for (const QByteArray& c : cells) AppendStored(c);
    Changed(cmSort, TCell());
}

void TRow::BeginUpdate() {
    ++m_updateDepth;
}

void TRow::EndUpdate(TDataTableChangeMode mode, TCell cell) {
    if (m_updateDepth > 0) --m_updateDepth;
    // Only the outermost EndUpdate notifies. Changed calls made inside the batch returned early
    // because of the depth.
    if (m_updateDepth == 0) Changed(mode, cell);
}

void TRow::Changed(TDataTableChangeMode mode, TCell cell) {
    if (m_updateDepth > 0) return;
    m_modified = true;
    if (m_table) m_table->Changed(mode, this, cell, -1, -1);
}

// ---------------------------------------------------------------- TDataTable

TDataTable::TDataTable(const QString& name, const TColumnSet& textColumns)
    : m_name(name), m_textColumns(textColumns), m_header(std::make_unique<TRow>(this)) {
    // The header has id 0. Adopt numbers data rows from m_nextRowId.
    m_header->m_isHeader = true;
    m_header->m_id = 0;
    // Nine commas give the header ten empty cells.
    m_header->AssignStoredJoin(QByteArray(9, ','));
}

TDataTable::~TDataTable() = default;

TRow* TDataTable::Rows(int index) const {
    if (index < 0 || index >= RowCount()) ThrowListIndex(index);
    return m_rows[size_t(index)].get();
}

TCell TDataTable::Header(int index) const {
    return m_header->Cells(index);
}

void TDataTable::SetHeaderCount(int count) {
    m_header->BeginUpdate();
    m_header->Clear();
    for (int i = 0; i < count; ++i) m_header->AppendStored(QByteArray());
    m_header->EndUpdate(cmRowInit);
}

void TDataTable::SetModified(bool flag) {
    if (flag) {
        m_modified = true;
        // Setting the flag notifies with cmDirect. Clearing it below resets the table, header and
        // row flags without any notice.
        Changed(cmDirect, nullptr, TCell(), -1, -1);
        return;
    }
    m_modified = false;
    m_header->m_modified = false;
    for (auto& row : m_rows) row->m_modified = false;
}

TRow* TDataTable::Adopt(std::unique_ptr<TRow> row) {
    row->m_table = this;
    row->m_id = m_nextRowId++;
    row->m_isHeader = false;
    row->m_current = false;
    // The row's earlier table state, flags and update depth are dropped, so it joins with a fresh
    // id and no pending batch.
    row->m_updateDepth = 0;
    // A row filled while it belonged to no table holds its texts in plain
    // form: give its text columns their stored form now, so that the table
    // text never carries a raw "," or "|" inside a cell.
    row->ConvertForTable();
    TRow* added = row.get();
    m_rows.push_back(std::move(row));
    Changed(cmRowAdd, added, TCell(), -1, -1);
    return added;
}

TRow* TDataTable::AddRow(const TRow& row) {
    auto copy = std::make_unique<TRow>(nullptr);
    copy->CopyFrom(row);
    return Adopt(std::move(copy));
}

TRow* TDataTable::AddRow(std::unique_ptr<TRow> row) {
    if (!row) return nullptr;
    return Adopt(std::move(row));
}

TRow* TDataTable::AddRowText(const QString& text) {
    auto row = std::make_unique<TRow>(nullptr);
    row->SetText(text, u',');
    return Adopt(std::move(row));
}

int TDataTable::DeleteAt(int index) {
    TRow* row = m_rows[size_t(index)].get();
    // The handler can veto the delete by clearing isDelete, which returns -1 with nothing removed.
    if (OnRowDeleting) {
        bool isDelete = true;
        OnRowDeleting(isDelete, this, row, index);
        if (!isDelete) return -1;
        // The handler may have changed the table: find the row again.
        index = row->Index();
        if (index < 0) return -1;
    }
    const int id = row->m_id;
    // The mark decides, not the cached index, which may be stale after an
    // earlier delete or move.
    const bool wasCurrent = row->m_current;
    m_rows.erase(m_rows.begin() + index);
    // Reports the index the row had and its id, since the row itself is already destroyed.
    Changed(cmRowDeleted, nullptr, TCell(), index, id);
    if (wasCurrent) {
        m_currentIndex = -1;
        m_currentStale = false;
        FireIndexChanged();
    } else {
        // Rows after the deleted one shift down, so the cached current index is recomputed on next
        // use.
        m_currentStale = true;
    }
    return index;
}

void TDataTable::Delete(int index) {
    if (index < 0 || index >= RowCount()) return;
    DeleteAt(index);
}

int TDataTable::DeleteRow(TRow* row) {
    if (!row || row->m_table != this) return -1;
    const int index = row->Index();
    if (index < 0) return -1;
    return DeleteAt(index);
}

int TDataTable::DeleteRows(const std::function<bool(TRow* row)>& doomed) {
    if (OnRowDeleting) {
        int deleted = 0;
        // With a handler, rows go one at a time from the end, so indexes below i stay valid. The
        // bound check skips indexes the handler has already removed.
        for (int i = RowCount() - 1; i >= 0; --i) {
            if (i >= RowCount()) continue;
            if (doomed(m_rows[size_t(i)].get()) && DeleteAt(i) >= 0) ++deleted;
        }
        return deleted;
    }
    bool currentGone = false;
    size_t kept = 0;
    // Without a handler, kept rows are compacted in one pass and a single cmRowBatchDeleted
    // carries the count.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (doomed(m_rows[i].get())) {
            currentGone = currentGone || m_rows[i]->m_current;
            m_rows[i].reset();
        } else {
            if (kept != i) m_rows[kept] = std::move(m_rows[i]);
            ++kept;
        }
    }
    const int deleted = int(m_rows.size() - kept);
    if (deleted == 0) return 0;
    m_rows.resize(kept);
    // Keeps the AppendValues cursor from pointing past the shortened list.
    m_fillCursor = std::min(m_fillCursor, int(kept));
    Changed(cmRowBatchDeleted, nullptr, TCell(), -1, deleted);
    if (currentGone) {
        m_currentIndex = -1;
        m_currentStale = false;
        FireIndexChanged();
    } else {
        m_currentStale = true;
    }
    return deleted;
}

void TDataTable::Clear() {
    const bool hadRows = !m_rows.empty();
    const int current = CurrentIndex();
    m_rows.clear();
    m_fillCursor = 0;
    m_currentStale = false;
    m_currentIndex = -1;
    if (hadRows) {
        // Row ids restart at 1 only when there were rows to clear.
        m_nextRowId = 1;
        Changed(cmTableClear, nullptr, TCell(), -1, -1);
    }
    // Index listeners hear of it only when a row was current before the clear.
    if (current != -1) FireIndexChanged();
}

int TDataTable::IndexOf(int column, const QString& text) const {
    for (int i = 0; i < RowCount(); ++i) {
        TRow* row = m_rows[size_t(i)].get();
        // Rows too short for the column are skipped, as is any negative column.
        if (column < 0 || column >= row->CellCount()) continue;
        if (CompareTextAscii(row->PlainText(column), text) == 0) return i;
    }
    return -1;
}

bool TDataTable::RowExists(const TRow& row, const QString& keyColumns) const {
    std::vector<int> keys;
    // keyColumns is a comma list such as "0, 2". Parts that are not numbers, or are negative, are
    // ignored.
    for (const QString& part : keyColumns.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int column = part.trimmed().toInt(&ok);
        if (ok && column >= 0) keys.push_back(column);
    }
    for (const auto& candidate : m_rows) {
        // Candidates must have the same cell count. With no usable key columns, any such row
        // matches.
        if (candidate->CellCount() != row.CellCount()) continue;
        bool same = true;
        for (int column : keys) {
            if (column >= row.CellCount()) continue;
            if (CompareTextAscii(candidate->PlainText(column), row.PlainText(column)) != 0) {
                same = false;
                break;
            }
        }
        if (same) return true;
    }
    return false;
}

void TDataTable::MoveRow(int from, int to) {
    if (from < 0 || from >= RowCount()) ThrowListIndex(from);
    if (to < 0 || to >= RowCount()) ThrowListIndex(to);
    if (from == to) return;
    std::unique_ptr<TRow> row = std::move(m_rows[size_t(from)]);
    m_rows.erase(m_rows.begin() + from);
    TRow* moved = row.get();
    // to is the row's final position: moving 0 to 2 turns A B C D into B C A D.
    m_rows.insert(m_rows.begin() + to, std::move(row));
    m_currentStale = true;
    Changed(cmRowMove, moved, TCell(), from, to);
}

void TDataTable::Sort(int kind, const TRowCompare& compare) {
    if (m_rows.empty()) return;
    std::vector<TRow*> order;
    order.reserve(m_rows.size());
    for (auto& row : m_rows) order.push_back(row.get());
    bool sorted = false;
    if (kind == 1 || kind == 2) {
        // Keys are read first, so a conversion error leaves the order untouched.
        std::vector<std::pair<qint64, TRow*>> keyed;
        keyed.reserve(order.size());
        // Kinds 1 and 2 sort by column 0 as an integer. Keys are read first, so a conversion error
        // leaves the order untouched.
        for (TRow* row : order) keyed.emplace_back(row->Cells(0).AsInteger(), row);
        const int sign = kind == 1 ? 1 : -1;
        QuickSort(keyed,
                  [sign](const std::pair<qint64, TRow*>& a, const std::pair<qint64, TRow*>& b) {
                      return sign * CompareInt(a.first, b.first);
                  });
        for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
        sorted = true;
    } else if (kind == 3 && compare) {
        QuickSort(order, [&compare](TRow* a, TRow* b) { return compare(a, b); });
        sorted = true;
    }
    if (sorted) {
        // Every pointer in order came from m_rows, so releasing all of them and resetting in the
        // new order keeps each row owned exactly once.
        for (auto& row : m_rows) (void)row.release();
        for (size_t i = 0; i < order.size(); ++i) m_rows[i].reset(order[i]);
    }
    // Even an unsorted kind marks the cache stale and sends cmSort.
    m_currentStale = true;
    Changed(cmSort, nullptr, TCell(), -1, -1);
}

void TDataTable::SortByIndex(const std::function<int(int a, int b)>& compare) {
    if (m_rows.empty()) return;
    std::vector<int> order(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // compare receives the rows' positions before sorting, never the rows.
    QuickSort(order, [&compare](int a, int b) { return compare(a, b); });
    std::vector<std::unique_ptr<TRow>> sorted(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = std::move(m_rows[size_t(order[i])]);
    m_rows = std::move(sorted);
    m_currentStale = true;
    Changed(cmSort, nullptr, TCell(), -1, -1);
}

int TDataTable::CurrentIndex() const {
    // m_currentIndex and m_currentStale can change in this const method; the scan finds the first
    // row marked current.
    if (m_currentStale) {
        m_currentIndex = -1;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i]->m_current) {
                m_currentIndex = static_cast<int>(i);
                break;
            }
        }
        m_currentStale = false;
    }
    return m_currentIndex;
}

void TDataTable::SetCurrentIndex(int index) {
    const int current = CurrentIndex();
    if (index == current) return;
    if (current >= 0 && current < RowCount()) m_rows[size_t(current)]->m_current = false;
    // An index out of range clears the current row and still notifies.
    if (index >= 0 && index < RowCount()) {
        m_rows[size_t(index)]->m_current = true;
        m_currentIndex = index;
    } else {
        m_currentIndex = -1;
    }
    FireIndexChanged();
}

void TDataTable::FireIndexChanged() {
    if (OnRowIndexChanged) OnRowIndexChanged(this, m_currentIndex);
}

void TDataTable::BeginUpdate() {
    ++m_updateDepth;
}

void TDataTable::EndUpdate(TDataTableChangeMode mode, TRow* row, TCell cell, int data1, int data2) {
    if (m_updateDepth > 0) --m_updateDepth;
    if (m_updateDepth == 0) Changed(mode, row, cell, data1, data2);
}

void TDataTable::Changed(TDataTableChangeMode mode, TRow* row, TCell cell, int data1, int data2) {
    if (m_updateDepth > 0) return;
    m_modified = true;
    // Changes to the header row are reported as cmPropChange.
    if (row && row == m_header.get()) mode = cmPropChange;
    if (OnDataChanged) OnDataChanged(this, mode, row, cell, data1, data2);
}

void TDataTable::InitEmpty(int rows, int columns) {
    if (rows <= 0 || columns <= 0) return;
    // Each row is columns - 1 commas and rows are joined by '|'. Example: 2 rows of 3 columns
    // gives ",,|,,".
    const QByteArray row(columns - 1, ',');
    QByteArray text;
    text.reserve(qsizetype(rows) * columns);
    for (int i = 0; i < rows; ++i) {
        if (i > 0) text.append('|');
        text.append(row);
    }
    SetAsUtf8(text);
}

void TDataTable::AppendValues(const QStringList& values) {
    // Fills rows in order from the cursor. Rows throws EListError once the cursor passes the last
    // row, and values beyond the row's cells are ignored.
    TRow* row = Rows(m_fillCursor);
    const int count = std::min(int(values.size()), row->CellCount());
    for (int i = 0; i < count; ++i) row->Cells(i).SetText(values[i]);
    ++m_fillCursor;
}

std::unique_ptr<TRow> TDataTable::SelectIndexes(int column, int value) const {
    auto result = std::make_unique<TRow>(nullptr);
    for (int i = 0; i < RowCount(); ++i)
        if (m_rows[size_t(i)]->Cells(column).AsInteger() == value) result->AddInteger(i);
    return result;
}

std::unique_ptr<TDataTable> TDataTable::Filter(int columnA, int valueA, int columnB, int valueB,
                                               int& indexColumn) const {
    auto result = std::make_unique<TDataTable>(QString(), m_textColumns);
    result->SetMultiLineColumns(m_multiLineColumns);
    for (int i = 0; i < RowCount(); ++i) {
        TRow* row = m_rows[size_t(i)].get();
        if (row->Cells(columnA).AsInteger() == valueA && row->Cells(columnB).AsInteger() == valueB)
            result->AddRow(*row)->AddInteger(i);
    }
    // The index cell's position equals the first source row's cell count, assuming the rows have
    // equal widths; -1 when nothing matched.
    indexColumn = result->RowCount() > 0 ? m_rows[0]->CellCount() : -1;
    return result;
}
