// Runs one of the kit's programs as a child process the way a user's shell would,
// with the hostile conditions the crash and garbage tests need: a small file-size
// limit (a full disk: writes fail with EFBIG, SIGXFSZ ignored), an unprivileged user
// (so permission bits hold when the tests run as root), and an alarm that ends a
// hanging child (a hang shows as death by SIGALRM).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace crash {

struct Child {
  std::vector<std::string> argv;    // argv[0] is the program's path
  std::filesystem::path cwd;        // empty: the test's own
  std::string stdout_path;          // empty: captured into Outcome::out
  bool close_stdout = false;        // start with standard output closed (as `>&-`)
  int64_t file_limit = -1;          // bytes (RLIMIT_FSIZE); -1 none
  bool as_nobody = false;           // drop to uid/gid 65534 (only when run as root)
  unsigned alarm_seconds = 60;      // a hang ends with SIGALRM
};

// A child that runs `program` with `args` in the folder `cwd`.
inline Child program_in(const std::filesystem::path& cwd, const char* program, const std::vector<std::string>& args) {
  Child c;
  c.argv = {program};
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  c.cwd = cwd;
  return c;
}

struct Outcome {
  bool exited = false;  // ended by exit(); otherwise by `signal`
  int status = -1;
  int signal = 0;
  std::string out, err;
  bool hung() const;
  std::string describe() const;  // for failure messages
};

// Starts the child and waits for it, collecting its standard output and error.
Outcome run(const Child& child);

// Starts the child with its output thrown away and returns its pid.
pid_t spawn(const Child& child);
// Waits for a spawned child until `timeout_ns` have passed. True when it ended (its
// outcome in *out); false when it is still running.
bool wait_for(pid_t pid, int64_t timeout_ns, Outcome* out);
// SIGKILL, then collect the child.
Outcome kill_now(pid_t pid);

// A child whose standard error is a terminal, as a program started at a shell's prompt
// has it: a pseudo-terminal that is the controlling terminal of the child's own session,
// the child's group in its foreground. What the child shows there is read as it comes;
// keys typed reach the terminal, so Ctrl+C is SIGINT to the child's group (its own
// processes too). Standard output is captured as run() captures it.
class OnTerminal {
 public:
  explicit OnTerminal(const Child& child);
  ~OnTerminal();  // a child still running is killed
  OnTerminal(const OnTerminal&) = delete;
  OnTerminal& operator=(const OnTerminal&) = delete;

  // Reads the terminal until `seen` holds for all it showed so far. False when the
  // terminal closed first (the child and its processes ended).
  bool read_until(const std::function<bool(const std::string&)>& seen);
  // Types `keys` at the terminal ("\x03" is Ctrl+C).
  bool type(const std::string& keys);
  // Reads standard output and the terminal to their ends and waits for the child: the
  // terminal's text in Outcome::err.
  Outcome finish();

 private:
  // One read of whichever of the two is ready; false when both have closed.
  bool read_some();
  pid_t pid_ = -1;
  int terminal_ = -1, out_ = -1;
  std::string out_text_, terminal_text_;
};

bool running_as_root();
// False when, run as root, the unprivileged user could not start `program` (a tree
// below a private home directory): the tests that need it are skipped then.
bool nobody_can_run(const std::string& program);

// A fresh directory, removed with everything in it at the end of its scope. Open to
// every user, for children that run as nobody.
class TempDir {
 public:
  TempDir();
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_.path() / name; }

 private:
  testsupport::ScratchDir dir_;
};

using testsupport::read_file;
using testsupport::write_file;
// Bytes from a seeded generator, so a failure replays.
std::string random_bytes(uint32_t seed, size_t n);
// A command line's arguments cut from random bytes at every NUL.
std::vector<std::string> random_arguments(uint32_t seed, size_t n);

}  // namespace crash
