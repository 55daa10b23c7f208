#pragma once
// The pipeline of the GStreamer module, for code built with the module's
// source (its tests): the program reaches it through the module's entry
// points only.

#include "AudioEngine.h"

#include <string>

typedef struct _GstElement GstElement;

// A pipeline as OrbalumeGstCreateEngine builds it, playing into `sink`
// (taken; null for the sound server). GStreamer must be initialised.
IAudioEngine* CreateGstEngine(GstElement* sink, std::string* error);
