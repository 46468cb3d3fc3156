// Reading autostart entries and the record an adoption leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "setup/adoption.h"
#include "setup/desktop_file.h"
#include "unit/temp_dir.h"

namespace {

TEST(DesktopFile, ReadsTheMainGroupByTheEntryRules) {
  TempDir dir;
  const std::string path = dir.Write(
      "a.desktop",
      "# comment first\r\n"
      "\r\n"
      "[Desktop Entry]\r\n"
      "Type = Application\r\n"
      "Name=Sync\\sit\\\\now\\n\r\n"
      "Name[pt_PT]=Sincronizar\r\n"
      "OnlyShowIn=GNOME;XFCE;\r\n"
      "Hidden=True\r\n"
      "Exec=sync %u\r\n"
      "Exec=second\r\n"
      "[Desktop Action x]\r\n"
      "Hidden=true\r\n");
  setup::DesktopFile f;
  std::string why;
  ASSERT_TRUE(setup::ReadDesktopFile(path, f, why)) << why;
  EXPECT_EQ(f.String("Type"), "Application");
  EXPECT_EQ(f.String("Name"), "Sync it\\now\n");
  EXPECT_EQ(f.Raw("Name"), "Sync\\sit\\\\now\\n");
  EXPECT_EQ(f.Raw("Name[pt_PT]"), "Sincronizar");
  EXPECT_EQ(f.Raw("OnlyShowIn"), "GNOME;XFCE;");
  EXPECT_EQ(f.Raw("Exec"), "sync %u");
  // "True" is not true, and a later group's keys are not the entry's.
  EXPECT_FALSE(f.Bool("Hidden"));
  ASSERT_TRUE(setup::ReadDesktopFile(dir.Write("b.desktop", "[Desktop Entry]\nHidden=1\n"), f, why));
  EXPECT_TRUE(f.Bool("Hidden"));
  ASSERT_TRUE(setup::ReadDesktopFile(path, f, why));
  EXPECT_FALSE(f.Has("NotShowIn"));

  for (const char* bad : {"", "Type=Application\n", "[Other]\n[Desktop Entry]\nType=Application\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(setup::ReadDesktopFile(dir.Write("bad.desktop", bad), f, why));
    EXPECT_NE(why.find("not a desktop entry"), std::string::npos);
  }
  EXPECT_FALSE(setup::ReadDesktopFile(dir.path() + "/missing.desktop", f, why));
}

TEST(Adoption, TheRecordReadsBackAndNeverPointsOutOfTheSetUp) {
  TempDir dir;
  setup::Adoption a;
  a.file_name = "org.example.Sync.desktop";
  a.moved = true;
  a.hid = false;
  dir.Write(setup::kAdoptionFile, setup::AdoptionText(a));
  setup::Adoption back;
  ASSERT_TRUE(setup::ReadAdoption(dir.path(), back));
  EXPECT_EQ(back.file_name, a.file_name);
  EXPECT_TRUE(back.moved);
  EXPECT_FALSE(back.hid);

  for (const char* entry : {"../escape.desktop", "a/b.desktop", "..", "", "Vornhale.ini", ".desktop"}) {
    SCOPED_TRACE(entry);
    a.file_name = entry;
    dir.Write(setup::kAdoptionFile, setup::AdoptionText(a));
    EXPECT_FALSE(setup::ReadAdoption(dir.path(), back));
  }
  std::filesystem::remove(dir.path() + "/" + setup::kAdoptionFile);
  EXPECT_FALSE(setup::ReadAdoption(dir.path(), back));
}

TEST(Adoption, OnlyItsOwnHidingEntryIsKnownAsOurs) {
  TempDir dir;
  const std::string ours = dir.Write("ours.desktop", setup::HidingEntryText("sync", "Sync"));
  EXPECT_TRUE(setup::IsOurHidingEntry(ours, "sync"));
  EXPECT_FALSE(setup::IsOurHidingEntry(ours, "other"));
  // The user un-hid it by hand: no longer ours to delete.
  const std::string edited = dir.Write("edited.desktop", "[Desktop Entry]\nType=Application\nName=Sync\n"
                                                         "Exec=true\nHidden=false\nX-Vornhale-Adopted-By=sync\n");
  EXPECT_FALSE(setup::IsOurHidingEntry(edited, "sync"));
}

}  // namespace
