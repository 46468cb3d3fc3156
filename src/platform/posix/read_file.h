// Reading a file whole: the one read loop of the POSIX side. Every reader
// here opens without blocking (a FIFO in a file's place never hangs it),
// takes only a regular file, and stops at a bound where the caller has one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace posix {

constexpr std::size_t kNoLimit = SIZE_MAX;

// read(), begun again when a signal cuts it short.
ssize_t ReadSome(int fd, void* buf, std::size_t size);

// What is left of fd, to its end, appended to text. False with errno set
// when a read fails, or EFBIG once text would pass limit bytes (text then
// holds what was read).
bool ReadRest(int fd, std::string& text, std::size_t limit = kNoLimit);

// The regular file at path, whole, into text. open_flags are added to the
// opening (O_NOFOLLOW: a link in the last part is refused); opened, when
// given, gets what was opened (its owner, say) once it is open. False
// with errno set: as open() and read() set it, EINVAL when path is not a
// regular file, EFBIG when it is longer than limit.
bool ReadFile(const std::string& path, std::string& text, std::size_t limit = kNoLimit, int open_flags = 0,
              struct stat* opened = nullptr);

}  // namespace posix
