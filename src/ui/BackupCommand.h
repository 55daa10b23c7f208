#pragma once
// "orbalume --backup FOLDER": writes a backup of all data into the folder
// and prints the backup file's path, without opening a window.

#include <QString>

// Runs the backup for the command line; returns the process exit code.
// `argc` and `argv` are the program's, for the application object.
int RunBackupCommand(int argc, char* argv[], const QString& folder);
