// The report of a simulated study in a real browser: headless Chromium opens the page,
// dumps the DOM it built, takes a screenshot and prints a PDF (pages as pictures by
// pdftoppm, words with their boxes by pdftotext). Checked: every section and figure,
// the tables' numbers against the summary TSVs cell by cell, no request outside the
// file, and no word outside the printed A4 page's margins. Without chromium on PATH
// (or KIT_CHROMIUM) the test is skipped with a line saying so.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "expdata/figures.hpp"
#include "expdata/report.hpp"
#include "expdata/table.hpp"
#include "support/scratch.hpp"

namespace {

using testsupport::read_file;

std::string browser() {
  if (const char* set = std::getenv("KIT_CHROMIUM"); set != nullptr && *set != '\0') return set;
  return expdata::find_on_path("chromium");
}

// The columns the page states once, above its tables, rather than in every row.
const std::set<std::string> kStatedOnce = {"unit", "trials", "window_ms", "trim", "exclusions", "n_excluded"};

class ReportBrowser : public testing::Test {
 protected:
  void SetUp() override {
    chromium_ = browser();
    if (chromium_.empty()) GTEST_SKIP() << "no chromium on PATH (nor KIT_CHROMIUM): the report's browser test is skipped";
    for (const char* tool : {"pdftoppm", "pdftotext"}) {
      if (expdata::find_on_path(tool).empty()) GTEST_SKIP() << "no " << tool << " on PATH (poppler-utils): skipped";
    }
    ASSERT_TRUE(dir_.ok());
  }
  int sh(const std::string& command) {
    std::string cmd = "cd '" + dir_.path().string() + "' && " + command;
    int status = system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Chromium headless, with a profile of its own and no network of its own making;
  // the sandbox is off only where Chromium refuses to start with it (as root).
  int chromium(const std::string& args) {
    std::string flags = " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=profile";
    if (geteuid() == 0) flags += " --no-sandbox";
    // Its settings and caches (and dconf's) in the test's folder, not the home of whoever runs the tests.
    const std::string home = "mkdir -p home && HOME=\"$PWD/home\" XDG_CONFIG_HOME=\"$PWD/home/.config\" "
                             "XDG_CACHE_HOME=\"$PWD/home/.cache\" ";
    return sh(home + "'" + chromium_ + "'" + flags + " " + args + " 2>>chromium.log");
  }
  std::string file(const std::string& name) { return read_file(dir_.path() / name); }
  std::string chromium_;
  testsupport::ScratchDir dir_;
};

// The text of the cells of the table with the given id, row by row, header row first.
std::vector<std::vector<std::string>> table_cells(const std::string& dom, const std::string& id) {
  std::vector<std::vector<std::string>> rows;
  size_t at = dom.find("<table id=\"" + id + "\"");
  if (at == std::string::npos) return rows;
  const std::string t = dom.substr(at, dom.find("</table>", at) - at);
  static const std::regex row("<tr[^>]*>([\\s\\S]*?)</tr>"), cell("<t[hd][^>]*>([\\s\\S]*?)</t[hd]>");
  for (auto r = std::sregex_iterator(t.begin(), t.end(), row); r != std::sregex_iterator(); ++r) {
    std::vector<std::string> cells;
    const std::string inner = (*r)[1];
    for (auto c = std::sregex_iterator(inner.begin(), inner.end(), cell); c != std::sregex_iterator(); ++c) {
      cells.push_back((*c)[1]);
    }
    rows.push_back(cells);
  }
  return rows;
}

TEST_F(ReportBrowser, TheReportOfASimulatedStudyOpensWholeAndPrintsOnA4) {
  ASSERT_EQ(sh("'" BRADOK_SIM_EXE "' --subjects 14 --design within --seed 7 --snarc -4 --out study >sim.txt 2>&1"), 0)
      << file("sim.txt");
  ASSERT_EQ(sh("cd study && '" EXPDATA_EXE "' report telvar.cfg -o ../report.html 2>../err.txt"), 0) << file("err.txt");
  ASSERT_EQ(sh("cd study && '" EXPDATA_EXE "' effects telvar.cfg --summary ../summary.tsv --by-distance ../dist.tsv "
               ">/dev/null 2>../err.txt"),
            0)
      << file("err.txt");
  const std::string url = "file://" + (dir_.path() / "report.html").string();
  ASSERT_EQ(chromium("--log-net-log=net.json --dump-dom '" + url + "' >dom.html"), 0) << file("chromium.log");
  ASSERT_EQ(chromium("--window-size=1280,2000 --screenshot=shot.png '" + url + "'"), 0) << file("chromium.log");
  ASSERT_EQ(chromium("--no-pdf-header-footer --print-to-pdf=report.pdf '" + url + "'"), 0) << file("chromium.log");

  const std::string dom = file("dom.html");
  ASSERT_FALSE(dom.empty()) << file("chromium.log");
  for (const char* id : {"study", "quality", "effects", "distance", "methods", "next"}) {
    EXPECT_NE(dom.find(std::string("<section id=\"") + id + "\""), std::string::npos) << id;
  }
  for (const char* id : {"fig-rt-by-distance", "fig-snarc", "fig-rt-by-hand", "fig-error-by-distance"}) {
    static const std::regex svg("<svg class=\"chart\"[^>]*role=\"img\"[^>]*id=\"([^\"]+)\"[^>]*><title id=\"[^\"]+\">[^<]+"
                                "</title><desc id=\"[^\"]+\">[^<]+</desc>");
    bool found = false;
    for (auto m = std::sregex_iterator(dom.begin(), dom.end(), svg); m != std::sregex_iterator(); ++m) {
      found = found || (*m)[1] == id;
    }
    EXPECT_TRUE(found) << id << ": no figure with a title and a description";
  }
  // A row a subject in the quality table, 14 and its header.
  EXPECT_EQ(table_cells(dom, "quality-table").size(), 15u);

  // The summary's numbers, each in its task's table (a column an effect, a row a
  // statistic), as the TSV writes them.
  const auto summary = expdata::parse_table(file("summary.tsv"));
  ASSERT_GT(summary.size(), 10u);
  int compared = 0;
  for (size_t r = 1; r < summary.size(); ++r) {
    const auto cells = table_cells(dom, expdata::summary_table_id(summary[r][1], expdata::is_error_row(summary[r][0])));
    ASSERT_FALSE(cells.empty()) << summary[r][1];
    const size_t col = std::find(cells[0].begin(), cells[0].end(), summary[r][0]) - cells[0].begin();
    ASSERT_LT(col, cells[0].size()) << summary[r][0];
    for (size_t c = 2; c < summary[0].size(); ++c) {
      const std::string& stat = summary[0][c];
      if (kStatedOnce.count(stat) != 0) continue;
      auto row = std::find_if(cells.begin(), cells.end(), [&](const auto& line) { return line[0] == stat; });
      ASSERT_NE(row, cells.end()) << stat;
      EXPECT_EQ((*row)[col], summary[r][c]) << summary[r][0] << " " << summary[r][1] << " " << stat;
      ++compared;
    }
  }
  EXPECT_GT(compared, 200);
  // The by-distance rows, each task's table as the TSV's rows of that task.
  const auto dist = expdata::parse_table(file("dist.tsv"));
  for (const char* task : {"smaller", "larger"}) {
    const auto cells = table_cells(dom, std::string("distance-") + task);
    std::vector<std::vector<std::string>> expected;
    for (const auto& row : dist) {
      if (row[0] != task) continue;
      std::vector<std::string> shown;  // the selection's and exclusions' columns left out
      for (size_t c = 0; c < row.size(); ++c)
        if (kStatedOnce.count(dist[0][c]) == 0) shown.push_back(row[c]);
      expected.push_back(shown);
    }
    ASSERT_EQ(cells.size(), expected.size() + 1) << task;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(cells[i + 1], expected[i]) << task << " row " << i;
  }

  // No request outside the file: the page's own requests are those whose network
  // isolation key is the file's site (the browser's own background requests, which
  // its flags do not all stop, carry none); a page with an <img src="http://..."> makes
  // one here. And no address in the page.
  const std::string net = file("net.json");
  ASSERT_NE(net.find("\"events\""), std::string::npos) << "no net log";
  const size_t request = net.find("\"network_isolation_key\":\"file://");
  EXPECT_EQ(request, std::string::npos) << "the page made a request: " << net.substr(request - std::min<size_t>(request, 300), 700);
  EXPECT_EQ(dom.find("://"), std::string::npos);

  // The screenshot and the printed pages are pictures.
  EXPECT_EQ(file("shot.png").substr(1, 3), "PNG");
  ASSERT_EQ(sh("pdftoppm -r 40 -png report.pdf page"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "page-1.png") || std::filesystem::exists(dir_.path() / "page-01.png"));
  // Every word inside an A4 page and its 12 mm side margins (a point of slack for
  // rounding): a table wider than the page would run past them.
  ASSERT_EQ(sh("pdftotext -bbox report.pdf words.html"), 0);
  const std::string words = file("words.html");
  static const std::regex page("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""),
      word("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  int pages = 0;
  for (auto m = std::sregex_iterator(words.begin(), words.end(), page); m != std::sregex_iterator(); ++m, ++pages) {
    EXPECT_NEAR(std::stod((*m)[1]), 595.3, 1) << "not A4 wide";
    EXPECT_NEAR(std::stod((*m)[2]), 841.9, 1) << "not A4 high";
  }
  EXPECT_GT(pages, 1);
  const double margin = 12 / 25.4 * 72 - 1;
  int n_words = 0;
  bool last_column = false;
  for (auto m = std::sregex_iterator(words.begin(), words.end(), word); m != std::sregex_iterator(); ++m, ++n_words) {
    EXPECT_GE(std::stod((*m)[1]), margin) << (*m)[3];
    EXPECT_LE(std::stod((*m)[2]), 595.3 - margin) << (*m)[3];
    last_column = last_column || (*m)[3] == "congruity";  // the summary tables' last column
  }
  EXPECT_GT(n_words, 500);
  EXPECT_TRUE(last_column);
}

}  // namespace
