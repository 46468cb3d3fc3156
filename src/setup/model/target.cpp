/*
 * Turns what the user gave into a path or URL and the kind of thing it is. ResolveTarget looks up
 * a bare name first, on PATH or in the application folders, then falls back to the current folder,
 * and considers a URL only when no file is found. KindOf classifies by file type, name ending and
 * execute permission; TakesParameters and KindName then work from the kind alone.
 */
#include "setup/model/target.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/text.h"
#include "platform/posix/open_target.h"
#include "platform/posix/path.h"

namespace setup {
namespace {

// The desktop file id under folder, as GLib names them: the path below the
// applications folder with '/' read as '-'. Empty when absent.
std::string FindDesktopId(const std::string& folder, const std::string& id, int depth) {
  const std::string direct = folder + "/" + id;
  struct stat st;
  if (stat(direct.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return direct;
  if (depth == 0) return {};
  std::string found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string sub = e->d_name;
      // Only a folder whose name and a dash begin the id can hold it: for "kde-foo.desktop" the
      // folder "kde" fits, and the search goes on inside it for "foo.desktop".
      if (sub == "." || sub == ".." || id.compare(0, sub.size() + 1, sub + "-") != 0) continue;
      const std::string path = folder + "/" + sub;
      if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      found = FindDesktopId(path, id.substr(sub.size() + 1), depth - 1);
      // Several folders can fit, such as "a" and "a-b" for "a-b-c.desktop", so a miss in one moves
      // on to the next.
      if (!found.empty()) break;
    }
    closedir(d);
  }
  return found;
}

std::string FindApplication(const Paths& p, const std::string& id) {
  std::vector<std::string> dirs = p.data_dirs;
  // The user's own folder goes first, so an entry there wins over a system one with the same id.
  if (!p.data_home.empty()) dirs.insert(dirs.begin(), p.data_home);
  for (const std::string& dir : dirs)
    if (std::string found = FindDesktopId(dir + "/applications", id, 8); !found.empty()) return found;
  return {};
}

TargetKind KindOf(const std::string& path, const struct stat& st) {
  const bool regular = S_ISREG(st.st_mode);
  // The order decides: an executable .desktop file is still an entry, and an executable .bat is a
  // program, not a script. Folders can pass the X_OK test as well, so each case asks for a regular
  // file and folders end as documents.
  if (regular && text::EndsWithNoCase(path, ".desktop")) return TargetKind::kDesktopEntry;
  if (regular && access(path.c_str(), X_OK) == 0) return TargetKind::kProgram;
  if (regular && (text::EndsWithNoCase(path, ".bat") || text::EndsWithNoCase(path, ".cmd"))) return TargetKind::kScript;
  return TargetKind::kDocument;
}

}  // namespace

Status ResolveTarget(const Paths& p, const std::string& given, Target& out) {
  if (given.empty()) return Refused("the target is empty");
  std::string path;
  if (given.find('/') == std::string::npos) {
    // Bare names as the shell and GLib find them; a relative folder on PATH
    // means nothing at log-in.
    path = text::EndsWithNoCase(given, ".desktop") ? FindApplication(p, given) : posix::FindOnPath(given);
    if (!path.empty() && path[0] != '/') path.clear();
  }
  // A bare name not found above gets a second chance in the current folder. given[0] exists
  // because empty input was refused at the top.
  if (path.empty()) path = given[0] == '/' ? given : posix::CurrentDirectory() + "/" + given;
  struct stat st;
  // stat follows links, so a dangling link counts as missing.
  if (stat(path.c_str(), &st) == 0) {
    out = {path, KindOf(path, st)};
    return Done();
  }
  if (posix::LooksLikeUrl(given)) {
    out = {given, TargetKind::kUrl};
    return Done();
  }
  std::string why = "the target " + given + " does not exist";
  if (text::EndsWithNoCase(given, ".desktop") && given.find('/') == std::string::npos)
    why += " (neither in the application folders nor here)";
  return Refused(why);
}

bool TakesParameters(TargetKind kind) { return kind != TargetKind::kDocument && kind != TargetKind::kUrl; }

const char* KindName(TargetKind kind) {
  switch (kind) {
    case TargetKind::kProgram: return "a program";
    case TargetKind::kScript: return "a script";
    case TargetKind::kDesktopEntry: return "a desktop entry";
    case TargetKind::kDocument: return "a document or folder";
    case TargetKind::kUrl: return "a URL";
  }
  return "";
}

}  // namespace setup
