// mount:PATH: PATH is a mount point in this process's table of mounts. The
// kernel marks the open table with POLLPRI whenever a mount comes or goes,
// so it is read again only then.
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/readiness/condition_watch.h"
#include "platform/readiness/mountinfo.h"

namespace readiness {
namespace {

constexpr char kTable[] = "/proc/self/mountinfo";

class MountWatch : public ConditionWatch {
 public:
  explicit MountWatch(const std::string& path) : path_(path), fd_(open(kTable, O_RDONLY | O_CLOEXEC)) { Read(); }
  ~MountWatch() override {
    if (fd_ >= 0) close(fd_);
  }
  void WaitOn(std::vector<pollfd>& fds, std::int64_t&) override {
    if (fd_ >= 0) fds.push_back({fd_, POLLPRI, 0});
  }
  void Service(const pollfd* polled, std::size_t n, std::int64_t) override {
    if (n && (polled[0].revents & (POLLPRI | POLLERR))) Read();
  }
  Seen Look() const override {
    Seen s;
    s.answered = true;
    s.holds = mounted_;
    if (fd_ < 0) s.detail = std::string("cannot read ") + kTable;
    else if (mounted_) s.detail = entry_.type + (entry_.source.empty() ? "" : " from " + entry_.source);
    else s.detail = "not a mount point now";
    return s;
  }

 private:
  void Read() {
    if (fd_ < 0) return;
    std::string table;
    // The table is made as it is read: from its start, whole.
    if (lseek(fd_, 0, SEEK_SET) != 0 || !posix::ReadRest(fd_, table)) return;
    mounted_ = FindMount(table, path_, entry_);
  }

  std::string path_;
  int fd_;
  bool mounted_ = false;
  MountEntry entry_;
};

}  // namespace

std::unique_ptr<ConditionWatch> NewMountWatch(const WatchStart& start) {
  return std::make_unique<MountWatch>(start.condition.name);
}

}  // namespace readiness
