// What a user can do about a target that could not be opened: the settings
// mistakes behind the usual failures, named with what to fix.
#pragma once

#include <string>

#include "forms/ShellAPI.h"

namespace launch {

// The advice for a failed open of file (code as the shell answered, 32 or
// less), for a program whose settings file would be in program_folder
// (ending in its separator) and whose settings named the target or not
// (TargetWasNamed); "" when there is nothing to add. It ends with a full
// stop.
//  - the default target missing: no settings file was found (and where it
//    was looked for), or the one there names no target;
//  - an empty target: the settings file sets ApplicationEXE to nothing;
//  - a target starting with "~" not found: "~" is not expanded.
std::string OpenFailureAdvice(const std::string& file, HINSTANCE code, const std::string& program_folder,
                              bool target_named);

// The same for the running program, as the shell's open request takes it.
std::string AdviseOnOpenFailure(const std::string& file, HINSTANCE code);

}  // namespace launch
