// Results files' names as the programs tell them among other files.
#include "results/results_name.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ResultsName, ResultsFilesAndTheirBackups) {
  struct Case {
    const char* name;
    size_t made_from;  // the length of the results file's name, 0 for none
    bool results;      // a results file's name itself
  };
  static const Case cases[] = {
      {"Abe1.exp", 8, true},      {"ABE1.EXP", 8, true},   {"x.ExP", 5, true},       {"my.export.exp", 13, true},
      {"Abe1.exp.1", 8, false},   {"a.exp.12", 5, false},  {".exp", 0, false},       {"exp", 0, false},
      {"a.exp.", 0, false},       {"a.exp.1x", 0, false},  {"exp.txt", 0, false},    {"a.expx", 0, false},
      {"telvar.cfg.1", 0, false}, {".exp.1", 0, false},    {"a.exp..1", 0, false},   {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(results::results_name_length(c.name, std::strlen(c.name)), c.made_from);
    EXPECT_EQ(results::is_results_name(c.name, std::strlen(c.name)), c.results);
  }
}

}  // namespace
