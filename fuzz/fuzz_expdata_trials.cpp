// expdata trials on arbitrary files: the same bytes as fuzz_telvar (one byte choosing
// the command line, then the configuration, r0.exp, R1.EXP, r2.exp, r3.txt separated
// by "####"), read through the whole command with -o into a scratch directory.
// Checks: the status is one of 0..3; after 0 the table is whole (its header, then
// rows of 19 fields each, their line numbers within the files' lines); after a failure no output file exists; no temporary file is left behind;
// every report on the error stream is one line starting "expdata: ".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "expdata/cli.hpp"
#include "expdata/table.hpp"
#include "fuzz/support.hpp"

namespace {

const fuzz::Check check{"invariant broken"};

// Splits a table into rows of fields by the quoting the writer uses.
std::vector<std::vector<std::string>> parse_table(const std::string& text, char sep) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == sep) {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      check(c != '"' && c != '\r', "unquoted quote or CR");
      field += c;
    }
  }
  check(!quoted && field.empty() && rows.back().empty(), "table ends with a line end");
  rows.pop_back();
  return rows;
}

bool temporary_left() {
  DIR* d = opendir(".");
  bool found = false;
  while (dirent* e = readdir(d)) found = found || std::string_view(e->d_name).find(".tmp.") != std::string_view::npos;
  closedir(d);
  return found;
}

}  // namespace

// The output is synced to its disk before it is renamed into place; on a busy disk
// that would set the pace, so the scratch directory is in memory when it can be.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  struct stat st;
  if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0) {
    setenv("TMPDIR", "/dev/shm", 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  fuzz::Inside inside(scratch);
  if (size == 0) return 0;
  const fuzz::StudyFiles study(data, size);
  const bool csv = (data[0] / 4) % 2 == 1;
  const bool direct = (data[0] / 8) % 2 == 1;  // the results files named, not listed

  expdata::CommandLine command;
  command.options["output"] = "out.tsv";
  if (csv) command.options["csv"] = "";
  if (direct) {
    command.operands = {"r0.exp", "R1.EXP"};
  } else if (study.operand != nullptr) {
    command.operands = {study.operand};
  }
  std::ostringstream err;
  const int status = expdata::trials_command(command, err);
  check(status >= 0 && status <= 3, "exit status");

  std::ifstream in("out.tsv", std::ios::binary);
  check(in.good() == (status == 0), "an output file exactly when the command succeeded");
  check(!temporary_left(), "a temporary file left behind");
  if (status == 0) {
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const char sep = csv ? ',' : '\t';
    std::vector<std::vector<std::string>> rows = parse_table(text, sep);
    check(!rows.empty(), "header row");
    const expdata::Separator s = csv ? expdata::Separator::kComma : expdata::Separator::kTab;
    check(text.starts_with(expdata::table_header(s)), "header row text");
    long line_ends = 0;
    for (size_t i = 1; i < study.count; ++i)
      line_ends += static_cast<long>(std::count(study.parts[i].begin(), study.parts[i].end(), '\n'));
    for (size_t r = 1; r < rows.size(); ++r) {
      check(rows[r].size() == 19, "19 fields a row");
      long line = std::strtol(rows[r][7].c_str(), nullptr, 10);
      check(line >= 0 && line <= line_ends, "line number within the files' lines");
    }
  }
  std::string reports = err.str();
  for (size_t at = 0; at < reports.size();) {
    size_t end = reports.find('\n', at);
    check(end != std::string::npos, "report ends with a line end");
    check(std::string_view(reports).substr(at).starts_with("expdata: "), "report starts with expdata:");
    at = end + 1;
  }

  in.close();
  unlink("out.tsv");
  return 0;
}
