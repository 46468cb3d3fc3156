// Reads one value from an initialization (profile) file with the Windows
// rules: section and key names are case-insensitive and trimmed, the first
// matching section and the first matching key in it win, a value is trimmed,
// loses one pair of enclosing quotes and is cut to 2047 characters. Lines
// starting with ';' are comments; CR, LF and CRLF all end a line.
//
// The file is streamed: a huge file or a huge line costs a fixed amount of
// memory, and the scan stops as soon as the answer is known.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/platform.h"

namespace {

constexpr std::size_t kMaxValue = 2047;
// Names longer than this cannot equal the ones we look for.
constexpr std::size_t kMaxName = 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && IsBlank(s.back())) s.pop_back();
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return TrimRight(s.substr(b));
}

class ProfileScanner {
 public:
  ProfileScanner(const std::string& section, const std::string& key)
      // Names are compared trimmed, as the file's own are.
      : section_(Trim(section)), key_(Trim(key)) {}

  // Feeds bytes; returns false once the answer is known.
  bool Feed(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      char c = p[i];
      if (c == '\n' || c == '\r') {
        EndLine();
        if (done_) return false;
        continue;
      }
      Char(c);
    }
    return true;
  }

  void Finish() {
    if (!done_) EndLine();
  }

  bool found() const { return found_; }
  const std::string& value() const { return value_; }

 private:
  enum class State { Lead, Comment, Section, Key, ValueLead, Value };

  void Char(char c) {
    switch (state_) {
      case State::Lead:
        if (IsBlank(c)) return;
        if (c == ';') {
          state_ = State::Comment;
        } else if (c == '[') {
          state_ = State::Section;
          name_.clear();
          name_overflow_ = false;
          close_at_ = std::string::npos;
        } else {
          state_ = State::Key;
          name_.clear();
          name_overflow_ = false;
          KeyChar(c);
        }
        return;
      case State::Comment:
        return;
      case State::Section:
        // The name runs to the last ']' on the line.
        if (c == ']') {
          if (!name_overflow_) close_at_ = name_.size();
          else close_seen_late_ = true;
        }
        Append(name_, c);
        return;
      case State::Key:
        KeyChar(c);
        return;
      case State::ValueLead:
        if (IsBlank(c)) return;
        state_ = State::Value;
        [[fallthrough]];
      case State::Value:
        if (value_.size() <= kMaxValue + 1) value_.push_back(c);
        if (!IsBlank(c)) {
          last_ = c;
          trimmed_len_ = seen_ + 1;
        }
        ++seen_;
        return;
    }
  }

  void KeyChar(char c) {
    if (c == '=') {
      state_ = State::ValueLead;
      value_.clear();
      seen_ = trimmed_len_ = 0;
      return;
    }
    Append(name_, c);
  }

  void Append(std::string& s, char c) {
    if (s.size() < kMaxName) s.push_back(c);
    else name_overflow_ = true;
  }

  void EndLine() {
    switch (state_) {
      case State::Lead:
      case State::Comment:
        break;
      case State::Section:
        if (close_at_ != std::string::npos || close_seen_late_) {
          // A new section: leaving the one we looked in ends the search.
          if (in_section_) done_ = true;
          in_section_ = !close_seen_late_ && SameName(Trim(name_.substr(0, close_at_)), section_);
        }
        // Without ']' the line is no header, and no key we could look for.
        close_seen_late_ = false;
        break;
      case State::Key:
        break;  // a line without '=' is no key, as for the Windows reader
      case State::ValueLead:
      case State::Value:
        if (in_section_ && !name_overflow_ && SameName(TrimRight(name_), key_)) {
          FinishValue();
          found_ = done_ = true;
        }
        break;
    }
    state_ = State::Lead;
  }

  void FinishValue() {
    std::size_t len = trimmed_len_;
    std::string v = value_.substr(0, std::min(len, value_.size()));
    // One pair of matching quotes around the whole value is dropped.
    if (len >= 2 && (v[0] == '"' || v[0] == '\'') && last_ == v[0]) {
      v.erase(0, 1);
      --len;
      if (len - 1 <= v.size()) v.resize(len - 1);
    }
    if (v.size() > kMaxValue) v.resize(kMaxValue);
    // Values are C strings to everything downstream.
    std::size_t nul = v.find('\0');
    if (nul != std::string::npos) v.resize(nul);
    value_ = v;
  }

  std::string section_, key_;
  State state_ = State::Lead;
  std::string name_;
  bool name_overflow_ = false;
  std::size_t close_at_ = std::string::npos;
  bool close_seen_late_ = false;
  std::string value_;
  std::size_t seen_ = 0, trimmed_len_ = 0;
  char last_ = 0;
  bool in_section_ = false;
  bool found_ = false;
  bool done_ = false;
};

std::runtime_error CannotRead(const std::string& path, int err) {
  return std::runtime_error("Cannot read the settings file \"" + path + "\": " + std::strerror(err));
}

}  // namespace

namespace plat {

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& def, const std::string& path) {
  // O_NONBLOCK so that a FIFO in the file's place cannot hang us.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // Only a file that is not there (or a loop in its place) means the
    // defaults; one that is there but cannot be read must not.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return def;
    throw CannotRead(path, errno);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return def;
  }
  ProfileScanner scan(section, key);
  char buf[64 * 1024];
  bool first = true;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      throw CannotRead(path, err);
    }
    if (n == 0) {
      scan.Finish();
      break;
    }
    const char* p = buf;
    std::size_t len = static_cast<std::size_t>(n);
    if (first && len >= 3 && static_cast<unsigned char>(p[0]) == 0xEF &&
        static_cast<unsigned char>(p[1]) == 0xBB && static_cast<unsigned char>(p[2]) == 0xBF) {
      p += 3;
      len -= 3;
    }
    first = false;
    if (!scan.Feed(p, len)) break;
  }
  close(fd);
  return scan.found() ? scan.value() : def;
}

}  // namespace plat
