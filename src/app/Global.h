#pragma once
// Process-wide shared values and the start-up steps that fill them: the
// program key, the folders, the format settings, the settings and skins
// tables, the program's row in the suite's shared table and the facts about
// the system that the other units read.

#include "FormatSettings.h"
#include "HyDataTable.h"

#include <QSize>
#include <QString>

#include <memory>
#include <set>

// Facts about the running system, read once by the start-up. Tests build
// their own to run the start-up against a temporary folder and any locale.
struct TSystemFacts {
    QString appDataFolder;         // base of the data folders, with a trailing "/"
    QString programFolder;         // folder of the running program, with a trailing "/"
    QString localeName;            // for example "zh_CN"
    QString localeCodeset;         // for example "UTF-8" or "GBK"
    QString localeShortDateFormat; // the locale's short date format (d, M, y letters)
    QChar decimalSeparator = u'.';
    QString osVersionText;   // kernel release
    QString cpuArchitecture; // for example "x86_64"
    bool program32On64 = false;
    QString homeFolder; // stands in for the Windows folder
    QString systemTempFolder;
};

// Facts of this process and machine: APPDATA (or $XDG_DATA_HOME, default
// ~/.local/share), the executable's folder, the locale from the environment.
TSystemFacts ReadSystemFacts();

// Values the maker fills in; written to the settings at the first start.
struct TMakerDefaults {
    QString siteAddress = QStringLiteral("https://www.quintor-soft.example");
    QString supportMail = QStringLiteral("support@quintor-soft.example");
    QString homePageChinese = QStringLiteral("https://www.quintor-soft.example/cn");
    // The password whose digest the first start stores; users change it later.
    QString defaultPassword = QStringLiteral("580794");
};
const TMakerDefaults& MakerDefaults();

struct TGlobal {
    QString programKey = QStringLiteral("Orbalume");
    QString programFolder;
    QString dataFolder;      // <base>/Quintor/Orbalume/
    QString tempFolder;      // data folder + "Temp/"
    QString settingsFile;    // data folder + "Config.db"
    QString sharedTableFile; // <base>/Quintor/Share1.db
    int languageIndex = 2;   // 0 Chinese, 2 English
    TFormatSettings formats;
    std::unique_ptr<TRow> sharedRow;
    quint32 mainWindowHandle = 0; // the command port's number, published in the shared row
    void* modalDialog = nullptr;  // the open modal dialog, if any
    QString windowsVersionText;
    QString programVersionText;
    QString systemFolder;
    QString windowsFolder;
    QString systemTempFolder;
    int labelOffset = 0;
    QSize defaultWindowSize{720, 550};
    std::set<int> backupFolders{0, 3, 4};
    QString instanceTitle;
    std::unique_ptr<TDataTable> settings;
    std::unique_ptr<TDataTable> skins;
    QString dataFileKey;    // setting 70
    QString passwordDigest; // setting 71
};

// The shared values of this process.
TGlobal& Global();

// The program key's folders and files (program, data, temporary folder,
// settings and shared table), creating nothing.
void SetFolderPaths(TGlobal& g, const TSystemFacts& facts);

// Entry step 1: the program key's folders and files; creates the suite
// folder, the data folder and its "Temp" folder, each 0700. False when the
// folders cannot be created.
bool InitFolders(TGlobal& g, const TSystemFacts& facts);

// Entry step 2: formats from the locale, with the time fixed to "hh:nn:ss".
void InitFormatSettings(TGlobal& g, const TSystemFacts& facts);

// 0 (Chinese) for code page 936, else 2 (English).
int LanguageIndexFor(int codePage);

// "青禾时序管家" for the Chinese interface, else "Quintor Orbalume".
QString InstanceTitleFor(int languageIndex);

// Entry steps 4 to 6 after the settings are loaded: language, shared row
// (created with a 6-digit installation code when missing), instance title.
void InitLanguageAndSharedRow(TGlobal& g);

// True when the process list (cell 0 = executable name) holds one of the
// antivirus programs known to conflict, ignoring ASCII case.
bool HasConflictingProcess(const TDataTable& processes);

// The preparation call the main window makes while it is created.
void PrepareSharedValues(TGlobal& g, quint32 mainWindowHandle, const TSystemFacts& facts);

// --- The suite's shared table ("Share1.db"): each call loads, changes and
// saves the whole file, so no copy stays open.

// A copy of the key's row (ASCII case ignored), or null.
std::unique_ptr<TRow> ReadSharedRow(const QString& file, const QString& programKey);
// Replaces the key's row by a copy of `row`, or appends one; saves if changed.
void WriteSharedRow(const QString& file, const QString& programKey, const TRow& row);
// Sets cell A (and cell B when it is 0 or more), appending the key's row
// first when missing; saves if changed.
void UpdateSharedCells(const QString& file, const QString& programKey, int cellA,
                       const QString& textA, const QString& textB = QString(), int cellB = -1);

// Entry step 7: asks the command port whose handle is cell 1 of the shared
// row for its caption; when the caption holds the instance title, sends it
// command 1 (come to the front). True when a running instance took over,
// whatever the state of its window.
bool ActivateRunningInstance(const TRow* sharedRow, const QString& instanceTitle,
                             int timeoutMs = 1000);
