#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "crash/child.hpp"

namespace {

namespace fs = std::filesystem;

const char* const kPages[] = {"bradok", "telvar", "bradok-sim", "make_patterns", "expdata"};

// A test name for a program's name (gtest allows no '-').
std::string identifier(std::string name) {
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

std::string page_path(const std::string& name) { return KIT_SOURCE_DIR "/man/" + name + ".1"; }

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
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPage, ::testing::ValuesIn(kPages),
                         [](const auto& p) { return identifier(p.param); });

struct Program {
  const char* page;
  const char* path;
};

// The long options a program's --help lists, each of which its page must describe.
class ManPageOptions : public ::testing::TestWithParam<Program> {};

TEST_P(ManPageOptions, EveryOptionOfTheHelpIsOnThePage) {
  const crash::Outcome help = crash::run(crash::Child{{GetParam().path, "--help"}});
  ASSERT_TRUE(help.exited && help.status == 0) << help.describe();
  std::string page = crash::read_file(page_path(GetParam().page));
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  std::set<std::string> options;
  const std::regex option(R"(--[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it)
    options.insert(it->str());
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
