// Backing up a data folder of 100,000 songs in 100 song tables, against
// zlib level 9 alone on the same file bytes (already in memory). The target:
// the whole backup takes at most 1.5 times the compression alone.

#include "DataBackup.h"
#include "HyDataTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {

// The same key opens the category and song tables and is passed to BackupDataFolder.
const QString kKey = QStringLiteral("chlavsnS");

// A song row as the music page stores it: number, path, title, artist,
// length, size, bit rate and the like.
QByteArray SongTableText(int table) {
    QByteArray text = "#1000,,,,,,,,,,#";
    for (int r = 0; r < 1000; ++r) {
        if (r > 0) text.append('|');
        const QByteArray n = QByteArray::number(table * 1000 + r);
        text.append(n).append(",/home/user/Music/Artist ").append(QByteArray::number(r % 97));
        text.append("/Album ").append(QByteArray::number(r % 13)).append("/Track ").append(n);
        text.append(".mp3,");
        text.append(QString::fromUtf8("歌曲标题 ").toUtf8()).append(n);
        text.append(",Artist ").append(QByteArray::number(r % 97));
        text.append(",245000,4012345,192,44100,2,Album\x1a Vol. ");
        text.append(QByteArray::number(r % 13)).append(",0,0,2026/12/13 08:00:00");
    }
    return text;
}

// The data folder is built in a temporary directory, which is removed when the object is
// destroyed. files holds the bytes that the zlib comparison compresses.
struct DataFolder {
    QTemporaryDir dir;
    QString data;
    QString target;
    std::vector<QByteArray> files; // the bytes of every file backed up

    DataFolder() {
        // filePath is given a trailing '/', so plain string concatenation below forms the
        // subfolder and file paths.
        data = dir.filePath("data/");
        target = dir.filePath("bk/");
        QDir().mkpath(data + "Music");
        QDir().mkpath(target);
        TDataTable settings;
        // This table uses the default constructor, unlike the keyed category and song tables
        // below.
        settings.CheckBytes = true;
        settings.SetAsText(QStringLiteral("#1,936,Dawn,,,,,,,#,,,|,,,"));
        settings.SaveToFile(data + "Config.db");
        TDataTable categories(kKey, HyColumns({2}));
        QString catText = QStringLiteral("#,,#");
        // Writes one category row per song table, "t,0,Category t" for t = 1 to 100, with '|' only
        // between rows.
        for (int t = 1; t <= 100; ++t)
            catText += (t > 1 ? QStringLiteral("|") : QString()) + QString::number(t) +
                       QStringLiteral(",0,Category ") + QString::number(t);
        categories.SetAsText(catText);
        categories.SaveToFile(data + "Music.dat");
        for (int t = 1; t <= 100; ++t) {
            TDataTable songs(kKey, HyColumns({1, 2, 3, 9}));
            songs.SetAsUtf8(SongTableText(t));
            songs.SaveToFile(data + "Music/" + QString::number(t) + ".dat");
        }
        // Uses the same folder selection {0, 3, 4} as the backup call, and reads only after every
        // file has been saved. This way zlib compresses exactly the bytes the backup reads.
        for (const TBackupItem& item : BackupFileList(data, {0, 3, 4})) {
            QFile f(BackupDiskFolder(data, item.folder) + item.name);
            f.open(QIODevice::ReadOnly);
            files.push_back(f.readAll());
        }
    }
};

DataFolder& Folder() {
    // Built on the first call and shared by both benchmarks, so building the folder is never
    // timed.
    static DataFolder folder;
    return folder;
}

void BM_BackupDataFolder_100000Songs(benchmark::State& state) {
    DataFolder& f = Folder();
    qint64 bytes = 0;
    // The total input size for the MB counter is summed once, outside the timed loop.
    for (const QByteArray& b : f.files) bytes += b.size();
    for (auto _ : state) {
        const TBackupWriteResult r =
            BackupDataFolder(f.target, f.data, "Orbalume", {0, 3, 4}, kKey, QDate(2026, 12, 13));
        if (!r.ok) state.SkipWithError(r.error.toStdString().c_str());
        // Deleting the written archive is excluded from the timing and keeps archives from piling
        // up in the target folder.
        state.PauseTiming();
        QFile::remove(r.path);
        state.ResumeTiming();
    }
    state.counters["files"] = double(f.files.size());
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_Zlib9Alone_SameBytes(benchmark::State& state) {
    DataFolder& f = Folder();
    QByteArray out;
    for (auto _ : state) {
        for (const QByteArray& in : f.files) {
            // compressBound gives the worst-case output size; compress2 then lowers size to the
            // real length, and DoNotOptimize keeps that result in use.
            uLongf size = compressBound(uLong(in.size()));
            out.resize(qsizetype(size));
            compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(in.constData()), uLong(in.size()), 9);
            benchmark::DoNotOptimize(size);
        }
    }
}

} // namespace

// Both benchmarks use the same unit and a minimum of 3 seconds, so their times can be compared
// directly.
BENCHMARK(BM_BackupDataFolder_100000Songs)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Zlib9Alone_SameBytes)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();
