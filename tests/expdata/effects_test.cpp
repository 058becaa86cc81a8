// The per-run effects and their summaries: small runs worked by hand, then a generated
// study checked against a second computation (raw-sum normal equations, Cramer's rule,
// and p through the regularized incomplete beta function).
#include "expdata/effects.hpp"

#include <gtest/gtest.h>

#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <map>

#include "expdata/effects_fixtures.hpp"

namespace {

using expdata::Effect;
using expdata::Scope;
using expdata::UnitEffects;
using expdata::StudyEffects;
using namespace effects_fixtures;

constexpr double kNA = NAN;  // an expected NA in the tables below

struct RunCase {
  const char* name;
  expdata::Run (*make)();
  double value[expdata::kEffectCount];  // in the order of expdata::kEffects
  int n[expdata::kEffectCount];
};

const RunCase kRunCases[] = {
    // linear: scored-correct (d, s, rt): (1,1,440) (1,1,440) (2,1,470) (2,1,470) (2,2,480)
    // (2,4,500) (3,6,550), n 7; the error, the slow trial and the two non-pairs are out.
    // Distance: Sx 13, Sxx 27, Sy 3350, Sxy 6370; slope (7*6370 - 13*3350) / (7*27 - 169)
    // = 1040 / 20 = 52. Size: the RTs lie on 400 + 30 d + 10 s exactly.
    // SNARC: target 1 has XFER (440, 470) and NFER (440, 470): dRT(1) = 0; digits 2 and 4
    // have one hand only; one point gives no slope. n = the 4 trials of digit 1.
    // Trial-weighted: XFER (1,440) (1,470) (4,500) slope 15, NFER (1,440) (1,470) (2,480)
    // slope 25: -10, as R's lm(rt ~ hand * digit) gives. Hand: XFER mean 470, NFER 1390/3.
    // Congruity: within one task it is not identified (the layout difference is -15).
    {"linear", linear, {52, 30, 10, kNA, -10, 470 - 1390.0 / 3, kNA}, {7, 7, 7, 4, 6, 6, 7}},
    // hands: (d, rt) (5,500) (5,540) (4,520) (4,520) (3,530) (1,560) (1,530) (1,600) (5,450):
    // Sx 29, Sxx 119, Sy 4750, Sxy 14890; slope (9*14890 - 29*4750) / (9*119 - 841)
    // = -3740 / 230. Size, by the normal equations [9 29 22; 29 119 72; 22 72 78] b =
    // [4750 14890 11710] (Cramer): b_d = -4579/278, b_s = 1345/278.
    // SNARC: dRT(8) = 540 - 500 = 40, dRT(5) = (520+530)/2 - 520 = 5, dRT(2) = 530 - 560
    // = -30; digit 7 has NFER only. Points (2,-30) (5,5) (8,40): Sxx 18, Sxy 210, slope
    // 35/3; n = 2 + 3 + 2. Trial-weighted: XFER slope 5/3, NFER -10/3: 5 (R's lm gives
    // 5). Hand: XFER mean 530, NFER 545: -15, over the 8 trials with a hand.
    {"hands", hands, {-3740.0 / 230, -4579.0 / 278, 1345.0 / 278, 35.0 / 3, 5, -15, kNA}, {9, 9, 9, 7, 8, 8, 9}},
    // flat: one distance (no slope, no size model), no task (no target, no hand).
    {"flat", flat, {kNA, kNA, kNA, kNA, kNA, kNA, kNA}, {3, 3, 3, 0, 0, 0, 3}},
};

class RunByHand : public testing::TestWithParam<RunCase> {};

TEST_P(RunByHand, EstimatesAndTheirTrials) {
  const RunCase& c = GetParam();
  UnitEffects r = expdata::estimate_run(c.make());
  for (int i = 0; i < expdata::kEffectCount; ++i) {
    Effect e = expdata::kEffects[i];
    SCOPED_TRACE(expdata::effect_name(e));
    if (std::isnan(c.value[i])) {
      EXPECT_FALSE(r[e].value);
    } else {
      ASSERT_TRUE(r[e].value);
      EXPECT_NEAR(*r[e].value, c.value[i], 1e-9);
    }
    EXPECT_EQ(r[e].n, c.n[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, RunByHand, testing::ValuesIn(kRunCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RunEffects, DistanceTableCountsEveryTrialLineForErrors) {
  UnitEffects r = expdata::estimate_run(linear());
  // d1: 2 lines, both correct, 440; d2: 4 lines, mean (470+470+480+500)/4 = 480; d3: 550;
  // d4: the error and the slow trial, both errors, no RT; d5-8: no lines.
  struct Row {
    int d, lines, correct;
    double rt, error;
  };
  const Row rows[] = {{1, 2, 2, 440, 0}, {2, 4, 4, 480, 0}, {3, 1, 1, 550, 0}, {4, 2, 0, kNA, 1},
                      {5, 0, 0, kNA, kNA}, {8, 0, 0, kNA, kNA}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.d);
    const expdata::DistanceCell& cell = r.by_distance[row.d];
    EXPECT_EQ(cell.lines, row.lines);
    EXPECT_EQ(cell.correct, row.correct);
    EXPECT_EQ(cell.mean_rt().has_value(), !std::isnan(row.rt));
    if (cell.mean_rt()) {
      EXPECT_DOUBLE_EQ(*cell.mean_rt(), row.rt);
    }
    EXPECT_EQ(cell.error_rate().has_value(), !std::isnan(row.error));
    if (cell.error_rate()) {
      EXPECT_DOUBLE_EQ(*cell.error_rate(), row.error);
    }
  }
  EXPECT_EQ(r.lines, 9);
  EXPECT_EQ(r.correct, 7);
}

TEST(RunEffects, DrtByTargetDigitNeedsBothHands) {
  UnitEffects r = expdata::estimate_run(hands());
  const std::map<int, double> expected = {{2, -30}, {5, 5}, {8, 40}};
  for (int d = 1; d <= 9; ++d) {
    SCOPED_TRACE(d);
    auto it = expected.find(d);
    ASSERT_EQ(r.drt[d].has_value(), it != expected.end());
    if (r.drt[d]) {
      EXPECT_DOUBLE_EQ(*r.drt[d], it->second);
    }
  }
  // The line through (2,-30) (5,5) (8,40): slope 35/3, through the means (5, 5).
  ASSERT_TRUE(r.snarc_line);
  EXPECT_NEAR(r.snarc_line->intercept, 5 - 5 * 35.0 / 3, 1e-9);
}

TEST(HandHistogram, BinsTheCorrectAnswersOfEachHand) {
  EXPECT_EQ(expdata::rt_bin(100), 0);
  EXPECT_EQ(expdata::rt_bin(149), 0);
  EXPECT_EQ(expdata::rt_bin(150), 1);
  EXPECT_EQ(expdata::rt_bin(2999), expdata::kRtBins - 1);
  EXPECT_EQ(expdata::rt_bin(3000), expdata::kRtBins - 1);
  expdata::HandHistogram h;
  expdata::estimate_run(hands(), expdata::Selection(), &h);
  // NFER 500 520 560 600 -> bins 8 8 9 10; XFER 540 520 530 530 -> bin 8; 'X' in neither.
  EXPECT_EQ(h.nfer[8], 2);
  EXPECT_EQ(h.nfer[9], 1);
  EXPECT_EQ(h.nfer[10], 1);
  EXPECT_EQ(h.xfer[8], 4);
  int64_t total = 0;
  for (int b = 0; b < expdata::kRtBins; ++b) total += h.nfer[b] + h.xfer[b];
  EXPECT_EQ(total, 8);
}

// A run under another name and task: the fixture's trials as they are.
expdata::Run renamed(expdata::Run run, const std::string& subject, std::optional<facts::Task> task) {
  run.subject = subject;
  run.task = task;
  return run;
}

TEST(StudySummary, UnitsWithoutAnEstimateAreLeftOutTaskByTask) {
  StudyEffects s(expdata::Unit::kRun);
  s.add(linear());
  s.add(renamed(hands(), "h", facts::Task::kSmaller));
  s.add(flat());  // task unknown: in no task's rows
  s.add(hands());
  s.finish();
  EXPECT_EQ(s.runs_unknown_task(), 1);
  EXPECT_EQ(s.units(Scope::kSmaller).size(), 2u);
  EXPECT_EQ(s.units(Scope::kLarger).size(), 1u);
  EXPECT_TRUE(s.units(Scope::kBoth).empty());  // a run has one task
  // distance_slope in the smaller task: a = 52, b = -3740/230 (the slope does not depend
  // on the task); with two values mean (a+b)/2, SE |a-b|/2, t = (a+b)/(a-b), 1 df:
  // p = 1 - (2/pi) atan|t|.
  double a = 52, b = -3740.0 / 230;
  auto m = expdata::summarize(s, Scope::kSmaller, Effect::kDistanceSlope);
  EXPECT_EQ(m.s.n, 2);
  EXPECT_EQ(m.runs, 2);
  EXPECT_NEAR(*m.s.mean, (a + b) / 2, 1e-9);
  EXPECT_NEAR(*m.s.se, (a - b) / 2, 1e-9);
  EXPECT_NEAR(*m.s.t, (a + b) / (a - b), 1e-12);
  EXPECT_NEAR(*m.s.p, 1 - 2 / std::acos(-1.0) * std::atan((a + b) / (a - b)), 1e-12);
  // The larger task: hands alone, a mean without spread.
  auto larger = expdata::summarize(s, Scope::kLarger, Effect::kDistanceSlope);
  EXPECT_EQ(larger.s.n, 1);
  EXPECT_NEAR(*larger.s.mean, b, 1e-9);
  EXPECT_FALSE(larger.s.t);
  // Congruity within a task is the hand effect: never a number there.
  for (Scope sc : {Scope::kSmaller, Scope::kLarger}) {
    auto c = expdata::summarize(s, sc, Effect::kCongruity);
    EXPECT_TRUE(c.confounded);
    EXPECT_EQ(c.s.n, 0);
    EXPECT_FALSE(c.s.mean);
  }
  // Error rate at distance 4 in the smaller task: linear 1 (both lines errors), hands 0.
  auto e4 = expdata::summarize_error(s, Scope::kSmaller, 4);
  EXPECT_EQ(e4.s.n, 2);
  EXPECT_DOUBLE_EQ(*e4.s.mean, 0.5);
  EXPECT_DOUBLE_EQ(*e4.s.se, 0.5);
}

// A subject's runs of one task are pooled trial by trial: the subject's cell is the run
// of all their trials, which is not the mean of the runs' estimates.
TEST(SubjectUnit, RunsOfOneTaskArePooledAtTheTrialLevel) {
  std::mt19937 rng(7);
  expdata::Run a = generated(rng, 0), b = generated(rng, 2), c = generated(rng, 4);
  b.trials.resize(40);  // stopped early: another mix of pairs than a's
  for (expdata::Run* r : {&a, &b}) r->subject = "Sato";
  c.subject = "Kato";
  expdata::Run both = a;
  both.trials.insert(both.trials.end(), b.trials.begin(), b.trials.end());
  StudyEffects s(expdata::Unit::kSubject);
  for (const expdata::Run* r : {&a, &c, &b}) s.add(*r);
  s.finish();
  ASSERT_EQ(s.units(Scope::kSmaller).size(), 2u);
  const UnitEffects& sato = s.units(Scope::kSmaller)[0];
  EXPECT_EQ(sato.subject, "Sato");
  EXPECT_EQ(sato.runs, 2);
  const UnitEffects pooled = expdata::estimate_run(both), ra = expdata::estimate_run(a),
                    rb = expdata::estimate_run(b);
  for (Effect e : {Effect::kDistanceSlope, Effect::kSizeSmaller, Effect::kSnarcSlope, Effect::kSnarcTrial,
                   Effect::kHand}) {
    SCOPED_TRACE(expdata::effect_name(e));
    ASSERT_TRUE(sato[e].value && pooled[e].value);
    EXPECT_NEAR(*sato[e].value, *pooled[e].value, 1e-9 * (1 + std::fabs(*pooled[e].value)));
    EXPECT_EQ(sato[e].n, pooled[e].n);
    EXPECT_GT(std::fabs(*sato[e].value - (*ra[e].value + *rb[e].value) / 2), 1e-6);
  }
  EXPECT_EQ(s.subjects(), 2);
  auto m = expdata::summarize(s, Scope::kSmaller, Effect::kDistanceSlope);
  EXPECT_EQ(m.s.n, 2);
  EXPECT_EQ(m.s.df, 1);
  EXPECT_EQ(m.runs, 3);
  // The same runs with the run as the unit: three observations.
  StudyEffects by_run(expdata::Unit::kRun);
  for (const expdata::Run* r : {&a, &c, &b}) by_run.add(*r);
  by_run.finish();
  auto n = expdata::summarize(by_run, Scope::kSmaller, Effect::kDistanceSlope);
  EXPECT_EQ(n.s.n, 3);
  EXPECT_EQ(n.s.df, 2);
  EXPECT_EQ(n.runs, 3);
  EXPECT_EQ(by_run.subjects(), 2);
}

// Both tasks in one subject: hand and congruity are the means of the tasks' hand effects
// and layout differences; the trial-weighted SNARC has an intercept per task and hand
// (R: lm(rt ~ task * hand + hand * digit) gives 7.461538 for linear with hands).
TEST(SubjectUnit, BothTasksCombineHandCongruityAndSnarc) {
  StudyEffects s(expdata::Unit::kSubject);
  s.add(renamed(linear(), "S", facts::Task::kSmaller));
  s.add(renamed(hands(), "S", facts::Task::kLarger));
  s.add(renamed(hands(), "T", facts::Task::kLarger));  // one task only: not in "both"
  s.finish();
  ASSERT_EQ(s.units(Scope::kBoth).size(), 1u);
  const UnitEffects& u = s.units(Scope::kBoth)[0];
  EXPECT_EQ(u.subject, "S");
  EXPECT_EQ(u.runs, 2);
  EXPECT_NEAR(*u[Effect::kHand].value, ((470 - 1390.0 / 3) + -15) / 2, 1e-9);
  EXPECT_NEAR(*u[Effect::kCongruity].value, (-15 + -4) / 2.0, 1e-9);
  EXPECT_NEAR(*u[Effect::kDistanceSlope].value, (52 - 3740.0 / 230) / 2, 1e-9);
  EXPECT_NEAR(*u[Effect::kSnarcTrial].value, 7.461538461538, 1e-9);
  EXPECT_FALSE(u[Effect::kSnarcSlope].value);  // linear has one dRT point: no slope
}

// The both-task snarc_trial is fitted whenever each hand's slope is estimable within the
// tasks, though a task x hand cell has one answer (its intercept takes it) or none.
// Smaller task: NFER (1,400) (2,420) (3,450), XFER only (4,500); larger task: NFER
// (6,500) (7,520), XFER (8,480) (9,470) (6,510). NFER pooled: Sxx 2 + 0.5, Sxy 50 + 10,
// slope 24; XFER: the larger task's alone, Sxx 14/3, Sxy -190/3, slope -95/7; as R's
// lm(rt ~ task * hand + hand:digit) gives: -95/7 - 24.
TEST(SubjectUnit, BothTaskSnarcTrialNeedsOnlyEstimableSlopes) {
  StudyEffects s(expdata::Unit::kSubject);
  s.add(renamed(make_run("ONE1.EXP", facts::Task::kSmaller,
                         {{0, 1, 5, 1, 400, 'L'}, {0, 2, 6, 1, 420, 'L'}, {0, 3, 7, 1, 450, 'L'}, {0, 9, 4, 1, 500, 'R'}}),
                "S", facts::Task::kSmaller));
  s.add(renamed(make_run("ONE2.EXP", facts::Task::kLarger,
                         {{0, 6, 1, 1, 500, 'L'}, {0, 7, 2, 1, 520, 'L'}, {0, 3, 8, 1, 480, 'R'}, {0, 4, 9, 1, 470, 'R'},
                          {0, 2, 6, 1, 510, 'R'}}),
                "S", facts::Task::kLarger));
  s.finish();
  ASSERT_EQ(s.units(Scope::kBoth).size(), 1u);
  const UnitEffects& u = s.units(Scope::kBoth)[0];
  ASSERT_TRUE(u[Effect::kSnarcTrial].value);
  EXPECT_NEAR(*u[Effect::kSnarcTrial].value, -95.0 / 7 - 24, 1e-9);
}

// The per-digit SNARC of both tasks: one slope through each task's points with an
// intercept per task, as least squares on digit and a task indicator gives it.
TEST(SubjectUnit, CombinedPerDigitSnarcHasAnInterceptPerTask) {
  std::mt19937 rng(11);
  expdata::Run sm = generated(rng, 0), la = generated(rng, 1);
  sm.subject = la.subject = "U";
  StudyEffects s(expdata::Unit::kSubject);
  s.add(sm);
  s.add(la);
  s.finish();
  ASSERT_EQ(s.units(Scope::kBoth).size(), 1u);
  const UnitEffects& u = s.units(Scope::kBoth)[0];
  std::vector<double> digit, task, drt;
  for (Scope sc : {Scope::kSmaller, Scope::kLarger}) {
    for (int d = 1; d <= 9; ++d) {
      if (!s.units(sc)[0].drt[d]) continue;
      digit.push_back(d);
      task.push_back(sc == Scope::kLarger);
      drt.push_back(*s.units(sc)[0].drt[d]);
    }
  }
  auto plane = expdata::stats::ols2(digit, task, drt);
  ASSERT_TRUE(plane && u[Effect::kSnarcSlope].value);
  EXPECT_NEAR(*u[Effect::kSnarcSlope].value, plane->b1, 1e-9);
  // Not the plain slope of the pooled points, which the task's offset tilts.
  auto plain = expdata::stats::ols(digit, drt);
  EXPECT_GT(std::fabs(plain->slope - plane->b1), 1e-6);
}

// --- A generated study against a second computation -------------------------------

struct Sums {  // raw sums for the normal equations
  double n = 0, x = 0, z = 0, y = 0, xx = 0, zz = 0, xz = 0, xy = 0, zy = 0;
  void add(double xi, double zi, double yi) {
    n += 1, x += xi, z += zi, y += yi, xx += xi * xi, zz += zi * zi, xz += xi * zi, xy += xi * yi,
        zy += zi * yi;
  }
  double slope() const { return (n * xy - x * y) / (n * xx - x * x); }
};

double det3(const double m[3][3]) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The size model by Cramer's rule on [n Sx Sz; Sx Sxx Sxz; Sz Sxz Szz] b = [Sy Sxy Szy].
void size_model(const Sums& s, double* bx, double* bz) {
  double a[3][3] = {{s.n, s.x, s.z}, {s.x, s.xx, s.xz}, {s.z, s.xz, s.zz}};
  double rhs[3] = {s.y, s.xy, s.zy};
  double d = det3(a);
  double out[3];
  for (int k = 0; k < 3; ++k) {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = j == k ? rhs[i] : a[i][j];
    out[k] = det3(m) / d;
  }
  *bx = out[1];
  *bz = out[2];
}

struct Independent {
  double v[expdata::kEffectCount];
};

Independent independent(const expdata::Run& run) {
  Sums all;
  double right_sum = 0, left_sum = 0, right_n = 0, left_n = 0;
  std::map<int, std::vector<int>> by_hand[2];  // [0] 'L', [1] 'R': RTs by target digit
  for (const expdata::Trial& t : run.trials) {
    if (t.flag != 1 || t.rt_ms < 100 || t.rt_ms > 3000) continue;
    double d = std::abs(t.left - t.right), s = std::min(t.left, t.right);
    all.add(d, s, t.rt_ms);
    (t.left > t.right ? right_sum : left_sum) += t.rt_ms;
    (t.left > t.right ? right_n : left_n) += 1;
    int target = run.task == facts::Task::kSmaller ? std::min(t.left, t.right) : std::max(t.left, t.right);
    if (t.hand == 'L') by_hand[0][target].push_back(t.rt_ms);
    if (t.hand == 'R') by_hand[1][target].push_back(t.rt_ms);
  }
  Independent r;
  r.v[0] = all.slope();
  size_model(all, &r.v[1], &r.v[2]);
  Sums snarc;
  for (auto& [digit, rts] : by_hand[1]) {
    if (!by_hand[0].count(digit)) continue;
    auto mean = [](const std::vector<int>& v) {
      double s = 0;
      for (int x : v) s += x;
      return s / v.size();
    };
    snarc.add(digit, 0, mean(rts) - mean(by_hand[0][digit]));
  }
  r.v[3] = snarc.slope();
  r.v[4] = right_sum / right_n - left_sum / left_n;  // the layout difference
  return r;
}

TEST(GeneratedStudy, AgreesWithASecondComputation) {
  std::mt19937 rng(1996);
  StudyEffects s(expdata::Unit::kRun);
  std::vector<Independent> expect;  // of the smaller task's runs
  for (int i = 0; i < 80; ++i) {
    expdata::Run run = generated(rng, i);
    s.add(run);
    if (run.task == facts::Task::kSmaller) expect.push_back(independent(run));
  }
  s.finish();
  const auto& units = s.units(Scope::kSmaller);
  ASSERT_EQ(units.size(), expect.size());
  const Effect checked[] = {Effect::kDistanceSlope, Effect::kSizeDistance, Effect::kSizeSmaller, Effect::kSnarcSlope};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    double sum = 0, sumsq = 0;
    for (size_t i = 0; i < units.size(); ++i) {
      std::optional<double> got = k < 4 ? units[i][checked[k]].value : units[i].layout;
      ASSERT_TRUE(got);
      EXPECT_NEAR(*got, expect[i].v[k], 1e-7 * (1 + std::fabs(expect[i].v[k])));
      sum += expect[i].v[k];
      sumsq += expect[i].v[k] * expect[i].v[k];
    }
    if (k == 4) break;
    // Across runs by the one-pass formula, p = I_{df/(df+t^2)}(df/2, 1/2).
    double n = static_cast<double>(units.size());
    double mean = sum / n, sd = std::sqrt((sumsq - n * mean * mean) / (n - 1));
    double t = mean / (sd / std::sqrt(n));
    double df = n - 1;
    double p = boost::math::ibeta(df / 2, 0.5, df / (df + t * t));
    auto m = expdata::summarize(s, Scope::kSmaller, checked[k]);
    EXPECT_EQ(m.s.n, 40);
    EXPECT_EQ(m.s.df, 39);
    EXPECT_NEAR(*m.s.mean, mean, 1e-7 * (1 + std::fabs(mean)));
    EXPECT_NEAR(*m.s.sd, sd, 1e-6 * sd);
    EXPECT_NEAR(*m.s.t, t, 1e-6 * (1 + std::fabs(t)));
    EXPECT_NEAR(*m.s.p, p, 1e-6 * p + 1e-300);
  }
  // The generating model's signs come through: RT falls with distance, rises with the
  // smaller digit; the layout against the number line costs time.
  EXPECT_LT(*expdata::summarize(s, Scope::kSmaller, Effect::kDistanceSlope).s.mean, 0);
  EXPECT_GT(*expdata::summarize(s, Scope::kLarger, Effect::kSizeSmaller).s.mean, 0);
}

}  // namespace
