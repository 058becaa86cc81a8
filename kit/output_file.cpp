// The kit's one rule for writing a file: see output_file.hpp.
#include "kit/output_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kit {

ssize_t Disk::write(int fd, const void* bytes, size_t n) { return ::write(fd, bytes, n); }
int Disk::sync(int fd) { return ::fsync(fd); }
int Disk::rename(const char* from, const char* to) { return ::rename(from, to); }

Disk& real_disk() {
  static Disk disk;
  return disk;
}

namespace {

// A table runs to tens of megabytes: written in large pieces.
constexpr size_t kBuffer = size_t{1} << 20;
constexpr int kMaxLinks = 40;  // as the kernel's limit
constexpr char kSuffix[] = ".tmp.XXXXXX";

// The temporary files open now, for a signal handler to remove: a slot is free (0),
// being filled (1) or holds a name (2). Plain arrays, so the handler allocates nothing.
constexpr int kSlots = 32;
struct Slot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
Slot g_slots[kSlots];

int hold_temporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int free = 0;
    if (!g_slots[i].state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].state.store(2);
    return i;
  }
  return -1;  // more open at once than the list holds: removed by the destructor only
}

void let_go(int slot) {
  if (slot >= 0) g_slots[slot].state.store(0);
}

void on_stop(int sig) {
  remove_output_temporaries();
  raise(sig);  // the handler was reset: the process ends by the signal it was sent
}

// Where a program leaves a stopping signal at its default, the temporary files go
// with the process. A program's own handler is left alone (it calls
// remove_output_temporaries itself).
void remove_temporaries_on_stop() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction now {};
    now.sa_handler = on_stop;
    sigemptyset(&now.sa_mask);
    now.sa_flags = SA_RESETHAND;
    sigaction(sig, &now, nullptr);
  }
}

std::string folder_of(const std::string& p) {
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// "/proc/PID/fd/N", the kernel's name for an open descriptor of a process: *pid and *fd.
bool descriptor_name(const std::string& p, long* pid, int* fd) {
  if (!p.starts_with("/proc/")) return false;
  char* end = nullptr;
  *pid = std::strtol(p.c_str() + 6, &end, 10);
  if (end == p.c_str() + 6 || std::strncmp(end, "/fd/", 4) != 0) return false;
  const char* digits = end + 4;
  long n = std::strtol(digits, &end, 10);
  if (end == digits || *end != '\0' || n < 0 || n > INT_MAX) return false;
  *fd = static_cast<int>(n);
  return true;
}

}  // namespace

bool resolve_path(const std::string& path, std::string* resolved) {
  std::string p = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) {
      errno = ENOENT;
      return false;
    }
    const size_t slash = p.rfind('/');
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (p == "/" || name == "." || name == "..") {
      char* whole = realpath(p.c_str(), nullptr);
      if (whole == nullptr) return false;
      *resolved = whole;
      free(whole);
      return true;
    }
    char* dir = realpath(folder_of(p).c_str(), nullptr);
    if (dir == nullptr) return false;
    const std::string folder = dir;
    free(dir);
    const std::string full = join(folder, name);
    struct stat st;
    long pid = 0;
    int fd = 0;
    if (lstat(full.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      *resolved = full;  // a new name
      return true;
    }
    if (!S_ISLNK(st.st_mode) || descriptor_name(full, &pid, &fd)) {
      *resolved = full;
      return true;
    }
    std::string to(PATH_MAX, '\0');
    ssize_t n = readlink(full.c_str(), to.data(), to.size());
    if (n < 0) return false;
    to.resize(static_cast<size_t>(n));
    // A relative link is read from the folder that holds it.
    p = to.starts_with('/') ? to : join(folder, to);
  }
  errno = ELOOP;
  return false;
}

OutputTarget resolve_output(const std::string& path) {
  OutputTarget t;
  if (!resolve_path(path, &t.path)) {
    t.error = errno;
    t.path = path;
    return t;
  }
  long pid = 0;
  int fd = 0;
  if (descriptor_name(t.path, &pid, &fd)) {
    t.exists = t.in_place = true;
    if (pid == static_cast<long>(getpid())) t.own_fd = fd;
    return t;
  }
  struct stat st;
  if (stat(t.path.c_str(), &st) != 0) {
    if (errno != ENOENT) t.error = errno;
    return t;
  }
  t.exists = true;
  if (S_ISDIR(st.st_mode)) t.error = EISDIR;
  t.in_place = !S_ISREG(st.st_mode);
  return t;
}

mode_t process_umask() {
  // The kernel tells it without changing it; umask(2) alone must set it to read it.
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask);
  }
  mode_t m = umask(0);
  umask(m);
  return m;
}

int make_directory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return 0;
  int err = errno;
  struct stat st;
  if (err == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return err;
}

void remove_output_temporaries() {
  for (Slot& s : g_slots) {
    if (s.state.load() == 2) unlink(s.path);
  }
}

bool is_same_file(const std::string& output, const std::string& input) {
  struct stat out, in;
  return !output.empty() && !input.empty() && stat(output.c_str(), &out) == 0 && stat(input.c_str(), &in) == 0 &&
         out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

bool writes_in_place(const std::string& path) {
  if (path.empty() || path == "-") return true;
  OutputTarget t = resolve_output(path);
  return t.error == 0 && t.in_place;
}

OutputFile::OutputFile(std::string path, Disk& disk) : disk_(disk), path_(std::move(path)) {
  buffer_.reserve(kBuffer);
  if (path_.empty() || path_ == "-") {
    path_ = "standard output";
    fd_ = STDOUT_FILENO;
    own_fd_ = true;
    std::fflush(stdout);  // what the program printed before comes first
    return;
  }
  const OutputTarget target = resolve_output(path_);
  if (target.error != 0) {
    fail("cannot write", target.error);
    return;
  }
  target_ = target.path;
  if (target.own_fd >= 0) {
    fd_ = target.own_fd;
    own_fd_ = true;
    std::fflush(nullptr);
  } else if (target.in_place) {
    // Never truncated; a regular file named through another process's descriptor is
    // added to, as that process would.
    struct stat st;
    const int append = stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? O_APPEND : 0;
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | append);
    if (fd_ < 0) fail("cannot write", errno);
  } else {
    open_temporary(target);
  }
}

void OutputFile::open_temporary(const OutputTarget& target) {
  const std::string folder = folder_of(target_);
  std::string name = target_.substr(target_.rfind('/') + 1);
  long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  const size_t room = static_cast<size_t>(name_max) - (sizeof kSuffix - 1);
  if (name.size() > room) name.resize(room);
  temp_ = join(folder, name + kSuffix);
  remove_temporaries_on_stop();
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temp_.clear();
    fail("cannot create a temporary file beside it", errno);
    return;
  }
  slot_ = hold_temporary(temp_);
  // mkostemp makes the file private: it gets the mode of the file it replaces, or
  // that of a plain create.
  struct stat st;
  if (target.exists && stat(target_.c_str(), &st) == 0) {
    mode_t mode = st.st_mode & 07777;
    if ((st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd_, st.st_uid, st.st_gid) != 0 &&
        st.st_gid != getegid()) {
      mode &= ~static_cast<mode_t>(S_IRWXG);  // the group could not be kept: it is not given the file
    }
    fchmod(fd_, mode);
  } else {
    fchmod(fd_, 0666 & ~process_umask());
  }
}

OutputFile::~OutputFile() {
  close_fd();
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
  let_go(slot_);
}

void OutputFile::close_fd() {
  if (fd_ >= 0 && !own_fd_) ::close(fd_);
  fd_ = -1;
}

void OutputFile::fail(const char* what, int err) {
  if (failed_) return;
  failed_ = true;
  error_ = path_ + ": " + what + (err != 0 ? std::string(": ") + std::strerror(err) : std::string());
}

void OutputFile::flush() {
  size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    ssize_t n = disk_.write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail("cannot write", n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void OutputFile::write(std::string_view bytes) {
  if (!ok() || bytes.empty()) return;
  if (buffer_.size() + bytes.size() > kBuffer) flush();
  if (bytes.size() >= kBuffer) {
    buffer_.assign(bytes);
    flush();
  } else {
    buffer_.append(bytes);
  }
}

bool OutputFile::commit() {
  if (fd_ < 0) return false;
  if (!failed_) flush();
  // A pipe, a terminal or a device may not sync (EINVAL, EROFS): what was written is
  // all it takes there.
  if (!failed_ && disk_.sync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail("cannot write", errno);
  if (!own_fd_) {
    int closed = ::close(fd_);
    if (!failed_ && closed != 0 && errno != EINTR) fail("cannot write", errno);
  }
  fd_ = -1;
  if (!failed_ && !temp_.empty() && disk_.rename(temp_.c_str(), target_.c_str()) != 0) {
    fail("cannot rename into place", errno);
  }
  committed_ = !failed_;
  return committed_;
}

TemporaryPath::TemporaryPath(std::string path) : path_(std::move(path)) {
  remove_temporaries_on_stop();
  slot_ = hold_temporary(path_);
}

TemporaryPath::~TemporaryPath() {
  unlink(path_.c_str());
  let_go(slot_);
}

bool write_file_whole(const std::string& path, std::string_view bytes, std::string* error, Disk& disk) {
  OutputFile out(path, disk);
  out.write(bytes);
  if (out.commit()) return true;
  *error = out.error();
  return false;
}

}  // namespace kit
