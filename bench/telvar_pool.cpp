// telvar and expdata on a large pooled study: generates results files in a scratch
// directory (10,000 by default, about 800,000 trial lines), then times the telvar
// program on them beside `cat` of the same files, and `expdata trials` and
// `expdata effects` beside telvar, all writing to /dev/null. Prints each program's
// fastest, median and slowest time of the repetitions, the ratios of the medians and
// the peak memory (also for a tenth of the files, to show how it grows).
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

namespace {

struct run_result {
  double seconds;
  long max_rss_kb;
  int status;
};

// Runs argv in `dir` with standard output and standard error on /dev/null.
run_result run(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {s, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// n runs of one command: the times sorted, the largest peak memory, the worst status.
struct samples {
  std::vector<double> seconds;
  long max_rss_kb = 0;
  int status = 0;
  double best() const { return seconds.front(); }
  double median() const { return seconds[seconds.size() / 2]; }
  double worst() const { return seconds.back(); }
};

// One more run into s (its times unsorted until sort_times).
void sample(samples* s, const std::string& dir, const std::vector<std::string>& args) {
  run_result r = run(dir, args);
  s->seconds.push_back(r.seconds);
  s->max_rss_kb = std::max(s->max_rss_kb, r.max_rss_kb);
  if (r.status != 0) s->status = r.status;
}

void sort_times(samples* s) { std::sort(s->seconds.begin(), s->seconds.end()); }

samples repeat(int n, const std::string& dir, const std::vector<std::string>& args) {
  samples s;
  for (int i = 0; i < n; ++i) sample(&s, dir, args);
  sort_times(&s);
  return s;
}

void print_times(const char* name, const samples& s) {
  printf("  %-16s: %.3f s median (fastest %.3f, slowest %.3f), exit status %d, peak memory %.1f MB\n", name,
         s.median(), s.best(), s.worst(), s.status, s.max_rss_kb / 1024.0);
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

// Writes the study: data/Snnnnn.EXP and a configuration file listing the first
// `listed` of them. Returns the number of trial lines written.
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
    snprintf(name, sizeof name, "/data/S%05d.EXP", i);
    FILE* f = fopen((dir + name).c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  return lines;
}

void write_config(const std::string& dir, const char* cfg, int listed) {
  FILE* f = fopen((dir + "/" + cfg).c_str(), "wb");
  fputs("data\r\n", f);
  for (int i = 0; i < listed; ++i) fprintf(f, "S%05d\r\n", i);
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
  write_config(dir, "all.cfg", files);
  write_config(dir, "tenth.cfg", files / 10);

  std::vector<std::string> cat = {"cat"};
  for (int i = 0; i < files; ++i) {
    char name[32];
    snprintf(name, sizeof name, "data/S%05d.EXP", i);
    cat.push_back(name);
  }
  run(dir, cat);  // the files in the page cache for all
  // Interleaved, so that a change in the machine's load falls on every program alike.
  samples c, t, trials, effects;
  for (int i = 0; i < reps; ++i) {
    sample(&c, dir, cat);
    sample(&t, dir, {TELVAR_EXE, "all"});
    sample(&trials, dir, {EXPDATA_EXE, "trials", "all"});
    sample(&effects, dir, {EXPDATA_EXE, "effects", "all"});
  }
  for (samples* s : {&c, &t, &trials, &effects}) sort_times(s);
  samples tenth = repeat(reps, dir, {TELVAR_EXE, "tenth"});
  samples trials_tenth = repeat(reps, dir, {EXPDATA_EXE, "trials", "tenth"});
  samples effects_tenth = repeat(reps, dir, {EXPDATA_EXE, "effects", "tenth"});

  printf("telvar_pool: %d results files, %ld trial lines, %.1f MB; %d repetitions\n", files, lines,
         bytes / 1e6, reps);
  print_times("cat", c);
  print_times("telvar", t);
  print_times("expdata trials", trials);
  print_times("expdata effects", effects);
  printf("  ratios of the medians: telvar / cat %.2f (aim at most 3); expdata trials / telvar %.2f, "
         "expdata effects / telvar %.2f (aim at most 2)\n",
         t.median() / c.median(), trials.median() / t.median(), effects.median() / t.median());
  printf("  on %d files: telvar %.3f s, %.1f MB; expdata trials %.3f s, %.1f MB; expdata effects %.3f s, %.1f MB\n",
         files / 10, tenth.median(), tenth.max_rss_kb / 1024.0, trials_tenth.median(),
         trials_tenth.max_rss_kb / 1024.0, effects_tenth.median(), effects_tenth.max_rss_kb / 1024.0);

  std::filesystem::remove_all(dir);
  bool ok = c.status == 0 && t.status == 0 && trials.status == 0 && effects.status == 0;
  return ok ? 0 : 1;
}
