// Parameter recovery: simulated studies with individual spreads, run by the study mode
// through the real program, analysed by expdata's effects. Each across-subject mean
// must lie within the tolerance the model's noise gives, a tolerance tight enough that
// the study with an effect left out fails that effect's check, and a study with every
// effect 0 must find none at p < 0.001. Across subjects, the estimates must spread as
// the trial noise and the subjects' own spreads together predict.
//
// The tolerance. Every estimate of a run is linear in its scored-correct response
// times when each of the 72 pairs is answered correctly once (the experiment repeats
// a pair until it is): estimate = sum_i w_i RT_i. The trial noise is the ex-Gaussian's,
// independent across trials, of variance sd^2 + tau^2 (less, if anything, for the
// window's truncation), so a subject's estimate varies around the subject's own
// parameter with variance (sd^2 + tau^2) * sum_i w_i^2, and the subject's parameter
// around the study's value with the spread's variance. The mean of N subjects then
// has the standard error sqrt(((sd^2 + tau^2) * sum w^2 + spread^2) / N), and the
// check allows kZ = 4 of them (two-sided 6e-5 for one check). The weights are found
// by giving expdata's own estimator one run with every pair at 1000 ms and one with a
// single pair 100 ms slower, pair by pair. The checks are tight enough when an
// effect's tolerance is under half its size: then a study without the effect, whose
// mean lies within the tolerance of 0, cannot lie within it of the effect.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "expdata/effects.hpp"
#include "expdata/effects_report.hpp"
#include "expdata/study.hpp"
#include "sim/study.hpp"
#include "sim/study_folder.hpp"
#include "support/simulated_study.hpp"

namespace {

using expdata::Effect;
using facts::Task;

constexpr double kZ = 4;
constexpr int kSubjects = 200;

struct Truth {
  double distance_effect, size, snarc, congruity;
  // What each estimator of one task measures under the model (sim/model.hpp): within a
  // task the XFER answers are those with the smaller digit on the right (smaller task)
  // or on the left (larger task), so the hand estimate carries the layout's term.
  double of(Effect e, Task task) const {
    switch (e) {
      case Effect::kDistanceSlope: return -distance_effect;
      case Effect::kSizeDistance: return -distance_effect + size / 2;
      case Effect::kSizeSmaller: return size;
      case Effect::kSnarcSlope: return snarc;
      case Effect::kSnarcTrial: return snarc;
      case Effect::kHand: return task == Task::kSmaller ? congruity : -congruity;
      case Effect::kCongruity: return congruity;
    }
    return 0;
  }
};

sim::SimConfig study_config(const Truth& t, Task task) {
  sim::SimConfig c;
  c.bradok_args = {task == Task::kSmaller ? "-es" : "-el"};
  c.model.rt_sd_ms = 40;
  c.model.rt_tau_ms = 40;
  c.model.distance_effect_ms = t.distance_effect;
  c.model.size_effect_ms = t.size;
  c.model.snarc_ms = t.snarc;
  c.model.congruity_ms = t.congruity;
  c.spread = {60, 4, 3, 2, 5};
  c.subjects = kSubjects;
  c.jobs = 4;
  return c;
}

// The spread across subjects of the parameter each estimator measures.
double spread_of(const sim::SubjectSpread& s, Effect e) {
  switch (e) {
    case Effect::kDistanceSlope: return s.distance_effect_ms;
    case Effect::kSizeDistance: return std::hypot(s.distance_effect_ms, s.size_effect_ms / 2);
    case Effect::kSizeSmaller: return s.size_effect_ms;
    case Effect::kSnarcSlope: return s.snarc_ms;
    case Effect::kSnarcTrial: return s.snarc_ms;
    case Effect::kHand: return s.congruity_ms;
    case Effect::kCongruity: return s.congruity_ms;
  }
  return 0;
}

// sum_i w_i^2 of each estimator, for one correct answer per pair under `task`.
std::array<double, expdata::kEffectCount> weight_squares(Task task) {
  auto run_with = [&](int slower, double* out) {
    expdata::Run run;
    run.task = task;
    int i = 0;
    facts::for_each_pair([&](int l, int r) {
      expdata::Trial t;
      t.line = ++i;
      t.left = l;
      t.right = r;
      t.flag = 1;
      t.rt_ms = i == slower ? 1100 : 1000;
      t.hand = facts::target_side(task, l, r) == facts::Side::kLeft ? 'L' : 'R';
      run.trials.push_back(t);
    });
    const expdata::UnitEffects e = expdata::estimate_run(run);
    for (Effect x : expdata::kEffects) out[static_cast<int>(x)] = e[x].value.value_or(NAN);
  };
  double base[expdata::kEffectCount], moved[expdata::kEffectCount];
  run_with(0, base);
  std::array<double, expdata::kEffectCount> sum{};
  for (int i = 1; i <= facts::kPairs; ++i) {
    run_with(i, moved);
    for (int k = 0; k < expdata::kEffectCount; ++k) sum[k] += std::pow((moved[k] - base[k]) / 100, 2);
  }
  return sum;
}

class Recovery : public testing::Test {
 protected:
  // Runs the study and reads it with the subject as the unit.
  static expdata::StudyEffects study_effects(const sim::SimConfig& config) {
    const expdata::StudyEffects effects = testsupport::simulated_study_effects(config);
    EXPECT_EQ(effects.subjects(), config.subjects);
    return effects;
  }

  // Runs a single-task study and summarises each effect of the task over its subjects.
  std::array<expdata::stats::Summary, expdata::kEffectCount> run(const sim::SimConfig& config, Task task) {
    const expdata::StudyEffects effects = study_effects(config);
    EXPECT_EQ(effects.units(expdata::scope_of(task)).size(), static_cast<size_t>(kSubjects));
    std::array<expdata::stats::Summary, expdata::kEffectCount> s;
    for (Effect e : expdata::kEffects) s[static_cast<int>(e)] = expdata::summarize(effects, expdata::scope_of(task), e).s;
    return s;
  }

  static double w2(Task task, Effect e) {
    static const std::array<double, expdata::kEffectCount> w[2] = {weight_squares(Task::kSmaller),
                                                                    weight_squares(Task::kLarger)};
    return w[static_cast<int>(task)][static_cast<int>(e)];
  }
  static double noise(const sim::SimConfig& c) {
    return c.model.rt_sd_ms * c.model.rt_sd_ms + c.model.rt_tau_ms * c.model.rt_tau_ms;
  }

  static double tolerance(const sim::SimConfig& c, Task task, Effect e) {
    const double subject_var = noise(c) * w2(task, e);
    return kZ * std::sqrt((subject_var + std::pow(spread_of(c.spread, e), 2)) / c.subjects);
  }

  // Of a both-task estimate, the mean of a subject's two task estimates e_s and e_l: its
  // noise is (Var e_s + Var e_l) / 4. A task's layout difference has the weights of its
  // hand estimate (on correct answers the one is the other or its negative).
  static double both_tolerance(const sim::SimConfig& c, Effect e, double spread) {
    const Effect per_task = e == Effect::kCongruity ? Effect::kHand : e;
    const double subject_var = noise(c) * (w2(Task::kSmaller, per_task) + w2(Task::kLarger, per_task)) / 4;
    return kZ * std::sqrt((subject_var + spread * spread) / c.subjects);
  }
};

// Every effect at once (the model's terms are orthogonal over the pairs), in both
// tasks; then the same study without its SNARC slope fails the SNARC check.
TEST_F(Recovery, EachEffectsMeanIsWithinItsToleranceAndAnIgnoredEffectFails) {
  const Truth truth{20, 10, -5, 15};
  for (Task task : {Task::kLarger, Task::kSmaller}) {
    SCOPED_TRACE(task == Task::kSmaller ? "smaller" : "larger");
    const sim::SimConfig c = study_config(truth, task);
    const auto found = run(c, task);
    for (Effect e : expdata::kEffects) {
      SCOPED_TRACE(expdata::effect_name(e));
      if (e == Effect::kCongruity) continue;  // needs both tasks: the within-subject study below
      const double tol = tolerance(c, task, e);
      const expdata::stats::Summary& s = found[static_cast<int>(e)];
      ASSERT_TRUE(s.mean.has_value());
      EXPECT_NEAR(*s.mean, truth.of(e, task), tol);
      // The subjects' estimates spread as noise and spread together predict (tol / kZ is
      // that SD over sqrt(N)): a sample SD of 200 within 20%, 4 of its standard errors.
      ASSERT_TRUE(s.sd.has_value());
      EXPECT_NEAR(*s.sd / (tol / kZ * std::sqrt(c.subjects)), 1.0, 0.2);
      if (truth.of(e, task) != 0) {
        EXPECT_LT(tol, std::fabs(truth.of(e, task)) / 2) << "the check could not tell the effect from 0";
      }
    }
  }
  Truth no_snarc = truth;
  no_snarc.snarc = 0;
  const sim::SimConfig c = study_config(no_snarc, Task::kLarger);
  const expdata::stats::Summary s = run(c, Task::kLarger)[static_cast<int>(Effect::kSnarcSlope)];
  ASSERT_TRUE(s.mean.has_value());
  EXPECT_GT(std::fabs(*s.mean - truth.snarc), tolerance(c, Task::kLarger, Effect::kSnarcSlope));
}

TEST_F(Recovery, AStudyWithoutEffectsFindsNoneAtP001) {
  const sim::SimConfig c = study_config(Truth{0, 0, 0, 0}, Task::kSmaller);
  const auto found = run(c, Task::kSmaller);
  for (Effect e : expdata::kEffects) {
    SCOPED_TRACE(expdata::effect_name(e));
    if (e == Effect::kCongruity) continue;  // never a number within one task
    const expdata::stats::Summary& s = found[static_cast<int>(e)];
    ASSERT_TRUE(s.p.has_value());
    EXPECT_GE(*s.p, 0.001);
  }
}

// Each subject both tasks (runs 1 and 2): hand and congruity, which one task cannot tell
// apart, are recovered each on its own; a study with one of them left out fails that
// one's check and passes the other's.
TEST_F(Recovery, BothTasksRecoverHandAndCongruitySeparately) {
  struct Case {
    double hand_effect, congruity;
  };
  const Case cases[] = {{12, 15}, {0, 15}, {12, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "hand effect " << k.hand_effect << ", congruity " << k.congruity);
    sim::SimConfig c = study_config(Truth{20, 10, -5, k.congruity}, Task::kSmaller);
    c.bradok_args.clear();  // the design gives each run its task
    c.design = sim::Design::kWithin;
    c.model.hand_effect_ms = k.hand_effect;
    c.spread.hand_effect_ms = 4;
    const expdata::StudyEffects effects = study_effects(c);
    ASSERT_EQ(effects.units(expdata::Scope::kBoth).size(), static_cast<size_t>(kSubjects));
    // The hand estimate is RT(XFER) - RT(NFER): a positive hand effect makes it negative.
    const struct {
      Effect e;
      double truth, spread;
    } checks[] = {{Effect::kHand, -k.hand_effect, c.spread.hand_effect_ms},
                  {Effect::kCongruity, k.congruity, c.spread.congruity_ms}};
    for (const auto& ch : checks) {
      SCOPED_TRACE(expdata::effect_name(ch.e));
      const expdata::EffectSummary m = expdata::summarize(effects, expdata::Scope::kBoth, ch.e);
      ASSERT_TRUE(m.s.mean.has_value());
      const double tol = both_tolerance(c, ch.e, ch.spread);
      EXPECT_NEAR(*m.s.mean, ch.truth, tol);
      EXPECT_LT(tol, 12.0 / 2) << "the check could not tell an effect of 12 ms from 0";
      // The subject is the unit: one value per subject from two runs.
      EXPECT_EQ(m.s.n, kSubjects);
      EXPECT_EQ(m.s.df, kSubjects - 1);
      EXPECT_EQ(m.runs, 2 * kSubjects);
    }
    // Within each task the hand estimate carries the layout's term, as the model says.
    for (Task task : {Task::kSmaller, Task::kLarger}) {
      const expdata::EffectSummary h = expdata::summarize(effects, expdata::scope_of(task), Effect::kHand);
      const double expected = -k.hand_effect + (task == Task::kSmaller ? k.congruity : -k.congruity);
      const double spread = std::hypot(c.spread.hand_effect_ms, c.spread.congruity_ms);
      EXPECT_NEAR(*h.s.mean, expected, kZ * std::sqrt((noise(c) * w2(task, Effect::kHand) + spread * spread) / kSubjects));
      EXPECT_EQ(h.s.df, kSubjects - 1);
      EXPECT_TRUE(expdata::summarize(effects, expdata::scope_of(task), Effect::kCongruity).confounded);
    }
  }
}

// Semantic congruity, the size effect reversing between the tasks: each task's size
// estimates carry half of it with its sign, the paired task difference of size_smaller
// (larger - smaller) is minus it, every other effect is as without it (the term is
// orthogonal to the others), and the both-task mean hides it. A study without it
// fails the difference's check.
TEST_F(Recovery, SemanticCongruityIsTheSizeEffectsTaskDifference) {
  const double semantic = 16;
  for (double set : {semantic, 0.0}) {
    SCOPED_TRACE(testing::Message() << "semantic congruity " << set);
    const Truth truth{20, 4, -5, 15};
    sim::SimConfig c = study_config(truth, Task::kSmaller);
    c.bradok_args.clear();
    c.design = sim::Design::kWithin;
    c.model.semantic_congruity_ms = set;
    const expdata::StudyEffects effects = study_effects(c);
    for (Task task : {Task::kSmaller, Task::kLarger}) {
      SCOPED_TRACE(task == Task::kSmaller ? "smaller" : "larger");
      const double k = task == Task::kSmaller ? 0.5 : -0.5;
      for (Effect e : expdata::kEffects) {
        if (e == Effect::kCongruity || e == Effect::kHand) continue;  // within a task: the test above
        SCOPED_TRACE(expdata::effect_name(e));
        double want = truth.of(e, task);
        if (e == Effect::kSizeSmaller) want += set * k;
        if (e == Effect::kSizeDistance) want += set * k / 2;
        const expdata::EffectSummary m = expdata::summarize(effects, expdata::scope_of(task), e);
        ASSERT_TRUE(m.s.mean.has_value());
        EXPECT_NEAR(*m.s.mean, want, tolerance(c, task, e));
      }
    }
    // A subject's size parameter is one draw for both tasks: the difference has no spread.
    const double tol = kZ * std::sqrt(noise(c) *
                                      (w2(Task::kSmaller, Effect::kSizeSmaller) + w2(Task::kLarger, Effect::kSizeSmaller)) /
                                      c.subjects);
    EXPECT_LT(tol, semantic / 2) << "the check could not tell the effect from 0";
    const expdata::EffectSummary d = expdata::summarize_task_difference(effects, Effect::kSizeSmaller);
    ASSERT_TRUE(d.s.mean.has_value());
    EXPECT_EQ(d.s.n, kSubjects);
    EXPECT_NEAR(*d.s.mean, -set, tol);
    if (set == 0) {
      EXPECT_GT(std::fabs(*d.s.mean + semantic), tol);
    }
    const expdata::EffectSummary both = expdata::summarize(effects, expdata::Scope::kBoth, Effect::kSizeSmaller);
    ASSERT_TRUE(both.s.mean.has_value());
    EXPECT_NEAR(*both.s.mean, truth.size, tol);
  }
}

// Between subjects, a group per task: no subject is paired with another (no unit has
// both tasks, though expdata pairs runs by the name typed), every subject is in the
// between-groups block, and its size_smaller difference (larger - smaller, Welch)
// recovers minus the semantic congruity, which a study without it fails; a group's
// own list reads that group alone.
TEST_F(Recovery, BetweenGroupsAreIndependentSamplesOfTheirTasks) {
  const double semantic = 16;
  for (double set : {semantic, 0.0}) {
    SCOPED_TRACE(testing::Message() << "semantic congruity " << set);
    sim::SimConfig c = study_config(Truth{20, 4, -5, 15}, Task::kSmaller);
    c.bradok_args.clear();
    c.design = sim::Design::kBetween;
    c.model.semantic_congruity_ms = set;
    const expdata::StudyEffects effects = testsupport::simulated_study_effects(c);
    EXPECT_EQ(effects.subjects(), 2 * kSubjects);
    EXPECT_TRUE(effects.units(expdata::Scope::kBoth).empty());
    for (Task task : {Task::kSmaller, Task::kLarger})
      EXPECT_EQ(effects.units(expdata::scope_of(task)).size(), static_cast<size_t>(kSubjects));
    ASSERT_TRUE(expdata::has_between_groups(effects));
    const expdata::BetweenSummary b = expdata::summarize_between(effects, Effect::kSizeSmaller);
    EXPECT_EQ(b.w.n1, kSubjects);
    EXPECT_EQ(b.w.n2, kSubjects);
    EXPECT_EQ(b.runs, 2 * kSubjects);
    ASSERT_TRUE(b.w.diff.has_value());
    // Two groups of independent subjects: each group's noise and its spread add.
    double var = 0;
    for (Task task : {Task::kSmaller, Task::kLarger})
      var += (noise(c) * w2(task, Effect::kSizeSmaller) + std::pow(c.spread.size_effect_ms, 2)) / kSubjects;
    const double tol = kZ * std::sqrt(var);
    EXPECT_LT(tol, semantic / 2) << "the check could not tell the effect from 0";
    EXPECT_NEAR(*b.w.diff, -set, tol);
    if (set == 0) {
      EXPECT_GT(std::fabs(*b.w.diff + semantic), tol);
    }
  }
  sim::SimConfig few = study_config(Truth{20, 4, -5, 15}, Task::kSmaller);
  few.bradok_args.clear();
  few.design = sim::Design::kBetween;
  few.subjects = 3;
  for (const auto& [list, task] : {std::pair{sim::kSmallerGroupList, Task::kSmaller}, std::pair{sim::kLargerGroupList, Task::kLarger}}) {
    SCOPED_TRACE(list);
    const expdata::StudyEffects group = testsupport::simulated_study_effects(few, list);
    EXPECT_EQ(group.subjects(), 3);
    EXPECT_EQ(group.units(expdata::scope_of(task)).size(), 3u);
    EXPECT_FALSE(expdata::has_between_groups(group));
  }
}

// One task only: congruity is flagged, not estimated, whatever the data hold.
TEST_F(Recovery, ASingleTaskStudyFlagsCongruityAsConfounded) {
  sim::SimConfig c = study_config(Truth{20, 10, -5, 15}, Task::kLarger);
  c.subjects = 20;
  c.model.hand_effect_ms = 12;
  const expdata::StudyEffects effects = study_effects(c);
  EXPECT_TRUE(effects.units(expdata::Scope::kBoth).empty());
  const expdata::EffectSummary within = expdata::summarize(effects, expdata::Scope::kLarger, Effect::kCongruity);
  EXPECT_TRUE(within.confounded);
  EXPECT_FALSE(within.s.mean.has_value());
  EXPECT_FALSE(expdata::summarize(effects, expdata::Scope::kBoth, Effect::kCongruity).s.mean.has_value());
  const std::string text = expdata::effects_summary(effects);
  EXPECT_NE(text.find("no subject did both tasks: congruity cannot be told from the hand effect"), std::string::npos)
      << text;
  const std::string tsv = expdata::summary_tsv(effects);
  EXPECT_NE(tsv.find("\ncongruity\tlarger\tms\t\t\t\t"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("\tconfounded with the hand\t"), std::string::npos);
}

}  // namespace
