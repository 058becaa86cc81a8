// A private X display for tests and benchmarks of the live host: Xvfb on a free
// display number (it reports the number itself, -displayfd), with openbox on it
// when that is installed. openbox's home, configuration and cache folders are a
// scratch folder of the server's, so that it neither reads the settings of whoever
// runs the tests nor writes its cache into their home. Header-only; the tests and
// the benchmarks both use it (CMake target test_xserver).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/argv.hpp"
#include "support/scratch.hpp"

namespace testsupport {

// True when `name` is an executable file on PATH.
inline bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    const std::string file = p.substr(start, end - start) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Starts argv[0] (looked up on PATH) with `env_add` added to the environment, the
// child's standard streams going to /dev/null unless keep_stdio. Returns its pid or -1.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env_add,
                   bool keep_stdio = false, int keep_fd = -1) {
  Argv args(argv);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!keep_stdio) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
  }
  for (int fd = 3; fd < 256; ++fd)
    if (fd != keep_fd) close(fd);
  for (const std::string& e : env_add) putenv(const_cast<char*>(e.c_str()));
  execvp(args.data()[0], args.data());
  _exit(127);
}

class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() {
    stop_child(wm_);
    stop_child(xvfb_);
  }

  // Starts Xvfb with one screen of w x h at 24 bits, then openbox if installed and
  // asked for. False with *why set when it could not.
  bool start(int w, int h, std::string* why, bool window_manager = true) {
    int fds[2];
    if (pipe(fds) != 0) {
      *why = "pipe failed";
      return false;
    }
    const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                   "tcp", "-noreset", "-br"},
                  {}, false, fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
      *why = "Xvfb did not start";
      return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    if (window_manager && on_path("openbox")) {
      if (!wm_home_.ok()) {
        *why = "no scratch folder for the window manager";
        return false;
      }
      const std::string home = wm_home_.path().string();
      wm_ = spawn({"openbox"}, {"DISPLAY=" + display_, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data"});
    }
    return true;
  }

  const std::string& display() const { return display_; }
  pid_t pid() const { return xvfb_; }
  bool has_window_manager() const { return wm_ > 0; }

 private:
  static void stop_child(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
    pid = -1;
  }

  ScratchDir wm_home_;  // removed after the window manager has stopped
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
  std::string display_;
};

}  // namespace testsupport
