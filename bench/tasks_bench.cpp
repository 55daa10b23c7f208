// Idle passes of the task check over 10,000 and 100,000 active tasks of
// mixed kinds, none due, nothing written (target at 100,000: at most 3 ms):
//  - BM_IdleTaskPass: a pass as the program runs it, the rows unchanged
//    since the last pass (each keeps the moment it may become due);
//  - BM_PassAfterOneChange: the same after the user changed one task;
//  - BM_FirstTaskPass, the yardstick: every row read and parsed, as the
//    first pass after the start does (and as every pass did before).
// The task list's commands at 100,000 tasks: deleting the finished half
// (target: at most 30 ms) and sorting by start (target: at most 100 ms).

#include "FakeClock.h"
#include "FakeTaskActions.h"
#include "HyDataTable.h"
#include "TaskCheck.h"
#include "TaskListSort.h"
#include "TaskRecord.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

const TFormatSettings kFormat;

// Stored row texts that are not due at 2026/12/13 12:05:00, each reaching a
// different step of the due test.
const char* const kRows[] = {
    // once, starting next week: stops at the start
    "0,2026/12/20 08:00:00,,0,1,,2026/12/20 08:00:00,call,10,0,1800,0,,,,,0,0,0,,,,,,",
    // daily, ran this morning: waits for its next check
    "0,2026/12/01 08:00:00,,1,3,,2026/12/13 12:30:00,water,10,0,86400,14400,,,,,0,0,0,,,,,,",
    // daily with an end, outside its window
    "3,2026/12/01 06:00:00,2027/12/31 00:00:00,1,0,,2026/12/13 10:00:00,/docs/a.odt,10,0,86400,"
    "14400,,,,,0,0,0,,,,,,",
    // weekly, another weekday
    "4,2026/11/03 10:00:00,,2,0,,2026/11/04 00:00:00,https://example.org,10,0,604800,50399,,,,,0,"
    "0,0,,,,,,",
    // monthly, another day of the month
    "14,2026/01/05 09:00:00,,3,1,,2026/12/06 09:00:00,,10,0,0,0,,,,,0,0,0,,,,,,",
    // yearly, another date
    "0,2020/03/01 07:00:00,,4,3,,2026/03/02 07:00:00,birthday,10,0,0,0,,,,,0,0,0,,,,,,",
    // cycle of 10 minutes between its slots
    "6,2026/12/13 08:00:00,,5,0,,2026/12/13 12:00:30,/usr/bin/tool,10,0,600,30,-v,,,,0,0,0,,,,,,",
    // cycle of 3 months on another day
    "9,2026/01/20 09:00:00,,5,0,,2026/11/21 09:00:00,song,3,4,0,0,1,2,0,0,0,0,0,,,,,,",
};

struct TIdleTasks {
    explicit TIdleTasks(int rowCount) {
        for (int i = 0; i < rowCount; ++i)
            table->AddRowText(QString::fromLatin1(kRows[i % std::size(kRows)]));
        table->SetModified(false);
        settings.SetText(QStringLiteral("alarm.wav,2,0,3,,0,0,,18.23.14.35.0,,0,9,0"), u',');
    }
    std::unique_ptr<TDataTable> table = CreateTaskTable(QStringLiteral("Ab3dE6gH"));
    TFakeClock clock{StrToDateTime(u"2026/12/13 12:05:00", kFormat)};
    TFakeTaskActions actions;
    TRow settings;
};

void Pass(TTaskCheck& check) {
    const TTaskPassResult result = check.RunPass();
    if (!result.ok || result.ran != 0 || result.written)
        throw std::logic_error("the pass was not idle");
    benchmark::DoNotOptimize(result);
}

void BM_IdleTaskPass(benchmark::State& state) {
    TIdleTasks tasks(int(state.range(0)));
    TTaskCheck check(*tasks.table, tasks.clock, tasks.actions, TTaskCheckConfig(), &tasks.settings);
    Pass(check); // the first pass after the start
    for (auto _ : state) Pass(check);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PassAfterOneChange(benchmark::State& state) {
    TIdleTasks tasks(int(state.range(0)));
    TTaskCheck check(*tasks.table, tasks.clock, tasks.actions, TTaskCheckConfig(), &tasks.settings);
    Pass(check);
    TRow& edited = *tasks.table->Rows(tasks.table->RowCount() / 2);
    const QString content = edited.Cells(TaskCol::Content).Text();
    int n = 0;
    for (auto _ : state) {
        edited.Cells(TaskCol::Content).SetText(content + QString::number(++n % 2));
        tasks.table->SetModified(false);
        Pass(check);
    }
}

void BM_FirstTaskPass(benchmark::State& state) {
    TIdleTasks tasks(int(state.range(0)));
    for (auto _ : state) {
        TTaskCheck check(*tasks.table, tasks.clock, tasks.actions, TTaskCheckConfig(),
                         &tasks.settings);
        Pass(check);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// `rowCount` tasks of the mixed rows, every second one finished, with
// distinct numbers and starts spread over a year.
std::unique_ptr<TDataTable> ListTable(int rowCount) {
    auto table = CreateTaskTable(QStringLiteral("Ab3dE6gH"));
    const TDateTime first = StrToDateTime(u"2026/01/01 00:00:00", kFormat);
    for (int i = 0; i < rowCount; ++i) {
        TRow* row = table->AddRowText(QString::fromLatin1(kRows[i % std::size(kRows)]));
        const qint64 spread = (qint64(i) * 7919 % rowCount) * 311 * 1000;
        row->Cells(TaskCol::Start).SetText(DateTimeToStr(IncMilliseconds(first, spread), kFormat));
        row->Cells(TaskCol::State).SetAsInteger(i % 2 ? TaskState::Finished : TaskState::Active);
        row->Cells(TaskCol::Number).SetAsInteger(i + 1);
    }
    return table;
}

void BM_DeleteFinishedTasks(benchmark::State& state) {
    const int rowCount = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto table = ListTable(rowCount);
        state.ResumeTiming();
        if (DeleteFinishedTasks(*table) != rowCount / 2) throw std::logic_error("wrong count");
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

void BM_SortTasksByStart(benchmark::State& state) {
    const int rowCount = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto table = ListTable(rowCount);
        state.ResumeTiming();
        SortTaskTable(*table, TaskListCol::Start, true, kFormat);
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_IdleTaskPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassAfterOneChange)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstTaskPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteFinishedTasks)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTasksByStart)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
