#pragma once
// The companion restore program's work, without its window: the job table
// "Assist.dat", waiting for the program's folder lock, and one restore run
// from the job to the outcome.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class TDataTable;

// A job row of "Assist.dat" (ten cells; text columns 5, 6 and 7).
struct TAssistJobRow {
    int row = -1; // index in the table, -1 for none
    int code = 0;
    QString backupFile; // cell 5
    QString dataFolder; // cell 6
    QString digest;     // cell 7
};

// The job table of a data folder: "Assist.dat" without name, text columns 5-7.
std::unique_ptr<TDataTable> LoadAssistJobs(const QString& dataFolder);

// The newest unfinished job (cell 9 reads 0) of the code; row -1 when none.
// Rows whose number cells are not numbers are passed over.
TAssistJobRow NewestOpenJob(const TDataTable& jobs, int code);

// Marks the job row done (cell 9 := 1) with the outcome in cell 8, clears the
// password digest (cell 7) and saves the table. False when it could not be saved.
bool FinishAssistJob(TDataTable& jobs, int row, const QString& outcome);

// The program's command port handle published in the shared table one
// folder above the data folder; 0 when none.
quint32 PublishedHandle(const QString& dataFolder, const QString& programKey);

// What the window shows while the work runs. Called on the thread that runs
// RunAssist, and only when the text or the percentage changes.
struct TAssistUi {
    std::function<void(const QString& text, int percent)> progress;
};

struct TAssistOptions {
    QString dataFolder;
    QString programKey;
    QString productTitle;
    int waitMs = 30000;     // how long the program may take to end
    int placingDelayMs = 0; // slows each placed file (tests)
};

enum class TAssistOutcome {
    Restored,
    Failed,       // the job failed; the data is as it was
    NoJob,        // nothing to do
    StillRunning, // the program did not end in time; nothing was done
    Busy,         // another restore runs in the data folder
};

struct TAssistResult {
    TAssistOutcome outcome = TAssistOutcome::NoJob;
    QString message; // what the user is told
    bool failed = true;
};

// Carries out the newest open restore job of the data folder. From taking
// up the job to its end it holds the restore mark; it waits up to
// `waitMs` for the program's folder lock and holds that for the whole
// restore, so the program can neither run nor start meanwhile. Both are let
// go before it returns. Runs on any thread.
TAssistResult RunAssist(const TAssistOptions& options, const TAssistUi& ui = {});
