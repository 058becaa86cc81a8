// The power command's replications: each is the study bradok-sim --subjects writes,
// the tally is the same for any number of workers, and the rejection rates agree with
// theory: the noncentral t's power where there is an effect, alpha where there is none.
#include "power/power.hpp"

#include <gtest/gtest.h>

#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <filesystem>
#include <map>

#include "sim/sim_cli.hpp"
#include "sim/study.hpp"
#include "support/argv.hpp"
#include "support/scratch.hpp"
#include "support/simulated_study.hpp"

namespace {

using expdata::Effect;
using expdata::Scope;

// Power of the two-sided one-sample t test at alpha with n units when the effect over
// the units' SD is d: the noncentral t with n - 1 degrees of freedom and ncp d sqrt(n).
double t_test_power(double d, int n, double alpha) {
  const double df = n - 1;
  const double crit = boost::math::quantile(boost::math::students_t(df), 1 - alpha / 2);
  const boost::math::non_central_t t(df, d * std::sqrt(static_cast<double>(n)));
  return boost::math::cdf(complement(t, crit)) + boost::math::cdf(t, -crit);
}

// The study bradok-sim --subjects writes, read back by expdata as `expdata effects`
// reads it, and one test's summary.
expdata::EffectSummary study_summary(const sim::SimConfig& config, const power::Test& test) {
  return expdata::summarize(testsupport::simulated_study_effects(config), test.scope, test.effect);
}

// Every results file a study of bradok-sim --subjects writes into `dir`, by name.
std::map<std::string, std::string> study_files(const std::vector<std::string>& words, const std::string& dir) {
  testsupport::Argv argv("bradok-sim", words);
  sim::SimConfig c;
  std::string error;
  EXPECT_EQ(sim::parse_sim_args(argv.argc(), argv.data(), &c, &error), sim::ParseResult::kRun) << error;
  c.out_dir = dir;
  c.jobs = 2;
  const sim::StudyOutcome o = sim::run_study(c, nullptr);
  EXPECT_EQ(o.status, 0) << o.error;
  std::map<std::string, std::string> files;
  for (const std::string& name : o.kept) files[name] = testsupport::read_file(std::filesystem::path(dir) / name);
  return files;
}

// A replication's results files, written and read back in memory, are byte for byte
// those its study writes to the disk: for a table of designs, settings and seeds, the
// replication made where no file can be made (the current folder gone, no byte allowed
// in any file) against `bradok-sim --subjects N --seed S+r` (two studies between).
TEST(Power, AReplicationsFilesAreTheBytesItsStudyWrites) {
  struct Case {
    power::Design design;
    std::vector<std::string> options;  // the simulation's, as on the command line
    int n, seed, r;
  };
  const Case kCases[] = {
      {power::Design::kSingle, {"--snarc", "-8"}, 3, 5, 0},
      {power::Design::kSingle, {"-es", "--snarc", "-6", "--subject-sd-snarc", "3", "--rt-mean", "700"}, 4, 11, 2},
      {power::Design::kSingle, {"-lEn", "--error-rate", "0.2", "--start", "2025-01-02 03:04:05"}, 2, 90, 5},
      {power::Design::kWithin, {"--hand-effect", "15", "--subject-sd-rt", "40"}, 3, 41, 1},
      {power::Design::kBetween, {"--distance-effect", "30"}, 2, 7, 1},
  };
  for (const Case& k : kCases) {
    std::string line;
    for (const std::string& w : k.options) line += w + " ";
    power::PowerConfig c;
    c.design = k.design;
    {
      testsupport::Argv argv("bradok-sim", k.options);
      std::string error;
      ASSERT_EQ(sim::parse_sim_args(argv.argc(), argv.data(), &c.sim, &error), sim::ParseResult::kRun) << error;
    }
    c.sim.seed = static_cast<uint32_t>(k.seed);
    std::vector<power::ResultsBytes> got;
    {
      testsupport::ScratchDir gone(testsupport::ScratchDir::kEnter);
      ASSERT_TRUE(gone.ok());
      std::filesystem::remove(gone.path());
      testsupport::FileSizeLimit no_room(0);
      ASSERT_TRUE(power::replication_files(c, k.n, k.r, &got)) << line;
    }
    // The study or studies of the replication's seeds, in the order of its runs.
    std::vector<std::map<std::string, std::string>> studies;
    testsupport::ScratchDir dir;
    const int groups = k.design == power::Design::kBetween ? 2 : 1;
    for (int g = 0; g < groups; ++g) {
      std::vector<std::string> words = k.options;
      words.insert(words.end(), {"--subjects", std::to_string(k.n), "--seed", std::to_string(power::replication_seed(c, k.r) + g)});
      if (k.design == power::Design::kWithin) words.insert(words.end(), {"--design", "within"});
      if (k.design == power::Design::kBetween) words.push_back(g == 0 ? "-es" : "-el");
      studies.push_back(study_files(words, (dir.path() / std::to_string(g)).string()));
    }
    const size_t runs = static_cast<size_t>(k.n * (k.design == power::Design::kWithin ? 2 : 1));
    ASSERT_EQ(got.size(), runs * groups) << line;
    for (size_t i = 0; i < got.size(); ++i) {
      const std::map<std::string, std::string>& study = studies[i / runs];
      ASSERT_EQ(study.size(), runs) << line;
      ASSERT_EQ(study.count(got[i].name), 1u) << line << got[i].name;
      EXPECT_EQ(got[i].bytes, study.at(got[i].name)) << line << got[i].name;
    }
  }
}

TEST(Power, AReplicationIsTheStudyItsSeedWrites) {
  power::PowerConfig c;
  c.design = power::Design::kWithin;
  c.sim.seed = 41;
  c.sim.model.snarc_ms = -8;
  c.sim.spread.snarc_ms = 4;
  c.tests = {{Effect::kSnarcSlope, Scope::kBoth}, {Effect::kDistanceSlope, Scope::kSmaller}};
  std::vector<expdata::EffectSummary> got;
  {
    testsupport::ScratchDir dir(testsupport::ScratchDir::kEnter);
    ASSERT_TRUE(power::replicate(c, 4, 2, &got));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // each results file goes once read
  }
  sim::SimConfig study = c.sim;
  study.subjects = 4;
  study.jobs = 2;
  study.design = sim::Design::kWithin;
  study.seed = 43;  // the first seed + 2
  for (size_t t = 0; t < c.tests.size(); ++t) {
    const expdata::EffectSummary want = study_summary(study, c.tests[t]);
    ASSERT_TRUE(want.s.p && got[t].s.p);
    EXPECT_EQ(*got[t].s.mean, *want.s.mean);
    EXPECT_EQ(*got[t].s.p, *want.s.p);
    EXPECT_EQ(got[t].runs, c.tests[t].scope == Scope::kBoth ? 8 : 4);  // both tasks' runs, or one task's
  }
}

TEST(Power, BetweenGroupsAreTheStudiesOfTwoSeeds) {
  power::PowerConfig c;
  c.design = power::Design::kBetween;
  c.sim.seed = 7;
  c.tests = {{Effect::kDistanceSlope, Scope::kSmaller}, {Effect::kDistanceSlope, Scope::kLarger}};
  std::vector<expdata::EffectSummary> got;
  {
    testsupport::ScratchDir dir(testsupport::ScratchDir::kEnter);
    ASSERT_TRUE(power::replicate(c, 3, 1, &got));
  }
  for (int g = 0; g < 2; ++g) {
    sim::SimConfig study = c.sim;
    study.subjects = 3;
    study.seed = 7 + 2 + g;  // replication 1: the first seed + 2, and + 3
    study.bradok_args = {g == 0 ? "-es" : "-el"};
    const expdata::EffectSummary want = study_summary(study, c.tests[g]);
    ASSERT_TRUE(want.s.p && got[g].s.p);
    EXPECT_EQ(*got[g].s.mean, *want.s.mean);
    EXPECT_EQ(got[g].runs, 3);
  }
}

TEST(Power, TheTallyIsTheSameForAnyNumberOfWorkers) {
  power::PowerConfig c;
  c.sizes = {3, 5};
  c.replications = 6;
  c.alpha = 0.3;
  c.sim.model.snarc_ms = -6;
  c.tests = {{Effect::kSnarcSlope, Scope::kLarger}, {Effect::kHand, Scope::kLarger}};
  std::vector<power::Tally> tallies;
  for (int jobs : {1, 3, 5}) {
    c.jobs = jobs;
    std::string error;
    tallies.push_back(power::run_power(c, nullptr, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(tallies.back().failed, 0);
  }
  EXPECT_EQ(tallies[0].done, (std::vector<int>{6, 6}));
  for (size_t i = 1; i < tallies.size(); ++i) {
    EXPECT_EQ(tallies[i].done, tallies[0].done);
    EXPECT_EQ(tallies[i].rejected, tallies[0].rejected);
    EXPECT_EQ(tallies[i].no_p, tallies[0].no_p);
    for (size_t k = 0; k < tallies[0].sum_mean.size(); ++k)
      EXPECT_NEAR(tallies[i].sum_mean[k], tallies[0].sum_mean[k], 1e-9);
  }
}

// The simulated power at three sizes lies within its 95% interval of the noncentral
// t's power for the effect size the same studies show (their mean estimate over the
// root mean of their variances).
TEST(Power, AgreesWithTheNoncentralT) {
  power::PowerConfig c;
  c.sizes = {6, 12, 24};
  c.replications = 100;
  c.jobs = 4;
  c.sim.seed = 2027;
  c.sim.model.snarc_ms = -10;
  c.tests = {{Effect::kSnarcSlope, Scope::kLarger}};
  std::string error;
  const power::Tally t = power::run_power(c, nullptr, &error);
  ASSERT_EQ(error, "");
  for (size_t k = 0; k < c.sizes.size(); ++k) {
    ASSERT_EQ(t.done[k], c.replications);
    ASSERT_EQ(t.no_p[k], 0);
    const double d = (t.sum_mean[k] / t.done[k]) / std::sqrt(t.sum_variance[k] / t.done[k]);
    const double theory = t_test_power(d, c.sizes[k], c.alpha);
    const power::Interval i = power::clopper_pearson(t.rejected[k], t.done[k]);
    EXPECT_LE(i.low, theory) << "n " << c.sizes[k] << ": " << t.rejected[k] << " of " << t.done[k];
    EXPECT_GE(i.high, theory) << "n " << c.sizes[k] << ": " << t.rejected[k] << " of " << t.done[k];
    // The effect is there and the sizes reach from little power to much.
    if (k == 0) {
      EXPECT_LT(theory, 0.5);
    }
    if (k + 1 == c.sizes.size()) {
      EXPECT_GT(theory, 0.7);
    }
  }
}

// With every effect 0, each test rejects at the rate alpha.
TEST(Power, HoldsAlphaWithNoEffect) {
  power::PowerConfig c;
  c.sizes = {6};
  c.replications = 300;
  c.jobs = 4;
  c.sim.seed = 99;
  c.sim.model.distance_effect_ms = 0;
  c.tests = {{Effect::kDistanceSlope, Scope::kLarger}, {Effect::kSnarcSlope, Scope::kLarger},
             {Effect::kHand, Scope::kLarger}, {Effect::kSizeDistance, Scope::kLarger}};
  std::string error;
  const power::Tally t = power::run_power(c, nullptr, &error);
  ASSERT_EQ(error, "");
  for (size_t j = 0; j < c.tests.size(); ++j) {
    ASSERT_EQ(t.no_p[j], 0);
    const power::Interval i = power::clopper_pearson(t.rejected[j], t.done[0]);
    EXPECT_LE(i.low, c.alpha) << expdata::effect_name(c.tests[j].effect) << ": " << t.rejected[j];
    EXPECT_GE(i.high, c.alpha) << expdata::effect_name(c.tests[j].effect) << ": " << t.rejected[j];
  }
}

TEST(Power, ClopperPearsonIntervals) {
  struct Case {
    int x, n;
    double low, high;  // R's binom.test(x, n)$conf.int
  };
  static const Case kCases[] = {
      {0, 20, 0, 0.1684335}, {20, 20, 0.8315665, 1}, {1, 20, 0.001265089, 0.248732}, {9, 20, 0.2305779, 0.6847219},
  };
  for (const Case& k : kCases) {
    const power::Interval i = power::clopper_pearson(k.x, k.n);
    EXPECT_NEAR(i.low, k.low, 1e-6) << k.x << " of " << k.n;
    EXPECT_NEAR(i.high, k.high, 1e-6) << k.x << " of " << k.n;
  }
}

}  // namespace
