#include "setup/model/entry_file.h"

#include <algorithm>
#include <map>
#include <fcntl.h>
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
constexpr int kFlags = 1 | 2;  // G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS

// GLib, through the one table; vornhale-setup's main has made sure it is
// there before any verb runs.
const posix::Gio& G() {
  static const posix::Gio* const gio = posix::LoadGio();
  if (!gio) std::abort();
  return *gio;
}

std::string Take(char* s) { return posix::TakeGlibString(s, G().free); }

void Clear(posix::GError*& e) {
  if (e) G().error_free(e);
  e = nullptr;
}

}  // namespace

EntryFile::EntryFile() : file_(G().key_file_new()) {}
EntryFile::~EntryFile() { G().key_file_free(file_); }

Status EntryFile::Parse(const std::string& text) {
  void* fresh = G().key_file_new();
  posix::GError* error = nullptr;
  if (!G().key_file_load_from_data(fresh, text.data(), text.size(), kFlags, &error)) {
    Status s = Refused(std::string("it is not a desktop entry GLib can read (") + (error ? error->message : "?") + ")");
    Clear(error);
    G().key_file_free(fresh);
    return s;
  }
  G().key_file_free(file_);
  file_ = fresh;
  if (!G().key_file_has_group(file_, kGroup)) return Refused("it is not a desktop entry (it has no [Desktop Entry] group)");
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
  return G().key_file_has_key(file_, kGroup, key.c_str(), nullptr);
}

std::string EntryFile::String(const std::string& key) const {
  return Take(G().key_file_get_string(file_, kGroup, key.c_str(), nullptr));
}

std::string EntryFile::Value(const std::string& key) const {
  return Take(G().key_file_get_value(file_, kGroup, key.c_str(), nullptr));
}

bool EntryFile::Bool(const std::string& key, bool fallback) const {
  posix::GError* error = nullptr;
  const int v = G().key_file_get_boolean(file_, kGroup, key.c_str(), &error);
  if (error) {
    Clear(error);
    return fallback;
  }
  return v != 0;
}

bool EntryFile::MainGroupFirst() const { return Take(G().key_file_get_start_group(file_)) == kGroup; }

void EntryFile::SetString(const std::string& key, const std::string& value) {
  Remove(key);
  G().key_file_set_string(file_, kGroup, key.c_str(), value.c_str());
}

void EntryFile::SetValue(const std::string& key, const std::string& raw) {
  Remove(key);
  G().key_file_set_value(file_, kGroup, key.c_str(), raw.c_str());
}

void EntryFile::SetBool(const std::string& key, bool value) { SetValue(key, value ? "true" : "false"); }

void EntryFile::Remove(const std::string& key) {
  // GLib forgets only the last of a repeated key: the one before would be
  // read again once the file is read afresh, so it is read afresh.
  for (int guard = 0; guard < 10000 && Has(key); ++guard) {
    G().key_file_remove_key(file_, kGroup, key.c_str(), nullptr);
    std::size_t size = 0;
    char* data = G().key_file_to_data(file_, &size, nullptr);
    void* fresh = G().key_file_new();
    if (data && G().key_file_load_from_data(fresh, data, size, kFlags, nullptr) &&
        G().key_file_has_key(fresh, kGroup, key.c_str(), nullptr)) {
      G().key_file_free(file_);
      file_ = fresh;
    } else {
      G().key_file_free(fresh);
    }
    G().free(data);
  }
}

std::string EntryFile::Text() const {
  std::size_t size = 0;
  return Take(G().key_file_to_data(file_, &size, nullptr));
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

const char* const kSwitchKeys[4] = {"Hidden", "X-GNOME-Autostart-enabled", "X-MATE-Autostart-enabled",
                                    "X-XFCE-Autostart-Override"};

namespace {
// Every group's keys but the switches, with their values as written.
bool KeysOf(const std::string& text, std::map<std::string, std::string>& out) {
  const posix::Gio& g = G();
  void* f = g.key_file_new();
  const bool ok = g.key_file_load_from_data(f, text.data(), text.size(), 0, nullptr);
  if (ok) {
    std::size_t groups = 0;
    char** group = g.key_file_get_groups(f, &groups);
    for (std::size_t i = 0; group && i < groups; ++i) {
      std::size_t n = 0;
      char** keys = g.key_file_get_keys(f, group[i], &n, nullptr);
      for (std::size_t k = 0; keys && k < n; ++k) {
        bool sw = false;
        for (const char* key : kSwitchKeys) sw = sw || std::strcmp(keys[k], key) == 0;
        if (sw) continue;
        out[std::string(group[i]) + '\n' + keys[k]] = Take(g.key_file_get_value(f, group[i], keys[k], nullptr));
      }
      g.strfreev(keys);
    }
    g.strfreev(group);
  }
  g.key_file_free(f);
  return ok;
}
}  // namespace

bool SameButSwitches(const std::string& a, const std::string& b) {
  std::map<std::string, std::string> ka, kb;
  if (!KeysOf(a, ka) || !KeysOf(b, kb)) return a == b;
  return ka == kb;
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
  int argc = 0;
  char** argv = nullptr;
  if (exec.empty() || !G().shell_parse_argv(exec.c_str(), &argc, &argv, nullptr)) return {};
  const std::string program = argc > 0 ? argv[0] : "";
  G().strfreev(argv);
  return program.empty() ? program : Take(G().find_program_in_path(program.c_str()));
}

std::vector<std::string> EntryFile::FixedArguments() const {
  const std::string exec = String("Exec");
  int argc = 0;
  char** argv = nullptr;
  std::vector<std::string> out;
  if (exec.empty() || !G().shell_parse_argv(exec.c_str(), &argc, &argv, nullptr)) return out;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    bool code = false;
    for (const char* c = argv[i]; *c; ++c) {
      if (*c != '%') word += *c;
      else if (c[1] == '%') word += *c++;
      else code = true;
    }
    if (!code) out.push_back(word);
  }
  G().strfreev(argv);
  return out;
}

std::string EntryFile::WhyNotInThisDesktop() const {
  // GLib's own rule (g_desktop_app_info_get_show_in), over the desktops
  // named now: GLib itself reads them once per process, and a command that
  // judges several sessions' entries must not keep the first one's.
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const std::string current = desktop ? desktop : "";
  char** only = G().key_file_get_string_list(file_, kGroup, "OnlyShowIn", nullptr, nullptr);
  char** never = G().key_file_get_string_list(file_, kGroup, "NotShowIn", nullptr, nullptr);
  auto in = [](char** list, const std::string& name) {
    for (char** p = list; p && *p; ++p)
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
  G().strfreev(only);
  G().strfreev(never);
  if (shown) return {};
  return "its entry is not for this desktop (XDG_CURRENT_DESKTOP=" + current + "; see its OnlyShowIn and NotShowIn)";
}

std::string WhyEntryWillNotStart(const std::string& path) { return posix::WhyEntryWillNotStart(path, {}); }

}  // namespace setup
