// A private home with a system autostart folder, and vornhale-setup's
// verbs run on it in-process: what they print, what they return, and every
// file of the home before and after.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "setup/model/adoption.h"
#include "setup/model/entry_file.h"
#include "setup/model/program.h"
#include "setup/model/setup_files.h"
#include "setup/model/setup_state.h"
#include "setup/commands/verbs.h"
#include "unit/temp_dir.h"

class SetupHome : public ::testing::Test {
 public:
  void SetUp() override {
    home_ = t_.path() + "/home";
    system_ = t_.path() + "/xdg";
    std::filesystem::create_directories(home_ + "/.config/autostart");
    std::filesystem::create_directories(system_ + "/autostart");
    chmod(t_.path().c_str(), 0755);
    c_.paths = setup::Paths::UnderHome(home_, {system_});
    c_.self = VORNHALE_SETUP_FILE;
    // The desktop the entries of kEntry are for, so that a session here starts them.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    had_desktop_ = desktop != nullptr;
    if (desktop) desktop_ = desktop;
    setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
  }
  void TearDown() override {
    if (had_desktop_) setenv("XDG_CURRENT_DESKTOP", desktop_.c_str(), 1);
    else unsetenv("XDG_CURRENT_DESKTOP");
  }
  std::string Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return (std::ostringstream() << in.rdbuf()).str();
  }
  std::string User(const std::string& file) { return home_ + "/.config/autostart/" + file; }
  std::string System(const std::string& file) { return system_ + "/autostart/" + file; }
  setup::SetupFiles Files(const std::string& name) { return setup::FilesOf(c_.paths, name); }
  // Every file of the home and the system folder: mode, bytes or link
  // target, and inode (a user's entry comes back as the same file).
  std::map<std::string, std::string> Tree(bool inodes = true) {
    std::map<std::string, std::string> out;
    for (const std::string& top : {home_ + "/.config", system_, t_.path() + "/elsewhere"}) {
      if (!std::filesystem::exists(top)) continue;
      for (auto it = std::filesystem::recursive_directory_iterator(top); it != std::filesystem::recursive_directory_iterator(); ++it) {
        struct stat st;
        lstat(it->path().c_str(), &st);
        std::string body = std::to_string(st.st_mode) + (inodes ? "#" + std::to_string(st.st_ino) : "") + ":";
        if (S_ISLNK(st.st_mode)) body += std::filesystem::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode)) body += Read(it->path());
        out[it->path().string()] = body;
      }
    }
    return out;
  }
  int Verb(int (*verb)(const setup::Context&, const setup::Args&), const setup::Args& args) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = verb(c_, args);
    err_ = testing::internal::GetCapturedStderr();
    out_ = testing::internal::GetCapturedStdout();
    return code;
  }
  setup::SetupState State(const std::string& name) { return setup::Inspect(c_.paths, name); }
  // What goes wrong at log-in, and staleness last.
  std::vector<std::string> Faults(const std::string& name) {
    const setup::SetupState s = State(name);
    std::vector<std::string> out = s.health.faults;
    if (!s.health.stale.empty()) out.push_back(s.health.stale);
    return out;
  }
  // The state list shows for name.
  std::string Listed(const std::string& name) {
    Verb(setup::List, {});
    std::istringstream lines(out_);
    for (std::string line; std::getline(lines, line);)
      if (line.compare(0, name.size() + 1, name + "\t") == 0) return line.substr(line.rfind('\t') + 1);
    return "(not listed)";
  }
  std::string Program() {
    std::string program;
    EXPECT_TRUE(setup::FindProgram(c_.self, program).ok());
    return program;
  }

  // An adoption made by an earlier version of vornhale-setup, file for
  // file as it wrote them: the set-up started by vornhale-NAME.desktop, a
  // system entry hidden by a hiding entry, a user's own entry moved into
  // the set-up's folder. system, user: the entries there were to adopt.
  void EarlierAdoption(const std::string& name, std::int32_t delay, const std::string& extra_settings = "") {
    const setup::SetupFiles f = Files(name);
    struct stat st;
    const bool user = lstat(f.adopted.c_str(), &st) == 0;
    const bool user_link = user && S_ISLNK(st.st_mode);
    const bool system = lstat(System(f.adopted_file).c_str(), &st) == 0;
    std::filesystem::create_directories(f.folder);
    std::filesystem::create_symlink(Program(), f.link);
    std::string original;
    setup::EntryFile e;
    const std::string read_from = user ? std::filesystem::canonical(f.adopted).string() : System(f.adopted_file);
    ASSERT_TRUE(e.Read(read_from).ok());
    std::vector<std::string> carried;
    for (const std::string& key : setup::kCarriedKeys)
      if (e.Has(key)) carried.push_back(key + "=" + e.Value(key));
    const std::string target = user_link ? read_from : f.copy;
    Write(f.settings, "; Written by vornhale-setup.\n[Timer]\n" + extra_settings + "Delay=" + std::to_string(delay) +
                          "\nApplicationEXE=" + target + "\nParams=\n");
    std::string record = "; Written by vornhale-setup adopt: what remove puts back.\n[Adopted]\nEntry=" +
                         f.adopted_file + "\nMoved=" + (user ? "1" : "0") + "\nHid=" +
                         (!user || system ? "1" : "0") + "\n";
    for (const std::string& line : carried) record += line + "\n";
    Write(f.record, record);
    Write(f.restore, "#!/bin/sh\n# an earlier version's\n");
    if (user) std::filesystem::rename(f.adopted, f.copy);
    else Write(f.copy, Read(System(f.adopted_file)));
    Write(f.entry, setup::AutostartText(name, f.link, false, carried));
    if (!user || system) Write(f.adopted, setup::HidingEntryText(name, e.String("Name")));
  }

  static constexpr const char* kEntry =
      "[Desktop Entry]\nType=Application\nName=Sync\n# a comment\nExec=true started-by-entry\n"
      "OnlyShowIn=GNOME;XFCE;\nX-GNOME-AutostartCondition=GSettings org.example.sync enabled\n";
  TempDir t_;
  std::string home_, system_, err_, out_;
  setup::Context c_;
  bool had_desktop_ = false;
  std::string desktop_;
};
