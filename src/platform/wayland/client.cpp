/*
 * Opens the two Wayland libraries at run time and fills a table of function pointers for each.
 * LoadClient and LoadCursor hand their bind function to a static LoadedOnce and, on success,
 * publish the table in client_calls or cursor_calls, which the macros of client.h call through.
 */
#include "platform/wayland/client.h"

#include "platform/posix/library.h"

namespace wl {

// Null until loading succeeds; a wl_ call made earlier would go through a null pointer.
const ClientCalls* client_calls = nullptr;
const CursorCalls* cursor_calls = nullptr;

namespace {

// The # operator takes name as spelled, before macro expansion. Otherwise client.h's macros would
// turn wl_display_connect into the table expression, and the lookup would ask for the wrong
// symbol.
#define VORNHALE_BIND(table, field, name) lib.Bind(table.field, #name)

std::string BindClient(posix::Library& lib, ClientCalls& c) {
  if (!lib.Open("libwayland-client.so.0")) return "libwayland-client is not installed";
  VORNHALE_BIND(c, display_connect, wl_display_connect);
  VORNHALE_BIND(c, display_disconnect, wl_display_disconnect);
  VORNHALE_BIND(c, display_get_fd, wl_display_get_fd);
  VORNHALE_BIND(c, display_roundtrip, wl_display_roundtrip);
  VORNHALE_BIND(c, display_dispatch_pending, wl_display_dispatch_pending);
  VORNHALE_BIND(c, display_flush, wl_display_flush);
  VORNHALE_BIND(c, display_prepare_read, wl_display_prepare_read);
  VORNHALE_BIND(c, display_read_events, wl_display_read_events);
  VORNHALE_BIND(c, display_cancel_read, wl_display_cancel_read);
  VORNHALE_BIND(c, log_set_handler_client, wl_log_set_handler_client);
  VORNHALE_BIND(c, proxy_marshal_flags, wl_proxy_marshal_flags);
  VORNHALE_BIND(c, proxy_add_listener, wl_proxy_add_listener);
  VORNHALE_BIND(c, proxy_destroy, wl_proxy_destroy);
  VORNHALE_BIND(c, proxy_get_version, wl_proxy_get_version);
  VORNHALE_BIND(c, proxy_get_user_data, wl_proxy_get_user_data);
  VORNHALE_BIND(c, proxy_set_user_data, wl_proxy_set_user_data);
  // Checked once after all the binds; an empty string means success, so one absent call refuses
  // the whole table.
  return lib.Missing().empty() ? std::string() : "libwayland-client has no " + lib.Missing();
}

std::string BindCursor(posix::Library& lib, CursorCalls& c) {
  if (!lib.Open("libwayland-cursor.so.0")) return "libwayland-cursor is not installed";
  VORNHALE_BIND(c, theme_load, wl_cursor_theme_load);
  VORNHALE_BIND(c, theme_destroy, wl_cursor_theme_destroy);
  VORNHALE_BIND(c, theme_get_cursor, wl_cursor_theme_get_cursor);
  VORNHALE_BIND(c, image_get_buffer, wl_cursor_image_get_buffer);
  return lib.Missing().empty() ? std::string() : "libwayland-cursor has no " + lib.Missing();
}

#undef VORNHALE_BIND

}  // namespace

const ClientCalls* LoadClient(std::string* why) {
  static posix::LoadedOnce<ClientCalls> loaded;
  // The table is static, so the published pointer stays good after return.
  if (const ClientCalls* c = loaded.Get(BindClient, why)) client_calls = c;
  return client_calls;
}

// Loaded apart from the client library, so a failure here leaves client_calls usable.
const CursorCalls* LoadCursor(std::string* why) {
  static posix::LoadedOnce<CursorCalls> loaded;
  if (const CursorCalls* c = loaded.Get(BindCursor, why)) cursor_calls = c;
  return cursor_calls;
}

}  // namespace wl
