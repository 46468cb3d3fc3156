/* The floor: the least a program can do for the launcher's visible result,
 * in the plainest way, as the reference for "close to the limit".
 *
 *   floor PICTURE.jpg SECONDS
 *
 * Connects, makes one borderless 262x223 window centred on the screen, maps
 * it; at the first Expose decodes the JPEG with libjpeg and draws it, and
 * draws "Waiting...." in bold 16-pixel white with Xft at 140,192; ends after
 * SECONDS. No settings, no window description, no error handling beyond
 * what keeps it from crashing. */
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <jpeglib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static XImage* decode(Display* dpy, Visual* visual, int depth, const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  struct jpeg_decompress_struct cinfo;
  struct jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  unsigned w = cinfo.output_width, h = cinfo.output_height;
  char* data = malloc((size_t)w * h * 4);
  unsigned char* row = malloc((size_t)w * 3);
  while (cinfo.output_scanline < h) {
    unsigned y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
    for (unsigned x = 0; x < w; ++x) {  /* 24-bit TrueColor, BGRX */
      data[(y * w + x) * 4] = (char)row[x * 3 + 2];
      data[(y * w + x) * 4 + 1] = (char)row[x * 3 + 1];
      data[(y * w + x) * 4 + 2] = (char)row[x * 3];
      data[(y * w + x) * 4 + 3] = 0;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
  free(row);
  return XCreateImage(dpy, visual, (unsigned)depth, ZPixmap, 0, data, w, h, 32, 0);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  double end = now() + atof(argv[2]);
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  int screen = DefaultScreen(dpy);
  Visual* visual = DefaultVisual(dpy, screen);
  int depth = DefaultDepth(dpy, screen);
  int w = 262, h = 223;
  XSetWindowAttributes attr;
  attr.event_mask = ExposureMask;
  attr.background_pixmap = None;
  Window win = XCreateWindow(dpy, RootWindow(dpy, screen), (DisplayWidth(dpy, screen) - w) / 2,
                             (DisplayHeight(dpy, screen) - h) / 2, (unsigned)w, (unsigned)h, 0, depth, InputOutput,
                             visual, CWEventMask | CWBackPixmap, &attr);
  long motif[5] = {2, 0, 0, 0, 0}; /* no decorations */
  Atom hints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
  XChangeProperty(dpy, win, hints, hints, 32, PropModeReplace, (unsigned char*)motif, 5);
  XMapWindow(dpy, win);
  XFlush(dpy);

  XImage* image = NULL;
  XftFont* font = NULL;
  XftDraw* draw = NULL;
  XftColor white;
  GC gc = XCreateGC(dpy, win, 0, NULL);
  struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
  for (;;) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type != Expose || ev.xexpose.count != 0) continue;
      if (!image) {
        image = decode(dpy, visual, depth, argv[1]);
        font = XftFontOpen(dpy, screen, XFT_FAMILY, XftTypeString, "sans-serif", XFT_PIXEL_SIZE, XftTypeDouble,
                           16.0, XFT_WEIGHT, XftTypeInteger, XFT_WEIGHT_BOLD, NULL);
        draw = XftDrawCreate(dpy, win, visual, DefaultColormap(dpy, screen));
        XRenderColor rc = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        XftColorAllocValue(dpy, visual, DefaultColormap(dpy, screen), &rc, &white);
      }
      if (image) XPutImage(dpy, win, gc, image, 0, 0, 0, 0, (unsigned)w, (unsigned)h);
      if (font) XftDrawStringUtf8(draw, &white, font, 140, 192 + font->ascent, (const FcChar8*)"Waiting....", 11);
      XFlush(dpy);
    }
    double left = end - now();
    if (left <= 0) break;
    poll(&pfd, 1, (int)(left * 1000) + 1);
  }
  XCloseDisplay(dpy);
  return 0;
}
