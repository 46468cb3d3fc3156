// turn: the launch's turn among the log-in's starts (posix/start_queue.h).
// The ticket is taken when every other condition holds, so the queue's
// order is the order in which the other waits ended; a launch then holds
// its turn until the observer gives it back (ready, settled, ended or its
// cap). vornhale-setup check only looks: it takes neither ticket nor turn.
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "core/record/login_session.h"
#include "core/record/records_read.h"
#include "core/record/run_record.h"
#include "platform/posix/start_queue.h"
#include "platform/readiness/condition_watch.h"

namespace readiness {
namespace {

// This set-up's past impact, from its latest measured start: light ones go first.
void PastImpact(posix::TicketKey& key) {
  const posix::RunIdentity& id = posix::Identity();
  if (id.folder.empty()) return;
  const std::vector<posix::Start> starts = posix::ReadStarts(id.folder);
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    if (it->setup != id.setup || it->impact.empty()) continue;
    key.weight = posix::ImpactWeight(it->impact);
    key.cost = it->cpu_ms.value_or(0) + it->io_kb.value_or(0) / 100;
    return;
  }
}

class TurnWatch : public ConditionWatch {
 public:
  TurnWatch(std::uint32_t at_once, bool launching)
      : launching_(launching), at_once_(at_once ? static_cast<int>(at_once) : posix::SessionCpus()) {
    const std::string folder = posix::QueueFolder(why_);
    if (!folder.empty()) {
      queue_ = std::make_unique<posix::StartQueue>(folder, at_once_);
      why_ = queue_->Open();
      if (!why_.empty()) queue_.reset();
    }
    Count();
  }
  void WaitOn(std::vector<pollfd>& fds, std::int64_t& wake) override {
    if (!queue_ || held_) return;
    if (queue_->WatchFd() >= 0) fds.push_back({queue_->WatchFd(), POLLIN, 0});
    const std::int64_t next = queue_->NextLook();
    if (next >= 0) wake = wake < 0 ? next : std::min(wake, next);
  }
  void Service(const pollfd* polled, std::size_t n, std::int64_t now) override {
    if (!queue_ || held_) return;
    const bool changed = n && (polled[0].revents & POLLIN);
    if (changed) queue_->Drain();
    const std::int64_t next = queue_->NextLook();
    if (changed || (next >= 0 && now >= next)) {
      if (others_) Try(now);
      Count();
    }
  }
  void OthersHold(bool hold, std::int64_t now) override {
    others_ = hold;
    if (!hold || !launching_ || !queue_ || held_) return;
    if (!queue_->Joined()) {
      posix::TicketKey key;
      const posix::LoginSession& session = posix::ThisLoginSession();
      const std::int64_t wall = posix::WallClockMs();
      key.second = std::llround(static_cast<double>(session.login_ms ? wall - *session.login_ms : wall) / 1000.0);
      key.pid = static_cast<long>(getpid());
      PastImpact(key);
      if (!queue_->Join(key, now)) {
        why_ = "no ticket could be made in " + queue_->Folder();
        queue_.reset();
        return;
      }
    }
    Try(now);
    Count();
  }
  Seen Look() const override {
    Seen s;
    s.answered = true;
    if (!queue_) {
      // No queue to wait in: a launch goes at once rather than at its ceiling.
      s.holds = true;
      s.detail = "no queue: " + why_;
      return s;
    }
    s.holds = launching_ ? held_ : in_progress_ < at_once_;
    s.detail = std::to_string(in_progress_) + " of " + std::to_string(at_once_) + " in progress now";
    if (waiting_ > 0) s.detail += ", " + std::to_string(waiting_) + " waiting";
    return s;
  }

 private:
  void Try(std::int64_t now) {
    if (!queue_->TryTake(now)) return;
    held_ = true;
    posix::KeepTurn(queue_->TakeTurn());
  }
  // How the queue stands, for check's words; a launch does not read it
  // again at every change (its figures are no one's to see).
  void Count() {
    if (!queue_ || (launching_ && counted_)) return;
    counted_ = true;
    in_progress_ = queue_->InProgress();
    waiting_ = queue_->Waiting();
  }

  bool launching_;
  int at_once_;
  std::unique_ptr<posix::StartQueue> queue_;
  std::string why_;
  bool others_ = false, held_ = false, counted_ = false;
  int in_progress_ = 0, waiting_ = 0;
};

}  // namespace

std::unique_ptr<ConditionWatch> NewTurnWatch(const WatchStart& start) {
  return std::make_unique<TurnWatch>(start.condition.at_once, start.launching);
}

}  // namespace readiness
