#include "core/settings/profile.h"

#include <string>

#include "base/utf8.h"
#include "core/settings/ini_lines.h"

namespace ini {
namespace {

constexpr std::size_t kMaxValue = LineParser::kMaxValue;
// What one section may keep in all, so that a file of a million keys costs
// no more; a key not kept is looked for in a pass of its own.
constexpr std::size_t kMaxKept = 1 << 20;

std::u16string LowerTrimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  std::u16string u;
  for (std::size_t i = b; i < e; ++i) u.push_back(static_cast<unsigned char>(s[i]));
  return LowerAscii(u);
}

// The lines of the file as the line model parses them, kept only for the
// section asked for.
class Scanner {
 public:
  Scanner(const std::u16string& section, const std::u16string* only_key, ProfileFile::Section& out)
      : section_(section), only_key_(only_key), out_(out) {}

  // Returns false once the section has been left: nothing after it counts.
  bool Feed(char16_t c) {
    if (IsLineEnd(c)) {
      EndLine();
      return !done_;
    }
    line_.Add(c);
    return true;
  }

  void Finish() {
    if (!done_) EndLine();
  }

 private:
  void EndLine() {
    const LineParser::Line l = line_.End();
    if (l.kind == LineParser::Kind::Section) {
      // A new section: leaving the one we looked in ends the search.
      if (in_section_) done_ = true;
      in_section_ = !l.too_long && LowerAscii(l.name) == section_;
    } else if (l.kind == LineParser::Kind::Key) {
      Keep(l);
    }
  }

  void Keep(const LineParser::Line& l) {
    if (!in_section_ || l.too_long) return;
    std::u16string key = LowerAscii(l.name);
    if (only_key_ && key != *only_key_) return;
    if (out_.keys.count(key)) return;  // the first line with the name wins
    const std::size_t cost = (key.size() + l.head.size()) * 2 + 64;
    if (kept_ + cost > kMaxKept) {
      out_.complete = false;
      return;
    }
    kept_ += cost;
    ProfileFile::Entry& e = out_.keys[key];
    e.has_value = l.has_value;
    e.head = l.head;
    e.length = l.length;
    e.last = l.last;
  }

  const std::u16string& section_;
  const std::u16string* only_key_;
  ProfileFile::Section& out_;
  LineParser line_;
  bool in_section_ = false;
  bool done_ = false;
  std::size_t kept_ = 0;
};

}  // namespace

ProfileFile::Section ProfileFile::Read(const std::u16string& section, const std::u16string* only_key) {
  Section found;
  const std::unique_ptr<ProfileBytes> bytes = open_(path_);
  if (!bytes) return found;
  Scanner scan(section, only_key, found);
  Decoder decoder;
  unsigned char buf[64 * 1024];
  std::u16string units;
  bool going = true;
  while (going) {
    const std::size_t n = bytes->Read(buf, sizeof buf);
    units.clear();
    decoder.Feed(buf, n, n == 0, units);
    for (std::size_t i = 0; i < units.size() && going; ++i) going = scan.Feed(units[i]);
    if (n == 0) break;
  }
  utf16_ = decoder.encoding() == Encoding::Utf16Le || decoder.encoding() == Encoding::Utf16Be;
  if (going) scan.Finish();
  return found;
}

std::string ProfileFile::Get(const std::string& section_name, const std::string& key_name, const std::string& def) {
  const std::u16string section = LowerTrimmed(section_name), key = LowerTrimmed(key_name);
  auto s = sections_.find(section);
  if (s == sections_.end()) s = sections_.emplace(section, Read(section, nullptr)).first;
  const Section* found = &s->second;
  auto k = found->keys.find(key);
  Section alone;
  if (k == found->keys.end() && !found->complete) {
    // More keys than were kept: this one in a pass of its own.
    alone = Read(section, &key);
    found = &alone;
    k = found->keys.find(key);
  }
  if (k == found->keys.end() || !k->second.has_value) return def;

  // GetPrivateProfileString's copy: one pair of enclosing quotes goes, and
  // the buffer of 2048 holds 2047 characters; the closing quote is dropped
  // only when the text after the opening one fits in 2048.
  const Entry& e = k->second;
  std::u16string v;
  const char16_t first = e.head.empty() ? 0 : e.head[0];
  if (e.length >= 2 && (first == '"' || first == '\'') && e.last == first) {
    v = e.head.substr(1, kMaxValue);
    if (e.length - 1 <= kMaxValue + 1 && !v.empty()) v.pop_back();
  } else {
    v = e.head.substr(0, kMaxValue);
  }
  // Values are C strings to everything downstream.
  std::size_t nul = v.find(u'\0');
  if (nul != std::u16string::npos) v.resize(nul);
  if (utf16_) return text::Utf16ToUtf8(v);
  std::string bytes(v.size(), '\0');
  for (std::size_t i = 0; i < v.size(); ++i) bytes[i] = static_cast<char>(v[i]);
  return bytes;
}

}  // namespace ini
