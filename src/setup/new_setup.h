// The checks add and adopt share before they make a new set-up.
#pragma once

#include <string>

#include "setup/setup_paths.h"
#include "setup/status.h"

namespace setup {

// What is said when a set-up of that name is there already.
std::string SetupExists(const std::string& name);

// Done when a set-up called name can be made: its link's path reads alike
// in every runner and no set-up or entry of that name exists.
Status CheckNewSetup(const Paths& p, const std::string& name);

}  // namespace setup
