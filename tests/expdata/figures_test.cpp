// The figures' data and scripts from hand-worked runs, with and without gnuplot.
#include "expdata/figures.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "expdata/effects_fixtures.hpp"
#include "support/scratch.hpp"

namespace {

using namespace effects_fixtures;

// PATH set to something else for the length of a scope.
class PathAs {
 public:
  explicit PathAs(const std::string& path) : old_(getenv("PATH") ? getenv("PATH") : "") {
    setenv("PATH", path.c_str(), 1);
  }
  ~PathAs() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Figures, WithoutGnuplotTheDataAndScriptsAreWritten) {
  testsupport::ScratchDir dir;
  std::string out = (dir.path() / "fig").string();
  bool rendered = true;
  std::string note, error;
  {
    PathAs no_gnuplot(dir.path().string());
    ASSERT_TRUE(expdata::write_figures(out, three_runs(), &rendered, &note, &error)) << error;
  }
  EXPECT_FALSE(rendered);
  EXPECT_TRUE(has(note, "pictures not made")) << note;
  for (const std::string& name : expdata::kFigureNames) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::filesystem::exists(out + "/" + name + ".tsv"));
    std::string gp = testsupport::read_file(out + "/" + name + ".gp");
    EXPECT_TRUE(has(gp, "pngcairo") && has(gp, "set terminal svg"));
    EXPECT_FALSE(has(gp, dir.path().string()));  // relative paths only
    EXPECT_FALSE(std::filesystem::exists(out + "/" + name + ".png"));
  }
  // Mean RT per run and distance: linear 440 at 1, 480 at 2, 550 at 3, a blank line after
  // its block; flat has distance 1 only (500, 520, 540).
  std::string rt = testsupport::read_file(out + "/rt_by_distance.tsv");
  EXPECT_TRUE(has(rt, "file\tdistance\trt_ms\nLIN1.EXP\t1\t440.000\nLIN1.EXP\t2\t480.000\nLIN1.EXP\t3\t550.000\n\n"));
  EXPECT_TRUE(has(rt, "\n\nFLAT.EXP\t1\t520.000\n\n"));
  // Error rate at distance 4: linear 1, hands 0 -> mean 0.5, SE 0.5, 2 runs; distance 6:
  // no run has lines there.
  std::string err = testsupport::read_file(out + "/error_by_distance_mean.tsv");
  EXPECT_TRUE(has(err, "\n4\t0.500000\t0.500000\t2\n"));
  EXPECT_TRUE(has(err, "\n6\tNA\tNA\t0\n"));
  // dRT at digit 5 from hands alone (5 ms); the mean line is hands' line, slope 35/3
  // through (5, 5): 5 at digit 5, 5 + 4 * 35/3 = 51.667 at digit 9.
  std::string snarc = testsupport::read_file(out + "/snarc_mean.tsv");
  EXPECT_TRUE(has(snarc, "\n5\t5.000\tNA\t1\t5.000\n"));
  EXPECT_TRUE(has(snarc, "\n9\tNA\tNA\t0\t51.667\n"));
  // Hands, pooled: NFER linear 440 470 480, hands 500 520 560 600, flat 500 540 (9, 4 in
  // 500-549); XFER linear 440 470 500, hands 540 520 530 530, flat 520 (8, 6 there).
  std::string hand = testsupport::read_file(out + "/rt_by_hand.tsv");
  EXPECT_TRUE(has(hand, "\n500\t550\t4\t6\t0.444444\t0.750000\n")) << hand;
}

TEST(Figures, GnuplotRendersAndTheScriptRendersAgain) {
  if (expdata::find_on_path("gnuplot").empty()) GTEST_SKIP() << "no gnuplot on PATH";
  testsupport::ScratchDir dir;
  std::string out = (dir.path() / "fig").string();
  bool rendered = false;
  std::string note, error;
  ASSERT_TRUE(expdata::write_figures(out, three_runs(), &rendered, &note, &error)) << error;
  ASSERT_TRUE(rendered) << note;
  for (const std::string& name : expdata::kFigureNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(testsupport::read_file(out + "/" + name + ".png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_TRUE(has(testsupport::read_file(out + "/" + name + ".svg"), "<svg"));
  }
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
  std::filesystem::remove(out + "/snarc.png");
  std::string cmd = "cd '" + out + "' && gnuplot snarc.gp 2>/dev/null";
  ASSERT_EQ(system(cmd.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(out + "/snarc.png"));
}

TEST(Figures, AFolderThatCannotBeMadeIsAnError) {
  testsupport::ScratchDir dir;
  testsupport::write_file(dir.path() / "file", "x");
  bool rendered = true;
  std::string note, error;
  EXPECT_FALSE(expdata::write_figures((dir.path() / "file" / "fig").string(), three_runs(), &rendered, &note, &error));
  EXPECT_TRUE(has(error, "file/fig")) << error;
}

}  // namespace
