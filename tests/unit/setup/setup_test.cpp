// What vornhale-setup writes into an autostart entry, and what it accepts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "setup/model/records_view.h"
#include "setup/model/adoption.h"
#include "setup/model/entry_file.h"
#include "setup/change/folder_trust.h"
#include "setup/model/input_rules.h"
#include "setup/model/program.h"
#include "setup/commands/report.h"
#include "core/xdg/setup_paths.h"
#include "unit/temp_dir.h"

namespace {

// ExecArgument works in stages: it quotes, then escapes as a string value, then doubles percent
// signs. In the third case the single trailing backslash first becomes two inside the quotes, and
// the string rule doubles those to four, while a quote mark ends up with two backslashes before
// it. The space in the second case is enough to call for quotes, but the percent sign in the last
// is not, so that path stays bare.
TEST(SetupEntry, ExecQuotingFollowsTheEntryRules) {
  const struct {
    const char* arg;
    const char* exec;
  } cases[] = {
      {"/usr/bin/vornhale", "/usr/bin/vornhale"},
      {"/home/a b/x", "\"/home/a b/x\""},
      // Quoted: " ` $ \ get a backslash; then every backslash is doubled as
      // in any string value; % is doubled for the field codes.
      {"/h/\"q\" $v `c` \\", "\"/h/\\\\\"q\\\\\" \\\\$v \\\\`c\\\\` \\\\\\\\\""},
      {"/h/50%", "/h/50%%"},
  };
  for (const auto& c : cases) EXPECT_EQ(setup::ExecArgument(c.arg), c.exec) << c.arg;
}

}  // namespace

namespace {

TEST(SetupEntry, StringValuesEscapeLineBreaksAndTabs) {
  // A value can never add a line (a second Exec=) to the entry.
  setup::EntryFile f;
  // The input holds a real line feed, carriage return, tab and backslash, so this one value shows
  // which of them SetString rewrites.
  f.SetString("Name", "a\nExec=/evil\r\tb\\");
  // Value gives the stored form: the line feed, carriage return and backslash are now two
  // characters each, while the tab in the middle stays a plain tab.
  EXPECT_EQ(f.Value("Name"), "a\\nExec=/evil\\r\tb\\\\");
  // String undoes the escaping, so a value read back equals the one that was set.
  EXPECT_EQ(f.String("Name"), "a\nExec=/evil\r\tb\\");
  const std::string text = setup::AutostartText("n", "/h/x\ny", true);
  EXPECT_NE(text.find("TryExec=/h/x\\ny\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nHidden=true\n"), std::string::npos) << text;
  // By default the entry has no Hidden key at all, rather than one set to false.
  EXPECT_EQ(setup::AutostartText("n", "/h/x").find("Hidden"), std::string::npos);
}

TEST(SetupInput, NamesAreLabelsEveryRunnerReadsAlike) {
  // The rule goes by kind of character, not by ASCII: accented and Japanese letters and an Arabic
  // digit pass. A dot is refused only at the start, so "x." is fine here while ".a" is refused
  // below.
  for (const char* ok : {"a", "Backup home", "a-b_c.d", "Café", "日本語", "Ωmega ٣", "x.", "ééééééééééééééééééééééééé"})
    EXPECT_EQ(setup::CheckName(ok).text, "") << ok;
  // The UTF-8 rows come in pairs of causes. A lone 0x85 is a stray continuation byte, C0 AF is an
  // overlong form and ED A0 80 is a surrogate, so all three fail decoding. C2 85 decodes properly
  // to U+0085 and is refused later, as a control character.
  const struct {
    std::string name;
    const char* says;
  } refused[] = {
      {"", "empty"},           {"-a", "starts with"},          {".a", "starts with"},
      {"a$b", "holds \"$\""},  {"a\"b", "holds \"\"\""},      {"a\\b", "holds \"\\\""},
      {"a/b", "holds \"/\""},  {"a%b", "holds \"%\""},         {"a\nb", "control character"},
      {"a\x85", "not valid UTF-8"}, {"\xc0\xaf", "not valid UTF-8"}, {"\xed\xa0\x80", "not valid UTF-8"},
      {"a\xc2\x85", "control character"}, {"a\u00a0b", "holds"}, {std::string(51, 'a'), "longer than 50"},
  };
  for (const auto& c : refused) {
    const std::string why = setup::CheckName(c.name).text;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
    // Whatever the cause, the message also carries the full rule, so a user can pick a good name
    // at once.
    EXPECT_NE(why.find(setup::NameRule()), std::string::npos) << why;
  }
}

// The whole text must be decimal digits: "007" is 7, while an exponent, a sign or a leading space
// is refused. The largest delay taken is 4294967, and one more is refused. The twenty-digit row is
// there because it overflows the integer types and must be refused, not wrapped into range.
TEST(SetupInput, DelaysFromOneToTheBound) {
  const struct {
    const char* text;
    std::int32_t seconds;  // 0: refused
  } cases[] = {{"1", 1}, {"30", 30}, {"007", 7}, {"4294967", 4294967}, {"0", 0},  {"00", 0},
               {"-5", 0}, {"4294968", 0},   {"12345678901234567890", 0}, {"1e3", 0}, {"", 0}, {" 5", 0}};
  for (const auto& c : cases) {
    // No accepted row yields -1, so a parse that reports success without storing a number fails
    // the comparison below.
    std::int32_t got = -1;
    const std::string why = setup::ParseSeconds(c.text, got).text;
    EXPECT_EQ(why.empty(), c.seconds != 0) << c.text << ": " << why;
    if (c.seconds != 0) {
      EXPECT_EQ(got, c.seconds) << c.text;
    }
  }
  // With conditions, 0 is no fixed wait: only they are waited for.
  for (const char* zero : {"0", "000"}) {
    // Starting at -1 shows that the zero was really stored and not just left over.
    std::int32_t got = -1;
    EXPECT_EQ(setup::ParseSeconds(zero, got, true).text, "") << zero;
    EXPECT_EQ(got, 0);
  }
  std::int32_t got = -1;
  EXPECT_NE(setup::ParseSeconds("0", got).text.find("with --when, 0 waits for the conditions alone"), std::string::npos);
  // The flag lets in zero only; a negative delay is still refused.
  EXPECT_NE(setup::ParseSeconds("-1", got, true).text, "");
}

// ExecArgument could quote several of the refused characters, such as $ and the backslash, yet
// CheckEntryPath turns them away before they reach an entry. Spaces, non-ASCII letters and marks
// such as the comma and @ are allowed.
TEST(SetupInput, EntryPathsHoldOnlyCharactersNoRunnerReinterprets) {
  for (const char* ok : {"/home/a b/.local/share/vornhale/x/vornhale", "/home/jürgen/d,e+f@g/x"})
    EXPECT_EQ(setup::CheckEntryPath(ok).text, "") << ok;
  for (const char* bad : {"/tmp/x\n/y", "/tmp/$(id)", "/tmp/a\"b", "/tmp/a\\b", "/tmp/a'b", "/tmp/a%b", "/tmp/`x`"})
    EXPECT_NE(setup::CheckEntryPath(bad).text, "") << bad;
}

TEST(SetupProgram, TheVersionRecordIsReadFromTheElfSection) {
  std::string record;
  // The test binary has no such section, but it is ELF and names its
  // loader in .interp.
  EXPECT_FALSE(setup::ReadElfSection("/proc/self/exe", ".vornhale.version", record));
  // This needs a dynamically linked test binary, since a static one normally has no .interp. It is
  // an assertion because the checks below index into the record.
  ASSERT_TRUE(setup::ReadElfSection("/proc/self/exe", ".interp", record));
  EXPECT_EQ(record.substr(0, 1), "/");
  // The section comes back as raw bytes, with the terminating NUL of the loader's path still in
  // it.
  EXPECT_EQ(record.back(), '\0');
  EXPECT_FALSE(setup::ReadElfSection("/etc/hostname", ".text", record));
  EXPECT_FALSE(setup::IsThisProgram("/bin/true"));
}

}  // namespace

namespace {

// The path with a space appears twice on purpose: TryExec is a plain string and takes it as it is,
// while Exec is a command line and needs the quotes. Extra lines go last, after NoDisplay.
TEST(SetupEntry, WrittenByteForByteAsEarlierVersionsWroteThem) {
  // Set-ups made before stay recognised as ours, not "edited by another tool".
  EXPECT_EQ(setup::AutostartText("n", "/p/a b", false, {"OnlyShowIn=GNOME;XFCE;"}),
            "[Desktop Entry]\nType=Application\nName=Vornhale: n\nComment=A delayed start set up with vornhale-setup\n"
            "TryExec=/p/a b\nExec=\"/p/a b\"\nIcon=vornhale\nTerminal=false\nNoDisplay=true\nOnlyShowIn=GNOME;XFCE;\n");
  // The entry runs the command true, which does nothing, so even a runner that ignored Hidden
  // would start nothing. The X- key records which set-up took the original over.
  EXPECT_EQ(setup::HidingEntryText("sync", "Sync"),
            "[Desktop Entry]\nType=Application\nName=Sync\nComment=Hidden by vornhale-setup: started after a delay by "
            "vornhale-sync.desktop\nExec=true\nHidden=true\nX-Vornhale-Adopted-By=sync\n");
}

// WithHidden drops each Hidden line of the main group, however it is spaced or repeated, and when
// hiding adds a single one at that group's end. Three such lines in the fourth case thus become
// one. Rewriting also evens out the layout: a missing final newline is added and a blank line goes
// before a later group.
TEST(SetupEntry, HidingTouchesOnlyTheMainGroupsHiddenKey) {
  const struct {
    const char* before;
    const char* hidden;
    const char* shown;
  } cases[] = {
      {"[Desktop Entry]\nExec=x\n", "[Desktop Entry]\nExec=x\nHidden=true\n", "[Desktop Entry]\nExec=x\n"},
      {"[Desktop Entry]\nHidden = false\nExec=x", "[Desktop Entry]\nExec=x\nHidden=true\n", "[Desktop Entry]\nExec=x\n"},
      {"# c\n[Desktop Entry]\nHidden=true\n[Desktop Action a]\nHidden=true\n",
       "# c\n\n[Desktop Entry]\nHidden=true\n\n[Desktop Action a]\nHidden=true\n",
       "# c\n\n[Desktop Entry]\n\n[Desktop Action a]\nHidden=true\n"},
      {"[Desktop Entry]\nHidden=true \nHidden=false\nHidden=1\n", "[Desktop Entry]\nHidden=true\n", "[Desktop Entry]\n"},
      {"[Desktop Entry]\n", "[Desktop Entry]\nHidden=true\n", "[Desktop Entry]\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(setup::WithHidden(c.before, true), c.hidden) << c.before;
    EXPECT_EQ(setup::WithHidden(c.before, false), c.shown) << c.before;
    EXPECT_TRUE(setup::IsHidden(c.hidden)) << c.hidden;
    // The third case still has Hidden=true in its action group here, so IsHidden must look at the
    // main group alone.
    EXPECT_FALSE(setup::IsHidden(c.shown)) << c.shown;
  }
  // What disable makes of an entry we wrote is what add would write hidden.
  EXPECT_EQ(setup::WithHidden(setup::AutostartText("n", "/p"), true), setup::AutostartText("n", "/p", true));
}

}  // namespace

namespace {

TEST(SetupTrust, FoldersOthersCanChangeAreNamed) {
  TempDir t;
  const std::string home = t.path() + "/home", parent = home + "/share", own = parent + "/vornhale";
  std::filesystem::create_directories(own);
  const struct {
    unsigned home_mode, parent_mode, own_mode;
    const char* named;  // the folder refused, or nullptr
  } cases[] = {
      {0755, 0755, 0755, nullptr},
      {0700, 0700, 0700, nullptr},
      {0755, 0755, 0775, "vornhale can be written by other users (mode 0775)"},
      {0755, 0755, 01777, "vornhale can be written by other users"},  // sticky is not enough for our own
      {0755, 0757, 0755, "share can be written"},
      {0755, 01777, 0755, nullptr},  // above it, sticky is: nothing of ours can be renamed
      {0775, 0755, 0755, "home can be written"},
  };
  // Each row sets all three modes with chmod, which the umask does not touch, so no row depends on
  // the one before.
  for (const auto& c : cases) {
    chmod(home.c_str(), c.home_mode);
    chmod(parent.c_str(), c.parent_mode);
    chmod(own.c_str(), c.own_mode);
    const std::string why = setup::CheckFolderChain(own, home, geteuid()).text;
    if (!c.named)
      EXPECT_EQ(why, "") << std::oct << c.home_mode << " " << c.parent_mode << " " << c.own_mode;
    else
      EXPECT_NE(why.find(c.named), std::string::npos) << why;
  }
  // The last row leaves home writable by its group, and the checks below would trip over that
  // instead of what they test.
  for (const std::string& d : {home, parent, own}) chmod(d.c_str(), 0755);
  // Not yet made: its nearest existing folder counts; a link counts where it leads.
  EXPECT_EQ(setup::CheckFolderChain(own + "/later/more", home, geteuid()).text, "");
  const std::string open = t.path() + "/open";
  std::filesystem::create_directory(open);
  chmod(open.c_str(), 0777);
  // The link's target does not exist, so the check has to follow the link and then climb to the
  // folder named open, which lies outside home.
  std::filesystem::create_directory_symlink(open + "/not yet", parent + "/link");
  EXPECT_NE(setup::CheckFolderChain(parent + "/link", home, geteuid()).text.find(open + " can be written"),
            std::string::npos);
  // Owned by another user (not root).
  if (geteuid() == 0) {
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    EXPECT_NE(setup::CheckFolderChain(own, home, 0).text.find("belongs to another user (uid 65534)"), std::string::npos);
  }
}

}  // namespace

namespace {

TEST(SetupReport, PrintedValuesCannotSpeakToTheTerminal) {
  // Bytes below 0x20 without a short form, and 0x7f, show as \x escapes, while U+009B, a control
  // character in valid UTF-8, shows by its code point. A backslash is doubled so that printed text
  // cannot pass for an escape. The U+009B literal is split because the 2 after it would otherwise
  // be read as part of the hex escape.
  const struct {
    std::string raw;
    const char* shown;
  } cases[] = {
      {"plain /path é", "plain /path é"}, {"a\tb", "a\\tb"},       {"a\nb\r", "a\\nb\\r"},
      {"\x1b[31m", "\\x1b[31m"},           {"\x7f", "\\x7f"},        {"\xc2\x9b" "2J", "\\u009b2J"},
      {"back\\slash", "back\\\\slash"},    {"\xc2\xa0", "\xc2\xa0"},
  };
  for (const auto& c : cases) EXPECT_EQ(setup::Printable(c.raw), c.shown) << c.raw;
}

// Names that CheckName would refuse, such as "old$name" and ".hidden", pass here, so that a folder
// with such a name can still be removed. What must fail is a name that is empty, holds a slash, or
// means the folder itself or its parent.
TEST(SetupInput, OnePathPartIsRemovesLenientRule) {
  for (const char* ok : {"a", "old$name", "a b", ".hidden"}) EXPECT_TRUE(setup::OnePathPart(ok)) << ok;
  for (const char* bad : {"", ".", "..", "a/b", "../x", "/"}) EXPECT_FALSE(setup::OnePathPart(bad)) << bad;
}

}  // namespace

namespace {

TEST(SetupPaths, FoundOnceFromTheEnvironmentAsTheDesktopsToolsFindThem) {
  // A nullptr leaves the variable unset and "" sets it empty; both fall back to the default, as
  // does a relative path. Without a usable HOME the fallback is an empty path, but an absolute
  // XDG_DATA_HOME still counts, as the last row shows.
  const struct {
    const char *home, *data, *config, *config_dirs;
    const char *setups, *autostart;
    std::vector<std::string> system;
  } cases[] = {
      {"/h", nullptr, nullptr, nullptr, "/h/.local/share/vornhale", "/h/.config/autostart", {"/etc/xdg"}},
      {"/h", "/d", "/c", "/x:relative:/y", "/d/vornhale", "/c/autostart", {"/x", "/y"}},
      {"/h", "rel", "", "", "/h/.local/share/vornhale", "/h/.config/autostart", {"/etc/xdg"}},
      {"relative", nullptr, nullptr, nullptr, "", "", {"/etc/xdg"}},
      {nullptr, "/d", nullptr, nullptr, "/d/vornhale", "", {"/etc/xdg"}},
  };
  const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
  // The values are copied because setenv may invalidate the pointers getenv returned.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* n : names)
    if (const char* v = std::getenv(n)) saved.emplace_back(n, v);
  for (const auto& c : cases) {
    // The order must match names, as the loop pairs them by index.
    const char* values[] = {c.home, c.data, c.config, c.config_dirs};
    for (int i = 0; i < 4; ++i) {
      if (values[i]) setenv(names[i], values[i], 1);
      else unsetenv(names[i]);
    }
    const setup::Paths p = setup::Paths::FromEnvironment();
    SCOPED_TRACE(c.home ? c.home : "(no HOME)");
    EXPECT_EQ(p.Setups(), c.setups);
    EXPECT_EQ(p.Autostart(), c.autostart);
    EXPECT_EQ(p.config_dirs, c.system);
  }
  // All four are cleared first, so a variable that was unset before the test ends up unset again.
  for (const char* n : names) unsetenv(n);
  for (const auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
}

}  // namespace

// timeline's warnings: a herd of opens, and a start that held the queue.
TEST(Timeline, WarnsOfAHerdAndOfAStartThatHeldTheQueue) {
  // Without a by argument the start keeps its default turn fields, as one that freed no turn.
  const auto start = [](const char* name, double opened, const char* by = "", double freed = 0) {
    posix::Start s;
    s.setup = name;
    s.opened = opened;
    if (*by) {
      s.turn_freed_by = by;
      s.turn_freed = freed;
    }
    return s;
  };
  std::vector<posix::Start> session;
  // The sixteen opens run from 5.2 to 5.29 s, just inside the 0.1 s window; the one at 9.0 must
  // not be counted.
  for (int i = 0; i < 16; ++i) session.push_back(start("app", 5.2 + i * 0.006));
  session.push_back(start("late", 9.0));
  std::vector<std::string> w = setup::LogInWarnings(session);
  ASSERT_EQ(w.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(w[0].rfind("16 opened within 0.1 s, 5.2 s after log-in", 0), 0u) << w[0];
  // In turn: no herd; one that held the queue to its cap, one long to its window.
  session = {start("a", 1.0, "window", 2.0), start("b", 2.0, "cap", 32.0), start("c", 32.0, "window", 45.0),
             start("d", 45.0, "settled", 47.0), start("e", 45.05), start("f", 45.06)};
  w = setup::LogInWarnings(session);
  // The holding time is freed minus opened: 30 s for b and 13 s for c. The 1 s of a and 2 s of d
  // are too short to mention, and d, e and f opening within 0.06 s are too few for a herd.
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], "b held the start-up queue for 30.0 s (to its cap: no window, and never settled)");
  EXPECT_EQ(w[1], "c held the start-up queue for 13.0 s (until its first window)");
}
