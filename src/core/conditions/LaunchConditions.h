// The conditions of WaitFor as the settings file spells them: the words,
// what a malformed one is told, and how a condition is named back to the
// user (the ceiling's line, the splash, vornhale-setup). One table, read by
// the program and vornhale-setup alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/conditions/condition.h"

namespace launch {

// What a named kind names (word:NAME, as "bus:org.freedesktop.secrets",
// "mount:/media/backup"), and so how the name is checked.
enum class NameRule {
  NoName,     // names nothing
  BusName,    // a well-known name on the session bus (BusNameFault)
  Path,       // a mount point's path (MountPath), shown as :PATH in help
  SetUpName,  // a set-up's name, its blanks written as \040 (SetUpNameFault)
};

// One kind of condition as the settings, the splash and check spell it:
// a line of kinds.def (which says what each field is).
struct ConditionWord {
  ConditionKind kind;
  const char* word;
  NameRule name;
  const char* missing;
  const char* waiting;
  const char* kind_words;
  const char* spelled;
  const char* held;
  const char* not_held;
  bool named() const { return name != NameRule::NoName; }
};
extern const ConditionWord kConditionWords[kConditionKinds];
// The words of kind, from kConditionWords.
const ConditionWord& WordsOf(ConditionKind kind);
// One of a kind's words with its %s (if any) filled in by name.
std::string Filled(const char* pattern, const std::string& name);

// At most this many conditions are watched; the rest are named and left out.
constexpr std::size_t kMaxConditions = 32;
// The characters of a value the settings reader keeps (as Windows' profile
// reader does); the rest is cut.
constexpr std::size_t kMaxValueChars = 2047;

// A word that names no condition: why is "" for an unknown word, else what
// is wrong with what it names.
struct RejectedWord {
  std::string word, why;
};

// The conditions text names (words split by blanks or commas; the words in
// any case, what they name as written), each once, in their order.
std::vector<Condition> ParseConditions(const std::string& text, std::vector<RejectedWord>* rejected);
// One line that says what is wrong with a rejected word, for the program's
// stderr and vornhale-setup alike (without the key's name).
std::string RejectedText(const RejectedWord& r);

// A condition as the settings spell it, so that it reads back the same: a
// path's blanks, commas and backslashes are written as octal escapes
// (\040), as in fstab.
std::string ConditionText(const Condition& c);
std::string ConditionList(const std::vector<Condition>& conditions, const std::string& sep);
// "a tray or a compositor": the conditions a launch went without.
std::string MissingList(const std::vector<Condition>& conditions);
// "the tray, /media/backup": what the splash says it waits for.
std::string WaitingList(const std::vector<Condition>& conditions);
// What the splash's label may say while conditions are missing, from the
// fullest to the shortest ("Waiting for the tray, org.example.Sync....",
// then the words as written, a name's kind for its name, the kinds' words
// alone, "the tray and 2 more", "3 conditions", "Waiting...."): the label takes the first that
// fits, so that what it says is never cut.
std::vector<std::string> WaitingCaptions(const std::vector<Condition>& conditions);
// Every word accepted, for help texts: "tray, network, ..., mount:PATH".
std::string AcceptedWords(const std::string& sep);

// The desktop current_desktop names (XDG_CURRENT_DESKTOP, its names
// joined by ':') when it is one that shows no tray without an extension
// (GNOME's shell, as it ships), so that a tray that is not there now will
// not come by itself; "" for any other desktop, none named, or a desktop
// that shows one (GNOME Flashback, Budgie, Unity, Cinnamon, MATE, ... name
// GNOME after their own name).
std::string TraylessDesktop(const char* current_desktop);

// Why name cannot be a set-up's (after:NAME), or "". vornhale-setup holds
// names to its own stricter rule.
std::string SetUpNameFault(const std::string& name);
// Why name cannot be watched as a well-known name on the session bus
// (the bus's own rules), or "".
std::string BusNameFault(const std::string& name);
// A mount point's path as the kernel lists it: escapes decoded, "//", "."
// and ".." resolved, no trailing "/". Empty, with why, when it is not an
// absolute path.
std::string MountPath(const std::string& written, std::string& why);

}  // namespace launch
