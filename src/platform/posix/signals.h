// Termination signals as close requests, and how the process ends when it
// must end at once (the desktop gone, a close request while nothing can be
// closed gracefully).
#pragma once

namespace posix {

// SIGTERM, SIGHUP and SIGINT become close requests from here on: each is
// unblocked and caught, except that SIGHUP or SIGINT ignored at start stays
// ignored (nohup). SIGPIPE is ignored: a diagnostic written to a closed
// pipe must not end the run. Call first thing in the process.
void InstallCloseSignals();

// Readable when a close request has arrived (poll it beside other input).
int CloseSignalFd();
// Empties that descriptor after a wait, so that the next wait blocks again.
void DrainCloseSignalFd();
// Whether a close request has arrived; set by the handler itself, so a
// request that interrupted a wait is seen before anything else is done.
// TakeClosePending also takes it: true once per request.
bool ClosePending();
bool TakeClosePending();

// The code the process ends with when it must end at once.
void SetExitCode(int code);
int ExitCode();

// While on, a close request ends the process at once with ExitCode(): for
// the phases that have no loop to deliver it to (connecting, ending).
void SetCloseEndsAtOnce(bool on);

// Ends the process with ExitCode() if it is still running after seconds;
// 0 cancels. For steps that wait on someone else and must not hang us.
void EndAfter(unsigned seconds);

}  // namespace posix
