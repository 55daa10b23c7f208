#pragma once
// The songs a music task from outside the editor may name: a title of the
// music library (letter case ignored, the first in category order) or
// "CATEGORY/ROW" of a song the library has.

#include "TaskRequest.h"

class TMusicLibrary;

std::optional<TSongRef> FindLibrarySong(TMusicLibrary& library, const QString& text);
