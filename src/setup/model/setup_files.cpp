/*
 * Builds every path of a set-up by joining strings, without looking at the disk. FilesOf fills a
 * SetupFiles from the two folders Paths gives and the name, and OwnFileNames picks from it the
 * file names that belong in the set-up's folder. The two folders are handled apart, so one can be
 * unknown while the other's paths are still filled in.
 */
#include "setup/model/setup_files.h"

#include "core/settings/LaunchSettings.h"

namespace setup {

std::string LockOf(const Paths& p) {
  const std::string setups = p.Setups();
  return setups.empty() ? "" : setups + "/" + kLockName;
}

SetupFiles FilesOf(const Paths& p, const std::string& name) {
  SetupFiles f;
  f.name = name;
  f.setups = p.Setups();
  f.autostart = p.Autostart();
  f.adopted_file = name + kEntrySuffix;
  // Without this test an unknown folder would give "/NAME", a path at the root; instead all its
  // paths stay "".
  if (!f.setups.empty()) {
    f.lock = LockOf(p);
    f.folder = f.setups + "/" + name;
    f.link = f.folder + "/" + kLinkName;
    f.settings = f.folder + "/" + launch::kFileName;
    f.record = f.folder + "/" + kAdoptionFile;
    f.restore = f.folder + "/" + kRestoreScript;
    f.copy = f.folder + "/" + f.adopted_file;
  }
  if (!f.autostart.empty()) {
    f.entry = f.autostart + "/vornhale-" + name + kEntrySuffix;
    f.adopted = f.autostart + "/" + f.adopted_file;
    f.kept = f.autostart + "/." + f.adopted_file + kKeptSuffix;
    f.earlier = f.autostart + "/." + f.adopted_file + kEarlierSuffix;
    f.edited = f.autostart + "/." + f.adopted_file + kEditedSuffix;
  }
  return f;
}

std::vector<OwnFile> OwnFileNames(const SetupFiles& f, bool adopted) {
  std::vector<OwnFile> own = {{kLinkName, false, true}, {launch::kFileName, true, false}};
  if (!adopted) return own;
  // The copy it opens (an earlier version's: the user's own entry, a link too).
  for (OwnFile o : {OwnFile{kAdoptionFile, true, false}, OwnFile{kRestoreScript, true, false},
                    OwnFile{f.adopted_file, true, true}})
    own.push_back(o);
  return own;
}

}  // namespace setup
