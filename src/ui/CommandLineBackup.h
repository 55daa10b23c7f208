#pragma once
// "Orbalume --backup FOLDER": a backup from the command line for scheduled
// use. It reads only the saved data files, so it may run beside a running
// instance, and prints the path of the backup it wrote.

#include <QString>

// Writes the backup into `folder`; returns the process exit status. `argc`
// and `argv` are the program's, for the application object.
int RunCommandLineBackup(int argc, char* argv[], const QString& folder);
