// Settings files that cannot be read, as only a POSIX system makes them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "forms/IniFiles.h"
#include "unit/temp_dir.h"

namespace {

TEST(ProfileReader, FileThatCannotBeReadGivesTheDefault) {
  TempDir dir;
  mkdir((dir.path() + "/folder.ini").c_str(), 0755);
  symlink("loop.ini", (dir.path() + "/loop.ini").c_str());
  mkfifo((dir.path() + "/fifo.ini").c_str(), 0644);
  for (const char* name : {"missing.ini", "folder.ini", "loop.ini", "fifo.ini"})
    EXPECT_EQ(TIniFile(dir.path() + "/" + name).ReadString("Timer", "Delay", "DEF"), "DEF") << name;
  EXPECT_EQ(TIniFile("").ReadString("Timer", "Delay", "DEF"), "DEF");
}

TEST(ProfileReader, ReadsTheFileOnceAndKeepsWhatItRead) {
  TempDir dir;
  std::string path = dir.Write("Vornhale.ini", "[Timer]\nDelay=1\nParams=old\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Timer", "Delay", ""), "1");
  dir.Write("Vornhale.ini", "[Timer]\nDelay=2\nParams=new\n");
  // No mix of old and new: what the one pass saw answers.
  EXPECT_EQ(ini.ReadString("Timer", "Params", ""), "old");
  EXPECT_EQ(TIniFile(path).ReadString("Timer", "Params", ""), "new");
}

TEST(ProfileReader, MoreKeysThanAreKeptStillFindsTheRest) {
  TempDir dir;
  std::string text = "[Timer]\n";
  for (int i = 0; i < 100000; ++i) text += "Filler" + std::to_string(i) + "=x\n";
  std::string path = dir.Write("Vornhale.ini", text + "Params=found\nFiller7=late\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Timer", "Filler7", ""), "x");
  EXPECT_EQ(ini.ReadString("Timer", "Params", ""), "found");
  EXPECT_EQ(ini.ReadString("Timer", "Filler99999", ""), "x");
}

TEST(ProfileReader, Utf16TextComesOutAsUtf8) {
  TempDir dir;
  const std::u16string text = u"[Timer]\r\nApplicationEXE=/opt/caf\u00e9 \u4e2d\U0001F600\r\n";
  for (bool little : {true, false}) {
    std::string bytes = little ? "\xff\xfe" : "\xfe\xff";
    for (char16_t c : text) {
      char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
      bytes += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    std::string path = dir.Write("Vornhale.ini", bytes);
    EXPECT_EQ(TIniFile(path).ReadString("Timer", "ApplicationEXE", ""), "/opt/caf\xc3\xa9 \xe4\xb8\xad\xf0\x9f\x98\x80")
        << (little ? "little" : "big") << " endian";
  }
}

}  // namespace
