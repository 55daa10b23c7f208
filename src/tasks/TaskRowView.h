#pragma once
// Reading the schedule cells of a task row without building a string per
// cell: the task check reads a few cells of every active row on every pass,
// so it takes them straight from the row's stored text. Cells that are not
// plain ASCII numbers and dates, and rows whose stored text does not split
// cleanly, are read through the row's own accessors, with their exact
// results and errors.

#include "FormatSettings.h"
#include "HyDateTime.h"

#include <QByteArrayView>

#include <array>

class TRow;

class TTaskRowView {
public:
    explicit TTaskRowView(TRow& row);

    TRow& Row() const { return m_row; }
    // The stored text of a cell is empty. Raises EListError outside the row.
    bool IsEmpty(int column) const;
    // The stored text of a cell equals `text`. Raises EListError outside the row.
    bool Equals(int column, QByteArrayView text) const;
    // As TCell::AsInt64: empty reads 0; raises EConvertError for text that
    // is not an integer and EListError outside the row.
    qint64 Int64(int column) const;
    // The cell as a date-time in the program's format; raises EConvertError
    // for text that is not one and EListError outside the row.
    TDateTime DateTime(int column, const TFormatSettings& fs) const;

private:
    static constexpr int kMaxDirect = 32;
    bool Direct(int column) const { return m_direct && column < m_count; }
    QByteArrayView Stored(int column) const;

    TRow& m_row;
    const char* m_data = nullptr;
    int m_count = 0;
    bool m_direct = false;
    std::array<int, kMaxDirect + 1> m_starts{}; // start of cell i; m_starts[count] = end + 1
};
