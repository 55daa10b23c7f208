#pragma once
// The data grid as assistive technology sees it: a table whose children are
// the column headers and the cells of the bound table's rows. A cell is
// named by the text the page's cell-paint handler gives it, so a screen
// reader reads what is painted, not the raw table cell; it is selected when
// its row is, and focused when its row is the current row of a focused grid.
// The blank rows below the table's last row are left out.
//
// The grid reports to assistive technology when the current row moves
// (focus on that row's first cell), when rows are selected or unselected,
// and when rows come, go or move (cells beyond the last row are dropped).
//
// Keyboard: the Menu key and Shift+F10 act as a right click on the current
// row (or on the first row when there is none), so the page's popup menu
// opens there exactly as it does for the mouse; Ctrl+1 ... Ctrl+9 click the
// header button of that column (sorting by it while automatic sorting is on).

class THyDataGrid;

// Installs the grid's accessible interfaces (once per process) and attaches
// the event reporting and the popup keys to `grid`. The grid's constructor
// calls it.
void AttachGridAccessibility(THyDataGrid* grid);
