// A full disk of a chosen size, for tests of what a program leaves when the disk fills:
// a child process, in a user and mount namespace of its own (no privilege needed),
// sees a tmpfs of that size at a folder, and runs the test's body there. The file
// system goes when the child ends, so the body reports what it needs through a file
// outside it.
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// The status a child gives when it could not make its namespace or its file system.
constexpr int kNoSmallDisk = 77;

// Runs `body` in a child process that sees at `dir` (an existing folder) a file system of
// `kib` KiB (a multiple of 4) with `kib - free_kib` KiB of it taken by a file, "filler".
// Returns the body's status, kNoSmallDisk when the system allows no such namespace, or
// -1 when the child did not exit.
inline int on_small_disk(const std::filesystem::path& dir, int kib, int free_kib, const std::function<int()>& body) {
  std::fflush(nullptr);
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  const pid_t pid = fork();
  if (pid == 0) {
    auto put = [](const char* file, const std::string& text) {
      const int fd = open(file, O_WRONLY);
      const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny") ||
        !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
        mount("none", dir.c_str(), "tmpfs", 0, ("size=" + std::to_string(kib) + "k,mode=0777").c_str()) != 0)
      _exit(kNoSmallDisk);
    if (kib > free_kib) {
      const int fd = open((dir / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0 || posix_fallocate(fd, 0, static_cast<off_t>(kib - free_kib) * 1024) != 0) _exit(kNoSmallDisk);
      close(fd);
    }
    _exit(body());
  }
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) return -1;
  return WEXITSTATUS(wstatus);
}

}  // namespace testsupport
