// Termination signals as close requests, and how the process ends when it
// must end at once (the desktop gone or silent, a close request while
// nothing can be closed gracefully). This module is the one owner of the
// signal handlers, SIGALRM included.
#pragma once

#include <string_view>

namespace posix {

// SIGTERM, SIGHUP and SIGINT become close requests from here on: each is
// unblocked and caught, except that SIGHUP or SIGINT ignored at start stays
// ignored (nohup). SIGPIPE is ignored: a diagnostic written to a closed
// pipe must not end the run. Call first thing in the process.
void InstallCloseSignals();

// Only the alarm that EndAfter arms, for a process that keeps the default
// handling of the termination signals (InstallCloseSignals installs it too).
void InstallEndAlarm();

// Readable when a close request has arrived (poll it beside other input).
int CloseSignalFd();
// Empties that descriptor after a wait, so that the next wait blocks again.
void DrainCloseSignalFd();
// Whether a close request has arrived; set by the handler itself, so a
// request that interrupted a wait is seen before anything else is done.
// TakeClosePending also takes it: true once per request.
bool ClosePending();
bool TakeClosePending();
// "ended by SIGTERM" for the last close request a signal made; "" for none.
const char* CloseSignalName();

// The code the process ends with when it must end at once.
void SetExitCode(int code);
int ExitCode();

// While on, a close request ends the process at once with ExitCode(): for
// the phases where nothing can have been launched yet, or that have no
// loop to deliver it to (ending).
void SetCloseEndsAtOnce(bool on);

// Ends the process if it is still running after seconds: writes line (a
// whole line, already formatted; it may be empty) to standard error and
// exits with code, or with ExitCode() when code is negative. For steps that
// wait on someone else and must not hang us. One at a time: it replaces
// the one armed before.
void EndAfter(unsigned seconds, int code = -1, std::string_view line = {});
void CancelEnd();
// Whether an EndAfter is armed.
bool EndArmed();

}  // namespace posix
