// A stand-in taskbar, as Explorer makes one:
//   taskbar find       exits 0 when a taskbar window (Shell_TrayWnd) exists, 1 when not
//   taskbar            makes one, says "TaskbarCreated" to every top-level
//                      window as Explorer does, prints "made", and stays until ended
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "find") == 0) return FindWindowA("Shell_TrayWnd", nullptr) ? 0 : 1;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "Shell_TrayWnd";
  if (!RegisterClassA(&wc)) return 2;
  HWND w = CreateWindowExA(WS_EX_TOOLWINDOW, "Shell_TrayWnd", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           wc.hInstance, nullptr);
  if (!w) return 3;
  PostMessageA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
  std::printf("made\n");
  std::fflush(stdout);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
