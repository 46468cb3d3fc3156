// What a user may call a set-up: the name it has, or, for an adopted one,
// what it was adopted as (its entry's id, file name, path or Name, as adopt
// took it); and, for a name that is none of these, the names it is near.
#pragma once

#include <string>
#include <vector>

#include "core/xdg/setup_paths.h"

namespace setup {

struct NameLookup {
  std::string name;                 // the set-up's name; "" when typed names none
  std::vector<std::string> also;    // several adopted ones answer to it: all of them (name is "")
  std::vector<std::string> near;    // when none: set-up names close to typed, closest first
};

NameLookup LookUpSetup(const Paths& p, const std::string& typed);

// " (did you mean \"a\" or \"b\"?)", or "" when there are none.
std::string DidYouMean(const std::vector<std::string>& near);

// The refusal for a name that is no set-up's, with what it may have meant.
std::string NoSetupCalled(const Paths& p, const std::string& typed);

}  // namespace setup
