// telvar on a large pooled study: generates results files in a scratch directory
// (10,000 by default, about 800,000 trial lines), then times the telvar program on
// them beside `cat` of the same files, both writing to /dev/null, and prints both
// times, their ratio and telvar's peak memory (also for a tenth of the files, to show
// it does not grow with their number).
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

run_result best_of(int n, const std::string& dir, const std::vector<std::string>& args) {
  run_result best = run(dir, args);
  for (int i = 1; i < n; ++i) {
    run_result r = run(dir, args);
    if (r.seconds < best.seconds) best = r;
  }
  return best;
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
  run(dir, cat);  // the files in the page cache for both
  run_result c = best_of(reps, dir, cat);
  run_result t = best_of(reps, dir, {TELVAR_EXE, "all"});
  run_result tenth = best_of(reps, dir, {TELVAR_EXE, "tenth"});

  printf("telvar_pool: %d results files, %ld trial lines, %.1f MB\n", files, lines, bytes / 1e6);
  printf("  cat    : %.3f s (best of %d)\n", c.seconds, reps);
  printf("  telvar : %.3f s (best of %d), exit status %d, peak memory %.1f MB\n", t.seconds, reps,
         t.status, t.max_rss_kb / 1024.0);
  printf("  ratio  : %.2f (telvar / cat; the aim is at most 3)\n", t.seconds / c.seconds);
  printf("  telvar on %d files: %.3f s, peak memory %.1f MB\n", files / 10, tenth.seconds,
         tenth.max_rss_kb / 1024.0);

  std::filesystem::remove_all(dir);
  return t.status == 0 && c.status == 0 ? 0 : 1;
}
