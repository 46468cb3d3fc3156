// The table of mounts read for one mount point: escaped names, optional
// fields, mounts on top of others.
#include <gtest/gtest.h>

#include "platform/readiness/mountinfo.h"

namespace {

const char kTable[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 0:35 / /media/My\\040Disk rw,nosuid master:7 shared:9 - vfat /dev/sdb1 rw,uid=1000\n"
    "41 22 0:36 / /mnt/share rw - cifs //nas/share rw\n"
    "42 41 0:37 / /mnt/share rw - tmpfs tmpfs rw\n"
    "43 22 0:38 / /mnt/back\\134slash rw - tmpfs none rw\n"
    "broken line\n";

TEST(MountInfo, FindsAMountPointAsTheKernelListsIt) {
  const struct {
    const char* path;
    bool found;
    const char* type;
    const char* source;
  } cases[] = {
      {"/", true, "ext4", "/dev/sda1"},
      {"/media/My Disk", true, "vfat", "/dev/sdb1"},
      {"/media/My\\040Disk", false, "", ""},  // written as the table writes it: not a path
      {"/mnt/share", true, "tmpfs", "tmpfs"},  // the one on top
      {"/mnt/back\\slash", true, "tmpfs", "none"},
      {"/mnt", false, "", ""},
      {"/media/My", false, "", ""},
  };
  for (const auto& c : cases) {
    readiness::MountEntry e;
    EXPECT_EQ(readiness::FindMount(kTable, c.path, e), c.found) << c.path;
    if (!c.found) continue;
    EXPECT_EQ(e.type, c.type) << c.path;
    EXPECT_EQ(e.source, c.source) << c.path;
  }
  readiness::MountEntry e;
  EXPECT_FALSE(readiness::FindMount("", "/", e));
  EXPECT_EQ(readiness::MountField("a\\011b\\012c\\0"), "a\tb\nc\\0");
}

}  // namespace
