// The random generator, the positions it draws, the seed from the seconds and the
// shuffle it drives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bradok/experiment/experiment.hpp"
#include "support/vm.hpp"

namespace {

// Pins the shuffle of the digit pairs from the bottom up: the seed made from a second, the
// generator's sequence and period, the position taken from a generated value, and then whole
// shuffles on a test machine whose clock is set to a chosen second. The lists and random_state are
// globals that shuffle_pairs works on in place, so the tests set what they depend on before they
// look at a result. The last test compares the unshuffled lists with the task's facts.
TEST(RandomTest, SecondSevenGivesTheKnownSequence) {
  EXPECT_EQ(seed_from_seconds(7), 2640);
  random_seed(2640);
  const uint16_t expected[] = {7955, 21482, 18437, 28628};
  for (uint16_t v : expected) EXPECT_EQ(random_next(), v);
}

// The seed is the product of the two digit characters, with a leading zero: second 7 is '0' * '7'
// = 48 * 55 = 2640, and 59 is 53 * 57 = 3021. Seconds 1 and 10 would therefore share a seed.
TEST(RandomTest, SeedsFromTheDigitCharacters) {
  const struct { int16_t s; uint16_t seed; } cases[] = {{0, 2304}, {7, 2640}, {10, 49 * 48}, {59, 3021}};
  for (const auto& c : cases) EXPECT_EQ(seed_from_seconds(c.s), c.seed) << c.s;
}

// 32768 draws that all lie below 32768 and never repeat must hit each value exactly once. The
// range check comes first because v then indexes seen.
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

// The cases agree with n * r / 32768 rounded down: 72 * 7955 / 32768 is 17.48, giving 17. Even the
// largest r, 32767, stays at n - 1, and for n = 2 the step from 0 to 1 falls at 16384.
TEST(RandomTest, PositionsStayInsideTheList) {
  const struct { int16_t n; uint16_t r; int16_t j; } cases[] = {
      {72, 7955, 17}, {72, 21482, 47}, {72, 18437, 40}, {72, 28628, 62}, {72, 0, 0},
      {72, 32766, 71}, {72, 32767, 71}, {2, 16383, 0}, {2, 16384, 1}, {2, 32767, 1}, {1, 32767, 0}};
  for (const auto& c : cases) EXPECT_EQ(random_position(c.n, c.r), c.j) << c.n << " " << c.r;
}

}  // namespace

// ---- The shuffle, seeded from the DOS clock of the test machine.


namespace {

// Read the two strings as columns: place i of both makes one pair. Nine left digits with the eight
// other digits each give 72 pairs.
const char kSortedLeft[] = "111111112222222233333333444444445555555566666666777777778888888899999999";
const char kSortedRight[] = "234567891345678912456789123567891234678912345789123456891234567912345678";

// Each order and the generator's last state worked out by hand from the rule (seed
// from the second's digit characters, two positions an exchange) and pinned here.
struct ShuffleCase {
  int minute, second;
  const char* left;
  const char* right;
  const char* shuffled_left;
  const char* shuffled_right;
  uint16_t state;  // after the 2n generator values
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
  // Both lists must have moved alike, or pairs would be torn apart: 19384 over 25671 becomes 93148
  // over 56217, so 9 still stands over 5 and 3 over 6.
  EXPECT_STREQ(test_left, c.shuffled_left);
  EXPECT_STREQ(test_right, c.shuffled_right);
  // The state also pins how many values were drawn; one draw more or fewer could leave the same
  // order.
  EXPECT_EQ(random_state, c.state);
}

const char kSecond7Left[] = "977549144829922278315533723525819566151486626679349163735631287879814484";
const char kSecond7Right[] = "842382795546178612121782914294455834396372835763917916856974535934186762";

// The first two cases differ only in the minute and expect the same result. The two-pair case ends
// in its starting order, so there only the state shows that the generator ran.
INSTANTIATE_TEST_SUITE_P(Seconds, ShuffleTest,
                         testing::Values(
                             ShuffleCase{0, 7, kSortedLeft, kSortedRight, kSecond7Left, kSecond7Right, 22624},
                             ShuffleCase{59, 7, kSortedLeft, kSortedRight, kSecond7Left, kSecond7Right, 22624},
                             ShuffleCase{0, 0, kSortedLeft, kSortedRight,
                                         "584917648511964734682431232554788722459766938743763121237816825563919599",
                                         "737165897697478981411374729916229138546812256629494258613433548356355278",
                                         21264},
                             ShuffleCase{0, 59, kSortedLeft, kSortedRight,
                                         "747334849127296982146438851557315887349362686621257149673942657892935151",
                                         "482211796316888456721681349161689265571495245734483257489239379957373625",
                                         15389},
                             ShuffleCase{0, 33, "12", "21", "12", "21", 16125},
                             ShuffleCase{0, 41, "19384", "25671", "93148", "56217", 27830}));

TEST(ShuffleRuleTest, SecondSevenExchanges17And47Then40And62) {
  random_seed(seed_from_seconds(7));
  const int16_t expected[] = {17, 47, 40, 62};
  for (int16_t j : expected) EXPECT_EQ(random_position(kTestPairs, random_next()), j);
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
  // Without this, a shuffle that did nothing would pass the comparison above.
  EXPECT_NE(orders[0], std::string(kSortedLeft) + kSortedRight);
}

TEST(ShuffleRuleTest, OnePairOrNoneIsLeftAlone) {
  testsupport::Vm vm;
  const char* lists[][2] = {{"7", "3"}, {"", ""}};
  for (const auto& l : lists) {
    strcpy(test_left, l[0]);
    strcpy(test_right, l[1]);
    // 1234 cannot be a seed: the smallest product of two digit characters is 48 * 48 = 2304.
    random_state = 1234;
    vm.run([&] { EXPECT_EQ(shuffle_pairs(static_cast<int16_t>(strlen(l[0]))), 0); });
    EXPECT_EQ(random_state, 1234);  // not seeded
    EXPECT_STREQ(test_left, l[0]);
    EXPECT_STREQ(test_right, l[1]);
  }
}

}  // namespace

namespace {

// The program's lists as loaded: the test list is every pair of the task once, in
// order (the 72 pairs written out above), and each practice pair is one of the
// task's. The task's facts give the same pairs in the same order.
TEST(PairListsTest, TheTestListIsEveryPairOfTheTaskInOrder) {
  // The shuffle tests overwrite these same lists, so they have to be put back before they are
  // compared.
  experiment_reset();
  EXPECT_STREQ(test_left, kSortedLeft);
  EXPECT_STREQ(test_right, kSortedRight);
  std::string left, right;
  facts::for_each_pair([&](int l, int r) {
    left += static_cast<char>('0' + l);
    right += static_cast<char>('0' + r);
  });
  EXPECT_EQ(left, kSortedLeft);
  EXPECT_EQ(right, kSortedRight);
  EXPECT_EQ(left.size(), static_cast<size_t>(facts::kPairs));
  ASSERT_EQ(strlen(practice_left), static_cast<size_t>(kPracticePairs));
  ASSERT_EQ(strlen(practice_right), static_cast<size_t>(kPracticePairs));
  for (int i = 0; i < kPracticePairs; ++i)
    EXPECT_TRUE(facts::task_pair(practice_left[i] - '0', practice_right[i] - '0')) << i;
}

}  // namespace
