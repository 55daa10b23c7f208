#pragma once
// Reads the audio information of many files on a worker thread, so that
// adding a folder of thousands of songs never freezes the window. The job
// reports its progress and its result on the thread of a context object
// (the user-interface thread); the songs come back in the order given, with
// the files the reader refused left out. Cancelling stops the reading soon
// and delivers what was read so far.

#include "HyAudio.h"
#include "MusicLibrary.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QThread;

// A file whose information was read.
struct TReadSong {
    QString path;
    TMusicFileInfo info;
};

class TSongReadJob {
public:
    // Called on the context's thread: files done and files in all.
    using TProgress = std::function<void(int done, int total)>;
    // Called once on the context's thread with the songs read, in order;
    // `cancelled` when Cancel() stopped the reading.
    using TFinished = std::function<void(std::vector<TReadSong> songs, bool cancelled)>;

    TSongReadJob(QStringList paths, TAudioInfoReader reader);
    // Cancels and waits for the worker.
    ~TSongReadJob();
    TSongReadJob(const TSongReadJob&) = delete;
    TSongReadJob& operator=(const TSongReadJob&) = delete;

    // Before Start: the worker first lists the audio files (MP3, WMA, WAV by
    // their extension) of `folder` and all its subfolders, sorted by path,
    // and reads them after the paths given. Linked folders are not entered.
    // While it lists, progress reports 0 done of the files found so far.
    void AddFolderTree(const QString& folder) { m_tree = folder; }
    // Starts the worker. Progress is reported at most every `progressMs`.
    void Start(QObject* context, TProgress progress, TFinished finished, int progressMs = 100);
    void Cancel() { m_cancel = true; }
    bool Cancelled() const { return m_cancel; }
    bool Running() const { return m_running; }
    // The files to read; with a folder tree only final once finished.
    int Total() const { return m_total; }
    // Blocks until the worker ended (tests and shut-down).
    void Wait();

private:
    struct Shared;
    QStringList m_paths;
    QString m_tree;
    std::atomic<int> m_total{0};
    TAudioInfoReader m_reader;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
    QThread* m_thread = nullptr;
    std::shared_ptr<Shared> m_shared;
};
