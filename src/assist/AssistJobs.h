#pragma once
// The companion restore program's work, without its window: the job table
// "Assist.dat", waiting for the program to end, and one restore run from the
// job to the outcome.

#include <QString>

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

// Waits while the instance behind the handle answers with a caption that
// holds the product title. True once it has ended; false when it still runs
// after `timeoutMs`. `idle` is called between the polls (to keep a window
// painting).
bool WaitForProgramEnd(quint32 handle, const QString& productTitle, int timeoutMs,
                       const std::function<void()>& idle = {});

// What the window shows and the user is told.
struct TAssistUi {
    std::function<void(const QString& text, int percent)> progress;
    std::function<void(const QString& text, bool failed)> outcome;
};

struct TAssistOptions {
    QString dataFolder;
    QString programKey;
    QString productTitle;
    int waitMs = 30000;
    int placingDelayMs = 0; // slows each placed file (tests)
};

enum class TAssistOutcome {
    Restored,
    Failed,       // the job failed; the data is as it was
    NoJob,        // nothing to do
    StillRunning, // the program did not end in time; nothing was done
    Busy,         // another restore runs in the data folder
};

// Carries out the newest open restore job of the data folder and tells the
// user the outcome.
TAssistOutcome RunAssist(const TAssistOptions& options, const TAssistUi& ui);
