#include "BackupCommand.h"

#include <cstdio>

int RunBackupCommand(int, char*[], const QString& folder) {
    // The backup writer is not part of this build yet.
    std::fprintf(stderr, "orbalume: --backup %s: backups are not available in this build\n",
                 qPrintable(folder));
    return 1;
}
