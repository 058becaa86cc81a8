// Test support for telvar: a study in a fresh directory that is the current one while
// the test runs, telvar run in-process on it, and the expected report built from its
// lines.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/argv.hpp"
#include "support/capture.hpp"
#include "support/scratch_test.hpp"
#include "telvar/telvar.hpp"

class StudyTest : public testsupport::ScratchDirTest {
 protected:
  // Writes a file (host path relative to the study), its directories made.
  static void put(const std::string& path, const std::string& bytes) {
    testsupport::write_file(path, bytes);
  }

  // Runs telvar with these arguments (the program name comes first); its output in
  // *out, its status returned.
 public:
  static int run(std::vector<std::string> args, std::string* out) {
    int status = 0;
    *out = testsupport::written_by([&](FILE* f) { status = run_into(std::move(args), f); });
    return status;
  }
  // The same, writing to `out`, which is left open.
  static int run_into(const std::vector<std::string>& args, FILE* out) {
    testsupport::Argv argv("telvar", args);
    return telvar_main(argv.argc(), argv.data(), out);
  }
};

// A table line: the label (a digit or T) as " d ", then ten cells given as words,
// each right-aligned in `width` characters; a word "." is a blank cell.
inline std::string row(char label, int width, const std::string& cells) {
  std::string s = std::string(" ") + label + " ";
  size_t pos = 0;
  while ((pos = cells.find_first_not_of(' ', pos)) != std::string::npos) {
    size_t end = cells.find(' ', pos);
    std::string word = cells.substr(pos, end == std::string::npos ? end : end - pos);
    if (word == ".") word.clear();
    s += std::string(static_cast<size_t>(width) - word.size(), ' ') + word;
    pos = end;
  }
  return s;
}

// LF line ends as CR LF.
inline std::string crlf(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

// The report's lines, each without its line end; the default is the report of no
// trials. [0] of a table is its T line, [1] to [9] its rows.
struct expected_report {
  std::string mean[10];
  std::string mean_hand = "    LEFT HAND=   0.0  RIGHT HAND=   0.0";
  std::string counts = "    CORRECT=    0,  ERROR=    0";
  std::string sd[10];
  std::string sd_hand = "    LEFT HAND=   0.0 RIGHT HAND=   0.0";
  std::string pct[10];
  std::string pct_hand = "    LEFT HAND=  0.0  RIGHT HAND=  0.0";

  expected_report() {
    const char* t7 = " T     0.0    0.0    0.0    0.0    0.0    0.0    0.0    0.0    0.0    0.0";
    const char* t4 = " T    0   0   0   0   0   0   0   0   0   0";
    mean[0] = sd[0] = t7;
    pct[0] = t4;
    for (int d = 1; d <= 9; ++d) {
      mean[d] = sd[d] = " " + std::to_string(d) + std::string(68, ' ') + "0.0";
      pct[d] = " " + std::to_string(d) + std::string(40, ' ') + "0";
    }
  }

  std::string text() const {
    std::string s = "\x1b\x0f\n               *** RESPONSE TIME (mean) ***\n";
    s += "L/R -----1 -----2 -----3 -----4 -----5 -----6 -----7 -----8 -----9 TOTAL\n";
    for (int d = 1; d <= 9; ++d) s += mean[d] + "\n";
    s += mean[0] + "\n" + mean_hand + "\n" + counts + "\n";
    s += "\n\n                    *** RESPONSE TIME (STD.) ***\n";
    s += "L/R -----1 -----2 -----3 -----4 -----5 -----6 -----7 -----8 -----9  TOTAL\n";
    for (int d = 1; d <= 9; ++d) s += sd[d] + "\n";
    s += sd[0] + "\n" + sd_hand + "\n";
    s += "\n\n      *** CORRECT RESPONSE (%) ***\n";
    s += "L/R --1 --2 --3 --4 --5 --6 --7 --8 --9 TOTAL\n";
    for (int d = 1; d <= 9; ++d) s += pct[d] + "\n";
    s += pct[0] + "\n" + pct_hand + "\n";
    return s;
  }
};
