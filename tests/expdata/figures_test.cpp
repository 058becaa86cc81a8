// The figures' data and scripts from hand-worked runs, with and without gnuplot.
#include "expdata/figures.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>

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
  // Mean RT per unit and distance: linear 440 at 1, 480 at 2, 550 at 3, a blank line
  // after its block; flat, of no known task, is in no figure.
  std::string rt = testsupport::read_file(out + "/rt_by_distance.tsv");
  EXPECT_TRUE(has(rt, "task\tunit\tdistance\trt_ms\nsmaller\tLIN1.EXP\t1\t440.000\nsmaller\tLIN1.EXP\t2\t480.000\n"
                      "smaller\tLIN1.EXP\t3\t550.000\n\nlarger\tHAN1.EXP\t1\t563.333\n"))
      << rt;
  EXPECT_FALSE(has(rt, "FLAT"));
  // Error rate at distance 4 in the smaller task: linear's two lines, both errors; in the
  // larger, hands' two, none. Distance 6: no lines.
  std::string err = testsupport::read_file(out + "/error_by_distance_mean.tsv");
  // Its bars: the Wilson 95% interval of 2 errors of 2 lines and of 0 of 2, inside [0, 1]
  // (R: prop.test(2, 2, correct = FALSE)$conf.int is 0.3423802 1), then the pooled rate.
  EXPECT_TRUE(has(err, "\nsmaller\t4\t1.000000\t\t1\t0.342380\t1.000000\t1.000000\n")) << err;
  EXPECT_TRUE(has(err, "\nlarger\t4\t0.000000\t\t1\t0.000000\t0.657620\t0.000000\n"));
  EXPECT_TRUE(has(err, "\nsmaller\t6\t\t\t0\t\t\t\n"));
  // dRT at digit 5 from hands (larger, 5 ms); the larger task's line is hands' line,
  // slope 35/3 through (5, 5): 51.667 at digit 9; no fit at digit 1, which is never the
  // larger digit. The smaller task has one point (digit 1): no line.
  std::string snarc = testsupport::read_file(out + "/snarc_mean.tsv");
  EXPECT_TRUE(has(snarc, "\nlarger\t5\t5.000\t\t1\t5.000\t")) << snarc;
  EXPECT_TRUE(has(snarc, "\nlarger\t9\t\t\t0\t51.667\t"));
  EXPECT_TRUE(has(snarc, "\nlarger\t1\t\t\t0\t\t"));
  EXPECT_TRUE(has(snarc, "\nsmaller\t1\t0.000\t\t1\t\t"));
  // The axis spans the means: from -30 (hands' digit 2) to 40 (digit 8), 10% beyond.
  std::string gp = testsupport::read_file(out + "/snarc.gp");
  EXPECT_TRUE(has(gp, "set yrange [-37:47]\n")) << gp;
  EXPECT_TRUE(has(gp, "unit run; trials all, window 100-3000 ms, trim none"));
  // Hands, pooled: NFER linear 440 470 480, hands 500 520 560 600 (7, 2 in 500-549);
  // XFER linear 440 470 500, hands 540 520 530 530 (7, 5 there). Drawn as lines.
  std::string hand = testsupport::read_file(out + "/rt_by_hand.tsv");
  EXPECT_TRUE(has(hand, "\n500\t550\t2\t5\t0.285714\t0.714286\n")) << hand;
  std::string hand_gp = testsupport::read_file(out + "/rt_by_hand.gp");
  EXPECT_TRUE(has(hand_gp, "with steps") && !has(hand_gp, "transparent"));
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
  // What is written is what figure_files names (the files checked against the inputs).
  std::set<std::string> written, named;
  for (const auto& entry : std::filesystem::directory_iterator(out)) written.insert(entry.path().string());
  for (const std::string& f : expdata::figure_files(out)) named.insert(f);
  EXPECT_EQ(written, named);
  // Each script renders again, and gnuplot has nothing to warn about.
  for (const std::string& name : expdata::kFigureNames) {
    SCOPED_TRACE(name);
    std::filesystem::remove(out + "/" + name + ".png");
    // In a UTF-8 locale, as the scripts are UTF-8 (in another, gnuplot itself warns
    // on any script that names its encoding).
    std::string cmd = "cd '" + out + "' && LC_ALL=C.UTF-8 gnuplot " + name + ".gp 2>warnings.txt";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(out + "/" + name + ".png"));
    EXPECT_EQ(testsupport::read_file(out + "/warnings.txt"), "");
  }
}

// A user in the C locale: expdata runs gnuplot in a UTF-8 one for the UTF-8 scripts,
// so gnuplot has nothing to say on standard error.
TEST(Figures, GnuplotHasNothingToWarnAboutInTheCLocale) {
  if (expdata::find_on_path("gnuplot").empty()) GTEST_SKIP() << "no gnuplot on PATH";
  testsupport::ScratchDir dir;
  const std::string out = (dir.path() / "fig").string(), said = (dir.path() / "stderr.txt").string();
  const char* was = getenv("LC_ALL");
  const std::optional<std::string> saved_locale = was ? std::optional<std::string>(was) : std::nullopt;
  setenv("LC_ALL", "C", 1);
  std::fflush(stderr);
  const int saved_stderr = dup(2);
  const int file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  dup2(file, 2);
  close(file);
  bool rendered = false;
  std::string note, error;
  const bool ok = expdata::write_figures(out, three_runs(), &rendered, &note, &error);
  std::fflush(stderr);
  dup2(saved_stderr, 2);
  close(saved_stderr);
  if (saved_locale) {
    setenv("LC_ALL", saved_locale->c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(rendered) << note;
  EXPECT_EQ(testsupport::read_file(said), "");
}

// A stand-in for gnuplot that exits 0 having written the given bytes (or nothing, for
// none) as the PNG and the SVG it is asked for, as gnuplot does when the disk is full.
void fake_gnuplot(const std::filesystem::path& bin, const std::optional<std::string>& png,
                  const std::optional<std::string>& svg, const std::optional<std::string>& pdf) {
  std::string script =
      "#!/bin/sh\n# -e 'png=\"NAME.png.part\"; svg=\"NAME.svg.part\"; pdf=\"NAME.pdf.part\"' NAME.gp\neval \"$2\"\n";
  if (pdf) {
    testsupport::write_file(bin / "picture.pdf", *pdf);
    script += "/bin/cp '" + (bin / "picture.pdf").string() + "' \"$pdf\"\n";
  }
  if (png) {
    testsupport::write_file(bin / "picture.png", *png);
    script += "/bin/cp '" + (bin / "picture.png").string() + "' \"$png\"\n";
  }
  if (svg) {
    testsupport::write_file(bin / "picture.svg", *svg);
    script += "/bin/cp '" + (bin / "picture.svg").string() + "' \"$svg\"\n";
  }
  testsupport::write_file(bin / "gnuplot", script + "exit 0\n");
  std::filesystem::permissions(bin / "gnuplot", std::filesystem::perms::owner_all);
}

const std::string kWholePng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
const std::string kWholeSvg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n";
const std::string kWholePdf = "%PDF-1.5\n1 0 obj\n<< >>\nendobj\ntrailer\n<< >>\n%%EOF\n";

// Pictures that gnuplot left empty, cut or unmade fail the figures with one line, and
// none stands under a picture's name; whole ones are renamed into place.
TEST(Figures, OnlyWholePicturesAreGivenTheirNames) {
  struct Case {
    const char* about;
    std::optional<std::string> png, svg, pdf;
    const char* message;  // empty: rendered
  };
  const Case cases[] = {
      {"all whole", kWholePng, kWholeSvg, kWholePdf, ""},
      {"an empty PNG", std::string(), kWholeSvg, kWholePdf,
       "rt_by_distance.png: picture empty after gnuplot (is the disk full?)"},
      {"a PNG cut before IEND", kWholePng.substr(0, 8), kWholeSvg, kWholePdf,
       "rt_by_distance.png: picture cut short or broken"},
      {"an SVG cut at 8 KB", kWholePng, "<svg>" + std::string(8187, ' '), kWholePdf,
       "rt_by_distance.svg: picture cut short or broken"},
      {"a PDF cut before its end", kWholePng, kWholeSvg, kWholePdf.substr(0, 30),
       "rt_by_distance.pdf: picture cut short or broken"},
      {"no PDF", kWholePng, kWholeSvg, std::nullopt, "rt_by_distance.pdf: picture missing after gnuplot"},
      {"no pictures at all", std::nullopt, std::nullopt, std::nullopt,
       "rt_by_distance.png: picture missing after gnuplot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    testsupport::ScratchDir dir;
    fake_gnuplot(dir.path(), c.png, c.svg, c.pdf);
    std::string out = (dir.path() / "fig").string();
    bool rendered = false;
    std::string note, error;
    bool written;
    {
      PathAs fake(dir.path().string());
      written = expdata::write_figures(out, three_runs(), &rendered, &note, &error);
    }
    std::string message = c.message;
    EXPECT_EQ(written, message.empty()) << error;
    EXPECT_EQ(rendered, message.empty());
    if (!message.empty()) {
      EXPECT_EQ(error.rfind(out + "/" + message, 0), 0u) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    for (const std::string& name : expdata::kFigureNames) {
      EXPECT_EQ(std::filesystem::exists(out + "/" + name + ".png"), message.empty()) << name;
      EXPECT_EQ(std::filesystem::exists(out + "/" + name + ".svg"), message.empty()) << name;
      EXPECT_EQ(std::filesystem::exists(out + "/" + name + ".pdf"), message.empty()) << name;
    }
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
  }
}

// The real gnuplot on a disk with room for the data and the scripts but not for a
// picture: it exits 0, and the figures fail.
TEST(Figures, GnuplotOnAFullDiskIsAnError) {
  if (expdata::find_on_path("gnuplot").empty()) GTEST_SKIP() << "no gnuplot on PATH";
  testsupport::ScratchDir dir;
  std::string out = (dir.path() / "fig").string();
  bool rendered = true;
  std::string note, error;
  bool written;
  {
    testsupport::FileSizeLimit full(4000);  // gnuplot inherits it
    written = expdata::write_figures(out, three_runs(), &rendered, &note, &error);
  }
  EXPECT_FALSE(written);
  EXPECT_FALSE(rendered);
  EXPECT_TRUE(has(error, "rt_by_distance")) << error;
  EXPECT_TRUE(std::filesystem::exists(out + "/rt_by_distance.gp"));
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    EXPECT_NE(entry.path().extension(), ".png") << entry.path();
    EXPECT_NE(entry.path().extension(), ".svg") << entry.path();
  }
}

// A link to a folder not made yet is followed, as bids follows one: the folder is
// made where the link points, and the link stays.
TEST(Figures, ADanglingLinkIsFollowed) {
  testsupport::ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "deep" / "a");
  std::filesystem::create_symlink("deep/a/figs", dir.path() / "figs");
  bool rendered = true;
  std::string note, error;
  {
    PathAs no_gnuplot(dir.path().string());
    ASSERT_TRUE(expdata::write_figures((dir.path() / "figs").string(), three_runs(), &rendered, &note, &error))
        << error;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "figs"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "deep" / "a" / "figs" / "snarc.gp"));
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
