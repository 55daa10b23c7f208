#pragma once
// The program's side of the playback engine: the real player, idle inhibitor
// and settings row, which the engine itself never reaches for.

#include "MusicPlayback.h"

// `given` with every empty member filled in for the program: the GStreamer
// player (its warm-up started soon after, so the first play neither waits for
// GStreamer nor stalls the window), the logind idle inhibitor and row 5 of
// the loaded settings table. Members already set (fakes in tests) are kept.
TPlaybackEnvironment ProgramPlaybackEnvironment(TPlaybackEnvironment given = {});
