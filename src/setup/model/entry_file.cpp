#include "setup/model/entry_file.h"

#include <algorithm>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/desktop_entry.h"
#include "platform/posix/library.h"
#include "platform/posix/read_file.h"

namespace setup {
namespace {

constexpr char kGroup[] = "Desktop Entry";
constexpr GKeyFileFlags kFlags = static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);

std::string Take(gchar* s) { return posix::TakeGlibString(s, g_free); }

}  // namespace

EntryFile::EntryFile() : file_(g_key_file_new()) {}
EntryFile::~EntryFile() { g_key_file_free(file_); }

Status EntryFile::Parse(const std::string& text) {
  GKeyFile* fresh = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_data(fresh, text.data(), text.size(), kFlags, &error)) {
    Status s = Refused(std::string("it is not a desktop entry GLib can read (") + (error ? error->message : "?") + ")");
    g_clear_error(&error);
    g_key_file_free(fresh);
    return s;
  }
  g_key_file_free(file_);
  file_ = fresh;
  if (!g_key_file_has_group(file_, kGroup)) return Refused("it is not a desktop entry (it has no [Desktop Entry] group)");
  return Done();
}

Status EntryFile::Read(const std::string& path, bool follow_link) {
  std::string text;
  if (!posix::ReadFile(path, text, kMaxEntryBytes, follow_link ? 0 : O_NOFOLLOW)) {
    if (errno == EINVAL) return Refused("it is not a regular file");
    if (errno == EFBIG) return Refused("it is larger than 1 MiB, so it is no desktop entry (not read further)");
    return Failed(std::strerror(errno));
  }
  return Parse(text);
}

bool EntryFile::Has(const std::string& key) const {
  return g_key_file_has_key(file_, kGroup, key.c_str(), nullptr);
}

std::string EntryFile::String(const std::string& key) const {
  return Take(g_key_file_get_string(file_, kGroup, key.c_str(), nullptr));
}

std::string EntryFile::Value(const std::string& key) const {
  return Take(g_key_file_get_value(file_, kGroup, key.c_str(), nullptr));
}

bool EntryFile::Bool(const std::string& key, bool fallback) const {
  GError* error = nullptr;
  const gboolean v = g_key_file_get_boolean(file_, kGroup, key.c_str(), &error);
  if (error) {
    g_clear_error(&error);
    return fallback;
  }
  return v;
}

bool EntryFile::MainGroupFirst() const { return Take(g_key_file_get_start_group(file_)) == kGroup; }

void EntryFile::SetString(const std::string& key, const std::string& value) {
  Remove(key);
  g_key_file_set_string(file_, kGroup, key.c_str(), value.c_str());
}

void EntryFile::SetValue(const std::string& key, const std::string& raw) {
  Remove(key);
  g_key_file_set_value(file_, kGroup, key.c_str(), raw.c_str());
}

void EntryFile::SetBool(const std::string& key, bool value) { SetValue(key, value ? "true" : "false"); }

void EntryFile::Remove(const std::string& key) {
  // GLib forgets only the last of a repeated key: the one before would be
  // read again once the file is read afresh, so it is read afresh.
  for (int guard = 0; guard < 10000 && Has(key); ++guard) {
    g_key_file_remove_key(file_, kGroup, key.c_str(), nullptr);
    gsize size = 0;
    gchar* data = g_key_file_to_data(file_, &size, nullptr);
    GKeyFile* fresh = g_key_file_new();
    if (data && g_key_file_load_from_data(fresh, data, size, kFlags, nullptr) &&
        g_key_file_has_key(fresh, kGroup, key.c_str(), nullptr)) {
      g_key_file_free(file_);
      file_ = fresh;
    } else {
      g_key_file_free(fresh);
    }
    g_free(data);
  }
}

std::string EntryFile::Text() const {
  gsize size = 0;
  return Take(g_key_file_to_data(file_, &size, nullptr));
}

std::string ExecArgument(const std::string& arg) {
  static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  if (!arg.empty() && arg.find_first_of(kReserved) == std::string::npos) {
    quoted = arg;
  } else {
    quoted = "\"";
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    quoted += "\"";
  }
  std::string fields;
  for (char c : quoted) {
    if (c == '%') fields += "%%";
    else fields.push_back(c);
  }
  // As GLib escapes any string value.
  EntryFile f;
  f.SetString("Exec", fields);
  return f.Value("Exec");
}

std::string AutostartText(const std::string& name, const std::string& program, bool hidden,
                          const std::vector<std::string>& extra_keys) {
  EntryFile f;
  f.SetString("Type", "Application");
  f.SetString("Name", "Vornhale: " + name);
  f.SetString("Comment", "A delayed start set up with vornhale-setup");
  // TryExec: while the program is gone (the package removed) every runner
  // skips the entry rather than failing at each log-in.
  f.SetString("TryExec", program);
  f.SetValue("Exec", ExecArgument(program));
  f.SetString("Icon", "vornhale");
  f.SetValue("Terminal", "false");
  f.SetValue("NoDisplay", "true");
  for (const std::string& line : extra_keys) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) f.SetValue(line.substr(0, eq), line.substr(eq + 1));
  }
  if (hidden) f.SetValue("Hidden", "true");
  return f.Text();
}

bool IsHidden(const std::string& text) {
  EntryFile f;
  return f.Parse(text).ok() && f.Bool("Hidden");
}

std::string WithHidden(const std::string& text, bool hidden) {
  EntryFile f;
  if (!f.Parse(text).ok()) return text;
  f.Remove("Hidden");
  if (hidden) f.SetValue("Hidden", "true");
  return f.Text();
}

std::vector<std::string> OffSwitches(const EntryFile& f) {
  std::vector<std::string> off;
  if (f.Bool("Hidden")) off.push_back("Hidden=" + f.Value("Hidden"));
  if (!f.Bool("X-GNOME-Autostart-enabled", true))
    off.push_back("X-GNOME-Autostart-enabled=" + f.Value("X-GNOME-Autostart-enabled"));
  return off;
}

std::string EntryFile::Program() const {
  const std::string exec = String("Exec");
  gint argc = 0;
  gchar** argv = nullptr;
  if (exec.empty() || !g_shell_parse_argv(exec.c_str(), &argc, &argv, nullptr)) return {};
  const std::string program = argc > 0 ? argv[0] : "";
  g_strfreev(argv);
  return program.empty() ? program : Take(g_find_program_in_path(program.c_str()));
}

std::string EntryFile::WhyNotInThisDesktop() const {
  // GLib's own rule (g_desktop_app_info_get_show_in), over the desktops
  // named now: GLib itself reads them once per process, and a command that
  // judges several sessions' entries must not keep the first one's.
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const std::string current = desktop ? desktop : "";
  gchar** only = g_key_file_get_string_list(file_, kGroup, "OnlyShowIn", nullptr, nullptr);
  gchar** never = g_key_file_get_string_list(file_, kGroup, "NotShowIn", nullptr, nullptr);
  auto in = [](gchar** list, const std::string& name) {
    for (gchar** p = list; p && *p; ++p)
      if (name == *p) return true;
    return false;
  };
  int shown = -1;  // undecided
  std::size_t at = 0;
  while (shown < 0 && !current.empty() && at <= current.size()) {
    const std::size_t end = std::min(current.find(':', at), current.size());
    const std::string name = current.substr(at, end - at);
    if (in(only, name)) shown = 1;
    else if (in(never, name)) shown = 0;
    at = end + 1;
  }
  if (shown < 0) shown = only == nullptr;
  g_strfreev(only);
  g_strfreev(never);
  if (shown) return {};
  return "its entry is not for this desktop (XDG_CURRENT_DESKTOP=" + current + "; see its OnlyShowIn and NotShowIn)";
}

std::string WhyEntryWillNotStart(const std::string& path) { return posix::WhyEntryWillNotStart(path, {}); }

}  // namespace setup
