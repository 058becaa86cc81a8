// Support for tests and fuzz targets that touch the disk: a fresh scratch directory
// (made the current directory while it lives, if asked), a scope with another current
// directory, whole-file reads and writes, and a full disk simulated by the file size
// limit.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace testsupport {

// `dir` is the current directory while this lives; then the one before is current
// again (held open, so it is found whatever its path). The process aborts when it
// cannot go back: nothing after would open the files it means.
class InsideDir {
 public:
  explicit InsideDir(const std::filesystem::path& dir) : back_(open(".", O_RDONLY | O_DIRECTORY)) {
    entered_ = back_ >= 0 && chdir(dir.c_str()) == 0;
  }
  ~InsideDir() {
    if (back_ < 0) return;
    if (entered_ && fchdir(back_) != 0) abort();
    close(back_);
  }
  InsideDir(const InsideDir&) = delete;
  InsideDir& operator=(const InsideDir&) = delete;

  bool ok() const { return entered_; }

 private:
  int back_;
  bool entered_ = false;
};

// Removes `dir` with all it holds, entries a test made unreadable or unwritable
// opened up again first (links are not followed).
inline void remove_tree(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(dir, ec);
}

// A fresh directory under the temporary directory ($TMPDIR, else /tmp), removed with
// all it holds when this ends. kEnter: the current directory while this lives.
class ScratchDir {
 public:
  enum Enter { kStayPut, kEnter };
  explicit ScratchDir(Enter enter = kStayPut) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kit_test.XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    if (enter == kEnter && !path_.empty()) inside_ = std::make_unique<InsideDir>(path_);
  }
  ~ScratchDir() {
    inside_.reset();
    if (!path_.empty()) remove_tree(path_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty() && (inside_ == nullptr || inside_->ok()); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::unique_ptr<InsideDir> inside_;
};

// Writes bytes to a file (replacing it), making its directories. True when all of them
// reached the file.
inline bool write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::error_code ignored;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ignored);
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A full disk, for the length of a scope: the file size limit of this process is
// lowered, and SIGXFSZ ignored so that a write past it fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_;
  void (*old_handler_)(int);
};

}  // namespace testsupport
