/*
 * Exits with the command-line backup's status when it returns one; otherwise starts the program.
 */
#include "CommandLineBackup.h"
#include "Startup.h"

int main(int argc, char* argv[]) {
    if (const std::optional<int> status = RunCommandLineBackup(argc, argv)) return *status;
    return RunOrbalume(argc, argv);
}
