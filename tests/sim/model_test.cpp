// The response model on its own: its means and shares over many draws.
#include "sim/model.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The 72 ordered pairs of distinct digits by distance: d occurs 2 * (9 - d) times.
template <typename F>
double mean_over_pairs(F f) {
  double sum = 0;
  for (int d = 1; d <= 8; ++d) sum += 2 * (9 - d) * f(d);
  return sum / 72;
}

TEST(ResponseModel, MeansOverThePairsAreTheParameters) {
  sim::ModelParams p;
  sim::ResponseModel m(p, 1);
  EXPECT_NEAR(mean_over_pairs([&](int d) { return m.mean_rt(d); }), p.rt_mean_ms, 1e-9);
  EXPECT_NEAR(mean_over_pairs([&](int d) { return m.wrong_key_chance(d); }), p.error_rate, 1e-9);
  EXPECT_GT(m.mean_rt(1), m.mean_rt(8));
  EXPECT_GT(m.wrong_key_chance(1), m.wrong_key_chance(8));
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
    const sim::Response r = m.respond(left, right, left > right);
    const sim::Outcome o = r.outcome;
    ++count[static_cast<int>(o)];
    switch (o) {
      case sim::Outcome::kTooFast: EXPECT_LT(r.rt_ms, 100); break;
      case sim::Outcome::kTooSlow: EXPECT_GT(r.rt_ms, 3000); break;
      case sim::Outcome::kOtherKey: EXPECT_EQ(r.key_word, sim::kSpaceWord); break;
      case sim::Outcome::kWrongKey: EXPECT_EQ(r.key_word, left > right ? sim::kXferWord : sim::kNferWord); break;
      case sim::Outcome::kCorrect:
        EXPECT_EQ(r.key_word, left > right ? sim::kNferWord : sim::kXferWord);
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

TEST(ResponseModel, ParametersThatCouldNotEndARunAreRefused) {
  std::string error;
  EXPECT_TRUE(sim::check_params(sim::ModelParams{}, &error));
  sim::ModelParams p;
  p.error_rate = 0.5;
  p.slow_share = 0.31;
  EXPECT_FALSE(sim::check_params(p, &error));
  EXPECT_NE(error.find("0.8"), std::string::npos);
}

}  // namespace
