// Desktop entries read as GLib reads them, and the verbs run in-process in
// a private home: adopt, list, remove, enable and check, with the failures
// a session meets when something else changes the files.
#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "LaunchSettings.h"
#include "setup/adoption.h"
#include "setup/entry_file.h"
#include "setup/setup_state.h"
#include "setup/verbs.h"
#include "unit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Each row's keys are appended to a common head and judged twice: `OffSwitches` against the table,
// and `Bool("Hidden")` against GLib itself. The head ends inside `[Desktop Entry]`, so the keys
// belong to that group unless a row opens another one.
TEST(EntryFile, ReadsHiddenAndSwitchedOffAsGlibDoes) {
  TempDir dir;
  // `Exec` has to name a program that exists, because GLib returns null for an entry whose program
  // it cannot find, and the null check below would then stop the test.
  const char* head = "[Desktop Entry]\nType=Application\nName=A\nExec=true\n";
  const struct {
    const char* keys;
    bool off;
  } cases[] = {
      {"Hidden=true\n", true},
      {"Hidden=true \n", true},  // a trailing blank
      {"Hidden = 1\n", true},
      {"Hidden=True\n", false},  // not a boolean GLib takes
      {"Hidden=false\nHidden=true\n", true},  // the last of a repeated key
      {"Hidden=true\nHidden=false\n", false},
      {"[Desktop Entry]\nHidden=true\n", true},  // a repeated group is one
      {"X-GNOME-Autostart-enabled=0\n", true},
      {"X-GNOME-Autostart-enabled= false\n", true},
      {"X-GNOME-Autostart-enabled=true\n", false},
      {"[Desktop Action a]\nHidden=true\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string path = dir.Write("a.desktop", std::string(head) + c.keys);
    setup::EntryFile f;
    ASSERT_TRUE(f.Read(path).ok());
    // An empty list means nothing holds the entry off. The list covers both switches, so
    // `X-GNOME-Autostart-enabled=0` counts as off here although `Hidden` is not set.
    EXPECT_EQ(!setup::OffSwitches(f).empty(), c.off);
    // GLib's own verdict on Hidden, as a session asks it.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
    ASSERT_NE(info, nullptr);
    // Compared with GLib and not with `c.off`, since GLib's call answers for `Hidden` alone. The
    // cast turns its integer `gboolean` into a `bool`.
    EXPECT_EQ(f.Bool("Hidden"), static_cast<bool>(g_desktop_app_info_get_is_hidden(info)));
    g_object_unref(info);
  }
  setup::EntryFile f;
  // Two texts the parser must turn down: a line that is neither group, key nor comment, and a key
  // that comes before any group header.
  EXPECT_FALSE(f.Parse("[Desktop Entry]\nExec=true\njunk line\n").ok());
  EXPECT_FALSE(f.Parse("Type=Application\n").ok());
}

// `Hidden` stands twice in the main group and once in an action's group. `Remove` has to take both
// of the first and leave the last.
TEST(EntryFile, EditsKeepCommentsTranslationsAndOtherGroups) {
  setup::EntryFile f;
  ASSERT_TRUE(f.Parse("# made by hand\n[Desktop Entry]\nName=Sync\nName[pt]=Sincronizar\nHidden=1\nHidden=true\n"
                      "[Desktop Action x]\nHidden=true\n").ok());
  f.Remove("Hidden");
  const std::string text = f.Text();
  for (const char* kept : {"# made by hand", "Name[pt]=Sincronizar", "[Desktop Action x]\nHidden=true"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
  // The text is parsed again because a plain search for `Hidden` would still find the action
  // group's line. `Has` looks at the main group, and would be true if one of the two duplicates
  // had stayed.
  setup::EntryFile back;
  ASSERT_TRUE(back.Parse(text).ok());
  EXPECT_FALSE(back.Has("Hidden")) << text;
}

TEST(EntryFile, AnEntryOverOneMebibyteIsNotRead) {
  TempDir dir;
  const std::string path = dir.path() + "/big.desktop";
  {
    // The inner block closes the stream, so the bytes are flushed before `Read` opens the file.
    std::ofstream out(path);
    out << "[Desktop Entry]\nType=Application\nExec=true\n";
    // The padding alone is as long as the limit, so with the lines around it the file is over the
    // limit whatever the constant's value.
    out << "X-Pad=" << std::string(setup::kMaxEntryBytes, 'x') << "\n";
  }
  setup::EntryFile f;
  const setup::Status s = f.Read(path);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.text.find("larger than 1 MiB"), std::string::npos) << s.text;
}

TEST(Adoption, TheRecordReadsBackAndNeverPointsOutOfTheSetUp) {
  TempDir dir;
  setup::Adoption a;
  a.file_name = "org.example.Sync.desktop";
  a.moved = true;
  a.hid = false;
  // Each carried line has an `=` of its own, and the second has spaces too; both must come back
  // whole and in this order.
  a.carried = {"OnlyShowIn=GNOME;", "AutostartCondition=GSettings org.example sync"};
  dir.Write(setup::kAdoptionFile, setup::AdoptionText(a));
  setup::Adoption back;
  ASSERT_TRUE(setup::ReadAdoption(dir.path(), back));
  EXPECT_EQ(back.file_name, a.file_name);
  EXPECT_TRUE(back.moved);
  EXPECT_FALSE(back.hid);
  EXPECT_EQ(back.carried, a.carried);

  // Names that climb out, name a subfolder, are empty, lack the `.desktop` ending or are nothing
  // but that ending. `AdoptionText` is given them as they are, so it is the reading side that has
  // to refuse them.
  for (const char* entry : {"../escape.desktop", "a/b.desktop", "..", "", "Vornhale.ini", ".desktop"}) {
    SCOPED_TRACE(entry);
    a.file_name = entry;
    dir.Write(setup::kAdoptionFile, setup::AdoptionText(a));
    EXPECT_FALSE(setup::ReadAdoption(dir.path(), back));
  }
  // With no record on disk the answer is false as well, so callers see a missing record and a
  // refused one alike.
  std::filesystem::remove(dir.path() + "/" + setup::kAdoptionFile);
  EXPECT_FALSE(setup::ReadAdoption(dir.path(), back));
}

TEST(Adoption, OnlyItsOwnHidingEntryIsKnownAsOurs) {
  TempDir dir;
  const std::string ours = dir.Write("ours.desktop", setup::HidingEntryText("sync", "Sync"));
  EXPECT_TRUE(setup::IsOurHidingEntry(ours, "sync"));
  // The entry is tied to one set-up's name: the same file, asked about under another name, is not
  // that set-up's to delete.
  EXPECT_FALSE(setup::IsOurHidingEntry(ours, "other"));
  // The user un-hid it by hand: no longer ours to delete.
  std::string text = setup::HidingEntryText("sync", "Sync");
  // 11 is the length of `Hidden=true`. Should the generated text ever lose that line, `find` gives
  // `npos` and `replace` throws, so the test fails instead of passing on an unedited entry.
  text.replace(text.find("Hidden=true"), 11, "Hidden=false");
  EXPECT_FALSE(setup::IsOurHidingEntry(dir.Write("edited.desktop", text), "sync"));
}

// A private home with a system autostart folder, and the verbs run on it.
class Verbs : public ::testing::Test {
 public:
  // Both folders lie under the temporary directory and the context's paths are built from them, so
  // the verbs work on this home and not on that of whoever runs the tests.
  void SetUp() override {
    home_ = t_.path() + "/home";
    system_ = t_.path() + "/xdg";
    fs::create_directories(home_ + "/.config/autostart");
    fs::create_directories(system_ + "/autostart");
    chmod(t_.path().c_str(), 0755);
    c_.paths = setup::Paths::UnderHome(home_, {system_});
    c_.self = VORNHALE_SETUP_FILE;
  }
  // The temporary stream closes at the end of its statement, so the file is complete on return.
  // The path is handed back so that a call can be nested in another. The parent folder must exist
  // already: a failed open goes unreported.
  std::string Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string User(const std::string& file) { return home_ + "/.config/autostart/" + file; }
  std::string System(const std::string& file) { return system_ + "/autostart/" + file; }
  // Every file of the home and the system folder: mode, bytes or link target.
  std::map<std::string, std::string> Tree() {
    std::map<std::string, std::string> out;
    // Only these two trees are in the snapshot. What lies under the home's `.local` is not
    // compared.
    for (const std::string& top : {home_ + "/.config", system_})
      for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st;
        // `lstat` describes a link itself, not what it points to. The mode holds the file type
        // too, so a link replaced by a regular file with the same content still shows as a change.
        lstat(it->path().c_str(), &st);
        std::string body = std::to_string(st.st_mode) + ":";
        if (S_ISLNK(st.st_mode)) body += fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode)) body += (std::ostringstream() << std::ifstream(it->path()).rdbuf()).str();
        // Times and owners are left out: a file written again with the same mode and bytes counts
        // as unchanged.
        out[it->path().string()] = body;
      }
    return out;
  }
  int Verb(int (*verb)(const setup::Context&, const setup::Args&), const setup::Args& args) {
    // Each capture ends with its `GetCaptured` call, and gtest allows one per stream at a time, so
    // calls to `Verb` cannot be nested. `err_` and `out_` hold the output of the latest call only.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = verb(c_, args);
    err_ = testing::internal::GetCapturedStderr();
    out_ = testing::internal::GetCapturedStdout();
    return code;
  }
  std::vector<std::string> Faults(const std::string& name) { return setup::Inspect(c_.paths, name).adoption_faults; }

  // Ends with a newline inside the main group, so a test can append further keys to it. The
  // comment and the two conditions are there to be lost: a faulty adoption would drop them from
  // its own entry or from the restored one.
  static constexpr const char* kEntry =
      "[Desktop Entry]\nType=Application\nName=Sync\n# a comment\nExec=true started-by-entry\n"
      "OnlyShowIn=GNOME;XFCE;\nX-GNOME-AutostartCondition=GSettings org.example.sync enabled\n";
  TempDir t_;
  std::string home_, system_, err_, out_;
  setup::Context c_;
};

// Each refusal must give exit code 2, name the key or program at fault, and leave both folders as
// they were.
TEST_F(Verbs, AdoptRefusesWhatNeverStartedOrMustNotWait) {
  const struct {
    const char* extra;
    const char* says;
  } cases[] = {
      {"Hidden=true \n", "is hidden (Hidden=true "},
      {"Hidden=false\nHidden=1\n", "is hidden (Hidden=1"},
      {"[Desktop Entry]\nHidden=true\n", "is hidden"},
      {"X-GNOME-Autostart-enabled=0\n", "switched off (X-GNOME-Autostart-enabled=0"},
      {"TryExec=/nonexistent/sync\n", "TryExec program \"/nonexistent/sync\" is missing"},
      {"X-GNOME-AutoRestart=true\n", "X-GNOME-AutoRestart=true"},
      {"X-GNOME-Autostart-Phase=Initialization\n", "Initialization phase"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    // Overwrites the entry of the row before, so each row is judged alone. An appended `Hidden` or
    // `TryExec` lands in the main group.
    Write(System("sync.desktop"), std::string(kEntry) + c.extra);
    // Taken after the entry is written, so the comparison sees only what `Adopt` itself did.
    const auto before = Tree();
    EXPECT_EQ(Verb(setup::Adopt, {"sync", "5"}), 2);
    EXPECT_NE(err_.find(c.says), std::string::npos) << err_;
    EXPECT_EQ(Tree(), before);
  }
  // A whole new text this time, because the missing program has to be the one in `Exec`, which
  // `kEntry` already sets to one that exists.
  Write(System("sync.desktop"), "[Desktop Entry]\nType=Application\nName=Sync\nExec=/nonexistent/sync\n");
  EXPECT_EQ(Verb(setup::Adopt, {"sync", "5"}), 2);
  EXPECT_NE(err_.find("Exec program \"/nonexistent/sync\" is missing"), std::string::npos) << err_;

  // The given name is only the start of the file's name. It must not be taken as a match, only
  // answered with a suggestion.
  Write(System("parcellite-startup.desktop"), kEntry);
  EXPECT_EQ(Verb(setup::Adopt, {"parcellite", "5"}), 2);
  EXPECT_NE(err_.find("did you mean parcellite-startup?"), std::string::npos) << err_;
}

// Adopts, checks that just one entry still starts the program, removes, and compares the trees.
// The rows vary where the original lies and whether it is a link, since each needs a different way
// back.
TEST_F(Verbs, AdoptThenRemoveLeavesEveryFileAsItWas) {
  const struct {
    const char* name;
    bool system, user, link;
  } cases[] = {
      {"a system entry", true, false, false},
      {"a user's own entry", false, true, false},
      {"a user's own entry over a system one", true, true, false},
      {"a user's link to an entry elsewhere", false, true, true},
      {"a user's link over a system entry", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the row before left. `fs::remove` accepts a missing file, and on a link it
    // deletes the link and not its target.
    fs::remove_all(home_ + "/.local");
    fs::remove(User("sync.desktop"));
    fs::remove(System("sync.desktop"));
    // The extra line makes the system entry differ from the user's, so a `Remove` that put the
    // wrong one back would show in the tree.
    if (c.system) Write(System("sync.desktop"), std::string(kEntry) + "Comment=system\n");
    if (c.link) {
      Write(t_.path() + "/elsewhere.desktop", kEntry);
      // Relative to the link's own folder, `home/.config/autostart`, so three steps up reach the
      // temporary directory. The tree records this target text, so the link has to come back as it
      // was, not as a copy of the file.
      fs::create_symlink("../../../elsewhere.desktop", User("sync.desktop"));
    } else if (c.user) {
      Write(User("sync.desktop"), kEntry);
    }
    const auto before = Tree();
    ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
    EXPECT_EQ(Faults("sync"), std::vector<std::string>());
    setup::EntryFile ours;
    ASSERT_TRUE(ours.Read(c_.paths.EntryPath("sync")).ok());
    // The conditions under which the original started have to move to the set-up's entry, or the
    // program would start in sessions where it did not before.
    EXPECT_EQ(ours.String("X-GNOME-AutostartCondition"), "GSettings org.example.sync enabled");
    EXPECT_EQ(ours.Value("OnlyShowIn"), "GNOME;XFCE;");
    EXPECT_FALSE(ours.Bool("Hidden"));
    // The user's own entry no longer starts by itself.
    setup::EntryFile at;
    // A user's file overrides the system one of the same name. Where a system entry exists, a
    // hidden file must therefore stay in its place; merely moving the user's own away would let
    // the system one start. With a user's entry alone, nothing is left to hide.
    if (c.system || !c.user) {
      ASSERT_TRUE(at.Read(User("sync.desktop")).ok());
      EXPECT_TRUE(at.Bool("Hidden"));
    } else {
      // `symlink_status` does not follow links. A plain `exists` would say false for a dangling
      // link and miss one left behind.
      EXPECT_FALSE(fs::exists(fs::symlink_status(User("sync.desktop"))));
    }
    EXPECT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
    EXPECT_EQ(Tree(), before);
  }
}

// Each row adopts, lets something else change a file, and expects one fault from both `Inspect`
// and `List`. Where an original is left, a second adopt must clear it; then the change is made
// again and `Remove` must still finish.
TEST_F(Verbs, ListSaysWhatASessionWillReallyDoAndAdoptAgainHealsIt) {
  const struct {
    const char* name;
    bool user_entry;  // adopt the user's own entry, else a system one
    // A plain function pointer, so the lambdas capture nothing and reach the fixture through the
    // argument. That is why the fixture's members are public: a derived test may not use protected
    // ones through a reference to the base.
    void (*change)(Verbs&);
    const char* fault;
    const char* remove_says;  // what remove leaves and names, or ""
    // True unless a row says otherwise. Only the last row does: with the package's entry gone
    // there is nothing to adopt again.
    bool heals = true;        // adopt again puts it right (there is an original to take)
  } cases[] = {
      {"hiding entry deleted", false, [](Verbs& v) { fs::remove(v.User("sync.desktop")); }, "starts twice", ""},
      {"hiding entry un-hidden", false,
       [](Verbs& v) {
         std::string text = setup::HidingEntryText("sync", "Sync");
         text.replace(text.find("Hidden=true"), 11, "Hidden=false");
         v.Write(v.User("sync.desktop"), text);
       },
       "starts twice", "was changed by another program"},
      {"the app made its entry again", true, [](Verbs& v) { v.Write(v.User("sync.desktop"), kEntry); },
       "starts twice", "your original entry is"},
      {"the package changed its entry", false,
       [](Verbs& v) { v.Write(v.System("sync.desktop"), std::string(kEntry) + "Comment=new\n"); }, "stale", ""},
      {"the package removed its entry", false, [](Verbs& v) { fs::remove(v.System("sync.desktop")); }, "stale", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from an empty state, since the row before may have left a changed entry that `Remove`
    // would not delete.
    fs::remove_all(home_ + "/.local");
    fs::remove_all(home_ + "/.config/autostart");
    fs::create_directories(home_ + "/.config/autostart");
    fs::remove(System("sync.desktop"));
    Write(c.user_entry ? User("sync.desktop") : System("sync.desktop"), kEntry);
    ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
    c.change(*this);
    const auto faults = Faults("sync");
    ASSERT_EQ(faults.size(), 1u);
    // Position 0 means the fault begins with these words, while the output of `List` below only
    // has to contain them.
    EXPECT_EQ(faults[0].find(c.fault), 0u) << faults[0];
    Verb(setup::List, {});
    EXPECT_NE(out_.find(c.fault), std::string::npos) << out_;
    // One command puts it right, where there is still something to adopt.
    if (c.heals) {
      // Adopts over the existing set-up without removing it first, with another delay.
      ASSERT_EQ(Verb(setup::Adopt, {"sync", "7"}), 0) << err_;
      EXPECT_EQ(Faults("sync"), std::vector<std::string>());
      // The second adopt has just undone the change, so it is made once more: otherwise `Remove`
      // would meet a healed set-up and the check on what it leaves would prove nothing.
      c.change(*this);
    }
    // remove always finishes, leaving (and naming) what others changed.
    EXPECT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
    // Looks at the first character, so a row with "" asks nothing of the messages.
    if (*c.remove_says) {
      EXPECT_NE(err_.find(c.remove_says), std::string::npos) << err_;
    }
    EXPECT_FALSE(fs::exists(c_.paths.SetupDir("sync")));
  }
}

// The same valid entry is refused from a folder outside autostart and taken from one inside. In
// the second case the set-up gets its name from the file, `sync`, not from the path.
TEST_F(Verbs, AdoptTakesAFullPathOnlyInAnAutostartFolder) {
  Write(t_.path() + "/sync.desktop", kEntry);
  const auto before = Tree();
  EXPECT_EQ(Verb(setup::Adopt, {t_.path() + "/sync.desktop", "5"}), 2);
  EXPECT_NE(err_.find("is not in an autostart folder"), std::string::npos) << err_;
  EXPECT_EQ(Tree(), before);
  Write(System("sync.desktop"), kEntry);
  EXPECT_EQ(Verb(setup::Adopt, {System("sync.desktop"), "5"}), 0) << err_;
  EXPECT_TRUE(fs::is_directory(c_.paths.SetupDir("sync")));
}

TEST_F(Verbs, EnableClearsEverySwitchThatKeepsTheEntryOff) {
  Write(System("sync.desktop"), kEntry);
  ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
  const std::string entry = c_.paths.EntryPath("sync");
  setup::EntryFile f;
  ASSERT_TRUE(f.Read(entry).ok());
  const std::string on = f.Text();
  // Both switches go on at once, and `Hidden` is spelled 1, so clearing one of them or looking
  // only for `true` would not be enough.
  Write(entry, on + "Hidden=1\nX-GNOME-Autostart-enabled=false\n");
  EXPECT_EQ(Verb(setup::Enable, {"sync"}), 0) << err_;
  // `f` still holds the entry as it was before the switches were added, so it has to be read again
  // from disk.
  ASSERT_TRUE(f.Read(entry).ok());
  EXPECT_EQ(setup::OffSwitches(f), std::vector<std::string>());
}

TEST_F(Verbs, CheckReadsAtMostAMebibyteOfATargetEntry) {
  const std::string folder = t_.path() + "/check";
  fs::create_directories(folder);
  const std::string big = folder + "/big.desktop";
  {
    std::ofstream out(big);
    // `2u << 20` is 2097152 characters, twice the limit.
    out << "[Desktop Entry]\nType=Application\nExec=true\nX-Pad=" << std::string(2u << 20, 'x') << "\n";
  }
  // The settings themselves are valid and only the target is too big. The last check makes sure
  // the failure is not blamed on the settings file.
  Write(folder + "/Vornhale.ini", launch::SettingsText(5, big, ""));
  EXPECT_EQ(Verb(setup::Check, {folder}), 1);
  EXPECT_NE(out_.find("larger than 1 MiB"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("settings file cannot be read"), std::string::npos) << out_;
}

}  // namespace

namespace {

TEST_F(Verbs, CheckRunsTheProgramsOwnChecksOnADesktopEntryTarget) {
  // No session bus to be found, whatever the machine has.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied at once, because a later `setenv` may invalidate what `getenv` returned. The pointer
  // itself is afterwards only tested for null, which tells an unset variable from an empty one.
  const std::string saved_bus = bus ? bus : "";
  const char* display = std::getenv("DISPLAY");
  const std::string saved_display = display ? display : "";
  // Points to a socket that does not exist. Merely unsetting the variable would let GLib look for
  // a bus in its default places.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + t_.path() + "/no-bus").c_str(), 1);
  unsetenv("DISPLAY");  // nor one started for this display
  const struct {
    const char* entry;
    const char* params;
    const char* says;  // nullptr: it will be opened
  } cases[] = {
      {"Type=Application\nExec=true %f\n", "one", nullptr},
      {"Type=Application\nExec=/nonexistent/app\n", "", "was not found"},
      {"Type=Link\nURL=-x\n", "", "is not a URL"},
      {"Type=Application\nExec=true\nnot a key\n", "", "not a desktop entry GLib can read"},
      {"Type=Application\nExec=true %f\n", "one two", "takes one file"},
      {"Type=Application\nExec=true\nHidden=true\n", "", "hidden"},
      {"Type=Application\nDBusActivatable=true\n", "", "no session bus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // The name holds the terminal's clear-screen sequence, so printing it raw would act on the
    // terminal.
    const std::string folder = t_.path() + "/check \x1b[2Jx";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string target = Write(folder + "/org.example.App.desktop",
                                     std::string("[Desktop Entry]\nName=App\n") + c.entry);
    Write(folder + "/Vornhale.ini", launch::SettingsText(5, target, c.params));
    // A row without a message expects 0, a target that can be opened; the others expect 1, a fault
    // found.
    EXPECT_EQ(Verb(setup::Check, {folder}), c.says ? 1 : 0) << out_;
    if (c.says) {
      EXPECT_NE(out_.find(c.says), std::string::npos) << out_;
    }
    // The folder's escape sequence is shown, never sent to the terminal.
    EXPECT_EQ(out_.find('\x1b'), std::string::npos);
    // Asked of the good row too: the folder is named in the output either way, with the escape
    // byte written out as four visible characters.
    EXPECT_NE(out_.find("\\x1b[2Jx"), std::string::npos) << out_;
  }
  // Later tests share this process, so the environment is put back. The loop uses only `EXPECT`,
  // so a failed check does not skip this.
  if (bus) setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (display) setenv("DISPLAY", saved_display.c_str(), 1);
}

// Here `Check` gets a set-up's name, not a folder. With the hiding entry deleted, the system entry
// starts again beside the set-up's own.
TEST_F(Verbs, CheckOfAnAdoptedSetUpFailsWhenItStartsTwice) {
  Write(System("sync.desktop"), kEntry);
  ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
  fs::remove(User("sync.desktop"));
  EXPECT_EQ(Verb(setup::Check, {"sync"}), 1);
  EXPECT_NE(out_.find("starts twice"), std::string::npos) << out_;
}

}  // namespace

namespace {

// The readiness options are in the settings the set-up is published with,
// not a second write after it: a kill between the two would leave a set-up
// that starts without its wait.
TEST_F(Verbs, ReadinessOptionsArePartOfTheOneSettingsWrite) {
  Write(System("sync.desktop"), kEntry);
  setup::ReadinessOptions o;
  o.when = true;
  // The order given here is the order expected in `WaitFor=tray,network`.
  o.conditions = {{plat::ConditionKind::Tray, ""}, {plat::ConditionKind::Network, ""}};
  o.at_most = true;
  o.at_most_seconds = 90;
  c_.options.readiness = o;
  // Opens the file anew at each call, so it shows what the latest verb left there.
  const auto settings = [&](const std::string& name) {
    std::ifstream in(c_.paths.SetupDir(name) + "/" + launch::kFileName);
    return (std::ostringstream() << in.rdbuf()).str();
  };
  ASSERT_EQ(Verb(setup::Add, {"backup", "5", "/bin/true"}), 0) << err_;
  EXPECT_NE(settings("backup").find("WaitFor=tray,network\n"), std::string::npos) << settings("backup");
  EXPECT_NE(settings("backup").find("MaxDelay=90\n"), std::string::npos) << settings("backup");
  EXPECT_NE(out_.find("backup: then waits for tray, network, at most 90 s"), std::string::npos) << out_;
  ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
  EXPECT_NE(settings("sync").find("WaitFor=tray,network\n"), std::string::npos) << settings("sync");
  // set --when none takes both keys away and keeps the rest.
  c_.options.readiness = setup::ReadinessOptions{true, {}, false, 0};
  // `when` is still true but the list is empty, which asks for the wait to be taken away; the
  // ceiling has to go with it.
  ASSERT_EQ(Verb(setup::Set, {"backup", "7"}), 0) << err_;
  EXPECT_EQ(settings("backup").find("WaitFor"), std::string::npos) << settings("backup");
  EXPECT_EQ(settings("backup").find("MaxDelay"), std::string::npos) << settings("backup");
  // `MaxDelay` was just shown to be absent, so this match can only come from the `Delay` key
  // itself.
  EXPECT_NE(settings("backup").find("Delay=7"), std::string::npos) << settings("backup");
}

}  // namespace
