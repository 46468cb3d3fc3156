// What the C library knows of a code point, asked in its C.UTF-8 locale
// whatever the user's own says: the names vornhale-setup accepts and the
// columns a record's text takes on a terminal.
#pragma once

namespace setup {

// A letter or digit of any script.
bool IsLetterOrDigit(long cp);
// The columns it takes (two for a wide character); -1 where the C library
// does not know it or lacks the locale.
int ColumnsOf(long cp);

}  // namespace setup
