#pragma once
// Keeping the user's data whole and the user informed: data files that
// cannot be read are set aside before anything is written in their place,
// failed writes are reported once per episode and stay pending, the data
// folders are private to their owner, and leftovers of interrupted saves are
// removed at start.
//
// Notices for the user are texts; the main window shows them (a message and
// the status line). Notices posted before it exists wait until it does.

#include "HyDataTable.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

class TDataNotices {
public:
    // The process's notices, wired to the table save observer.
    static TDataNotices& Instance();

    // Shows a notice to the user; pending notices are handed over at once.
    // An empty sink makes notices wait again.
    void SetSink(std::function<void(const QString& text)> sink);
    // Tells the user; waits while no sink is set.
    void Post(const QString& text);
    QStringList Pending() const { return m_pending; }

    // A table file was written, or could not be: the first failure of a file
    // is told (file and reason), later ones are not until a write of that
    // file works again.
    void SaveAttempted(const QString& fileName, bool ok, const QString& reason);
    // Files whose last write failed, with the reason.
    const std::map<QString, QString>& FailingWrites() const { return m_failing; }
    // One line per failing file: "<file>: <reason>".
    QString FailingWritesText() const;

    // Forgets everything (tests).
    void Reset();

private:
    TDataNotices();
    std::function<void(const QString&)> m_sink;
    QStringList m_pending;
    std::map<QString, QString> m_failing;
};

// A table's own rules beyond the container (cell counts against the header,
// the cells' types, unique numbers): why a table that read whole cannot be
// right, empty when it can.
using TTableCheck = std::function<QString(const TDataTable& table)>;

// Reads a data table file. A file that exists but does not read whole, that
// cannot be opened (a folder, no access) or that breaks `check` is moved
// aside first ("<name>.damaged-<time>") and the user is told, naming it; the
// table keeps the complete rows before a damage of the container, or none.
// When the file cannot be moved aside the table loses its file name, so that
// nothing is ever written over it. Never raises for the file's state.
TLoadResult LoadDataTable(TDataTable& table, const QString& fileName, int rows = 0, int columns = 0,
                          const TTableCheck& check = {});

// Data-file keys of earlier settings (the last good copies of the settings
// file, and the settings file itself when a copy outvoted it). A data table
// that does not read with its own key is tried with each of these: when one
// reads it whole, the table is taken from it, saved again with its own key
// and the user is told. Set once at start, before any table is read.
void SetEarlierDataFileKeys(const QStringList& keys);

// For table checks: whether a cell's text is a decimal integer (an optional
// "-" and digits only; empty when `emptyAllowed`).
bool IsIntegerText(const QString& text, bool emptyAllowed = true);
// The first of `cells` of `row` that is not an integer text, -1 when all are
// (cells past the row's end count as empty).
int FirstNonIntegerCell(TRow* row, std::initializer_list<int> cells, bool emptyAllowed = true);

// Sets a damaged file aside and tells the user (used by LoadDataTable and
// the settings store). Returns the new path, empty when it could not be moved.
QString SetAsideAndTell(const QString& fileName, const TLoadResult& load);

// Data folders readable by their owner only.
constexpr int kPrivateFolderMode = 0700;
constexpr int kPrivateFileMode = 0600;

// Whether `path`, or the nearest folder above it that exists, lies on a file
// system mounted read-only.
bool IsOnReadOnlyFileSystem(const QString& path);

// Creates a folder (and its parents) and makes the folder itself 0700.
bool MakePrivateFolder(const QString& folder);

// At start: every folder under `folder` (and it) becomes 0700, every file
// 0600; symbolic links are left alone. Leftover temporary files of
// interrupted saves are removed. Returns the paths it could not tighten.
QStringList TightenDataFolder(const QString& folder);

// Makes one file 0600 and removes leftover temporary files of its
// interrupted saves that are older than `minimumAgeSeconds` (the shared
// table's folder is used by other programs of the suite too).
void TightenSharedFile(const QString& fileName, int minimumAgeSeconds = 60);

// Whether a file name is a temporary file left by an interrupted save.
bool IsLeftoverSaveFile(const QString& fileName);
