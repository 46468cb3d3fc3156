// What check says about the wait for a ready desktop: each condition of a
// settings file, whether it holds right now and why, and the ceiling.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "forms/IniFiles.h"

namespace setup {

// (label, text) lines for check's report; none without WaitFor.
std::vector<std::pair<std::string, std::string>> ReadinessReport(const TIniFile& ini, std::int32_t delay);

}  // namespace setup
