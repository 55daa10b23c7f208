/*
 * Runs the reading on a QThread created by Start. The worker optionally lists a folder tree,
 * appends the sorted paths after the given ones, then calls the reader on each path, checking the
 * cancel flag between files. Progress and the result are posted as lambdas to the context object's
 * thread, and each one runs its callbacks only while the shared block is marked alive. The worker
 * reads m_paths and m_tree without locks, so they must not change after Start.
 */
#include "SongReadJob.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>

// What the worker and the callbacks share: the callbacks may be dropped
// (the job went away) while the worker's last messages are still queued.
struct TSongReadJob::Shared {
    TProgress progress;
    TFinished finished;
    bool alive = true;
};

TSongReadJob::TSongReadJob(QStringList paths, TAudioInfoReader reader)
    : m_paths(std::move(paths)), m_total(int(m_paths.size())), m_reader(std::move(reader)) {}

TSongReadJob::~TSongReadJob() {
    Cancel();
    // alive is cleared before the join, so messages the worker has already posted find it false
    // and skip the callbacks.
    if (m_shared) m_shared->alive = false;
    Wait();
    delete m_thread;
}

void TSongReadJob::Wait() {
    if (m_thread) m_thread->wait();
}

void TSongReadJob::Start(QObject* context, TProgress progress, TFinished finished, int progressMs) {
    // A second Start is ignored; the worker runs at most once per job.
    if (m_thread) return;
    m_shared = std::make_shared<Shared>();
    m_shared->progress = std::move(progress);
    m_shared->finished = std::move(finished);
    m_running = true;
    QPointer<QObject> target(context);
    std::shared_ptr<Shared> shared = m_shared;
    m_thread = QThread::create([this, target, shared, progressMs]() {
        std::vector<TReadSong> songs;
        QElapsedTimer clock;
        clock.start();
        if (!m_tree.isEmpty()) {
            QStringList found;
            QDirIterator it(m_tree, {"*.mp3", "*.wma", "*.wav"}, QDir::Files | QDir::Readable,
                            QDirIterator::Subdirectories);
            while (it.hasNext() && !m_cancel) {
                found << it.next();
                // Listing reports 0 done of the paths known so far, e.g. 2 given plus 40 found
                // reports 0 of 42.
                if (clock.elapsed() >= progressMs && target) {
                    clock.restart();
                    const int listed = int(m_paths.size() + found.size());
                    QMetaObject::invokeMethod(target, [shared, listed]() {
                        if (shared->alive && shared->progress) shared->progress(0, listed);
                    });
                }
            }
            found.sort(Qt::CaseInsensitive);
            m_paths += found;
            m_total = int(m_paths.size());
        }
        const int total = int(m_paths.size());
        int done = 0;
        for (const QString& path : m_paths) {
            if (m_cancel) break;
            TReadSong song;
            song.path = path;
            if (m_reader(path, song.info)) songs.push_back(std::move(song));
            ++done;
            if (clock.elapsed() >= progressMs && target) {
                clock.restart();
                QMetaObject::invokeMethod(target, [shared, done, total]() {
                    if (shared->alive && shared->progress) shared->progress(done, total);
                });
            }
        }
        const bool cancelled = m_cancel;
        m_running = false;
        // With the context gone, no one can receive the result, so the songs are dropped and
        // finished never runs.
        if (!target) return;
        QMetaObject::invokeMethod(
            target, [shared, songs = std::move(songs), cancelled, done, total]() mutable {
                if (!shared->alive) return;
                if (shared->progress) shared->progress(done, total);
                if (shared->finished) shared->finished(std::move(songs), cancelled);
            });
    });
    m_thread->start(QThread::LowPriority);
}
