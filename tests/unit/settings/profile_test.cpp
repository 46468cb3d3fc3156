/*
 * Checks which value TIniFile::ReadString picks out of INI text and when it falls back to the
 * caller's default. The first test walks a table of small files: each row's bytes go to disk, a
 * new reader looks up one key, and the answer is compared with the row's. The second test builds
 * long values in code and pins where they are cut, with and without quotes. A new parsing rule
 * usually needs just a new table row.
 */
#include <gtest/gtest.h>

#include "forms/IniFiles.h"
#include "unit/temp_dir.h"

namespace {

struct Case {
  const char* what;
  // A std::string rather than a C string, because some rows hold NUL bytes that belong to the
  // file.
  std::string file;
  const char* section;
  const char* key;
  const char* expected;  // "<default>" stands for the default
};

// An ASCII text as Notepad saves it "Unicode": UTF-16LE with its mark.
std::string Utf16Le(const char* text) {
  std::string out = "\xff\xfe";
  // The braces make a two-character string, the letter and then a zero byte; parentheses would ask
  // for a run of NULs instead. This is right for ASCII only, as a multi-byte character would be
  // split into several units.
  for (const char* p = text; *p; ++p) out += std::string{*p, '\0'};
  return out;
}

// Rows with a NUL inside pass an explicit length, since a std::string made from a bare literal
// stops at the first NUL.
const Case kCases[] = {
    {"plain", "[Timer]\nDelay=10\n", "Timer", "Delay", "10"},
    {"names ignore case", "[tImEr]\ndElAy=10\n", "Timer", "Delay", "10"},
    {"blanks around names and values", "  [ Timer ]  \n \t Delay \t = \t 10 \t\n", "Timer", "Delay", "10"},
    {"blanks inside a value stay", "[Timer]\nParams= a  b \n", "Timer", "Params", "a  b"},
    {"comment lines", "[Timer]\n;Delay=5\n  ; Delay=7\nDelay=6\n", "Timer", "Delay", "6"},
    {"first key wins", "[Timer]\nDelay=1\nDelay=2\n", "Timer", "Delay", "1"},
    {"first section wins", "[Timer]\nA=1\n[Timer]\nDelay=2\n", "Timer", "Delay", "<default>"},
    {"key of another section", "[Other]\nDelay=9\n[Timer]\nX=1\n", "Timer", "Delay", "<default>"},
    {"section ends at the next", "[Timer]\n[Other]\nDelay=9\n", "Timer", "Delay", "<default>"},
    {"empty value is not the default", "[Timer]\nApplicationEXE=\n", "Timer", "ApplicationEXE", ""},
    {"blank value is empty", "[Timer]\nApplicationEXE=   \n", "Timer", "ApplicationEXE", ""},
    {"line without '=' is no key", "[Timer]\nDelay\n", "Timer", "Delay", "<default>"},
    {"absent section", "[Other]\nDelay=1\n", "Timer", "Delay", "<default>"},
    {"absent key", "[Timer]\nDelays=1\n", "Timer", "Delay", "<default>"},
    {"empty file", "", "Timer", "Delay", "<default>"},
    {"CRLF", "[Timer]\r\nDelay=10\r\n", "Timer", "Delay", "10"},
    {"CR alone", "[Timer]\rDelay=10\rParams=x\r", "Timer", "Delay", "10"},
    {"no final line end", "[Timer]\nDelay=10", "Timer", "Delay", "10"},
    {"UTF-8 byte-order mark", "\xEF\xBB\xBF[Timer]\nDelay=3\n", "Timer", "Delay", "3"},
    {"enclosing quotes go", "[Timer]\nParams=\"a b\"\n", "Timer", "Params", "a b"},
    {"single quotes too", "[Timer]\nParams='a b'\n", "Timer", "Params", "a b"},
    {"only one pair goes", "[Timer]\nParams=\"a\" \"b\"\n", "Timer", "Params", "a\" \"b"},
    {"unmatched quote stays", "[Timer]\nParams=\"a b\n", "Timer", "Params", "\"a b"},
    {"'=' in a value", "[Timer]\nParams=a=b\n", "Timer", "Params", "a=b"},
    {"header without ']' is no header", "[Timer]\nA=1\n[Other\nDelay=5\n", "Timer", "Delay", "5"},
    {"name runs to the last ']'", "[Ti]mer]\nDelay=5\n", "Ti]mer", "Delay", "5"},
    {"text after ']' is ignored", "[Timer] junk\nDelay=5\n", "Timer", "Delay", "5"},
    {"value ends at NUL", std::string("[Timer]\nDelay=1\0 2\n", 18), "Timer", "Delay", "1"},
    {"binary junk", std::string("\x00\xff\xfe[\x01=\x02\n\x80\x81", 11), "Timer", "Delay", "<default>"},
    // As Windows programs write them.
    {"UTF-16 with its mark", Utf16Le("[Timer]\r\nParams=utf16\r\n"), "Timer", "Params", "utf16"},
    {"^Z after a value is a blank", "[Timer]\nParams=ctrlz\x1a", "Timer", "Params", "ctrlz"},
    {"^Z before a header", "\x1a[timer]\nDelay=5", "Timer", "Delay", "5"},
    {"^Z after a name", "[Timer]\nDelay\x1a=5", "Timer", "Delay", "5"},
    {"a name padded past any limit", "[" + std::string(1100, ' ') + "Timer" + std::string(1100, ' ') + "]\nParams=padded",
     "Timer", "Params", "padded"},
    {"a bare name first is the key without a value", "[Timer]\nParams\nParams=after", "Timer", "Params", "<default>"},
};

TEST(ProfileReader, FollowsTheProfileRules) {
  TempDir dir;
  for (const Case& c : kCases) {
    std::string path = dir.Write("Vornhale.ini", c.file);
    // No row expects the text DEF itself, so getting it proves the fallback, and an empty value
    // stays distinct from a missing key.
    std::string expected = std::string(c.expected) == "<default>" ? "DEF" : c.expected;
    EXPECT_EQ(TIniFile(path).ReadString(c.section, c.key, "DEF"), expected) << c.what;
  }
}

TEST(ProfileReader, CutsLongValuesTo2047Characters) {
  TempDir dir;
  std::string value(5000, 'v');
  // Index 2046 is the 2047th character, the last one kept, so a cut one place off or taken from
  // the wrong end is noticed.
  value[2046] = 'L';
  std::string path = dir.Write("Vornhale.ini", "[Timer]\nParams=" + value + "\nDelay=2\n");
  std::string got = TIniFile(path).ReadString("Timer", "Params", "");
  // Must stop the test on failure, because back() on an empty string is undefined.
  ASSERT_EQ(got.size(), 2047u);
  EXPECT_EQ(got.back(), 'L');
  // A long line does not hide the lines after it.
  EXPECT_EQ(TIniFile(path).ReadString("Timer", "Delay", ""), "2");
  // Quotes around a long value go before the cut.
  path = dir.Write("Vornhale.ini", "[Timer]\nParams=\"" + value + "\"\n");
  EXPECT_EQ(TIniFile(path).ReadString("Timer", "Params", ""), value.substr(0, 2047));
  // Exactly at the cut the closing quote still counts, and takes a character.
  path = dir.Write("Vornhale.ini", "[Timer]\nParams=\"" + std::string(2047, 'a') + "\"\n");
  // The quotes hold exactly 2047 characters, yet 2046 come back. Simply removing the quotes and
  // then cutting would return all 2047 and fail here, though it would pass the 5000-character case
  // above.
  EXPECT_EQ(TIniFile(path).ReadString("Timer", "Params", ""), std::string(2046, 'a'));
}

}  // namespace
