// Load and save of large tables against the cipher alone on the same bytes.

#include "BenchTables.h"
#include "HyCrypUtils.h"
#include "HyDataTable.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString path;
    QByteArray text;
    QString key;
    TColumnSet textColumns;
};

// Built once, on first call, as a function-local static, so the first benchmark that uses it pays
// for building and saving the table, and later ones reuse the saved file; the saved file uses the
// same key and text columns that Load and Save use later.
Fixture& Large() {
    static Fixture f = [] {
        Fixture x;
        x.text = LargeTableText();
        x.key = QStringLiteral("Ab3dE9xZ");
        x.textColumns = LargeTextColumns();
        x.path = x.dir.filePath("large.dat");
        TDataTable t(x.key, x.textColumns);
        t.SetAsUtf8(x.text);
        t.SaveToFile(x.path);
        return x;
    }();
    return f;
}

// Built the same way as Large, but from the task table text, with HyColumns({7, 12}) as its text
// columns.
Fixture& Tasks() {
    static Fixture f = [] {
        Fixture x;
        x.text = TaskTableText();
        x.key = QStringLiteral("Ab3dE9xZ");
        x.textColumns = HyColumns({7, 12});
        x.path = x.dir.filePath("Timers.dat");
        TDataTable t(x.key, x.textColumns);
        t.SetAsUtf8(x.text);
        t.SaveToFile(x.path);
        return x;
    }();
    return f;
}

// Each iteration builds a new table and reads the file, so construction is timed along with the
// load; DoNotOptimize on RowCount keeps the work from being dropped. The byte count uses the plain
// text size, not the file size, so its rate compares directly with the cipher benchmarks.
void Load(benchmark::State& state, Fixture& f) {
    for (auto _ : state) {
        TDataTable t(f.key, f.textColumns);
        t.LoadFromFile(f.path);
        benchmark::DoNotOptimize(t.RowCount());
    }
    state.SetBytesProcessed(state.iterations() * f.text.size());
}

// The file is loaded once before the timed loop, so only the repeated Save(true) of the same
// loaded table is timed.
void Save(benchmark::State& state, Fixture& f) {
    TDataTable t(f.key, f.textColumns);
    t.LoadFromFile(f.path);
    for (auto _ : state) t.Save(true);
    state.SetBytesProcessed(state.iterations() * f.text.size());
}

// The key comes from NameKey once, outside the loop, so each iteration times only encrypting the
// same plain text.
void CipherEncrypt(benchmark::State& state, Fixture& f) {
    const QString key = NameKey(f.key);
    for (auto _ : state) benchmark::DoNotOptimize(EncryptBytes(f.text, key, hcCast128, hhSha1));
    state.SetBytesProcessed(state.iterations() * f.text.size());
}

// The record is encrypted once before the loop, so each iteration times only its decryption.
void CipherDecrypt(benchmark::State& state, Fixture& f) {
    const QString key = NameKey(f.key);
    const QByteArray record = EncryptBytes(f.text, key, hcCast128, hhSha1);
    for (auto _ : state) benchmark::DoNotOptimize(DecryptBytes(key, record));
    state.SetBytesProcessed(state.iterations() * f.text.size());
}

void BM_Large_Load(benchmark::State& s) {
    Load(s, Large());
}
void BM_Large_Save(benchmark::State& s) {
    Save(s, Large());
}
void BM_Large_CipherDecrypt(benchmark::State& s) {
    CipherDecrypt(s, Large());
}
void BM_Large_CipherEncrypt(benchmark::State& s) {
    CipherEncrypt(s, Large());
}
void BM_Tasks_Load(benchmark::State& s) {
    Load(s, Tasks());
}
void BM_Tasks_Save(benchmark::State& s) {
    Save(s, Tasks());
}
void BM_Tasks_CipherDecrypt(benchmark::State& s) {
    CipherDecrypt(s, Tasks());
}
void BM_Tasks_CipherEncrypt(benchmark::State& s) {
    CipherEncrypt(s, Tasks());
}

} // namespace

// Benchmarks run in the order they are registered, so each load sits next to the decryption of the
// same bytes, and each save next to their encryption. Each runs five repetitions and reports only
// the aggregates across them.
BENCHMARK(BM_Large_Load)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Large_CipherDecrypt)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_Large_Save)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Large_CipherEncrypt)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_Tasks_Load)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Tasks_CipherDecrypt)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_Tasks_Save)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Tasks_CipherEncrypt)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

BENCHMARK_MAIN();
