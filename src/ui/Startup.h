#pragma once
// The program's entry sequence: folders, settings, the shared row, hand-over
// to a running instance, the conflict check and the main window.

// Runs the program; returns the process exit code.
int RunOrbalume(int argc, char* argv[]);
