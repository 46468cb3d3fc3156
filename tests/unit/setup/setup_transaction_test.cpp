// vornhale-setup's transaction layer: each step adds its change to the
// list the verb prints, an undo takes every step back exactly, the change
// lock is private to the user and its wait bounded, and what is made is
// made private.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "setup/change/change_lock.h"
#include "setup/change/transaction.h"
#include "unit/setup/setup_home.h"

namespace fs = std::filesystem;

namespace {

class Transactions : public SetupHome {
 public:
  // The autostart folder's names that are temporaries of ours.
  std::vector<std::string> Temporaries() {
    // Both the autostart folder and the set-ups folder are searched, since staged folders have a
    // prefix of their own. Each prefix is 16 characters long, and a folder that does not exist is
    // skipped because iterating over it would throw.
    std::vector<std::string> out;
    for (const std::string& dir : {home_ + "/.config/autostart", Files("x").setups})
      if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
          if (e.path().filename().string().compare(0, 16, ".vornhale-setup-") == 0 ||
              e.path().filename().string().compare(0, 16, ".vornhale-stage-") == 0)
            out.push_back(e.path().string());
    return out;
  }
};

// The same steps run twice, first undone and then committed. The second pass only works if the
// undo was complete, because Publish and Create need their names to be free again.
TEST_F(Transactions, EveryStepIsListedAndAnUndoTakesEachBackExactly) {
  const setup::SetupFiles f = Files("x");
  const std::string a = User("a.desktop"), b = User("b.desktop"), c = User("c.desktop"), d = User("d.desktop");
  Write(b, "old b\n");
  Write(c, "old c\n");
  Write(d, "old d\n");
  // The target is relative, so the link still leads to b.desktop after it is moved within the same
  // folder.
  fs::create_symlink("b.desktop", User("link.desktop"));
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "undone");
    const auto before = Tree();
    setup::Transaction t(f);
    ASSERT_TRUE(t.Begin(c_.paths, 1000).ok());
    // What is staged stays out of the list until Publish, which reports the folder, link and
    // settings file as the single change "made".
    ASSERT_TRUE(t.Stage().ok());
    ASSERT_TRUE(t.StageLink(Program()).ok());
    ASSERT_TRUE(t.StageFile("Vornhale.ini", "[Timer]\nDelay=5\n").ok());
    ASSERT_TRUE(t.Publish("exists").ok());
    ASSERT_TRUE(t.Create(a, "new a\n", 0644).ok());
    ASSERT_TRUE(t.Replace(b, "new b\n", 0644).ok());
    ASSERT_TRUE(t.Remove(c).ok());
    // This gives the old file a second name before the next step replaces d, which is how its
    // content survives the move.
    ASSERT_TRUE(t.Link(d, d + ".kept").ok());
    // The link itself is moved, not the file it leads to, and it takes the place of the existing
    // d.
    ASSERT_TRUE(t.Move(User("link.desktop"), d, true).ok());
    bool taken = false;
    // A refused step tells the caller that the name was taken and leaves the transaction usable.
    // It adds nothing to the list checked below, so a later undo has nothing of it to take back.
    EXPECT_FALSE(t.Create(a, "again\n", 0644, &taken).ok());
    EXPECT_TRUE(taken);
    std::vector<std::string> words;
    for (const setup::Change& ch : t.changes()) words.push_back(setup::Words(ch));
    EXPECT_EQ(words, (std::vector<std::string>{"made " + f.folder, "wrote " + a, "rewrote " + b, "removed " + c,
                                               "kept " + d + " as " + d + ".kept",
                                               "moved " + User("link.desktop") + " to " + d}));
    if (!commit) {
      t.Undo(setup::Failed("a step failed"));
      EXPECT_EQ(Tree(), before);
      EXPECT_FALSE(fs::exists(f.folder));
      // Undone steps are added to the same list, last step first, so the final line is about the
      // folder, which was made first.
      EXPECT_EQ(setup::Words(t.changes().back()), "undid: made " + f.folder);
    } else {
      t.Commit();
      EXPECT_EQ(Read(a), "new a\n");
      EXPECT_EQ(Read(b), "new b\n");
      EXPECT_FALSE(fs::exists(c));
      // Reading the link rather than the file proves that d is now the link.
      EXPECT_EQ(fs::read_symlink(d), "b.desktop");
      EXPECT_EQ(Read(d + ".kept"), "old d\n");
      EXPECT_TRUE(fs::exists(f.settings));
    }
    // Nothing set aside is left either way.
    EXPECT_EQ(Temporaries(), std::vector<std::string>());
  }
}

TEST_F(Transactions, WhatIsMadeIsPrivateAndAnEarlierSharedSetUpsFolderBecomesSo) {
  // The folder exists beforehand with mode 0755, so the check for 0700 below shows that add
  // tightens a folder it finds, not just one it makes.
  fs::create_directories(home_ + "/.local/share/vornhale");
  chmod((home_ + "/.local/share/vornhale").c_str(), 0755);
  ASSERT_EQ(Verb(setup::Add, {"backup", "5", "/bin/true"}), 0) << err_;
  const setup::SetupFiles f = Files("backup");
  // lstat reports on the name itself rather than a link's target, and the mask drops the file type
  // but keeps the permission, set-id and sticky bits.
  const auto mode = [](const std::string& p) {
    struct stat st;
    lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(f.setups), 0700u);
  EXPECT_EQ(mode(f.folder), 0700u);
  EXPECT_EQ(mode(f.settings), 0600u);
  EXPECT_EQ(mode(f.entry), 0644u);  // as entries are; in a folder that is the user's
  EXPECT_FALSE(fs::exists(f.lock)); // gone with the command that held it
  // The verb says what it changed.
  EXPECT_NE(err_.find("made " + f.folder), std::string::npos) << err_;
  EXPECT_NE(err_.find("wrote " + f.entry), std::string::npos) << err_;
  ASSERT_EQ(Verb(setup::Remove, {"backup"}), 0) << err_;
  EXPECT_NE(err_.find("removed " + f.entry), std::string::npos) << err_;
  EXPECT_NE(err_.find("removed " + f.folder), std::string::npos) << err_;
}

// Adopting switches the delayed start on and hides the original in one
// step: no moment has the original hidden and nothing started, or both.
TEST_F(Transactions, AdoptHidesTheOriginalAndSwitchesTheDelayOnInOneStep) {
  // The original is a system entry, so hiding it means writing a new file in the user's folder and
  // there is nothing to keep.
  Write(System("sync.desktop"), kEntry);
  ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
  const setup::SetupFiles f = Files("sync");
  // Matching both lines as one string shows that no other change came between them.
  EXPECT_NE(err_.find("vornhale-setup: made " + f.folder + "\nvornhale-setup: wrote " + f.adopted + "\n"),
            std::string::npos) << err_;
  ASSERT_EQ(Verb(setup::Remove, {"sync"}), 0) << err_;
  // With the system entry gone, the user's own file is the original. Adopt must now save it under
  // a second name before rewriting it in place, hence the extra "kept" line.
  fs::remove(System("sync.desktop"));
  Write(User("sync.desktop"), kEntry);
  ASSERT_EQ(Verb(setup::Adopt, {"sync", "5"}), 0) << err_;
  EXPECT_NE(err_.find("made " + f.folder + "\nvornhale-setup: kept " + f.adopted + " as " + f.kept +
                      "\nvornhale-setup: rewrote " + f.adopted + "\n"),
            std::string::npos) << err_;
}

// Another command of the user holding the lock: a verb waits a bounded
// time and names it, changing nothing.
TEST_F(Transactions, AWaitForAnotherCommandIsBoundedAndNamesIt) {
  ASSERT_EQ(Verb(setup::Add, {"backup", "5", "/bin/true"}), 0) << err_;
  const setup::SetupFiles f = Files("backup");
  setup::ChangeLock other;
  // The test takes the lock itself, which is why the message below names this very process.
  ASSERT_TRUE(other.Take(f.lock, "backup", 0).ok());
  // The short wait keeps the test quick. The lower bound of 250 ms leaves some slack under it, and
  // the 5 s above allows for a slow machine.
  c_.lock_wait_ms = 300;
  const auto before = Tree();
  for (auto verb : {setup::Set, setup::Disable, setup::Remove}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Verb(verb, verb == setup::Set ? setup::Args{"backup", "9"} : setup::Args{"backup"}), 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_NE(err_.find("another vornhale-setup (process " + std::to_string(getpid()) + ") is changing backup"),
              std::string::npos) << err_;
    EXPECT_EQ(Tree(), before);
  }
  other.Release();
  // The same command now succeeds, so it was the lock that stopped it and not its arguments.
  EXPECT_EQ(Verb(setup::Set, {"backup", "9"}), 0) << err_;
  // A lock file someone else could have opened is none of ours.
  fs::remove(f.lock);
  Write(f.lock, "");
  // Being readable by others is enough for the file to be refused, although nobody holds it.
  chmod(f.lock.c_str(), 0644);
  EXPECT_EQ(Verb(setup::Set, {"backup", "8"}), 1);
  EXPECT_NE(err_.find("is not a lock vornhale-setup made"), std::string::npos) << err_;
}

// A step the system refuses, at each verb: the change is undone, every
// file as it was, and the verb says why with exit status 1 (or 2 for a
// name that is taken).
TEST_F(Transactions, AStepTheSystemRefusesUndoesTheWholeChange) {
  const setup::SetupFiles f = Files("sync");
  const struct {
    const char* what;
    // These are plain function pointers, so the lambdas capture nothing and are given the fixture.
    // An ASSERT that fails in one ends only that lambda, and the row still goes on.
    void (*before)(Transactions&);  // the home, then what gets in the way
    setup::Args args;
    int (*verb)(const setup::Context&, const setup::Args&);
    int code;
    const char* says;
  } cases[] = {
      {"adopt: the name the user's entry is kept under is a folder",
       [](Transactions& t) {
         t.Write(t.User("sync.desktop"), kEntry);
         // A folder on the kept name makes the step that saves the user's entry fail before
         // anything is rewritten.
         std::filesystem::create_directories(t.Files("sync").kept);
       },
       {"sync", "5"}, setup::Adopt, 1, "cannot keep"},
      {"adopt again: the set-up's folder holds a file of the user's",
       [](Transactions& t) {
         t.Write(t.User("sync.desktop"), kEntry);
         ASSERT_EQ(t.Verb(setup::Adopt, {"sync", "5"}), 0);
         // The file is not part of the set-up, so the verb must stop rather than delete it with
         // the folder.
         t.Write(t.Files("sync").folder + "/notes", "mine");
       },
       {"sync", "7"}, setup::Adopt, 1, "holds \"notes\""},
      {"adopt again: the earlier entry's name is taken",
       [](Transactions& t) {
         t.Write(t.User("sync.desktop"), kEntry);
         ASSERT_EQ(t.Verb(setup::Adopt, {"sync", "5"}), 0);
         // Writing over the adopted entry stands for the application putting its own back, which a
         // second adopt has to deal with while an earlier original is already kept.
         t.Write(t.User("sync.desktop"), std::string(kEntry) + "Comment=the app's again\n");
         t.Write(t.Files("sync").earlier, "an older one, kept by hand");
       },
       {"sync"}, setup::Adopt, 1, "cannot move"},
      {"adopt again: a folder is where the earlier entry would go",
       [](Transactions& t) {
         t.Write(t.User("sync.desktop"), kEntry);
         ASSERT_EQ(t.Verb(setup::Adopt, {"sync", "5"}), 0);
         t.Write(t.User("sync.desktop"), std::string(kEntry) + "Comment=the app's again\n");
         // Unlike the row above, the name is held by a folder instead of a file, and the message
         // differs.
         std::filesystem::create_directories(t.Files("sync").earlier);
       },
       {"sync"}, setup::Adopt, 1, "something else has that name"},
      {"remove: the set-up's folder holds a file of the user's",
       [](Transactions& t) {
         t.Write(t.User("sync.desktop"), kEntry);
         ASSERT_EQ(t.Verb(setup::Adopt, {"sync", "5"}), 0);
         t.Write(t.Files("sync").folder + "/notes", "mine");
       },
       {"sync"}, setup::Remove, 1, "holds \"notes\""},
      {"add: the entry's name is taken by a folder",
       [](Transactions& t) { std::filesystem::create_directories(t.Files("sync").entry); }, {"sync", "5", "/bin/true"},
       setup::Add, 2, "exists already"},
      {"set: the settings file is a FIFO",
       [](Transactions& t) {
         ASSERT_EQ(t.Verb(setup::Add, {"sync", "5", "/bin/true"}), 0);
         std::filesystem::remove(t.Files("sync").settings);
         // Opening a FIFO to read normally blocks until something writes to it, so the verb has to
         // report it rather than hang.
         mkfifo(t.Files("sync").settings.c_str(), 0600);
       },
       {"sync", "9"}, setup::Set, 1, "cannot read"},
      {"disable: the entry is a FIFO",
       [](Transactions& t) {
         ASSERT_EQ(t.Verb(setup::Add, {"sync", "5", "/bin/true"}), 0);
         std::filesystem::remove(t.Files("sync").entry);
         mkfifo(t.Files("sync").entry.c_str(), 0600);
       },
       {"sync"}, setup::Disable, 1, "cannot read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from an empty home, so that leftovers of one cannot decide the next.
    std::filesystem::remove_all(home_ + "/.local");
    std::filesystem::remove_all(home_ + "/.config/autostart");
    std::filesystem::create_directories(home_ + "/.config/autostart");
    c.before(*this);
    // The tree is taken after the row's own preparation, so the comparison covers only what the
    // refused verb did.
    const auto before = Tree();
    // Only a regular file is read, as one row puts a FIFO here and reading that would hang the
    // test. An empty string means there is nothing to compare.
    const auto folder_before = std::filesystem::is_regular_file(f.settings) ? Read(f.settings) : "";
    EXPECT_EQ(Verb(c.verb, c.args), c.code) << out_;
    EXPECT_NE(err_.find(c.says), std::string::npos) << err_;
    EXPECT_EQ(Tree(), before);
    if (!folder_before.empty() && std::filesystem::is_regular_file(f.settings)) {
      EXPECT_EQ(Read(f.settings), folder_before);
    }
    EXPECT_EQ(Temporaries(), std::vector<std::string>());
  }
}

}  // namespace
