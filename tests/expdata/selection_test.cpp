// The trial selection: attempts, window and trim, and what each leaves to the effects.
#include "expdata/selection.hpp"

#include <gtest/gtest.h>

#include "expdata/effects.hpp"
#include "expdata/effects_fixtures.hpp"

namespace {

using expdata::Attempts;
using expdata::Selection;
using expdata::Trim;

// Pass 1 of a smaller-task run: the 72 pairs, each correct at 600 ms except (1,2),
// an error; pass 2: (1,2) again, correct at 900 ms.
expdata::Run with_a_repeat() {
  std::vector<expdata::Trial> trials;
  facts::for_each_pair([&](int l, int r) {
    char hand = facts::target_side(facts::Task::kSmaller, l, r) == facts::Side::kLeft ? 'L' : 'R';
    trials.push_back({0, l, r, l == 1 && r == 2 ? 0 : 1, 600, hand});
  });
  trials.push_back({0, 1, 2, 1, 900, 'L'});
  return effects_fixtures::make_run("REP.EXP", facts::Task::kSmaller, trials);
}

struct AttemptCase {
  Attempts attempts;
  int lines, correct;
  double rt_at_1;  // mean RT at distance 1
};

TEST(Selection, AttemptsDecideWhichLinesCount) {
  // Distance 1 has 16 pairs: 15 correct at 600 in pass 1, and the repeat at 900.
  const AttemptCase cases[] = {
      {Attempts::kAll, 73, 72, (15 * 600 + 900) / 16.0},
      {Attempts::kFirst, 72, 71, 600},
      {Attempts::kPass1, 72, 71, 600},
  };
  for (const AttemptCase& c : cases) {
    SCOPED_TRACE(expdata::attempts_name(c.attempts));
    Selection sel;
    sel.attempts = c.attempts;
    const expdata::UnitEffects u = expdata::estimate_run(with_a_repeat(), sel);
    EXPECT_EQ(u.lines, c.lines);
    EXPECT_EQ(u.correct, c.correct);
    EXPECT_DOUBLE_EQ(*u.by_distance[1].mean_rt(), c.rt_at_1);
  }
}

TEST(Selection, FirstAttemptsAndPassOneDifferWhereThePassesCannotBeTold) {
  // A pair twice in the first 72 lines: no passes, but first attempts are still known.
  expdata::Run run = with_a_repeat();
  run.trials[1] = run.trials[0];
  Selection pass1, first;
  pass1.attempts = Attempts::kPass1;
  first.attempts = Attempts::kFirst;
  expdata::Cell cell;
  EXPECT_FALSE(expdata::add_run(run, pass1, std::nullopt, &cell));
  EXPECT_EQ(cell.runs, 0);
  EXPECT_EQ(cell.lines, 0);
  EXPECT_TRUE(expdata::add_run(run, first, std::nullopt, &cell));
  EXPECT_EQ(cell.lines, 71);
  expdata::StudyEffects s(expdata::Unit::kSubject, pass1);
  s.add(run);
  s.finish();
  EXPECT_EQ(s.runs_without_passes(), std::vector<std::string>{"REP.EXP"});
  EXPECT_TRUE(s.units(expdata::Scope::kSmaller).empty());
}

TEST(Selection, TheWindowScoresAnswersOutsideItAsErrors) {
  Selection sel;
  std::string error;
  ASSERT_TRUE(expdata::parse_window("450-3000", &sel, &error)) << error;
  // linear's correct answers 440 440 470 470 480 500 550: the two at 440 become errors.
  const expdata::UnitEffects u = expdata::estimate_run(effects_fixtures::linear(), sel);
  EXPECT_EQ(u.lines, 9);
  EXPECT_EQ(u.correct, 5);
  EXPECT_EQ(*u.by_distance[1].error_rate(), 1.0);
  EXPECT_EQ(expdata::describe(sel), "trials all, window 450-3000 ms, trim none");
}

struct ParseCase {
  const char* text;
  bool ok;
};

TEST(Selection, OptionsParseOrSayWhy) {
  const ParseCase windows[] = {{"100-3000", true}, {"200-2000", true}, {"99-3000", false}, {"100-3001", false},
                               {"500-500", false}, {"600-500", false}, {"500", false},     {"a-900", false},
                               {"-900", false},    {"100-", false}};
  for (const ParseCase& c : windows) {
    SCOPED_TRACE(c.text);
    Selection sel;
    std::string error;
    EXPECT_EQ(expdata::parse_window(c.text, &sel, &error), c.ok);
    EXPECT_EQ(error.empty(), c.ok);
  }
  const ParseCase trims[] = {{"none", true}, {"sd", true},     {"mad", true},   {"sd:3", true}, {"mad:2.5", true},
                             {"sd:0", false}, {"sd:-1", false}, {"sd:", false}, {"none:2", false},
                             {"iqr", false},  {"sd:2x", false}};
  for (const ParseCase& c : trims) {
    SCOPED_TRACE(c.text);
    Selection sel;
    std::string error;
    EXPECT_EQ(expdata::parse_trim(c.text, &sel, &error), c.ok);
  }
  Attempts a;
  std::string error;
  EXPECT_TRUE(expdata::parse_attempts("pass1", &a, &error));
  EXPECT_EQ(a, Attempts::kPass1);
  EXPECT_FALSE(expdata::parse_attempts("second", &a, &error));
  EXPECT_NE(error.find("second"), std::string::npos);
}

struct TrimCase {
  Trim trim;
  double k;
  std::vector<int> rts;
  bool has_bounds;
  double lo, hi;
};

TEST(Selection, TrimBoundsFromTheCellsRts) {
  const TrimCase cases[] = {
      // Mean 500, SD sqrt(300000 / 5) = 244.949; 2.5 SD keeps 1000, 2 SD does not.
      {Trim::kSd, 2.5, {400, 400, 400, 400, 400, 1000}, true, 500 - 2.5 * 244.948974278, 500 + 2.5 * 244.948974278},
      {Trim::kSd, 2, {400, 400, 400, 400, 400, 1000}, true, 500 - 2 * 244.948974278, 500 + 2 * 244.948974278},
      // Median 425; R's mad() gives 22.239 (1.4826 times the median deviation 15).
      {Trim::kMad, 2.5, {400, 410, 420, 430, 440, 1000}, true, 425 - 2.5 * 22.239, 425 + 2.5 * 22.239},
      // An odd count: median 420, deviations 0 10 10 20 580: MAD 10.
      {Trim::kMad, 3, {400, 410, 420, 430, 1000}, true, 420 - 3 * 14.826, 420 + 3 * 14.826},
      {Trim::kSd, 2.5, {400, 500}, false, 0, 0},             // too few to trim by
      {Trim::kMad, 2.5, {400, 400, 400, 900}, false, 0, 0},  // no spread about the median
      {Trim::kNone, 2.5, {400, 500, 600}, false, 0, 0},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(std::string(expdata::trim_name(c.trim)) + " " + std::to_string(c.rts.size()));
    expdata::RtCounts counts;
    for (int rt : c.rts) ++counts[rt];
    auto b = expdata::trim_bounds(counts, c.trim, c.k);
    ASSERT_EQ(b.has_value(), c.has_bounds);
    if (b) {
      EXPECT_NEAR(b->lo, c.lo, 1e-6);
      EXPECT_NEAR(b->hi, c.hi, 1e-6);
    }
  }
}

// The trim leaves the RT estimates without the far answer and the error rates as they
// were; across a subject's runs the cell is the subject's task, so a run's slow answers
// are judged against all of the subject's answers.
TEST(Selection, TheTrimTakesFarAnswersOutOfRtsOnly) {
  expdata::Run run = with_a_repeat();
  run.trials[5].rt_ms = 2900;  // pair (1,7), distance 6
  Selection sel;
  sel.trim = Trim::kSd;
  expdata::StudyEffects s(expdata::Unit::kSubject, sel);
  s.prepare(run);
  s.add(run);
  s.finish();
  const expdata::UnitEffects& u = s.units(expdata::Scope::kSmaller).at(0);
  EXPECT_EQ(u.correct, 72);
  EXPECT_EQ(u.trimmed, 1);
  EXPECT_DOUBLE_EQ(*u.by_distance[6].mean_rt(), 600);
  EXPECT_DOUBLE_EQ(*u.by_distance[6].error_rate(), 0);
  const expdata::UnitEffects untrimmed = expdata::estimate_run(run);
  EXPECT_GT(*untrimmed.by_distance[6].mean_rt(), 600);
}

}  // namespace
