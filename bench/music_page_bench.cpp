// The music page: showing a category of 50,000 songs (bind and first paint),
// a search without a hit over 100 categories of 1,000 songs (loaded, and with
// their first loading from disk), a refresh of a tree of 1,000 categories,
// and the longest event-loop stall while 10,000 WAV files are added.
// Runs on the offscreen platform unless told otherwise.
//
// With "--prepare <folder> <songs>" it writes a data folder whose shown
// category holds that many songs instead (for the start-up measurement of
// startup_ratio.sh); with "--demo <folder> <media folder>" one with three
// nested categories holding the files of the media folder.

#include "Global.h"
#include "HyCategoryTreeModel.h"
#include "HyDataGrid.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "HySkinTreeView.h"
#include "MusicCategoryStore.h"
#include "MusicForm.h"
#include "MusicLibrary.h"
#include "Settings.h"
#include "SongReadJob.h"
#include "SongSearch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

std::vector<TReadSong> MakeSongs(int count, int seed) {
    std::vector<TReadSong> songs;
    songs.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        TReadSong song;
        song.path = QStringLiteral("/home/user/Music/Artist %1/Track %2-%3.mp3")
                        .arg(i % 97)
                        .arg(seed)
                        .arg(i);
        song.info.title = QStringLiteral("Track title %1 of %2").arg(i).arg(seed);
        song.info.artist = QStringLiteral("Artist %1").arg(i % 97);
        song.info.album = QStringLiteral("Album %1").arg(i % 13);
        song.info.format = QStringLiteral("MP3");
        song.info.duration = 180000 + i;
        song.info.bitRate = 192;
        song.info.sampleRate = 44100;
        song.info.channels = 2;
        songs.push_back(std::move(song));
    }
    return songs;
}

// The shared values a page needs, over a private data folder.
void PrepareGlobal(const QString& folder) {
    SetMsgLanguage(HyLanguageEnglish);
    TGlobal& g = Global();
    g.languageIndex = HyLanguageEnglish;
    g.dataFolder = folder + u'/';
    g.dataFileKey = QStringLiteral("BenchKey");
    g.settings = std::make_unique<TDataTable>();
    g.settings->SetHeaderCount(80);
    g.settings->Header(stSkin).SetText(QStringLiteral("Dawn"));
    g.settings->InitEmpty(6, 14);
    g.skins = CreateSkinsTable();
}

TMusicLibraryConfig LibraryConfig(const QString& folder) {
    TMusicLibraryConfig config;
    config.dataFolder = folder + u'/';
    config.dataFileKey = QStringLiteral("BenchKey");
    config.msgText = [](int, int entry) { return QStringLiteral("Category %1").arg(entry); };
    return config;
}

// What the page adds to the start-up: creating it over a library whose
// shown category holds 5,000 songs, loading that category, and showing it.
void BM_CreateAndShowPage(benchmark::State& state) {
    QTemporaryDir dir;
    PrepareGlobal(dir.path());
    {
        TMusicLibrary library(LibraryConfig(dir.path()));
        library.LoadLibrary();
        library.AddReadSongs(library.SavedShownCategory(), MakeSongs(5000, 1));
        library.SaveAll();
    }
    for (auto _ : state) {
        auto page = std::make_unique<TfrmMusic>();
        page->resize(760, 520);
        page->show();
        QApplication::processEvents();
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateAndShowPage)->Unit(benchmark::kMillisecond);

// Two categories of 50,000 songs; each iteration shows the other one, so
// the list is bound anew and paints its first screen.
void BM_ShowCategoryOf50000Songs(benchmark::State& state) {
    QTemporaryDir dir;
    PrepareGlobal(dir.path());
    TfrmMusic page;
    page.resize(760, 520);
    page.show();
    QApplication::processEvents();
    for (int category : {2, 3}) {
        page.Library().EnsureSongs(category)->Header(shSortFlags).SetAsInteger(sfAscending);
        page.Library().AddReadSongs(category, MakeSongs(50000, category));
    }
    int category = 2;
    for (auto _ : state) {
        page.ShowCategory(category, true);
        page.List()->repaint();
        category = category == 2 ? 3 : 2;
    }
    state.counters["songs"] = 50000;
}
BENCHMARK(BM_ShowCategoryOf50000Songs)->Unit(benchmark::kMillisecond);

// 100 categories of 1,000 songs written to disk once.
struct SearchLibrary {
    QTemporaryDir dir;
    SearchLibrary() {
        TMusicLibrary library(LibraryConfig(dir.path()));
        library.LoadLibrary();
        while (library.TreeOrder().size() < 100)
            library.AddCategory(QStringLiteral("Extra"), 9, false);
        for (int category : library.TreeOrder())
            library.AddReadSongs(category, MakeSongs(1000, category));
        library.SaveAll();
    }
};

SearchLibrary& Searched() {
    static SearchLibrary library;
    return library;
}

void BM_SearchWithoutHitLoaded(benchmark::State& state) {
    TMusicLibrary library(LibraryConfig(Searched().dir.path()));
    library.LoadLibrary();
    const std::vector<int> order = library.TreeOrder();
    for (int category : order) library.EnsureSongs(category);
    for (auto _ : state) {
        const TSongHit hit =
            SearchSongs(library, order, order.front(), 0, QStringLiteral("no such song"));
        benchmark::DoNotOptimize(hit);
    }
    state.counters["songs"] = double(order.size()) * 1000;
}
BENCHMARK(BM_SearchWithoutHitLoaded)->Unit(benchmark::kMillisecond);

void BM_SearchWithoutHitFirstLoading(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TMusicLibrary library(LibraryConfig(Searched().dir.path()));
        library.LoadLibrary();
        const std::vector<int> order = library.TreeOrder();
        state.ResumeTiming();
        const TSongHit hit =
            SearchSongs(library, order, order.front(), 0, QStringLiteral("no such song"));
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_SearchWithoutHitFirstLoading)->Unit(benchmark::kMillisecond);

// 1,000 categories: 100 top-level ones with 9 children each.
void BM_RefreshTreeOf1000Categories(benchmark::State& state) {
    QTemporaryDir dir;
    TMusicLibrary library(LibraryConfig(dir.path()));
    library.LoadLibrary();
    for (int top = 0; library.CategoryCount() < 1000; ++top) {
        const int parent = library.AddCategory(QStringLiteral("Top %1").arg(top), -1, false);
        for (int child = 0; child < 9 && library.CategoryCount() < 1000; ++child) {
            const int row =
                library.AddCategory(QStringLiteral("Child %1").arg(child), parent, true);
            library.SetExpanded(row, child % 2 == 0);
        }
        library.SetExpanded(parent, top % 3 == 0);
    }
    THySkinTreeView tree;
    tree.resize(200, 500);
    tree.Bind(&library);
    tree.show();
    const bool reload = state.range(0) != 0;
    tree.Refresh(true);
    QApplication::processEvents();
    for (auto _ : state) {
        tree.Refresh(reload);
        tree.repaint();
    }
    state.counters["nodes"] = tree.Model()->NodeCount();
}
BENCHMARK(BM_RefreshTreeOf1000Categories)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A minimal valid PCM WAV file of `samples` 16-bit mono samples.
QByteArray WavBytes(int samples) {
    QByteArray data;
    const auto u32 = [&data](quint32 v) {
        for (int i = 0; i < 4; ++i) data.append(char((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&data](quint16 v) {
        data.append(char(v & 0xFF));
        data.append(char(v >> 8));
    };
    data.append("RIFF");
    u32(quint32(36 + samples * 2));
    data.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    data.append("data");
    u32(quint32(samples * 2));
    data.append(QByteArray(samples * 2, '\0'));
    return data;
}

// Adds 10,000 WAV files through the page; a 5 ms timer on the user-interface
// thread measures the longest gap between its ticks.
void BM_AddFilesLongestStall(benchmark::State& state) {
    QTemporaryDir dir;
    const QString media = dir.path() + QStringLiteral("/media/");
    QDir().mkpath(media);
    const QByteArray wav = WavBytes(800);
    QStringList files;
    for (int i = 0; i < 10000; ++i) {
        const QString path = media + QStringLiteral("song%1.wav").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(wav);
        files << path;
    }
    PrepareGlobal(dir.path());
    qint64 worst = 0;
    qint64 total = 0;
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<TfrmMusic>();
        page->resize(760, 520);
        page->show();
        QApplication::processEvents();
        page->OnSongsAdded = [&added](int, int count) { added = count; };
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&]() { longest = std::max(longest, sinceTick.restart()); });
        state.ResumeTiming();
        QElapsedTimer all;
        all.start();
        sinceTick.start();
        ticker.start();
        page->AddFilesAsync(files, page->ShownCategory());
        while (page->Adding()) QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::processEvents();
        longest = std::max(longest, sinceTick.elapsed());
        ticker.stop();
        total = all.elapsed();
        worst = std::max(worst, longest);
        state.PauseTiming();
        page->Library().ClearCategory(page->ShownCategory());
        page.reset();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = double(worst);
    state.counters["last_run_ms"] = double(total);
    state.counters["songs_added"] = added;
}
BENCHMARK(BM_AddFilesLongestStall)->Unit(benchmark::kMillisecond)->Iterations(3);

// The user-interface side of adding 10,000 songs read beforehand: append,
// sort (automatic sorting on) and show the category again.
void BM_AppendReadSongsAndShow(benchmark::State& state) {
    QTemporaryDir dir;
    PrepareGlobal(dir.path());
    TfrmMusic page;
    page.resize(760, 520);
    page.show();
    QApplication::processEvents();
    const std::vector<TReadSong> songs = MakeSongs(10000, 1);
    for (auto _ : state) {
        page.Library().AddReadSongs(page.ShownCategory(), songs);
        page.ShowCategory(-1, false);
        page.List()->repaint();
        state.PauseTiming();
        page.Library().ClearCategory(page.ShownCategory());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppendReadSongsAndShow)->Unit(benchmark::kMillisecond);

// Writes a data folder for the start-up measurement: the settings of a
// first start, and `songs` songs in the category shown first.
int Prepare(const QString& base, int songs) {
    TSystemFacts facts = ReadSystemFacts();
    facts.appDataFolder = base + u'/';
    TGlobal& g = Global();
    if (!InitFolders(g, facts)) return 1;
    InitFormatSettings(g, facts);
    LoadSettings(g, facts);
    ApplyFirstRunDefaults(g);
    InitLanguageAndSharedRow(g);
    SetMsgLanguage(g.languageIndex);
    TMusicLibraryConfig config;
    config.dataFolder = g.dataFolder;
    config.dataFileKey = g.dataFileKey;
    TMusicLibrary library(config);
    library.LoadLibrary();
    const int shown = library.SavedShownCategory();
    library.AddReadSongs(shown, MakeSongs(songs, shown));
    const bool ok = library.SaveAll();
    SaveSettings(g, true);
    return ok ? 0 : 1;
}

// Writes a data folder for a demonstration run: three nested categories
// under the first top-level one, holding the audio files of `media` (read
// for real) in turn.
int PrepareDemo(const QString& base, const QString& media) {
    if (Prepare(base, 0) != 0) return 1;
    TGlobal& g = Global();
    TMusicLibraryConfig config;
    config.dataFolder = g.dataFolder;
    config.dataFileKey = g.dataFileKey;
    TMusicLibrary library(config);
    library.LoadLibrary();
    const int top = library.AddCategory(QStringLiteral("Demo"), -1, false);
    const int middle = library.AddCategory(QStringLiteral("Road trip"), top, true);
    const int bottom = library.AddCategory(QStringLiteral("Night drive"), middle, true);
    library.SetExpanded(top, true);
    library.SetExpanded(middle, true);
    const QDir dir(media);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    const int categories[] = {top, middle, bottom};
    for (int i = 0; i < names.size(); ++i) {
        const int category = categories[i % 3];
        library.ShowCategory(category);
        library.AddFiles({dir.absoluteFilePath(names[i])});
    }
    library.ShowCategory(top);
    return library.SaveAll() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--prepare") == 0)
        return Prepare(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--demo") == 0)
        return PrepareDemo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
