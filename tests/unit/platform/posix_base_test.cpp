// The POSIX side's shared pieces: the one file reader, the one child
// starter, the one run-time loader, and shell quoting, against the real
// system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/text.h"
#include "platform/posix/child.h"
#include "platform/posix/library.h"
#include "platform/posix/read_file.h"
#include "unit/temp_dir.h"

namespace {

// Each errno check directly follows the call that failed, since any later call may overwrite it.
TEST(ReadFile, ReadsWholeWithinItsBoundAndRefusesAllButRegularFiles) {
  TempDir dir;
  const std::string big(100000, 'x');
  const std::string file = dir.Write("file", big);
  std::string text;
  ASSERT_TRUE(posix::ReadFile(file, text));
  EXPECT_EQ(text, big);
  // The limit is inclusive: the file holds 100000 bytes, so 99999 fails with EFBIG, while 100000
  // still reads it whole.
  EXPECT_FALSE(posix::ReadFile(file, text, 99999));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(posix::ReadFile(file, text, 100000));

  // A FIFO with no writer would block a plain open or read for ever.
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(posix::ReadFile(fifo, text));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(posix::ReadFile(dir.path(), text));
  EXPECT_EQ(errno, EINVAL);

  const std::string link = dir.path() + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  EXPECT_TRUE(posix::ReadFile(link, text));
  // Links are followed by default; O_NOFOLLOW makes the open itself fail with ELOOP when the last
  // path component is a link.
  EXPECT_FALSE(posix::ReadFile(link, text, posix::kNoLimit, O_NOFOLLOW));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(posix::ReadFile(dir.path() + "/none", text));
  EXPECT_EQ(errno, ENOENT);
}

// stat gives such files a size of 0, so a reader that trusted the size would return no text here.
TEST(ReadFile, ReadsProcFilesThatSayTheyAreEmpty) {
  std::string text;
  ASSERT_TRUE(posix::ReadFile("/proc/self/status", text));
  EXPECT_NE(text.find("Pid:"), std::string::npos);
}

TEST(StartChild, GivesNoDescriptorOfOursAndDefaultSignals) {
  // A descriptor far above the usual ones, and an ignored signal: neither
  // may reach a child.
  const int high = fcntl(1, F_DUPFD, 1500);
  // F_DUPFD picks the lowest free number from 1500 up, and fails if the process's open-file limit
  // is not above that.
  ASSERT_GE(high, 1500);
  const auto old = signal(SIGUSR1, SIG_IGN);
  std::string out;
  // The outer sh expands $$ to its own pid, so ls lists the descriptors of the started child, not
  // those of ls.
  const bool ran = posix::ProgramOutput({"sh", "-c", "ls /proc/$$/fd; grep SigIgn /proc/$$/status"}, out);
  // Undone before the assertions, so that a failure leaves neither the ignored signal nor the
  // descriptor to later tests.
  signal(SIGUSR1, old);
  close(high);
  ASSERT_TRUE(ran);
  EXPECT_EQ(out.find(std::to_string(high)), std::string::npos) << out;
  EXPECT_NE(out.find("SigIgn:\t0000000000000000"), std::string::npos) << out;
}

TEST(StartChild, SaysWhyAProgramDidNotStartAndBoundsAWait) {
  posix::ChildSetup setup;
  pid_t pid = 0;
  EXPECT_EQ(posix::StartProgram(setup, "/nonexistent/program", {"program"}, pid), ENOENT);
  // The same error now comes from the directory, as the program itself exists.
  setup.directory = "/nonexistent";
  EXPECT_EQ(posix::StartProgram(setup, "/bin/true", {"true"}, pid), ENOENT);

  std::string out;
  EXPECT_FALSE(posix::ProgramOutput({"no-such-program-here"}, out));
  // Output alone is not success: a non-zero exit status makes the call fail.
  EXPECT_FALSE(posix::ProgramOutput({"sh", "-c", "echo said; exit 3"}, out));
  const auto start = std::chrono::steady_clock::now();
  // The last argument bounds the wait; five seconds leaves slack for a slow machine yet is far
  // below the sleep's thirty.
  EXPECT_FALSE(posix::ProgramOutput({"sleep", "30"}, out, 65536, 300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // One that says more than is wanted is stopped, not waited for.
  EXPECT_FALSE(posix::ProgramOutput({"yes"}, out, 1000));
}

TEST(ShellQuoted, EveryStringComesBackFromTheShellAsItWas) {
  for (const std::string s : {"", "plain", "two words", "it's", "'", "''", "q'; id > $(mktemp); echo '", "$HOME `id`",
                              "tab\there", "line\nbreak", "caf\xc3\xa9 \xd0\xbf\xd1\x80\xd0\xb8"}) {
    std::string out;
    // printf adds no newline, so the comparison is exact. Unquoted, "two words" would be two
    // arguments and come back as "twowords".
    ASSERT_TRUE(posix::ProgramOutput({"sh", "-c", "printf %s " + text::ShellQuoted(s)}, out)) << s;
    EXPECT_EQ(out, s);
  }
}

TEST(Library, GlibIsLoadedOnceWithEveryCallBound) {
  std::string why;
  const posix::Gio* first = posix::LoadGio(&why);
  ASSERT_NE(first, nullptr) << why;
  // The same pointer shows that the second call reuses the first load.
  EXPECT_EQ(posix::LoadGio(), first);
  EXPECT_NE(first->network_monitor_get_default, nullptr);
  EXPECT_EQ(posix::TakeGlibString(nullptr, first->free), "");
}

}  // namespace
