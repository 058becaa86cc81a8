// `expdata report`: the page's parts (the methods' Markdown, the command line it quotes, the subjects' quality), and the page of a
// study on disk whose names and paths hold HTML.
#include "expdata/report.hpp"
#include "expdata/table.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "expdata/report_quality.hpp"
#include "support/scratch.hpp"

namespace {

using testsupport::read_file;

TEST(ReportParts, MarkdownRendersAndRawHtmlIsLeftOut) {
  const std::string html =
      expdata::markdown_html("## Methods\n\n**Bold** <script>alert(1)</script> & more\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
  EXPECT_NE(html.find("<h2>Methods</h2>"), std::string::npos);
  EXPECT_NE(html.find("<strong>Bold</strong>"), std::string::npos);
  EXPECT_NE(html.find("&amp; more"), std::string::npos);
  EXPECT_NE(html.find("<table>"), std::string::npos) << html;  // the tables extension
  EXPECT_EQ(html.find("<script"), std::string::npos) << html;
}

TEST(ReportParts, TheCommandIsQuotedAsAShellReadsIt) {
  EXPECT_EQ(expdata::shell_line({"expdata", "report", "study.cfg", "-o", "r.html"}),
            "expdata report study.cfg -o r.html");
  EXPECT_EQ(expdata::shell_line({"a b", "it's", "", "$HOME", "x;rm"}), "'a b' 'it'\\''s' '' '$HOME' 'x;rm'");
}

expdata::Run quality_run(const std::string& subject, const std::vector<std::pair<int, int>>& flag_and_rt) {
  expdata::Run r;
  r.subject = subject;
  r.task = facts::Task::kSmaller;
  for (const auto& [flag, rt] : flag_and_rt) r.trials.push_back({0, 1, 2, flag, rt, 'L'});
  return r;
}

TEST(ReportQuality, MediansCountsAndChecks) {
  expdata::Selection sel;
  expdata::StudyQuality q(sel);
  // Even count: the median is the mean of the middle two; an error and a time outside
  // the window are no correct answers.
  q.add(quality_run("Even", {{1, 500}, {1, 700}, {1, 600}, {1, 900}, {0, 550}, {1, 3500}}));
  q.add(quality_run("Even", {{1, 400}}));  // a second run of the same subject
  // A subject who pressed at once: every other answer under the window, half wrong.
  std::vector<std::pair<int, int>> fast;
  for (int i = 0; i < 20; ++i) fast.push_back({i % 2, i % 2 ? 60 : 350});
  q.add(quality_run("Fast", fast));
  expdata::StudyEffects effects(expdata::Unit::kSubject);
  effects.finish();
  q.finish(effects);
  ASSERT_EQ(q.subjects().size(), 2u);
  const expdata::SubjectQuality& even = q.subjects()[0];
  EXPECT_EQ(even.runs, 2);
  EXPECT_EQ(even.lines, 7);
  EXPECT_EQ(even.correct, 5);
  EXPECT_EQ(even.slow, 1);
  EXPECT_DOUBLE_EQ(*even.median_rt(), 600);
  EXPECT_DOUBLE_EQ(*even.mean_rt(), 620);
  EXPECT_EQ(even.strip[5] + even.strip[7] + even.strip[6] + even.strip[9] + even.strip[4], 6);
  EXPECT_EQ(even.strip[expdata::kStripBins - 1], 1);  // 3500 ms in the last bin
  std::vector<std::string> failed;
  for (int i : q.subjects()[1].failed) failed.push_back(expdata::quality_checks()[i].id);
  EXPECT_EQ(failed, (std::vector<std::string>{"accuracy", "fast"}));
  // 1 of 7 slow is over 5%.
  ASSERT_EQ(even.failed.size(), 1u);
  EXPECT_STREQ(expdata::quality_checks()[even.failed[0]].id, "slow");
}

// A results file as bradok writes it: header, then the 72 pairs, each correct at
// 400 + 20 distance ms but every `error_every`-th, answered with the target's side.
std::string results_text(bool smaller, const std::string& name, int error_every = 17) {
  std::string s = smaller ? "\x8f\xac" : "\x91\xe5";
  s += ",Tue Mar 08 14:05:09 1988," + name + ",21,1\r\n";
  int i = 0;
  for (int l = 1; l <= 9; ++l) {
    for (int r = 1; r <= 9; ++r) {
      if (l == r) continue;
      const bool left = smaller ? l < r : l > r;
      ++i;
      char line[32];
      std::snprintf(line, sizeof line, "%d%d%d%04d%c\r\n", l, r, i % error_every == 0 ? 0 : 1, 400 + 20 * std::abs(l - r) + i % 7,
                    left ? 'L' : 'R');
      s += line;
    }
  }
  return s;
}

class ReportCommand : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  int run(const std::string& args) {
    std::string cmd = "cd '" + dir_.path().string() + "' && '" EXPDATA_EXE "' " + args + " >out.txt 2>err.txt";
    int status = system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string file(const std::string& name) { return read_file(dir_.path() / name); }
  // study.cfg: three subjects with a run of each task, and Dodo, one smaller run with
  // every other answer wrong.
  void write_four_subjects() {
    for (const char* name : {"Aoki", "Baba", "Chiba"}) {
      const std::string stem = std::string(name).substr(0, 3);
      testsupport::write_file(dir_.path() / "data" / (stem + "1.EXP"), results_text(true, name));
      testsupport::write_file(dir_.path() / "data" / (stem + "2.EXP"), results_text(false, name));
    }
    testsupport::write_file(dir_.path() / "data" / "DOD1.EXP", results_text(true, "Dodo", 2));
    testsupport::write_file(dir_.path() / "study.cfg", "data\r\nAOK1\r\nAOK2\r\nBAB1\r\nBAB2\r\nCHI1\r\nCHI2\r\nDOD1\r\n");
  }
  testsupport::ScratchDir dir_;
};

// Names and paths from the files go into the page as text: a subject named with a
// script tag and an ampersand, in a folder whose name holds markup, and a file left out.
TEST_F(ReportCommand, NamesAndPathsFromTheFilesAreEscaped) {
  const std::string evil = "<script>alert(1)</script>&Co";
  const std::string folder = "a&b<i>";
  testsupport::write_file(dir_.path() / folder / "EVI1.EXP", results_text(true, evil));
  testsupport::write_file(dir_.path() / folder / "OKA1.EXP", results_text(false, "Okada"));
  testsupport::write_file(dir_.path() / folder / "EMPTY1.EXP", "");
  testsupport::write_file(dir_.path() / "study.cfg", folder + "\r\nEVI1\r\nOKA1\r\nEMPTY1\r\n");
  ASSERT_EQ(run("report study.cfg -o 'r&<b>.html'"), 0) << file("err.txt");
  EXPECT_EQ(file("err.txt"), "expdata: a&b<i>/EMPTY1.EXP: not a results file (empty), left out\n");
  const std::string html = file("r&<b>.html");
  ASSERT_FALSE(html.empty());
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<i>"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;Co"), std::string::npos);
  EXPECT_NE(html.find("a&amp;b&lt;i&gt;/EMPTY1.EXP: not a results file (empty), left out"), std::string::npos);
  // The command, quoted for a shell, then escaped.
  EXPECT_NE(html.find("report study.cfg -o &apos;r&amp;&lt;b&gt;.html&apos;"), std::string::npos);
  // Nothing outside the file: no address, no source, and a policy that forbids requests.
  EXPECT_EQ(html.find("://"), std::string::npos);
  EXPECT_EQ(html.find("src="), std::string::npos);
  EXPECT_EQ(html.find("url("), std::string::npos);
  EXPECT_NE(html.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
}

// The page's numbers are the summary table's, cell for cell, and every section is there.
TEST_F(ReportCommand, TheSummaryTablesHoldTheSummaryTsvsNumbers) {
  // A subject with every other answer wrong is marked, by sign and name.
  write_four_subjects();
  ASSERT_EQ(run("report study.cfg --trim sd:2 -o r.html"), 0) << file("err.txt");
  ASSERT_EQ(run("effects study.cfg --trim sd:2 --summary s.tsv"), 0) << file("err.txt");
  const std::string html = file("r.html");
  for (const char* id : {"study", "quality", "effects", "distance", "methods", "next"}) {
    EXPECT_NE(html.find(std::string("<section id=\"") + id + "\""), std::string::npos) << id;
  }
  const auto rows = expdata::parse_table(file("s.tsv"));
  ASSERT_GT(rows.size(), 10u);
  // Each row's mean and d_z, in its task's table, its effect's column.
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::string& effect = rows[r][0];
    const std::string& task = rows[r][1];
    size_t table = html.find("<table id=\"" + expdata::summary_table_id(task, expdata::is_error_row(effect)) + "\"");
    ASSERT_NE(table, std::string::npos) << task;
    std::string t = html.substr(table, html.find("</table>", table) - table);
    // The column of the effect among the header cells.
    size_t col = 0, at = 0;
    for (size_t c = 0; (at = t.find("<th scope=\"col\"", at)) != std::string::npos; ++c) {
      at = t.find('>', at) + 1;
      if (t.compare(at, effect.size() + 5, effect + "</th>") == 0) col = c;
    }
    ASSERT_GT(col, 0u) << effect;
    for (const char* stat : {"mean", "ci_low", "d_z"}) {
      const size_t stat_col = std::find(rows[0].begin(), rows[0].end(), stat) - rows[0].begin();
      size_t row = t.find(std::string("<th scope=\"row\">") + stat + "</th>");
      ASSERT_NE(row, std::string::npos) << stat;
      size_t cell = row;
      for (size_t c = 0; c < col; ++c) cell = t.find("<td", cell + 1);
      cell = t.find('>', cell) + 1;
      EXPECT_EQ(t.substr(cell, t.find("</td>", cell) - cell), rows[r][stat_col]) << effect << " " << task << " " << stat;
    }
  }
  EXPECT_NE(html.find("<tr class=\"flagged\"><th scope=\"row\">Dodo</th>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"checks\">⚠ check accuracy</td>"), std::string::npos);
  EXPECT_EQ(html.find("<tr class=\"flagged\"><th scope=\"row\">Aoki</th>"), std::string::npos);
  EXPECT_EQ(html.find("excluded:"), std::string::npos);  // a check is no exclusion
  EXPECT_NE(html.find("<th scope=\"row\">Aoki</th><td class=\"num\">2</td>"), std::string::npos);  // 2 runs
  // The methods paragraph, with the same selection.
  EXPECT_NE(html.find("more than 2 SD from the mean"), std::string::npos);
  EXPECT_NE(html.find("expdata trials study.cfg -o trials.tsv"), std::string::npos);
}

// A subject the exclusion rules leave out is marked so in its row, in words as well as in
// colour, apart from the report's own checks; the study names the rules and the trials;
// the primary test leads the effects, and each table states its Holm family.
TEST_F(ReportCommand, ExclusionsAreMarkedInTheirRowsAndThePrimaryTestComesFirst) {
  write_four_subjects();
  ASSERT_EQ(run("report study.cfg --exclude-accuracy 0.8 --primary snarc_slope:larger -o r.html"), 0)
      << file("err.txt");
  EXPECT_NE(file("err.txt").find("expdata: excluded subject \"Dodo\": "), std::string::npos) << file("err.txt");
  const std::string html = file("r.html");
  const size_t dodo = html.find("<th scope=\"row\">Dodo</th>");
  ASSERT_NE(dodo, std::string::npos);
  const size_t row = html.rfind("<tr", dodo);
  const std::string dodo_row = html.substr(row, html.find("</tr>", dodo) - row);
  EXPECT_NE(dodo_row.find("class=\"flagged excluded\""), std::string::npos) << dodo_row;
  EXPECT_NE(dodo_row.find("<strong class=\"excluded\">✗ excluded: accuracy"), std::string::npos) << dodo_row;
  EXPECT_NE(dodo_row.find("⚠ check accuracy"), std::string::npos) << dodo_row;
  const size_t aoki = html.find("<th scope=\"row\">Aoki</th>");
  ASSERT_NE(aoki, std::string::npos);
  EXPECT_EQ(html.substr(aoki, html.find("</tr>", aoki) - aoki).find("excluded"), std::string::npos);
  // The study's rules and counts are the summary's header lines.
  ASSERT_EQ(run("effects study.cfg --exclude-accuracy 0.8 --primary snarc_slope:larger --summary s.tsv"), 0)
      << file("err.txt");
  const std::string summary = file("out.txt");
  EXPECT_NE(summary.find("Excluded: 1 subject by the rules"), std::string::npos) << summary;
  for (const char* head : {"Trials: ", "Excluded: "}) {
    const size_t at = summary.find(head);
    ASSERT_NE(at, std::string::npos) << head;
    std::string line = summary.substr(at, summary.find('\n', at) - at);
    for (size_t q; (q = line.find('"')) != std::string::npos;) line.replace(q, 1, "&quot;");
    EXPECT_NE(html.find(line), std::string::npos) << line;
  }
  // The methods paragraph is that of `methods` with the same options, exclusions and all.
  ASSERT_EQ(run("methods study.cfg --exclude-accuracy 0.8"), 0) << file("err.txt");
  std::string methods;
  for (char c : file("out.txt")) {
    const char* entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : c == '\'' ? "&apos;" : nullptr;
    methods += entity != nullptr ? std::string(entity) : std::string(1, c);
  }
  EXPECT_NE(methods.find("Dodo"), std::string::npos) << methods;
  EXPECT_NE(html.find("<pre>" + methods + "</pre>"), std::string::npos) << methods;
  // The effects: the primary test's task first, its column first, its family less it.
  const size_t first_table = html.find("<table id=\"summary-");
  ASSERT_NE(first_table, std::string::npos);
  const std::string larger = "<table id=\"summary-larger\">";
  EXPECT_EQ(html.compare(first_table, larger.size(), larger), 0) << html.substr(first_table, 40);
  const size_t statistic = html.find("statistic</th>", first_table);
  ASSERT_NE(statistic, std::string::npos);
  const size_t next_col = html.find("<th scope=\"col\"", statistic);
  EXPECT_EQ(html.compare(html.find('>', next_col) + 1, 16, "snarc_slope</th>"), 0) << html.substr(next_col, 60);
  EXPECT_NE(html.find("the primary test snarc_slope (larger) first"), std::string::npos);
  EXPECT_NE(html.find("(Holm family: "), std::string::npos);
  EXPECT_NE(html.find("less the primary test snarc_slope)"), std::string::npos);
  EXPECT_NE(html.find("Cauchy prior on d_z"), std::string::npos);
}

}  // namespace
