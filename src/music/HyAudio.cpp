// Reading MP3 (through the TagLib module, tags/TagsModule.cpp), WMA
// (AsfReader) and WAV (the RIFF chunk reader of HyFileUtils).

#include "HyAudio.h"

#include "AsfReader.h"
#include "AudioMath.h"
#include "HyFileUtils.h"
#include "HySysUtils.h"
#include "ProgramModule.h"
#include "tags/TagsModule.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifndef ORBALUME_TAGS_MODULE_BUILT
#define ORBALUME_TAGS_MODULE_BUILT ""
#endif

namespace {

// The MP3 reader, loaded from orbalume-tags.so on first use. Songs are read
// on worker threads, so the loading happens under a lock, once; a module
// that cannot be had is told once on stderr, and every MP3 is then refused
// like an unreadable file.
struct TTagsModule {
    TTagsReadFileFn readFile = nullptr;
    TTagsReadBytesFn readBytes = nullptr;
};

std::mutex g_tagsLock;
bool g_tagsTried = false;
TTagsModule g_tags;
QString g_tagsFolder; // set by tests: the only place searched

TTagsModule LoadTagsModule(const QString& folder) {
    // The installed tools (hytable) live in bin/, the program and its
    // modules in lib/orbalume/ (cmake/Install.cmake).
    std::string why;
    if (void* module = OpenProgramModule(kTagsModuleName, folder, {"../lib/orbalume"},
                                         ORBALUME_TAGS_MODULE_BUILT, &why)) {
        static const TTagsHost host{&DivRoundHalfEven};
        const auto init = reinterpret_cast<TTagsInitFn>(dlsym(module, kTagsInitSymbol));
        TTagsModule m;
        m.readFile = reinterpret_cast<TTagsReadFileFn>(dlsym(module, kTagsReadFileSymbol));
        m.readBytes = reinterpret_cast<TTagsReadBytesFn>(dlsym(module, kTagsReadBytesSymbol));
        if (init && m.readFile && m.readBytes) {
            init(&host);
            return m;
        }
        why = "entry points missing";
    }
    std::fprintf(stderr, "orbalume: cannot load %s (MP3 files are not read): %s\n",
                 kTagsModuleName, why.c_str());
    return {};
}

// The loaded module; empty entry points when it cannot be had.
TTagsModule TagsModule() {
    std::lock_guard lock(g_tagsLock);
    if (!g_tagsTried) {
        g_tagsTried = true;
        g_tags = LoadTagsModule(g_tagsFolder);
    }
    return g_tags;
}

bool ReadWma(QIODevice& device, TMusicFileInfo& info) {
    TAsfInfo asf;
    if (!ReadAsf(device, asf)) return false;
    info.format = QStringLiteral("WMA");
    info.fileSize = asf.fileSize;
    info.sampleRate = asf.sampleRate;
    info.bitRate = asf.bitRate;
    info.bitsPerSample = asf.bitsPerSample;
    info.duration = asf.durationMs;
    info.channels = asf.channels;
    info.title = asf.title;
    info.artist = asf.author;
    info.album = asf.album;
    info.composer = asf.composer;
    info.year = asf.year;
    info.genre = asf.genre;
    info.genreId = 0;
    info.track = asf.trackNumber;
    info.comment = asf.description;
    info.copyright = asf.copyright;
    info.version = asf.sdkVersion;
    info.lyrics = asf.lyrics;
    return true;
}

bool ReadWav(QIODevice& device, TMusicFileInfo& info) {
    const std::optional<TWavHeader> wav = ReadWavHeader(device);
    if (!wav || wav->byteRate == 0) return false; // a byte rate of 0 gives no length
    info.format = QStringLiteral("WAV");
    info.sampleRate = ClampToInt(wav->sampleRate);
    info.bitRate = ClampToInt(qint64(wav->byteRate) * 8);
    info.bitsPerSample = wav->bitsPerSample;
    info.duration = ClampToInt(DivRoundHalfEven(qint64(wav->dataSize) * 1000, wav->byteRate));
    info.channels = wav->channels;
    return true;
}

enum class Kind { None, Mp3, Wma, Wav };

Kind KindOf(const QString& path) {
    const QString ext = AudioExtension(path);
    if (ext == QLatin1String("MP3")) return Kind::Mp3;
    if (ext == QLatin1String("WMA")) return Kind::Wma;
    if (ext == QLatin1String("WAV")) return Kind::Wav;
    return Kind::None;
}

// Step 1 of every read: the tag fields start empty.
void ClearTags(TMusicFileInfo& info) {
    const QString fileName = info.fileName;
    info = TMusicFileInfo();
    info.fileName = fileName;
}

// Reads into a scratch record so that a refused file leaves `info` cleared.
template <typename Read> bool ReadInto(TMusicFileInfo& info, Read read) {
    ClearTags(info);
    TMusicFileInfo scratch = info;
    if (!read(scratch)) return false;
    info = std::move(scratch);
    return true;
}

} // namespace

QString AudioExtension(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < slash) return QString();
    return path.mid(dot + 1).toUpper();
}

bool ReadAudioInfo(const QString& path, TMusicFileInfo& info, int codePage) {
    return ReadInto(info, [&](TMusicFileInfo& out) {
        const Kind kind = KindOf(path);
        if (kind == Kind::None) return false;
        // Only regular files: a FIFO or device named *.mp3 would block or never end.
        const QFileInfo fi(path);
        if (!fi.isFile()) return false;
        if (kind == Kind::Mp3) {
            const TTagsModule tags = TagsModule();
            return tags.readFile && tags.readFile(path, &out, codePage);
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return false;
        return kind == Kind::Wma ? ReadWma(file, out) : ReadWav(file, out);
    });
}

bool ReadAudioInfoFromBytes(const QByteArray& bytes, const QString& fileName, TMusicFileInfo& info,
                            int codePage) {
    return ReadInto(info, [&](TMusicFileInfo& out) {
        const Kind kind = KindOf(fileName);
        if (kind == Kind::None) return false;
        if (kind == Kind::Mp3) {
            const TTagsModule tags = TagsModule();
            return tags.readBytes && tags.readBytes(bytes, &out, codePage);
        }
        QBuffer buffer;
        buffer.setData(bytes);
        if (!buffer.open(QIODevice::ReadOnly)) return false;
        return kind == Kind::Wma ? ReadWma(buffer, out) : ReadWav(buffer, out);
    });
}

void SetTagsModuleFolder(const QString& folder) {
    std::lock_guard lock(g_tagsLock);
    g_tagsFolder = folder;
    g_tagsTried = false;
    g_tags = {};
}
