// The two speed targets of the music library:
//  - reading the information of 2,000 files with a warm cache (target: at
//    least 2,000 files a second);
//  - adding 10,000 files to a category that already holds 10,000 songs
//    (target: the duplicate checks at most a tenth of the total);
//  - reading MP3 information against TagLib reading the same files with its
//    own audio properties (target: at most 1.0x its time).
// The audio files are made with ffmpeg once and linked under many names, so
// that the disk holds one copy and the page cache stays warm.

#include "HyAudio.h"
#include "MusicLibrary.h"
#include "SongPathSet.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kReadFiles = 2000;
constexpr int kLibrarySongs = 10000;
constexpr int kAddedFiles = 10000;

void Ffmpeg(double seconds, const QStringList& args) {
    QStringList all{"-hide_banner", "-loglevel",
                    "error",        "-y",
                    "-f",           "lavfi",
                    "-i",           QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
    QProcess p;
    p.start("ffmpeg", all + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
}

// `count` hard links to `source` named <prefix><n>.<ext> in `folder`.
QStringList Links(const QString& source, const QString& folder, const QString& prefix,
                  const QString& ext, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/%2%3.%4").arg(folder, prefix).arg(i).arg(ext);
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0)
            std::exit(1);
        paths << path;
    }
    return paths;
}

struct Files {
    QTemporaryDir dir;
    QStringList mixed;    // 2,000 files: MP3 (CBR and VBR, tagged), WMA and WAV
    QStringList existing; // 10,000 MP3 files already in the category
    QStringList added;    // 10,000 more to add
    QStringList mp3;      // 900 MP3 files: CBR, VBR and a low-rate MPEG-2.5 one
};

Files& Fixture() {
    static Files f = [] {
        Files x;
        const QString d = x.dir.path();
        // Songs of four minutes: tags at the start, ID3v1 at the end.
        const QStringList tags{"-metadata", "title=Song",  "-metadata", "artist=Artist",
                               "-metadata", "album=Album", "-metadata", "track=3"};
        Ffmpeg(240, QStringList{"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version",
                                "3", "-write_id3v1", "1"} +
                        tags + QStringList{d + "/cbr.mp3"});
        Ffmpeg(240, QStringList{"-ac", "2", "-c:a", "libmp3lame", "-q:a", "2"} + tags +
                        QStringList{d + "/vbr.mp3"});
        Ffmpeg(240, QStringList{"-ac", "2", "-c:a", "wmav2", "-b:a", "128k"} + tags +
                        QStringList{d + "/song.wma"});
        Ffmpeg(60, {"-ac", "2", "-fflags", "+bitexact", "-flags:a", "+bitexact", "-map_metadata",
                    "-1", d + "/song.wav"});
        Ffmpeg(1, {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", d + "/short.mp3"});
        Ffmpeg(240, QStringList{"-ar", "8000", "-ac", "1", "-c:a", "libmp3lame", "-b:a", "16k"} +
                        tags + QStringList{d + "/low.mp3"});
        QDir(d).mkdir("mixed");
        QDir(d).mkdir("lib");
        QDir(d).mkdir("mp3");
        x.mp3 << Links(d + "/cbr.mp3", d + "/mp3", "cbr", "mp3", 300)
              << Links(d + "/vbr.mp3", d + "/mp3", "vbr", "mp3", 300)
              << Links(d + "/low.mp3", d + "/mp3", "low", "mp3", 300);
        x.mixed << Links(d + "/cbr.mp3", d + "/mixed", "cbr", "mp3", 800)
                << Links(d + "/vbr.mp3", d + "/mixed", "vbr", "mp3", 600)
                << Links(d + "/song.wma", d + "/mixed", "song", "wma", 400)
                << Links(d + "/song.wav", d + "/mixed", "song", "wav", 200);
        x.existing = Links(d + "/short.mp3", d + "/lib", "Old Song ", "mp3", kLibrarySongs);
        x.added = Links(d + "/short.mp3", d + "/lib", "New Song ", "MP3", kAddedFiles);
        return x;
    }();
    return f;
}

void BM_ReadAudioInfo_2000Files(benchmark::State& state) {
    const QStringList& paths = Fixture().mixed;
    TMusicFileInfo info;
    for (const QString& p : paths) ReadAudioInfo(p, info, 1252); // warm the cache
    for (auto _ : state) {
        int read = 0;
        for (const QString& p : paths) read += ReadAudioInfo(p, info, 1252);
        if (read != kReadFiles) state.SkipWithError("a file was refused");
        benchmark::DoNotOptimize(info);
    }
    state.SetItemsProcessed(state.iterations() * paths.size());
}

void BM_ReadMp3_900Files(benchmark::State& state) {
    const QStringList& paths = Fixture().mp3;
    TMusicFileInfo info;
    for (const QString& p : paths) ReadAudioInfo(p, info, 1252);
    for (auto _ : state) {
        int read = 0;
        for (const QString& p : paths) read += ReadAudioInfo(p, info, 1252);
        if (read != paths.size()) state.SkipWithError("a file was refused");
        benchmark::DoNotOptimize(info);
    }
    state.SetItemsProcessed(state.iterations() * paths.size());
}

// The same files through TagLib alone: tags and its own audio properties.
void BM_ReadMp3_900Files_BareTagLib(benchmark::State& state) {
    const QStringList& paths = Fixture().mp3;
    for (auto _ : state) {
        int rate = 0;
        for (const QString& p : paths) {
            TagLib::MPEG::File file(QFile::encodeName(p).constData(), true);
            if (file.audioProperties()) rate += file.audioProperties()->bitrate();
            benchmark::DoNotOptimize(file.tag()->title());
        }
        benchmark::DoNotOptimize(rate);
    }
    state.SetItemsProcessed(state.iterations() * paths.size());
}

// A library whose shown category holds the 10,000 existing songs.
std::unique_ptr<TMusicLibrary> LibraryWithSongs(const QString& folder, TAudioInfoReader reader) {
    TMusicLibraryConfig config;
    config.dataFolder = folder + "/";
    config.dataFileKey = "Ab3dE9xZ";
    config.msgText = [](int, int n) { return QString::number(n); };
    config.reader = std::move(reader);
    auto lib = std::make_unique<TMusicLibrary>(config);
    lib->LoadLibrary();
    lib->ShowCategory(1);
    lib->AddFiles(Fixture().existing);
    return lib;
}

void AddFiles(benchmark::State& state, const TAudioInfoReader& reader) {
    const QStringList& added = Fixture().added;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto lib = LibraryWithSongs(folder.path(), reader);
        state.ResumeTiming();
        const int count = lib->AddFiles(added);
        state.PauseTiming();
        if (count != kAddedFiles) state.SkipWithError("files were skipped");
        lib.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * added.size());
}

// The whole add with the real reader: the total the target refers to.
void BM_AddFiles_10000To10000(benchmark::State& state) {
    AddFiles(state, [](const QString& path, TMusicFileInfo& info) {
        return ReadAudioInfo(path, info, 1252);
    });
}

// The same add with a reader that returns at once: the store's own work
// (duplicate checks, rows, sorting) without any file access.
void BM_AddFiles_10000To10000_NoFileAccess(benchmark::State& state) {
    AddFiles(state, [](const QString& path, TMusicFileInfo& info) {
        info.format = "MP3";
        info.title = path.section('/', -1);
        info.duration = 1000;
        info.sampleRate = 44100;
        info.bitRate = 128;
        info.channels = 2;
        return true;
    });
}

// The duplicate checks of that add alone: the set of the 10,000 known paths,
// then one test and one insert per added path.
void BM_DuplicateChecks_10000Against10000(benchmark::State& state) {
    QTemporaryDir folder;
    auto lib = LibraryWithSongs(folder.path(), [](const QString&, TMusicFileInfo& info) {
        info.format = "MP3";
        return true;
    });
    const QStringList& added = Fixture().added;
    for (auto _ : state) {
        TSongPathSet known(*lib->ShownTable());
        int fresh = 0;
        for (const QString& p : added) {
            if (known.Contains(p)) continue;
            fresh += known.Insert(p);
        }
        benchmark::DoNotOptimize(fresh);
    }
    state.SetItemsProcessed(state.iterations() * added.size());
}

} // namespace

BENCHMARK(BM_ReadAudioInfo_2000Files)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadMp3_900Files)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadMp3_900Files_BareTagLib)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AddFiles_10000To10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddFiles_10000To10000_NoFileAccess)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DuplicateChecks_10000Against10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
