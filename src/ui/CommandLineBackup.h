#pragma once
// "Orbalume --backup FOLDER": a backup from the command line for scheduled
// use. It reads only the saved data files, so it may run beside a running
// instance, and prints the path of the backup it wrote.

#include <optional>

// The exit status when the arguments ask for a backup; nothing otherwise.
std::optional<int> RunCommandLineBackup(int argc, char* argv[]);
