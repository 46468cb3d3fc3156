// What a user can do about a target that could not be opened: the settings
// mistakes behind the usual failures, named with what to fix.
#pragma once

#include <string>

#include "forms/ShellAPI.h"

namespace launch {

// The advice for a failed open of file, for a program whose settings file
// would be in program_folder (ending in its separator) and whose settings
// named the target or not (ReadTarget says which). Each text ends with a
// full stop.
//  - the default target not found: no settings file was found (and where it
//    was looked for), or the one there names no target;
//  - an empty target, whatever the failure: the settings file sets
//    ApplicationEXE to nothing;
//  - a target starting with "~" not found: "~" is not expanded.
// Worked out when the settings are read, so that the file is not read again.
OpenAdvice AdviceFor(const std::string& file, const std::string& program_folder, bool target_named);

}  // namespace launch
