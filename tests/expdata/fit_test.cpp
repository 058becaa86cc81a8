// `expdata fit`: the ex-Gaussian fit, and the program on simulated studies of known
// settings (each setting found again within 3 of its standard errors), on its own
// output fed back through bradok-sim --settings, and on the example study of 1988
// (the settings docs/piloting.md shows).
#include "expdata/fit.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "support/scratch.hpp"

namespace {

struct Shape {
  double mu, sigma, tau;
};
const Shape kShapes[] = {{510, 70, 110}, {400, 30, 10}, {600, 100, 300}, {300, 5, 50}};

TEST(ExGaussian, TheDensityIsOne) {
  for (const Shape& s : kShapes) {
    const expdata::ExGaussian g{s.mu, s.sigma, s.tau};
    const double lo = s.mu - 12 * s.sigma, hi = s.mu + 12 * s.sigma + 40 * s.tau, step = 0.01;
    double sum = 0;
    for (double x = lo; x < hi; x += step) sum += std::exp(expdata::ex_gaussian_log_density(x + step / 2, g)) * step;
    EXPECT_NEAR(sum, 1, 1e-6) << s.mu << " " << s.sigma << " " << s.tau;
  }
}

// 20,000 draws: each parameter within 5% (about 3 SE for the smallest of them).
TEST(ExGaussian, MaximumLikelihoodFindsTheDrawsParameters) {
  for (const Shape& s : kShapes) {
    std::mt19937 rng(17);
    std::normal_distribution<double> normal(s.mu, s.sigma);
    std::exponential_distribution<double> tail(1 / s.tau);
    std::vector<double> x;
    for (int i = 0; i < 20000; ++i) x.push_back(normal(rng) + tail(rng));
    const std::optional<expdata::ExGaussian> g = expdata::fit_ex_gaussian(x);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->mu, s.mu, 0.05 * s.sigma + 0.05 * s.tau);
    EXPECT_NEAR(g->sigma, s.sigma, 0.05 * s.sigma);
    EXPECT_NEAR(g->tau, s.tau, 0.05 * s.tau);
    if (&s != &kShapes[0]) continue;
    // Split into groups shifted apart: one sigma and tau for all, the shifts taken out.
    std::vector<std::vector<double>> groups(50);
    for (size_t i = 0; i < x.size(); ++i) groups[i % 50].push_back(x[i] + 37.0 * (i % 50));
    const std::optional<expdata::ExGaussian> common = expdata::fit_common_ex_gaussian(groups);
    ASSERT_TRUE(common);
    EXPECT_NEAR(common->sigma, s.sigma, 0.05 * s.sigma);
    EXPECT_NEAR(common->tau, s.tau, 0.05 * s.tau);
  }
  EXPECT_FALSE(expdata::fit_ex_gaussian(std::vector<double>(5, 500.0)));
  EXPECT_FALSE(expdata::fit_ex_gaussian(std::vector<double>(50, 500.0)));  // no spread
}

// The settings of the simulated study, every one the model has.
const char kKnown[] = R"({"rt-mean": 600, "rt-sd": 80, "rt-tau": 120, "distance-effect": 18, "size-effect": 5,
  "snarc": -4, "congruity": 10, "hand-effect": 8, "error-rate": 0.05, "too-fast": 0.01, "too-slow": 0.008,
  "other-keys": 0.006, "subject-sd-rt": 60, "subject-sd-distance": 8, "subject-sd-size": 4, "subject-sd-snarc": 3,
  "subject-sd-congruity": 6, "subject-sd-hand": 7})";

class FitCommand : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  int sh(const std::string& cmd) {
    const int status = system(("cd '" + dir_.path().string() + "' && " + cmd).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string file(const std::string& name) { return testsupport::read_file(dir_.path() / name); }
  // A study of 200 subjects with both tasks from the settings in `settings`, fitted to `out`.
  void simulate_and_fit(const std::string& settings, int seed, const std::string& out) {
    ASSERT_EQ(sh("'" BRADOK_SIM_EXE "' --settings " + settings + " --subjects 200 --design within --seed " +
                 std::to_string(seed) + " --out study" + std::to_string(seed) + " >sim.txt 2>&1"),
              0)
        << file("sim.txt");
    ASSERT_EQ(sh("cd study" + std::to_string(seed) + " && '" EXPDATA_EXE "' fit telvar.cfg -o ../" + out +
                 " 2>../err.txt"),
              0)
        << file("err.txt");
  }
  testsupport::ScratchDir dir_;
};

// Within 3 SE: a spread on the scale of its square (its estimate is a difference of
// variances), the others as they are.
TEST_F(FitCommand, FindsTheSettingsOfASimulatedStudy) {
  ASSERT_TRUE(testsupport::write_file(dir_.path() / "known.json", kKnown));
  ASSERT_NO_FATAL_FAILURE(simulate_and_fit("known.json", 4, "fit.json"));
  const nlohmann::json known = nlohmann::json::parse(kKnown), fit = nlohmann::json::parse(file("fit.json"));
  const nlohmann::json& se = fit["notes"]["se"];
  for (const auto& [name, value] : known.items()) {
    ASSERT_TRUE(fit.contains(name)) << name;
    const double truth = value.get<double>(), found = fit[name].get<double>(), e = se[name].get<double>();
    if (name.rfind("subject-sd-", 0) == 0) {
      const double var_se = found > 0 ? 2 * found * e : e * e;
      EXPECT_LE(std::fabs(found * found - truth * truth), 3 * var_se) << name << " " << found << " SE " << e;
    } else {
      EXPECT_LE(std::fabs(found - truth), 3 * e) << name << " " << found << " SE " << e;
    }
  }
  // Every key but the notes is an option --settings takes: a study runs from the file.
  EXPECT_EQ(fit.size(), known.size() + 1);
}

// fit -> bradok-sim --settings -> fit: the same settings within 3 SE of their difference.
TEST_F(FitCommand, ItsSettingsSimulateAStudyThatFitsTheSame) {
  ASSERT_TRUE(testsupport::write_file(dir_.path() / "known.json", kKnown));
  ASSERT_NO_FATAL_FAILURE(simulate_and_fit("known.json", 5, "first.json"));
  ASSERT_NO_FATAL_FAILURE(simulate_and_fit("first.json", 6, "second.json"));
  const nlohmann::json a = nlohmann::json::parse(file("first.json")), b = nlohmann::json::parse(file("second.json"));
  for (const auto& [name, value] : a.items()) {
    if (name == "notes") continue;
    ASSERT_TRUE(b.contains(name)) << name;
    const double x = value.get<double>(), y = b[name].get<double>();
    const double sa = a["notes"]["se"][name].get<double>(), sb = b["notes"]["se"][name].get<double>();
    if (name.rfind("subject-sd-", 0) == 0) {
      const double va = x > 0 ? 2 * x * sa : sa * sa, vb = y > 0 ? 2 * y * sb : sb * sb;
      EXPECT_LE(std::fabs(x * x - y * y), 3 * std::hypot(va, vb)) << name << " " << x << " " << y;
    } else {
      EXPECT_LE(std::fabs(x - y), 3 * std::hypot(sa, sb)) << name << " " << x << " " << y;
    }
  }
}

// The example study: the output is the one piloting.md shows, byte for byte, and what
// cannot be fitted from four subjects of one task each is said.
TEST_F(FitCommand, TheExampleStudyGivesWhatTheDocumentShows) {
  ASSERT_EQ(sh("cd '" SOURCE_DIR "/examples' && '" EXPDATA_EXE "' fit study.cfg >'" + dir_.path().string() +
               "/fit.json' 2>'" + dir_.path().string() + "/err.txt'"),
            0)
      << file("err.txt");
  const std::string doc = testsupport::read_file(SOURCE_DIR "/docs/piloting.md");
  const std::string from = "expdata fit study.cfg -o pilot.json\n```\n\n```json\n";
  const size_t at = doc.find(from);
  ASSERT_NE(at, std::string::npos) << "piloting.md has no fitted settings of the example";
  const size_t start = at + from.size(), end = doc.find("```\n", start);
  EXPECT_EQ(doc.substr(start, end - start), file("fit.json"));
  EXPECT_NE(file("err.txt").find("expdata: fit: hand-effect: fewer than 2 subjects give it (it needs both tasks)"),
            std::string::npos)
      << file("err.txt");
}

TEST_F(FitCommand, RefusesAnOutputThatIsAnInput) {
  ASSERT_TRUE(testsupport::write_file(dir_.path() / "known.json", kKnown));
  ASSERT_EQ(sh("'" BRADOK_SIM_EXE "' --subjects 3 --out s >/dev/null 2>&1"), 0);
  const std::string before = file("s/telvar.cfg");
  EXPECT_EQ(sh("cd s && '" EXPDATA_EXE "' fit telvar.cfg -o telvar.cfg 2>../err.txt"), 2);
  EXPECT_EQ(file("s/telvar.cfg"), before);
  EXPECT_NE(file("err.txt").find("is the input"), std::string::npos) << file("err.txt");
}

// One subject gives no spreads: nothing is written rather than a file of no settings
// (which bradok-sim would run on its defaults as if they were fitted).
TEST_F(FitCommand, WritesNothingForFewerThanTwoSubjects) {
  ASSERT_EQ(sh("'" BRADOK_SIM_EXE "' --subjects 1 --out s >/dev/null 2>&1"), 0);
  EXPECT_EQ(sh("cd s && '" EXPDATA_EXE "' fit telvar.cfg -o ../fit.json 2>../err.txt"), 2);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "fit.json"));
  EXPECT_NE(file("err.txt").find("expdata: fit: fewer than 2 subjects"), std::string::npos) << file("err.txt");
}

}  // namespace
