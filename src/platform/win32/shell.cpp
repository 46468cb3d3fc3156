// The shell's open request: ShellExecuteA itself.
#include "platform/win32/state.h"

namespace plat {

using win32::S;

OpenOutcome Open(const std::string& file, const std::string& params) {
  // The shell may show a dialog of its own and run a message loop inside
  // it: no timer reaches the forms meanwhile, as under our error box. The
  // shell shows its own failures, so nothing is left to show.
  win32::State& s = S();
  ++s.modal;
  HINSTANCE r = ShellExecuteA(s.form, "open", file.c_str(), params.c_str(), nullptr, SW_SHOW);
  --s.modal;
  OpenOutcome out;
  out.code = reinterpret_cast<std::intptr_t>(r);
  return out;
}

// Windows keeps no record of starts of ours: it times the log-on and each
// start-up application itself.
void SetRecordWish(std::optional<bool>) {}
void RecordPlan(double, const std::vector<std::string>&, std::int64_t) {}
void RecordDelayOver() {}
void RecordConditionHeld(const std::string&) {}
void RecordOutcome(RunOutcome, const std::string&) {}

}  // namespace plat
