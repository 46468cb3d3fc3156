// after:NAME: set-up NAME has opened its target in this log-in session and
// that target is ready, as the record of starts tells. The record's folder
// is watched with inotify, so the record is read again only when a line
// was written (or the file rotated), never on a clock, and then only the
// lines that are new.
#include <sys/inotify.h>
#include <unistd.h>

#include "core/record/login_session.h"
#include "core/record/record_store.h"
#include "core/record/records_read.h"
#include "platform/readiness/condition_watch.h"

namespace readiness {
namespace {

class AfterWatch : public ConditionWatch {
 public:
  explicit AfterWatch(const std::string& setup)
      : setup_(setup), folder_(posix::RecordFolder()), reader_(folder_) {
    // The folder is made if missing, so that it can be watched before the
    // first line is written.
    if (!folder_.empty() && posix::PrepareRecordFolder(folder_).empty()) {
      fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd_ >= 0 && inotify_add_watch(fd_, folder_.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) < 0) {
        close(fd_);
        fd_ = -1;
      }
    }
    Read();
  }
  ~AfterWatch() override {
    if (fd_ >= 0) close(fd_);
  }
  void WaitOn(std::vector<pollfd>& fds, std::int64_t&) override {
    if (fd_ >= 0) fds.push_back({fd_, POLLIN, 0});
  }
  void Service(const pollfd* polled, std::size_t n, std::int64_t) override {
    if (!n || !(polled[0].revents & POLLIN)) return;
    char events[4096];
    while (read(fd_, events, sizeof events) > 0) {
    }
    Read();
  }
  Seen Look() const override {
    Seen s;
    s.answered = true;
    s.holds = verdict_.holds;
    s.detail = folder_.empty() ? "no record of starts (neither XDG_STATE_HOME nor HOME is set)" : verdict_.detail;
    if (fd_ < 0 && !folder_.empty() && !verdict_.holds) s.detail += " (the record of starts cannot be watched)";
    return s;
  }

 private:
  void Read() {
    if (folder_.empty()) return;
    const posix::LoginSession& session = posix::ThisLoginSession();
    const std::string refused = reader_.Update();
    verdict_ = posix::JudgeAfter(reader_.starts(), setup_, session.id, session.login_ms);
    if (!refused.empty()) verdict_.detail = "the record of starts is not read: " + refused;
  }

  std::string setup_, folder_;
  posix::StartsReader reader_;
  int fd_ = -1;
  posix::AfterVerdict verdict_;
};

}  // namespace

std::unique_ptr<ConditionWatch> NewAfterWatch(const WatchStart& start) {
  return std::make_unique<AfterWatch>(start.condition.name);
}

}  // namespace readiness
