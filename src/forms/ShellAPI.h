// The desktop shell's open request.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

using HWND = plat::WindowId;
using HINSTANCE = std::intptr_t;
constexpr int SW_SHOW = 5;

// Asks the shell to open lpFile with lpParameters; a result above 32 is
// success. Only the open verb is known; the target starts in the current
// directory and is shown normally, as the program asks. A failure is shown
// to the user and said on stderr, and the process then ends with code 1,
// so that whatever started us learns of it.
HINSTANCE ShellExecuteA(HWND hwnd, const char* lpOperation, const char* lpFile,
                        const char* lpParameters, const char* lpDirectory, int nShowCmd);

// What the program adds to the message of a failed open: what to change so
// that it works, or "" for nothing. This layer knows no program's settings.
using OpenFailureAdviser = std::string (*)(const std::string& file, HINSTANCE code);
void SetOpenFailureAdviser(OpenFailureAdviser adviser);
