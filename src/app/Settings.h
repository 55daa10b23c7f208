#pragma once
// The settings store: the settings table "Config.db" (setting n is header
// cell n; row 4 holds the task settings, row 5 the music settings), its
// creation and first-run defaults, the data-file key, the password digest and
// the built-in skins table.

#include "Global.h"

#include <QByteArray>
#include <QString>

#include <optional>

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
// a new table (code page, computer, date format), saved at once. The file is
// checked against its own shape (SettingsTableProblem) and its data-file key
// against the two last good copies (SettingsCopyFile): the key most of them
// hold wins, and a settings file that is damaged, missing or holds another
// key is set aside and the copy read in its place. Only when no copy holds a
// key are new settings made. After a sound read the copies are renewed. Sets
// the short date format and separator of g.formats. Raises EFileError when
// the file cannot be read and cannot be moved aside. With copyLater, a sound
// read does not renew the copies itself: it leaves that to the caller
// (KeepSettingsCopy), and says so by returning true.
bool LoadSettings(TGlobal& g, const TSystemFacts& facts, bool copyLater = false);

// Why a settings table that read whole cannot be the program's settings
// (rows or settings missing, a malformed data-file key or password digest,
// a first-run marker that does not match them); empty when it can.
QString SettingsTableProblem(const TDataTable& settings);
// Which settings a start reads, from the bytes of the settings file and of
// its newest and older last good copy (nothing: the file is missing): 0 the
// settings file, 1 or 2 a copy, -1 none (new settings). `key` receives the
// data-file key the choice holds.
int ElectSettingsSource(const std::optional<QByteArray>& config,
                        const std::optional<QByteArray>& last,
                        const std::optional<QByteArray>& previous, QString* key = nullptr);
// Setting 70's shape: 8 characters of "0"-"9", "A"-"Z", "a"-"z".
bool IsDataFileKey(const QString& text);
// Setting 71's shape: 40 uppercase hexadecimal digits.
bool IsPasswordDigest(const QString& text);

// The last good copies of the settings file, beside it: generation 0 is the
// newest, 1 the one before. They hold the only other copies of the data-file
// key.
QString SettingsCopyFile(const TGlobal& g, int generation = 0);
// Renews the last good copies from the settings file as it is on disk: the
// newer copy moves to the older generation when it holds the same key. A
// copy is never written over with settings that hold another key (unless
// the older copy holds the new one). Failed writes are reported as failed
// saves. True when both copies were written.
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

// Setting n (header cell n) as text; empty when the settings are not loaded
// or the header row does not hold it.
QString SettingText(const TGlobal& g, int n);
// Setting n as a number; `fallback` when it is missing or not a number.
int SettingInteger(const TGlobal& g, int n, int fallback = 0);
// Setting n as a stored boolean: "-1" and any other non-zero integer read true.
bool SettingBoolean(const TGlobal& g, int n);
// Stores setting n; an unchanged value is left alone, so that the table is
// not marked modified for nothing. The header row keeps its length (the
// settings' shape is checked at every load): a setting it does not hold, or
// settings that are not loaded, store nothing; the user is told through the
// data notices and false comes back.
bool SetSetting(const TGlobal& g, int n, const QString& text);
// Stores a boolean setting as "-1" or "0", as SetSetting does.
bool SetSettingBoolean(const TGlobal& g, int n, bool value);

// The settings table's task row (row 4), or null before the settings are loaded.
TRow* TaskSettingsRow(const TGlobal& g);
// Task setting k as text; empty when the row or the cell is missing.
QString TaskSettingText(const TGlobal& g, int k);
// Task setting k as a number; 0 when it is missing or not a number.
int TaskSettingInteger(const TGlobal& g, int k);
// Stores task setting k, adding cells to the row when it is shorter.
void SetTaskSetting(const TGlobal& g, int k, const QString& text);
