// The desktop shell's open request.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

using HWND = plat::WindowId;
using HINSTANCE = std::intptr_t;
constexpr int SW_SHOW = 5;

// What a program adds to the message of a failed open: what to change so
// that it works, or "" for nothing. This layer knows no program's settings:
// the caller works the advice out from them and hands it over as text.
struct OpenAdvice {
  std::string not_found;  // when the target was not found (code 2, SE_ERR_FNF)
  std::string any;        // for every failure, after not_found
};

// Asks the shell to open lpFile with lpParameters; a result above 32 is
// success. Only the open verb is known; the target starts in the current
// directory and is shown normally, as the program asks. A failure is shown
// to the user and said on stderr, followed by advice, and the process then
// ends with code 1, so that whatever started us learns of it.
HINSTANCE ShellExecuteA(HWND hwnd, const char* lpOperation, const char* lpFile,
                        const char* lpParameters, const char* lpDirectory, int nShowCmd,
                        const OpenAdvice& advice = {});
