// The observer of an opened target: a small detached process that notes
// when the target's first window appears (X events, no polling) and what
// its first minute cost (one look at /proc at its end), then writes that
// to the record of starts and ends. The launcher does not wait for it.
// It also holds the launch's turn in the start-up queue, if it had one,
// and gives it back once the start is no longer in progress.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "core/record/run_record.h"

namespace lnx {

// How long a target is watched from its open.
constexpr std::int64_t kObserveMs = 60000;

// Starts the observer of target (a session leader, as every target starts)
// opened at opened_ms (monotonic) on display; false when no process could
// be made. display "" watches no X display (on Wayland: connecting would
// start Xwayland on demand). turn (-1: none): the descriptor of the
// start-up queue's turn the launch holds; the observer keeps it until the
// start is ready, settled, ended or capped (posix/start_settling.h).
bool StartObserver(const std::string& display, pid_t target, std::int64_t opened_ms, const posix::RunIdentity& id,
                   int turn = -1);

}  // namespace lnx
