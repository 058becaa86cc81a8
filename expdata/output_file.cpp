/*
 * Puts a text into a file by filling a temporary beside it and renaming that over the target, with
 * the temporary removed on each failure after its creation.
 */
#include "expdata/output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace expdata {

bool write_file(const std::string& path, const std::string& text, std::string* error) {
  // Same directory, because rename cannot cross file systems.
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = path + ": " + std::strerror(errno);
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    p += n;
    // A write may take only part of the bytes; the loop goes on from there.
    left -= static_cast<size_t>(n);
  }
  // mkstemp makes the file 0600; results are ordinary files for the user's tools.
  mode_t mask = umask(0);
  umask(mask);
  // A mask of 022 gives 0644.
  fchmod(fd, 0666 & ~mask);
  if (close(fd) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
    *error = path + ": " + std::strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace expdata
