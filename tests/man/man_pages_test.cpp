#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>

#include "crash/child.hpp"
#include "kit/version.hpp"

namespace {

namespace fs = std::filesystem;

const char* const kPages[] = {"bradok", "telvar", "bradok-sim", "make_patterns", "expdata"};

// A test name for a program's name (gtest allows no '-').
std::string identifier(std::string name) {
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

// The page as the build made it from man/ (with the kit's version), as installed.
std::string page_path(const std::string& name) { return KIT_BINARY_DIR "/man/" + name + ".1"; }

class ManPage : public ::testing::TestWithParam<const char*> {};

TEST_P(ManPage, RendersWithoutWarnings) {
  const std::string page = page_path(GetParam());
  ASSERT_TRUE(fs::is_regular_file(page)) << page;
  crash::Outcome o = crash::run(crash::Child{{"/usr/bin/groff", "-ww", "-man", "-z", page}});
  EXPECT_TRUE(o.exited && o.status == 0 && o.err.empty()) << o.describe();
  // As man(1) shows it, with its own checks of the page.
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("MANWIDTH", "80", 1);
  crash::Child man{{"/usr/bin/man", "--warnings", "-l", page}};
  o = crash::run(man);
  EXPECT_TRUE(o.exited && o.status == 0 && o.err.empty()) << o.describe();
  EXPECT_NE(o.out.find("EXIT STATUS"), std::string::npos);
  EXPECT_NE(o.out.find("EXAMPLES"), std::string::npos);
  EXPECT_NE(o.out.find(std::string("numcomp-kit ") + kit::kVersion), std::string::npos);
}

// The page in the source tree, read as `man -l man/NAME.1` reads it there, carries the
// kit's version itself: the project() line's, which the build's copy and --version give.
TEST_P(ManPage, TheSourcePageCarriesTheProjectVersion) {
  const std::string page = KIT_SOURCE_DIR "/man/" + std::string(GetParam()) + ".1";
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("MANWIDTH", "80", 1);
  crash::Outcome o = crash::run(crash::Child{{"/usr/bin/man", "--warnings", "-l", page}});
  ASSERT_TRUE(o.exited && o.status == 0) << o.describe();
  EXPECT_NE(o.out.find(std::string("numcomp-kit ") + kit::kVersion), std::string::npos) << o.out.substr(0, 200);
  EXPECT_EQ(o.out.find('@'), std::string::npos) << "an unconfigured @VARIABLE@ in the page";
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPage, ::testing::ValuesIn(kPages),
                         [](const auto& p) { return identifier(p.param); });

// The page's text with roff's "\-" read as the '-' it prints.
std::string without_escapes(const std::string& roff) {
  std::string text;
  for (size_t i = 0; i < roff.size(); ++i) {
    if (roff[i] == '\\' && i + 1 < roff.size() && roff[i + 1] == '-') ++i;
    text += roff[i];
  }
  return text;
}

// Every "--word" (letters and '-') in a text.
std::set<std::string> long_options(const std::string& text) {
  std::set<std::string> found;
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) ++end;
    if (end > at + 2 && text[at + 2] != '-') found.insert(text.substr(at, end - at));
    at = end - 2;
  }
  return found;
}

struct Program {
  const char* page;
  const char* path;
};

// The long options a program's --help lists, each of which its page must describe.
class ManPageOptions : public ::testing::TestWithParam<Program> {};

TEST_P(ManPageOptions, EveryOptionOfTheHelpIsOnThePage) {
  const crash::Outcome help = crash::run(crash::Child{{GetParam().path, "--help"}});
  ASSERT_TRUE(help.exited && help.status == 0) << help.describe();
  const std::string page = without_escapes(crash::read_file(page_path(GetParam().page)));
  const std::set<std::string> options = long_options(help.out);
  EXPECT_GE(options.size(), 2u) << help.out;  // --help and --version at least
  for (const std::string& o : options) EXPECT_NE(page.find(o), std::string::npos) << GetParam().page << ": " << o;
}

const Program kPrograms[] = {
#ifdef KIT_BRADOK_SIM
    {"bradok-sim", KIT_BRADOK_SIM},
#endif
#ifdef KIT_MAKE_PATTERNS
    {"make_patterns", KIT_MAKE_PATTERNS},
#endif
#ifdef KIT_EXPDATA
    {"expdata", KIT_EXPDATA},
#endif
};

INSTANTIATE_TEST_SUITE_P(Programs, ManPageOptions, ::testing::ValuesIn(kPrograms),
                         [](const auto& p) { return identifier(p.param.page); });

}  // namespace
