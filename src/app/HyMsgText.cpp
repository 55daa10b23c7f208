/*
 * Loads the message table once from a resource compiled into the program and answers lookups by
 * group and entry in the language column that SetMsgLanguage chose. The header row has one cell
 * per group, and that cell's integer is the group's entry count. Rows follow group by group, so an
 * entry's row is its own number plus the counts of every earlier group. MsgTable, MsgText and
 * MsgList load the table on first use. ReadMsgTable, the count functions and LookupMsgText work on
 * any table with this layout.
 */
#include "HyMsgText.h"

#include "HyDataTable.h"

#include <QFile>
#include <QIODevice>

#include <memory>
#include <string>

namespace {

const QString kResourcePath = QStringLiteral(":/DbLang");

// Owned here and filled only by LoadMsgText. It stays null after a failed open, so the next call
// tries the resource again.
std::unique_ptr<TDataTable> g_table;
int g_language = HyLanguageEnglish;

[[noreturn]] void ThrowOutside(int group, int entry) {
    throw EListError("message (" + std::to_string(group) + ", " + std::to_string(entry) +
                     ") is outside the message table");
}

} // namespace

std::unique_ptr<TDataTable> ReadMsgTable(QIODevice& stream) {
    const TColumnSet columns = HyColumns({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    auto table = std::make_unique<TDataTable>(QString(), columns);
    table->SetMultiLineColumns(columns);
    table->Encrypted = true;
    table->CheckBytes = false;
    table->LoadFromStream(stream);
    // The table just read from the resource is marked as unchanged.
    table->SetModified(false);
    return table;
}

int MsgGroupCount(const TDataTable& table) {
    return table.HeaderRow()->CellCount();
}

int MsgEntryCount(const TDataTable& table, int group) {
    if (group < 0 || group >= MsgGroupCount(table)) return 0;
    return table.Header(group).AsInteger();
}

QString LookupMsgText(const TDataTable& table, int languageIndex, int group, int entry,
                      bool colon) {
    // Checking the entry against its own group's count keeps a number past the
    // end of a group from reading an entry of the next group.
    if (group < 0 || group >= MsgGroupCount(table) || entry < 0 ||
        entry >= table.Header(group).AsInteger())
        ThrowOutside(group, entry);
    int row = entry;
    // Example: with groups of 5 and 3 entries, group 2 entry 1 lands on row 1 + 5 + 3 = 9.
    for (int g = 0; g < group; ++g) row += table.Header(g).AsInteger();
    QString text = table.Rows(row)->Cells(languageIndex).Text();
    if (colon) text += u':';
    return text;
}

void LoadMsgText() {
    if (g_table) return;
    QFile resource(kResourcePath);
    if (!resource.open(QIODevice::ReadOnly))
        throw EFileError(kResourcePath.toStdString() + ": " + resource.errorString().toStdString());
    g_table = ReadMsgTable(resource);
}

void SetMsgLanguage(int languageIndex) {
    g_language = languageIndex;
}

int MsgLanguage() {
    return g_language;
}

const TDataTable& MsgTable() {
    LoadMsgText();
    return *g_table;
}

QString MsgText(int group, int entry, bool colon) {
    return LookupMsgText(MsgTable(), g_language, group, entry, colon);
}

QStringList MsgList(int group, int entry) {
    // Example: "a..b" gives the three pieces "a", "" and "b", so each piece keeps its position in
    // the list.
    return MsgText(group, entry).split(u'.', Qt::KeepEmptyParts);
}
