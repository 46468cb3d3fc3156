/* What a user feels during the log-in storm (bench/login-storm): every
 * 250 ms it starts a small X client (itself, as "probe one") and times it
 * from the exec to its window mapped (the window manager's map, so the
 * desktop's own answer is in it), for SECONDS:
 *   probe SECONDS   ->  one line a start: "AT_SECONDS LATENCY_MS"
 * A probe still waiting when the next is due delays it: they never pile up. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static int One(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 80, 40, 0, 0, 0xffffff);
  XSelectInput(dpy, w, StructureNotifyMask);
  XMapWindow(dpy, w);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == MapNotify) break;
  }
  printf("%.6f\n", now());
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "one") == 0) return One();
  if (argc != 2) return 2;
  const double start = now(), end = start + atof(argv[1]);
  for (double due = start; due < end; due += 0.25) {
    double t = now();
    if (t < due) {
      const double wait = due - t;
      struct timespec ts = {(time_t)wait, (long)((wait - (time_t)wait) * 1e9)};
      nanosleep(&ts, NULL);
    }
    int p[2];
    if (pipe(p) != 0) return 1;
    const double t0 = now();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(p[1], 1);
      close(p[0]);
      close(p[1]);
      execl("/proc/self/exe", argv[0], "one", (char*)NULL);
      _exit(127);
    }
    close(p[1]);
    char line[64] = "";
    const ssize_t n = read(p[0], line, sizeof line - 1);
    close(p[0]);
    waitpid(pid, NULL, 0);
    if (n > 0) printf("%.3f %.1f\n", t0 - start, (atof(line) - t0) * 1000.0);
    fflush(stdout);
  }
  return 0;
}
