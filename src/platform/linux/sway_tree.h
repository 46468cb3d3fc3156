// The views sway shows, with the process behind each, from its IPC
// (GET_TREE on $SWAYSOCK): the one compositor here that tells a native
// Wayland window's pid, which the observer prefers to an app id.
#pragma once

#include <string>
#include <vector>

namespace lnx {

struct SwayView {
  std::string app_id;  // a native view's; an X one's is its class
  long pid = 0;
};

// Every view in the tree; false (none) without SWAYSOCK or an answer
// within a second.
bool SwayViews(std::vector<SwayView>& views);

}  // namespace lnx
