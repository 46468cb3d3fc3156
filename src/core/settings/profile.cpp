#include "core/settings/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/utf8.h"
#include "core/settings/ini_lines.h"
#include "platform/platform.h"
#include "platform/posix/fd.h"
#include "platform/posix/read_file.h"

namespace posix {
namespace {

constexpr std::size_t kMaxValue = ini::LineParser::kMaxValue;
// What one section may keep in all, so that a file of a million keys costs
// no more; a key not kept is looked for in a pass of its own.
constexpr std::size_t kMaxKept = 1 << 20;

std::u16string LowerTrimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && ini::IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && ini::IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  std::u16string u;
  for (std::size_t i = b; i < e; ++i) u.push_back(static_cast<unsigned char>(s[i]));
  return ini::LowerAscii(u);
}

// The lines of the file as the line model parses them, kept only for the
// section asked for.
class Scanner {
 public:
  Scanner(const std::u16string& section, const std::u16string* only_key, ProfileFile::Section& out)
      : section_(section), only_key_(only_key), out_(out) {}

  // Returns false once the section has been left: nothing after it counts.
  bool Feed(char16_t c) {
    if (ini::IsLineEnd(c)) {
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
    const ini::LineParser::Line l = line_.End();
    if (l.kind == ini::LineParser::Kind::Section) {
      // A new section: leaving the one we looked in ends the search.
      if (in_section_) done_ = true;
      in_section_ = !l.too_long && ini::LowerAscii(l.name) == section_;
    } else if (l.kind == ini::LineParser::Kind::Key) {
      Keep(l);
    }
  }

  void Keep(const ini::LineParser::Line& l) {
    if (!in_section_ || l.too_long) return;
    std::u16string key = ini::LowerAscii(l.name);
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
  ini::LineParser line_;
  bool in_section_ = false;
  bool done_ = false;
  std::size_t kept_ = 0;
};

std::runtime_error CannotRead(const std::string& path, int err) {
  return std::runtime_error("Cannot read the settings file \"" + path + "\": " + std::strerror(err));
}

}  // namespace

ProfileFile::Section ProfileFile::Read(const std::u16string& section, const std::u16string* only_key) {
  Section found;
  // O_NONBLOCK so that a FIFO in the file's place cannot hang us.
  const Fd fd(open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.ok()) {
    // Only a file that is not there (or a loop in its place) means the
    // defaults; one that is there but cannot be read must not.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return found;
    throw CannotRead(path_, errno);
  }
  struct stat st;
  if (fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return found;
  Scanner scan(section, only_key, found);
  ini::Decoder decoder;
  unsigned char buf[64 * 1024];
  std::u16string units;
  bool going = true;
  while (going) {
    const ssize_t n = ReadSome(fd.fd, buf, sizeof buf);
    if (n < 0) throw CannotRead(path_, errno);
    units.clear();
    decoder.Feed(buf, static_cast<std::size_t>(n), n == 0, units);
    for (std::size_t i = 0; i < units.size() && going; ++i) going = scan.Feed(units[i]);
    if (n == 0) break;
  }
  utf16_ = decoder.encoding() == ini::Encoding::Utf16Le || decoder.encoding() == ini::Encoding::Utf16Be;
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

}  // namespace posix

namespace plat {

ProfileId OpenProfile(const std::string& path) { return reinterpret_cast<ProfileId>(new posix::ProfileFile(path)); }

std::string ReadProfileString(ProfileId profile, const std::string& section, const std::string& key,
                              const std::string& def) {
  return reinterpret_cast<posix::ProfileFile*>(profile)->Get(section, key, def);
}

void CloseProfile(ProfileId profile) { delete reinterpret_cast<posix::ProfileFile*>(profile); }

}  // namespace plat
