#pragma once
// The arguments of "orbalume task ...": which command, the task asked for
// and the options of the listing.

#include "TaskRequest.h"

#include <QStringList>

#include <optional>

struct TTaskCommand {
    enum class TVerb { Help, Add, List, Remove, Enable, Disable, Import, Export };
    TVerb verb = TVerb::Help;
    TTaskRequest request; // Add
    int number = 0;       // Remove, Enable, Disable
    bool json = false;    // List
    QString file;         // Import, Export: the calendar file
};

// Reads the arguments after "task". Null with the reason for bad input;
// "--" ends the options, so a content may start with a dash.
std::optional<TTaskCommand> ParseTaskCommand(const QStringList& arguments,
                                             TTaskError* error = nullptr);
