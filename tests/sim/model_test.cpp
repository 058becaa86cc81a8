// The response model on its own: its means and shares over many draws.
#include "sim/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pc98/keys.hpp"

namespace {

using facts::Task;

// The 72 ordered pairs of distinct digits, as the experiment shows them.
struct Pair {
  int left, right;
};
std::vector<Pair> pairs() {
  std::vector<Pair> out;
  facts::for_each_pair([&](int l, int r) { out.push_back({l, r}); });
  return out;
}

// Slope and intercept of the least-squares line of y on x.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
  double mx = 0, my = 0;
  for (size_t i = 0; i < x.size(); ++i) mx += x[i] / x.size(), my += y[i] / y.size();
  double sxy = 0, sxx = 0;
  for (size_t i = 0; i < x.size(); ++i) sxy += (x[i] - mx) * (y[i] - my), sxx += (x[i] - mx) * (x[i] - mx);
  return sxy / sxx;
}

// The effects as kit/task_facts.hpp defines them, of the model's mean times (one
// correct answer per pair, no noise): what the analysis would estimate.
struct Effects {
  double mean, distance_slope, size_smaller, snarc_slope, congruity, hand;
};
Effects effects_of_means(const sim::ResponseModel& m, Task task) {
  Effects e{};
  std::vector<double> d, s, rt;
  double right_sum = 0, left_sum = 0, xfer_sum = 0, nfer_sum = 0;
  double by_hand[10][2] = {};
  int n_hand[10][2] = {};
  for (const Pair& p : pairs()) {
    const double t = m.mean_rt(task, p.left, p.right);
    d.push_back(facts::distance(p.left, p.right));
    s.push_back(facts::smaller_digit(p.left, p.right));
    rt.push_back(t);
    e.mean += t / 72;
    (facts::smaller_on_right(p.left, p.right) ? right_sum : left_sum) += t / 36;
    const int hand = facts::target_side(task, p.left, p.right) == facts::Side::kRight;
    (hand ? xfer_sum : nfer_sum) += t / 36;
    by_hand[facts::target_digit(task, p.left, p.right)][hand] += t;
    ++n_hand[facts::target_digit(task, p.left, p.right)][hand];
  }
  e.distance_slope = slope(d, rt);
  e.congruity = right_sum - left_sum;
  e.hand = xfer_sum - nfer_sum;
  // Size: the coefficient of the smaller digit beside distance, by partialling distance out.
  std::vector<double> s_resid(s.size()), rt_resid(rt.size());
  const double bs = slope(d, s), brt = slope(d, rt);
  for (size_t i = 0; i < s.size(); ++i) s_resid[i] = s[i] - bs * d[i], rt_resid[i] = rt[i] - brt * d[i];
  e.size_smaller = slope(s_resid, rt_resid);
  std::vector<double> digit, drt;
  for (int k = 1; k <= 9; ++k) {
    if (n_hand[k][0] == 0 || n_hand[k][1] == 0) continue;
    digit.push_back(k);
    drt.push_back(by_hand[k][1] / n_hand[k][1] - by_hand[k][0] / n_hand[k][0]);
  }
  e.snarc_slope = slope(digit, drt);
  return e;
}

// Every effect alone and all together: each parameter is what its estimator measures,
// whatever the others are, in both tasks. Within a task the hand and the side of the
// smaller digit coincide, so congruity and hand are measured per task as their sum or
// difference, and apart as the means over the two tasks.
struct EffectCase {
  double distance, size, snarc, congruity, hand;
};
class ModelEffects : public testing::TestWithParam<EffectCase> {};

TEST_P(ModelEffects, EachParameterIsItsEstimate) {
  const EffectCase c = GetParam();
  sim::ModelParams p;
  p.distance_effect_ms = c.distance;
  p.size_effect_ms = c.size;
  p.snarc_ms = c.snarc;
  p.congruity_ms = c.congruity;
  p.hand_effect_ms = c.hand;
  const sim::ResponseModel m(p, 1);
  const Effects smaller = effects_of_means(m, Task::kSmaller);
  const Effects larger = effects_of_means(m, Task::kLarger);
  for (const Effects& e : {smaller, larger}) {
    EXPECT_NEAR(e.mean, p.rt_mean_ms, 1e-9);
    EXPECT_NEAR(e.distance_slope, -c.distance, 1e-9);
    EXPECT_NEAR(e.size_smaller, c.size, 1e-9);
    EXPECT_NEAR(e.snarc_slope, c.snarc, 1e-9);
  }
  // XFER minus NFER: minus the hand effect, shifted by congruity with the task's sign.
  EXPECT_NEAR(smaller.hand, -c.hand + c.congruity, 1e-9);
  EXPECT_NEAR(larger.hand, -c.hand - c.congruity, 1e-9);
  EXPECT_NEAR(smaller.congruity, c.congruity - c.hand, 1e-9);
  EXPECT_NEAR(larger.congruity, c.congruity + c.hand, 1e-9);
  EXPECT_NEAR((smaller.hand + larger.hand) / 2, -c.hand, 1e-9);
  EXPECT_NEAR((smaller.congruity + larger.congruity) / 2, c.congruity, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelEffects,
                         testing::Values(EffectCase{20, 0, 0, 0, 0}, EffectCase{0, 10, 0, 0, 0},
                                         EffectCase{0, 0, -5, 0, 0}, EffectCase{0, 0, 0, 15, 0},
                                         EffectCase{0, 0, 0, 0, 12}, EffectCase{0, 0, 0, 0, -9},
                                         EffectCase{0, 0, 0, 15, 12}, EffectCase{20, 10, -5, 15, 0},
                                         EffectCase{20, 10, -5, 15, 25}, EffectCase{-7, -3, 8, -12, -4}));

TEST(ResponseModel, ErrorChanceMeanIsTheErrorRate) {
  sim::ModelParams p;
  sim::ResponseModel m(p, 1);
  double mean = 0;
  for (const Pair& q : pairs()) mean += m.wrong_key_chance(facts::distance(q.left, q.right)) / 72;
  EXPECT_NEAR(mean, p.error_rate, 1e-9);
  EXPECT_GT(m.wrong_key_chance(1), m.wrong_key_chance(8));
}

// A subject's parameters: the study's with no spread; with a spread, each drawn around
// the study's value with its own SD, the same for the same seed.
TEST(DrawSubject, SpreadsAroundTheStudysValues) {
  sim::ModelParams study;
  study.snarc_ms = -5;
  study.congruity_ms = 15;
  const sim::ModelParams same = sim::draw_subject(study, {}, 9);
  EXPECT_EQ(same.rt_mean_ms, study.rt_mean_ms);
  EXPECT_EQ(same.snarc_ms, study.snarc_ms);
  sim::SubjectSpread sd{50, 4, 3, 2, 6, 5};
  const int n = 4000;
  double sum[6] = {}, sq[6] = {};
  for (int i = 0; i < n; ++i) {
    const sim::ModelParams q = sim::draw_subject(study, sd, static_cast<uint32_t>(i));
    const double v[6] = {q.rt_mean_ms - study.rt_mean_ms, q.distance_effect_ms - study.distance_effect_ms,
                         q.size_effect_ms - study.size_effect_ms, q.snarc_ms - study.snarc_ms,
                         q.congruity_ms - study.congruity_ms, q.hand_effect_ms - study.hand_effect_ms};
    for (int k = 0; k < 6; ++k) sum[k] += v[k], sq[k] += v[k] * v[k];
  }
  const double want[6] = {50, 4, 3, 2, 6, 5};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(sum[k] / n, 0, 5 * want[k] / std::sqrt(n));  // 5 standard errors
    EXPECT_NEAR(std::sqrt(sq[k] / n), want[k], 0.05 * want[k]);
  }
  EXPECT_EQ(sim::draw_subject(study, sd, 3).snarc_ms, sim::draw_subject(study, sd, 3).snarc_ms);
  EXPECT_NE(sim::draw_subject(study, sd, 3).snarc_ms, sim::draw_subject(study, sd, 4).snarc_ms);
}

TEST(ResponseModel, OutcomesComeInTheirSharesWithTheirTimes) {
  sim::ModelParams p;
  p.error_rate = 0.1;
  p.fast_share = 0.05;
  p.slow_share = 0.04;
  p.other_key_share = 0.03;
  p.distance_effect_ms = 0;
  sim::ResponseModel m(p, 7);
  const int n = 40000;
  int count[5] = {};
  double rt_sum = 0;
  int correct = 0;
  for (int i = 0; i < n; ++i) {
    const int left = 1 + i % 9, right = 1 + (i / 9 + left) % 9;
    if (left == right) continue;
    const sim::Response r = m.respond(Task::kLarger, left, right);
    const sim::Outcome o = r.outcome;
    ++count[static_cast<int>(o)];
    switch (o) {
      case sim::Outcome::kTooFast: EXPECT_LT(r.rt_ms, 100); break;
      case sim::Outcome::kTooSlow: EXPECT_GT(r.rt_ms, 3000); break;
      case sim::Outcome::kOtherKey: EXPECT_EQ(r.key_word, pc98::keys::kSpace); break;
      case sim::Outcome::kWrongKey: EXPECT_EQ(r.key_word, left > right ? pc98::keys::kXfer : pc98::keys::kNfer); break;
      case sim::Outcome::kCorrect:
        EXPECT_EQ(r.key_word, left > right ? pc98::keys::kNfer : pc98::keys::kXfer);
        EXPECT_GE(r.rt_ms, 100);
        EXPECT_LE(r.rt_ms, 3000);
        rt_sum += r.rt_ms;
        ++correct;
        break;
    }
  }
  int total = 0;
  for (int c : count) total += c;
  auto share = [&](sim::Outcome o) { return count[static_cast<int>(o)] / double(total); };
  EXPECT_NEAR(share(sim::Outcome::kTooFast), 0.05, 0.01);
  EXPECT_NEAR(share(sim::Outcome::kTooSlow), 0.04, 0.01);
  EXPECT_NEAR(share(sim::Outcome::kOtherKey), 0.03, 0.01);
  EXPECT_NEAR(rt_sum / correct, p.rt_mean_ms, 10);
}

// The hand effect reaches the drawn answers: the correct answers' XFER-minus-NFER mean
// is minus the hand effect in each task (no congruity), and it leaves the rest alone.
TEST(ResponseModel, CorrectAnswersWithXferAreFasterByTheHandEffect) {
  for (const double hand : {30.0, -20.0}) {
    sim::ModelParams p;
    p.hand_effect_ms = hand;
    p.error_rate = p.fast_share = p.slow_share = p.other_key_share = 0;
    for (Task task : {Task::kSmaller, Task::kLarger}) {
      SCOPED_TRACE(hand);
      sim::ResponseModel m(p, 11);
      double sum[2] = {}, all = 0;
      int n[2] = {};
      for (int k = 0; k < 500; ++k) {
        for (const Pair& q : pairs()) {
          const sim::Response r = m.respond(task, q.left, q.right);
          ASSERT_EQ(r.outcome, sim::Outcome::kCorrect);
          const int xfer = r.key_word == pc98::keys::kXfer;
          sum[xfer] += r.rt_ms;
          ++n[xfer];
          all += r.rt_ms;
        }
      }
      ASSERT_EQ(n[0], n[1]);
      // 36,000 answers a side, SD about 130 ms: the standard error of the difference is under 1 ms.
      EXPECT_NEAR(sum[1] / n[1] - sum[0] / n[0], -hand, 4);
      EXPECT_NEAR(all / (n[0] + n[1]), p.rt_mean_ms, 3);
    }
  }
}

TEST(ResponseModel, ParametersThatCouldNotEndARunAreRefused) {
  std::string error;
  EXPECT_TRUE(sim::check_params(sim::ModelParams{}, &error));
  sim::ModelParams p;
  p.error_rate = 0.5;
  p.slow_share = 0.31;
  EXPECT_FALSE(sim::check_params(p, &error));
  EXPECT_NE(error.find("0.8"), std::string::npos);
  for (const double hand : {200.5, -201.0}) {
    sim::ModelParams q;
    q.hand_effect_ms = hand;
    EXPECT_FALSE(sim::check_params(q, &error)) << hand;
    EXPECT_NE(error.find("hand"), std::string::npos);
  }
  sim::SubjectSpread sd;
  sd.hand_effect_ms = 1001;
  EXPECT_FALSE(sim::check_spread(sd, &error));
}

}  // namespace
