// The kit as `cmake --install` lays it out: installed into a fresh prefix, then moved
// elsewhere as a whole, each program must work from there with nothing of the source
// or build tree (the build's programs read the source's data/; installed ones never).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crash/child.hpp"
#include "kit/version.hpp"

namespace {

namespace fs = std::filesystem;
using crash::Child;
using crash::Outcome;

const std::string kShare = std::string("share/") + kit::kName;
const std::string kDoc = std::string("share/doc/") + kit::kName;

std::vector<std::string> programs() {
  std::vector<std::string> p = {"telvar", "bradok-sim", "make_patterns"};
#ifdef KIT_HAS_BRADOK
  p.push_back("bradok");
#endif
#ifdef KIT_HAS_EXPDATA
  p.push_back("expdata");
#endif
  return p;
}

// One install per test, then the tree moved to another folder: a program that still
// found anything through its old place or through the source would show it below.
class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path staged = dir_ / "staged";
    Outcome o = crash::run(Child{{KIT_CMAKE, "--install", KIT_BINARY_DIR, "--prefix", staged.string()}});
    ASSERT_TRUE(o.exited && o.status == 0) << o.describe();
    fs::rename(staged, root());
    fs::create_directories(work());
  }
  fs::path root() const { return dir_ / "moved"; }
  fs::path work() const { return dir_ / "work"; }
  std::string bin(const std::string& program) const { return (root() / "bin" / program).string(); }
  Outcome run_in(const fs::path& cwd, std::vector<std::string> argv) const {
    Child c;
    c.argv = std::move(argv);
    c.cwd = cwd;
    return crash::run(c);
  }

  crash::TempDir dir_;
};

TEST_F(InstalledTree, HoldsEveryProgramItsPageTheDataAndTheDocuments) {
  for (const std::string& p : programs()) {
    struct stat st;
    ASSERT_EQ(stat(bin(p).c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << p;
    EXPECT_TRUE(fs::is_regular_file(root() / "share/man/man1" / (p + ".1.gz"))) << p;
  }
  EXPECT_EQ(crash::read_file(root() / kShare / "symnum.ptn"), crash::read_file(KIT_SOURCE_DIR "/data/symnum.ptn"));
  for (const char* doc : {"README.md", "copyright", "changelog.Debian.gz", "examples/study.cfg", "examples/data/YAM2.EXP"})
    EXPECT_TRUE(fs::is_regular_file(root() / kDoc / doc)) << doc;
}

// A heading's anchor as Markdown renderers make it: lower case, blanks to hyphens,
// other punctuation dropped.
std::string anchor_of(const std::string& heading) {
  std::string a;
  for (unsigned char c : heading) {
    if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) {
      a += static_cast<char>(std::tolower(c));
    } else if (c == ' ') {
      a += '-';
    }
  }
  return a;
}

std::set<std::string> anchors_in(const fs::path& md) {
  std::set<std::string> out;
  std::istringstream in(crash::read_file(md));
  std::string line;
  bool fenced = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (fenced || line.empty() || line[0] != '#') continue;
    const size_t text = line.find_first_not_of('#');
    if (text != std::string::npos) out.insert(anchor_of(line.substr(line.find_first_not_of(' ', text))));
  }
  return out;
}

// The documents travel with the kit: every one of the source's docs/ is installed,
// and every relative link of an installed document reaches an installed file (and
// its heading, when the link names one).
TEST_F(InstalledTree, EveryDocumentIsInstalledAndItsLinksStayInside) {
  const fs::path doc = root() / kDoc;
  for (const auto& e : fs::recursive_directory_iterator(KIT_SOURCE_DIR "/docs")) {
    if (!e.is_regular_file()) continue;
    EXPECT_TRUE(fs::is_regular_file(doc / "docs" / fs::relative(e.path(), KIT_SOURCE_DIR "/docs"))) << e.path();
  }
  const std::regex link(R"(\]\(([^)\s]+)\))");
  int links = 0;
  for (const auto& e : fs::recursive_directory_iterator(doc)) {
    if (e.path().extension() != ".md") continue;
    const std::string text = crash::read_file(e.path());
    for (auto m = std::sregex_iterator(text.begin(), text.end(), link); m != std::sregex_iterator(); ++m) {
      std::string target = (*m)[1];
      if (target.find("://") != std::string::npos) continue;
      std::string anchor;
      if (const size_t hash = target.find('#'); hash != std::string::npos) {
        anchor = target.substr(hash + 1);
        target.erase(hash);
      }
      const fs::path file = target.empty() ? e.path() : e.path().parent_path() / target;
      ++links;
      ASSERT_TRUE(fs::exists(file)) << e.path() << " links to " << (*m)[1] << ", which is not installed";
      if (anchor.empty()) continue;
      EXPECT_TRUE(anchors_in(file).count(anchor)) << e.path() << ": no heading " << (*m)[1];
    }
  }
  EXPECT_GT(links, 0);
}

TEST_F(InstalledTree, TelvarReportsTheInstalledExampleStudy) {
  const Outcome o = run_in(root() / kDoc / "examples", {bin("telvar"), "study.cfg"});
  ASSERT_TRUE(o.exited && o.status == 0) << o.describe();
  EXPECT_EQ(o.out, crash::read_file(KIT_SOURCE_DIR "/examples/study.report"));
}

TEST_F(InstalledTree, BradokSimUsesTheInstalledDigits) {
  Outcome o = run_in(work(), {bin("bradok-sim"), "--name", "Abe"});
  ASSERT_TRUE(o.exited && o.status == 0) << o.describe();
  EXPECT_NE(o.out.find("Abe1.exp: "), std::string::npos) << o.out;
  EXPECT_TRUE(fs::is_regular_file(work() / "Abe1.exp"));

  // Without its own copy the installed tree has no digits: the source's data/ is
  // not a fallback for it.
  fs::remove(root() / kShare / "symnum.ptn");
  o = run_in(work(), {bin("bradok-sim"), "--name", "Baba"});
  EXPECT_TRUE(o.exited && o.status == 1) << o.describe();
  EXPECT_NE(o.out.find("symnum.ptn open error"), std::string::npos) << o.out;
  EXPECT_FALSE(fs::exists(work() / "Bab1.exp"));
}

// GNU conventions: --help on standard output with status 0, --version one line.
class InstalledInformation : public InstalledTree, public ::testing::WithParamInterface<const char*> {};

TEST_P(InstalledInformation, HelpAndVersion) {
  const std::string program = GetParam();
  Outcome o = run_in(work(), {bin(program), "--help"});
  ASSERT_TRUE(o.exited && o.status == 0) << o.describe();
  EXPECT_NE(o.out.find("sage: " + program), std::string::npos) << o.out;  // usage: or Usage:
  EXPECT_EQ(o.err, "");
  o = run_in(work(), {bin(program), "--version"});
  ASSERT_TRUE(o.exited && o.status == 0) << o.describe();
  EXPECT_EQ(o.out, program + " (" + kit::kName + ") " + kit::kVersion + "\n");
  EXPECT_TRUE(fs::is_empty(work()));
}

INSTANTIATE_TEST_SUITE_P(Programs, InstalledInformation,
                         ::testing::Values("bradok-sim", "make_patterns"
#ifdef KIT_HAS_EXPDATA
                                           ,
                                           "expdata"
#endif
                                           ));

#ifdef KIT_HAS_BRADOK
TEST_F(InstalledTree, BradokWithoutADisplayEndsWithItsLine) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
  const Outcome o = run_in(work(), {bin("bradok")});
  ASSERT_TRUE(o.exited) << o.describe();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("bradok: no display to show the experiment on", 0), 0u) << o.err;
  EXPECT_TRUE(fs::is_empty(work()));
}
#endif

}  // namespace
