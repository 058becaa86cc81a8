// scripts/deps.sh on a PATH of stand-ins: dpkg-query answers from a list of missing
// packages, apt-get and sudo write what they were asked to a log, id gives the user.
// Each way of getting root (root itself, sudo with no password, sudo that asks on a
// terminal, sudo that would ask with no terminal, no sudo) and each package set; and
// the list of packages the documents give holds every package the script installs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/argv.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

std::string find_program(const std::string& name) {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string dir; std::getline(path, dir, ':');)
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Outcome {
  int status = -1;     // exit status; -1 when it did not exit
  std::string output;  // standard output and error (one stream on a terminal)
};

// A bin folder of stand-ins, and deps.sh run with it as the whole PATH.
class DepsScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    bin_ = scratch_.path() / "bin";
    log_ = scratch_.path() / "log";
    fs::create_directories(bin_);
    const std::string bash = find_program("bash"), grep = find_program("grep");
    ASSERT_FALSE(bash.empty());
    ASSERT_FALSE(grep.empty());
    fs::create_symlink(bash, bin_ / "bash");
    fs::create_symlink(grep, bin_ / "grep");
    shebang_ = "#!" + bash + "\n";
    tool("id", "[ \"$1\" = -u ] && echo \"$FAKE_UID\"\n");
    tool("dpkg-query",
         "for p in $FAKE_MISSING; do [ \"$p\" = \"${!#}\" ] && exit 1; done\n"
         "printf 'install ok installed'\n");
    tool("true", "");
    tool("apt-get", "echo \"apt-get $* (uid ${FAKE_ROOT:-$FAKE_UID})\" >>\"$FAKE_LOG\"\n");
  }

  void tool(const std::string& name, const std::string& body) {
    ASSERT_TRUE(testsupport::write_file(bin_ / name, shebang_ + body));
    fs::permissions(bin_ / name, fs::perms::owner_all);
  }

  // sudo that needs no password ("nopasswd"), or asks for one on the terminal once.
  void sudo(const std::string& kind) {
    tool("sudo",
         "if [ \"$1\" = -n ]; then\n"
         "  shift\n"
         "  [ \"$FAKE_SUDO\" = nopasswd ] || { echo 'sudo: a password is required' >&2; exit 1; }\n"
         "elif [ \"$FAKE_SUDO\" = password ] && [ ! -e \"$FAKE_LOG.asked\" ]; then\n"
         "  printf '[sudo] password for someone: ' >/dev/tty\n"
         "  read -r pw </dev/tty || exit 1\n"
         "  echo \"sudo asked and was given $pw\" >>\"$FAKE_LOG\"\n"
         "  : >\"$FAKE_LOG.asked\"\n"
         "fi\n"
         "FAKE_ROOT=0 exec \"$@\"\n");
    sudo_ = kind;
  }

  std::vector<std::string> environment(int uid, const std::string& missing) const {
    return {"PATH=" + bin_.string(), "HOME=" + scratch_.path().string(), "FAKE_UID=" + std::to_string(uid),
            "FAKE_MISSING=" + missing, "FAKE_SUDO=" + sudo_, "FAKE_LOG=" + log_.string()};
  }

  // With no controlling terminal (a session of its own), standard input /dev/null; or
  // on a new terminal, given `typed` as its keyboard input.
  Outcome run(int uid, const std::string& missing, const std::vector<std::string>& args, bool terminal = false,
              const std::string& typed = "") const {
    std::vector<std::string> script_args = {std::string(KIT_SOURCE_DIR) + "/scripts/deps.sh"};
    script_args.insert(script_args.end(), args.begin(), args.end());
    testsupport::Argv a((bin_ / "bash").string(), script_args);
    testsupport::Argv e(environment(uid, missing));
    const std::string out_path = (scratch_.path() / "out").string();

    int master = -1;
    pid_t pid;
    if (terminal) {
      pid = forkpty(&master, nullptr, nullptr, nullptr);
    } else {
      pid = fork();
    }
    if (pid < 0) return {};
    if (pid == 0) {
      if (!terminal) {
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
      }
      alarm(60);  // a script waiting for input it will never get ends
      execve(a.data()[0], a.data(), e.data());
      _exit(127);
    }
    Outcome o;
    if (terminal) {
      if (!typed.empty() && write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
        kill(pid, SIGKILL);
      }
      char buf[4096];
      for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) o.output.append(buf, static_cast<size_t>(n));
      close(master);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    if (WIFEXITED(ws)) o.status = WEXITSTATUS(ws);
    if (!terminal) o.output = testsupport::read_file(out_path);
    return o;
  }

  std::vector<std::string> log() const { return lines_of(testsupport::read_file(log_)); }

  testsupport::ScratchDir scratch_;
  fs::path bin_, log_;
  std::string shebang_, sudo_;
};

std::string install(const std::string& packages, int uid) {
  return "apt-get install -y -qq --no-install-recommends " + packages + " (uid " + std::to_string(uid) + ")";
}
std::string update(int uid) { return "apt-get update -qq (uid " + std::to_string(uid) + ")"; }

// Root, or a user whose sudo needs no password: what is missing is installed, a group
// at a time, each named in one line.
struct InstallCase {
  const char* what;
  int uid;
  const char* sudo;  // "" no sudo at all
  const char* missing;
  std::vector<std::string> args;
  std::vector<std::string> log;   // apt-get's calls, in order
  std::vector<std::string> lines;  // each is the start of a line of the output, in order
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.what; }

class DepsInstall : public DepsScript, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(DepsInstall, InstallsWhatIsMissing) {
  const InstallCase& c = GetParam();
  if (*c.sudo) sudo(c.sudo);
  const Outcome o = run(c.uid, c.missing, c.args);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(log(), c.log);
  const std::vector<std::string> lines = lines_of(o.output);
  ASSERT_EQ(lines.size(), c.lines.size()) << o.output;
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << o.output;
}

const InstallCase kInstallCases[] = {
    {"RootWithNothingMissing", 0, "", "", {}, {}, {}},
    {"RootOnePackage",
     0,
     "",
     "cmake",
     {},
     {update(0), install("cmake", 0)},
     {"== installing 1 Debian package in 1 group (", "   compiler and build tools: cmake"}},
    {"RootTwoGroups",
     0,
     "",
     "openbox cmake xvfb",
     {},
     {update(0), install("cmake", 0), install("xvfb openbox", 0)},
     {"== installing 3 Debian packages in 2 groups (", "   compiler and build tools: cmake",
      "   the live host's tests: a private X server, a window manager, typed keys: xvfb openbox"}},
    {"RuntimeLeavesTheTestToolsAlone", 0, "", "xvfb libgtest-dev", {"--runtime"}, {}, {}},
    {"PackageAddsItsTools",
     0,
     "",
     "xvfb lintian",
     {"--package"},
     {update(0), install("lintian", 0)},
     {"== installing 1 Debian package in 1 group (", "   what cpack reads the binaries with, and the package's "
                                                       "checker: lintian"}},
    {"UserWithSudoThatNeedsNoPassword",
     1000,
     "nopasswd",
     "unifont nodejs",
     {},
     {update(0), install("unifont", 0), install("nodejs", 0)},
     {"== installing 2 Debian packages in 2 groups (", "   the screen's fonts: unifont",
      "   Node.js for the BIDS validator: nodejs"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DepsInstall, ::testing::ValuesIn(kInstallCases),
                         [](const ::testing::TestParamInfo<InstallCase>& p) { return std::string(p.param.what); });

// With no terminal to type a password on, or no sudo, nothing is installed and one
// line says what to run first.
TEST_F(DepsScript, WithNoWayToRootOneLineSaysWhatToRunFirst) {
  struct Case {
    const char* sudo;
    const char* run_first;
  };
  for (const Case& c : {Case{"", "apt-get install --no-install-recommends cmake unifont"},
                        Case{"password", "sudo apt-get install --no-install-recommends cmake unifont"}}) {
    SCOPED_TRACE(c.sudo);
    if (*c.sudo) sudo(c.sudo);
    const Outcome o = run(1000, "cmake unifont", {});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(log().empty());
    const std::vector<std::string> lines = lines_of(o.output);
    ASSERT_EQ(lines.size(), 1u) << o.output;
    EXPECT_NE(lines[0].find("2 Debian packages missing"), std::string::npos) << lines[0];
    const std::string tail = std::string(": ") + c.run_first;
    EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), tail.size())), tail) << lines[0];
  }
}

// On a terminal, sudo asks for the password as it always does, and the install goes on.
TEST_F(DepsScript, OnATerminalSudoAsksForThePassword) {
  sudo("password");
  const Outcome o = run(1000, "cmake", {"--runtime"}, true, "secret\n");
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(log(), (std::vector<std::string>{"sudo asked and was given secret", update(0), install("cmake", 0)}));
  EXPECT_NE(o.output.find("[sudo] password for someone: "), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("   compiler and build tools: cmake"), std::string::npos) << o.output;
}

// apt-get's own chatter: debconf's line about configuring after unpacking, written on
// every install without apt-utils, is left out, so each group keeps its one line; a
// real error still shows and fails the script with apt-get's status.
TEST_F(DepsScript, OneLineAGroupAndApt_sErrorsShow) {
  tool("apt-get",
       "echo \"apt-get $* (uid ${FAKE_ROOT:-$FAKE_UID})\" >>\"$FAKE_LOG\"\n"
       "[ \"$1\" = install ] || exit 0\n"
       "echo 'Selecting previously unselected package.'\n"
       "echo 'debconf: delaying package configuration, since apt-utils is not installed' >&2\n"
       "case \" $* \" in *' lintian '*) echo 'E: Unable to locate package lintian' >&2; exit 100 ;; esac\n");
  const Outcome o = run(0, "cmake xvfb", {});
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(lines_of(o.output),
            (std::vector<std::string>{
                "== installing 2 Debian packages in 2 groups (a first install takes a minute or more); apt-get update",
                "   compiler and build tools: cmake",
                "   the live host's tests: a private X server, a window manager, typed keys: xvfb"}));
  const Outcome failed = run(0, "cmake lintian", {});
  EXPECT_EQ(failed.status, 100) << failed.output;
  const std::vector<std::string> lines = lines_of(failed.output);
  ASSERT_EQ(lines.size(), 4u) << failed.output;
  EXPECT_EQ(lines[3], "E: Unable to locate package lintian");
}

// A node and an npm from elsewhere are kept: Debian's would conflict with them.
TEST_F(DepsScript, ANodeAlreadyThereIsKept) {
  tool("node", "");
  tool("npm", "");
  const Outcome o = run(0, "nodejs npm", {});
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(o.output, "");
}

TEST_F(DepsScript, ListInstallsNothingAndAWrongOptionIsStatusTwo) {
  const Outcome list = run(0, "cmake", {"--list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(log().empty());
  const std::vector<std::string> lines = lines_of(list.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "build: build-essential cmake pkg-config");
  const Outcome wrong = run(0, "cmake", {"--everything"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_TRUE(log().empty());
}

// The packages of every group, from the script itself.
std::vector<std::string> listed_packages() {
  std::vector<std::string> packages;
  FILE* p = popen(("bash '" + std::string(KIT_SOURCE_DIR) + "/scripts/deps.sh' --list").c_str(), "r");
  if (p == nullptr) return packages;
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  pclose(p);
  for (const std::string& line : lines_of(text)) {
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string w; words >> w;) packages.push_back(w);
  }
  return packages;
}

// The document a newcomer reads names every package the script installs, each as
// `name` in code type.
TEST(DepsDocument, NamesEveryPackageTheScriptInstalls) {
  const std::string doc = testsupport::read_file(std::string(KIT_SOURCE_DIR) + "/" + KIT_DEPS_DOCUMENT);
  ASSERT_FALSE(doc.empty()) << KIT_DEPS_DOCUMENT;
  const std::vector<std::string> packages = listed_packages();
  EXPECT_GE(packages.size(), 20u) << "deps.sh --list";
  for (const std::string& p : packages) EXPECT_NE(doc.find("`" + p + "`"), std::string::npos) << p;
}

}  // namespace
