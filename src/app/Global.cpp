/*
 * Gathers the facts of the system and process, fills the process-wide TGlobal (folder paths,
 * formats, language, title, shared values), and reads or updates this program's row in the shared
 * table that the suite's programs share. SetFolderPaths (or InitFolders) must run before
 * InitLanguageAndSharedRow, since the latter reads g.sharedTableFile and g.settings. Writes to the
 * shared table go through LoadDataTable with SharedTableProblem as the check, so a damaged table
 * is set aside before it is written anew; ReadSharedRow only reads.
 */
#include "Global.h"

#include "DataSafety.h"
#include "HySysUtils.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

namespace {

QString WithSlash(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// The codeset part of a locale name such as "zh_CN.GBK@euro".
QString CodesetFromEnvironment() {
    // The first variable that is set decides, as in the C locale rules: LANG "zh_CN.GBK@euro"
    // gives "GBK", and a set value with no dot gives empty without looking at the later names.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty()) continue;
        const qsizetype dot = value.indexOf(u'.');
        if (dot < 0) return QString();
        QString codeset = value.mid(dot + 1);
        const qsizetype at = codeset.indexOf(u'@');
        if (at >= 0) codeset.truncate(at);
        return codeset;
    }
    return QString();
}

// Finds the row of a program key in the shared table, or -1.
int SharedRowIndex(const TDataTable& table, const QString& programKey) {
    return table.IndexOf(0, programKey);
}

// The shared table's own rules: every row has its program key; this
// program's row has at least the ten cells it is made with and numbers in
// cells 1 and 3. A row cut short or a flipped separator breaks them. (Rows of
// the suite's other programs are theirs: only their key is checked.)
QString SharedTableProblem(const TDataTable& table, const QString& programKey) {
    auto& t = const_cast<TDataTable&>(table);
    // A table of one row holding a single cell passes without the row checks.
    if (t.RowCount() == 1 && t.Rows(0)->CellCount() == 1) return QString();
    for (int i = 0; i < t.RowCount(); ++i) {
        TRow* row = t.Rows(i);
        const QString where = QStringLiteral("row %1: ").arg(i + 1);
        if (row->Cells(0).Text().isEmpty()) return where + QStringLiteral("no program key");
        if (row->Cells(0).Text().compare(programKey, Qt::CaseInsensitive) != 0) continue;
        if (row->CellCount() < 10) return where + QStringLiteral("cut short");
        // Empty cells count as numbers here (emptyAllowed defaults to true), so only a non-empty,
        // non-integer text in cell 1 or 3 fails.
        if (FirstNonIntegerCell(row, {1, 3}) >= 0)
            return where + QStringLiteral("a number cell holds no number");
    }
    return QString();
}

} // namespace

TSystemFacts ReadSystemFacts() {
    TSystemFacts facts;
    // APPDATA wins, then XDG_DATA_HOME, then ~/.local/share; cleaned and given a slash, e.g.
    // "/home/u/.local/share/".
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    facts.appDataFolder = WithSlash(QDir::cleanPath(base));
    // Before the application object exists applicationDirPath cannot be asked, so the folder of
    // the resolved /proc/self/exe target is used.
    const QString programFolder =
        QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
                  .absolutePath();
    facts.programFolder = WithSlash(programFolder);
    const QLocale locale = QLocale::system();
    facts.localeName = locale.name();
    facts.localeCodeset = CodesetFromEnvironment();
    facts.localeShortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    const QString point = locale.decimalPoint();
    facts.decimalSeparator = point.isEmpty() ? QChar(u'.') : point[0];
    facts.osVersionText = QSysInfo::kernelVersion();
    facts.cpuArchitecture = QSysInfo::currentCpuArchitecture();
    // True only for a build with 4-byte pointers whose reported architecture contains "64", e.g.
    // "x86_64".
    facts.program32On64 = sizeof(void*) == 4 && facts.cpuArchitecture.contains(QLatin1String("64"));
    facts.homeFolder = WithSlash(QDir::homePath());
    facts.systemTempFolder = WithSlash(QDir::tempPath());
    return facts;
}

const TMakerDefaults& MakerDefaults() {
    // Function-local statics: built on first call and shared from then on.
    static const TMakerDefaults defaults;
    return defaults;
}

TGlobal& Global() {
    static TGlobal global;
    return global;
}

void SetFolderPaths(TGlobal& g, const TSystemFacts& facts) {
    // With appDataFolder "/home/u/.local/share/" and key "K": dataFolder ".../Quintor/K/",
    // settings ".../Quintor/K/Config.db"; the shared table sits in Quintor/ itself. g.programKey
    // must already be set.
    const QString suite = facts.appDataFolder + QStringLiteral("Quintor/");
    g.programFolder = facts.programFolder;
    g.dataFolder = suite + g.programKey + u'/';
    g.tempFolder = g.dataFolder + QStringLiteral("Temp/");
    g.settingsFile = g.dataFolder + QStringLiteral("Config.db");
    g.sharedTableFile = suite + QStringLiteral("Share1.db");
}

bool InitFolders(TGlobal& g, const TSystemFacts& facts) {
    SetFolderPaths(g, facts);
    const QString suite = facts.appDataFolder + QStringLiteral("Quintor/");
    // Private to the user whatever the umask: the folders hold the data-file
    // key, the password digest and every task text.
    return MakePrivateFolder(suite) && MakePrivateFolder(g.dataFolder) &&
           MakePrivateFolder(g.tempFolder);
}

void InitFormatSettings(TGlobal& g, const TSystemFacts& facts) {
    QChar sep;
    g.formats.shortDateFormat = DeriveShortDateFormat(facts.localeShortDateFormat, &sep);
    g.formats.dateSeparator = sep;
    g.formats.longTimeFormat = QStringLiteral("hh:nn:ss");
    g.formats.timeSeparator = u':';
    g.formats.timeAMString.clear();
    g.formats.timePMString.clear();
    g.formats.decimalSeparator = facts.decimalSeparator;
}

int LanguageIndexFor(int codePage) {
    // Only code page 936 selects index 0 (the Chinese title); every other value, including the 0
    // used when the header cannot be read, gives 2.
    return codePage == 936 ? 0 : 2;
}

QString InstanceTitleFor(int languageIndex) {
    return languageIndex == 0 ? QStringLiteral("青禾时序管家") : QStringLiteral("Quintor Orbalume");
}

void InitLanguageAndSharedRow(TGlobal& g) {
    int codePage = 0;
    try {
        codePage = g.settings->Header(stCodePage).AsInteger();
    } catch (const std::exception&) {
        codePage = 0;
    }
    g.languageIndex = LanguageIndexFor(codePage);
    g.sharedRow = ReadSharedRow(g.sharedTableFile, g.programKey);
    // No row yet: a ten-cell row (key and nine empty cells) with RandomText(6, 1) in cell 3 is
    // written at once, so later reads of the shared table find it.
    if (!g.sharedRow) {
        auto row = std::make_unique<TRow>(nullptr);
        row->Add(g.programKey);
        for (int i = 1; i < 10; ++i) row->Add(QString());
        row->Cells(3).SetText(RandomText(6, 1));
        WriteSharedRow(g.sharedTableFile, g.programKey, *row);
        g.sharedRow = std::move(row);
    }
    g.instanceTitle = InstanceTitleFor(g.languageIndex);
}

bool HasConflictingProcess(const TDataTable& processes) {
    // Looks in column 0 of the process table for these two names as written.
    return processes.IndexOf(0, QStringLiteral("kxetray.exe")) >= 0 ||
           processes.IndexOf(0, QStringLiteral("KAVSvc.exe")) >= 0;
}

void PrepareSharedValues(TGlobal& g, quint32 mainWindowHandle, const TSystemFacts& facts) {
    g.mainWindowHandle = mainWindowHandle;
    g.modalDialog = nullptr;
    g.windowsVersionText = facts.osVersionText;
    g.programVersionText = QCoreApplication::applicationVersion();
    // The home folder stands in for both the system and the Windows folder.
    g.systemFolder = facts.homeFolder;
    g.windowsFolder = facts.homeFolder;
    g.systemTempFolder = facts.systemTempFolder;
    // The platform counts as version 6 or later: the Chinese interface moves
    // some labels up by one pixel.
    g.labelOffset = g.languageIndex == 0 ? -1 : 0;
    g.skins = CreateSkinsTable();
    // The cell count is checked first so that Header(stSkin) is only reached when that cell
    // exists; an empty skin becomes "Dawn".
    if (g.settings && g.settings->HeaderRow()->CellCount() > stSkin &&
        g.settings->Header(stSkin).Text().isEmpty())
        g.settings->Header(stSkin).SetText(QStringLiteral("Dawn"));
}

std::unique_ptr<TRow> ReadSharedRow(const QString& file, const QString& programKey) {
    TDataTable table;
    // Read without a check, so nothing is set aside here; the row is copied because the table dies
    // on return. Returns null when the file has no row for the key.
    table.LoadFromFile(file);
    const int index = SharedRowIndex(table, programKey);
    if (index < 0) return nullptr;
    auto copy = std::make_unique<TRow>(nullptr);
    copy->CopyFrom(*table.Rows(index));
    return copy;
}

void WriteSharedRow(const QString& file, const QString& programKey, const TRow& row) {
    TDataTable table;
    // A damaged shared table is set aside before it is written anew.
    LoadDataTable(table, file, 0, 0,
                  [&](const TDataTable& t) { return SharedTableProblem(t, programKey); });
    const int index = SharedRowIndex(table, programKey);
    if (index < 0) {
        table.AddRow(row);
    } else if (table.Rows(index)->StoredUtf8() != row.StoredUtf8()) {
        table.Rows(index)->CopyFrom(row);
    }
    table.Save();
}

void UpdateSharedCells(const QString& file, const QString& programKey, int cellA,
                       const QString& textA, const QString& textB, int cellB) {
    TDataTable table;
    LoadDataTable(table, file, 0, 0,
                  [&](const TDataTable& t) { return SharedTableProblem(t, programKey); });
    int index = SharedRowIndex(table, programKey);
    if (index < 0) {
        // The key plus nine commas makes the same ten-cell row that InitLanguageAndSharedRow
        // creates.
        table.AddRowText(programKey + QString(9, u','));
        index = table.RowCount() - 1;
    }
    TRow* row = table.Rows(index);
    // The row is padded to reach the higher cell: cellA 12 and cellB -1 give 13 cells, and the
    // negative index is then skipped.
    const int needed = std::max(cellA, cellB) + 1;
    while (row->CellCount() < needed) row->Add(QString());
    if (cellA >= 0) row->Cells(cellA).SetText(textA);
    if (cellB >= 0) row->Cells(cellB).SetText(textB);
    table.Save();
}

