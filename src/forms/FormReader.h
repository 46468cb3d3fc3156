// Reads the text form of a window description:
//
//   object Form1: TForm1
//     Caption = 'Text'
//     Font.Style = [fsBold]
//     object Label1: TLabel
//       Left = 140
//     end
//   end
//
// Values are integers (decimal or $hex), strings ('...' with '' for a quote
// and #nn for a character code, joined with +), identifiers and sets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DfmValue {
  enum class Kind { Integer, String, Identifier, Set };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  std::string text;              // String or Identifier
  std::vector<std::string> set;  // Set
  int line = 0;

  // Typed reads: each throws EReadError naming the line on a value of
  // another kind.
  int AsInt() const;
  std::string AsString() const;
  std::string AsIdent() const;
  bool AsBool() const;
};

struct DfmProperty {
  std::string name;
  DfmValue value;
};

struct DfmObject {
  std::string name;
  std::string className;
  int line = 0;
  std::vector<DfmProperty> properties;
  std::vector<DfmObject> children;
};

// Throws EReadError ("line N: ...") on malformed text.
DfmObject ParseDfm(std::string_view text);
