#pragma once
// The command that starts the program as installed, and keeping the
// session's autostart entry pointed at it.
//
// An install puts the program into <prefix>/lib/orbalume/ and the command
// <prefix>/bin/orbalume (a link to it) on the user's PATH. The running
// program only knows its own file, so the command is found from there.

#include <QString>

// The command that starts `programFile` (the running program's absolute
// file): <folder>/../../bin/orbalume, or the first "orbalume" on PATH, when
// it leads to the program file; otherwise the program file itself (a run from
// the build folder).
QString ProgramCommand(const QString& programFile);

// Rewrites the autostart entry at `path` to start `command` when the program
// it starts is gone, or is this program reached by another path than the
// command. The entry's arguments and name stay. An entry the user switched
// off, an entry whose Exec line cannot be read, and an entry that starts
// another program that still exists are left alone. True when it was
// rewritten.
bool RefreshAutostartEntry(const QString& path, const QString& command, const QString& programFile);
