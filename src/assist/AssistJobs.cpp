#include "AssistJobs.h"

#include "BackupTexts.h"
#include "DataFolderLock.h"
#include "DataRestore.h"
#include "Global.h"
#include "HyDataTable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kJobCells = 10;
constexpr int kRestoreJob = 2;

QString CleanFolder(const QString& folder) {
    return QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

std::unique_ptr<TDataTable> LoadAssistJobs(const QString& dataFolder) {
    auto jobs = std::make_unique<TDataTable>(QString(), HyColumns({5, 6, 7}));
    jobs->LoadFromFile(QDir(dataFolder).filePath(QStringLiteral("Assist.dat")));
    return jobs;
}

TAssistJobRow NewestOpenJob(const TDataTable& jobs, int code) {
    for (int r = jobs.RowCount() - 1; r >= 0; --r) {
        TRow* row = jobs.Rows(r);
        if (row->CellCount() < kJobCells) continue;
        try {
            if (row->Cells(0).AsInteger() != code || row->Cells(9).AsInteger() != 0) continue;
        } catch (const EConvertError&) {
            continue;
        }
        TAssistJobRow job;
        job.row = r;
        job.code = code;
        job.backupFile = row->Cells(5).Text();
        job.dataFolder = row->Cells(6).Text();
        job.digest = row->Cells(7).Text();
        return job;
    }
    return {};
}

bool FinishAssistJob(TDataTable& jobs, int row, const QString& outcome) {
    if (row < 0 || row >= jobs.RowCount()) return false;
    TRow* r = jobs.Rows(row);
    while (r->CellCount() < kJobCells) r->Add(QString());
    // The outcome goes into a column that is not a text column: keep it on
    // one cell.
    QString text = outcome;
    text.replace(u',', u';').replace(u'|', u'/').replace(u'\n', u' ');
    r->Cells(8).SetText(text);
    r->Cells(9).SetAsInteger(1);
    // The password digest opens the backup: it has no use once the job is done.
    r->Cells(7).SetText(QString());
    try {
        jobs.Save(true);
        return true;
    } catch (const EFileError&) {
        return false;
    }
}

quint32 PublishedHandle(const QString& dataFolder, const QString& programKey) {
    const QString shared =
        QFileInfo(CleanFolder(dataFolder)).absolutePath() + QStringLiteral("/Share1.db");
    try {
        const std::unique_ptr<TRow> row = ReadSharedRow(shared, programKey);
        if (!row || row->CellCount() < 2) return 0;
        return row->GetText(false, u',', 1, 2).toUInt();
    } catch (const EFileError&) {
        return 0;
    }
}

namespace {

// Tries the lock until it is taken, fails, or `ms` have passed.
TDataFolderLock::TState WaitForLock(TDataFolderLock& lock, int ms) {
    const QDeadlineTimer deadline(std::max(ms, 0));
    for (;;) {
        const TDataFolderLock::TState state = lock.TryLock();
        if (state != TDataFolderLock::TState::Held || deadline.hasExpired()) return state;
        QThread::msleep(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime())));
    }
}

// Percent of `done` out of `total` mapped into [from, to].
int Share(qint64 done, qint64 total, int from, int to) {
    if (total <= 0) return to;
    return from + int(std::min(done, total) * (to - from) / total);
}

} // namespace

TAssistResult RunAssist(const TAssistOptions& options, const TAssistUi& ui) {
    QString shownText;
    int shownPercent = -1;
    auto progress = [&](const QString& text, int percent) {
        if (!ui.progress || (text == shownText && percent == shownPercent)) return;
        shownText = text;
        shownPercent = percent;
        ui.progress(text, percent);
    };
    auto result = [](TAssistOutcome outcome, const QString& message, bool failed) {
        return TAssistResult{outcome, message, failed};
    };

    std::unique_ptr<TDataTable> jobs;
    try {
        jobs = LoadAssistJobs(options.dataFolder);
    } catch (const EFileError& e) {
        return result(TAssistOutcome::Failed,
                      BackupText(btRestoreFailed).arg(QString::fromStdString(e.what())), true);
    }
    const TAssistJobRow job = NewestOpenJob(*jobs, kRestoreJob);
    if (job.row < 0) return result(TAssistOutcome::NoJob, BackupText(btNoJob), true);
    auto finish = [&](TAssistOutcome outcome, const QString& cell, const QString& message) {
        FinishAssistJob(*jobs, job.row, cell);
        return result(outcome, message, outcome != TAssistOutcome::Restored);
    };
    if (CleanFolder(job.dataFolder) != CleanFolder(options.dataFolder))
        return finish(TAssistOutcome::Failed, BackupText(btJobOtherFolder),
                      BackupText(btRestoreFailed).arg(BackupText(btJobOtherFolder)));

    // The mark tells a start of the program that a restore has the folder.
    // A start that looks at it holds it for a moment only: try a little while
    // before taking it for another restore.
    TRestoreMark mark(options.dataFolder);
    switch (WaitForLock(mark, 2000)) {
    case TDataFolderLock::TState::Locked:
        break;
    case TDataFolderLock::TState::Held:
        // The other run owns the job; leave it open.
        return result(TAssistOutcome::Busy,
                      BackupText(btRestoreFailed).arg(BackupText(btRestoreBusy)), true);
    case TDataFolderLock::TState::Failed:
        return finish(TAssistOutcome::Failed, mark.ErrorText(),
                      BackupText(btRestoreFailed).arg(mark.ErrorText()));
    }

    // The program holds its folder lock until its process is gone, after its
    // last save; a program that is stopped or hangs keeps it too.
    progress(BackupText(btWaiting), 0);
    TDataFolderLock folder(options.dataFolder);
    switch (WaitForLock(folder, options.waitMs)) {
    case TDataFolderLock::TState::Locked:
        break;
    case TDataFolderLock::TState::Held:
        return finish(TAssistOutcome::StillRunning, BackupText(btProgramStillRunning),
                      BackupText(btRestoreFailed).arg(BackupText(btProgramStillRunning)));
    case TDataFolderLock::TState::Failed:
        return finish(TAssistOutcome::Failed, folder.ErrorText(),
                      BackupText(btRestoreFailed).arg(folder.ErrorText()));
    }

    // Check 0-40 %, unpack (the second check) 40-80 %, place 80-100 %.
    progress(BackupText(btChecking), 0);
    TRestoreHooks hooks;
    hooks.checking = [&](qint64 done, qint64 total) {
        progress(BackupText(btChecking), Share(done, total, 0, 40));
    };
    hooks.unpacking = [&](qint64 done, qint64 total) {
        progress(BackupText(btChecking), Share(done, total, 40, 80));
    };
    hooks.placing = [&](const QString& file, int index, int count) {
        progress(BackupText(btRestoring).arg(file), Share(index, count, 80, 100));
        if (options.placingDelayMs > 0) QThread::msleep(options.placingDelayMs);
    };
    const TRestoreResult r = RestoreBackup(job.backupFile, options.dataFolder, job.digest, hooks);
    if (r.busy)
        return result(TAssistOutcome::Busy,
                      BackupText(btRestoreFailed).arg(BackupText(btRestoreBusy)), true);
    if (!r.ok)
        return finish(TAssistOutcome::Failed, r.error, BackupText(btRestoreFailed).arg(r.error));
    progress(BackupText(btRestoring).arg(QString()), 100);
    return finish(TAssistOutcome::Restored, QStringLiteral("OK"),
                  BackupText(btRestored)
                      .arg(QDir::toNativeSeparators(job.backupFile),
                           QDir::toNativeSeparators(r.safetyFolder)));
}
