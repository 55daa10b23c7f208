#pragma once
// Test double of IProcessSource: returns the list it was given.

#include "ProcessList.h"

class TFakeProcessSource : public IProcessSource {
public:
    std::optional<std::vector<TProcessEntry>> Processes() const override { return processes; }

    std::optional<std::vector<TProcessEntry>> processes = std::vector<TProcessEntry>{};
};
