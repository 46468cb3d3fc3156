// The settings file's bytes on Linux, for the reader in
// core/settings/profile.cpp, and the platform's profile calls on it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/settings/profile.h"
#include "platform/platform.h"
#include "platform/posix/fd.h"
#include "platform/posix/read_file.h"

namespace posix {
namespace {

std::runtime_error CannotRead(const std::string& path, int err) {
  return std::runtime_error("Cannot read the settings file \"" + path + "\": " + std::strerror(err));
}

class FileBytes : public ini::ProfileBytes {
 public:
  FileBytes(Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  std::size_t Read(unsigned char* buf, std::size_t n) override {
    const ssize_t got = ReadSome(fd_.fd, buf, n);
    if (got < 0) throw CannotRead(path_, errno);
    return static_cast<std::size_t>(got);
  }

 private:
  Fd fd_;
  std::string path_;
};

std::unique_ptr<ini::ProfileBytes> OpenBytes(const std::string& path) {
  // O_NONBLOCK so that a FIFO in the file's place cannot hang us.
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.ok()) {
    // Only a file that is not there (or a loop in its place) means the
    // defaults; one that is there but cannot be read must not.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return nullptr;
    throw CannotRead(path, errno);
  }
  struct stat st;
  if (fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::make_unique<FileBytes>(std::move(fd), path);
}

}  // namespace
}  // namespace posix

namespace plat {

ProfileId OpenProfile(const std::string& path) {
  return reinterpret_cast<ProfileId>(new ini::ProfileFile(path, posix::OpenBytes));
}

std::string ReadProfileString(ProfileId profile, const std::string& section, const std::string& key,
                              const std::string& def) {
  return reinterpret_cast<ini::ProfileFile*>(profile)->Get(section, key, def);
}

void CloseProfile(ProfileId profile) { delete reinterpret_cast<ini::ProfileFile*>(profile); }

}  // namespace plat
