// Settings files that are there but cannot be read, as only Windows makes
// them, against the real file services.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "forms/IniFiles.h"
#include "unit/temp_dir.h"

namespace {

TEST(ProfileReaderWin32, AbsentFileOrFolderGivesTheDefault) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "\\folder.ini");
  for (const std::string& path : {dir.path() + "\\missing.ini", dir.path() + "\\no such folder\\Vornhale.ini",
                                  dir.path() + "\\folder.ini", std::string()})
    EXPECT_EQ(TIniFile(path).ReadString("Timer", "Delay", "DEF"), "DEF") << path;
}

TEST(ProfileReaderWin32, LockedFileThrowsWithTheReason) {
  TempDir dir;
  std::string path = dir.Write("Vornhale.ini", "[Timer]\nDelay=7\n");
  // Opened by someone who shares it with nobody, as an editor or a backup
  // program may.
  HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  {
    TIniFile ini(path);
    try {
      ini.ReadString("Timer", "Delay", "DEF");
      ADD_FAILURE() << "a locked file gave a value";
    } catch (const std::runtime_error& e) {
      std::string prefix = "Cannot read the settings file \"" + path + "\": ";
      std::string what = e.what();
      ASSERT_EQ(what.compare(0, prefix.size(), prefix), 0) << what;
      std::string reason = what.substr(prefix.size());
      EXPECT_FALSE(reason.empty());
      EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << "one line: " << reason;
      EXPECT_NE(reason.back(), '.') << "the error box adds the full stop";
    }
    // Every later question gets the same answer, not a default.
    EXPECT_THROW(ini.ReadInteger("Timer", "Delay", 4), std::runtime_error);
  }
  CloseHandle(lock);
  EXPECT_EQ(TIniFile(path).ReadInteger("Timer", "Delay", 4), 7);
}

}  // namespace
