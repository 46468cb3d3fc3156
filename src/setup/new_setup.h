// The steps add and adopt share before they fill a new set-up's folder.
#pragma once

#include <string>

namespace setup {

// What is said when a set-up of that name is there already.
std::string SetupExists(const std::string& name);

// 0 when a set-up called name can be made: its link's path reads alike in
// every runner and no entry of that name exists. Else why not is said and
// the exit code returned.
int CheckNewSetup(const std::string& name);

// With signals held: makes the set-ups and autostart folders, checks them
// again now that they exist, and makes the set-up's own folder, which
// claims the name (of two runs at once, one gets it). 0, or why not said
// and the exit code returned.
int ClaimSetupFolder(const std::string& name);

}  // namespace setup
