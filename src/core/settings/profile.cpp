#include "core/settings/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/platform.h"
#include "platform/posix/fd.h"
#include "platform/posix/read_file.h"

namespace posix {
namespace {

constexpr std::size_t kMaxValue = 2047;
// Names longer than this (blanks around them aside) are kept no further:
// they cannot equal a name anybody asks for.
constexpr std::size_t kMaxName = 1024;
// What one section may keep in all, so that a file of a million keys costs
// no more; a key not kept is looked for in a pass of its own.
constexpr std::size_t kMaxKept = 1 << 20;

// White space to the profile reader, whatever the file's encoding: the
// ASCII blanks and ^Z (0x1A, the old end-of-file mark).
bool IsBlank(char16_t c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ' || c == 0x1A;
}

// Names compare without regard to ASCII case.
std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c - 'A' + 'a');
  return s;
}

std::u16string LowerTrimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  std::u16string u;
  for (std::size_t i = b; i < e; ++i) u.push_back(static_cast<unsigned char>(s[i]));
  return LowerAscii(u);
}

// A name as it is read: blanks before it are skipped and blanks after it
// are only counted, so that padding costs nothing and the kept part is the
// trimmed name.
class Name {
 public:
  void Clear() {
    text_.clear();
    pending_ = 0;
    overflow_ = false;
  }
  void Add(char16_t c, bool blank) {
    if (blank) {
      if (!text_.empty()) ++pending_;
      return;
    }
    if (text_.size() + pending_ + 1 > kMaxName) {
      overflow_ = true;
      return;
    }
    text_.append(pending_, u' ');  // which blank it was cannot matter to a match
    pending_ = 0;
    text_.push_back(c);
  }
  std::size_t size() const { return text_.size(); }  // without the blanks after it
  bool overflow() const { return overflow_; }
  const std::u16string& text() const { return text_; }

 private:
  std::u16string text_;
  std::size_t pending_ = 0;
  bool overflow_ = false;
};

class Scanner {
 public:
  Scanner(const std::u16string& section, const std::u16string* only_key, ProfileFile::Section& out)
      : section_(section), only_key_(only_key), out_(out) {}

  // Returns false once the section has been left: nothing after it counts.
  bool Feed(char16_t c) {
    if (c == '\n' || c == '\r') {
      EndLine();
      return !done_;
    }
    const bool blank = IsBlank(c);
    switch (state_) {
      case State::Lead:
        if (blank) return true;
        if (c == '[') {
          state_ = State::Header;
          name_.Clear();
          close_at_ = kNone;
          close_late_ = false;
        } else {
          state_ = State::Key;
          name_.Clear();
          name_.Add(c, false);
        }
        return true;
      case State::Header:
        // The name runs to the last ']' on the line; the blanks before a
        // ']' are no part of it, however many.
        if (c == ']') {
          if (name_.overflow()) close_late_ = true;
          else close_at_ = name_.size();
        }
        name_.Add(c, c != ']' && blank);
        return true;
      case State::Key:
        if (c == '=') {
          state_ = State::ValueLead;
          value_.clear();
          length_ = seen_ = 0;
          last_ = 0;
        } else {
          name_.Add(c, blank);
        }
        return true;
      case State::ValueLead:
        if (blank) return true;
        state_ = State::Value;
        [[fallthrough]];
      case State::Value:
        if (value_.size() < kMaxValue + 2) value_.push_back(c);
        ++seen_;
        if (!blank) {
          length_ = seen_;
          last_ = c;
        }
        return true;
    }
    return true;
  }

  void Finish() {
    if (!done_) EndLine();
  }

 private:
  enum class State { Lead, Header, Key, ValueLead, Value };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void EndLine() {
    switch (state_) {
      case State::Lead:
        break;
      case State::Header:
        if (close_at_ != kNone || close_late_) {
          // A new section: leaving the one we looked in ends the search.
          if (in_section_) done_ = true;
          in_section_ = !close_late_ && LowerAscii(name_.text().substr(0, close_at_)) == section_;
        }
        // Without ']' the line is a key line whose name starts with '[',
        // which nobody asks for.
        break;
      case State::Key:  // a bare name: the key is there, without a value
        Keep(false);
        break;
      case State::ValueLead:
      case State::Value:
        Keep(true);
        break;
    }
    state_ = State::Lead;
  }

  void Keep(bool has_value) {
    if (!in_section_ || name_.overflow()) return;
    std::u16string key = LowerAscii(name_.text());
    if (only_key_ && key != *only_key_) return;
    if (out_.keys.count(key)) return;  // the first line with the name wins
    if (!has_value) {
      value_.clear();
      length_ = 0;
    }
    const std::size_t cost = (key.size() + value_.size()) * 2 + 64;
    if (kept_ + cost > kMaxKept) {
      out_.complete = false;
      return;
    }
    kept_ += cost;
    ProfileFile::Entry& e = out_.keys[key];
    e.has_value = has_value;
    e.head = value_.substr(0, length_);
    e.length = length_;
    e.last = last_;
  }

  const std::u16string& section_;
  const std::u16string* only_key_;
  ProfileFile::Section& out_;
  State state_ = State::Lead;
  Name name_;
  std::size_t close_at_ = kNone;
  bool close_late_ = false;
  std::u16string value_;
  std::size_t length_ = 0, seen_ = 0;
  char16_t last_ = 0;
  bool in_section_ = false;
  bool done_ = false;
  std::size_t kept_ = 0;
};

std::runtime_error CannotRead(const std::string& path, int err) {
  return std::runtime_error("Cannot read the settings file \"" + path + "\": " + std::strerror(err));
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Text from a UTF-16 file goes on as UTF-8, what names and arguments are
// here; a half of a pair that lost its other half becomes U+FFFD.
std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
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
  enum class Encoding { Unknown, Bytes, Utf16Le, Utf16Be } encoding = Encoding::Unknown;
  unsigned char buf[64 * 1024];
  std::size_t carry = 0;  // bytes kept over from the last read: a mark's start, half a UTF-16 unit
  bool going = true;
  while (going) {
    const ssize_t n = ReadSome(fd.fd, buf + carry, sizeof buf - carry);
    if (n < 0) throw CannotRead(path_, errno);
    const std::size_t len = carry + static_cast<std::size_t>(n);
    const bool end = n == 0;
    std::size_t i = 0;
    if (encoding == Encoding::Unknown) {
      if (len < 3 && !end) {
        carry = len;
        continue;
      }
      if (len >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF) {
        encoding = Encoding::Bytes;
        i = 3;
      } else if (len >= 2 && buf[0] == 0xFF && buf[1] == 0xFE) {
        encoding = Encoding::Utf16Le;
        i = 2;
      } else if (len >= 2 && buf[0] == 0xFE && buf[1] == 0xFF) {
        encoding = Encoding::Utf16Be;
        i = 2;
      } else {
        encoding = Encoding::Bytes;
      }
      utf16_ = encoding != Encoding::Bytes;
    }
    carry = 0;
    if (encoding == Encoding::Bytes) {
      for (; i < len && going; ++i) going = scan.Feed(buf[i]);
    } else {
      for (; i + 1 < len && going; i += 2)
        going = scan.Feed(encoding == Encoding::Utf16Le ? static_cast<char16_t>(buf[i] | buf[i + 1] << 8)
                                                        : static_cast<char16_t>(buf[i] << 8 | buf[i + 1]));
      if (going && i < len) {  // half a unit: the rest comes with the next read, or never
        buf[0] = buf[i];
        carry = 1;
      }
    }
    if (end) break;
  }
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
  if (utf16_) return ToUtf8(v);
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
