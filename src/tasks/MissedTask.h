#pragma once
// An occurrence of a task that was not carried out: its time and its
// lateness limit passed while the program was closed, the computer was off
// or asleep, or the clock jumped over it.

#include "HyDateTime.h"

#include <QString>

struct TMissedTask {
    int taskNumber = 0; // the task's number (column 18), unique in the file
    int action = 0;     // action code (column 0)
    QString content;    // reminder text, document, address, program or song title
    TDateTime due = 0;  // the moment the missed occurrence was due
    int earlier = 0;    // further occurrences of the same task missed before `due`
};
