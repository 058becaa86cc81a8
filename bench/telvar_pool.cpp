// telvar on a large pooled study: generates results files in a scratch directory
// (10,000 by default, about 800,000 trial lines), named as bradok names them (Sub00001.exp:
// mixed case), then times the telvar program on them beside `cat` of the same files,
// both writing to /dev/null, and prints the times (fastest, median and slowest of the
// repetitions), their ratio and telvar's peak memory (also for a tenth of the files,
// to show it does not grow with their number). A second list names the same files in
// capitals (SUB00001), as a list typed on another machine may: each name then differs
// from the disk in letter case. Then `expdata trials` and `expdata effects` on the
// same files beside telvar (the aim: at most twice its time), with their peak memory
// for all the files and for a tenth of them.
// Usage: telvar_pool [files] [repetitions]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/argv.hpp"

namespace {

struct run_result {
  double seconds;
  long max_rss_kb;
  int status;
};

// Runs argv in `dir` with standard output and standard error on /dev/null.
run_result run(const std::string& dir, const std::vector<std::string>& args) {
  testsupport::Argv argv(args);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execvp(argv.data()[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {s, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The repetitions of one command: fastest, median and slowest; the status and peak
// memory of the fastest.
struct timing {
  double best, median, worst;
  long max_rss_kb;
  int status;
};

timing time_runs(int n, const std::string& dir, const std::vector<std::string>& args) {
  std::vector<run_result> runs;
  for (int i = 0; i < n; ++i) runs.push_back(run(dir, args));
  std::sort(runs.begin(), runs.end(),
            [](const run_result& a, const run_result& b) { return a.seconds < b.seconds; });
  int status = 0;
  for (const run_result& r : runs) status = r.status != 0 ? r.status : status;
  return {runs.front().seconds, runs[runs.size() / 2].seconds, runs.back().seconds,
          runs.front().max_rss_kb, status};
}

void print_timing(const char* what, const timing& t) {
  printf("  %-20s: %.3f s (median %.3f, slowest %.3f), exit status %d, peak memory %.1f MB\n",
         what, t.best, t.median, t.worst, t.status, t.max_rss_kb / 1024.0);
}

// One results file as the experiment writes it: header, 72 pairs shuffled, then the
// error pairs of each pass again until a pass without errors.
std::string results_file(std::mt19937& rng, int subject) {
  char line[64];
  snprintf(line, sizeof line, "\x91\xe5,Tue Mar 08 14:05:09 1988,S%05d,21,1\r\n", subject);
  std::string s = line;
  std::vector<std::pair<int, int>> pairs;
  for (int l = 1; l <= 9; ++l) {
    for (int r = 1; r <= 9; ++r) {
      if (l != r) pairs.push_back({l, r});
    }
  }
  std::uniform_int_distribution<int> time(400, 900);
  std::uniform_int_distribution<int> percent(0, 99);
  while (!pairs.empty()) {
    std::shuffle(pairs.begin(), pairs.end(), rng);
    std::vector<std::pair<int, int>> errors;
    for (auto [l, r] : pairs) {
      bool correct = percent(rng) >= 10;
      char hand = (l > r) == correct ? 'L' : 'R';
      snprintf(line, sizeof line, "%d%d%d%04d%c\r\n", l, r, correct ? 1 : 0, time(rng), hand);
      s += line;
      if (!correct) errors.push_back({l, r});
    }
    pairs = errors;
  }
  return s;
}

// Writes the study: data/Subnnnnn.exp. Returns the number of trial lines written.
long make_study(const std::string& dir, int files, long* bytes) {
  std::filesystem::create_directories(dir + "/data");
  std::mt19937 rng(20240101);
  long lines = 0;
  *bytes = 0;
  for (int i = 0; i < files; ++i) {
    std::string text = results_file(rng, i);
    for (char c : text) lines += c == '\n';
    --lines;  // the header
    *bytes += static_cast<long>(text.size());
    char name[32];
    snprintf(name, sizeof name, "/data/Sub%05d.exp", i);
    FILE* f = fopen((dir + name).c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  return lines;
}

// A configuration file listing the first `listed` files, their names (without the
// extension) in `format`.
void write_config(const std::string& dir, const char* cfg, int listed, const char* format) {
  FILE* f = fopen((dir + "/" + cfg).c_str(), "wb");
  fputs("data\r\n", f);
  for (int i = 0; i < listed; ++i) {
    fprintf(f, format, i);
    fputs("\r\n", f);
  }
  fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  int files = argc > 1 ? atoi(argv[1]) : 10000;
  int reps = argc > 2 ? atoi(argv[2]) : 5;
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp != nullptr ? tmp : "/tmp") + "/telvar_pool.XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  std::string dir = tmpl;

  long bytes = 0;
  long lines = make_study(dir, files, &bytes);
  write_config(dir, "all.cfg", files, "Sub%05d");
  write_config(dir, "caps.cfg", files, "SUB%05d");
  write_config(dir, "tenth.cfg", files / 10, "Sub%05d");

  std::vector<std::string> cat = {"cat"};
  for (int i = 0; i < files; ++i) {
    char name[32];
    snprintf(name, sizeof name, "data/Sub%05d.exp", i);
    cat.push_back(name);
  }
  run(dir, cat);  // the files in the page cache for both
  timing c = time_runs(reps, dir, cat);
  timing t = time_runs(reps, dir, {TELVAR_EXE, "all"});
  timing caps = time_runs(reps, dir, {TELVAR_EXE, "caps"});
  timing tenth = time_runs(reps, dir, {TELVAR_EXE, "tenth"});
  timing trials = time_runs(reps, dir, {EXPDATA_EXE, "trials", "all"});
  timing effects = time_runs(reps, dir, {EXPDATA_EXE, "effects", "all"});
  timing trials_tenth = time_runs(reps, dir, {EXPDATA_EXE, "trials", "tenth"});
  timing effects_tenth = time_runs(reps, dir, {EXPDATA_EXE, "effects", "tenth"});

  printf("telvar_pool: %d results files, %ld trial lines, %.1f MB, %d repetitions\n", files, lines,
         bytes / 1e6, reps);
  print_timing("cat", c);
  print_timing("telvar", t);
  print_timing("telvar, in capitals", caps);
  char tenth_label[32];
  snprintf(tenth_label, sizeof tenth_label, "telvar on %d files", files / 10);
  print_timing(tenth_label, tenth);
  print_timing("expdata trials", trials);
  print_timing("expdata effects", effects);
  snprintf(tenth_label, sizeof tenth_label, "trials on %d files", files / 10);
  print_timing(tenth_label, trials_tenth);
  snprintf(tenth_label, sizeof tenth_label, "effects on %d files", files / 10);
  print_timing(tenth_label, effects_tenth);
  printf("  ratio  : %.2f telvar / cat (the aim is at most 3); %.2f capitals / exact case (at most 2)\n",
         t.best / c.best, caps.best / t.best);
  printf("  ratio  : %.2f expdata trials / telvar, %.2f expdata effects / telvar (medians; the aim is at most 2)\n",
         trials.median / t.median, effects.median / t.median);

  std::filesystem::remove_all(dir);
  bool ok = t.status == 0 && caps.status == 0 && c.status == 0 && trials.status == 0 && effects.status == 0;
  return ok ? 0 : 1;
}
