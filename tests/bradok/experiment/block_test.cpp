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
    {5, '3', '7', 0x5100, 512, 1}, {5, '3', '7', 0x3500, 512, 0},
    {5, '7', '3', 0x3500, 512, 1}, {5, '7', '3', 0x5100, 512, 0},
    {6, '3', '7', 0x3500, 512, 1}, {6, '3', '7', 0x5100, 512, 0},
    {6, '7', '3', 0x5100, 512, 1}, {6, '7', '3', 0x3500, 512, 0},
    {6, '1', '9', 0x3420, 512, 0},  // space: neither answer key
    {6, '1', '9', 0x0035, 512, 0},  // the character code does not count
    {6, '1', '9', 0x3500, 99, 0},   {6, '1', '9', 0x3500, 100, 1},
    {6, '1', '9', 0x3500, 3000, 1}, {6, '1', '9', 0x3500, 3001, 0},
    {6, '1', '9', 0x3500, 1, 0},    {6, '1', '9', 0x3500, 10000, 0},
    {6, '1', '9', 0x3500, 40000, 0},  // negative as a signed 16-bit time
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

TEST(ToneStepTest, OneSemitoneEveryEightAndAThirdMilliseconds) {
  const struct { int16_t time, step; } cases[] = {
      {100, 87}, {766, 7}, {767, 6}, {774, 6}, {775, 1}, {3000, 1}};
  for (const auto& c : cases) EXPECT_EQ(tone_step(c.time), c.step) << c.time;
  for (int16_t t = 100; t < 775; t++) EXPECT_EQ(tone_step(t), 6 + 3 * (775 - t) / 25) << t;
}

}  // namespace
