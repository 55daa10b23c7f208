#include "AssistJobs.h"

#include "BackupTexts.h"
#include "CommandPort.h"
#include "DataRestore.h"
#include "Global.h"
#include "HyDataTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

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

bool WaitForProgramEnd(quint32 handle, const QString& productTitle, int timeoutMs,
                       const std::function<void()>& idle) {
    if (handle == 0) return true;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const std::optional<QString> caption = QueryCommandPortCaption(handle, 500);
        if (!caption || !caption->contains(productTitle)) return true;
        if (timer.elapsed() >= timeoutMs) return false;
        for (int i = 0; i < 10; ++i) {
            if (idle) idle();
            QThread::msleep(20);
        }
    }
}

TAssistOutcome RunAssist(const TAssistOptions& options, const TAssistUi& ui) {
    auto progress = [&](const QString& text, int percent) {
        if (ui.progress) ui.progress(text, percent);
    };
    auto tell = [&](const QString& text, bool failed) {
        if (ui.outcome) ui.outcome(text, failed);
    };
    const auto idle = [] { QCoreApplication::processEvents(); };

    std::unique_ptr<TDataTable> jobs;
    try {
        jobs = LoadAssistJobs(options.dataFolder);
    } catch (const EFileError& e) {
        tell(BackupText(btRestoreFailed).arg(QString::fromStdString(e.what())), true);
        return TAssistOutcome::Failed;
    }
    const TAssistJobRow job = NewestOpenJob(*jobs, kRestoreJob);
    if (job.row < 0) {
        tell(BackupText(btNoJob), true);
        return TAssistOutcome::NoJob;
    }
    auto finish = [&](const QString& outcome, const QString& message, bool failed) {
        FinishAssistJob(*jobs, job.row, outcome);
        tell(message, failed);
    };
    if (CleanFolder(job.dataFolder) != CleanFolder(options.dataFolder)) {
        finish(BackupText(btJobOtherFolder),
               BackupText(btRestoreFailed).arg(BackupText(btJobOtherFolder)), true);
        return TAssistOutcome::Failed;
    }

    progress(BackupText(btWaiting), 0);
    if (!WaitForProgramEnd(PublishedHandle(options.dataFolder, options.programKey),
                           options.productTitle, options.waitMs, idle)) {
        finish(BackupText(btProgramStillRunning),
               BackupText(btRestoreFailed).arg(BackupText(btProgramStillRunning)), true);
        return TAssistOutcome::StillRunning;
    }

    progress(BackupText(btChecking), 0);
    TRestoreHooks hooks;
    hooks.unpacking = [&](qint64 done, qint64 total) {
        progress(BackupText(btChecking), total > 0 ? int(done * 80 / total) : 80);
    };
    hooks.placing = [&](const QString& file, int index, int count) {
        progress(BackupText(btRestoring).arg(file), 80 + (count > 0 ? index * 20 / count : 20));
        if (options.placingDelayMs > 0) QThread::msleep(options.placingDelayMs);
    };
    const TRestoreResult r = RestoreBackup(job.backupFile, options.dataFolder, job.digest, hooks);
    if (r.busy) {
        // The other run owns the job; leave it open.
        tell(BackupText(btRestoreFailed).arg(BackupText(btRestoreBusy)), true);
        return TAssistOutcome::Busy;
    }
    if (!r.ok) {
        finish(r.error, BackupText(btRestoreFailed).arg(r.error), true);
        return TAssistOutcome::Failed;
    }
    progress(BackupText(btRestoring).arg(QString()), 100);
    finish(QStringLiteral("OK"),
           BackupText(btRestored)
               .arg(QDir::toNativeSeparators(job.backupFile),
                    QDir::toNativeSeparators(r.safetyFolder)),
           false);
    return TAssistOutcome::Restored;
}
