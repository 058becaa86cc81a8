// The statistics of `expdata effects`: least squares with one or two regressors, and
// the across-subject summary of an estimate (mean, SD, SE, one-sample t against 0 and
// its two-sided p from Boost.Math's Student's t). What a sample cannot give is empty.
#pragma once
#include <optional>
#include <span>

namespace expdata::stats {

struct Line {
  double intercept = 0;
  double slope = 0;
};

struct Plane {
  double intercept = 0;
  double b1 = 0;  // coefficient of the first regressor
  double b2 = 0;  // of the second
};

// OLS of y on x (centred sums). Empty when fewer than 2 points or x is constant.
// REQUIRES: x.size() == y.size().
std::optional<Line> ols(std::span<const double> x, std::span<const double> y);

// OLS of y on x1 and x2 together. Empty when fewer than 3 points or the regressors are
// collinear (or one is constant). REQUIRES: equal sizes.
std::optional<Plane> ols2(std::span<const double> x1, std::span<const double> x2,
                          std::span<const double> y);

struct Summary {
  int n = 0;
  std::optional<double> mean;  // n >= 1
  std::optional<double> sd;    // n - 1 in the denominator; n >= 2
  std::optional<double> se;    // sd / sqrt(n)
  std::optional<double> t;     // mean / se, against 0; n >= 2 and sd > 0
  int df = 0;                  // n - 1 (0 when n < 2)
  std::optional<double> p;     // two-sided, Student's t with df degrees of freedom
};

// The summary of one estimate over subject-runs.
Summary summarize(std::span<const double> values);

// Two-sided p of a t statistic with df degrees of freedom. REQUIRES: df >= 1.
double two_sided_p(double t, int df);

}  // namespace expdata::stats
