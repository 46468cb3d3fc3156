// The vornhale program a set-up links to.
#pragma once

#include <string>

#include "setup/status.h"

namespace setup {

// The vornhale beside this command's own file self (links to it
// resolved), checked by its version record to be this package's program,
// so that a set-up never links to whatever happens to be called vornhale;
// fails saying why when there is none.
Status FindProgram(const std::string& self, std::string& program);

// Whether file's version record names this program and version.
bool IsThisProgram(const std::string& file);

// The bytes of an ELF file's section called name; false when the file
// cannot be read as ELF or has no such section.
bool ReadElfSection(const std::string& file, const std::string& name, std::string& bytes);

}  // namespace setup
