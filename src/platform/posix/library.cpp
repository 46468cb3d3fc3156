#include "platform/posix/library.h"

#include <dlfcn.h>

namespace posix {

bool Library::Open(const char* soname) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void* Library::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

namespace {

std::string BindGio(Library& lib, Gio& g) {
  if (!lib.Open("libgio-2.0.so.0")) return "GLib's libgio-2.0 is not installed";
  lib.Bind(g.free, "g_free");
  lib.Bind(g.strfreev, "g_strfreev");
  lib.Bind(g.error_free, "g_error_free");
  lib.Bind(g.object_unref, "g_object_unref");
  lib.Bind(g.list_append, "g_list_append");
  lib.Bind(g.key_file_new, "g_key_file_new");
  lib.Bind(g.key_file_free, "g_key_file_free");
  lib.Bind(g.key_file_load_from_file, "g_key_file_load_from_file");
  lib.Bind(g.key_file_load_from_data, "g_key_file_load_from_data");
  lib.Bind(g.key_file_get_string, "g_key_file_get_string");
  lib.Bind(g.key_file_get_boolean, "g_key_file_get_boolean");
  lib.Bind(g.key_file_has_group, "g_key_file_has_group");
  lib.Bind(g.key_file_has_key, "g_key_file_has_key");
  lib.Bind(g.key_file_get_value, "g_key_file_get_value");
  lib.Bind(g.key_file_get_start_group, "g_key_file_get_start_group");
  lib.Bind(g.key_file_set_string, "g_key_file_set_string");
  lib.Bind(g.key_file_set_value, "g_key_file_set_value");
  lib.Bind(g.key_file_remove_key, "g_key_file_remove_key");
  lib.Bind(g.key_file_to_data, "g_key_file_to_data");
  lib.Bind(g.desktop_app_info_get_show_in, "g_desktop_app_info_get_show_in");
  lib.Bind(g.key_file_get_string_list, "g_key_file_get_string_list");
  lib.Bind(g.key_file_get_groups, "g_key_file_get_groups");
  lib.Bind(g.key_file_get_keys, "g_key_file_get_keys");
  lib.Bind(g.settings_schema_source_get_default, "g_settings_schema_source_get_default");
  lib.Bind(g.settings_schema_source_lookup, "g_settings_schema_source_lookup");
  lib.Bind(g.settings_schema_has_key, "g_settings_schema_has_key");
  lib.Bind(g.settings_schema_unref, "g_settings_schema_unref");
  lib.Bind(g.settings_new, "g_settings_new");
  lib.Bind(g.settings_get_boolean, "g_settings_get_boolean");
  lib.Bind(g.shell_parse_argv, "g_shell_parse_argv");
  lib.Bind(g.find_program_in_path, "g_find_program_in_path");
  lib.Bind(g.desktop_app_info_new_from_filename, "g_desktop_app_info_new_from_filename");
  lib.Bind(g.desktop_app_info_new_from_keyfile, "g_desktop_app_info_new_from_keyfile");
  lib.Bind(g.app_info_launch, "g_app_info_launch");
  lib.Bind(g.file_new_for_commandline_arg, "g_file_new_for_commandline_arg");
  lib.Bind(g.main_loop_new, "g_main_loop_new");
  lib.Bind(g.main_loop_run, "g_main_loop_run");
  lib.Bind(g.signal_connect_data, "g_signal_connect_data");
  lib.Bind(g.bus_get_sync, "g_bus_get_sync");
  lib.Bind(g.dbus_connection_flush_sync, "g_dbus_connection_flush_sync");
  lib.Bind(g.bus_watch_name, "g_bus_watch_name");
  lib.Bind(g.dbus_connection_call, "g_dbus_connection_call");
  lib.Bind(g.dbus_connection_call_finish, "g_dbus_connection_call_finish");
  lib.Bind(g.dbus_connection_signal_subscribe, "g_dbus_connection_signal_subscribe");
  lib.Bind(g.variant_new, "g_variant_new");
  lib.Bind(g.variant_get_child_value, "g_variant_get_child_value");
  lib.Bind(g.variant_get_variant, "g_variant_get_variant");
  lib.Bind(g.variant_n_children, "g_variant_n_children");
  lib.Bind(g.variant_get_string, "g_variant_get_string");
  lib.Bind(g.variant_get_uint32, "g_variant_get_uint32");
  lib.Bind(g.variant_get_boolean, "g_variant_get_boolean");
  lib.Bind(g.variant_is_of_type, "g_variant_is_of_type");
  lib.Bind(g.variant_unref, "g_variant_unref");
  lib.Bind(g.network_monitor_get_default, "g_network_monitor_get_default");
  lib.Bind(g.network_monitor_get_network_available, "g_network_monitor_get_network_available");
  return lib.Missing().empty() ? std::string() : "GLib has no " + lib.Missing();
}

std::string BindXRes(Library& lib, XRes& x) {
  if (!lib.Open("libXRes.so.1")) return "libXRes is not installed";
  lib.Bind(x.query_extension, "XResQueryExtension");
  lib.Bind(x.query_client_ids, "XResQueryClientIds");
  lib.Bind(x.get_client_pid, "XResGetClientPid");
  lib.Bind(x.client_ids_destroy, "XResClientIdsDestroy");
  lib.Bind(x.query_clients, "XResQueryClients");
  lib.Bind(x.query_version, "XResQueryVersion");
  return lib.Missing().empty() ? std::string() : "libXRes has no " + lib.Missing();
}

std::string BindXFixes(Library& lib, XFixes& x) {
  if (!lib.Open("libXfixes.so.3")) return "libXfixes is not installed";
  lib.Bind(x.query_extension, "XFixesQueryExtension");
  lib.Bind(x.select_selection_input, "XFixesSelectSelectionInput");
  return lib.Missing().empty() ? std::string() : "libXfixes has no " + lib.Missing();
}

}  // namespace

// Each library is loaded once, for the whole process.
const XFixes* LoadXFixes(std::string* why) {
  static LoadedOnce<XFixes> loaded;
  return loaded.Get(BindXFixes, why);
}

const XRes* LoadXRes(std::string* why) {
  static LoadedOnce<XRes> loaded;
  return loaded.Get(BindXRes, why);
}

const Gio* LoadGio(std::string* why) {
  static LoadedOnce<Gio> loaded;
  return loaded.Get(BindGio, why);
}

// The copy is made before the free, as s is gone afterwards. With a null free_fn the text is
// copied and s is left to the caller.
std::string TakeGlibString(char* s, void (*free_fn)(void*)) {
  std::string out = s ? s : "";
  if (s && free_fn) free_fn(s);
  return out;
}

}  // namespace posix
