// Output written whole or not at all: see output.hpp.
#include "expdata/output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace expdata {
namespace {
// A table runs to tens of megabytes: written in large pieces.
constexpr size_t kBuffer = size_t{1} << 20;
}  // namespace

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
  temp_ = path_ + ".tmp.XXXXXX";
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
    return;
  }
  std::setvbuf(file_, nullptr, _IOFBF, kBuffer);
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
  if (!failed_ && fsync(fileno(file_)) != 0 && errno != EINVAL) fail("cannot write", errno);
  int closed = std::fclose(file_);
  file_ = nullptr;
  if (!failed_ && closed != 0) fail("cannot write", errno);
  if (!failed_ && std::rename(temp_.c_str(), path_.c_str()) != 0) fail("cannot rename into place", errno);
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
