// The random generator, the positions it draws, the seed from the seconds and the
// shuffle it drives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bradok/experiment/experiment.hpp"
#include "support/vm.hpp"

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

// ---- The shuffle, seeded from the DOS clock of the test machine.


namespace {

// The exchanges of the shuffle as they follow from a seed, worked out here on their own.
std::pair<std::string, std::string> shuffled(std::string left, std::string right, uint16_t seed,
                                             std::vector<std::pair<int, int>>* exchanges = nullptr) {
  uint32_t state = seed;
  auto next = [&] {
    state = (state * 3677 + 3) % 32768;
    return state;
  };
  int n = static_cast<int>(left.size());
  for (int k = 0; k < n; k++) {
    int j1 = std::min(n - 1, static_cast<int>(n * (next() / 32766.9)));
    int j2 = std::min(n - 1, static_cast<int>(n * (next() / 32766.9)));
    if (exchanges != nullptr) exchanges->push_back({j1, j2});
    std::swap(left[j1], left[j2]);
    std::swap(right[j1], right[j2]);
  }
  return {left, right};
}

const char kSortedLeft[] = "111111112222222233333333444444445555555566666666777777778888888899999999";
const char kSortedRight[] = "234567891345678912456789123567891234678912345789123456891234567912345678";

struct ShuffleCase {
  int minute, second;
  const char* left;
  const char* right;
};

class ShuffleTest : public testing::TestWithParam<ShuffleCase> {};

TEST_P(ShuffleTest, ReordersPairsAsTheSecondsSeedIt) {
  const ShuffleCase& c = GetParam();
  pc98::MachineConfig config = testsupport::test_config();
  config.start = pc98::CivilTime{1990, 4, 1, 9, c.minute, c.second, 0};
  testsupport::Vm vm(config);
  strcpy(test_left, c.left);
  strcpy(test_right, c.right);
  int16_t n = static_cast<int16_t>(strlen(c.left));
  ASSERT_EQ(vm.run([&] { EXPECT_EQ(shuffle_pairs(n), 0); }), 0);
  uint16_t seed = seed_from_seconds(static_cast<int16_t>(c.second));
  auto [left, right] = shuffled(c.left, c.right, seed);
  EXPECT_EQ(std::string(test_left), left);
  EXPECT_EQ(std::string(test_right), right);
  // Two generator values an exchange.
  uint16_t state = seed;
  for (int i = 0; i < 2 * n; i++) state = static_cast<uint16_t>((state * 3677 + 3) % 32768);
  EXPECT_EQ(random_state, state);
}

INSTANTIATE_TEST_SUITE_P(Seconds, ShuffleTest,
                         testing::Values(ShuffleCase{0, 7, kSortedLeft, kSortedRight},
                                         ShuffleCase{59, 7, kSortedLeft, kSortedRight},
                                         ShuffleCase{0, 0, kSortedLeft, kSortedRight},
                                         ShuffleCase{0, 59, kSortedLeft, kSortedRight},
                                         ShuffleCase{0, 33, "12", "21"},
                                         ShuffleCase{0, 41, "19384", "25671"}));

TEST(ShuffleRuleTest, SecondSevenExchanges17And47Then40And62) {
  std::vector<std::pair<int, int>> exchanges;
  shuffled(kSortedLeft, kSortedRight, seed_from_seconds(7), &exchanges);
  ASSERT_GE(exchanges.size(), 2u);
  EXPECT_EQ(exchanges[0], std::make_pair(17, 47));
  EXPECT_EQ(exchanges[1], std::make_pair(40, 62));
}

TEST(ShuffleRuleTest, SamePairsSameSecondSameOrder) {
  std::string orders[2];
  for (int minute = 0; minute < 2; minute++) {
    pc98::MachineConfig config = testsupport::test_config();
    config.start = pc98::CivilTime{1990, 4, 1, 9, minute * 17, 23, 0};
    testsupport::Vm vm(config);
    strcpy(test_left, kSortedLeft);
    strcpy(test_right, kSortedRight);
    vm.run([] { shuffle_pairs(72); });
    orders[minute] = std::string(test_left) + test_right;
  }
  EXPECT_EQ(orders[0], orders[1]);
  EXPECT_NE(orders[0], std::string(kSortedLeft) + kSortedRight);
}

TEST(ShuffleRuleTest, OnePairOrNoneIsLeftAlone) {
  testsupport::Vm vm;
  const char* lists[][2] = {{"7", "3"}, {"", ""}};
  for (const auto& l : lists) {
    strcpy(test_left, l[0]);
    strcpy(test_right, l[1]);
    random_state = 1234;
    vm.run([&] { EXPECT_EQ(shuffle_pairs(static_cast<int16_t>(strlen(l[0]))), 0); });
    EXPECT_EQ(random_state, 1234);  // not seeded
    EXPECT_STREQ(test_left, l[0]);
    EXPECT_STREQ(test_right, l[1]);
  }
}

}  // namespace
