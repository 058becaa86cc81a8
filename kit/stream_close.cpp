// The end of standard output: see stream_close.hpp.
#include "kit/stream_close.hpp"

#include <cerrno>
#include <cstring>

namespace kit {

int close_output(std::FILE* out, const char* program, const char* what, int status, int lost) {
  // Cleared so that a failure known only from the error indicator, set by an earlier write, is
  // told without a stale errno as its reason.
  errno = 0;
  bool failed = std::fflush(out) != 0 || std::ferror(out) != 0;
  int error = errno;
  // The close runs even after a failed flush, whose errno is kept.
  if (std::fclose(out) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  if (status != 0 || !failed) return status;
  std::fprintf(stderr, "%s: %s could not be written to standard output%s%s\n", program, what,
               error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  return lost;
}

}  // namespace kit
