// The settings file as lines, by the Windows profile rules: the one model
// the program's reader (profile.cpp) and vornhale-setup's editor
// (LaunchSettings' WithValue) share, so that what one writes is what the
// other reads, in the file's own encoding and line ends.
//
// A byte-order mark selects UTF-16 (little or big endian) or is skipped
// (UTF-8); anything else is bytes, each byte one unit. CR and LF end lines
// (CR LF is one end). The ASCII blanks and ^Z (0x1A) count as white space
// and are trimmed around names and values. A line "[name]" opens a section
// (the name runs to the last ']'); "key=value" or a bare "key" is a key;
// names ignore ASCII case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ini {

enum class Encoding { Bytes, Utf8Bom, Utf16Le, Utf16Be };

bool IsBlank(char16_t c);
inline bool IsLineEnd(char16_t c) { return c == '\n' || c == '\r'; }
std::u16string LowerAscii(std::u16string s);

// Bytes to units as they come, in pieces of any size: the mark's start or
// half a UTF-16 unit waits for the next piece.
class Decoder {
 public:
  // Appends the units of [p, p + n) to out; end: nothing follows.
  void Feed(const unsigned char* p, std::size_t n, bool end, std::u16string& out);
  Encoding encoding() const { return encoding_; }
  // What could not be a unit at the end: the odd last byte of UTF-16 text.
  const std::string& left() const { return held_; }

 private:
  bool decided_ = false;
  Encoding encoding_ = Encoding::Bytes;
  std::string held_;
};

// What one line means, fed unit by unit (no line end), so that a line of
// any length costs a fixed amount: only kMaxName units of a name and
// kMaxValue + 2 of a value are kept.
class LineParser {
 public:
  static constexpr std::size_t kMaxName = 1024;  // longer names match nothing anybody asks for
  static constexpr std::size_t kMaxValue = 2047;  // GetPrivateProfileString's cut

  enum class Kind { Other, Section, Key };
  struct Line {
    Kind kind = Kind::Other;
    std::u16string name;  // trimmed, original case; a section's up to its last ']'
    bool too_long = false;  // the name ran past kMaxName: it matches nothing
    bool has_value = false;  // a key with '='; a bare key has none
    std::u16string head;     // the trimmed value, as far as the cut needs
    std::size_t length = 0;  // of the whole trimmed value
    char16_t last = 0;       // its last unit
  };

  void Add(char16_t c);
  // The line fed since the last End; the parser is then ready for the next.
  Line End();

 private:
  enum class State { Lead, Header, Key, ValueLead, Value };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  void AddToName(char16_t c, bool blank);

  State state_ = State::Lead;
  std::u16string name_;
  std::size_t pending_ = 0;  // blanks after the name so far, added only if more follows
  bool overflow_ = false;
  std::size_t close_at_ = kNone;
  bool close_late_ = false;
  std::u16string value_;
  std::size_t length_ = 0, seen_ = 0;
  char16_t last_ = 0;
};

// A whole file, for an edit: every line with its own end, so that lines
// not changed are written back byte for byte.
struct Document {
  struct Line {
    std::u16string text;
    std::u16string end;  // "\n", "\r\n", "\r", or "" (the last line, unended)
  };
  Encoding encoding = Encoding::Bytes;
  std::vector<Line> lines;
  std::string left;  // an odd last byte of UTF-16 text, kept as it was

  // The end a new line gets: the first one the file uses, else LF.
  std::u16string NewLineEnd() const;
  // Text given as this program holds it (UTF-8, or the bytes themselves in
  // a file of bytes) as units of this file, and back.
  std::u16string Units(std::string_view text) const;
  std::string Text(std::u16string_view units) const;
};

Document Decode(std::string_view bytes);
std::string Encode(const Document& d);

}  // namespace ini
