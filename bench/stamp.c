/* A launch target that writes the monotonic time it started to the file
 * named by its first argument. */
#include <stdio.h>
#include <time.h>

int main(int argc, char** argv) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  if (argc < 2) return 1;
  FILE* f = fopen(argv[1], "w");
  if (!f) return 1;
  fprintf(f, "%.6f\n", (double)ts.tv_sec + (double)ts.tv_nsec / 1e9);
  return fclose(f) != 0;
}
