/*
 * Checks which noun form goes with a count.
 */
#include "kit/plural.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Counted, SingularForOneAlone) {
  struct Case {
    long long n;
    const char* want;
  };
  // The sign is ignored, so -1 is singular; the last digit does not decide, so 21 is plural.
  const Case cases[] = {{0, "0 errors"}, {1, "1 error"}, {2, "2 errors"}, {11, "11 errors"}, {21, "21 errors"},
                        {-1, "-1 error"}};
  for (const Case& c : cases) EXPECT_EQ(kit::counted(c.n, "error", "errors"), c.want) << c.n;
  EXPECT_EQ(kit::counted(1, "results file", "results files"), "1 results file");
}

}  // namespace
