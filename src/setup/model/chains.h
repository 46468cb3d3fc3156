// Chains of set-ups (WaitFor=after:NAME): a set-up may wait only for set-ups
// that exist, and never, however long the chain, for itself.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "core/xdg/setup_paths.h"

namespace setup {

// Why set-up name may not wait for the after: conditions among conditions:
// an unknown set-up (with the nearest name there is, "did you mean"), or a
// chain that comes back to name; "" when it may.
std::string ChainFault(const Paths& p, const std::string& name, const std::vector<plat::Condition>& conditions);

// The set-ups (other than name) whose settings wait for after:name.
std::vector<std::string> WaitingFor(const Paths& p, const std::string& name);

// The after: names among conditions that are no set-up now (one removed
// since): such a condition never holds, so the set-up opens at its ceiling.
std::vector<std::string> MissingAfters(const Paths& p, const std::vector<plat::Condition>& conditions);

// The set-up a verb's first argument names: add's and set's NAME, or the
// id adopt names its set-up after (ENTRY's file name without ".desktop").
std::string ChainName(bool adopt, const std::vector<std::string>& args);

// The existing name closest to word (a slip of one or two letters, or of
// case); "" when none is close.
std::string Nearest(const std::string& word, const std::vector<std::string>& names);

}  // namespace setup
