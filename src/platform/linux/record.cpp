// The record of this run on Linux (both backends): what the program notes, passed to the
// run's record (posix/run_record.h), and its one write at the end.
#include "platform/linux/record.h"

#include "platform/platform.h"
#include "core/record/run_record.h"

namespace lnx {

void FinishRecord() {
  const std::string why = posix::WriteRunRecord();
  // A run that failed has said why already, and that is what matters (the
  // record mostly fails for the same reason then, descriptors or disk).
  if (!why.empty() && plat::ExitCode() == 0) plat::Diagnostic("this start is not in the record of starts: " + why);
}

}  // namespace lnx

namespace plat {

std::string SetupName() { return posix::ThisSetup(); }

void SetRecordWish(std::optional<bool> keep) { posix::SetRecordWish(keep); }
void RecordPlan(double delay_s, const std::vector<std::string>& conditions, std::int64_t ceiling_s) {
  posix::NotePlan(delay_s, conditions, ceiling_s);
}

void RecordDelayOver() { posix::NoteDelayOver(); }

void RecordConditionHeld(const std::string& condition) { posix::NoteHeld(condition); }

void RecordOutcome(RunOutcome outcome, const std::string& reason) { posix::NoteOutcome(outcome, reason); }

}  // namespace plat
