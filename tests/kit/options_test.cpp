// The split of a long option: the value begins after the first '=' and may be empty
// or hold '=' itself; without '=' there is none.
#include "kit/options.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SplitLongOption, TheValueBeginsAfterTheFirstEquals) {
  struct Case {
    const char* arg;
    const char* name;
    const char* value;
    bool has_value;
  };
  static const Case kCases[] = {
      {"--out", "out", "", false},
      {"--out=dir", "out", "dir", true},
      {"--out=", "out", "", true},
      {"--start=a=b", "start", "a=b", true},
      {"--=x", "", "x", true},
      {"--", "", "", false},
  };
  for (const Case& k : kCases) {
    const kit::long_option o = kit::split_long_option(k.arg);
    EXPECT_EQ(o.name, k.name) << k.arg;
    EXPECT_EQ(o.value, k.value) << k.arg;
    EXPECT_EQ(o.has_value, k.has_value) << k.arg;
  }
}

}  // namespace
