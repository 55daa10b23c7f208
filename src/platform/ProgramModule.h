#pragma once
// The program's run-time modules: shared objects of its own that are loaded
// when first needed (the player, MP3 tags, calendar files), so that the
// program starts without their libraries.

#include <QString>

#include <string>
#include <vector>

// Opens the module `name` (dlopen, its symbols kept to itself). It is looked
// for in `folder` alone when one is given (tests); otherwise next to the
// running program, then in each of `besideProgram` (folders relative to the
// program's own), then at `builtPath` (its place in the build folder).
// Returns nullptr, with the reason in `why`, when none opens.
void* OpenProgramModule(const char* name, const QString& folder,
                        const std::vector<std::string>& besideProgram, const char* builtPath,
                        std::string* why);
