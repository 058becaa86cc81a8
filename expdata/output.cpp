// Output written whole or not at all: see output.hpp.
#include "expdata/output.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace expdata {
namespace {
// A table runs to tens of megabytes: written in large pieces.
constexpr size_t kBuffer = size_t{1} << 20;

// Where an output path leads: the name at the end of its symbolic links, and whether
// that is written in place. A link into /proc or /dev/fd names an open file rather
// than a place in a folder (/dev/stdout is one): it is written in place, through its
// own name. Zero, or the errno that stopped the search.
struct Target {
  std::string path;
  bool in_place = false;
  int error = 0;
};

Target resolve(const std::string& path) {
  Target t{path};
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    if (lstat(t.path.c_str(), &st) != 0) {
      if (errno != ENOENT) t.error = errno;
      return t;  // a new name, made by the rename
    }
    if (!S_ISLNK(st.st_mode)) {
      t.in_place = !S_ISREG(st.st_mode);
      return t;
    }
    if (t.path.starts_with("/proc/") || t.path.starts_with("/dev/fd/")) {
      t.in_place = true;
      return t;
    }
    std::string to(PATH_MAX, '\0');
    ssize_t n = readlink(t.path.c_str(), to.data(), to.size());
    if (n < 0) {
      t.error = errno;
      return t;
    }
    to.resize(static_cast<size_t>(n));
    if (!to.starts_with('/')) {
      size_t slash = t.path.rfind('/');
      if (slash != std::string::npos) to = t.path.substr(0, slash + 1) + to;
    }
    t.path = to;
  }
  t.error = ELOOP;
  return t;
}

}  // namespace

bool writes_in_place(const std::string& path) {
  if (path.empty() || path == "-") return true;
  Target t = resolve(path);
  return t.error == 0 && t.in_place;
}

mode_t process_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

Output::Output(std::string path) : path_(std::move(path)) {
  if (path_.empty() || path_ == "-") {
    path_ = "standard output";
    file_ = stdout;
    std::setvbuf(file_, nullptr, _IOFBF, kBuffer);
    return;
  }
  Target target = resolve(path_);
  if (target.error != 0) {
    fail("cannot write", target.error);
    return;
  }
  target_ = target.path;
  if (target.in_place) {
    open_in_place(target_);
  } else {
    open_temporary(target_);
  }
  if (file_ != nullptr) std::setvbuf(file_, nullptr, _IOFBF, kBuffer);
}

void Output::open_in_place(const std::string& target) {
  // O_TRUNC leaves a device or a FIFO as it is; an open regular file named through
  // /proc is replaced as any other output is.
  int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    fail("cannot write", errno);
    return;
  }
  file_ = fdopen(fd, "w");
  if (file_ == nullptr) {
    close(fd);
    fail("cannot write", errno);
  }
}

void Output::open_temporary(const std::string& target) {
  temp_ = target + ".tmp.XXXXXX";
  int fd = mkstemp(temp_.data());
  if (fd < 0) {
    temp_.clear();
    fail("cannot create a temporary file beside it", errno);
    return;
  }
  // mkstemp makes the file private; the output gets the usual permissions.
  fchmod(fd, 0666 & ~process_umask());
  file_ = fdopen(fd, "w");
  if (file_ == nullptr) {
    close(fd);
    fail("cannot write", errno);
  }
}

Output::~Output() {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

void Output::fail(const char* what, int err) {
  if (failed_) return;
  failed_ = true;
  error_ = path_ + ": " + what + (err != 0 ? std::string(": ") + std::strerror(err) : std::string());
}

void Output::write(std::string_view bytes) {
  if (!ok() || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail("cannot write", errno);
}

bool Output::commit() {
  if (file_ == nullptr) return false;
  if (file_ == stdout) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail("cannot write", errno);
    return !failed_;
  }
  if (!failed_ && (std::fflush(file_) != 0 || std::ferror(file_))) fail("cannot write", errno);
  // A device or a FIFO may not sync (EINVAL); what was written is all it takes.
  if (!failed_ && fsync(fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) fail("cannot write", errno);
  int closed = std::fclose(file_);
  file_ = nullptr;
  if (!failed_ && closed != 0) fail("cannot write", errno);
  if (!failed_ && !temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) {
    fail("cannot rename into place", errno);
  }
  committed_ = !failed_;
  return committed_;
}

bool write_output(const std::string& path, std::string_view text, std::string* error) {
  Output out(path);
  out.write(text);
  if (out.commit()) return true;
  *error = out.error();
  return false;
}

}  // namespace expdata
