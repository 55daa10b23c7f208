#pragma once
// "orbalume task ...": tasks added, listed, removed and switched from a
// shell. While the program runs on this data folder the change is handed to
// it on the session bus, so the task file has one writer and the list shows
// the change at once; otherwise the command takes the data folder's lock and
// edits the task file itself. Exit status 0 on success, 2 for bad input
// (nothing changes), 1 when the task file cannot be read or written or the
// running program does not answer.

#include <QStringList>

// `argc` and `argv` are the program's, for the application object;
// `arguments` are those after "task".
int RunTaskCommand(int argc, char* argv[], const QStringList& arguments);
