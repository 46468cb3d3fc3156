// Reading an initialization (profile) file as the Windows profile functions
// read it, so that a file copied from Windows means the same here.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace ini {

// A settings file's bytes for one pass, in pieces, as the OS gives them.
class ProfileBytes {
 public:
  virtual ~ProfileBytes() = default;
  // Up to n bytes into buf; 0 at the end. Throws std::runtime_error when
  // the file cannot be read.
  virtual std::size_t Read(unsigned char* buf, std::size_t n) = 0;
};
// Opens path for one pass: nullptr when there is no file (or no regular
// file) there, which means the defaults; throws std::runtime_error when
// one is there but cannot be read.
using OpenProfileBytes = std::unique_ptr<ProfileBytes> (*)(const std::string& path);

// One settings file. It is read in a single pass when a section is first
// asked for, and what that pass kept answers every later question: an edit
// made meanwhile is not seen, and a huge file or line costs a fixed amount
// of memory (only the first matching section's keys are kept, each value
// only as far as the 2047-character cut needs).
//
// The rules: a byte-order mark selects UTF-16 (little or big endian; its
// text comes out as UTF-8) or is skipped (UTF-8); anything else is bytes,
// passed on unchanged. CR and LF end lines; the ASCII blanks and ^Z (0x1A)
// count as white space (a no-break space does not) and are trimmed around
// names and values. A
// line "[name]" opens a section (the name runs to the last ']'); names
// ignore ASCII case; the first matching section counts, and in it the first
// line with the key's name, "key=value" or a bare "key" (which has no value:
// the default). A value loses one pair of enclosing quotes and is cut to
// 2047 characters, as GetPrivateProfileString cuts it; a NUL ends it.
//
// The reading is the OS's (open, opened by the system's own calls); what
// the bytes mean is here, on the line model (ini_lines.h).
class ProfileFile {
 public:
  ProfileFile(std::string path, OpenProfileBytes open) : path_(std::move(path)), open_(open) {}

  // The value, or def when the file, section or key is absent. Throws
  // std::runtime_error when the file is there but cannot be read.
  std::string Get(const std::string& section, const std::string& key, const std::string& def);
  // Whether the file read was UTF-16 (its values came out as UTF-8).
  bool utf16() const { return utf16_; }

  struct Entry {
    bool has_value = false;
    std::u16string head;  // the trimmed value, as far as the cut needs
    std::size_t length = 0;  // of the whole trimmed value
    char16_t last = 0;       // its last character
  };
  struct Section {
    std::map<std::u16string, Entry> keys;  // by lower-case name; first line wins
    bool complete = true;               // false: more keys than were kept
  };

 private:
  Section Read(const std::u16string& section, const std::u16string* only_key);

  std::string path_;
  OpenProfileBytes open_;
  bool utf16_ = false;
  std::map<std::u16string, Section> sections_;  // by lower-case trimmed name
};

}  // namespace ini
