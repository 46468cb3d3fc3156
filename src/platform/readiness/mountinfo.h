// The kernel's table of mounts, /proc/self/mountinfo, read for one mount
// point.
#pragma once

#include <string>

namespace readiness {

struct MountEntry {
  std::string point, type, source;
};

// A field as the table writes it, its octal escapes (\040) decoded.
std::string MountField(const std::string& field);
// Whether path is a mount point in the table's text, with the mount that is
// on top there (the last listed).
bool FindMount(const std::string& table, const std::string& path, MountEntry& found);

}  // namespace readiness
