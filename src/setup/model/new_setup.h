// The checks add and adopt share before they make a new set-up.
#pragma once

#include <string>

#include "setup/model/setup_files.h"
#include "setup/status.h"

namespace setup {

// What is said when a set-up of that name is there already.
std::string SetupExists(const std::string& name);

// Done when the set-up's link's path reads alike in every runner.
Status CheckPlainPath(const SetupFiles& f);

// Done when a set-up called f.name can be made: its link's path reads
// alike in every runner and no set-up of that name, nor a trace of one,
// exists.
Status CheckNewSetup(const Paths& p, const SetupFiles& f);

}  // namespace setup
