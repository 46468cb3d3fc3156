// libwayland-client and libwayland-cursor, loaded when a run draws on
// Wayland: a run on X never maps them (nor the libffi they bring). Every
// file that speaks the protocol includes this header before any protocol
// header, so that the calls of the headers' inline requests go through the
// table bound at load; linking a real call by mistake fails the link, as
// the libraries are not linked.
#pragma once

#include <wayland-client-core.h>
#include <wayland-cursor.h>

#include <string>

namespace wl {

// The calls the project makes, typed as the library's own header declares them.
struct ClientCalls {
  decltype(&::wl_display_connect) display_connect;
  decltype(&::wl_display_disconnect) display_disconnect;
  decltype(&::wl_display_get_fd) display_get_fd;
  decltype(&::wl_display_roundtrip) display_roundtrip;
  decltype(&::wl_display_dispatch_pending) display_dispatch_pending;
  decltype(&::wl_display_flush) display_flush;
  decltype(&::wl_display_prepare_read) display_prepare_read;
  decltype(&::wl_display_read_events) display_read_events;
  decltype(&::wl_display_cancel_read) display_cancel_read;
  decltype(&::wl_log_set_handler_client) log_set_handler_client;
  decltype(&::wl_proxy_marshal_flags) proxy_marshal_flags;
  decltype(&::wl_proxy_add_listener) proxy_add_listener;
  decltype(&::wl_proxy_destroy) proxy_destroy;
  decltype(&::wl_proxy_get_version) proxy_get_version;
  decltype(&::wl_proxy_get_user_data) proxy_get_user_data;
  decltype(&::wl_proxy_set_user_data) proxy_set_user_data;
};

// The cursor theme's calls, for a compositor without cursor-shape-v1.
struct CursorCalls {
  decltype(&::wl_cursor_theme_load) theme_load;
  decltype(&::wl_cursor_theme_destroy) theme_destroy;
  decltype(&::wl_cursor_theme_get_cursor) theme_get_cursor;
  decltype(&::wl_cursor_image_get_buffer) image_get_buffer;
};

// Each loaded and bound once in a process, the first time it is asked for;
// nullptr, with why in words, when it is not installed or lacks a call.
const ClientCalls* LoadClient(std::string* why = nullptr);
const CursorCalls* LoadCursor(std::string* why = nullptr);

// What the names below call through: set by the first LoadClient (and
// LoadCursor) that succeeds, so nothing may speak the protocol before.
extern const ClientCalls* client_calls;
extern const CursorCalls* cursor_calls;

}  // namespace wl

#define wl_display_connect (::wl::client_calls->display_connect)
#define wl_display_disconnect (::wl::client_calls->display_disconnect)
#define wl_display_get_fd (::wl::client_calls->display_get_fd)
#define wl_display_roundtrip (::wl::client_calls->display_roundtrip)
#define wl_display_dispatch_pending (::wl::client_calls->display_dispatch_pending)
#define wl_display_flush (::wl::client_calls->display_flush)
#define wl_display_prepare_read (::wl::client_calls->display_prepare_read)
#define wl_display_read_events (::wl::client_calls->display_read_events)
#define wl_display_cancel_read (::wl::client_calls->display_cancel_read)
#define wl_log_set_handler_client (::wl::client_calls->log_set_handler_client)
#define wl_proxy_marshal_flags (::wl::client_calls->proxy_marshal_flags)
#define wl_proxy_add_listener (::wl::client_calls->proxy_add_listener)
#define wl_proxy_destroy (::wl::client_calls->proxy_destroy)
#define wl_proxy_get_version (::wl::client_calls->proxy_get_version)
#define wl_proxy_get_user_data (::wl::client_calls->proxy_get_user_data)
#define wl_proxy_set_user_data (::wl::client_calls->proxy_set_user_data)
#define wl_cursor_theme_load (::wl::cursor_calls->theme_load)
#define wl_cursor_theme_destroy (::wl::cursor_calls->theme_destroy)
#define wl_cursor_theme_get_cursor (::wl::cursor_calls->theme_get_cursor)
#define wl_cursor_image_get_buffer (::wl::cursor_calls->image_get_buffer)

// The core protocol's requests, now through the table (its interfaces are
// compiled in from wayland.xml).
#include <wayland-client.h>
