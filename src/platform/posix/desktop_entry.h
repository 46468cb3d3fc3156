// Starting the application a desktop entry describes, by GLib's own
// implementation of the entry rules, loaded only when one is started.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/open_target.h"

namespace posix {

// Starts the entry at path in a child of its own (a new session, default
// signal handling, none of our descriptors): a Type=Application entry
// launches with files as its file or URL arguments through its field codes;
// a Type=Link entry opens its URL with the desktop's opener. A hidden,
// invalid or unstartable entry fails with the reason. The result's helper
// is that child; its verdict is awaited as for the opener.
OpenResult StartDesktopEntry(const std::string& path, const std::vector<std::string>& files,
                             const std::string& directory);

}  // namespace posix
