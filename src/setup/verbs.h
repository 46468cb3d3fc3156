// The verbs of vornhale-setup, one file each. Each gets the arguments after
// its own name (their count already checked against the dispatch table)
// and returns the exit code.
#pragma once

#include <string>
#include <vector>

namespace setup {

using Args = std::vector<std::string>;

int Add(const Args& a);      // add NAME SECONDS TARGET [ARG...]
int List(const Args& a);     // list
int Remove(const Args& a);   // remove NAME | --all
int Run(const Args& a);      // run NAME
int Set(const Args& a);      // set NAME SECONDS
int Disable(const Args& a);  // disable NAME
int Enable(const Args& a);   // enable NAME
int Adopt(const Args& a);    // adopt ENTRY SECONDS
int Check(const Args& a);    // check NAME|FOLDER

}  // namespace setup
