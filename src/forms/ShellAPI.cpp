#include "forms/ShellAPI.h"

#include "forms/Application.h"

HINSTANCE ShellExecuteA(HWND hwnd, const char* lpOperation, const char* lpFile,
                        const char* lpParameters, const char* lpDirectory, int nShowCmd) {
  HINSTANCE result = plat::ShellExecute(hwnd, lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd);
  if (result <= 32) SetExitCode(1);
  return result;
}
