// Least squares and the across-subject summary against values worked by hand.
#include "expdata/stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using expdata::stats::ols;
using expdata::stats::ols2;
using expdata::stats::summarize;

TEST(Ols, OneRegressorByHand) {
  // x 1,2,3; y 2,4,7: mean x 2, mean y 13/3, Sxx 2, Sxy = (-1)(2-13/3) + (1)(7-13/3) = 5,
  // slope 5/2, intercept 13/3 - 2 * 5/2 = -2/3.
  std::vector<double> x = {1, 2, 3}, y = {2, 4, 7};
  auto line = ols(x, y);
  ASSERT_TRUE(line);
  EXPECT_DOUBLE_EQ(line->slope, 2.5);
  EXPECT_NEAR(line->intercept, -2.0 / 3, 1e-12);
}

TEST(Ols, NoSlopeWithoutSpreadInX) {
  std::vector<double> one = {4}, y1 = {500};
  EXPECT_FALSE(ols(one, y1));
  std::vector<double> same = {3, 3, 3}, y3 = {500, 510, 530};
  EXPECT_FALSE(ols(same, y3));
}

TEST(Ols, TwoRegressorsRecoverAnExactPlane) {
  // y = 10 + 2 x1 + 3 x2 at (1,1) (2,1) (1,2) (3,5): 15, 17, 18, 31.
  std::vector<double> x1 = {1, 2, 1, 3}, x2 = {1, 1, 2, 5}, y = {15, 17, 18, 31};
  auto p = ols2(x1, x2, y);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->intercept, 10, 1e-9);
  EXPECT_NEAR(p->b1, 2, 1e-12);
  EXPECT_NEAR(p->b2, 3, 1e-12);
}

TEST(Ols, TwoRegressorsCollinearOrTooFewAreEmpty) {
  std::vector<double> x1 = {1, 2, 3, 4}, twice = {2, 4, 6, 8}, y = {5, 6, 8, 9};
  EXPECT_FALSE(ols2(x1, twice, y));
  std::vector<double> constant = {7, 7, 7, 7};
  EXPECT_FALSE(ols2(x1, constant, y));
  std::vector<double> a = {1, 2}, b = {2, 1}, c = {3, 4};
  EXPECT_FALSE(ols2(a, b, c));
}

// Samples whose p has a closed form: with 1 df the t distribution is Cauchy,
// p = 1 - (2/pi) atan|t|; with 2 df, p = 1 - |t| / sqrt(2 + t^2).
struct SummaryCase {
  const char* name;
  std::vector<double> values;
  double mean, sd, t;
  int df;
  double p;
};

const double kPi = std::acos(-1.0);
const SummaryCase kSummaryCases[] = {
    // {1, 3}: mean 2, SD sqrt(2), SE 1, t 2, p = 1 - (2/pi) atan 2.
    {"two_values", {1, 3}, 2, std::sqrt(2.0), 2, 1, 1 - 2 / kPi * std::atan(2.0)},
    // {1, 2, 6}: mean 3, squares 4 + 1 + 9 = 14, SD sqrt 7, SE sqrt(7/3), t^2 = 27/7,
    // p = 1 - sqrt((27/7) / (41/7)) = 1 - sqrt(27/41).
    {"three_values", {1, 2, 6}, 3, std::sqrt(7.0), 3 / std::sqrt(7.0 / 3), 2, 1 - std::sqrt(27.0 / 41)},
    // {-4, -2}: mean -3, SD sqrt 2, SE 1, t -3, p = 1 - (2/pi) atan 3.
    {"negative", {-4, -2}, -3, std::sqrt(2.0), -3, 1, 1 - 2 / kPi * std::atan(3.0)},
};

class SummaryByHand : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryByHand, MatchesTheClosedForm) {
  const SummaryCase& c = GetParam();
  auto s = summarize(c.values);
  EXPECT_EQ(s.n, static_cast<int>(c.values.size()));
  ASSERT_TRUE(s.mean && s.sd && s.se && s.t && s.p);
  EXPECT_NEAR(*s.mean, c.mean, 1e-12);
  EXPECT_NEAR(*s.sd, c.sd, 1e-12);
  EXPECT_NEAR(*s.se, c.sd / std::sqrt(static_cast<double>(s.n)), 1e-12);
  EXPECT_NEAR(*s.t, c.t, 1e-12);
  EXPECT_EQ(s.df, c.df);
  EXPECT_NEAR(*s.p, c.p, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Stats, SummaryByHand, testing::ValuesIn(kSummaryCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Summary, WhatASmallOrFlatSampleCannotGiveIsEmpty) {
  auto none = summarize(std::vector<double>{});
  EXPECT_EQ(none.n, 0);
  EXPECT_FALSE(none.mean);
  auto one = summarize(std::vector<double>{12.5});
  EXPECT_EQ(one.n, 1);
  EXPECT_EQ(one.mean, 12.5);
  EXPECT_FALSE(one.sd);
  EXPECT_FALSE(one.t);
  EXPECT_FALSE(one.p);
  auto flat = summarize(std::vector<double>{4, 4, 4});
  EXPECT_EQ(flat.sd, 0.0);
  EXPECT_FALSE(flat.t);
  EXPECT_FALSE(flat.p);
}

// R: t.test(c(1, 2, 3, 4, 10)) gives t 2.5298221281, p 0.0646768940, 95% CI
// -0.3899451654 .. 8.3899451654; mean / sd(x) = 1.1313708499.
TEST(Summary, ConfidenceIntervalAndEffectSizeAsRGivesThem) {
  auto s = summarize(std::vector<double>{1, 2, 3, 4, 10});
  EXPECT_NEAR(*s.t, 2.5298221281, 1e-9);
  EXPECT_NEAR(*s.p, 0.0646768940, 1e-9);
  EXPECT_NEAR(*s.ci_low, -0.3899451654, 1e-9);
  EXPECT_NEAR(*s.ci_high, 8.3899451654, 1e-9);
  EXPECT_NEAR(*s.dz, 1.1313708499, 1e-9);
  auto one = summarize(std::vector<double>{3});
  EXPECT_FALSE(one.ci_low || one.ci_high || one.dz);
  auto flat = summarize(std::vector<double>{4, 4, 4});
  EXPECT_EQ(flat.ci_low, 4.0);  // no spread: the interval is the mean
  EXPECT_FALSE(flat.dz);
}

// The fits from running sums agree with the fits from the points.
TEST(Ols, SumsGiveTheSameFitsAsThePoints) {
  std::vector<double> x1 = {1, 2, 1, 3, 4, 2}, x2 = {1, 1, 2, 5, 3, 7}, y = {15, 17.5, 18, 31, 29, 40};
  expdata::stats::Sums2 s2;
  expdata::stats::Sums1 s1;
  for (size_t i = 0; i < y.size(); ++i) {
    s2.add(x1[i], x2[i], y[i]);
    s1.add(x1[i], y[i]);
  }
  auto a = ols2(x1, x2, y), b = ols2(s2);
  ASSERT_TRUE(a && b);
  EXPECT_NEAR(a->intercept, b->intercept, 1e-9);
  EXPECT_NEAR(a->b1, b->b1, 1e-9);
  EXPECT_NEAR(a->b2, b->b2, 1e-9);
  auto l = ols(x1, y), m = ols(s1), n = ols(s2);
  ASSERT_TRUE(l && m && n);
  EXPECT_NEAR(l->slope, m->slope, 1e-9);
  EXPECT_NEAR(l->slope, n->slope, 1e-9);
  EXPECT_NEAR(l->intercept, m->intercept, 1e-9);
  expdata::stats::Sums1 flat;
  for (double v : {500.0, 510.0, 530.0}) flat.add(3, v);
  EXPECT_FALSE(ols(flat));
  expdata::stats::Sums2 collinear;
  for (double v : {1.0, 2.0, 3.0, 4.0}) collinear.add(v, 2 * v, v * v);
  EXPECT_FALSE(ols2(collinear));
}

}  // namespace
