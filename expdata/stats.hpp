// The statistics of `expdata effects`: least squares with one or two regressors (from the
// points, or from running sums of them), and the across-unit summary of an estimate
// (mean, SD, SE, one-sample t against 0, its two-sided p and 95% confidence interval from
// Boost.Math's Student's t, Cohen's d_z with its 95% interval from the noncentral t, the
// default JZS Bayes factor), Holm's adjustment of a family of p values, and Welch's test
// of two independent samples. What a sample cannot give is empty.
#pragma once
#include <optional>
#include <span>
#include <vector>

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
  // The 95% interval of d_z: the noncentrality parameters of Student's t with df degrees
  // of freedom whose 97.5% and 2.5% points are the observed t, over sqrt(n).
  std::optional<double> dz_ci_low, dz_ci_high;
  // The JZS Bayes factor of mean != 0 against mean == 0 (jzs_bf10 of t and n).
  std::optional<double> bf10;
};

// The scale of the Cauchy prior on the standardized effect of jzs_bf10: sqrt(2)/2.
inline constexpr double kJzsScale = 0.70710678118654752;

// The default Bayes factor BF10 of a one-sample (or paired) t test (Rouder, Speckman,
// Sun, Morey & Iverson, 2009): a Cauchy prior of scale r on the standardized effect
// under H1, Jeffreys' prior on the variance. The integral over g, computed in logs.
// REQUIRES: n >= 2, r > 0.
double jzs_bf10(double t, int n, double r = kJzsScale);

// The 95% interval of a standardized mean difference whose t has `df` degrees of freedom,
// t = d * sqrt(scale): the noncentrality interval over sqrt(scale). REQUIRES: df >= 1.
struct Interval {
  double low = 0, high = 0;
};
Interval noncentral_ci(double t, double df, double scale);

// The summary of one estimate over subject-runs.
Summary summarize(std::span<const double> values);

// Two-sided p of a t statistic with df degrees of freedom. REQUIRES: df >= 1.
double two_sided_p(double t, double df);

// Holm's step-down adjustment of the family `p` (the empty ones are not members): the
// k-th smallest of m becomes max over j <= k of min(1, (m - j + 1) p_(j)).
std::vector<std::optional<double>> holm(std::span<const std::optional<double>> p);

// P(X >= k) for X binomial(n, p0): the one-sided p of k successes against chance p0.
// REQUIRES: 0 <= k <= n, 0 < p0 < 1.
double binomial_upper_p(int k, int n, double p0);

// Pearson's r of paired values, its t (n - 2 df) and two-sided p, and the 95% interval
// by Fisher's z (n >= 4). Empty parts where n < 3 or a variable is constant.
struct Pearson {
  int n = 0, df = 0;
  std::optional<double> r, t, p, ci_low, ci_high;
};
Pearson pearson(std::span<const double> x, std::span<const double> y);

// Welch's test of mean(a) - mean(b) against 0.
struct Welch {
  int n1 = 0, n2 = 0;
  std::optional<double> diff;              // mean(a) - mean(b); both non-empty
  std::optional<double> se;                // sqrt(var a / n1 + var b / n2); n1, n2 >= 2
  std::optional<double> t, df, p;          // Welch-Satterthwaite df; se > 0
  std::optional<double> ci_low, ci_high;   // 95%
  std::optional<double> d;                 // Cohen's d: diff over the pooled SD
};
Welch welch(std::span<const double> a, std::span<const double> b);

}  // namespace expdata::stats
