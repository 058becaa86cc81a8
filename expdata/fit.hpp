// `expdata fit`: the simulator's settings estimated from a study's results files, so
// that `bradok-sim --settings FILE` simulates subjects like the ones recorded.
//   - the RT distribution: an ex-Gaussian fitted by maximum likelihood to the correct
//     answers inside the window, per subject and pooled. Before the fit, each unit's
//     (a subject's runs of one task) distance and size plane is taken out of its RTs
//     (the plane of expdata's size estimate) and the residuals are widened for the
//     coefficients fitted, so that the spread is the trial noise the model draws; the
//     pooled fit is of the subjects' residuals around the mean of the subjects' means,
//     and gives rt-sd and rt-tau; rt-mean is that mean, subject-sd-rt the spread of the
//     subjects' means;
//   - the shares of wrong keys (the mean over the pairs of the share at each distance,
//     as the model's error rate), of answers too fast, too slow and with another key,
//     over every trial line;
//   - each effect the model has: the mean of the subjects' estimates (expdata's own
//     estimators, as `expdata effects --unit subject` gives them, in the scope "both"
//     for a subject with both tasks) and their spread between subjects: the variance of
//     the estimates less the mean of their sampling variances within a subject (the trial
//     noise variance sigma^2 + tau^2 of the pooled fit through each estimator's weights),
//     floored at 0. The hand and congruity effects need subjects with both tasks.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "expdata/effects.hpp"
#include "expdata/run.hpp"
#include "expdata/selection.hpp"

namespace expdata {

struct ExGaussian {
  double mu = 0, sigma = 0, tau = 0;  // the normal part's mean and SD, the exponential's mean
  double mean() const { return mu + tau; }
};
double ex_gaussian_log_density(double x, const ExGaussian& g);
// Maximum likelihood (Nelder-Mead from the moments); empty for fewer than 10 points.
std::optional<ExGaussian> fit_ex_gaussian(std::span<const double> x);
// One sigma and tau for all groups, each group with a location of its own; mu is the
// groups' mean location.
std::optional<ExGaussian> fit_common_ex_gaussian(const std::vector<std::vector<double>>& groups);

struct FittedSetting {
  std::string name;      // bradok-sim's option, without its dashes
  double value = 0;
  double se = 0;         // its standard error
  bool spread = false;   // a subject-sd-* setting: then var_se is the SE of its square
  double var_se = 0;
  bool floored = false;  // a spread whose estimate was below 0
};

struct SubjectRt {
  std::string subject;
  int n = 0;
  std::optional<ExGaussian> rt;
};

struct Fitted {
  std::vector<FittedSetting> settings;  // in the order they are written
  std::optional<ExGaussian> pooled;
  int pooled_n = 0;
  std::vector<SubjectRt> subjects;
  std::vector<std::string> notes;       // what could not be fitted, and the floored spreads
  std::string selection;                // describe() of the selection
};

class StudyFit {
 public:
  explicit StudyFit(Selection sel = Selection());
  void add(const Run& run);
  Fitted finish();

 private:
  struct Point {
    double rt;
    int distance, smaller;
  };
  struct UnitData {
    Cell cell;
    std::vector<Point> points;
  };
  Selection sel_;
  StudyEffects effects_;
  std::map<std::pair<std::string, int>, UnitData> units_;
  std::vector<std::string> order_;  // subjects in the order of their first run
  std::array<long, kMaxDistance + 1> lines_{}, wrong_{};
  long all_lines_ = 0, fast_ = 0, slow_ = 0, other_ = 0;
};

// The settings as bradok-sim --settings reads them, with a "notes" object it skips.
std::string fitted_json(const Fitted& f);

}  // namespace expdata
