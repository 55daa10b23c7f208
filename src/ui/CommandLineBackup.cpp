#include "CommandLineBackup.h"

#include "BackupTexts.h"
#include "CommandLine.h"
#include "DataBackup.h"
#include "DataFolderLock.h"
#include "DataRestore.h"
#include "Global.h"
#include "HyMsgText.h"
#include "Settings.h"
#include "TableCells.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

void PrintLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

// An error line as the other command-line messages write it: the command's
// name, then the colon of the message's language.
void PrintError(const QString& text) {
    const bool chinese = MsgLanguage() == HyLanguageChinese;
    PrintLine(stderr,
              (chinese ? QStringLiteral("orbalume\uFF1A") : QStringLiteral("orbalume: ")) + text);
}

} // namespace

int RunCommandLineBackup(int argc, char* argv[], const QString& folderArgument) {
    QCoreApplication app(argc, argv);
    TGlobal& g = Global();
    const TSystemFacts facts = ReadSystemFacts();
    const QString folder = QDir(folderArgument).absolutePath();
    // A backup only reads: a missing data folder is told, never made (an
    // empty backup would later restore as "no tasks, no library").
    SetFolderPaths(g, facts);
    // Until the settings name the language, the locale's is used.
    SetMsgLanguage(CommandLineChinese() ? HyLanguageChinese : HyLanguageEnglish);
    if (!QFileInfo(g.dataFolder).isDir()) {
        PrintError(BackupText(btNoDataFolder).arg(QDir::toNativeSeparators(g.dataFolder)));
        return 1;
    }
    if (!QFileInfo(g.settingsFile).isFile()) {
        PrintError(BackupText(btNoSettingsFile).arg(QDir::toNativeSeparators(g.dataFolder)));
        return 1;
    }

    // A restore in progress would give a backup of half old, half restored data.
    const TRecoverResult recovery = RecoverInterruptedRestore(g.dataFolder);
    if (RestoreMarked(g.dataFolder) || recovery == TRecoverResult::Busy ||
        recovery == TRecoverResult::Failed) {
        PrintError(BackupText(btRestoreRunning));
        return 1;
    }

    // The settings are read, never written: a running instance owns them.
    TDataTable settings;
    settings.CheckBytes = true;
    try {
        settings.LoadFromFile(g.settingsFile);
    } catch (const EFileError& e) {
        PrintError(QString::fromStdString(e.what()));
        return 1;
    }
    auto setting = [&](int n) { return CellText(settings.HeaderRow(), n); };
    if (!setting(stCodePage).isEmpty())
        SetMsgLanguage(LanguageIndexFor(setting(stCodePage).toInt()));

    const TBackupWriteResult r =
        BackupDataFolder(folder, g.dataFolder, g.programKey, g.backupFolders,
                         setting(stDataFileKey), QDate::currentDate());
    if (!r.ok) {
        PrintError(BackupText(btBackupFailed).arg(r.error));
        return 1;
    }
    PrintLine(stdout, r.path);
    return 0;
}
