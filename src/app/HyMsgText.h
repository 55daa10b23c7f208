#pragma once
// The message table: every caption, hint and message the program shows, in a
// Chinese and an English column, compiled into the program as the resource
// ":/DbLang". Entry n of group g is looked up with MsgText(g, n).

#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;
class TDataTable;

// Language indexes: the column of the message table that is read.
constexpr int HyLanguageChinese = 0;
constexpr int HyLanguageEnglish = 2;

// Loads the table from ":/DbLang" once; later calls do nothing. Raises
// EFileError when the resource is missing from the program.
void LoadMsgText();

// 0 Chinese, 2 English (the default until the start-up sets it).
void SetMsgLanguage(int languageIndex);
int MsgLanguage();

// Entry `entry` of group `group` in the current language, followed by ":"
// when `colon` is set. Loads the table on first use. A group or entry outside
// the table, or a row without the language's column, raises EListError.
QString MsgText(int group, int entry, bool colon = false);

// The entry split at ".", empty pieces kept: name lists such as the action
// names by action code or the column headers of a list.
QStringList MsgList(int group, int entry);

// The loaded table (loaded on first use).
const TDataTable& MsgTable();

// --- The same operations on any table of the message-table layout ---

// A message table (empty Name, text and multi-line columns 0-9, enciphered
// body without check bytes) read from the container bytes in `stream`.
std::unique_ptr<TDataTable> ReadMsgTable(QIODevice& stream);

// Number of groups (header cells) and entries of group `group` (0 when the
// group is outside the table).
int MsgGroupCount(const TDataTable& table);
int MsgEntryCount(const TDataTable& table, int group);

// The lookup on `table` in column `languageIndex`.
QString LookupMsgText(const TDataTable& table, int languageIndex, int group, int entry,
                      bool colon = false);
