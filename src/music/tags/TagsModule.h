#pragma once
// The boundary between the audio information reader (HyAudio.cpp) and its
// MP3 part over TagLib, which lives in a module of its own (orbalume-tags.so,
// loaded on the first MP3 read) so that the program does not load TagLib at
// start. WMA and WAV files are read without it. Both sides are built
// together, so the boundary is plain C++ over the reader's own types.

#include "HyAudio.h"

#include <QByteArray>
#include <QString>

// What the module takes from the program, which exports nothing to it: the
// rounding the other audio readers use too.
struct TTagsHost {
    qint64 (*divRoundHalfEven)(qint64 num, qint64 den);
};

// The module's entry points (looked up by name). Init is called once, before
// any read, with a host that outlives the module's use. Each read takes one MP3 stream
// into `info`, whose fields start empty; false when the stream is not one
// the reader takes.
// void OrbalumeTagsInit(const TTagsHost* host)
// bool OrbalumeTagsReadFile(const QString& path, TMusicFileInfo* info, int codePage)
// bool OrbalumeTagsReadBytes(const QByteArray& bytes, TMusicFileInfo* info, int codePage)
using TTagsInitFn = void (*)(const TTagsHost* host);
using TTagsReadFileFn = bool (*)(const QString& path, TMusicFileInfo* info, int codePage);
using TTagsReadBytesFn = bool (*)(const QByteArray& bytes, TMusicFileInfo* info, int codePage);
inline constexpr const char* kTagsInitSymbol = "OrbalumeTagsInit";
inline constexpr const char* kTagsReadFileSymbol = "OrbalumeTagsReadFile";
inline constexpr const char* kTagsReadBytesSymbol = "OrbalumeTagsReadBytes";
inline constexpr const char* kTagsModuleName = "orbalume-tags.so";

// For tests: the one folder searched for the module from now on, in place of
// the program's folder and the build folder; the next MP3 read loads it
// again. An empty folder name restores the usual places.
void SetTagsModuleFolder(const QString& folder);
