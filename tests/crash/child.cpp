// Child processes for the crash and garbage tests: see child.hpp.
#include "crash/child.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "support/argv.hpp"

namespace crash {

namespace {

// Starts programs with fork and exec under chosen descriptors, limits and user, and turns the way
// they ended into an Outcome. The launchers prepare arguments and descriptors in the parent, fork,
// and leave the rest to exec_child; the parent then closes its copies of the child's ends, because
// end of file comes only when no writer is left. A started pid has to be reaped once, which run,
// wait_for, kill_now and OnTerminal::finish do through reap. A failed setup step aborts the test
// program in the parent, but in the child it becomes exit status 126, or 127 when exec itself
// fails.
constexpr uid_t kNobody = 65534;

// In the child, between fork and exec: only async-signal-safe calls. `terminal`, when
// not -1, is a terminal's fd (err_fd too): it becomes the controlling terminal of a
// session of the child's own.
[[noreturn]] void exec_child(const Child& c, char* const* argv, int out_fd, int err_fd, int terminal = -1) {
  // setsid has to come first: only a session leader without a controlling terminal can acquire
  // one.
  if (terminal >= 0 && (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0)) _exit(126);
  int in = open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(126);
  // Closed only after the dup2 calls, which would otherwise fill descriptor 1 again.
  if (c.close_stdout) close(1);
  if (!c.cwd.empty() && chdir(c.cwd.c_str()) != 0) _exit(126);
  // The signal mask and ignored signals pass through exec, so whatever the test runner had blocked
  // is cleared here.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  if (c.file_limit >= 0) {
    signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
    // The limit applies to regular files, not pipes, so captured output still arrives. With 4096,
    // a file can grow to 4096 bytes and a write starting there fails.
    rlimit lim{static_cast<rlim_t>(c.file_limit), static_cast<rlim_t>(c.file_limit)};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
  }
  if (c.as_nobody && getuid() == 0) {
    // The user id goes last: once it is dropped, the process may no longer change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
  }
  alarm(c.alarm_seconds);  // a pending alarm survives exec
  execv(argv[0], argv);
  _exit(127);
}

Outcome from_wait_status(int ws) {
  Outcome o;
  // exit(4) gives exited true and status 4; death by SIGKILL leaves exited false and status -1,
  // with signal 9.
  if (WIFEXITED(ws)) {
    o.exited = true;
    o.status = WEXITSTATUS(ws);
  } else if (WIFSIGNALED(ws)) {
    o.signal = WTERMSIG(ws);
  }
  return o;
}

Outcome reap(pid_t pid) {
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  return from_wait_status(ws);
}

// Reads both pipes in turn as data comes, since a child blocked on one full pipe would never close
// the other. It takes over both descriptors and closes them. It ends when both are at end of file,
// so a grandchild that still holds a write end keeps it waiting.
void drain(int fds[2], std::string* texts[2]) {
  pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
  int open_count = 2;
  char buf[4096];
  while (open_count > 0) {
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors and reports no events for them, which is how a closed pipe
      // drops out.
      if (p[i].fd < 0 || p[i].revents == 0) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        texts[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(p[i].fd);
        p[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

bool Outcome::hung() const { return !exited && signal == SIGALRM; }

std::string Outcome::describe() const {
  std::ostringstream s;
  if (exited) {
    s << "exit status " << status;
  } else if (hung()) {
    s << "hung (alarm)";
  } else {
    s << "killed by signal " << signal << " (" << strsignal(signal) << ")";
  }
  s << "\n--- stdout (" << out.size() << " bytes)\n" << out.substr(0, 2000)
    << "\n--- stderr\n" << err.substr(0, 4000);
  return s.str();
}

Outcome run(const Child& c) {
  // Built before the fork, because allocating memory in the child would not be async-signal-safe.
  testsupport::Argv argv(c.argv);
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
  int out_fd = out_pipe[1];
  if (!c.stdout_path.empty()) {
    // With a path given, nobody writes to the output pipe, so drain sees its end at once and
    // Outcome::out stays empty.
    out_fd = open(c.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out_fd < 0) std::abort();
  }
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) exec_child(c, argv.data(), out_fd, err_pipe[1]);
  // While the parent held a write end, drain would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (out_fd != out_pipe[1]) close(out_fd);
  std::string out, err;
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* texts[2] = {&out, &err};
  drain(fds, texts);
  // Reaped only after draining: a child with more output than a pipe holds cannot exit until it is
  // read.
  Outcome o = reap(pid);
  o.out = std::move(out);
  o.err = std::move(err);
  return o;
}

pid_t spawn(const Child& c) {
  testsupport::Argv argv(c.argv);
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) std::abort();
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) exec_child(c, argv.data(), null_fd, null_fd);
  close(null_fd);
  return pid;
}

bool wait_for(pid_t pid, int64_t timeout_ns, Outcome* out) {
  // A pidfd becomes readable when the process ends, which allows a wait with a timeout that does
  // not reap the child.
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) std::abort();
  pollfd p{fd, POLLIN, 0};
  // 1500000000 ns becomes 1 s and 500000000 ns.
  timespec ts{static_cast<time_t>(timeout_ns / 1000000000), static_cast<long>(timeout_ns % 1000000000)};
  int r;
  do {
    r = ppoll(&p, 1, &ts, nullptr);
  } while (r < 0 && errno == EINTR);
  close(fd);
  // On false, *out is untouched and the child is still the caller's to reap.
  if (r <= 0) return false;
  *out = reap(pid);
  return true;
}

Outcome kill_now(pid_t pid) {
  // A child that ended earlier but was not reaped keeps its real outcome; the signal changes
  // nothing.
  kill(pid, SIGKILL);
  return reap(pid);
}

OnTerminal::OnTerminal(const Child& c) {
  testsupport::Argv argv(c.argv);
  int out_pipe[2];
  // O_NOCTTY keeps the terminal from becoming the test runner's own controlling terminal.
  terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) std::abort();
  const int side = open(ptsname(terminal_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (side < 0 || pipe2(out_pipe, O_CLOEXEC) != 0) std::abort();
  pid_ = fork();
  if (pid_ < 0) std::abort();
  if (pid_ == 0) exec_child(c, argv.data(), out_pipe[1], side, side);
  // The parent's copy must go, or the terminal would never report that its last user closed it.
  close(side);
  close(out_pipe[1]);
  out_ = out_pipe[0];
}

OnTerminal::~OnTerminal() {
  if (pid_ > 0) kill_now(pid_);
  if (out_ >= 0) close(out_);
  if (terminal_ >= 0) close(terminal_);
}

bool OnTerminal::read_some() {
  pollfd p[2] = {{out_, POLLIN, 0}, {terminal_, POLLIN, 0}};
  std::string* texts[2] = {&out_text_, &terminal_text_};
  if (out_ < 0 && terminal_ < 0) return false;
  // An interrupted poll counts as progress, so the callers simply try again.
  if (poll(p, 2, -1) < 0) return errno == EINTR;
  char buf[4096];
  for (int i = 0; i < 2; ++i) {
    if (p[i].fd < 0 || p[i].revents == 0) continue;
    const ssize_t n = read(p[i].fd, buf, sizeof buf);
    if (n > 0) {
      texts[i]->append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {  // a terminal whose last user closed it reads EIO
      close(p[i].fd);
      (i == 0 ? out_ : terminal_) = -1;
    }
  }
  return true;
}

bool OnTerminal::read_until(const std::function<bool(const std::string&)>& seen) {
  // The text is tested before any read, so what arrived earlier can satisfy `seen` without
  // waiting.
  while (!seen(terminal_text_)) {
    if (terminal_ < 0 || !read_some()) return false;
  }
  return true;
}

bool OnTerminal::type(const std::string& keys) {
  return terminal_ >= 0 && write(terminal_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

Outcome OnTerminal::finish() {
  while (read_some()) {
  }
  Outcome o = reap(pid_);
  // Keeps the destructor from signalling a pid that is already reaped and may be reused.
  pid_ = -1;
  o.out = std::move(out_text_);
  o.err = std::move(terminal_text_);
  return o;
}

bool running_as_root() { return geteuid() == 0; }

bool nobody_can_run(const std::string& program) {
  if (!running_as_root()) return true;
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    // Dropped in a forked child, since the test process could not get root back. Status 2 also
    // makes the answer false.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(access(program.c_str(), X_OK) == 0 ? 0 : 1);
  }
  Outcome o = reap(pid);
  return o.exited && o.status == 0;
}

TempDir::TempDir() {
  if (!dir_.ok()) std::abort();
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
}

std::string random_bytes(uint32_t seed, size_t n) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& ch : s) ch = static_cast<char>(gen() & 0xFF);
  return s;
}

std::vector<std::string> random_arguments(uint32_t seed, size_t n) {
  // Starts with one empty argument, so n = 0 still yields one. The bytes a, NUL, NUL, b give "a",
  // "" and "b".
  std::vector<std::string> args(1);
  for (char ch : random_bytes(seed, n)) {
    if (ch == '\0')
      args.emplace_back();
    else
      args.back() += ch;
  }
  return args;
}

}  // namespace crash
