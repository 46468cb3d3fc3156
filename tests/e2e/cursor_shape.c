/* Prints the size and hot spot of the pointer's cursor as the server shows
 * it now: "width height xhot yhot". */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  XFixesCursorImage* c = XFixesGetCursorImage(dpy);
  if (!c) return 1;
  printf("%d %d %d %d\n", c->width, c->height, c->xhot, c->yhot);
  return 0;
}
