// Desktop entries, read and written by GLib's own key-file code, so that
// vornhale-setup reads an entry exactly as the session's runners do: the
// last of a repeated key wins, a repeated group is one group, booleans are
// "true"/"false"/"1"/"0" with blanks around them, and a line that is no
// key, group or comment makes the file unreadable. Comments and
// translations survive an edit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/posix/desktop_entry.h"
#include "setup/status.h"


namespace setup {

// The most of an entry that is read: an entry is a few kilobytes; a huge
// file is no entry, and is never loaded whole.
constexpr std::size_t kMaxEntryBytes = posix::kMaxEntryBytes;

// Every key of the [Desktop Entry] group, as GLib reads and writes them.
class EntryFile {
 public:
  EntryFile();
  ~EntryFile();
  EntryFile(const EntryFile&) = delete;
  EntryFile& operator=(const EntryFile&) = delete;

  // Reads path (a final link followed only when follow_link); an error
  // Status saying why it cannot be read or is no desktop entry.
  Status Read(const std::string& path, bool follow_link = true);
  // The same, from the bytes of a file.
  Status Parse(const std::string& text);

  bool Has(const std::string& key) const;
  // A string with its escapes undone; "" when absent.
  std::string String(const std::string& key) const;
  // The value as written; "" when absent.
  std::string Value(const std::string& key) const;
  // A boolean as GLib reads it; fallback when absent or not a boolean.
  bool Bool(const std::string& key, bool fallback = false) const;
  // Whether the file's first group is [Desktop Entry], as GLib's
  // application reader requires.
  bool MainGroupFirst() const;
  // The program its Exec line starts, found as GLib finds it; "" when
  // there is none or it is not found.
  std::string Program() const;
  // The words of its Exec line after the program that stay as written when
  // it is started: those with a field code (%f, %U, %i, ...), which are
  // expanded or dropped, left out; "" codes ("%%") read as "%".
  std::vector<std::string> FixedArguments() const;
  // Why a session in $XDG_CURRENT_DESKTOP would not start it (its
  // OnlyShowIn and NotShowIn, as GLib reads them); "" when it would.
  std::string WhyNotInThisDesktop() const;

  void SetString(const std::string& key, const std::string& value);
  void SetValue(const std::string& key, const std::string& raw);
  void SetBool(const std::string& key, bool value);
  // Every occurrence of the key goes (a repeated one too).
  void Remove(const std::string& key);

  // The whole file as GLib writes it.
  std::string Text() const;

 private:
  void* file_;  // GLib's GKeyFile, through posix::Gio
};

// One argument of an Exec value: quoted by the entry rules where needed,
// '%' doubled, then escaped as a string value.
std::string ExecArgument(const std::string& arg);

// The autostart entry that starts program (a set-up's link). extra_keys,
// "Key=raw value" lines, are carried over from an adopted entry.
std::string AutostartText(const std::string& name, const std::string& program, bool hidden = false,
                          const std::vector<std::string>& extra_keys = {});

// The keys a desktop's settings dialog writes to switch an autostart entry
// off and on: the user's switch, never an edit of the entry.
extern const char* const kSwitchKeys[4];
// Whether two entries' texts say the same but for such a switch and for
// how a dialog writes a file back (blank lines, comments, key order): each
// group's other keys and their values, as GLib reads them, are equal.
// Texts that are no entry are the same only byte for byte.
bool SameButSwitches(const std::string& a, const std::string& b);

// Whether an entry's text is hidden as GLib reads it.
bool IsHidden(const std::string& text);
// text with every Hidden key removed, and Hidden=true added when hidden.
std::string WithHidden(const std::string& text, bool hidden);

// What keeps an entry from starting at log-in, as the runners read it
// (Hidden in any spelling GLib takes for true, X-GNOME-Autostart-enabled
// false), each as the key=value that does; empty when none.
std::vector<std::string> OffSwitches(const EntryFile& f);

// Why the entry at path would not start, by the very checks the program
// makes before it starts an entry (the one judge of that, shared with the
// program), read without blocking; "" when it would start.
std::string WhyEntryWillNotStart(const std::string& path);

}  // namespace setup
