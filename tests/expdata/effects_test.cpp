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
using expdata::RunEffects;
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
    // Congruity: right (440, 470, 500) mean 470, left (440, 470, 480, 550) mean 485: -15.
    {"linear", linear, {52, 30, 10, kNA, -15}, {7, 7, 7, 4, 7}},
    // hands: (d, rt) (5,500) (5,540) (4,520) (4,520) (3,530) (1,560) (1,530) (1,600) (5,450):
    // Sx 29, Sxx 119, Sy 4750, Sxy 14890; slope (9*14890 - 29*4750) / (9*119 - 841)
    // = -3740 / 230. Size, by the normal equations [9 29 22; 29 119 72; 22 72 78] b =
    // [4750 14890 11710] (Cramer): b_d = -4579/278, b_s = 1345/278.
    // SNARC: dRT(8) = 540 - 500 = 40, dRT(5) = (520+530)/2 - 520 = 5, dRT(2) = 530 - 560
    // = -30; digit 7 has NFER only. Points (2,-30) (5,5) (8,40): Sxx 18, Sxy 210, slope
    // 35/3; n = 2 + 3 + 2. Congruity: right (500, 520, 560, 600, 450) mean 526, left
    // (540, 520, 530, 530) mean 530: -4.
    {"hands", hands, {-3740.0 / 230, -4579.0 / 278, 1345.0 / 278, 35.0 / 3, -4}, {9, 9, 9, 7, 9}},
    // flat: one distance (no slope, no size model), no task (no target), one layout.
    {"flat", flat, {kNA, kNA, kNA, kNA, kNA}, {3, 3, 3, 0, 3}},
};

class RunByHand : public testing::TestWithParam<RunCase> {};

TEST_P(RunByHand, EstimatesAndTheirTrials) {
  const RunCase& c = GetParam();
  RunEffects r = expdata::estimate_run(c.make());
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
  RunEffects r = expdata::estimate_run(linear());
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
  RunEffects r = expdata::estimate_run(hands());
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
  expdata::estimate_run(hands(), &h);
  // NFER 500 520 560 600 -> bins 8 8 9 10; XFER 540 520 530 530 -> bin 8; 'X' in neither.
  EXPECT_EQ(h.nfer[8], 2);
  EXPECT_EQ(h.nfer[9], 1);
  EXPECT_EQ(h.nfer[10], 1);
  EXPECT_EQ(h.xfer[8], 4);
  int64_t total = 0;
  for (int b = 0; b < expdata::kRtBins; ++b) total += h.nfer[b] + h.xfer[b];
  EXPECT_EQ(total, 8);
}

TEST(StudySummary, RunsWithoutAnEstimateAreLeftOut) {
  StudyEffects s;
  s.add(linear());
  s.add(hands());
  s.add(flat());
  // distance_slope from linear and hands only: a = 52, b = -3740/230; with two values
  // mean (a+b)/2, SE |a-b|/2, t = (a+b)/(a-b), 1 df: p = 1 - (2/pi) atan|t|.
  double a = 52, b = -3740.0 / 230;
  auto m = expdata::summarize(s, Effect::kDistanceSlope);
  EXPECT_EQ(m.n, 2);
  EXPECT_NEAR(*m.mean, (a + b) / 2, 1e-9);
  EXPECT_NEAR(*m.se, (a - b) / 2, 1e-9);
  EXPECT_NEAR(*m.t, (a + b) / (a - b), 1e-12);
  EXPECT_NEAR(*m.p, 1 - 2 / std::acos(-1.0) * std::atan((a + b) / (a - b)), 1e-12);
  // snarc_slope from hands only: a mean without spread.
  auto snarc = expdata::summarize(s, Effect::kSnarcSlope);
  EXPECT_EQ(snarc.n, 1);
  EXPECT_NEAR(*snarc.mean, 35.0 / 3, 1e-9);
  EXPECT_FALSE(snarc.t);
  // RT at distance 1: linear 440, hands (560+530+600)/3, flat 520.
  auto rt1 = expdata::summarize_rt(s, 1);
  EXPECT_EQ(rt1.n, 3);
  EXPECT_NEAR(*rt1.mean, (440 + 1690.0 / 3 + 520) / 3, 1e-9);
  // Error rate at distance 4: linear 1 (both lines errors), hands 0; flat has none there.
  auto e4 = expdata::summarize_error(s, 4);
  EXPECT_EQ(e4.n, 2);
  EXPECT_DOUBLE_EQ(*e4.mean, 0.5);
  EXPECT_DOUBLE_EQ(*e4.se, 0.5);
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
  r.v[4] = right_sum / right_n - left_sum / left_n;
  return r;
}

TEST(GeneratedStudy, AgreesWithASecondComputation) {
  std::mt19937 rng(1996);
  StudyEffects s;
  std::vector<Independent> expect;
  for (int i = 0; i < 40; ++i) {
    expdata::Run run = generated(rng, i);
    s.add(run);
    expect.push_back(independent(run));
  }
  for (int k = 0; k < expdata::kEffectCount; ++k) {
    Effect e = expdata::kEffects[k];
    SCOPED_TRACE(expdata::effect_name(e));
    double sum = 0, sumsq = 0;
    for (size_t i = 0; i < s.runs.size(); ++i) {
      ASSERT_TRUE(s.runs[i][e].value);
      EXPECT_NEAR(*s.runs[i][e].value, expect[i].v[k], 1e-7 * (1 + std::fabs(expect[i].v[k])));
      sum += expect[i].v[k];
      sumsq += expect[i].v[k] * expect[i].v[k];
    }
    // Across runs by the one-pass formula, p = I_{df/(df+t^2)}(df/2, 1/2).
    double n = static_cast<double>(s.runs.size());
    double mean = sum / n, sd = std::sqrt((sumsq - n * mean * mean) / (n - 1));
    double t = mean / (sd / std::sqrt(n));
    double df = n - 1;
    double p = boost::math::ibeta(df / 2, 0.5, df / (df + t * t));
    auto m = expdata::summarize(s, e);
    EXPECT_EQ(m.n, 40);
    EXPECT_EQ(m.df, 39);
    EXPECT_NEAR(*m.mean, mean, 1e-7 * (1 + std::fabs(mean)));
    EXPECT_NEAR(*m.sd, sd, 1e-6 * sd);
    EXPECT_NEAR(*m.t, t, 1e-6 * (1 + std::fabs(t)));
    EXPECT_NEAR(*m.p, p, 1e-6 * p + 1e-300);
  }
  // The generating model's signs come through: RT falls with distance, rises with the
  // smaller digit; the layout against the number line costs time.
  EXPECT_LT(*expdata::summarize(s, Effect::kDistanceSlope).mean, 0);
  EXPECT_GT(*expdata::summarize(s, Effect::kSizeSmaller).mean, 0);
  EXPECT_GT(*expdata::summarize(s, Effect::kCongruity).mean, 0);
}

}  // namespace
