/*
 * Resolves what a user typed to a set-up in stages, each reached only when the one before found
 * nothing: the exact name, then what adopted set-ups answer to, then names that are merely near.
 * Near names are only suggested, never taken as a match. The adopted and near stages read each
 * set-up's adoption record and copied entry from disk. NoSetupCalled runs the lookup again to word
 * the refusal.
 */
#include "setup/model/setup_names.h"

#include <algorithm>

#include "base/text.h"
#include "setup/model/adoption.h"
#include "setup/model/entry_file.h"
#include "setup/model/input_rules.h"
#include "setup/model/setup_files.h"
#include "setup/model/setup_state.h"

namespace setup {
namespace {

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = text::LowerAscii(c);
  return out;
}

// The Name of the entry an adopted set-up opens; "" for any other.
std::string AdoptedName(const Paths& p, const std::string& name, Adoption* record = nullptr) {
  const SetupFiles f = FilesOf(p, name);
  Adoption a;
  if (!ReadAdoption(f, a)) return {};
  // Handed out before the copy is read, so AdoptedAs can still match by file name when the copy is
  // unreadable.
  if (record) *record = a;
  EntryFile e;
  return e.Read(f.copy).ok() ? e.String("Name") : std::string();
}

// What an adopted set-up answers to besides its name: what adopt takes as
// ENTRY (the id is the set-up's name itself; its file name or path; its Name).
bool AdoptedAs(const Paths& p, const std::string& name, const std::string& typed) {
  Adoption a;
  const std::string entry_name = AdoptedName(p, name, &a);
  // No record was read. Going on would let "x/" match, since its empty last part equals the empty
  // file_name.
  if (a.file_name.empty()) return false;
  // The folder in front is not compared: for foo.desktop, "/any/where/foo.desktop", "foo.desktop"
  // and "foo" all match. The Name is compared with the whole of typed, as it may hold a slash.
  const std::size_t slash = typed.rfind('/');
  const std::string base = slash == std::string::npos ? typed : typed.substr(slash + 1);
  return base == a.file_name || base + kEntrySuffix == a.file_name ||
         (!entry_name.empty() && text::SameNoCase(entry_name, typed));
}

}  // namespace

NameLookup LookUpSetup(const Paths& p, const std::string& typed) {
  NameLookup out;
  const std::vector<std::string> names = AllSetupNames(p);
  // An exact name wins even when adopted set-ups answer to the same word, so it is never
  // ambiguous.
  if (std::find(names.begin(), names.end(), typed) != names.end()) {
    out.name = typed;
    return out;
  }
  if (typed.empty()) return out;
  std::vector<std::string> adopted;
  for (const std::string& n : names)
    if (AdoptedAs(p, n, typed)) adopted.push_back(n);
  if (adopted.size() == 1) {
    out.name = adopted[0];
    return out;
  }
  if (adopted.size() > 1) {
    out.also = adopted;
    return out;
  }
  // Near: the same but for case, a part of it, or a slip of a letter or two.
  std::vector<std::pair<std::size_t, std::string>> near;
  const std::string low = Lower(typed);
  for (const std::string& n : names) {
    const std::string entry_name = AdoptedName(p, n);
    // With no Name to compare, the two lengths added up stand in as a distance too large to win,
    // leaving the set-up's own name to decide.
    const std::size_t d = std::min(text::EditsNoCase(typed, n), entry_name.empty() ? n.size() + typed.size()
                                                                           : text::EditsNoCase(typed, entry_name));
    const bool part = low.size() >= 3 && (Lower(n).find(low) != std::string::npos ||
                                          (!entry_name.empty() && Lower(entry_name).find(low) != std::string::npos));
    // The slips allowed are a quarter of the typed length, held between 1 and 2: 3 letters allow
    // 1, 8 allow 2, 40 still 2. A partial match counts as distance 0 and so sorts first.
    if (d <= std::max<std::size_t>(1, std::min<std::size_t>(2, typed.size() / 4)) || part)
      near.emplace_back(part ? 0 : d, n);
  }
  // Stable, so names at equal distance keep the order AllSetupNames gave them.
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (std::size_t i = 0; i < near.size() && i < 3; ++i) out.near.push_back(near[i].second);
  return out;
}

std::string DidYouMean(const std::vector<std::string>& near) {
  if (near.empty()) return {};
  std::string out = " (did you mean ";
  for (std::size_t i = 0; i < near.size(); ++i)
    out += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + ("\"" + near[i] + "\"");
  return out + "?)";
}

// For a lookup that has failed: a typed name that does match a set-up would be refused here all
// the same.
std::string NoSetupCalled(const Paths& p, const std::string& typed) {
  const NameLookup l = LookUpSetup(p, typed);
  if (!l.also.empty()) {
    std::string which;
    for (const std::string& n : l.also) which += (which.empty() ? "\"" : ", \"") + n + "\"";
    return "\"" + typed + "\" is the name of several adopted set-ups: " + which + "; give one of those";
  }
  return NoSetupNamed(typed) + DidYouMean(l.near);
}

}  // namespace setup
