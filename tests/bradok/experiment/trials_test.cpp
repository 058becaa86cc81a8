// The random generator, the positions it draws and the seed from the seconds.
#include <gtest/gtest.h>

#include "bradok/experiment/experiment.hpp"

namespace {

TEST(RandomTest, SecondSevenGivesTheKnownSequence) {
  EXPECT_EQ(seed_from_seconds(7), 2640);
  random_seed(2640);
  const uint16_t expected[] = {7955, 21482, 18437, 28628};
  for (uint16_t v : expected) EXPECT_EQ(random_next(), v);
}

TEST(RandomTest, SeedsFromTheDigitCharacters) {
  const struct { int16_t s; uint16_t seed; } cases[] = {{0, 2304}, {7, 2640}, {10, 49 * 48}, {59, 3021}};
  for (const auto& c : cases) EXPECT_EQ(seed_from_seconds(c.s), c.seed) << c.s;
}

TEST(RandomTest, PeriodCoversEveryValueOnce) {
  random_seed(1);
  std::vector<bool> seen(32768, false);
  for (int i = 0; i < 32768; i++) {
    uint16_t v = random_next();
    ASSERT_LT(v, 32768);
    ASSERT_FALSE(seen[v]) << i;
    seen[v] = true;
  }
}

TEST(RandomTest, PositionsStayInsideTheList) {
  const struct { int16_t n; uint16_t r; int16_t j; } cases[] = {
      {72, 7955, 17}, {72, 21482, 47}, {72, 18437, 40}, {72, 28628, 62}, {72, 0, 0},
      {72, 32766, 71}, {72, 32767, 71}, {2, 16383, 0}, {2, 16384, 1}, {2, 32767, 1}, {1, 32767, 0}};
  for (const auto& c : cases) EXPECT_EQ(random_position(c.n, c.r), c.j) << c.n << " " << c.r;
}

}  // namespace
