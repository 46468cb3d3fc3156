#include <gtest/gtest.h>

#include "forms/SysUtils.h"

TEST(ExtractFilePath, KeepsTheFolderWithItsSeparator) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
#ifdef _WIN32
      {"C:\\Program Files\\Vornhale\\Vornhale.exe", "C:\\Program Files\\Vornhale\\"},
      {"C:Vornhale.exe", "C:"},
      {"\\\\server\\share\\Vornhale.exe", "\\\\server\\share\\"},
      {"C:\\a/b", "C:\\"},  // only the backslash and the colon separate
      {"Vornhale.exe", ""},
      {"", ""},
#else
      {"/opt/vornhale/vornhale", "/opt/vornhale/"},
      {"/vornhale", "/"},
      {"vornhale", ""},
      {"", ""},
      {"/a b/ç/x", "/a b/ç/"},
      {"dir/", "dir/"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
#ifndef _WIN32
  std::string deep(5000, 'd');
  EXPECT_EQ(ExtractFilePath("/" + deep + "/vornhale"), "/" + deep + "/");
#endif
}

TEST(ErrorBoxText, AddsAFullStopUnlessTheMessageEndsInOneOrBelow) {
  const struct {
    const char* message;
    const char* text;
  } cases[] = {
      {"Not enough timers available", "Not enough timers available."},
      {"Done.", "Done."},
      {"", ""},
      {"Why?", "Why?."},       // '?' sorts after '.'
      {"Hmm,", "Hmm,"},        // ',' sorts before '.'
      {"Space ", "Space "},
      {"Path/", "Path/."},
      {"caf\xe9", "caf\xe9."},  // an 8-bit character sorts after '.'
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.text) << c.message;
}

TEST(MulDiv, RoundsHalfAwayFromZero) {
  EXPECT_EQ(MulDiv(-11, 144, 96), -17);
  EXPECT_EQ(MulDiv(11, 144, 96), 17);
  EXPECT_EQ(MulDiv(262, 20, 13), 403);
  EXPECT_EQ(MulDiv(223, 20, 13), 343);
  EXPECT_EQ(MulDiv(5, 1, 2), 3);
  EXPECT_EQ(MulDiv(-5, 1, 2), -3);
  EXPECT_EQ(MulDiv(262, 13, 13), 262);
}
