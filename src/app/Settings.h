#pragma once
// The settings store: the settings table "Config.db" (setting n is header
// cell n; row 4 holds the task settings, row 5 the music settings), its
// creation and first-run defaults, the data-file key, the password digest and
// the built-in skins table.

#include "Global.h"

#include <QString>

// Settings used by the start-up and the settings store.
enum TSetting : int {
    stFirstRun = 0,
    stCodePage = 1,
    stSkin = 2,
    stRestorePlacement = 5,
    stTransparent = 6,
    stAlpha = 7,
    stStayOnTop = 8,
    stBackupFolder = 15,
    stLastBackup = 16,
    stWindowState = 20,
    stLeft = 21,
    stTop = 22,
    stWidth = 23,
    stHeight = 24,
    stShortDateFormat = 30,
    stDateSeparator = 31,
    stComputer = 42,
    stSiteAddress = 49,
    stStartPage = 61,
    stHideAtAutostart = 63,
    stDataFileKey = 70,
    stPasswordDigest = 71,
};

// Row indexes of the settings table.
constexpr int kTaskSettingsRow = 4;
constexpr int kMusicSettingsRow = 5;

// The system's ANSI code page for a locale: zh_CN/zh_SG or a GB codeset 936,
// zh_TW/zh_HK 950, ja 932, ko 949, Cyrillic 1251, else 1252.
int AnsiCodePageForLocale(const QString& localeName, const QString& codeset);

// The program's short date format from the locale's: "MMM" becomes "MM" and
// then, when it holds a two-digit year, "yy" becomes "yyyy". The locale's
// separator character becomes "/" (the separator's placeholder) and is
// returned through `separator`.
QString DeriveShortDateFormat(const QString& localeFormat, QChar* separator);

// Setting 42: version text, architecture, and "64" for a 32-bit program on a
// 64-bit system, else "32".
QString ComputerDescription(const TSystemFacts& facts);

// Creates and loads the settings table into g.settings; a missing file gives
// a new table (code page, computer, date format), saved at once. A damaged
// file is set aside and the last good copy (SettingsCopyFile) is read in its
// place; only when that fails too are new settings made. After a whole read
// the copy is renewed. Sets the short date format and separator of g.formats.
// Raises EFileError when the file exists but cannot be opened.
void LoadSettings(TGlobal& g, const TSystemFacts& facts);

// The last good copy of the settings file, beside it: it holds the only
// other copy of the data-file key.
QString SettingsCopyFile(const TGlobal& g);
// Renews the last good copy from the settings file as it is on disk.
bool KeepSettingsCopy(const TGlobal& g);

// Writes the first-run defaults when setting 0 reads below 1 and saves the
// table right away, so the new data-file key is on disk before any data file
// is written with it. Then loads the key and the digest into g. Returns true
// when the defaults were applied.
bool ApplyFirstRunDefaults(TGlobal& g);

// Saves the settings table when it is modified (or always with `force`).
void SaveSettings(TGlobal& g, bool force = false);

// True when the typed password matches the stored digest.
bool CheckPassword(const TGlobal& g, const QString& typed);

// True when a 20-character check text equals the first and last ten digits
// of the stored digest.
bool CheckPasswordCheckText(const TGlobal& g, const QString& checkText);

// The check text of a digest: its first and last ten digits.
QString PasswordCheckText(const QString& digest);

// The digest of a password for the given data-file key (SHA-1, uppercase hex).
QString PasswordDigest(const QString& dataFileKey, const QString& password);

// The in-memory skins table: rows Charm, Laconic, Dawn, Cool of 30 cells.
std::unique_ptr<TDataTable> CreateSkinsTable();

// The settings table's task row (row 4), or null before the settings are loaded.
TRow* TaskSettingsRow(const TGlobal& g);
// Task setting k as text; empty when the row or the cell is missing.
QString TaskSettingText(const TGlobal& g, int k);
// Task setting k as a number; 0 when it is missing or not a number.
int TaskSettingInteger(const TGlobal& g, int k);
// Stores task setting k, adding cells to the row when it is shorter.
void SetTaskSetting(const TGlobal& g, int k, const QString& text);
