/* A synthetic heavy application for the log-in storm (bench/login-storm):
 * it burns CPU_MS of CPU time, reads its DATA file (24 MB) and writes 8 MB
 * to OUT (both direct, so that the disk's throttle applies), then shows a
 * window, appends "INDEX MONOTONIC_SECONDS" to RESULTS when the window is
 * mapped, and stays until it is ended:
 *   heavy INDEX CPU_MS DATA OUT RESULTS */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void Burn(double seconds) {
  const double until = now(CLOCK_PROCESS_CPUTIME_ID) + seconds;
  volatile unsigned long x = 1;
  while (now(CLOCK_PROCESS_CPUTIME_ID) < until)
    for (int i = 0; i < 100000; ++i) x = x * 6364136223846793005UL + 1442695040888963407UL;
}

enum { kBlock = 1 << 20 };

static void Read(const char* path, char* buf) {
  int fd = open(path, O_RDONLY | O_DIRECT);
  if (fd < 0) fd = open(path, O_RDONLY);
  if (fd < 0) return;
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  while (read(fd, buf, kBlock) > 0) {
  }
  close(fd);
}

static void Write(const char* path, char* buf) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT, 0600);
  if (fd < 0) fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  for (int i = 0; i < 8; ++i)
    if (write(fd, buf, kBlock) != kBlock) break;
  fsync(fd);
  close(fd);
}

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  char* buf = NULL;
  if (posix_memalign((void**)&buf, 4096, kBlock) != 0) return 1;
  memset(buf, 'x', kBlock);
  Burn(atoi(argv[2]) / 1000.0);
  Read(argv[3], buf);
  Write(argv[4], buf);
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 240, 120, 0, 0, 0xffffff);
  XStoreName(dpy, w, argv[1]);
  XSelectInput(dpy, w, StructureNotifyMask);
  XMapWindow(dpy, w);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == MapNotify) break;
  }
  FILE* f = fopen(argv[5], "a");
  if (f) {
    fprintf(f, "%s %.6f\n", argv[1], now(CLOCK_MONOTONIC));
    fclose(f);
  }
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
  }
}
