// Desktop entries read as GLib reads them, an adoption's files known by
// themselves, and the verbs run in-process in a private home: adopt, list,
// remove, enable and check, with the failures a session meets when
// something else changes the files, and set-ups an earlier version made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/settings/LaunchSettings.h"
#include "setup/model/adoption.h"
#include "setup/model/entry_file.h"
#include "setup/model/setup_names.h"
#include "setup/model/setup_state.h"
#include "setup/commands/verbs.h"
#include "unit/setup/setup_home.h"
#include "unit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const plat::Condition kTray{plat::ConditionKind::Tray, ""}, kNetwork{plat::ConditionKind::Network, ""};

TEST(EntryFile, ReadsHiddenAndSwitchedOffAsGlibDoes) {
  TempDir dir;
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
    EXPECT_EQ(!setup::OffSwitches(f).empty(), c.off);
    // GLib's own verdict on Hidden, as a session asks it.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(f.Bool("Hidden"), static_cast<bool>(g_desktop_app_info_get_is_hidden(info)));
    g_object_unref(info);
  }
  setup::EntryFile f;
  EXPECT_FALSE(f.Parse("[Desktop Entry]\nExec=true\njunk line\n").ok());
  EXPECT_FALSE(f.Parse("Type=Application\n").ok());
}

TEST(EntryFile, EditsKeepCommentsTranslationsAndOtherGroups) {
  setup::EntryFile f;
  ASSERT_TRUE(f.Parse("# made by hand\n[Desktop Entry]\nName=Sync\nName[pt]=Sincronizar\nHidden=1\nHidden=true\n"
                      "[Desktop Action x]\nHidden=true\n").ok());
  f.Remove("Hidden");
  const std::string text = f.Text();
  for (const char* kept : {"# made by hand", "Name[pt]=Sincronizar", "[Desktop Action x]\nHidden=true"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
  setup::EntryFile back;
  ASSERT_TRUE(back.Parse(text).ok());
  EXPECT_FALSE(back.Has("Hidden")) << text;
}

// What tells one application of a program from another (run's "runs
// already"): the Exec words that reach the process as written.
TEST(EntryFile, FixedArgumentsAreTheExecWordsStartedAsWritten) {
  const struct {
    const char* exec;
    std::vector<std::string> words;
  } cases[] = {
      {"xterm", {}},
      {"xterm -title ed", {"-title", "ed"}},
      {"\"/usr/bin/my app\" --x \"a b\" %U", {"--x", "a b"}},
      {"flatpak run --branch=stable --command=foo org.foo.App @@u %U @@", {"run", "--branch=stable", "--command=foo",
                                                                          "org.foo.App", "@@u", "@@"}},
      {"app %i --name=%c --file=%f 100%% -k %k", {"100%", "-k"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec);
    setup::EntryFile f;
    ASSERT_TRUE(f.Parse(std::string("[Desktop Entry]\nType=Application\nExec=") + c.exec + "\n").ok());
    EXPECT_EQ(f.FixedArguments(), c.words);
  }
}

TEST(EntryFile, AnEntryOverOneMebibyteIsNotRead) {
  TempDir dir;
  const std::string path = dir.path() + "/big.desktop";
  {
    std::ofstream out(path);
    out << "[Desktop Entry]\nType=Application\nExec=true\n";
    out << "X-Pad=" << std::string(setup::kMaxEntryBytes, 'x') << "\n";
  }
  setup::EntryFile f;
  const setup::Status s = f.Read(path);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.text.find("larger than 1 MiB"), std::string::npos) << s.text;
}

TEST(Adoption, TheRecordReadsBackAndNeverPointsOutOfTheSetUp) {
  TempDir dir;
  setup::SetupFiles f;
  f.record = dir.path() + "/" + setup::kAdoptionFile;
  f.adopted_file = "org.example.Sync.desktop";
  setup::Adoption a;
  a.file_name = "org.example.Sync.desktop";
  a.own = true;
  a.carried = {"OnlyShowIn=GNOME;", "AutostartCondition=GSettings org.example sync"};
  dir.Write(setup::kAdoptionFile, setup::AdoptionText(a));
  setup::Adoption back;
  ASSERT_TRUE(setup::ReadAdoption(f, back));
  EXPECT_EQ(back.file_name, a.file_name);
  EXPECT_TRUE(back.own);
  EXPECT_FALSE(back.earlier_form);
  EXPECT_EQ(back.carried, a.carried);
  // What an earlier version wrote reads as such.
  dir.Write(setup::kAdoptionFile, "[Adopted]\nEntry=org.example.Sync.desktop\nMoved=1\nHid=1\n");
  ASSERT_TRUE(setup::ReadAdoption(f, back));
  EXPECT_TRUE(back.earlier_form && back.moved && back.hid);

  for (const char* entry : {"../escape.desktop", "a/b.desktop", "..", "", "Vornhale.ini", ".desktop", "other.desktop"}) {
    SCOPED_TRACE(entry);
    a.file_name = entry;
    dir.Write(setup::kAdoptionFile, setup::AdoptionText(a));
    EXPECT_FALSE(setup::ReadAdoption(f, back));
  }
  std::filesystem::remove(f.record);
  EXPECT_FALSE(setup::ReadAdoption(f, back));
}

class Verbs : public SetupHome {};

TEST_F(Verbs, AnAdoptionsEntriesAreKnownByThemselves) {
  const setup::SetupFiles f = Files("sync");
  const std::vector<std::string> carried = {"OnlyShowIn=GNOME;"};
  const std::string on = setup::AdoptedEntryText(f, "Sync", carried, false);
  std::string unhidden = setup::HidingEntryText("sync", "Sync");
  unhidden.replace(unhidden.find("Hidden=true"), 11, "Hidden=false");
  using K = setup::AdoptionLook;
  const struct {
    const char* what;
    std::string text;  // "" for a link, "fifo" for a FIFO
    K::Kind kind;
    bool starts_setup, off;
  } cases[] = {
      {"ours, switched on", on, K::kStarts, true, false},
      {"ours, disabled", setup::AdoptedEntryText(f, "Sync", carried, true), K::kStarts, true, true},
      {"ours, disabled as disable does it", setup::WithHidden(on, true), K::kStarts, true, true},
      {"an earlier version's hiding entry", setup::HidingEntryText("sync", "Sync"), K::kHides, false, true},
      // As desktops' autostart dialogs switch a user entry (GLib's writer
      // adds a key at the end of its group, or changes it where it is).
      {"ours, switched off in a dialog", on + "X-GNOME-Autostart-enabled=false\n", K::kStarts, true, true},
      {"ours, switched off and on in a dialog", on + "X-GNOME-Autostart-enabled=true\n", K::kStarts, true, false},
      {"ours, disabled, then enabled in a dialog", on + "Hidden=false\n", K::kStarts, true, false},
      {"ours, edited", on + "X-Other=1\n", K::kEdited, true, false},
      {"ours, switched and edited", on + "Hidden=false\nX-Other=1\n", K::kEdited, true, false},
      {"a hiding entry un-hidden", unhidden, K::kEdited, false, false},
      {"the user's", kEntry, K::kUsers, false, false},
      {"another set-up's", setup::AdoptedEntryText(Files("other"), "Sync", {}, false), K::kUsers, false, false},
      {"a link", "", K::kUsers, false, false},
      {"a FIFO", "fifo", K::kUnreadable, false, false},
  };
  Write(t_.path() + "/elsewhere.desktop", kEntry);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(f.adopted);
    if (c.text.empty()) fs::create_symlink(t_.path() + "/elsewhere.desktop", f.adopted);
    else if (c.text == "fifo") ASSERT_EQ(mkfifo(f.adopted.c_str(), 0644), 0);
    else Write(f.adopted, c.text);
    const setup::AdoptionLook l = setup::LookAtAdoption(c_.paths, f);
    EXPECT_EQ(l.at, c.kind);
    EXPECT_EQ(l.at_starts_setup, c.starts_setup);
    EXPECT_EQ(l.at_off, c.off);
  }
}

TEST_F(Verbs, AdoptRefusesWhatNeverStartedOrMustNotWait) {
  const struct {
    const char* extra;
    const char* says;
  } cases[] = {
      {"Hidden=true \n", "is hidden (Hidden=true "},
      {"Hidden=false\nHidden=1\n", "is hidden (Hidden=1"},
      {"[Desktop Entry]\nHidden=true\n", "is hidden"},
      {"X-GNOME-Autostart-enabled=0\n", "switched off (X-GNOME-Autostart-enabled=0"},
      // The program's own judge of entries says why.
      {"TryExec=/nonexistent/sync\n", "\"/nonexistent/sync\" that the desktop entry needs (TryExec) was not found"},
      {"X-GNOME-AutoRestart=true\n", "X-GNOME-AutoRestart=true"},
      {"X-GNOME-Autostart-Phase=Initialization\n", "Initialization phase"},
  };
  for (const auto& c : cases) {
    // Adopting again, after the package changed its entry so: refused as
    // well, naming the way out (the set-up keeps opening its copy).
    for (bool again : {false, true}) {
      SCOPED_TRACE(std::string(c.extra) + (again ? ", adopting again" : ""));
      if (again) {
        Write(System("sync.desktop"), kEntry);
        ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
      }
      Write(System("sync.desktop"), std::string(kEntry) + c.extra);
      const auto before = Tree();
      EXPECT_EQ(Verb(setup::Adopt, {"sync", "5"}), 2);
      EXPECT_NE(err_.find(c.says), std::string::npos) << err_;
      EXPECT_EQ(err_.find("vornhale-setup remove sync takes the set-up away") != std::string::npos, again) << err_;
      EXPECT_EQ(Tree(), before);
      if (again) {
        EXPECT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
      }
    }
  }
  Write(System("sync.desktop"), "[Desktop Entry]\nType=Application\nName=Sync\nExec=/nonexistent/sync\n");
  EXPECT_EQ(Verb(setup::Adopt, {"sync", "5"}), 2);
  EXPECT_NE(err_.find("\"/nonexistent/sync\" that the desktop entry starts was not found"), std::string::npos) << err_;
  // A fresh adoption needs its delay.
  Write(System("sync.desktop"), kEntry);
  EXPECT_EQ(Verb(setup::Adopt, {"sync"}), 2);
  EXPECT_NE(err_.find("adopt needs ENTRY SECONDS"), std::string::npos) << err_;

  Write(System("parcellite-startup.desktop"), kEntry);
  EXPECT_EQ(Verb(setup::Adopt, {"parcellite", "5"}), 2);
  EXPECT_NE(err_.find("did you mean parcellite-startup?"), std::string::npos) << err_;
}

// The kinds of entry adopt takes, as a home has them before.
struct Kind {
  const char* name;
  bool system, user, link;
};
const Kind kKinds[] = {
    {"a system entry", true, false, false},
    {"a user's own entry", false, true, false},
    {"a user's own entry over a system one", true, true, false},
    {"a user's link to an entry elsewhere", false, true, true},
    {"a user's link over a system entry", true, true, true},
};

class Kinds : public Verbs {
 public:
  void Make(const Kind& k) {
    fs::remove_all(home_ + "/.local");
    fs::remove_all(home_ + "/.config/autostart");
    fs::create_directories(home_ + "/.config/autostart");
    fs::remove_all(t_.path() + "/elsewhere");
    fs::remove(System("sync.desktop"));
    if (k.system) Write(System("sync.desktop"), std::string(kEntry) + "Comment=system\n");
    if (k.link) {
      fs::create_directories(t_.path() + "/elsewhere");
      Write(t_.path() + "/elsewhere/sync.desktop", std::string(kEntry) + "Comment=linked\n");
      fs::create_symlink("../../../elsewhere/sync.desktop", User("sync.desktop"));
    } else if (k.user) {
      Write(User("sync.desktop"), std::string(kEntry) + "Comment=mine\n");
    }
  }
  // What a session starts: the entries of the name, as the runners pick
  // them (the user's folder first), and whether each starts the set-up.
  void ExpectStartsOnceDelayed(const std::string& where) {
    const setup::SetupState s = State("sync");
    EXPECT_EQ(s.health.delayed, 1) << where;
    EXPECT_EQ(s.health.original, 0) << where;
    EXPECT_EQ(s.health.faults, std::vector<std::string>()) << where;
  }
};

TEST_F(Kinds, AdoptThenRemoveLeavesEveryFileAsItWas) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    Make(k);
    const auto before = Tree();
    ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
    ExpectStartsOnceDelayed("adopted");
    const setup::SetupFiles f = Files("sync");
    // The entry of the original's name starts the set-up, where and when
    // the original started.
    setup::EntryFile ours;
    ASSERT_TRUE(ours.Read(f.adopted, false).ok());
    EXPECT_EQ(ours.String("X-GNOME-AutostartCondition"), "GSettings org.example.sync enabled");
    EXPECT_EQ(ours.Value("OnlyShowIn"), "GNOME;XFCE;");
    EXPECT_EQ(ours.String("Exec"), f.link);
    EXPECT_FALSE(ours.Bool("Hidden"));
    EXPECT_FALSE(fs::exists(f.entry));
    // The user's own entry is kept outside the set-up's folder, as it was.
    EXPECT_EQ(fs::exists(fs::symlink_status(f.kept)), k.user);
    if (k.user) {
      EXPECT_EQ(before.at(f.adopted), Tree().at(f.kept));
    }
    EXPECT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
    EXPECT_EQ(Tree(), before);
    EXPECT_FALSE(fs::exists(f.folder));
  }
}

// An adopted entry the user edited by hand (its Exec changed): remove keeps
// the edit where no runner reads it and gives the application back as it
// started before, so no entry is left that starts nothing.
TEST_F(Kinds, RemoveKeepsAHandEditAsideAndGivesTheApplicationBack) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    Make(k);
    const auto before = Tree();
    ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
    const setup::SetupFiles f = Files("sync");
    std::string edited;
    {
      std::istringstream in(Read(f.adopted));
      for (std::string line; std::getline(in, line);)
        edited += (line.rfind("Exec=", 0) == 0 ? std::string("Exec=/usr/bin/sync-by-hand") : line) + "\n";
    }
    Write(f.adopted, edited);
    EXPECT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
    auto after = Tree();
    ASSERT_TRUE(after.count(f.edited)) << err_;
    EXPECT_EQ(Read(f.edited), edited);
    EXPECT_EQ(f.edited.substr(f.edited.rfind('/') + 1, 1), ".");
    EXPECT_NE(f.edited.substr(f.edited.size() - 8), ".desktop");
    EXPECT_NE(err_.find(f.edited), std::string::npos) << err_;
    after.erase(f.edited);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(f.folder));
  }
}

// Adopting again never loses what the user had, and keeps the delay and
// the conditions unless new ones are given.
TEST_F(Kinds, AdoptingAgainKeepsTheUsersEntryTheDelayAndTheConditions) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    Make(k);
    const auto before = Tree();
    c_.options.readiness = setup::ReadinessOptions{true, {kNetwork}, true, 90};
    ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
    c_.options.readiness = setup::ReadinessOptions();
    ASSERT_EQ(Verb(setup::Adopt, {"sync", "10"}), 0) << err_;
    ExpectStartsOnceDelayed("adopted again");
    std::string settings = Read(Files("sync").settings);
    EXPECT_NE(settings.find("Delay=10\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("WaitFor=network\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("MaxDelay=90\n"), std::string::npos) << settings;
    ASSERT_EQ(Verb(setup::Adopt, {"sync"}), 0) << err_;  // SECONDS kept too
    EXPECT_EQ(Read(Files("sync").settings), settings);
    EXPECT_NE(out_.find("now starts 10 s after log-in"), std::string::npos) << out_;
    EXPECT_NE(out_.find("then waits for network, at most 90 s"), std::string::npos) << out_;
    c_.options.readiness = setup::ReadinessOptions{true, {}, false, 0};
    ASSERT_EQ(Verb(setup::Adopt, {"sync"}), 0) << err_;
    settings = Read(Files("sync").settings);
    EXPECT_EQ(settings.find("WaitFor"), std::string::npos) << settings;
    c_.options.readiness = setup::ReadinessOptions();
    EXPECT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
    EXPECT_EQ(Tree(), before);
  }
}

// A set-up whose folder is lost gives the application back on remove, and
// is adopted afresh by adopt; remove --all finds it too.
TEST_F(Kinds, ALostSetUpFolderHeals) {
  for (const Kind& k : kKinds) {
    for (const char* way : {"remove", "adopt", "remove --all"}) {
      SCOPED_TRACE(std::string(k.name) + ", then " + way);
      Make(k);
      const auto before = Tree();
      ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
      fs::remove_all(Files("sync").folder);
      EXPECT_EQ(Listed("sync").find("set-up folder missing"), 0u) << out_;
      if (std::string(way) == "adopt") {
        ASSERT_EQ(Verb(setup::Adopt, {"sync", "7"}), 0) << err_;
        ExpectStartsOnceDelayed("adopted afresh");
        EXPECT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
      } else if (std::string(way) == "remove") {
        EXPECT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
      } else {
        EXPECT_EQ(Verb(setup::Remove, {"--all"}), 0) << err_;
        EXPECT_NE(out_.find("removed sync"), std::string::npos) << out_;
      }
      EXPECT_EQ(Tree(), before);
      EXPECT_EQ(Listed("sync"), "(not listed)");
    }
  }
}

TEST_F(Verbs, ListAndCheckSayWhatASessionWillReallyDoAndAdoptAgainHealsIt) {
  const struct {
    const char* name;
    bool user_entry;  // adopt the user's own entry, else a system one
    void (*change)(Verbs&);
    const char* fault;        // list's, and check's reason (exit 1)
    const char* remove_says;  // what remove leaves and names, or ""
    int check_after = 0;      // check once adopted again
  } cases[] = {
      // The one entry of the original's name is gone: the original starts,
      // undelayed, once.
      {"the set-up's entry deleted", false, [](Verbs& v) { fs::remove(v.User("sync.desktop")); }, "not delayed", ""},
      {"the set-up's entry replaced by another program", false,
       [](Verbs& v) { v.Write(v.User("sync.desktop"), std::string(kEntry) + "Comment=another\n"); }, "not delayed",
       "was made again by another program"},
      {"the app made its entry again", true, [](Verbs& v) { v.Write(v.User("sync.desktop"), kEntry); },
       "not delayed", "your own entry is"},
      // Switched off as a desktop's dialog does it: still ours, so remove
      // takes it away and the original starts again.
      {"the set-up's entry disabled by hand", false,
       [](Verbs& v) {
         v.Write(v.User("sync.desktop"), v.Read(v.User("sync.desktop")) + "X-GNOME-Autostart-enabled=false\n");
       },
       "", "", 1},  // adopted again, it stays disabled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_ + "/.local");
    fs::remove_all(home_ + "/.config/autostart");
    fs::create_directories(home_ + "/.config/autostart");
    fs::remove(System("sync.desktop"));
    Write(c.user_entry ? User("sync.desktop") : System("sync.desktop"), kEntry);
    ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
    c.change(*this);
    const auto faults = Faults("sync");
    if (*c.fault) {
      ASSERT_EQ(faults.size(), 1u);
      EXPECT_EQ(faults[0].find(c.fault), 0u) << faults[0];
      EXPECT_NE(faults[0].find("vornhale-setup adopt sync puts it right"), std::string::npos) << faults[0];
      EXPECT_NE(Listed("sync").find(c.fault), std::string::npos) << out_;
    }
    EXPECT_EQ(Verb(setup::Check, {"sync"}), 1) << out_;
    // One command puts it right.
    ASSERT_EQ(Verb(setup::Adopt, {"sync"}), 0) << err_;
    EXPECT_EQ(Faults("sync"), std::vector<std::string>());
    EXPECT_EQ(Verb(setup::Check, {"sync"}), c.check_after) << out_;
    c.change(*this);
    // remove always finishes, leaving (and naming) what others changed.
    EXPECT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
    if (*c.remove_says) {
      EXPECT_NE(err_.find(c.remove_says), std::string::npos) << err_;
    } else {
      EXPECT_FALSE(fs::exists(User("sync.desktop"))) << err_;
    }
    EXPECT_FALSE(fs::exists(Files("sync").folder));
  }
}

// check tells what a session and run --wait will really do.
TEST_F(Verbs, CheckTellsTheTruthOfAStaleADisabledAndAnUnstartedSetUp) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const struct {
    const char* name;
    void (*change)(Verbs&);
    int code;
    const char* says;
    bool own = false;  // the user's own entry adopted, else the system's
  } cases[] = {
      // The package changed its entry: the copy taken then is what opens.
      {"stale, the copy still starts", [](Verbs& v) { v.Write(v.System("sync.desktop"), std::string(kEntry) + "Comment=new\n"); },
       0, "stale: the original"},
      {"stale, the original gone", [](Verbs& v) { fs::remove(v.System("sync.desktop")); }, 0,
       "vornhale-setup remove sync gives up the delay"},
      {"stale, and the copy will fail",
       [](Verbs& v) {
         v.Write(v.System("sync.desktop"), "[Desktop Entry]\nType=Application\nName=Sync\nExec=true\n");
         v.Write(v.Files("sync").copy, "[Desktop Entry]\nType=Application\nName=Sync\nExec=/nonexistent/old\n");
       },
       1, "\"/nonexistent/old\" that the desktop entry starts was not found"},
      {"disabled", [](Verbs& v) { ASSERT_EQ(v.Verb(setup::Disable, {"sync"}), 0); }, 1,
       "the set-up is disabled: nothing starts it at log-in (vornhale-setup enable sync)"},
      {"not delayed", [](Verbs& v) { fs::remove(v.User("sync.desktop")); }, 1, "not delayed: nothing hides"},
      // The user's own entry, kept beside ours, deleted by hand: only the
      // copy is left, and remove would leave nothing that starts it.
      {"stale, the user's own entry gone", [](Verbs& v) { fs::remove(v.Files("sync").kept); }, 0,
       "is gone since it was adopted; the set-up opens the copy taken then (vornhale-setup remove sync gives up the "
       "delay",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_ + "/.local");
    fs::remove_all(home_ + "/.config/autostart");
    fs::create_directories(home_ + "/.config/autostart");
    fs::remove(System("sync.desktop"));
    Write(c.own ? User("sync.desktop") : System("sync.desktop"), kEntry);
    ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
    c.change(*this);
    EXPECT_EQ(Verb(setup::Check, {"sync"}), c.code) << out_;
    EXPECT_NE(out_.find(c.says), std::string::npos) << out_;
    EXPECT_NE(out_.find(c.code ? "Result:    it will fail" : "Result:    it will be opened"), std::string::npos) << out_;
  }
  (void)bus;
}

// Set-ups an earlier version made keep working: listed, checked, removed
// byte for byte, and adopted again into this version's form.
TEST_F(Kinds, AnEarlierVersionsAdoptionsStayRecognisedRemovableAndAdoptable) {
  for (const Kind& k : kKinds) {
    for (bool again : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (again ? ", adopted again" : ""));
      Make(k);
      const auto before = Tree(false);
      EarlierAdoption("sync", 6, "WaitFor=tray\n");
      const setup::SetupState s = State("sync");
      EXPECT_EQ(s.health.delayed, 1);
      EXPECT_EQ(s.health.original, 0);
      EXPECT_EQ(StateWords(s), "adopted from sync.desktop");
      EXPECT_EQ(Verb(setup::Check, {"sync"}), 0) << out_;
      if (again) {
        ASSERT_EQ(Verb(setup::Adopt, {"sync"}), 0) << err_;
        ExpectStartsOnceDelayed("adopted again");
        EXPECT_FALSE(fs::exists(Files("sync").entry));
        EXPECT_EQ(fs::exists(fs::symlink_status(Files("sync").kept)), k.user);
        const std::string settings = Read(Files("sync").settings);
        EXPECT_NE(settings.find("Delay=6\n"), std::string::npos) << settings;
        EXPECT_NE(settings.find("WaitFor=tray\n"), std::string::npos) << settings;
      }
      EXPECT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
      EXPECT_EQ(Tree(false), before);
      EXPECT_FALSE(fs::exists(Files("sync").folder));
    }
  }
}

// An earlier version's set-up whose hiding entry is deleted starts twice;
// adopting again puts it right; losing its folder, remove still gives back
// what can be.
TEST_F(Kinds, AnEarlierVersionsSetUpThatStartsTwiceOrLostItsFolderHeals) {
  Make(kKinds[0]);
  const auto before = Tree(false);
  EarlierAdoption("sync", 6);
  fs::remove(User("sync.desktop"));
  ASSERT_EQ(Faults("sync").size(), 1u);
  EXPECT_EQ(Faults("sync")[0].find("starts twice: nothing hides"), 0u) << Faults("sync")[0];
  EXPECT_EQ(Verb(setup::Check, {"sync"}), 1) << out_;
  ASSERT_EQ(Verb(setup::Adopt, {"sync"}), 0) << err_;
  ExpectStartsOnceDelayed("adopted again");
  EXPECT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
  EXPECT_EQ(Tree(false), before);

  EarlierAdoption("sync", 6);
  fs::remove_all(Files("sync").folder);
  EXPECT_EQ(Listed("sync").find("set-up folder missing"), 0u) << out_;
  EXPECT_EQ(Verb(setup::Remove, {"--all"}), 0) << err_;
  EXPECT_EQ(Tree(false), before);
}

// A system entry that is a link (as packages may install them) is read
// where it leads, and is not stale for being a link.
TEST_F(Verbs, ASystemEntryThatIsALinkIsAdoptedAndNotStale) {
  fs::create_directories(t_.path() + "/elsewhere");
  Write(t_.path() + "/elsewhere/sync.desktop", kEntry);
  fs::create_symlink(t_.path() + "/elsewhere/sync.desktop", System("sync.desktop"));
  const auto before = Tree();
  ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
  EXPECT_EQ(Faults("sync"), std::vector<std::string>());
  EXPECT_EQ(Read(Files("sync").copy), kEntry);
  ASSERT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
  EXPECT_EQ(Tree(), before);
}

TEST_F(Verbs, AdoptFindsAnEntryByPathOnlyInAnAutostartFolderAndByItsName) {
  Write(t_.path() + "/sync.desktop", kEntry);
  const auto before = Tree();
  EXPECT_EQ(Verb(setup::Adopt, {t_.path() + "/sync.desktop", "5"}), 2);
  EXPECT_NE(err_.find("is not in an autostart folder"), std::string::npos) << err_;
  EXPECT_EQ(Tree(), before);
  Write(System("sync.desktop"), kEntry);
  EXPECT_EQ(Verb(setup::Adopt, {System("sync.desktop"), "5"}), 0) << err_;
  EXPECT_TRUE(fs::is_directory(Files("sync").folder));
  // By the name a user sees, in any case; a name two entries have is no id.
  Write(System("org.example.FooTray.desktop"), "[Desktop Entry]\nType=Application\nName=Foo Tray\nExec=true\n");
  EXPECT_EQ(Verb(setup::Adopt, {"foo tray", "5"}), 0) << err_;
  EXPECT_TRUE(fs::is_directory(Files("org.example.FooTray").folder));
  Write(System("a.desktop"), "[Desktop Entry]\nType=Application\nName=Twice\nExec=true\n");
  Write(System("b.desktop"), "[Desktop Entry]\nType=Application\nName=Twice\nExec=true\n");
  EXPECT_EQ(Verb(setup::Adopt, {"Twice", "5"}), 2);
  EXPECT_NE(err_.find("the name of several autostart entries (a, b)"), std::string::npos) << err_;
}

// A set-up made by add whose name an entry of the user's has too: that
// entry, and a stray file beside it, are none of remove's business.
TEST_F(Verbs, RemovingAPlainSetUpLeavesAnEntryOfTheSameNameAlone) {
  Write(User("sync.desktop"), kEntry);
  Write(Files("sync").kept, "a stray file of that name");
  ASSERT_EQ(Verb(setup::Add, {"sync", "5", "/bin/true"}), 0) << err_;
  EXPECT_EQ(StateWords(State("sync")), "ok");
  ASSERT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
  EXPECT_EQ(Read(User("sync.desktop")), kEntry);
  EXPECT_EQ(Read(Files("sync").kept), "a stray file of that name");
  EXPECT_EQ(err_.find("made again"), std::string::npos) << err_;
}

TEST_F(Verbs, EnableClearsEverySwitchThatKeepsTheEntryOff) {
  Write(System("sync.desktop"), kEntry);
  ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
  const std::string entry = Files("sync").adopted;
  setup::EntryFile f;
  ASSERT_TRUE(f.Read(entry).ok());
  const std::string on = f.Text();
  Write(entry, on + "Hidden=1\nX-GNOME-Autostart-enabled=false\n");
  EXPECT_EQ(Verb(setup::Enable, {"sync"}), 0) << err_;
  ASSERT_TRUE(f.Read(entry).ok());
  EXPECT_EQ(setup::OffSwitches(f), std::vector<std::string>());
  EXPECT_EQ(Read(entry), on);
}

TEST_F(Verbs, CheckReadsAtMostAMebibyteOfATargetEntry) {
  const std::string folder = t_.path() + "/check";
  fs::create_directories(folder);
  const std::string big = folder + "/big.desktop";
  {
    std::ofstream out(big);
    out << "[Desktop Entry]\nType=Application\nExec=true\nX-Pad=" << std::string(2u << 20, 'x') << "\n";
  }
  Write(folder + "/Vornhale.ini", launch::SettingsText(5, big, ""));
  EXPECT_EQ(Verb(setup::Check, {folder}), 1);
  EXPECT_NE(out_.find("larger than 1 MiB"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("settings file cannot be read"), std::string::npos) << out_;
}

TEST_F(Verbs, CheckRunsTheProgramsOwnChecksOnADesktopEntryTarget) {
  // No session bus to be found, whatever the machine has.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved_bus = bus ? bus : "";
  const char* display = std::getenv("DISPLAY");
  const std::string saved_display = display ? display : "";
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
    const std::string folder = t_.path() + "/check \x1b[2Jx";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string target = Write(folder + "/org.example.App.desktop",
                                     std::string("[Desktop Entry]\nName=App\n") + c.entry);
    Write(folder + "/Vornhale.ini", launch::SettingsText(5, target, c.params));
    EXPECT_EQ(Verb(setup::Check, {folder}), c.says ? 1 : 0) << out_;
    if (c.says) {
      EXPECT_NE(out_.find(c.says), std::string::npos) << out_;
    }
    // The folder's escape sequence is shown, never sent to the terminal.
    EXPECT_EQ(out_.find('\x1b'), std::string::npos);
    EXPECT_NE(out_.find("\\x1b[2Jx"), std::string::npos) << out_;
  }
  if (bus) setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (display) setenv("DISPLAY", saved_display.c_str(), 1);
}


// An entry that became a FIFO (a link's target) hangs neither list nor
// check: entries are read without blocking.
TEST_F(Verbs, AFifoInAnEntrysPlaceHangsNeitherListNorCheck) {
  fs::create_directories(t_.path() + "/elsewhere");
  const std::string target = Write(t_.path() + "/elsewhere/sync.desktop", kEntry);
  fs::create_symlink(target, User("sync.desktop"));
  ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
  fs::remove(target);
  ASSERT_EQ(mkfifo(target.c_str(), 0644), 0);
  for (auto verb : {setup::List, setup::Check, setup::Remove}) {
    const pid_t child = fork();
    if (child == 0) {
      alarm(20);
      const int fd = open("/dev/null", O_WRONLY);
      dup2(fd, 1);
      dup2(fd, 2);
      _exit(verb(c_, {"sync"}) >= 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status) << " (a hang ended by the alarm)";
  }
  EXPECT_FALSE(fs::exists(Files("sync").folder));
}

TEST_F(Verbs, CheckOfAnAdoptedSetUpFailsWhenItIsNotDelayed) {
  Write(System("sync.desktop"), kEntry);
  ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
  fs::remove(User("sync.desktop"));
  EXPECT_EQ(Verb(setup::Check, {"sync"}), 1);
  EXPECT_NE(out_.find("not delayed"), std::string::npos) << out_;
}

// The readiness options are in the settings the set-up is published with,
// not a second write after it: a kill between the two would leave a set-up
// that starts without its wait.
TEST_F(Verbs, ReadinessOptionsArePartOfTheOneSettingsWrite) {
  Write(System("sync.desktop"), kEntry);
  setup::ReadinessOptions o;
  o.when = true;
  o.conditions = {{plat::ConditionKind::Tray, ""}, {plat::ConditionKind::Network, ""}};
  o.at_most = true;
  o.at_most_seconds = 90;
  c_.options.readiness = o;
  const auto settings = [&](const std::string& name) { return Read(Files(name).settings); };
  ASSERT_EQ(Verb(setup::Add, {"backup", "5", "/bin/true"}), 0) << err_;
  EXPECT_NE(settings("backup").find("WaitFor=tray,network\n"), std::string::npos) << settings("backup");
  EXPECT_NE(settings("backup").find("MaxDelay=90\n"), std::string::npos) << settings("backup");
  EXPECT_NE(out_.find("backup: then waits for tray, network, at most 90 s"), std::string::npos) << out_;
  ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
  EXPECT_NE(settings("sync").find("WaitFor=tray,network\n"), std::string::npos) << settings("sync");
  // set --when none takes both keys away and keeps the rest.
  c_.options.readiness = setup::ReadinessOptions{true, {}, false, 0};
  ASSERT_EQ(Verb(setup::Set, {"backup", "7"}), 0) << err_;
  EXPECT_EQ(settings("backup").find("WaitFor"), std::string::npos) << settings("backup");
  EXPECT_EQ(settings("backup").find("MaxDelay"), std::string::npos) << settings("backup");
  EXPECT_NE(settings("backup").find("Delay=7"), std::string::npos) << settings("backup");
  // set changes the conditions alone; SECONDS, when left out, stays.
  c_.options.readiness = setup::ReadinessOptions{true, {kNetwork}, false, 0};
  ASSERT_EQ(Verb(setup::Set, {"backup"}), 0) << err_;
  EXPECT_NE(settings("backup").find("WaitFor=network\n"), std::string::npos) << settings("backup");
  EXPECT_NE(settings("backup").find("Delay=7"), std::string::npos) << settings("backup");
  // A ceiling below the delay is refused naming --at-most; nothing changes.
  const std::string was = settings("backup");
  c_.options.readiness = setup::ReadinessOptions{false, {}, true, 6};
  EXPECT_EQ(Verb(setup::Set, {"backup"}), 2);
  EXPECT_NE(err_.find("--at-most 6 is below the delay of 7 s"), std::string::npos) << err_;
  c_.options.readiness = setup::ReadinessOptions{false, {}, true, 60};
  ASSERT_EQ(Verb(setup::Set, {"backup"}), 0) << err_;
  c_.options.readiness = setup::ReadinessOptions();
  EXPECT_EQ(Verb(setup::Set, {"backup", "61"}), 2);
  EXPECT_NE(err_.find("give --at-most too"), std::string::npos) << err_;
  EXPECT_EQ(Verb(setup::Set, {"backup"}), 2);
  EXPECT_NE(err_.find("set needs SECONDS, --when, --at-most or --at-once"), std::string::npos) << err_;
  EXPECT_NE(settings("backup"), was);  // the ceiling of 60 s given above
  EXPECT_NE(settings("backup").find("MaxDelay=60\n"), std::string::npos) << settings("backup");
  // set NAME 0 keeps the conditions it has, and then waits for them alone.
  ASSERT_EQ(Verb(setup::Set, {"backup", "0"}), 0) << err_;
  EXPECT_NE(settings("backup").find("Delay=0\n"), std::string::npos) << settings("backup");
  EXPECT_NE(settings("backup").find("WaitFor=network\n"), std::string::npos) << settings("backup");
  // Refused only when there are none, nothing changed.
  c_.options.readiness = setup::ReadinessOptions{true, {}, false, 0};
  ASSERT_EQ(Verb(setup::Set, {"backup", "8"}), 0) << err_;
  const std::string none = settings("backup");
  c_.options.readiness = setup::ReadinessOptions();
  EXPECT_EQ(Verb(setup::Set, {"backup", "0"}), 2);
  EXPECT_NE(err_.find("0 waits for the conditions alone"), std::string::npos) << err_;
  EXPECT_EQ(settings("backup"), none);
}

// add says when what it delays starts at log-in already (it would start
// twice), and names the entry adopt takes.
TEST_F(Verbs, AddNamesAnApplicationThatStartsAtLogInAlready) {
  Write(System("sync.desktop"), "[Desktop Entry]\nType=Application\nName=Sync\nExec=/bin/true --quiet\n");
  ASSERT_EQ(Verb(setup::Add, {"again", "5", "/bin/true"}), 0) << err_;
  EXPECT_NE(err_.find("already starts at log-in by " + System("sync.desktop") + " (sync)"), std::string::npos) << err_;
  EXPECT_NE(err_.find("vornhale-setup adopt sync 5"), std::string::npos) << err_;
  ASSERT_EQ(Verb(setup::Add, {"other", "5", "/bin/false"}), 0) << err_;
  EXPECT_EQ(err_.find("already starts"), std::string::npos) << err_;
}

}  // namespace

// adopt --all: every application that starts at log-in into the queue in
// one command, each refusal said; remove --all gives them all back.
TEST_F(Verbs, AdoptAllPutsEveryLogInStartInTheQueueAndRemoveAllGivesThemBack) {
  Write(System("sync.desktop"), kEntry);
  Write(System("session-part.desktop"), std::string(kEntry) + "X-GNOME-AutoRestart=true\n");
  Write(User("notes.desktop"), "[Desktop Entry]\nType=Application\nName=Notes\nExec=true notes\n");
  Write(User("off.desktop"), "[Desktop Entry]\nType=Application\nName=Off\nExec=true off\nHidden=true\n");
  const auto before = Tree();
  EXPECT_EQ(Verb(setup::Adopt, {"--all"}), 2);
  EXPECT_NE(err_.find("adopt --all needs SECONDS, or --when"), std::string::npos) << err_;
  setup::ReadinessOptions o;
  o.when = true;
  o.conditions = {{plat::ConditionKind::Turn, ""}};
  c_.options.readiness = o;
  ASSERT_EQ(Verb(setup::Adopt, {"--all"}), 0) << err_;
  EXPECT_NE(out_.find("2 adopted, 1 refused"), std::string::npos) << out_;
  EXPECT_NE(err_.find("session-part.desktop is part of the session's own machinery"), std::string::npos) << err_;
  for (const char* name : {"sync", "notes"}) {
    const std::string settings = Read(Files(name).settings);
    EXPECT_NE(settings.find("Delay=0\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("WaitFor=turn\n"), std::string::npos) << settings;
    EXPECT_TRUE(State(name).adopted) << name;
  }
  EXPECT_FALSE(State("session-part").folder);
  // Again: nothing more to adopt but what was refused.
  ASSERT_EQ(Verb(setup::Adopt, {"--all", "3"}), 0) << err_;
  EXPECT_NE(out_.find("0 adopted, 1 refused"), std::string::npos) << out_;
  c_.options.readiness = setup::ReadinessOptions();
  ASSERT_EQ(Verb(setup::Remove, {"--all"}), 0) << err_;
  EXPECT_EQ(Tree(), before);
}

// One judge of whether a log-in here starts a set-up: check, run and list
// say the same for each way an entry can be kept from starting, and say
// nothing where it starts.
TEST_F(Verbs, CheckRunAndListAgreeOnWhatALogInHereStarts) {
  const struct {
    const char* desktop;
    const char* keys;     // added to the set-up's entry
    const char* refusal;  // what all three say; "" when it starts
  } cases[] = {
      {"GNOME", "NotShowIn=GNOME;\n", "its entry is not for this desktop (XDG_CURRENT_DESKTOP=GNOME"},
      {"GNOME", "OnlyShowIn=XFCE;LXQt;\n", "its entry is not for this desktop"},
      {"ubuntu:GNOME", "OnlyShowIn=GNOME;\n", ""},
      {"XFCE", "NotShowIn=GNOME;\n", ""},
      {"GNOME", "TryExec=/nonexistent/vornhale-test\n", "the program its TryExec names, \"/nonexistent/vornhale-test\""},
      {"GNOME", "AutostartCondition=unless-exists vornhale-test-flag\n", "its AutostartCondition=unless-exists"},
      {"GNOME", "AutostartCondition=if-exists vornhale-test-flag\n", ""},
      {"GNOME", "X-GNOME-AutostartCondition=if-exists no-such-flag\n", "(" /* the path */},
      {"GNOME", "AutostartCondition=GSettings org.example.not.installed key\n", "(no such setting is installed)"},
      {"XFCE", "AutostartCondition=GSettings org.example.not.installed key\n", ""},
      {"MATE", "X-MATE-Autostart-enabled=false\n", "disabled"},
      {"XFCE", "X-MATE-Autostart-enabled=false\n", ""},
      {"GNOME", "Hidden=true\n", "disabled"},
      // Xfce's dialog switches an entry not for Xfce on there; only Xfce's session reads it.
      {"XFCE", "OnlyShowIn=GNOME;\nX-XFCE-Autostart-Override=true\n", ""},
      {"XFCE", "OnlyShowIn=GNOME;\nX-XFCE-Autostart-Override=false\n", "its entry is not for this desktop"},
      {"XFCE", "NotShowIn=XFCE;\nX-XFCE-Autostart-Override=true\n", "its entry is not for this desktop"},
      {"GNOME", "OnlyShowIn=KDE;\nX-XFCE-Autostart-Override=true\n", "its entry is not for this desktop"},
  };
  Write(home_ + "/.config/vornhale-test-flag", "");
  ASSERT_EQ(Verb(setup::Add, {"term", "5", "/bin/true"}), 0) << err_;
  const std::string entry = Files("term").entry;
  const std::string written = Read(entry);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " " + c.keys);
    setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    Write(entry, written + c.keys);
    const std::string refusal = c.refusal;
    const bool starts = refusal.empty();
    EXPECT_EQ(State("term").session.Starts(), starts);
    EXPECT_EQ(Verb(setup::Check, {"term"}), starts ? 0 : 1) << out_;
    EXPECT_NE(out_.find(starts ? "Result:    it will be opened" : "Result:    it will fail"), std::string::npos) << out_;
    if (!starts) {
      EXPECT_NE(out_.find(refusal), std::string::npos) << out_;
    }
    const std::string words = setup::StateWords(State("term"));
    EXPECT_EQ(words.find("will not start here") != std::string::npos || words.find("disabled") != std::string::npos,
              !starts)
        << words;
    if (starts) continue;  // run would start it
    EXPECT_EQ(Verb(setup::Run, {"term"}), 1);
    EXPECT_NE(err_.find("not started: "), std::string::npos) << err_;
    EXPECT_NE(err_.find(refusal), std::string::npos) << err_;
  }
}

// A set-up answers to the name it has and, adopted, to what it was adopted
// as; any other name is refused with the names it is near.
TEST_F(Verbs, ASetUpIsFoundByWhatItWasAdoptedAs) {
  Write(System("parcellite-startup.desktop"),
        "[Desktop Entry]\nType=Application\nName=Parcellite\nExec=true parcellite\n");
  ASSERT_EQ(Verb(setup::Adopt, {"Parcellite", "10"}), 0) << err_;
  ASSERT_EQ(Verb(setup::Add, {"backup", "5", "/bin/true"}), 0) << err_;
  const struct {
    const char* typed;
    const char* name;  // "" when none
    std::vector<std::string> near;
  } cases[] = {
      {"parcellite-startup", "parcellite-startup", {}},
      {"Parcellite", "parcellite-startup", {}},
      {"parcellite", "parcellite-startup", {}},
      {"parcellite-startup.desktop", "parcellite-startup", {}},
      {"/etc/xdg/autostart/parcellite-startup.desktop", "parcellite-startup", {}},
      {"backup", "backup", {}},
      {"Backup", "", {"backup"}},
      {"bakup", "", {"backup"}},
      {"bakcup", "", {"backup"}},  // two letters swapped: one slip
      {"parcel", "", {"parcellite-startup"}},
      {"calc", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const setup::NameLookup l = setup::LookUpSetup(c_.paths, c.typed);
    EXPECT_EQ(l.name, c.name);
    EXPECT_EQ(l.near, c.near);
  }
  EXPECT_EQ(setup::NoSetupCalled(c_.paths, "bakup"), "there is no set-up named \"bakup\" (did you mean \"backup\"?)");
  // log of a name that is none, with no start recorded: a slip, exit 1.
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string had_state = state ? state : "";
  setenv("XDG_STATE_HOME", (t_.path() + "/state").c_str(), 1);
  EXPECT_EQ(Verb(setup::Log, {"bakup"}), 1);
  EXPECT_NE(err_.find("there is no set-up named \"bakup\" (did you mean \"backup\"?)"), std::string::npos) << err_;
  EXPECT_EQ(Verb(setup::Log, {"backup"}), 0) << err_;
  EXPECT_NE(out_.find("No starts recorded for backup yet."), std::string::npos) << out_;
  if (state) setenv("XDG_STATE_HOME", had_state.c_str(), 1);
  else unsetenv("XDG_STATE_HOME");
}

// What each desktop's autostart dialog writes to an adopted entry (and to a
// set-up's own entry) when the user switches it off and on again, as the dialogs' own code wrote it
// (tests/fixtures/dialogs, README there): list names the user's switch,
// never an edit; enable and disable still work; remove gives the
// application back and leaves no entry that starts nothing. A changed Exec
// or Name is an edit, kept aside by remove.
TEST_F(Verbs, ADialogsSwitchIsNoEdit) {
  const std::string id = "org.example.Sync";
  auto fixture = [&](const std::string& name, std::string* text) {
    const std::string path = std::string(VORNHALE_FIXTURES_DIR) + "/dialogs/" + name + ".desktop";
    if (!fs::exists(path)) return false;  // the dialog deleted the entry
    *text = Read(path);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"@HOME@", home_}, {"@APP@", "/bin/true"}})
      for (std::size_t at; (at = text->find(from)) != std::string::npos;) text->replace(at, from.size(), to);
    return true;
  };
  const std::string by = ", adopted from " + id + ".desktop";
  const std::string ok = "adopted from " + id + ".desktop";
  const std::string not_ours = "entry missing, not delayed: " + User(id + ".desktop") + " was made again by another program";
  const std::string gone = "entry missing, not delayed: nothing hides " + System(id + ".desktop");
  const struct {
    const char* fixture;
    const char* desktop;  // XDG_CURRENT_DESKTOP
    const char* from;     // the entry adopted: original (-gnome: OnlyShowIn=GNOME;); "added": a set-up add made
    std::string state;    // what list says (its start)
    bool ours;            // the entry there is still the set-up's
  } cases[] = {
      {"added/xfce-off", "XFCE", "added", "disabled (by the desktop's settings: Hidden=true)", true},
      {"added/xfce-on", "XFCE", "added", "ok", true},
      {"added/lxqt-off", "LXQt", "added", "disabled (by the desktop's settings: Hidden=true)", true},
      {"added/lxqt-on", "LXQt", "added", "ok", true},
      {"added/mate-off", "MATE", "added", "disabled", true},
      {"added/mate-on", "MATE", "added", "ok", true},
      {"xfce-off", "XFCE", "", "disabled (by the desktop's settings: Hidden=true)" + by, true},
      {"xfce-on", "XFCE", "", ok, true},
      // Not for Xfce: its dialog switches Xfce's override, which only Xfce's session reads.
      {"xfce-override-on", "XFCE", "-gnome", ok, true},
      {"xfce-override-off", "XFCE", "-gnome", "will not start here: its entry is not for this desktop", true},
      {"xfce-override-on", "GNOME", "-gnome", ok, true},
      {"lxqt-off", "LXQt", "", "disabled (by the desktop's settings: Hidden=true)" + by, true},
      {"lxqt-on", "LXQt", "", ok, true},
      // Byte for byte what disable writes.
      {"mate-off", "MATE", "", "disabled" + by, true},
      {"mate-on", "MATE", "", ok, true},
      // Tweaks and Plasma have no switch: off deletes the entry, on copies the menu's entry.
      {"tweaks-off", "GNOME", "", gone, false},
      {"tweaks-on", "GNOME", "", not_ours, false},
      {"kde-off", "KDE", "", gone, false},
      {"kde-on", "KDE", "", not_ours, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " in " + c.desktop);
    setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    const bool added = std::string(c.from) == "added";
    const std::string name = added ? "later" : id;
    const std::string entry = added ? Files(name).entry : User(id + ".desktop");
    std::string original, written;
    ASSERT_TRUE(added || fixture(std::string("original") + c.from, &original));
    if (!added) Write(System(id + ".desktop"), original);
    const auto before = Tree(false);
    ASSERT_EQ(added ? Verb(setup::Add, {name, "2", "/bin/true"}) : Verb(setup::Adopt, {id + ".desktop", "2"}), 0) << err_;
    // The fixtures start from what add and adopt write now.
    ASSERT_TRUE(fixture(added ? "added/added" : std::string("adopted") + c.from, &written));
    ASSERT_EQ(Read(entry), written);
    std::string text;
    auto apply = [&] {
      if (fixture(c.fixture, &text)) {
        Write(entry, text);
      } else {
        fs::remove(entry);
      }
    };
    apply();
    const setup::SetupState s = State(name);
    EXPECT_EQ(setup::StateWords(s).substr(0, c.state.size()), c.state);
    if (c.ours && (s.session.Starts() || s.hidden)) {
      // Our own switch still works on what the dialog wrote.
      const bool was_on = s.session.Starts();
      ASSERT_EQ(Verb(was_on ? setup::Disable : setup::Enable, {name}), 0) << err_;
      EXPECT_EQ(State(name).session.Starts(), !was_on);
      EXPECT_EQ(setup::StateWords(State(name)), added ? (was_on ? "disabled" : "ok") : was_on ? "disabled" + by : ok);
      apply();
    }
    ASSERT_EQ(Verb(setup::Remove, {name}), 0) << err_;
    EXPECT_FALSE(fs::exists(Files(name).folder));
    // The application is given back: the system's entry, or the one the dialog wrote.
    if (c.ours) {
      EXPECT_EQ(Tree(false), before);
    }
    for (const auto& e : fs::directory_iterator(home_ + "/.config/autostart"))
      EXPECT_EQ(setup::WhyEntryWillNotStart(e.path().string()), "") << e.path();
    fs::remove(User(id + ".desktop"));
    fs::remove(System(id + ".desktop"));
  }
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  std::string original;
  ASSERT_TRUE(fixture("original", &original));
  Write(System(id + ".desktop"), original);
  // Changed by hand after a dialog's switch: an edit, kept aside by remove.
  std::string on;
  ASSERT_TRUE(fixture("lxqt-on", &on));
  const struct {
    std::string from, to, state;
  } edits[] = {{"Name=Sync\n", "Name=My sync\n", "entry edited by another tool"},
               // It starts another program: no longer ours at all.
               {"Exec=" + Files(id).link + "\n", "Exec=/bin/false\n", "was changed by another program"}};
  for (const auto& c : edits) {
    SCOPED_TRACE(c.to);
    ASSERT_EQ(Verb(setup::Adopt, {id + ".desktop", "2"}), 0) << err_;
    std::string edited = on;
    ASSERT_NE(edited.find(c.from), std::string::npos);
    edited.replace(edited.find(c.from), c.from.size(), c.to);
    Write(User(id + ".desktop"), edited);
    EXPECT_NE(setup::StateWords(State(id)).find(c.state), std::string::npos) << setup::StateWords(State(id));
    ASSERT_EQ(Verb(setup::Remove, {id}), 0) << err_;
    EXPECT_NE(err_.find("was changed by hand: kept as " + Files(id).edited), std::string::npos) << err_;
    EXPECT_EQ(Read(Files(id).edited), edited);
    EXPECT_FALSE(fs::exists(User(id + ".desktop")));  // the system's entry starts it again
    fs::remove(Files(id).edited);
  }
}
