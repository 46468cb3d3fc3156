// The settings file's line model, shared by the program's reader and
// vornhale-setup's editor: an edit in any encoding and with any line ends
// is read back by the reader with the change, in the file's own encoding,
// every other byte as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/LaunchSettings.h"
#include "base/utf8.h"
#include "core/settings/ini_lines.h"
#include "forms/IniFiles.h"
#include "unit/setup/setup_home.h"
#include "unit/temp_dir.h"

namespace {

enum class Enc { Ansi, Utf8, Utf8Bom, Utf16Le, Utf16Be };

// The file a Windows editor would save: lines (UTF-8 here) with the ends
// given, in the encoding given. Written independently of the model.
std::string FileOf(Enc e, const std::vector<std::pair<std::string, std::string>>& lines) {
  std::u16string units;
  for (const auto& [text, end] : lines) {
    const std::string line = text + end;
    if (e == Enc::Utf16Le || e == Enc::Utf16Be) {
      units += text::Utf8ToUtf16(line);
    } else {
      for (unsigned char c : line) units.push_back(c);
    }
  }
  std::string out;
  switch (e) {
    case Enc::Ansi:
    case Enc::Utf8:
      break;
    case Enc::Utf8Bom:
      out = "\xEF\xBB\xBF";
      break;
    case Enc::Utf16Le:
      out = "\xFF\xFE";
      break;
    case Enc::Utf16Be:
      out = "\xFE\xFF";
      break;
  }
  for (char16_t c : units) {
    if (e == Enc::Utf16Le) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    else if (e == Enc::Utf16Be) out += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    else out.push_back(static_cast<char>(c));
  }
  return out;
}

TEST(SettingsLines, EditsKeepTheEncodingAndTheLineEndsAndReadBack) {
  const struct {
    Enc enc;
    const char* name;
    const char* comment;  // a line of text beyond ASCII, as that encoding holds it
  } encodings[] = {
      {Enc::Ansi, "ANSI bytes", "; caf\xE9"},          // Windows-1252, not UTF-8
      {Enc::Utf8, "UTF-8", "; caf\xC3\xA9 \xE4\xB8\xAD"},
      {Enc::Utf8Bom, "UTF-8 with its mark", "; caf\xC3\xA9"},
      {Enc::Utf16Le, "UTF-16LE", "; caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {Enc::Utf16Be, "UTF-16BE", "; caf\xC3\xA9 \xE4\xB8\xAD"},
  };
  const struct {
    const char* name;
    std::vector<std::string> ends;  // of the six lines below, in order
  } endings[] = {
      {"LF", {"\n", "\n", "\n", "\n", "\n", "\n"}},
      {"CRLF", {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n"}},
      {"CR", {"\r", "\r", "\r", "\r", "\r", "\r"}},
      {"mixed", {"\r\n", "\n", "\r", "\r\n", "\n", "\r"}},
      {"none at the end", {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", ""}},
  };
  TempDir dir;
  for (const auto& e : encodings) {
    for (const auto& l : endings) {
      const std::string what = std::string(e.name) + ", " + l.name;
      const std::vector<std::string> text = {e.comment, "[Timer]", "Delay=4", "ApplicationEXE=/opt/x",
                                             "[Other]", "WaitFor=bus:x"};
      std::vector<std::pair<std::string, std::string>> before;
      for (std::size_t i = 0; i < text.size(); ++i) before.emplace_back(text[i], l.ends[i]);
      const std::string file = FileOf(e.enc, before);

      const std::string words = "tray,network", ceiling = "300";
      std::string after = launch::WithDelay(file, 9);
      after = launch::WithValue(after, launch::kWaitForKey, &words);
      after = launch::WithValue(after, launch::kMaxDelayKey, &ceiling);
      // New lines take the first end the file uses, each after the header.
      const std::string first_end = l.ends[0];
      auto expected = before;
      expected[2].first = "Delay=9";
      expected.insert(expected.begin() + 2, {"WaitFor=tray,network", first_end});
      expected.insert(expected.begin() + 2, {"MaxDelay=300", first_end});
      EXPECT_EQ(after, FileOf(e.enc, expected)) << what;

      const std::string path = dir.Write(launch::kFileName, after);
      const TIniFile ini(path);
      std::vector<std::string> complaints;
      const launch::Readiness r = launch::ReadReadiness(ini, launch::ReadDelay(ini), complaints);
      EXPECT_EQ(launch::ReadDelay(ini), 9) << what;
      EXPECT_EQ(launch::ConditionList(r.conditions, ","), "tray,network") << what;
      EXPECT_EQ(r.max_delay, 300) << what;
      EXPECT_EQ(launch::ReadTarget(ini, "/"), "/opt/x") << what;
      EXPECT_EQ(ini.ReadString("Other", "WaitFor", ""), "bus:x") << what;
      EXPECT_TRUE(complaints.empty()) << what;

      // Taken away again: the file as it was, but for its delay.
      std::string undone = launch::WithValue(after, launch::kWaitForKey, nullptr);
      undone = launch::WithValue(undone, launch::kMaxDelayKey, nullptr);
      before[2].first = "Delay=9";
      EXPECT_EQ(undone, FileOf(e.enc, before)) << what;
    }
  }
}

TEST(SettingsLines, DecodedAndEncodedBackByteForByte) {
  const std::string cases[] = {
      "",
      "\xFF\xFE",                                     // the mark alone
      std::string("\xFF\xFE[\0T\0]\0\r", 9),          // an odd last byte
      std::string("\xFE\xFF\xD8\x00\0=\0\n", 8),      // half a surrogate pair
      std::string("\x00\xff\xfe[\x01=\x02\n\x80\x81\r", 12),
      "\xEF\xBB\xBF[Timer]\r\r\n\n\rDelay=1",
      "\xEF\xBB",                                     // a mark's start only
  };
  for (const std::string& c : cases) EXPECT_EQ(ini::Encode(ini::Decode(c)), c) << testing::PrintToString(c);
}

TEST(SettingsLines, TheEditorSeesTheLinesTheReaderSees) {
  // Each as the reader takes it: the edit replaces the line that counts.
  const std::string nine = "9";
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"[Timer]\nDelay\nDelay=4\n", "[Timer]\nDelay=9\nDelay=4\n"},   // a bare key counts
      {"[Timer]\n\x1A Delay \x1A= 4\n", "[Timer]\nDelay=9\n"},        // ^Z is a blank
      {"[Ti]mer]\nDelay=4\n[Timer]\nDelay=4\n", "[Ti]mer]\nDelay=4\n[Timer]\nDelay=9\n"},  // the last ']'
      {"[Timer] junk\nDelay=4\n", "[Timer] junk\nDelay=9\n"},
      {"[Timer\nDelay=4\n", "[Timer\nDelay=4\n[Timer]\nDelay=9\n"},  // no header
      {"[Timer]\nA=1\n[Timer]\nDelay=4\n", "[Timer]\nDelay=9\nA=1\n[Timer]\nDelay=4\n"},  // the first section
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string after = launch::WithValue(c.before, launch::kDelayKey, &nine);
    EXPECT_EQ(after, c.after) << c.before;
    EXPECT_EQ(launch::ReadDelay(TIniFile(dir.Write("x.ini", after))), 9) << after;
  }
}

class SetOnUtf16 : public SetupHome {};

// The verb itself, on a set-up whose settings a Windows editor saved.
TEST_F(SetOnUtf16, SetChangesAUtf16FileInUtf16) {
  ASSERT_EQ(Verb(setup::Add, {"t", "5", "/bin/true"}), 0) << err_;
  const std::string settings = Files("t").settings;
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"; caf\xC3\xA9", "\r\n"}, {"[Timer]", "\r\n"}, {"Delay=5", "\r\n"}, {"ApplicationEXE=/bin/true", "\r\n"}};
  Write(settings, FileOf(Enc::Utf16Le, lines));
  setup::ReadinessOptions o;
  o.when = true;
  o.conditions = {{plat::ConditionKind::Tray, ""}};
  o.at_most = true;
  o.at_most_seconds = 200;
  c_.options.readiness = o;
  ASSERT_EQ(Verb(setup::Set, {"t", "8"}), 0) << err_;
  EXPECT_NE(out_.find("t: then waits for tray, at most 200 s"), std::string::npos) << out_;
  const std::string after = Read(settings);
  EXPECT_EQ(after, FileOf(Enc::Utf16Le, {lines[0], lines[1], {"MaxDelay=200", "\r\n"}, {"WaitFor=tray", "\r\n"},
                                         {"Delay=8", "\r\n"}, lines[3]}));
  const TIniFile ini(settings);
  std::vector<std::string> complaints;
  const launch::Readiness r = launch::ReadReadiness(ini, launch::ReadDelay(ini), complaints);
  EXPECT_EQ(launch::ReadDelay(ini), 8);
  EXPECT_EQ(launch::ConditionList(r.conditions, ","), "tray");
  EXPECT_EQ(r.max_delay, 200);
}

}  // namespace
