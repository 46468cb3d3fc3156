// The target a set-up starts, as the program will find it at log-in, and
// how the program will open it.
#pragma once

#include <string>

#include "core/xdg/setup_paths.h"
#include "setup/status.h"

namespace setup {

enum class TargetKind {
  kProgram,       // an executable file: runs with the parameters
  kScript,        // a .bat/.cmd file that is not executable: run by /bin/sh
  kDesktopEntry,  // a .desktop file: its application starts
  kDocument,      // a document or folder: the desktop's opener, one name
  kUrl,           // the desktop's opener, one name
};

struct Target {
  std::string path;  // absolute, or the URL
  TargetKind kind;
};

// The target as the program will find it from any folder: a bare program
// name is looked for on PATH, a bare desktop-entry name in the application
// folders (as GLib finds it), anything else that exists from the current
// folder; "scheme:..." is a URL only when no such file exists. Refused,
// saying why, when there is nothing to start.
Status ResolveTarget(const Paths& p, const std::string& given, Target& out);

// Whether the program passes parameters to such a target; documents and
// URLs get only their name.
bool TakesParameters(TargetKind kind);

// "a document", "a URL", ... for messages.
const char* KindName(TargetKind kind);

}  // namespace setup
