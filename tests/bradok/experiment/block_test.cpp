// Judging an answer, the hand letter and the first tone's step.
#include <gtest/gtest.h>

#include "bradok/experiment/experiment.hpp"

namespace {

struct JudgeCase {
  int16_t mode;
  char left, right;
  uint16_t key;
  uint16_t time;
  int16_t correct;
};

const JudgeCase kJudgeCases[] = {
    {kModeSmaller, '3', '7', 0x5100, 512, 1}, {kModeSmaller, '3', '7', 0x3500, 512, 0},
    {kModeSmaller, '7', '3', 0x3500, 512, 1}, {kModeSmaller, '7', '3', 0x5100, 512, 0},
    {kModeLarger, '3', '7', 0x3500, 512, 1}, {kModeLarger, '3', '7', 0x5100, 512, 0},
    {kModeLarger, '7', '3', 0x5100, 512, 1}, {kModeLarger, '7', '3', 0x3500, 512, 0},
    {kModeLarger, '1', '9', 0x3420, 512, 0},  // space: neither answer key
    {kModeLarger, '1', '9', 0x0035, 512, 0},  // the character code does not count
    {kModeLarger, '1', '9', 0x3500, 99, 0},   {kModeLarger, '1', '9', 0x3500, 100, 1},
    {kModeLarger, '1', '9', 0x3500, 3000, 1}, {kModeLarger, '1', '9', 0x3500, 3001, 0},
    {kModeLarger, '1', '9', 0x3500, 1, 0},    {kModeLarger, '1', '9', 0x3500, 10000, 0},
    {kModeLarger, '1', '9', 0x3500, 40000, 0},  // negative as a signed 16-bit time
};

TEST(JudgeTest, ExpectedKeyInsideTheWindow) {
  for (const JudgeCase& c : kJudgeCases) {
    set_task(c.mode);
    EXPECT_EQ(judge_answer(c.left, c.right, c.key, c.time), c.correct)
        << c.mode << " " << c.left << c.right << " key " << std::hex << c.key << std::dec << " " << c.time;
  }
}

TEST(JudgeTest, HandLetterFromTheKeyCode) {
  const struct { uint16_t key; char hand; } cases[] = {
      {0x5100, 'L'}, {0x3500, 'R'}, {0x3420, ' '}, {0x1C0D, ' '}, {0x0051, ' '}, {0x0035, ' '}};
  for (const auto& c : cases) EXPECT_EQ(hand_letter(c.key), c.hand) << std::hex << c.key;
}

// Worked out by hand from the rule, three steps for every 25 ms under 775: step 6 from
// 767 to 774 ms, 7 from 759, 8 from 751, 9 from 742 (a band of 9 ms), 10 from 734, ...
TEST(ToneStepTest, OneSemitoneEveryEightAndAThirdMilliseconds) {
  const struct { int16_t time, step; } cases[] = {
      {100, 87}, {101, 86}, {108, 86}, {109, 85}, {116, 85}, {117, 84}, {400, 51}, {525, 36},
      {750, 9}, {749, 9}, {741, 10}, {742, 9}, {733, 11}, {734, 10}, {725, 12}, {724, 12}, {759, 7},
      {758, 8}, {766, 7}, {767, 6}, {774, 6}, {775, 1}, {776, 1}, {3000, 1}};
  for (const auto& c : cases) EXPECT_EQ(tone_step(c.time), c.step) << c.time;
}

}  // namespace
