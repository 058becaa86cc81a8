// The statistics of `expdata effects`: least squares with one or two regressors (from the
// points, or from running sums of them), and the across-unit summary of an estimate
// (mean, SD, SE, one-sample t against 0, its two-sided p and 95% confidence interval from
// Boost.Math's Student's t, Cohen's d_z). What a sample cannot give is empty.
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

// Running sums of (x, y) points, for a line fitted without keeping the points.
struct Sums1 {
  double n = 0, x = 0, y = 0, xx = 0, xy = 0;
  void add(double xi, double yi) {
    n += 1, x += xi, y += yi, xx += xi * xi, xy += xi * yi;
  }
  void add(const Sums1& o) { n += o.n, x += o.x, y += o.y, xx += o.xx, xy += o.xy; }
  double sxx() const { return n > 0 ? xx - x * x / n : 0; }  // centred
  double sxy() const { return n > 0 ? xy - x * y / n : 0; }
};
// The same, for (x1, x2, y).
struct Sums2 {
  double n = 0, x1 = 0, x2 = 0, y = 0, x11 = 0, x22 = 0, x12 = 0, x1y = 0, x2y = 0;
  void add(double a, double b, double yi) {
    n += 1, x1 += a, x2 += b, y += yi, x11 += a * a, x22 += b * b, x12 += a * b, x1y += a * yi, x2y += b * yi;
  }
  void add(const Sums2& o) {
    n += o.n, x1 += o.x1, x2 += o.x2, y += o.y, x11 += o.x11, x22 += o.x22, x12 += o.x12, x1y += o.x1y,
        x2y += o.x2y;
  }
};
// As ols() and ols2() on the summed points; ols(Sums2) fits y on x1 alone.
std::optional<Line> ols(const Sums1& s);
std::optional<Line> ols(const Sums2& s);
std::optional<Plane> ols2(const Sums2& s);

struct Summary {
  int n = 0;
  std::optional<double> mean;  // n >= 1
  std::optional<double> sd;    // n - 1 in the denominator; n >= 2
  std::optional<double> se;    // sd / sqrt(n)
  std::optional<double> t;     // mean / se, against 0; n >= 2 and sd > 0
  int df = 0;                  // n - 1 (0 when n < 2)
  std::optional<double> p;     // two-sided, Student's t with df degrees of freedom
  std::optional<double> ci_low, ci_high;  // 95%: mean -+ t(0.975, df) se; n >= 2
  std::optional<double> dz;    // Cohen's d_z: mean / sd; n >= 2 and sd > 0
};

// The summary of one estimate over subject-runs.
Summary summarize(std::span<const double> values);

// Two-sided p of a t statistic with df degrees of freedom. REQUIRES: df >= 1.
double two_sided_p(double t, int df);

}  // namespace expdata::stats
