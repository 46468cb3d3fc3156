// Starts a program with a given show command, as a shortcut set to run
// minimised or maximised does, and can later restore the application:
//   starter <show> <program>            starts it, prints its process id
//   starter restore <window class>      restores a minimised application, as its taskbar button does
//   starter show <window class>         restores it with ShowWindow(SW_RESTORE), as another program may
//   starter close <window class>        asks it to close, as the taskbar does
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "restore") == 0 || std::strcmp(argv[1], "close") == 0 ||
                    std::strcmp(argv[1], "show") == 0)) {
    HWND w = FindWindowA(argv[2], nullptr);
    if (!w) return 2;
    if (argv[1][0] == 'r') PostMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    else if (argv[1][0] == 's') ShowWindow(w, SW_RESTORE);
    else PostMessageA(w, WM_CLOSE, 0, 0);
    return 0;
  }
  if (argc != 3) return 2;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(std::atoi(argv[1]));
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(argv[2], nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
  std::printf("%lu\n", static_cast<unsigned long>(pi.dwProcessId));
  std::fflush(stdout);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  return static_cast<int>(code);
}
