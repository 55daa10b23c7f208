#pragma once
// Reading a cell that a row may not hold: rows written by older versions,
// cut short by damage or still being built can have fewer cells than the
// layout names, and such a cell reads as empty text instead of raising.

#include "HyDataTable.h"

#include <QString>

// The text of cell `column`; empty when there is no row or the row holds no
// such cell.
inline QString CellText(TRow* row, int column) {
    return row && column >= 0 && column < row->CellCount() ? row->Cells(column).Text() : QString();
}

inline QString CellText(TRow& row, int column) {
    return CellText(&row, column);
}
