// The desktop shell's open request.
#pragma once

#include <cstdint>

#include "platform/platform.h"

using HWND = plat::WindowId;
using HINSTANCE = std::intptr_t;
constexpr int SW_SHOW = plat::kShow;

// Asks the shell to open file with params; a result above 32 is success.
// A failure is shown by the shell; the process then ends with code 1, so
// that whatever started us learns of it.
HINSTANCE ShellExecuteA(HWND hwnd, const char* lpOperation, const char* lpFile,
                        const char* lpParameters, const char* lpDirectory, int nShowCmd);
