/* A pointer of its own on a wlroots compositor (the virtual-pointer
 * protocol), driven by lines on standard input:
 *   move X Y W H    to X, Y of an output W x H
 *   click           the left button pressed and released
 * Prints "ok" after each line once the compositor has seen it; ends at the
 * end of its input. */
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

static struct zwlr_virtual_pointer_manager_v1* manager;

static void global(void* data, struct wl_registry* reg, uint32_t name, const char* iface, uint32_t version) {
  (void)data;
  (void)version;
  if (!strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name))
    manager = wl_registry_bind(reg, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}
static void global_remove(void* data, struct wl_registry* reg, uint32_t name) {
  (void)data;
  (void)reg;
  (void)name;
}
static const struct wl_registry_listener listener = {global, global_remove};

static uint32_t now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

int main(void) {
  struct wl_display* dpy = wl_display_connect(NULL);
  if (!dpy) return 1;
  wl_registry_add_listener(wl_display_get_registry(dpy), &listener, NULL);
  wl_display_roundtrip(dpy);
  if (!manager) {
    fprintf(stderr, "wl_pointer: no virtual-pointer manager\n");
    return 1;
  }
  struct zwlr_virtual_pointer_v1* p = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, NULL);
  char line[128];
  while (fgets(line, sizeof line, stdin)) {
    unsigned x, y, w, h;
    if (sscanf(line, "move %u %u %u %u", &x, &y, &w, &h) == 4) {
      zwlr_virtual_pointer_v1_motion_absolute(p, now_ms(), x, y, w, h);
      zwlr_virtual_pointer_v1_frame(p);
    } else if (!strncmp(line, "click", 5)) {
      zwlr_virtual_pointer_v1_button(p, now_ms(), 0x110, WL_POINTER_BUTTON_STATE_PRESSED);
      zwlr_virtual_pointer_v1_frame(p);
      zwlr_virtual_pointer_v1_button(p, now_ms(), 0x110, WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(p);
    }
    wl_display_roundtrip(dpy);
    printf("ok\n");
    fflush(stdout);
  }
  zwlr_virtual_pointer_v1_destroy(p);
  wl_display_roundtrip(dpy);
  return 0;
}
