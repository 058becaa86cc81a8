// The keyboard BIOS ring in segment 0 and the key words of host characters.
#include <gtest/gtest.h>

#include "support/vm.hpp"

namespace {

using pc98::Duration;
using testsupport::at_ms;
using testsupport::Vm;

// Reads the ring's head, tail and count straight from memory, where a program would find them, so
// the tests check the layout as well as push and pop.
class KeyboardTest : public ::testing::Test {
 protected:
  uint16_t head() const { return peekw(0, 0x0524); }
  uint16_t tail() const { return peekw(0, 0x0526); }
  uint8_t count() const { return peekb(0, 0x0528); }
  Vm vm;
  pc98::Keyboard& kb = vm.machine.keyboard();
};

TEST_F(KeyboardTest, PowerOnRingIsEmpty) {
  EXPECT_EQ(head(), 0x0502);
  EXPECT_EQ(tail(), 0x0502);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(peekb(0, 0x0501) & 0x80, 0x80);
}

// The fixture's default configuration has this bit set; only the flag given here differs.
TEST(KeyboardConfig, FiveMegahertzSeriesClearsBitSeven) {
  Vm vm(testsupport::test_config(false));
  EXPECT_EQ(peekb(0, 0x0501) & 0x80, 0);
}

TEST_F(KeyboardTest, PushAtTailPopAtHead) {
  EXPECT_TRUE(kb.push(0x1D61));
  EXPECT_TRUE(kb.push(0x5100));
  EXPECT_EQ(peekw(0, 0x0502), 0x1D61);
  EXPECT_EQ(peekw(0, 0x0504), 0x5100);
  // Each key takes one word, so two pushes move the tail from 0502 to 0506.
  EXPECT_EQ(tail(), 0x0506);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(kb.pop(), 0x1D61);
  EXPECT_EQ(head(), 0x0504);
  EXPECT_EQ(count(), 1);
}

TEST_F(KeyboardTest, HeadAndTailWrapFrom0520To0502) {
  // 0520 is the last of the 16 slots that start at 0502. Head and tail are moved there together
  // and the count stays 0, so the ring is still empty.
  pokew(0, 0x0524, 0x0520);
  pokew(0, 0x0526, 0x0520);
  EXPECT_TRUE(kb.push(0x1111));
  EXPECT_EQ(tail(), 0x0502);
  EXPECT_TRUE(kb.push(0x2222));
  EXPECT_EQ(peekw(0, 0x0520), 0x1111);
  EXPECT_EQ(peekw(0, 0x0502), 0x2222);
  EXPECT_EQ(kb.pop(), 0x1111);
  EXPECT_EQ(head(), 0x0502);
  EXPECT_EQ(kb.pop(), 0x2222);
  EXPECT_EQ(head(), 0x0504);
}

TEST_F(KeyboardTest, FullRingDropsTheKey) {
  // Sixteen keys bring the tail round to the head again, the same picture as an empty ring. Only
  // the count tells full from empty.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(kb.push(static_cast<uint16_t>(0x0100 + i)));
  uint16_t before = tail();
  EXPECT_FALSE(kb.push(0x9999));
  EXPECT_EQ(count(), 16);
  EXPECT_EQ(tail(), before);
  EXPECT_EQ(kb.dropped(), 1u);
  // The newest key is the one lost; those already waiting keep their order.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kb.pop(), 0x0100 + i);
}

TEST_F(KeyboardTest, PointersOutsideTheRingAreNeverWrittenThrough) {
  pokew(0, 0x0526, 0x0600);  // a program scribbled on the tail
  // A marker that a push through the bad tail would overwrite.
  pokew(0, 0x0600, 0xAAAA);
  EXPECT_TRUE(kb.push(0x1234));
  EXPECT_EQ(peekw(0, 0x0600), 0xAAAA);
  // The key is not lost: it goes into the first slot instead.
  EXPECT_EQ(peekw(0, 0x0502), 0x1234);
}

TEST_F(KeyboardTest, KeysEnterTheRingAtTheirTimes) {
  vm.key_at(Duration::ms(5), 0x1D61);
  vm.key_at(Duration::ms(9), 0x3420);
  std::vector<std::pair<int64_t, int>> seen;
  vm.run([&] {
    while (count() < 2) {
      // Each key that arrives ends one halt, so the loop records one pair of time and count per
      // key.
      halt();
      seen.emplace_back(vm.now().ns() / 1000000, count());
    }
  });
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int>>{{5, 1}, {9, 2}}));
}

TEST_F(KeyboardTest, SeventeenKeysAtOnceLeaveSixteen) {
  for (int i = 0; i < 17; ++i) vm.key_at(Duration::ms(1), static_cast<uint16_t>(0x0100 + i));
  // All 17 keys are due at the same moment and enter before halt returns, so the last finds the
  // ring full.
  vm.run([] { halt(); });
  EXPECT_EQ(count(), 16);
  EXPECT_EQ(kb.dropped(), 1u);
}

// The word's low byte is the character and its high byte the key: 'a' is 0x1D61 and 'A' 0x1D41,
// both on key 0x1D.
struct CharCase {
  char c;
  uint16_t word;
};

TEST(KeyWords, ForCharacters) {
  static const CharCase kCases[] = {
      {'a', 0x1D61}, {'A', 0x1D41}, {'l', 0x256C}, {'p', 0x1970}, {'q', 0x1071}, {'z', 0x297A},
      {'m', 0x2F6D}, {'1', 0x0131}, {'9', 0x0939}, {'0', 0x0A30}, {'-', 0x0B2D}, {'@', 0x1A40},
      {';', 0x263B}, {',', 0x302C}, {'/', 0x322F}, {'?', 0x323F}, {'!', 0x0121}, {'_', 0x335F},
      {'\r', 0x1C0D}, {'\b', 0x0E08}, {'\t', 0x0F09}, {'\x1b', 0x001B}, {' ', 0x3420},
  };
  for (const CharCase& k : kCases) {
    auto w = pc98::keys::for_char(k.c);
    ASSERT_TRUE(w.has_value()) << int(k.c);
    EXPECT_EQ(*w, k.word) << int(k.c);
  }
  EXPECT_FALSE(pc98::keys::for_char('\x01').has_value());
  // A character without a key gives no value at all, rather than a word of 0.
  EXPECT_FALSE(pc98::keys::for_char('\0').has_value());
}

TEST(KeyWords, NamedKeys) {
  // NFER and XFER have a low byte of 0, which is why the DOS character services pass over them.
  EXPECT_EQ(pc98::keys::kNfer, 0x5100);
  EXPECT_EQ(pc98::keys::kXfer, 0x3500);
  EXPECT_EQ(pc98::keys::kRight & 0xFF, 0x1C);
  EXPECT_EQ(pc98::keys::kLeft & 0xFF, 0x1D);
  EXPECT_EQ(pc98::keys::kUp & 0xFF, 0x1E);
  EXPECT_EQ(pc98::keys::kDown & 0xFF, 0x1F);
  // Function keys count from 1 and have consecutive high bytes: 0x62 + 9 = 0x6B for the tenth.
  EXPECT_EQ(pc98::keys::function_key(1), 0x6200);
  EXPECT_EQ(pc98::keys::function_key(10), 0x6B00);
}

}  // namespace
