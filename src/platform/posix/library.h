// Libraries loaded at run time, by one loader: each is opened once in a
// process, the first time it is needed, with every call the project makes
// of it bound at that moment into one table, so a missing call is found
// at once and named. GLib is loaded so: the program starts without it and
// only the processes that start a desktop entry or watch the session bus
// and the network load it (the program's own never does). So are the X
// extensions only some runs need, and (through its own table) Wayland's
// client library, which a run on X never maps.
// vornhale-setup reaches GLib through the same table, so that one way to
// GLib serves every process.
#pragma once

#include <cstddef>
#include <string>

namespace posix {

// One library opened at run time and the calls bound from it, for a table
// of calls declared where the library's own headers are (the Wayland
// backend's); the handle stays open for the rest of the process.
class Library {
 public:
  bool Open(const char* soname);
  // Binds fn to the call name; the first missing one is kept for the reason.
  template <class F>
  void Bind(F& fn, const char* name) {
    fn = reinterpret_cast<F>(Symbol(name));
    if (!fn && missing_.empty()) missing_ = name;
  }
  const std::string& Missing() const { return missing_; }

 private:
  void* Symbol(const char* name) const;
  void* handle_ = nullptr;
  std::string missing_;
};

// One library's table of calls, bound by bind the first time it is asked
// for (bind opens the library and says why not in words, "" when all is
// bound); nullptr then, with why, ever after.
template <class Calls>
class LoadedOnce {
 public:
  using Binder = std::string (*)(Library&, Calls&);
  const Calls* Get(Binder bind, std::string* why) {
    if (!tried_) {
      tried_ = true;
      Library lib;
      why_ = bind(lib, calls_);
      if (why_.empty()) bound_ = &calls_;
    }
    if (!bound_ && why) *why = why_;
    return bound_;
  }

 private:
  bool tried_ = false;
  const Calls* bound_ = nullptr;
  std::string why_;
  Calls calls_{};
};

// GLib's types as the calls below take them.
struct GError {
  unsigned domain;
  int code;
  char* message;
};
struct GList {
  void* data;
  GList* next;
  GList* prev;
};
using GAsyncReadyCallback = void (*)(void* source, void* result, void* data);
using GBusNameAppeared = void (*)(void* connection, const char* name, const char* owner, void* data);
using GBusNameVanished = void (*)(void* connection, const char* name, void* data);
using GDBusSignalCallback = void (*)(void* connection, const char* sender, const char* path, const char* interface,
                                     const char* signal, void* parameters, void* data);
constexpr int kGBusTypeSession = 2;  // G_BUS_TYPE_SESSION

// The calls of libgio-2.0 (and the GLib and GObject calls it brings) that
// the project makes, declared as GLib declares them.
struct Gio {
  // memory and strings
  void (*free)(void*);
  void (*strfreev)(char**);
  void (*error_free)(GError*);
  void (*object_unref)(void*);
  GList* (*list_append)(GList*, void*);
  // desktop entries
  void* (*key_file_new)();
  void (*key_file_free)(void*);
  int (*key_file_load_from_file)(void*, const char*, int, GError**);
  int (*key_file_load_from_data)(void*, const char*, std::size_t, int, GError**);
  char* (*key_file_get_string)(void*, const char*, const char*, GError**);
  int (*key_file_get_boolean)(void*, const char*, const char*, GError**);
  // desktop entries as vornhale-setup edits them
  int (*key_file_has_group)(void*, const char*);
  int (*key_file_has_key)(void*, const char*, const char*, GError**);
  char* (*key_file_get_value)(void*, const char*, const char*, GError**);
  char* (*key_file_get_start_group)(void*);
  void (*key_file_set_string)(void*, const char*, const char*, const char*);
  void (*key_file_set_value)(void*, const char*, const char*, const char*);
  int (*key_file_remove_key)(void*, const char*, const char*, GError**);
  char* (*key_file_to_data)(void*, std::size_t*, GError**);
  int (*desktop_app_info_get_show_in)(void*, const char*);
  char** (*key_file_get_string_list)(void*, const char*, const char*, std::size_t*, GError**);
  char** (*key_file_get_groups)(void*, std::size_t*);
  char** (*key_file_get_keys)(void*, const char*, std::size_t*, GError**);
  // GSettings, as gnome-session reads an AutostartCondition
  void* (*settings_schema_source_get_default)();
  void* (*settings_schema_source_lookup)(void*, const char*, int);
  int (*settings_schema_has_key)(void*, const char*);
  void (*settings_schema_unref)(void*);
  void* (*settings_new)(const char*);
  int (*settings_get_boolean)(void*, const char*);
  int (*shell_parse_argv)(const char*, int*, char***, GError**);
  char* (*find_program_in_path)(const char*);
  void* (*desktop_app_info_new_from_filename)(const char*);
  void* (*desktop_app_info_new_from_keyfile)(void*);
  int (*app_info_launch)(void*, GList*, void*, GError**);
  void* (*file_new_for_commandline_arg)(const char*);
  // the main loop and signals
  void* (*main_loop_new)(void*, int);
  void (*main_loop_run)(void*);
  unsigned long (*signal_connect_data)(void*, const char*, void (*)(), void*, void (*)(void*, void*), int);
  // the session bus
  void* (*bus_get_sync)(int, void*, GError**);
  int (*dbus_connection_flush_sync)(void*, void*, GError**);
  unsigned (*bus_watch_name)(int, const char*, int, GBusNameAppeared, GBusNameVanished, void*, void (*)(void*));
  void (*dbus_connection_call)(void*, const char*, const char*, const char*, const char*, void*, const void*, int,
                               int, void*, GAsyncReadyCallback, void*);
  void* (*dbus_connection_call_finish)(void*, void*, GError**);
  unsigned (*dbus_connection_signal_subscribe)(void*, const char*, const char*, const char*, const char*,
                                               const char*, int, GDBusSignalCallback, void*, void (*)(void*));
  void* (*variant_new)(const char*, ...);
  void* (*variant_get_child_value)(void*, std::size_t);
  void* (*variant_get_variant)(void*);
  std::size_t (*variant_n_children)(void*);
  const char* (*variant_get_string)(void*, std::size_t*);
  unsigned (*variant_get_uint32)(void*);
  int (*variant_get_boolean)(void*);
  int (*variant_is_of_type)(void*, const void*);
  void (*variant_unref)(void*);
  // the network
  void* (*network_monitor_get_default)();
  int (*network_monitor_get_network_available)(void*);
};

// The X-Resource extension's calls that name a client's process, for the
// start observer and check (the program's own process never needs them, so
// they are not linked). Its types are Xlib's: display is a Display*, clients an
// XResClientIdSpec*, values an XResClientIdValue*.
struct XRes {
  int (*query_extension)(void* display, int* event_base, int* error_base);
  int (*query_client_ids)(void* display, long count, void* clients, long* values_count, void** values);
  int (*get_client_pid)(void* value);
  void (*client_ids_destroy)(long count, void* values);
  // clients: an XResClient* (each client's resource base and mask), freed with XFree.
  int (*query_clients)(void* display, int* count, void** clients);
  int (*query_version)(void* display, int* major, int* minor);
};

// The XFixes extension's calls that follow a selection's owner, for the
// tray and compositor watches (the program does not link it: only libX11's
// cursor library, once a cursor is made, may bring it otherwise). Its types
// are Xlib's: display is a Display*, window and selection XIDs.
struct XFixes {
  int (*query_extension)(void* display, int* event_base, int* error_base);
  void (*select_selection_input)(void* display, unsigned long window, unsigned long selection, unsigned long mask);
};

// GLib, loaded and bound in this process the first time it is asked for;
// nullptr, with why in words, when it is not installed or lacks a call.
const Gio* LoadGio(std::string* why = nullptr);

// libXRes, loaded and bound as GLib is; nullptr when it cannot be.
const XRes* LoadXRes(std::string* why = nullptr);

// libXfixes, loaded and bound as GLib is; nullptr when it cannot be.
const XFixes* LoadXFixes(std::string* why = nullptr);

// A string GLib handed over, copied and given back to GLib ("" for none).
// free_fn is g_free, as the caller has it (bound above, or linked).
std::string TakeGlibString(char* s, void (*free_fn)(void*));

}  // namespace posix
