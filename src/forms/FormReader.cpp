/*
 * Turns the text of a window description into a tree of DfmObject by recursive descent. ParseDfm
 * runs one Parser over the text: Document reads the root, and Object calls itself for nested
 * objects and Value for property values, all moving one shared position and line counter. A syntax
 * error throws with the line reached, so a caller never gets a partial tree. Each value keeps its
 * kind and line, which the typed reads check and report when a property is applied.
 */
#include "forms/FormReader.h"

#include <cctype>

#include "forms/SysUtils.h"

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  DfmObject Document() {
    DfmObject root = Object();
    Skip();
    if (pos_ < s_.size()) Fail("text after the last 'end'");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw ReadErrorAt(line_, what);
  }

  // Passes over blanks and // comments. It is the one place that counts lines, so a comment stops
  // before its newline and leaves it to the next round.
  void Skip() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // The cast matters: isalpha and isalnum are undefined for negative values, which a plain char
  // above 127 may have.
  static bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  std::string Ident(bool dotted = false) {
    Skip();
    if (pos_ >= s_.size() || !IdentStart(s_[pos_])) Fail("a name was expected");
    std::size_t start = pos_;
    while (pos_ < s_.size() && (IdentChar(s_[pos_]) || (dotted && s_[pos_] == '.'))) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  void Expect(char c) {
    Skip();
    if (pos_ >= s_.size() || s_[pos_] != c) Fail(std::string("'") + c + "' was expected");
    ++pos_;
  }

  // Only a is lowered, so b must be given in lower case.
  static bool SameWord(const std::string& a, const char* b) {
    std::size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
  }

  DfmObject Object() {
    Skip();
    DfmObject obj;
    obj.line = line_;
    if (!SameWord(Ident(), "object")) Fail("'object' was expected");
    obj.name = Ident();
    Expect(':');
    obj.className = Ident();
    for (;;) {
      Skip();
      if (pos_ >= s_.size()) Fail("'end' of " + obj.name + " is missing");
      // The word read next decides what follows. For a nested object the position goes back,
      // because Object reads its own keyword; a property therefore can't be called end or object.
      std::size_t save = pos_;
      int save_line = line_;
      std::string word = Ident(true);
      if (SameWord(word, "end")) return obj;
      if (SameWord(word, "object")) {
        pos_ = save;
        line_ = save_line;
        obj.children.push_back(Object());
        continue;
      }
      DfmProperty prop;
      prop.name = word;
      Expect('=');
      prop.value = Value();
      obj.properties.push_back(std::move(prop));
    }
  }

  DfmValue Value() {
    Skip();
    DfmValue v;
    // Taken after the blanks, so that a later complaint about the value names the line it stands
    // on.
    v.line = line_;
    if (pos_ >= s_.size()) Fail("a value was expected");
    char c = s_[pos_];
    if (c == '\'' || c == '#') {
      v.kind = DfmValue::Kind::String;
      v.text = String();
    } else if (c == '-' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
      v.kind = DfmValue::Kind::Integer;
      // Takes the whole run of letters and digits, so that 12abc is judged as one number, not
      // split into 12 and a name.
      std::size_t start = pos_;
      if (c == '-') ++pos_;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '$')) ++pos_;
      std::int32_t n;
      if (!TryStrToInt(s_.substr(start, pos_ - start), n)) Fail("not an integer: " + std::string(s_.substr(start, pos_ - start)));
      v.integer = n;
    } else if (c == '[') {
      v.kind = DfmValue::Kind::Set;
      ++pos_;
      Skip();
      // The empty set is handled first because the loop demands a name each time round; for the
      // same reason [a,] fails.
      if (pos_ < s_.size() && s_[pos_] == ']') {
        ++pos_;
      } else {
        for (;;) {
          v.set.push_back(Ident());
          Skip();
          if (pos_ < s_.size() && s_[pos_] == ',') {
            ++pos_;
            continue;
          }
          Expect(']');
          break;
        }
      }
    } else if (IdentStart(c)) {
      v.kind = DfmValue::Kind::Identifier;
      v.text = Ident();
    } else {
      Fail(std::string("unexpected '") + c + "'");
    }
    return v;
  }

  // 'abc'#13'def' + 'ghi'
  std::string String() {
    std::string out;
    for (;;) {
      Skip();
      if (pos_ < s_.size() && s_[pos_] == '\'') {
        ++pos_;
        for (;;) {
          if (pos_ >= s_.size() || s_[pos_] == '\n') Fail("unterminated string");
          char c = s_[pos_++];
          if (c == '\'') {
            // Two quotes in a row stand for one and the string goes on: 'it''s' gives it's.
            if (pos_ < s_.size() && s_[pos_] == '\'') {
              out.push_back('\'');
              ++pos_;
              continue;
            }
            break;
          }
          out.push_back(c);
        }
      } else if (pos_ < s_.size() && s_[pos_] == '#') {
        ++pos_;
        std::size_t start = pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        std::int32_t code;
        // The order counts: code is compared only once TryStrToInt has set it. The limit is 255
        // because the code becomes a single byte.
        if (start == pos_ || !TryStrToInt(s_.substr(start, pos_ - start), code) || code > 255)
          Fail("bad character code");
        out.push_back(static_cast<char>(code));
      } else {
        Fail("a string was expected");
      }
      // Joined parts follow directly, or after a '+'.
      if (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '#')) continue;
      // Looks past blanks and line ends for a '+', so 'ab' + 'cd' gives abcd even over two lines.
      // Without one, position and line return to the end of the string.
      std::size_t save = pos_;
      int save_line = line_;
      Skip();
      if (pos_ < s_.size() && s_[pos_] == '+') {
        ++pos_;
        continue;
      }
      pos_ = save;
      line_ = save_line;
      return out;
    }
  }

  // A view, not a copy: the text must outlive the parser, while the finished tree holds strings of
  // its own.
  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

[[noreturn]] void WrongKind(const DfmValue& v, const char* want) {
  throw ReadErrorAt(v.line, std::string(want) + " was expected");
}

}  // namespace

int DfmValue::AsInt() const {
  if (kind != Kind::Integer) WrongKind(*this, "an integer");
  return static_cast<int>(integer);
}

std::string DfmValue::AsString() const {
  if (kind != Kind::String) WrongKind(*this, "a string");
  return text;
}

std::string DfmValue::AsIdent() const {
  if (kind != Kind::Identifier) WrongKind(*this, "a name");
  return text;
}

// Matches the exact spelling, unlike the keywords object and end, which are read in either case.
bool DfmValue::AsBool() const {
  if (kind == Kind::Identifier && text == "True") return true;
  if (kind == Kind::Identifier && text == "False") return false;
  WrongKind(*this, "True or False");
}

DfmObject ParseDfm(std::string_view text) { return Parser(text).Document(); }
