// Blocks of trials on the test machine: the trial lines and the re-queue of errors,
// the response window, keys that are not answers, keys thrown away, the timeline of
// a trial and the feedback tones.
#include <gtest/gtest.h>

#include <cstdio>

#include "machine_fixture.hpp"

namespace {

using pc98::Duration;
namespace keys = pc98::keys;

// Runs one block over the pairs, answering trial i with answers[i] (or as `who` does).
int16_t run_pairs(MachineTest& t, const std::string& left, const std::string& right,
                  const std::vector<subject::Answer>& answers, int16_t recording,
                  std::vector<subject::Trial>* seen, subject::Subject* who = nullptr) {
  subject::Subject fallback([&](int i, const subject::Trial&) { return answers.at(i); });
  subject::Subject& s = who != nullptr ? *who : fallback;
  s.attach(t.vm().host);
  int16_t errors = -1;
  EXPECT_EQ(t.vm().run([&] {
    t.prepare(kModeLarger);
    strcpy(test_left, left.c_str());
    strcpy(test_right, right.c_str());
    errors = run_block(test_left, test_right, static_cast<int16_t>(left.size()), recording);
    t.close_results();
  }), 0);
  *seen = s.trials();
  return errors;
}

class BlockTest : public MachineTest {
 protected:
  int16_t run(const std::string& left, const std::string& right, const std::vector<subject::Answer>& answers,
              int16_t recording, subject::Subject* who = nullptr) {
    return run_pairs(*this, left, right, answers, recording, &trials_, who);
  }
  std::vector<subject::Trial> trials_;
};

TEST_F(BlockTest, RecordsEveryTrialAndKeepsTheErrorsInOrder) {
  // Task 6: NFER when the left digit is the larger.
  const struct { char left, right; subject::Answer answer; const char* line; } cases[] = {
      {'1', '9', {keys::kXfer, 99}, "1900099R"},
      {'1', '8', {keys::kXfer, 100}, "1810100R"},
      {'2', '9', {keys::kXfer, 3000}, "2913000R"},
      {'3', '9', {keys::kXfer, 3001}, "3903001R"},
      {'5', '4', {keys::kXfer, 600}, "5400600R"},              // the wrong key
      {'4', '5', {keys::kSpace, 500}, "4500500 "},             // not an answer key
      {'6', '7', {keys::function_key(1), 700}, "6700700 "},
      {'9', '1', {keys::kNfer, 10000}, "9109999L"},            // beyond the time field
      {'9', '2', {keys::kNfer, 12345}, "9209999L"},
      {'7', '1', {keys::kNfer, 65536}, "7109999L"},            // past the tick count's range
      {'7', '2', {keys::kNfer, 66000}, "7209999L"},
      {'5', '3', {keys::kXfer, 70000}, "5309999R"},
      {'8', '3', {keys::kNfer, 2999}, "8312999L"},
  };
  std::string left, right;
  std::vector<subject::Answer> answers;
  std::vector<std::string> lines;
  std::string error_left, error_right;
  for (const auto& c : cases) {
    left += c.left;
    right += c.right;
    answers.push_back(c.answer);
    lines.push_back(c.line);
    if (c.line[2] == '0') {
      error_left += c.left;
      error_right += c.right;
    }
  }
  EXPECT_EQ(run(left, right, answers, 1), static_cast<int16_t>(error_left.size()));
  EXPECT_EQ(lines_of("block.exp"), lines);
  EXPECT_EQ(results_trials_written, static_cast<int16_t>(lines.size()));  // what a stop reports
  EXPECT_STREQ(test_left, error_left.c_str());
  EXPECT_STREQ(test_right, error_right.c_str());
  ASSERT_EQ(trials_.size(), left.size());
  for (size_t i = 0; i < trials_.size(); i++) {
    EXPECT_EQ(trials_[i].left, left[i]) << i;  // the digits shown are the pair's
    EXPECT_EQ(trials_[i].right, right[i]) << i;
  }
}

TEST_F(BlockTest, BlockWithoutErrorsEmptiesTheLists) {
  EXPECT_EQ(run("2813", "1231", {{keys::kNfer, 400}, {keys::kNfer, 500}, {keys::kXfer, 600}, {keys::kNfer, 700}}, 1),
            0);
  EXPECT_EQ(lines_of("block.exp"), (std::vector<std::string>{"2110400L", "8210500L", "1310600R", "3110700L"}));
  EXPECT_STREQ(test_left, "");
  EXPECT_STREQ(test_right, "");
}

TEST_F(BlockTest, PracticeWritesNothingAndKeepsItsLists) {
  std::vector<subject::Answer> wrong(6, {keys::kSpace, 50});
  EXPECT_EQ(run("473915", "781682", wrong, 0), 0);
  EXPECT_EQ(read_file("block.exp"), "");
  EXPECT_EQ(results_trials_written, 0);
  EXPECT_STREQ(test_left, "473915");
  EXPECT_STREQ(test_right, "781682");
}

TEST_F(BlockTest, TrialTimeline) {
  subject::Subject s([](int, const subject::Trial&) { return subject::Answer{keys::kNfer, 512}; });
  EXPECT_EQ(run("2", "1", {}, 1, &s), 0);
  ASSERT_EQ(trials_.size(), 1u);
  // Pause 29 and fixation 59 coarse ticks of 10 ms after the ready key.
  EXPECT_EQ(trials_[0].onset - trials_[0].ready, Duration::ms(880));
  // Page 1 is shown with the prompt, then page 0 with the digits at the onset.
  const auto& shown = vm().presentations();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.back().shown_page, 0);
  EXPECT_EQ(shown.back().at, trials_[0].onset);
  EXPECT_EQ(shown[shown.size() - 2].shown_page, 1);
  EXPECT_EQ(lines_of("block.exp"), std::vector<std::string>{"2110512L"});
}

// A key after the pause and before the digits stays in the buffer: time 1, an error.
class EarlyKeyTest : public MachineTest, public testing::WithParamInterface<uint16_t> {};

TEST_P(EarlyKeyTest, KeyBeforeTheDigitsIsTakenAtOnce) {
  uint16_t early = GetParam();
  subject::Subject s([](int, const subject::Trial&) { return subject::Answer{keys::kXfer, 500}; });
  // 400 ms after the ready key: the pause is over and the fixation dot is up.
  s.extra_presses = [early](int) { return std::vector<std::pair<Duration, uint16_t>>{{Duration::ms(400), early}}; };
  std::vector<subject::Trial> seen;
  EXPECT_EQ(run_pairs(*this, "1", "2", {}, 1, &seen, &s), 1);
  EXPECT_EQ(lines_of("block.exp"), std::vector<std::string>{early == keys::kNfer ? "1200001L" : "1200001 "});
  EXPECT_STREQ(test_left, "1");
}

INSTANTIATE_TEST_SUITE_P(Keys, EarlyKeyTest, testing::Values(keys::kNfer, keys::kSpace));

struct PauseCase {
  std::vector<uint16_t> keys;
  int64_t onset_ms;  // after the ready key
};

class PauseKeysTest : public MachineTest, public testing::WithParamInterface<PauseCase> {};

TEST_P(PauseKeysTest, KeysDuringThePauseAreThrownAway) {
  const PauseCase& c = GetParam();
  subject::Subject s([](int, const subject::Trial&) { return subject::Answer{keys::kNfer, 600}; });
  s.extra_presses = [&c](int) {
    std::vector<std::pair<Duration, uint16_t>> out;
    for (size_t k = 0; k < c.keys.size(); k++) out.push_back({Duration::ms(100 + 20 * static_cast<int64_t>(k)), c.keys[k]});
    return out;
  };
  std::vector<subject::Trial> seen;
  EXPECT_EQ(run_pairs(*this, "2", "1", {}, 1, &seen, &s), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].onset - seen[0].ready, Duration::ms(c.onset_ms));
  EXPECT_EQ(lines_of("block.exp"), std::vector<std::string>{"2110600L"});
}

INSTANTIATE_TEST_SUITE_P(Keys, PauseKeysTest,
                         testing::Values(PauseCase{{keys::kSpace}, 880 + 70},  // read, then 8 ticks more
                                         PauseCase{{keys::kSpace, keys::kSpace}, 880 + 140},
                                         PauseCase{{keys::kNfer}, 880}));  // no character: dropped

class BeforeReadyTest : public MachineTest, public testing::WithParamInterface<uint16_t> {};

TEST_P(BeforeReadyTest, KeysBeforeTheReadyPromptAreThrownAway) {
  uint16_t early = GetParam();
  subject::Subject s([](int, const subject::Trial&) { return subject::Answer{keys::kNfer, 500}; },
                     Duration::ms(1000));
  // Pressed during the first trial's feedback tones.
  s.extra_presses = [early](int i) {
    std::vector<std::pair<Duration, uint16_t>> out;
    if (i == 0) out.push_back({Duration::ms(880 + 500 + 200), early});
    return out;
  };
  std::vector<subject::Trial> seen;
  EXPECT_EQ(run_pairs(*this, "23", "12", {}, 1, &seen, &s), 0);
  ASSERT_EQ(seen.size(), 2u);
  // Started by the ready key, a second after the prompt: the pause and the fixation
  // come after it (had the early key started the trial, its digits would have come
  // before the ready key).
  EXPECT_GE(seen[1].onset - seen[1].ready, Duration::ms(870));
  EXPECT_EQ(lines_of("block.exp"), (std::vector<std::string>{"2110500L", "3210500L"}));
}

INSTANTIATE_TEST_SUITE_P(Keys, BeforeReadyTest, testing::Values(keys::kSpace, keys::kNfer));

struct ToneCase {
  subject::Answer answer;
  std::vector<int> steps;
};

class ToneTest : public MachineTest, public testing::WithParamInterface<ToneCase> {};

TEST_P(ToneTest, FeedbackTones) {
  const ToneCase& c = GetParam();
  std::vector<subject::Trial> seen;
  run_pairs(*this, "2", "1", {c.answer}, 1, &seen);
  std::vector<host::Tone> tones = vm().tones();
  ASSERT_EQ(tones.size(), c.steps.size());
  const pc98::Time key = seen.at(0).onset + Duration::us(c.answer.ticks * 1000 - 1500);
  for (size_t k = 0; k < tones.size(); k++) {
    EXPECT_NEAR(tones[k].hz, tone_hz(c.steps[k]), 1e-6) << "tone " << k;
    EXPECT_GE(tones[k].start, key);
  }
  if (c.steps.size() == 2) {
    EXPECT_EQ(tones[0].length, Duration::ms(90));
    EXPECT_EQ(tones[1].start - (tones[0].start + tones[0].length), Duration::ms(90));
    EXPECT_EQ(tones[1].length, Duration::ms(290));
  } else {
    EXPECT_EQ(tones[0].length, Duration::ms(390));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ToneTest,
                         testing::Values(ToneCase{{keys::kNfer, 100}, {87, 82}}, ToneCase{{keys::kNfer, 774}, {6, 1}},
                                         ToneCase{{keys::kNfer, 775}, {1, -4}},
                                         ToneCase{{keys::kNfer, 3000}, {1, -4}},
                                         ToneCase{{keys::kXfer, 500}, {1}},    // the wrong key
                                         ToneCase{{keys::kNfer, 99}, {1}},     // too fast
                                         ToneCase{{keys::kNfer, 3001}, {1}}));  // too slow

}  // namespace
