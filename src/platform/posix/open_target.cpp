#include "platform/posix/open_target.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/command_line.h"

extern char** environ;

namespace posix {
namespace {

bool HasSuffixNoCase(const std::string& s, const char* suffix) {
  std::size_t n = std::char_traits<char>::length(suffix);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// "scheme:..." with a scheme of two or more letters, as a URL is told apart.
bool LooksLikeUrl(const std::string& s) {
  std::size_t i = 0;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (s.empty() || !alpha(s[0])) return false;
  while (i < s.size() && (alpha(s[i]) || (s[i] >= '0' && s[i] <= '9') || s[i] == '+' ||
                          s[i] == '-' || s[i] == '.'))
    ++i;
  return i >= 2 && i < s.size() && s[i] == ':';
}

// A name with a folder is taken as it is; a bare name is looked for in the
// current directory, then on PATH, as the shell does. exists and st are the
// result of stat on the name itself; st is filled for the path returned.
std::string Resolve(const std::string& file, bool exists, struct stat& st, int& err) {
  if (exists) return file.find('/') == std::string::npos ? "./" + file : file;
  err = errno;
  if (file.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    std::size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + file;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  err = ENOENT;
  return {};
}

int Spawn(const std::string& program, bool search_path, const std::vector<std::string>& args,
          const std::string& directory) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Nothing of ours beyond the standard streams reaches the target.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Its own session: the target outlives us and our terminal.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid;
  int rc = search_path ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                       : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

OpenResult OpenTarget(const std::string& file, const std::string& params,
                      const std::string& directory) {
  OpenResult result;
  if (file.empty()) {
    result.error = ENOENT;
    return result;
  }
  struct stat st;
  std::vector<std::string> args;
  std::string program;
  bool search = false;
  const bool exists = stat(file.c_str(), &st) == 0;
  if (!exists && LooksLikeUrl(file)) {
    program = "xdg-open";
    search = true;
    args = {"xdg-open", file};
  } else {
    int err = 0;
    std::string path = Resolve(file, exists, st, err);
    if (path.empty()) {
      result.error = err;
      return result;
    }
    bool regular = S_ISREG(st.st_mode);
    if (regular && access(path.c_str(), X_OK) == 0) {
      program = path;
      args = {file};
    } else if (regular && (HasSuffixNoCase(path, ".bat") || HasSuffixNoCase(path, ".cmd"))) {
      program = "/bin/sh";
      args = {"sh", path};
    } else {
      // Documents, folders and the rest: the desktop's opener takes one name.
      program = "xdg-open";
      search = true;
      args = {"xdg-open", path};
    }
    if (!search)
      for (std::string& a : SplitCommandLine(params)) args.push_back(std::move(a));
  }
  result.error = Spawn(program, search, args, directory);
  result.ok = result.error == 0;
  return result;
}

}  // namespace posix
