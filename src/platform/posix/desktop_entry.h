// Starting the application a desktop entry describes, by GLib's own
// implementation of the entry rules, loaded only when one is started.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/posix/open_target.h"

namespace posix {

// Starts the entry at path in a child of its own, set up as every target
// (StartChild): a Type=Application entry launches once, with files as its
// file or URL arguments through its field codes; a Type=Link entry opens its
// URL with the desktop's opener. A hidden, invalid or unstartable entry, one
// that would need more than one start for files, or a link whose URL would
// be read as an option fails with the reason. The result's helper is that
// child: it reports on reason_fd when GLib has started the application.
OpenResult StartDesktopEntry(const std::string& path, const std::vector<std::string>& files,
                             const std::string& directory);

// What the starter checks before it starts anything, done here without
// starting: "" when StartDesktopEntry would start the entry at path with
// files, else the reason it would give. The entry is read without blocking
// and at most kMaxEntryBytes of it, so a FIFO in its place is no hang.
constexpr std::size_t kMaxEntryBytes = 1u << 20;
std::string WhyEntryWillNotStart(const std::string& path, const std::vector<std::string>& files);

// How many files one start of an entry with this Exec line takes, as GLib
// expands its field codes: every %f or %u takes one, %F or %U take all
// (kAllFiles), and a line with neither takes one.
constexpr std::size_t kAllFiles = static_cast<std::size_t>(-1);
std::size_t FilesPerStart(const std::string& exec);

// The refusal for files more than one start would take; "" when they fit.
std::string TooManyFiles(const std::string& exec, std::size_t files);

}  // namespace posix
