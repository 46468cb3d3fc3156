// Settings files that cannot be read, as only a POSIX system makes them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "unit/temp_dir.h"

namespace {

TEST(ProfileReader, FileThatCannotBeReadGivesTheDefault) {
  TempDir dir;
  mkdir((dir.path() + "/folder.ini").c_str(), 0755);
  symlink("loop.ini", (dir.path() + "/loop.ini").c_str());
  mkfifo((dir.path() + "/fifo.ini").c_str(), 0644);
  for (const char* name : {"missing.ini", "folder.ini", "loop.ini", "fifo.ini"})
    EXPECT_EQ(plat::ReadProfileString("Timer", "Delay", "DEF", dir.path() + "/" + name), "DEF") << name;
  EXPECT_EQ(plat::ReadProfileString("Timer", "Delay", "DEF", ""), "DEF");
}

}  // namespace
