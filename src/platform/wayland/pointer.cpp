// The seat: the pointer, for the wait cursor over the label (the
// compositor's own cursor by name where it offers cursor-shape-v1, else the
// cursor theme's "watch"), and, for the error box, its buttons and keys.
#include <unistd.h>

#include <cstdlib>

#include "platform/wayland/client.h"
#include "platform/wayland/state.h"
#ifdef VORNHALE_CURSOR_SHAPE
#include "cursor-shape-v1-client-protocol.h"
#endif

namespace wl {
namespace {

constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT

// The serial is kept because later cursor requests must name the entry they answer. The -1 equals
// no cursor, so UpdateCursor cannot take the new entry for one already served.
void Enter(void*, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  State& s = S();
  s.pointer_surface = surface;
  s.pointer_serial = serial;
  s.pointer_x = wl_fixed_to_double(x);
  s.pointer_y = wl_fixed_to_double(y);
  s.cursor_shown = -1;  // each entry wants its cursor set again
  UpdateCursor();
}
// With no surface, UpdateCursor returns early and Button passes nothing on; the last coordinates
// stay as they were.
void Leave(void*, wl_pointer*, std::uint32_t, wl_surface*) { S().pointer_surface = nullptr; }
void Motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
  State& s = S();
  s.pointer_x = wl_fixed_to_double(x);
  s.pointer_y = wl_fixed_to_double(y);
  UpdateCursor();
}
// Both press and release go to the box, whose handler compares them with the position last stored
// by Enter or Motion.
void Button(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
  State& s = S();
  if (button == kLeftButton && s.box_surface && s.pointer_surface == s.box_surface && s.box_button)
    s.box_button(state == WL_POINTER_BUTTON_STATE_PRESSED);
}
void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
// Events of later versions than the seat is bound at: never sent.
void Frame(void*, wl_pointer*) {}
void AxisSource(void*, wl_pointer*, std::uint32_t) {}
void AxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void AxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void AxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// libwayland calls these by position, so the order has to be that of the listener's fields.
const wl_pointer_listener kPointerListener = {Enter,      Leave,    Motion,       Button,      Axis,
                                              Frame,      AxisSource, AxisStop, AxisDiscrete, AxisValue120};

// The descriptor is ours once received: left open, one would leak with each keymap.
void Keymap(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) { close(fd); }  // raw key codes do
void KeyEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void KeyLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
// Keys go to the error box whichever of our surfaces has the keyboard focus, and are dropped while
// no box is up. Keys already held when focus arrives come through KeyEnter, so they do not count
// as presses.
void Key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
  State& s = S();
  if (s.box_surface && s.box_key) s.box_key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
}
void Modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void RepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboardListener = {Keymap, KeyEnter, KeyLeave, Key, Modifiers, RepeatInfo};

// The compositor may send this again as devices come and go; the null tests keep a second pointer
// or keyboard from being made.
void Capabilities(void*, wl_seat* seat, std::uint32_t caps) {
  State& s = S();
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !s.pointer) {
    s.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(s.pointer, &kPointerListener, nullptr);
  }
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !s.keyboard) {
    s.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(s.keyboard, &kKeyboardListener, nullptr);
  }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {Capabilities, SeatName};

// The theme's cursor: the user's theme and size, as X's cursor library
// reads them.
bool ThemeCursor(plat::Cursor which) {
  State& s = S();
  // The theme is loaded on first need and kept until FreeSeat. After a failed load it is still
  // null, so the next call tries again.
  if (!s.cursor_theme) {
    const char* size = std::getenv("XCURSOR_SIZE");
    int px = size ? std::atoi(size) : 0;
    // Unset, unreadable, negative or oversized values all end at 24: "large" reads as 0 and
    // becomes 24, while "48" stays.
    if (px <= 0 || px > 256) px = 24;
    // Its library is loaded only here: a compositor that draws cursors by
    // name never needs it.
    if (!LoadCursor()) return false;
    s.cursor_theme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), px, s.shm);
    if (!s.cursor_theme) return false;
    s.cursor_surface = wl_compositor_create_surface(s.compositor);
  }
  // Themes differ in their names for the same cursor; the first name found wins.
  const char* const wait[] = {"watch", "wait"};
  const char* const arrow[] = {"left_ptr", "default"};
  wl_cursor* c = nullptr;
  for (const char* name : which == plat::Cursor::Wait ? wait : arrow)
    if (!c) c = wl_cursor_theme_get_cursor(s.cursor_theme, name);
  if (!c || c->image_count == 0 || !s.cursor_surface) return false;
  // Only the first image is shown, so an animated cursor stands still.
  wl_cursor_image* image = c->images[0];
  // The buffer belongs to the theme and is not destroyed here.
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (!buffer) return false;
  // This makes the surface the pointer's cursor, with the hotspot as the point that follows the
  // mouse. The picture attached below takes effect only with the commit, which therefore comes
  // last.
  wl_pointer_set_cursor(s.pointer, s.pointer_serial, s.cursor_surface, static_cast<std::int32_t>(image->hotspot_x),
                        static_cast<std::int32_t>(image->hotspot_y));
  wl_surface_attach(s.cursor_surface, buffer, 0, 0);
  wl_surface_damage(s.cursor_surface, 0, 0, static_cast<std::int32_t>(image->width),
                    static_cast<std::int32_t>(image->height));
  wl_surface_commit(s.cursor_surface);
  return true;
}

}  // namespace

// Without a seat no pointer or keyboard is made, and UpdateCursor then does nothing.
void WatchSeat() {
  State& s = S();
  if (s.seat) wl_seat_add_listener(s.seat, &kSeatListener, nullptr);
}

// Users go before what they use: the shape device before its pointer, the cursor surface before
// the theme that owns its buffer. Shutdown calls this while the seat and the shape manager still
// exist. Clearing the fields makes a second call harmless.
void FreeSeat() {
  State& s = S();
#ifdef VORNHALE_CURSOR_SHAPE
  if (s.cursor_device) wp_cursor_shape_device_v1_destroy(s.cursor_device);
#endif
  if (s.cursor_surface) wl_surface_destroy(s.cursor_surface);
  if (s.cursor_theme) wl_cursor_theme_destroy(s.cursor_theme);
  if (s.pointer) wl_pointer_destroy(s.pointer);
  if (s.keyboard) wl_keyboard_destroy(s.keyboard);
  s.cursor_device = nullptr;
  s.cursor_surface = nullptr;
  s.cursor_theme = nullptr;
  s.pointer = nullptr;
  s.keyboard = nullptr;
}

// Picks the cursor for the pointer's present place. The arrow holds everywhere except inside the
// cursor area of the form under the pointer; over the error box no form matches, so it stays the
// arrow.
void UpdateCursor() {
  State& s = S();
  if (!s.pointer || !s.pointer_surface) return;
  plat::Cursor want = plat::Cursor::Arrow;
  for (auto& [id, w] : s.windows) {
    if (w->s.surface != s.pointer_surface) continue;
    const Rect& a = w->cursor_area;
    // Right and bottom edges are outside: with left 10 and right 50, 49.9 is in and 50 is not.
    if (s.pointer_x >= a.left && s.pointer_x < a.right && s.pointer_y >= a.top && s.pointer_y < a.bottom)
      want = w->cursor;
  }
  // Motion comes here each time, so a request is sent only when the cursor changes.
  if (s.cursor_shown == static_cast<int>(want)) return;
#ifdef VORNHALE_CURSOR_SHAPE
  if (s.cursor_shapes) {
    // The device is made once, for this pointer, and reused until FreeSeat.
    if (!s.cursor_device) s.cursor_device = wp_cursor_shape_manager_v1_get_pointer(s.cursor_shapes, s.pointer);
    wp_cursor_shape_device_v1_set_shape(s.cursor_device, s.pointer_serial,
                                        want == plat::Cursor::Wait ? WP_CURSOR_SHAPE_DEVICE_V1_SHAPE_WAIT
                                                                   : WP_CURSOR_SHAPE_DEVICE_V1_SHAPE_DEFAULT);
    s.cursor_shown = static_cast<int>(want);
    return;
  }
#endif
  // Noted only on success, so after a failure the next motion tries again.
  if (ThemeCursor(want)) s.cursor_shown = static_cast<int>(want);
}

}  // namespace wl
