/*
 * Turns the settings' list of launch conditions into checked Condition values, and those values
 * back into text for settings, captions and diagnostics. ParseConditions splits the list, finds
 * each word in the table built from kinds.def, and sends a name through the check its rule calls
 * for. ConditionText goes the other way, escaping names so that a second parse gives the same
 * condition. The table is constant and nothing else is shared, so the functions can be called in
 * any order.
 */
#include "core/conditions/LaunchConditions.h"

#include <cstdio>

#include "base/text.h"

namespace launch {
namespace {


// A line feed is not a separator, which is why Escaped tests for it apart. A character added here
// is escaped in names too, since Escaped asks this function.
bool Separator(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == ','; }

#ifdef _WIN32
// On Windows a backslash is the path's own separator: names are taken as
// written, and a path with blanks or commas cannot be named.
std::string Unescaped(const std::string& s) { return s; }
std::string Escaped(const std::string& s) { return s; }
#else
bool OctalDigit(char c) { return c >= '0' && c <= '7'; }

// What a condition names, as written: octal escapes decoded.
std::string Unescaped(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Three digits must follow the backslash, the first at most 3, so the value fits one byte:
    // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash that starts no such escape is
    // kept as it is.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] <= '3' && OctalDigit(s[i + 1]) && OctalDigit(s[i + 2]) &&
        OctalDigit(s[i + 3])) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// What a condition names, written so that the list reads back the same.
std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Unsigned, so that bytes of UTF-8 text from 0x80 up do not compare as negative, below 0x20,
    // and get escaped.
    const unsigned char u = static_cast<unsigned char>(c);
    // The backslash is escaped as well: a name that really holds the four characters \040 is
    // written \134040, and does not come back as a blank.
    if (Separator(c) || c == '\\' || c == '\n' || u < 0x20 || u == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out;
}
#endif

}  // namespace

const ConditionWord kConditionWords[kConditionKinds] = {
#define KIND(kind, ...) {ConditionKind::kind, __VA_ARGS__},
#include "core/conditions/kinds.def"
};

// Puts name in place of the first "%s" only. The name is not scanned or used as a format, so a
// percent sign in it stays plain text.
std::string Filled(const char* pattern, const std::string& name) {
  const std::string p = pattern;
  const std::size_t at = p.find("%s");
  return at == std::string::npos ? p : p.substr(0, at) + name + p.substr(at + 2);
}

const ConditionWord& WordsOf(ConditionKind kind) {
  // The table is in the enum's order: both are made from kinds.def.
  return kConditionWords[static_cast<int>(kind)];
}

// Returns why the name is refused, or "" when it is accepted. ParseConditions passes the decoded
// name, so the 255 bytes are counted without escapes.
std::string SetUpNameFault(const std::string& name) {
  if (name.empty()) return "a set-up's name is needed after \"after:\"";
  if (name.size() > 255) return "a set-up's name is at most 255 bytes";
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/') return "\"" + name + "\" cannot be a set-up's name";
  if (name == "." || name == "..") return "\"" + name + "\" cannot be a set-up's name";
  return "";
}

std::string BusNameFault(const std::string& name) {
  // The bus's rules for a well-known name: two or more elements of letters,
  // digits, "_" and "-", none starting with a digit, at most 255 bytes.
  if (name.empty()) return "a bus name is needed after \"bus:\"";
  if (name[0] == ':') return "a unique name (\":1.42\") is given to one connection, never owned later";
  if (name.size() > 255) return "a bus name is at most 255 characters long";
  std::size_t elements = 0;
  // Runs while at equals the size too, so that a trailing dot is caught: in "a.b." the last round
  // has at = end = 4, an empty element.
  for (std::size_t at = 0; at <= name.size();) {
    std::size_t end = name.find('.', at);
    if (end == std::string::npos) end = name.size();
    if (end == at) return "a bus name has no empty element";
    for (std::size_t i = at; i < end; ++i) {
      const char c = name[i];
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
      const bool digit = c >= '0' && c <= '9';
      if (!letter && !digit) return "a bus name holds only letters, digits, \"_\", \"-\" and dots";
      if (digit && i == at) return "no element of a bus name starts with a digit";
    }
    ++elements;
    at = end + 1;
  }
  if (elements < 2) return "a bus name has at least two elements, as in org.example.Name";
  return "";
}

// Returns the path in one normal form, so that two spellings of it compare equal. On a fault it
// sets why and returns ""; on success why is left alone, so the caller must pass it empty.
std::string MountPath(const std::string& written, std::string& why) {
  const std::string path = Unescaped(written);
  if (path.empty()) {
    why = "a path is needed after \"mount:\"";
    return "";
  }
  // The settings reader keeps a value's first kMaxValueChars characters:
  // a longer path would be read back cut short, another path.
  if (written.size() + sizeof "mount:" - 1 >= kMaxValueChars) {
    // The length is that of the escaped form, as it stands in the file. A value of exactly
    // kMaxValueChars is refused too, since one cut short has that same length.
    why = "the path is longer than a settings value holds (" + std::to_string(kMaxValueChars) +
          " characters, mount: included)";
    return "";
  }
#ifdef _WIN32
  // A drive ("E:", "E:\\Backup") or a share ("\\\\server\\share"), with
  // its separators as Windows writes them and no trailing one but a root's.
  std::string p = path;
  // Done before the tests below, which look for backslashes only.
  for (char& c : p)
    if (c == '/') c = '\\';
  // "E:" and "E:\Backup" pass; "E:Backup" does not, as Windows takes it relative to the current
  // folder of that drive.
  const bool drive = p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
                     (p.size() == 2 || p[2] == '\\');
  const bool share = p.size() > 2 && p[0] == '\\' && p[1] == '\\';
  if (!drive && !share) {
    why = "the path must be a drive (E:) or a full path on one (E:\\Backup), or a share (\\\\server\\share)";
    return "";
  }
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  // One case for the drive letter, so that "e:" and "E:" count as the same condition.
  if (drive) p[0] = static_cast<char>(p[0] >= 'a' ? p[0] - 'a' + 'A' : p[0]);
  return p;
#else
  if (path[0] != '/') {
    why = "the path must be absolute (start with /)";
    return "";
  }
  // The escape \000 decodes to a NUL, and a C call given the path would stop there.
  if (path.find('\0') != std::string::npos) {
    why = "a path holds no NUL byte";
    return "";
  }
  // Worked out on the text alone, with no look at the disk, so symbolic links are not followed:
  // "/mnt//usb/./x/.." becomes "/mnt/usb".
  std::vector<std::string> parts;
  for (std::size_t at = 1; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (part == "..") {
      // At the root there is nothing to drop, so "/../mnt" is "/mnt".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
#endif
}

// Keeps the accepted conditions in the order written. A bad word is reported and skipped without
// ending the parse; rejected may be null when the caller wants no reports.
std::vector<Condition> ParseConditions(const std::string& text, std::vector<RejectedWord>* rejected) {
  std::vector<Condition> out;
  auto reject = [&](const std::string& word, const std::string& why) {
    if (rejected) rejected->push_back({word, why});
  };
  for (std::size_t at = 0;;) {
    while (at < text.size() && Separator(text[at])) ++at;
    if (at >= text.size()) break;
    std::size_t end = at;
    while (end < text.size() && !Separator(text[end])) ++end;
    const std::string word = text.substr(at, end - at);
    at = end;
    // Only the first colon splits the word, so a name may hold more of them, as "mount:E:\Backup"
    // does.
    const std::size_t colon = word.find(':');
    const std::string head = word.substr(0, colon);
    const ConditionWord* found = nullptr;
    // The colon must agree with the table: a kind that takes a name is not matched without one,
    // nor a plain kind with one.
    for (const ConditionWord& w : kConditionWords)
      if (text::SameNoCase(head, w.word) && w.named() == (colon != std::string::npos)) found = &w;
    if (!found) {
      // An empty reason marks an unknown word; RejectedText words its message by that.
      reject(word, "");
      continue;
    }
    Condition c{found->kind, ""};
    if (found->named()) {
      std::string why;
      const std::string name = word.substr(colon + 1);
      switch (found->name) {
        case NameRule::NoName: break;
        case NameRule::BusName:
          why = BusNameFault(name);
          c.name = name;
          break;
        case NameRule::SetUpName:
          // Decoded before the check, so that a slash written as \057 is refused like a plain one.
          c.name = Unescaped(name);  // a name's blanks written as \040
          why = SetUpNameFault(c.name);
          break;
        case NameRule::Path: c.name = MountPath(name, why); break;
      }
      if (!why.empty()) {
        reject(word, why);
        continue;
      }
    }
    // Compared after names are decoded and paths normalised. A repeat is dropped without a report,
    // and before the limit is tested, so it draws no complaint when the list is full.
    bool seen = false;
    for (const Condition& o : out) seen = seen || o == c;
    if (seen) continue;
    if (out.size() >= kMaxConditions) {
      reject(word, "more than " + std::to_string(kMaxConditions) + " conditions are not watched");
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::string RejectedText(const RejectedWord& r) {
  if (r.why.empty()) return "unknown condition \"" + r.word + "\" ignored";
  return "\"" + r.word + "\" ignored: " + r.why;
}

// Uses the table's spelling of the word, whatever letter case the settings had.
std::string ConditionText(const Condition& c) {
  const ConditionWord& w = WordsOf(c.kind);
  return w.named() ? std::string(w.word) + ":" + Escaped(c.name) : w.word;
}

std::string ConditionList(const std::vector<Condition>& conditions, const std::string& sep) {
  std::string out;
  for (const Condition& c : conditions) out += (out.empty() ? "" : sep) + ConditionText(c);
  return out;
}

// Names go in decoded here, for people to read; ConditionText is the form that can be parsed
// again.
std::string MissingList(const std::vector<Condition>& conditions) {
  std::string out;
  for (const Condition& c : conditions)
    out += (out.empty() ? "" : " or ") + Filled(WordsOf(c.kind).missing, c.name);
  return out;
}

std::string WaitingList(const std::vector<Condition>& conditions) {
  std::string out;
  for (const Condition& c : conditions)
    out += (out.empty() ? "" : ", ") + Filled(WordsOf(c.kind).waiting, c.name);
  return out;
}

std::string TraylessDesktop(const char* current_desktop) {
  if (!current_desktop) return "";
  // Desktops built on GNOME's parts that have a tray of their own.
  static constexpr const char* kWithTray[] = {"GNOME-Flashback", "Budgie", "Unity", "Pantheon", "Cinnamon",
                                              "X-Cinnamon", "MATE", "XFCE", "LXDE", "LXQt", "KDE"};
  // Only noted, not returned at once, because a later name may be a desktop with a tray:
  // "ubuntu:GNOME" gives "GNOME", but "GNOME:Budgie" gives "".
  bool gnome = false;
  const std::string names = current_desktop;
  for (std::size_t at = 0; at <= names.size();) {
    std::size_t end = names.find(':', at);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(at, end - at);
    for (const char* t : kWithTray)
      if (text::SameNoCase(name, t)) return "";
    if (text::SameNoCase(name, "GNOME")) gnome = true;
    at = end + 1;
  }
  return gnome ? "GNOME" : "";
}

// Offers captions from the most telling to the barest, for the label to fit one in its space.
// Wordings that come out the same are listed once.
std::vector<std::string> WaitingCaptions(const std::vector<Condition>& conditions) {
  std::vector<std::string> out;
  auto add = [&out](const std::string& words) {
    const std::string caption = words.empty() ? "Waiting...." : "Waiting for " + words + "....";
    for (const std::string& had : out)
      if (had == caption) return;
    out.push_back(caption);
  };
  if (!conditions.empty()) {
    add(WaitingList(conditions));
    add(ConditionList(conditions, ", "));
    std::string kinds;
    for (const Condition& c : conditions) kinds += std::string(kinds.empty() ? "" : ", ") + WordsOf(c.kind).kind_words;
    add(kinds);
    std::string words;  // the kinds' shortest words
    for (const Condition& c : conditions) words += (words.empty() ? "" : ", ") + std::string(WordsOf(c.kind).spelled);
    add(words);
    const std::size_t n = conditions.size();
    // With one condition these would read "and 0 more" and "1 conditions". With three they end in
    // "and 2 more" and "3 conditions".
    if (n > 1) {
      add(WordsOf(conditions[0].kind).kind_words + std::string(" and ") + std::to_string(n - 1) + " more");
      add(std::to_string(n) + " conditions");
    }
  }
  // Added even with no conditions, so the result is never empty.
  add("");
  return out;
}

std::string AcceptedWords(const std::string& sep) {
  std::string out;
  for (const ConditionWord& w : kConditionWords) {
    out += out.empty() ? "" : sep;
    out += w.word;
    if (w.named()) out += w.name == NameRule::Path ? ":PATH" : ":NAME";
  }
  return out;
}

}  // namespace launch
