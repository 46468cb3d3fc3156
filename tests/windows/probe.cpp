// Looks at the program from outside, as another Windows program would:
//   probe text <window class>     prints the window text of that class's window
//   probe titled <text>           prints the class of the window with that text
//   probe client <window class>   prints the client area as WxH+X+Y on the screen, and
//                                 "maximised" or "minimised" when it is
//   probe btnface -               prints the system's button face colour as #RRGGBB
//   probe captiontext -           the same of the caption text colour
//   probe lock <file>             holds the file open, shared with nobody, until
//                                 standard input ends; prints "locked" once it is
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const char* what = argv[1];
  if (std::strcmp(what, "lock") == 0) {
    HANDLE f = CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    char buf[64];
    DWORD n = 0;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) {
    }
    CloseHandle(f);
    return 0;
  }
  if (std::strcmp(what, "btnface") == 0 || std::strcmp(what, "captiontext") == 0) {
    COLORREF c = GetSysColor(std::strcmp(what, "btnface") == 0 ? COLOR_BTNFACE : COLOR_CAPTIONTEXT);
    std::printf("#%02X%02X%02X\n", GetRValue(c), GetGValue(c), GetBValue(c));
    return 0;
  }
  if (std::strcmp(what, "titled") == 0) {
    HWND w = FindWindowA(nullptr, argv[2]);
    if (!w) return 1;
    char cls[256] = "";
    GetClassNameA(w, cls, sizeof cls);
    std::printf("%s\n", cls);
    return 0;
  }
  HWND w = FindWindowA(argv[2], nullptr);
  if (!w) return 1;
  if (std::strcmp(what, "text") == 0) {
    char text[256] = "";
    GetWindowTextA(w, text, sizeof text);
    std::printf("%s\n", text);
    return 0;
  }
  if (std::strcmp(what, "client") == 0) {
    RECT r{};
    GetClientRect(w, &r);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    std::printf("%ldx%ld+%ld+%ld%s\n", r.right, r.bottom, origin.x, origin.y,
                IsZoomed(w) ? " maximised" : IsIconic(w) ? " minimised" : "");
    return 0;
  }
  return 2;
}
