// The data grid over a 100,000-row table: binding it and painting the first
// screen, repainting after one cell change, a click's selection pass and
// scrolling by a page. Runs on the offscreen platform unless told otherwise.

#include "HyDataGrid.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRows = 100'000;
constexpr int kSelectionColumn = 17;

// Task-list shaped rows: 20 cells, the content in column 7, the selection
// flag in column 17.
std::unique_ptr<TDataTable> MakeTable(int rows) {
    QByteArray text = "#,,,,,,,,,#";
    text.reserve(qsizetype(rows) * 110);
    for (int r = 0; r < rows; ++r) {
        if (r > 0) text.append('|');
        text.append(QByteArray::number(r % 10)).append(",2026/12/13 08:00:00,,");
        text.append(QByteArray::number(r % 6)).append(",3,0,2026/12/13 08:00:00,");
        text.append("Reminder number ").append(QByteArray::number(r));
        text.append(",10,0,86400,14400,,,,,,0,");
        text.append(QByteArray::number(r + 1)).append(",");
    }
    auto table = std::make_unique<TDataTable>(QString(), HyColumns({7}));
    table->SetAsUtf8(text);
    return table;
}

TDataTable& Table() {
    static std::unique_ptr<TDataTable> table = MakeTable(kRows);
    return *table;
}

// Configured as the task page configures its list, with a paint handler of
// the same weight: a text per column and the row colours from the selection.
std::unique_ptr<THyDataGrid> MakeGrid(long* painted = nullptr) {
    auto grid = std::make_unique<THyDataGrid>();
    grid->SetCellBorders(true);
    grid->SetRoundUpRows(false);
    grid->SetSelectionColumn(kSelectionColumn);
    grid->SetMultiSelect(false);
    grid->SetRowHeight(29);
    grid->SetColumnCount(5);
    grid->SetCaptions(QStringLiteral("Action.Start.Schedule.Content.State"));
    grid->SetWidths(QStringLiteral("18.23.14.35.0"));
    grid->SetLeftMargins(QStringLiteral("0,0,0,12,0"));
    grid->SetAlignments(QStringLiteral("2,2,2,0,2"));
    grid->SetSortIndicator(3, 1);
    THyDataGrid* g = grid.get();
    grid->OnCellPaint = [g, painted](THyCell* cell) {
        if (painted) ++*painted;
        TDataTable* table = g->Table();
        const int r = cell->RowIndex();
        if (!table || r >= table->RowCount()) {
            cell->SetText(QString());
            return;
        }
        TRow* row = table->Rows(r);
        static const int source[] = {0, 1, 3, 7, 5};
        const QString text = row->Cells(source[cell->ColIndex()]).Text();
        cell->SetText(cell->ColIndex() == 1 ? text.left(text.lastIndexOf(u':')) : text);
        const bool selected = row->Cells(kSelectionColumn).AsBoolean();
        cell->SetColor(selected ? QColor(222, 242, 244) : QColor(Qt::white));
        cell->SetFontColor(selected ? QColor(0, 50, 102) : QColor(Qt::black));
    };
    grid->ShowHeader(true);
    grid->resize(640, 480);
    grid->show();
    QApplication::processEvents();
    return grid;
}

// Binding the table and painting the first screen on a grid already shown.
void BM_BindAndPaintFirstScreen(benchmark::State& state) {
    TDataTable& table = Table();
    auto grid = MakeGrid();
    for (auto _ : state) {
        state.PauseTiming();
        grid->SetTable(nullptr);
        QApplication::processEvents();
        state.ResumeTiming();
        grid->SetTable(&table);
        grid->ScrollBox()->repaint();
    }
    grid->SetTable(nullptr);
}
BENCHMARK(BM_BindAndPaintFirstScreen)->Unit(benchmark::kMillisecond);

// The whole way from a new grid to its first screen: create, configure,
// show, bind, paint.
void BM_CreateBindAndShow(benchmark::State& state) {
    TDataTable& table = Table();
    for (auto _ : state) {
        auto grid = MakeGrid();
        grid->SetTable(&table);
        grid->ScrollBox()->repaint();
        state.PauseTiming();
        grid.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateBindAndShow)->Unit(benchmark::kMillisecond);

// One cell of a visible row changes; the repaint that follows. The counter
// shows how many cells were painted per change.
void BM_RepaintAfterCellChange(benchmark::State& state) {
    TDataTable& table = Table();
    long painted = 0;
    auto grid = MakeGrid(&painted);
    grid->SetTable(&table);
    QApplication::processEvents();
    painted = 0;
    long changes = 0;
    TCell cell = table.Rows(3)->Cells(7);
    for (auto _ : state) {
        cell.SetText(changes % 2 ? QStringLiteral("Reminder A") : QStringLiteral("Reminder B"));
        QApplication::processEvents();
        ++changes;
    }
    state.counters["cells_painted_per_change"] = double(painted) / double(changes);
    grid->SetTable(nullptr);
}
BENCHMARK(BM_RepaintAfterCellChange)->Unit(benchmark::kMicrosecond);

// A plain click selects one row: one pass over the selection column.
void BM_SelectOnlyOneRow(benchmark::State& state) {
    TDataTable& table = Table();
    auto grid = MakeGrid();
    grid->SetTable(&table);
    int row = 0;
    for (auto _ : state) {
        grid->SelectRows(3, row);
        row = (row + 7919) % kRows;
    }
    grid->SelectRows(0);
    grid->SetTable(nullptr);
}
BENCHMARK(BM_SelectOnlyOneRow)->Unit(benchmark::kMillisecond);

// Scrolling by a page and painting what comes into sight.
void BM_ScrollOnePage(benchmark::State& state) {
    TDataTable& table = Table();
    auto grid = MakeGrid();
    grid->SetTable(&table);
    QApplication::processEvents();
    QScrollBar* bar = grid->ScrollBar();
    for (auto _ : state) {
        bar->setValue(
            bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        QApplication::processEvents();
    }
    grid->SetTable(nullptr);
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
